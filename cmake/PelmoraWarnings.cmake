# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough)
# GCC 12's range analysis reports impossible overflows inside inlined std::string and
# std::vector code at -O2 (GCC bugs 105329, 105651, 106199). They point into the standard
# library, not at our code; the sanitizer build checks these accesses for real.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pelmora_warnings INTERFACE
    -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict -Wno-array-bounds)
endif()
if(PELMORA_WERROR)
  target_compile_options(pelmora_warnings INTERFACE -Werror)
endif()

if(PELMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Every core library, the CLI and the tests take these.
function(pelmora_target target)
  target_link_libraries(${target} PRIVATE pelmora_warnings)
endfunction()

# Project headers are included by their library's folder: "core/ie_bitmap.h",
# "codecs/jpeg_writer.h". Each library publishes a view that holds only its own folder, so a
# library sees its own headers and those of the libraries it links, and an include that goes
# the wrong way up the floors fails to compile.
function(pelmora_include_view target scope folder dir)
  set(view ${CMAKE_BINARY_DIR}/include_views/${target})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${dir} ${view}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${view})
endfunction()

# A core library made of every .cpp in `dir`, its headers published as "<folder>/name.h".
function(pelmora_core_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;SYSTEM_INCLUDES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  get_filename_component(folder ${dir} NAME)
  add_library(${name} STATIC ${sources})
  pelmora_include_view(${name} PUBLIC ${folder} ${dir})
  target_include_directories(${name} SYSTEM PUBLIC ${ARG_SYSTEM_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  pelmora_target(${name})
endfunction()

# A module the programs load at run time by its exact file name `name`.so (no "lib" prefix),
# from the folder of the executables in the build tree and from the plug-in folder when
# installed. Only what its sources mark visible is exported, and every symbol it uses must be
# resolved when it is linked.
function(pelmora_program_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  pelmora_target(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${PELMORA_INSTALL_PLUGINDIR})
endfunction()
