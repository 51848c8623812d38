# Where an installed Pelmora keeps its files. The executables go to bin/, the RAW plug-in to a
# private folder beside it. The executables find the plug-in through the path from their own
# folder to that one, compiled in, so the tree works wherever it is installed or unpacked.
include(GNUInstallDirs)

set(PELMORA_INSTALL_PLUGINDIR "lib/pelmora" CACHE STRING
  "Folder of the RAW plug-in, relative to the install prefix")
foreach(dir CMAKE_INSTALL_BINDIR PELMORA_INSTALL_PLUGINDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix, not '${${dir}}'")
  endif()
endforeach()
file(RELATIVE_PATH PELMORA_PLUGIN_FOLDER_FROM_BINDIR
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${PELMORA_INSTALL_PLUGINDIR})

# The desktop's name for the program: its .desktop file, AppStream component and icon.
set(PELMORA_APP_ID "com.pelmora.Pelmora")
