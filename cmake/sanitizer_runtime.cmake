# tintl_sanitizer_runtime(VAR NAME_VAR): the sanitizer runtime that an
# uninstrumented host program (python3, sqlite3) needs preloaded to load an
# instrumented module.  VAR receives its path, empty where the compiler has
# none; NAME_VAR its file name, for messages.
function(tintl_sanitizer_runtime var name_var)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT (runtime AND IS_ABSOLUTE "${runtime}" AND EXISTS "${runtime}"))
    set(runtime "")
  endif()
  set(${var} "${runtime}" PARENT_SCOPE)
  set(${name_var} "${name}" PARENT_SCOPE)
endfunction()
