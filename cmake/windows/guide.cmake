# cmake -DGROFF=groff -DPAGES="zelvik.1;zelvik-view.1" -DTITLE=... -DOUT=guide.html -P guide.cmake
# The manual pages as one HTML page.  groff heads a document of several pages
# with their names run together and dates it; the guide has its own title and
# no date, so that two builds give the same file.
execute_process(COMMAND "${GROFF}" -man -Thtml -P-l ${PAGES}
  OUTPUT_VARIABLE html ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff failed on ${PAGES} (${status}): ${errors}")
endif()
string(REGEX REPLACE "<!-- CreationDate:[^\n]*\n" "" html "${html}")
string(REGEX REPLACE "<title>[^<]*</title>" "<title>${TITLE}</title>" html "${html}")
string(REGEX REPLACE "<h1 align=\"center\">[^<]*</h1>" "<h1 align=\"center\">${TITLE}</h1>" html "${html}")
file(WRITE "${OUT}" "${html}")
