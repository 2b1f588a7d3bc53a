# Runs the native answers program and the Windows one on the native build's
# table file; their lines must be the same.
#   cmake -DNATIVE=<native answers> -DTABLES=<table directory>
#         -DEMULATOR=<wine command> -DANSWERS=<answers.exe> -P compare_answers.cmake
foreach(program NATIVE ANSWERS)
  if(NOT EXISTS "${${program}}")
    message(FATAL_ERROR "${${program}} not found: build the native tree first")
  endif()
endforeach()
if(NOT EXISTS "${TABLES}/TUINTL.TB")
  message(FATAL_ERROR "${TABLES}/TUINTL.TB not found: build the native tree first")
endif()
execute_process(COMMAND ${NATIVE} ${TABLES} OUTPUT_VARIABLE native RESULT_VARIABLE native_failed)
execute_process(COMMAND ${EMULATOR} ${ANSWERS} ${TABLES} OUTPUT_VARIABLE windows RESULT_VARIABLE windows_failed)
string(REPLACE "\r" "" windows "${windows}")
if(native_failed OR windows_failed OR NOT native STREQUAL windows)
  message(FATAL_ERROR "answers differ (exit ${native_failed} and ${windows_failed})\n"
                      "native:\n${native}\nWindows:\n${windows}")
endif()
message(STATUS "same answers:\n${native}")
