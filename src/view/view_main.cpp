// zelvik-view FILE...: shows bulletin display files as a caller sees them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "view/display_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
bool outputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

// The preview is UTF-8 with LF line ends and ANSI colour codes: the C library
// must not turn LF into CR LF, and the console must read UTF-8 and act on
// the codes instead of printing them.
void prepareOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | 0x0004);  // virtual terminal
}
#else
bool outputIsTerminal() { return isatty(fileno(stdout)) != 0; }
void prepareOutput() {}
#endif

const char kUsage[] =
    "usage: zelvik-view [--plain] FILE...\n"
    "Shows bulletin display files as a caller's terminal does; without colours\n"
    "when --plain is given or standard output is not a terminal.\n";

void report(const std::string& name, const char* reason) {
  std::fprintf(stderr, "zelvik-view: %s: %s\n", name.c_str(), reason);
}

// Reads the whole file; on failure returns false with errno's reason in `reason`.
bool readFile(const std::string& name, std::string& contents, std::string& reason) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  char block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) contents.append(block, got);
  const bool failed = std::ferror(file) != 0;
  if (failed) reason = std::strerror(errno);
  std::fclose(file);
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  prepareOutput();
  bool plain = false;
  bool optionsEnded = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      names.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--plain") {
      plain = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      report(std::string(arg), "unknown option");
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (names.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  const auto colours = !plain && outputIsTerminal() ? view::Colours::on : view::Colours::off;
  int status = 0;
  for (const std::string& name : names) {
    std::string contents;
    std::string reason;
    if (!readFile(name, contents, reason)) {
      report(name, reason.c_str());
      status = 1;
      continue;
    }
    const std::string shown = view::renderDisplayFile(contents, colours);
    // Flushing each file keeps a later file's error message after this preview.
    if (std::fwrite(shown.data(), 1, shown.size(), stdout) != shown.size() || std::fflush(stdout) != 0) {
      report("standard output", std::strerror(errno));
      return 1;
    }
  }
  return status;
}
