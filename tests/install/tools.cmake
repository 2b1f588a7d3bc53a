# Installs the build into a fresh prefix and runs the cases of
# tools_cases.sh on the installed tintl and tintl-mktables.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND bash ${SCRIPT} ${WORK_DIR}/prefix ${WORK_DIR}/cases RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "tools cases failed")
endif()
