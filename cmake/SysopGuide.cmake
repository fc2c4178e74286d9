# cmake -DIN=README.md -DOUT=guide.md -P SysopGuide.cmake
# The sysop's guide that is installed as README.md: the README of the source
# without the sections for those who build Zelvik or work on it, which name
# files that only the source has.  A section is a "## " heading and all that
# follows it up to the next one.
file(READ "${IN}" text)
foreach(heading "Try it" "Install" "Windows" "Working on Zelvik")
  string(FIND "${text}" "\n## ${heading}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${IN} has no section \"## ${heading}\" to leave out of the sysop's guide")
  endif()
  math(EXPR after "${start} + 1")
  string(SUBSTRING "${text}" ${after} -1 rest)
  string(FIND "${rest}" "\n## " length)
  string(SUBSTRING "${text}" 0 ${after} head)
  if(length EQUAL -1)
    set(rest "")
  else()
    math(EXPR length "${length} + 1")
    string(SUBSTRING "${rest}" ${length} -1 rest)
  endif()
  set(text "${head}${rest}")
endforeach()
string(FIND "${text}" "\n## " first)
math(EXPR first "${first} + 1")
string(SUBSTRING "${text}" 0 ${first} intro)
string(SUBSTRING "${text}" ${first} -1 sections)
file(WRITE "${OUT}" "${intro}This is the sysop's part of the README of Zelvik's source, installed with the
programs; building Zelvik and working on it are in the source.

${sections}")
