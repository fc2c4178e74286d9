// The Windows zelvik.exe at a terminal, through Wine: a Linux program that
// runs `wine zelvik.exe` on a pseudo-terminal of 25 rows and 80 columns and
// reads the screen the way the sysop's terminal shows it (libvterm).
//
// What Wine's console does on a Unix terminal, and so what these tests can
// see: it leaves the terminal as it is (echo and line input on) until the
// program first reads the console, then takes it (echo and line input off,
// its signals on) and gives it back as it was at the end; it draws the
// console's screen with plain escape sequences, a clear as every line erased
// in turn and the cursor sent home; it gives a character's foreground colour
// and leaves black, the console's background here, to the terminal's own
// background; it writes the terminal's default colours back as it closes,
// though not always; a typed key is a key record; Ctrl-C stays the
// terminal's interrupt character, so it never arrives as a key but as a break
// event.  What it cannot show: Ctrl-Break (a terminal has no such key); the
// discard of keys typed before the prompt (IgnoresKeysTypedBeforeThePrompt);
// dependably, the colours put back at the end.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdlib>

#include "run_helper.h"
#include "terminal_run.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

TerminalOptions wine(bool inputFromNull = false) {
  // Wine's own diagnostics would land on the same screen.
  ::setenv("WINEDEBUG", "-all", 1);
  TerminalOptions options;
  options.command = {"wine", ZELVIK_PROGRAM};
  options.inputFromNull = inputFromNull;
  options.rows = kRows;
  options.columns = kColumns;
  return options;
}

// The sysop's terminal: the cells it shows and the colour it writes with.
class Screen {
 public:
  Screen() : terminal_(vterm_new(kRows, kColumns)) {
    vterm_set_utf8(terminal_, 1);
    screen_ = vterm_obtain_screen(terminal_);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(terminal_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void show(const std::string& bytes) { vterm_input_write(terminal_, bytes.data(), bytes.size()); }

  // The text of a row without the blanks at its end.
  std::string row(int number) const {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      const VTermScreenCell cell = cellAt(number, column);
      text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  VTermScreenCell cellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }

  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
    return position;
  }

 private:
  VTerm* terminal_;
  VTermScreen* screen_;
};

// What the shell left on the screen before the run: rows of text, the cursor
// on the row below them.
const std::string kShellHistory = [] {
  std::string lines;
  for (int row = 0; row < 12; ++row)
    lines += "sysop@board:~$ an earlier command " + std::to_string(row) + "\r\n";
  return lines;
}();

const std::string kNotice = "Counts the board's callers by editor and writes the bulletin";
const std::string kReport = "File not found in module ZELVIK10 at address 0E4B:0041";
const std::string kPrompt = "Hit any key to return to system";
// The detail line, on the same console last of all, in Wine's words for
// ERROR_FILE_NOT_FOUND.
const std::string kDetail = "zelvik: ZELVIK.CFG: File not found";

// A text-mode colour as the terminal's 16-colour palette numbers it: PC
// yellow (14) is its bright yellow, PC cyan (3) its cyan.
constexpr int kBrightYellow = 11;
constexpr int kCyan = 6;

void expectColoured(const Screen& screen, int row, std::size_t length, int colour) {
  for (int column = 0; column < static_cast<int>(length); ++column) {
    const VTermScreenCell cell = screen.cellAt(row, column);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << "row " << row << ", column " << column;
    EXPECT_EQ(cell.fg.indexed.idx, colour) << "row " << row << ", column " << column;
    // Black: Wine writes no background, so the terminal's own shows.
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ||
                (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0))
        << "row " << row << ", column " << column;
  }
}

// The rows from `first` on show nothing.
void expectBlankFrom(const Screen& screen, int first) {
  for (int row = first; row < kRows; ++row) EXPECT_EQ(screen.row(row), "") << "row " << row;
}

