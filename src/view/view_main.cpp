// zelvik-view: shows bulletin display files as a caller sees them, on a
// terminal, as a PNG picture, as an ANSI art file or as a web page.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"
#include "host/host_console.h"
#include "host/host_files.h"
#include "host/replacement.h"
#include "host/system_log.h"
#include "view/ansi_art.h"
#include "view/display_file.h"
#include "view/html_page.h"
#include "view/output.h"
#include "view/picture.h"

namespace {

const char kUsage[] =
    "usage: zelvik-view [--plain] FILE...\n"
    "       zelvik-view --png PICTURE.png FILE\n"
    "       zelvik-view --ansi FILE > ART.ANS\n"
    "       zelvik-view --html PAGE.html FILE\n"
    "       zelvik-view --html-fragment FRAGMENT.html FILE\n"
    "Shows bulletin display files as a caller's terminal does; without colours\n"
    "when --plain is given or standard output is not a terminal.\n"
    "--png draws the bulletin as a PNG picture, --ansi writes it as an ANSI art\n"
    "file (code page 437, ANSI colour codes, a SAUCE record), --html as a web\n"
    "page of its own, --html-fragment as the page's bulletin and its style\n"
    "alone, for the board's own page to include. --version shows the version.\n";
const char kNoPictures[] = "--png is not available: this zelvik-view was built without libansilove.\n";

// Small enough to keep the memory flat, large enough to keep the system
// calls few.
constexpr std::size_t kBlock = 16384;

// Standard error is not checked: where it fails, nothing is left to say it on.
void writeError(std::string_view text) {
  std::size_t written = 0;
  static_cast<void>(host::writeStandardStream(2, text, written));
}

// Every failure is in the system log at err too, as zelvik's are, so that a
// page that failed after the night's bulletin is found where that would be.
void report(const std::string& name, const std::string& reason) {
  std::string journalLine;
  writeError(host::loggedAtErr("zelvik-view: " + name + ": " + reason + "\n", journalLine));
}

// A file that cannot be reached, `what` the program was to do with it ("the
// file", "the page"): where its directory is missing, the directory is
// named, which is what to make or to name again.
void reportFailure(const std::string& name, const host::Failure& failure, std::string_view what) {
  if (failure.error == host::FileError::pathNotFound && failure.reason.refusal.empty()) {
    if (const std::string_view directory = host::missingDirectoryOf(name); !directory.empty()) {
      report(std::string(directory), std::string(what) + "'s directory is missing");
      return;
    }
  }
  report(name, std::string(host::reasonText(failure.reason)));
}

int usageError(const std::string& what, const std::string& reason) {
  if (!what.empty()) report(what, reason);
  writeError(kUsage);
  if (!view::picturesAvailable()) writeError(kNoPictures);
  return 2;
}

// The answer of --help and --version: its text written whole, or why not
// said and status 1 (a full device, a pipe whose reader has gone).
int answered(const std::string& text) {
  std::size_t written = 0;
  const host::Done wrote = host::writeStandardStream(1, text, written);
  if (wrote) return 0;
  report("standard output", std::string(host::reasonText(wrote.failure().reason)));
  return 1;
}

constexpr char kSameFile[] = "input file is output file";

// A file as the host knows it, for telling whether two names lead to one
// file: its identity and the name the system knows it by.
struct Identified {
  host::FileId id;
  std::string path;
};

// The file open as `file`, reached by `name`: only a disk file has an
// identity worth comparing, and the name the system knows it by reads it
// back where identity cannot be trusted.
Identified identified(const host::File& file, const std::string& name) {
  if (!file.isOpen() || file.kind() != host::FileKind::regular) return {};
  const host::Expected<host::HeldName> held = host::holdName(name, false);
  if (!held) return {};
  return {file.id(), held->text};
}

// The file a picture or page is to replace, looked at once: its name held
// (the directory it lies in open), and the regular file there, if any, open
// for reading, so that what is checked (its identity, its first bytes) is
// the file that is replaced.  A FIFO or a device there is not opened, which
// would disturb its writer.
struct Target {
  std::optional<host::HeldName> name;  // none: it cannot be reached, for `failure`
  host::Failure failure{host::FileError::other};
  host::File old;           // the regular file there, when it could be read
  bool notRegular = false;  // something else is there
};

Target lookAt(const std::string& name) {
  Target target;
  host::Expected<host::HeldName> held = host::holdName(name, false);
  if (!held) {
    target.failure = held.failure();
    return target;
  }
  if (held->exists) {
    const host::Expected<host::NameStatus> status = host::statusOfName(held->text);
    if (status && status->kind != host::FileKind::regular) {
      target.notRegular = true;
    } else if (host::Expected<host::File> opened = host::openHeld(*held, host::Access::read)) {
      target.notRegular = opened->kind() != host::FileKind::regular;
      if (!target.notRegular) target.old = std::move(*opened);
    }
  }
  target.name = std::move(*held);
  return target;
}

// Its name was held when it was looked at, and holds the final name already.
Identified identified(const Target& target) {
  if (!target.name || !target.old.isOpen()) return {};
  return {target.old.id(), target.name->text};
}

// Standard output, which has no name to read it back by.
Identified standardOutput() { return {host::standardStreamId(1), ""}; }

// By identity, or where a file system numbers names apart or one file is
// reached through two mounts, by length, time and bytes.
bool oneFile(const Identified& a, const Identified& b) {
  if (host::sameFile(a.id, b.id)) return true;
  if (!host::maybeSameFile(a.id, b.id)) return false;
  return a.path.empty() || b.path.empty() || host::sameBytes(a.path, b.path);
}

// The first bytes of `file`: as many as `start` holds, fewer at its end,
// none when it cannot be read.
std::string_view startOf(const host::File& file, std::span<unsigned char> start) {
  const host::Expected<std::size_t> read = host::readAt(file, 0, start);
  if (!read) return {};
  return {reinterpret_cast<const char*>(start.data()), *read};
}

// Whether `file` is a PNG picture.
bool holdsAPicture(const host::File& file) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  unsigned char start[kSignature.size()];
  return startOf(file, start) == kSignature;
}

