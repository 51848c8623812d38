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

# A core library made of every .cpp in `dir`; headers are found by their bare names. A folder
# with no sources yet becomes an interface library so that dependants still configure.
function(pelmora_core_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;SYSTEM_INCLUDES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${dir})
    target_include_directories(${name} SYSTEM PUBLIC ${ARG_SYSTEM_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    pelmora_target(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_include_directories(${name} SYSTEM INTERFACE ${ARG_SYSTEM_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()
