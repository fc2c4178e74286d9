/*
 * Runs a program's output through libvterm's emulator, so that a test can ask for the cells,
 * cursor and colours it leaves. Bytes go in through show, in as many pieces as the caller likes,
 * and the queries read the state built up so far. The screen and state handles belong to the
 * VTerm, which lives as long as the object.
 */
#include "terminal_screen.h"

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), terminal_(vterm_new(rows, columns)) {
  vterm_set_utf8(terminal_, 1);
  screen_ = vterm_obtain_screen(terminal_);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(terminal_); }

void TerminalScreen::show(const std::string& bytes) {
  vterm_input_write(terminal_, bytes.data(), bytes.size());
}

std::string TerminalScreen::row(int number) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    const VTermScreenCell cell = cellAt(number, column);
    text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
  }
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

VTermScreenCell TerminalScreen::cellAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell;
}

VTermPos TerminalScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return position;
}

bool TerminalScreen::penHasDefaultColours() const {
  const VTermState* state = vterm_obtain_state(terminal_);
  VTermValue foreground{};
  VTermValue background{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
  return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) && VTERM_COLOR_IS_DEFAULT_BG(&background.color);
}
