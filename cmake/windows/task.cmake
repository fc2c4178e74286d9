# cmake -DICONV=iconv -DIN=zelvik-task.xml -DOUT=zelvik-task.xml -P task.cmake
# The task definition as Task Scheduler writes one: UTF-16 with a byte-order
# mark, CR LF, and a declaration that says so.
file(READ "${IN}" text)
string(REPLACE "encoding=\"UTF-8\"" "encoding=\"UTF-16\"" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}.utf8" "${text}")
# iconv's UTF-16 starts with the byte-order mark.
execute_process(COMMAND "${ICONV}" -f UTF-8 -t UTF-16 INPUT_FILE "${OUT}.utf8" OUTPUT_FILE "${OUT}"
  RESULT_VARIABLE status)
file(REMOVE "${OUT}.utf8")
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "iconv failed on ${IN}: ${status}")
endif()
