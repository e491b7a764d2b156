# SPDX-License-Identifier: MIT
# cmake -DGZIP=... -DINPUT=file -DOUTPUT=file.gz -P GzipFile.cmake
# gzip -9n, as Debian wants man pages and changelogs: no name or time stamp, so the same input
# always gives the same bytes. A failed run leaves nothing behind.
execute_process(COMMAND ${GZIP} -9nc INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