// Whether `file` is a web page.
bool holdsAPage(const host::File& file) {
  unsigned char start[512];
  return view::looksLikeAPage(startOf(file, start));
}

// Whether `file` may be replaced by a fragment: it is empty, or it is one.
bool holdsAFragment(const host::File& file) {
  const host::Expected<std::uint64_t> length = host::fileLength(file);
  if (length && *length == 0) return true;
  unsigned char start[64];
  return view::looksLikeAFragment(startOf(file, start));
}

constexpr char kNotRegular[] = "is not a regular file, so it is not replaced";

constexpr char kChanged[] = "was replaced by another file meanwhile, so it is not replaced";

// The picture or page into a new file beside the old one, which it replaces
// in one step (host/replacement.h); false, reported, when it cannot be
// written.  Only the file that was looked at is replaced.
bool writeReplacing(Target& target, const std::string& pictureName, const std::string& png,
                    std::string_view what) {
  if (!target.name) {
    reportFailure(pictureName, target.failure, what);
    return false;
  }
  host::Expected<host::File> old = host::openHeld(*target.name, host::Access::write);
  if (!old && !old.failedWith(host::FileError::notFound)) {
    report(pictureName, std::string(host::reasonText(old.failure().reason)));
    return false;
  }
  // Put there since the name was looked at: only a regular file is replaced.
  if (old && old->kind() != host::FileKind::regular) {
    report(pictureName, kNotRegular);
    return false;
  }
  if (old && target.old.isOpen() && !host::sameFile(old->id(), target.old.id())) {
    report(pictureName, kChanged);
    return false;
  }
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size());
  const host::Done outcome =
      host::replaceWhole(std::move(*target.name), old ? std::move(*old) : host::File{}, bytes);
  if (!outcome) {
    report(pictureName, std::string(host::reasonText(outcome.failure().reason)));
    return false;
  }
  return true;
}

using Block = std::array<unsigned char, kBlock>;

// The file to show, through the file host under the same names as in
// zelvik, but opened as any program opens what it reads (see openToShow).  A
// stop requested while the open waits (a FIFO without a writer) ends the
// program through `output`; a file that cannot be opened is reported, and
// not open.
host::File openShown(const std::string& name, view::StandardOutput& output) {
  host::Expected<host::File> opened = host::openToShow(name, host::terminal::stopRequested);
  output.stopIfRequested();
  if (!opened) {
    reportFailure(name, opened.failure(), "the file");
    return {};
  }
  return std::move(*opened);
}

// The next bytes of the file into `block`, as many as it has now: none at
// its end, and none with `reason` set when it cannot be read.  A stop
// requested meanwhile, also while the read waits, ends the program through
// `output`.
std::string_view readBlock(const host::File& input, Block& block, view::StandardOutput& output,
                           std::string& reason) {
  const host::Expected<std::size_t> read = host::readNext(input, block, host::terminal::stopRequested);
  output.stopIfRequested();
  if (!read) {
    reason = host::reasonText(read.failure().reason);
    return {};
  }
  return {reinterpret_cast<const char*>(block.data()), *read};
}

