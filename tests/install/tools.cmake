# Installs the build into a fresh prefix and runs the cases of
# tools_cases.sh on the installed tintl and tintl-mktables.
include(${CMAKE_CURRENT_LIST_DIR}/prefix.cmake)
execute_process(COMMAND bash ${SCRIPT} ${WORK_DIR}/prefix ${WORK_DIR}/cases RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "tools cases failed")
endif()
