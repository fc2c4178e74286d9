# cmake -DMANDOC=mandoc -DPAGES="zelvik.1;zelvik-view.1" -DTITLE=... -DOUT=guide.html -P guide.cmake
# The Windows guide, one HTML page for a browser: the WINDOWS section of the
# first page first, as the zip's sysop needs it first, then the manual pages
# themselves, each page's HTML from mandoc, and a table of contents before
# them all.  mandoc names each section's anchor after its heading, and both
# pages have a NAME and a SYNOPSIS: every anchor of a page gets the page's
# name in front, so that no two are the same.
set(parts)
set(windows "")
set(first YES)
foreach(page IN LISTS PAGES)
  execute_process(COMMAND "${MANDOC}" -Thtml -Ofragment "${page}"
    OUTPUT_VARIABLE html ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "mandoc failed on ${page} (${status}): ${errors}")
  endif()
  get_filename_component(name "${page}" NAME_WE)
  string(REGEX REPLACE " id=\"([^\"]*)\"" " id=\"${name}-\\1\"" html "${html}")
  string(REGEX REPLACE " href=\"#([^\"]*)\"" " href=\"#${name}-\\1\"" html "${html}")
  if(first)
    set(first NO)
    # The section runs up to the next section of the page's top level.
    set(heading "<section class=\"Sh\">\n<h1 class=\"Sh\" id=\"${name}-WINDOWS\">")
    string(FIND "${html}" "${heading}" start)
    if(start EQUAL -1)
      message(FATAL_ERROR "${page} has no section WINDOWS to put first")
    endif()
    string(SUBSTRING "${html}" ${start} -1 rest)
    string(LENGTH "${heading}" skip)
    string(SUBSTRING "${rest}" ${skip} -1 after)
    string(FIND "${after}" "\n<section class=\"Sh\">" length)
    if(length EQUAL -1)
      string(FIND "${after}" "\n</div>" length)
    endif()
    math(EXPR length "${length} + ${skip} + 1")
    string(SUBSTRING "${rest}" 0 ${length} windows)
    string(SUBSTRING "${html}" 0 ${start} head)
    math(EXPR tail "${start} + ${length}")
    string(SUBSTRING "${html}" ${tail} -1 tail)
    set(html "${head}${tail}")
  endif()
  list(APPEND parts "${name}")
  set(html_${name} "${html}")
endforeach()

# The table of contents: an entry for each part, and within it one for each
# section (h1) and, within that, each subsection (h2), in their order.
function(contents_of html title out)
  set(list "<li>${title}\n<ul>\n")
  set(item_open NO)
  set(sub_open NO)
  string(REGEX MATCHALL "<h[12] class=\"S[hs]\" id=\"[^\"]*\"><a class=\"permalink\" href=\"#[^\"]*\">[^<]*</a>"
    headings "${html}")
  foreach(heading IN LISTS headings)
    string(REGEX MATCH "^<h([12]) class=\"S[hs]\" id=\"([^\"]*)\"><a class=\"permalink\" href=\"#[^\"]*\">([^<]*)</a>$"
      matched "${heading}")
    set(level ${CMAKE_MATCH_1})
    set(link "<a href=\"#${CMAKE_MATCH_2}\">${CMAKE_MATCH_3}</a>")
    string(REGEX REPLACE "[ \n]+" " " link "${link}")
    if(level EQUAL 2 AND item_open)
      if(NOT sub_open)
        string(APPEND list "<ul>\n")
        set(sub_open YES)
      endif()
      string(APPEND list "<li>${link}</li>\n")
      continue()
    endif()
    if(sub_open)
      string(APPEND list "</ul>")
      set(sub_open NO)
    endif()
    if(item_open)
      string(APPEND list "</li>\n")
    endif()
    string(APPEND list "<li>${link}")
    set(item_open YES)
  endforeach()
  if(sub_open)
    string(APPEND list "</ul>")
  endif()
  if(item_open)
    string(APPEND list "</li>\n")
  endif()
  string(APPEND list "</ul>\n</li>\n")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

contents_of("${windows}" "On Windows" contents)
set(body "<div class=\"manual-text\">\n${windows}</div>\n")
foreach(name IN LISTS parts)
  contents_of("${html_${name}}" "${name}(1)" page_contents)
  string(APPEND contents "${page_contents}")
  string(APPEND body "<hr>\n${html_${name}}")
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
<nav id=\"contents\">
<h2>Contents</h2>
<ul>
${contents}</ul>
</nav>
${body}</body>
</html>
")
