# What the tests of the database extensions and the Dask recipe share: the
# interpreter, the sanitizer runtime a host program (sqlite3, python3) needs
# preloaded to load an instrumented module, and the test that says why a
# group is skipped.

find_program(TINTL_EXT_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TINTL_EXT_PYTHON3 NAMES python3)

# A test that prints "skipped: REASON" and counts as skipped.
function(tintl_skipped_test name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

# TINTL_EXT_ENV: the environment every such test runs in.  Under the
# sanitizers the runtime is preloaded into the uninstrumented host program;
# where that does not start, TINTL_EXT_SANITIZER_SKIP says why.
set(TINTL_EXT_ENV PYTHONDONTWRITEBYTECODE=1)
set(TINTL_EXT_SANITIZER_SKIP "")
if(TINTL_SANITIZE)
  include(${PROJECT_SOURCE_DIR}/cmake/sanitizer_runtime.cmake)
  tintl_sanitizer_runtime(_runtime _asan)
  if(_runtime)
    list(APPEND TINTL_EXT_ENV LD_PRELOAD=${_runtime} ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
         PYTHONMALLOC=malloc)
  else()
    set(TINTL_EXT_SANITIZER_SKIP "no sanitizer runtime ${_asan} to preload")
  endif()
endif()
