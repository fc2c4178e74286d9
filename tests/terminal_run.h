// A program on a pseudo-terminal, standing in for the sysop's screen and
// keyboard: zelvik itself, or the Windows zelvik.exe through Wine.  POSIX
// only.  The test keeps both ends of the terminal, so that it can see what
// is left unread on it after the run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"

struct TerminalOptions {
  std::vector<std::string> command;  // the program and its arguments
  bool inputFromNull = false;        // standard input from the null device instead of the terminal
  unsigned short rows = 25;          // the size of the terminal's window
  unsigned short columns = 80;
  std::filesystem::path errorsTo;  // standard error into this file instead of the terminal
  // Started as a shell with job control starts `zelvik &`: in a process group
  // of its own, while the shell's group keeps the terminal's foreground.
  bool background = false;
  bool outputStopsInBackground = false;  // the terminal's TOSTOP on (`stty tostop`)
  bool ignoreHangup = false;             // started with SIGHUP ignored, as nohup does
  // The session held, as a sysop's shell holds it, by a stand-in whose child
  // the program is, and which ends only once every process the program left
  // behind has ended too.  The program as the session's leader would hang
  // up the terminal as it ends, and so end Wine's console before it has
  // given the terminal its settings back.
  bool sessionHeldForTheProgram = false;
};

class TerminalRun {
 public:
  TerminalRun(const std::filesystem::path& directory, const TerminalOptions& options);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void type(const std::string& keys);

  // Reads what the program shows until `text` has appeared; false if it
  // has not by the bound against a hang.
  bool waitForScreen(const std::string& text);

  // Types `keys` once the program waits for a key (waitsForAKey), and again
  // after every 500 ms without an answer where its reads do not show (Wine),
  // until the program shows something more or ends; then the exit status,
  // or -1.
  int typeUntilAnswered(const std::string& keys);

  // Waits until the program has taken the keyboard (the echo off); false if
  // it ends first.
  bool waitForKeyboard();

  // Waits until the program waits for a key: it has taken the keyboard,
  // nothing typed is left unread on the terminal, and, where its own system
  // calls show (a Linux program), it is asleep in a read of its standard
  // input.  False if it ends first.
  bool waitsForAKey();
  // Waits until the program, a Linux one, is asleep in a read of any file;
  // false if it ends first.
  bool waitsInARead();

  bool running();
  // Reads the screen for `length` or until the program ends: the pace of
  // keys typed one after another, as auto-repeat types them.
  void paceFor(std::chrono::milliseconds length);

  // Waits for the end; the exit status, or -1 when it hung.
  int exitStatus();
  // Waits for the end; the signal that ended it, or 0.
  int endSignal();

  const std::string& screen() const { return screen_; }
  // The screen without the first echo of `typed`: the terminal itself echoes
  // keys typed before the program took the keyboard.
  std::string screenWithoutEcho(const std::string& typed) const;
  pid_t pid() const { return static_cast<pid_t>(child_.id()); }
  const termios& settingsBefore() const { return before_; }
  termios settingsNow() const;

  // The bytes typed that nobody has read, taken off the terminal.
  std::string inputLeft();

 private:
  bool readScreen(int milliseconds);
  // Waits for bytes on the screen or the end, at most until `deadline`, and
  // reads the bytes; whether anything came.
  bool readScreenUntil(std::chrono::steady_clock::time_point deadline);
  // Waits until `reached` holds while the program runs; false if it ends first.
  bool waitUntil(const std::function<bool()>& reached);

  int master_ = -1;
  int slave_ = -1;
  ChildProcess child_;
  bool readsShown_ = false;  // /proc shows the program's own system calls
  bool exited_ = false;
  int status_ = -1;
  int signal_ = 0;
  std::string screen_;
  termios before_{};
};

bool sameSettings(const termios& a, const termios& b);