// Wine writes the terminal's default colours back as its console closes, but
// not always: now and then the run's last colour is left for the shell.  So
// the colours after a run are not checked here (on POSIX they are).
TEST(WineConsole, ShowsTheBannerInColourOnAClearedScreen) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  TerminalRun run(dir.path(), wine());
  EXPECT_EQ(run.exitStatus(), 0);
  Screen screen;
  screen.show(kShellHistory);
  screen.show(run.screen());
  EXPECT_EQ(screen.row(0), "Zelvik v1.0");
  EXPECT_EQ(screen.row(1), kNotice);
  expectBlankFrom(screen, 2);
  expectColoured(screen, 0, 11, kBrightYellow);
  expectColoured(screen, 1, kNotice.size(), kCyan);
  EXPECT_EQ(screen.cursor().row, 2);
  EXPECT_EQ(readFile(dir / "EDIT.BBS").size(), 926u);
}

// The rows of a failed run once the key is pressed: the banner, the report
// and the prompt, its line ended, then the detail line; the terminal as it
// was.
void expectAnsweredPrompt(TerminalRun& run, const std::string& shown) {
  Screen screen;
  screen.show(kShellHistory);
  screen.show(shown);
  EXPECT_EQ(screen.row(0), "Zelvik v1.0");
  EXPECT_EQ(screen.row(1), kNotice);
  EXPECT_EQ(screen.row(2), "");
  EXPECT_EQ(screen.row(3), kReport);
  EXPECT_EQ(screen.row(4), "");
  EXPECT_EQ(screen.row(5), kPrompt);
  EXPECT_EQ(screen.row(6), kDetail) << "the prompt's line was not ended";
  expectBlankFrom(screen, 7);
  EXPECT_EQ(screen.cursor().row, 7);
  EXPECT_EQ(screen.cursor().col, 0);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
  EXPECT_EQ(run.inputLeft(), "") << "keys were left for the shell";
}

TEST(WineConsole, AsksForAKeyAfterAFailureAndWaitsForIt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), wine());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_TRUE(run.keepsRunningFor(1500)) << "the run did not wait for a key";
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
  expectAnsweredPrompt(run, run.screen());
}

// Wine's console takes keys from the terminal only when the program asks the
// console for input; the key wait asks before it discards the early ones.
TEST(WineConsole, IgnoresKeysTypedBeforeThePrompt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), wine());
  ASSERT_TRUE(run.waitForScreen("\x1b")) << run.screen();
  run.type("early");
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_TRUE(run.keepsRunningFor(1500)) << "keys typed before the prompt ended the wait";
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
  expectAnsweredPrompt(run, run.screenWithoutEcho("early"));
}

// Typed at the prompt, Ctrl-C is the key that answers it: the run ends with
// the error's own status, not as a program interrupted.
TEST(WineConsole, TakesCtrlCAsTheKeyAndIsNotEndedByIt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), wine());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_EQ(run.typeUntilAnswered("\x03"), 53);
  Screen screen;
  screen.show(run.screen());
  EXPECT_EQ(screen.row(5), kPrompt);
  EXPECT_EQ(screen.row(6), kDetail);
  EXPECT_EQ(screen.cursor().row, 7);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
}

TEST(WineConsole, TakesTheWholeOfAKeyThatSendsSeveralBytes) {
  RunDirectory dir;
  TerminalRun run(dir.path(), wine());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_EQ(run.typeUntilAnswered("\x1b[A"), 53);
  EXPECT_EQ(run.inputLeft(), "") << "part of the arrow key was left for the shell";
  Screen screen;
  screen.show(run.screen());
  EXPECT_EQ(screen.row(6), kDetail);
  EXPECT_EQ(screen.row(7), "") << "part of the arrow key was shown";
}

TEST(WineConsole, DoesNotWaitWhenStandardInputIsNotTheKeyboard) {
  RunDirectory dir;
  TerminalRun run(dir.path(), wine(true));
  EXPECT_EQ(run.exitStatus(), 53);
  Screen screen;
  screen.show(run.screen());
  EXPECT_EQ(screen.row(0), "Zelvik v1.0");
  EXPECT_EQ(screen.row(3), kReport);
  EXPECT_EQ(screen.row(4), kDetail);
  expectBlankFrom(screen, 5);
  EXPECT_EQ(screen.cursor().row, 5);
}

}  // namespace
