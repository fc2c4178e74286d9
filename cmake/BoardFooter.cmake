# Checks the two footer texts and pads them with blanks to 13 bytes, so that the
# footer line of every bulletin keeps its width.
foreach(setting ZELVIK_BOARD_NAME ZELVIK_BOARD_PHONE)
  set(text "${${setting}}")
  string(LENGTH "${text}" length)
  if(length GREATER 13)
    message(FATAL_ERROR "${setting} \"${text}\" is ${length} bytes long; the bulletin footer has room for 13.")
  endif()
  if(NOT text MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${setting} \"${text}\" holds a byte outside printable ASCII.")
  endif()
  # "@" starts a colour or control code on the board, not text.
  string(FIND "${text}" "@" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${setting} \"${text}\" holds \"@\", which the board takes as the start of a colour or control code.")
  endif()
  while(length LESS 13)
    string(APPEND text " ")
    math(EXPR length "${length} + 1")
  endwhile()
  # Escaped for the C++ string literal it becomes.
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${setting}_PADDED "${text}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/board_footer.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/board_footer.h @ONLY)