// Feeds the file through the parser into `screen`, writing what it shows as
// it goes.  Returns false when standard output failed; a file that cannot be
// read to its end is reported and shown as far as it was read.
template <class Screen>
bool showFile(const host::File& input, const std::string& name, Screen& screen, std::string& shown,
              view::StandardOutput& output, bool& readFailed) {
  view::DisplayParser parser(screen);
  Block block;
  while (!parser.ended()) {
    std::string reason;
    const std::string_view bytes = readBlock(input, block, output, reason);
    if (bytes.empty()) {
      if (!reason.empty()) {
        report(name, reason);
        readFailed = true;
      }
      break;
    }
    parser.feed(bytes);
    if (!output.write(shown)) return false;
    shown.clear();
  }
  parser.finish();
  return true;
}

// The date the file was last written, as SAUCE gives it (CCYYMMDD, UTC).
std::string fileDate(const std::string& name) {
  const host::Expected<host::NameStatus> status = host::statusOfName(name);
  const auto when = status ? std::chrono::sys_seconds(std::chrono::seconds(status->writtenSeconds))
                           : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(when)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

int preview(const std::vector<std::string>& names, bool plain, view::Charset charset) {
  const bool coloured = !plain && host::terminal::outputIsTerminal();
  view::StandardOutput output(
      charset == view::Charset::utf8 ? view::Encoding::utf8 : view::Encoding::singleByte, coloured);
  int status = 0;
  std::string shown;
  const Identified out = standardOutput();
  for (const std::string& name : names) {
    const host::File input = openShown(name, output);
    if (!input.isOpen()) {
      status = 1;
      continue;
    }
    if (oneFile(identified(input, name), out)) {
      report(name, kSameFile);
      status = 1;
      continue;
    }
    view::TerminalScreen screen(coloured ? view::Colours::on : view::Colours::off, charset, shown);
    bool readFailed = false;
    if (!showFile(input, name, screen, shown, output, readFailed)) return 1;
    screen.finish();
    if (!output.write(shown)) return 1;
    shown.clear();
    if (readFailed) status = 1;
  }
  return status;
}

int ansiArt(const std::string& name) {
  view::StandardOutput output(view::Encoding::singleByte, true);
  const host::File input = openShown(name, output);
  if (!input.isOpen()) return 1;
  if (oneFile(identified(input, name), standardOutput())) {
    report(name, kSameFile);
    return 1;
  }
  std::string art;
  view::AnsiArtScreen screen(art);
  bool readFailed = false;
  if (!showFile(input, name, screen, art, output, readFailed)) return 1;
  if (readFailed) return 1;
  screen.finish(fileDate(name));
  return output.write(art) ? 0 : 1;
}

// The display file, whole up to its 0x1A, for a picture or a page (`what`);
// nothing, reported, when it cannot be read or is too large.
std::optional<std::string> readWhole(const host::File& input, const std::string& name, const char* what,
                                     view::StandardOutput& output) {
  view::PictureInput file;
  Block block;
  for (;;) {
    std::string reason;
    const std::string_view bytes = readBlock(input, block, output, reason);
    if (bytes.empty()) {
      if (reason.empty()) break;
      report(name, reason);
      return std::nullopt;
    }
    if (!file.feed(bytes)) break;
  }
  if (file.tooLarge()) {
    report(name, std::string("too large for a ") + what + " (more than " +
                     std::to_string(view::kPictureLines) + " lines or " +
                     std::to_string(view::kPictureBytes / 1024) + " KiB)");
    return std::nullopt;
  }
  return file.file();
}

int picture(const std::string& name, const std::string& pictureName) {
  Target target = lookAt(pictureName);
  view::StandardOutput output(view::Encoding::singleByte, false);
  const host::File input = openShown(name, output);
  if (!input.isOpen()) return 1;
  if (oneFile(identified(input, name), identified(target))) {
    report(pictureName, kSameFile);
    return 1;
  }
  if (target.notRegular) {
    report(pictureName, kNotRegular);
    return 1;
  }
  if (target.old.isOpen() && !holdsAPicture(target.old)) {
    report(pictureName, "is not a PNG picture, so it is not replaced");
    return 1;
  }
  const std::optional<std::string> file = readWhole(input, name, "picture", output);
  if (!file) return 1;
  const view::Picture drawn = view::drawPicture(*file);
  if (drawn.png.empty()) {
    report(name, "cannot draw it: " + drawn.error);
    return 1;
  }
  return writeReplacing(target, pictureName, drawn.png, "the picture") ? 0 : 1;
}

// The page, or its fragment (`fragment`).  The page is titled by the file's
// own name when the bulletin shows no words.  A fragment is not a whole page,
// so it replaces only what cannot be anybody's own: an empty file (made for
// it, with the web server's owner and mode) or an earlier fragment.
int webPage(const std::string& name, const std::string& pageName, bool fragment) {
  Target target = lookAt(pageName);
  view::StandardOutput output(view::Encoding::singleByte, false);
  const host::File input = openShown(name, output);
  if (!input.isOpen()) return 1;
  if (oneFile(identified(input, name), identified(target))) {
    report(pageName, kSameFile);
    return 1;
  }
  if (fragment && ((target.old.isOpen() && !holdsAFragment(target.old)) || target.notRegular)) {
    report(pageName, "is neither empty nor a fragment zelvik-view wrote, so it is not replaced");
    return 1;
  }
  if (!fragment && ((target.old.isOpen() && !holdsAPage(target.old)) || target.notRegular)) {
    report(pageName, "is not an HTML page, so it is not replaced");
    return 1;
  }
  const std::optional<std::string> file = readWhole(input, name, "page", output);
  if (!file) return 1;
  const std::string written = fragment
                                  ? view::htmlFragment(*file)
                                  : view::htmlPage(*file, std::filesystem::path(name).filename().string());
  return writeReplacing(target, pageName, written, fragment ? "the fragment" : "the page") ? 0 : 1;
}

// What the command line asks for: which files, shown how.
struct Request {
  bool plain = false;
  bool ansi = false;
  const char* pictureName = nullptr;
  const char* pageName = nullptr;
  const char* fragmentName = nullptr;
  std::vector<std::string> names;
  std::optional<int> status;  // set when the options are answered at once (help, version, a mistake)
};

Request readOptions(int argc, char** argv) {
  Request request;
  auto answer = [&request](int status) {
    request.status = status;
    return request;
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      request.names.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--plain") {
      request.plain = true;
    } else if (arg == "--ansi") {
      request.ansi = true;
    } else if (arg == "--png") {
      if (!view::picturesAvailable()) return answer(usageError("--png", "not available in this build"));
      if (i + 1 == argc) return answer(usageError("--png", "the name of the picture is missing"));
      request.pictureName = argv[++i];
    } else if (arg == "--html") {
      if (i + 1 == argc) return answer(usageError("--html", "the name of the page is missing"));
      request.pageName = argv[++i];
    } else if (arg == "--html-fragment") {
      if (i + 1 == argc) return answer(usageError("--html-fragment", "the name of the fragment is missing"));
      request.fragmentName = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      return answer(answered(std::string(kUsage) + (view::picturesAvailable() ? "" : kNoPictures)));
    } else if (arg == "--version" || arg == "-V") {
      return answer(answered(std::string("zelvik-view ") + kZelvikVersion + "\n" +
                             (view::picturesAvailable() ? "" : "Built without libansilove: no --png.\n") +
                             kCopyrightAndLicence));
    } else {
      return answer(usageError(std::string(arg), "unknown option"));
    }
  }
  const bool picture = request.pictureName != nullptr;
  const bool page = request.pageName != nullptr;
  const bool fragment = request.fragmentName != nullptr;
  if (request.names.empty()) return answer(usageError("", ""));
  if (static_cast<int>(request.plain) + static_cast<int>(request.ansi) + static_cast<int>(picture) +
          static_cast<int>(page) + static_cast<int>(fragment) >
      1) {
    return answer(
        usageError("--plain, --png, --ansi, --html, --html-fragment", "only one of them at a time"));
  }
  if ((request.ansi || picture || page || fragment) && request.names.size() != 1) {
    return answer(usageError(request.ansi ? "--ansi"
                             : picture    ? "--png"
                             : page       ? "--html"
                                          : "--html-fragment",
                             "takes exactly one FILE"));
  }
  return request;
}

int carryOut(const Request& request, view::Charset charset) {
  if (request.ansi) return ansiArt(request.names.front());
  if (request.pictureName != nullptr) return picture(request.names.front(), request.pictureName);
  if (request.pageName != nullptr) return webPage(request.names.front(), request.pageName, false);
  if (request.fragmentName != nullptr) return webPage(request.names.front(), request.fragmentName, true);
  return preview(request.names, request.plain, charset);
}

}  // namespace

int main(int argc, char** argv) {
  host::terminal::prepareOutput();
  const view::Charset charset = host::terminal::localeCharset();
  host::terminal::catchStops();
  const Request request = readOptions(argc, argv);
  return request.status ? *request.status : carryOut(request, charset);
}
