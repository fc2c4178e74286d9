// The sysop's terminal as it shows what a program wrote to it: its cells,
// their colours and the cursor (libvterm).  Tests that cannot hold a console
// to its bytes (Wine's draws its screen its own way) hold it to this.
#pragma once

#include <vterm.h>

#include <string>

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void show(const std::string& bytes);

  int rows() const { return rows_; }
  // The text of a row without the blanks at its end.
  std::string row(int number) const;
  VTermScreenCell cellAt(int row, int column) const;
  VTermPos cursor() const;
  // Whether what is written next shows in the terminal's own colours.
  bool penHasDefaultColours() const;

 private:
  int rows_;
  int columns_;
  VTerm* terminal_;
  VTermScreen* screen_;
};
