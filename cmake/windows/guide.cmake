# cmake -DMANDOC=mandoc -DPAGES="zelvik.1;zelvik-view.1" -DTITLE=... -DOUT=guide.html -P guide.cmake
# The manual pages as one HTML page for a browser: each page's HTML from
# mandoc, one after the other, in a page of their own with a little style.
set(body)
foreach(page IN LISTS PAGES)
  execute_process(COMMAND "${MANDOC}" -Thtml -Ofragment "${page}"
    OUTPUT_VARIABLE html ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "mandoc failed on ${page} (${status}): ${errors}")
  endif()
  if(body)
    string(APPEND body "<hr>\n")
  endif()
  string(APPEND body "${html}")
endforeach()
file(WRITE "${OUT}" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${TITLE}</title>
<style>
body { max-width: 52em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.4; }
pre { background: #f2f2f2; padding: 0.3em 0.6em; overflow-x: auto; }
table.head, table.foot { width: 100%; color: #555; }
td.head-rtitle, td.foot-os { text-align: right; }
td.head-vol { text-align: center; }
h1.Sh { font-size: 1.25em; margin-top: 1.5em; }
h2.Ss { font-size: 1.1em; }
dl.Bl-tag > dd { margin-left: 3em; }
a.permalink { color: inherit; text-decoration: none; }
</style>
</head>
<body>
<h1>${TITLE}</h1>
${body}</body>
</html>
")
