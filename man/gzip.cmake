# cmake -DGZIP=/usr/bin/gzip -DIN=zelvik.1 -DOUT=zelvik.1.gz -P gzip.cmake
# Compresses a file the way Debian asks for manual pages and changelogs: best
# compression, and no name or time stamp in the header, so that two builds
# give the same bytes.
execute_process(COMMAND ${GZIP} -9n -c INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip failed on ${IN}: ${status}")
endif()
