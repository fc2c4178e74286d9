#include "run/run_sequence.h"

#include <cctype>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "bulletin/bulletin_writer.h"
#include "failure/failure_detail.h"
#include "failure/run_end.h"
#include "host/host_console.h"
#include "host/host_files.h"
#include "input/user_file.h"
#include "run/command_line.h"
#include "run/footer_environment.h"

namespace {

constexpr int kBlack = 0;
constexpr int kCyan = 3;
constexpr int kYellow = 14;
// How often a user file that shrinks under the run is scanned at most: a
// board's nightly pack is over by then.
constexpr int kMostScans = 4;

}  // namespace

// Whether every record the length promised was read whole.
bool scanOnce(UserFileReader& reader, EditorTally& tally) {
  tally = EditorTally{};
  tally.recordCount = static_cast<float>(reader.recordCount);
  for (std::uint64_t k = 1; k <= reader.recordCount; ++k) {
    const UserRecord* record = readUserRecord(reader, k);
    if (record == nullptr) return false;
    tallyRecord(tally, editorPreference(*record));
  }
  return true;
}

ScannedFile scanUserFile(const RunConfig& config, EditorTally& tally) {
  UserFileReader reader = openUserFile(config);
  const host::FileId id = reader.file.id();
  for (int scan = 1; !scanOnce(reader, tally); ++scan) {
    if (scan == kMostScans) {
      raiseRunTimeError(ErrorNumber::inputPastEndOfFile, Location::readUserRecord,
                        {FileRole::userFile, reader.name}, "kept getting shorter while it was read");
    }
    measureUserFile(reader);
  }
  host::File held;
  if (host::Expected<host::File> dup = host::holdOpen(reader.file)) held = std::move(*dup);
  closeUserFile(reader);
  return {id, reader.name, reader.path, reader.length, reader.made, std::move(held)};
}

void runProgram(int argc, const char* const* argv) {
  startRun();
  std::string warning;
  try {
    // Before any file or the screen is touched: an option's answer, or a
    // footer text that breaks the rules, which no run would get past.
    const FooterInForce footer = footerFromEnvironment();
    if (const std::string answer = optionAnswer(argc, argv, footer); !answer.empty()) endWithAnswer(answer);
    if (!footer.refusal.empty()) endWithRefusal(footer.refusal);
    warning = runSequence(footer.footer);
  } catch (const RunTimeError& error) {
    endRunWithError(error);
  } catch (const std::bad_alloc&) {
    endRunWithError(RunTimeError{ErrorNumber::outOfMemory, Location::outOfMemory});
  }
  endCompleteRun(warning);
}

std::string runSequence(const Footer& footer) {
  host::clearScreen();
  host::writeColouredLine(kBannerTitle, kYellow, kBlack);
  host::writeColouredLine(kBannerNotice, kCyan, kBlack);
  return makeBulletin(footer);
}

std::string bulletinNameWarning(const std::string& bulletinBase) {
  constexpr std::string_view kExtension = ".BBS";
  if (bulletinBase.size() < kExtension.size()) return {};
  const std::string_view end = std::string_view(bulletinBase).substr(bulletinBase.size() - kExtension.size());
  // DOS names know no case: "editors.bbs" is the same mistake.
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(end[i])) != kExtension[i]) return {};
  }
  const std::string meant = bulletinBase.substr(0, bulletinBase.size() - kExtension.size());
  const std::string example = meant.empty() ? "an empty line 3" : "line 3 " + meant;
  return warningLine(
      bulletinBase + std::string(kExtension),
      "written under this name, as line 3 of ZELVIK.CFG ends in .BBS and Zelvik puts .BBS after it (" +
          example + " writes " + meant + std::string(kExtension) + ")");
}

std::string makeBulletin(const Footer& footer) {
  RunConfig config = loadRunConfig();
  EditorTally tally;
  ScannedFile userFile = scanUserFile(config, tally);
  // The bulletin is touched only once every number it shows is known, and
  // never when its name leads to a file the run has read or to the files its
  // standard output and error are.
  finishTally(tally, {userFile.name, userFile.length, userFile.made});
  const InputFile inputs[] = {{config.file, config.path, kConfigName, std::move(config.held)},
                              {userFile.id, userFile.path, userFile.name, std::move(userFile.held)},
                              {host::standardStreamId(1), "", "standard output"},
                              {host::standardStreamId(2), "", "standard error"}};
  writeBulletin(config.bulletinBase, tally, footer, inputs);
  return bulletinNameWarning(config.bulletinBase);
}
