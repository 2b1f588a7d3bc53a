# Runs the native answers program and a cross-built one (Windows under
# wine, Linux on another machine under qemu) on the native build's table
# file; their lines must be the same.
#   cmake -DNATIVE=<native answers> -DTABLES=<table directory>
#         -DEMULATOR=<wine or qemu command> -DANSWERS=<cross-built answers> -P compare_answers.cmake
foreach(program NATIVE ANSWERS)
  if(NOT EXISTS "${${program}}")
    message(FATAL_ERROR "${${program}} not found: build the native tree first")
  endif()
endforeach()
if(NOT EXISTS "${TABLES}/TUINTL.TB")
  message(FATAL_ERROR "${TABLES}/TUINTL.TB not found: build the native tree first")
endif()
execute_process(COMMAND ${NATIVE} ${TABLES} OUTPUT_VARIABLE native RESULT_VARIABLE native_failed)
execute_process(COMMAND ${EMULATOR} ${ANSWERS} ${TABLES} OUTPUT_VARIABLE cross RESULT_VARIABLE cross_failed)
string(REPLACE "\r" "" cross "${cross}")
if(native_failed OR cross_failed OR NOT native STREQUAL cross)
  message(FATAL_ERROR "answers differ (exit ${native_failed} and ${cross_failed})\n"
                      "native:\n${native}\ncross-built:\n${cross}")
endif()
message(STATUS "same answers:\n${native}")
