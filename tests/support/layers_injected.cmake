# The layers check must catch an upward import (cmake -P): copies the tree
# SOURCE_DIR into WORK, adds LINE to FILE there, and fails unless
# layers.cmake then fails naming FILE.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR TREE FILE LINE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "give -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK})
if(NOT EXISTS ${WORK}/${FILE})
  message(FATAL_ERROR "${FILE}: no such file in ${SOURCE_DIR}")
endif()
file(APPEND ${WORK}/${FILE} "\n${LINE}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK} -DTREE=${TREE}
                        -P ${CMAKE_CURRENT_LIST_DIR}/layers.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK})
if(result EQUAL 0)
  message(FATAL_ERROR "the layers check passed ${FILE} with '${LINE}' added:\n${out}")
endif()
string(FIND "${err}" "${FILE} imports" at)
if(at LESS 0)
  message(FATAL_ERROR "the layers check failed, but not on ${FILE}:\n${err}")
endif()
message(STATUS "caught: ${FILE} with '${LINE}'")
