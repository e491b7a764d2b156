# SPDX-License-Identifier: MIT
# cmake -DSCDOC=... -DINPUT=page.scd -DOUTPUT=page -P ScdocPage.cmake
# scdoc reads standard input and writes standard output; a failed run leaves no page behind.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "scdoc failed on ${INPUT}: ${status}")
endif()
