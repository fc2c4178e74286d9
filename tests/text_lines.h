// The lines of a text whose lines end with CR LF, as the bulletin's do: for
// the tests, the fuzz targets and the run helper alike.
#pragma once

#include <string>
#include <vector>

// The lines of `text` without their CR LF; `unended` gets the bytes after the
// last CR LF, which are no line.
inline std::vector<std::string> linesOf(const std::string& text, std::string& unended) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  unended = text.substr(start);
  return lines;
}
