# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
add_library(pelmora_warnings INTERFACE)
target_compile_options(pelmora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough)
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
