#pragma once
// The 80x25 text screen of mode 3. DOS output and the BIOS mode set go here; every printed byte is also
// handed to the front end, which shows it on the host terminal.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace zorvante {

class TextConsole {
 public:
  static constexpr int k_columns = 80;
  static constexpr int k_rows = 25;

  void clear();
  // Teletype output: CR, LF, BS and BEL are controls; everything else is a code page 437 character.
  void put(uint8_t c);

  // One row without trailing spaces, as code page 437 bytes.
  std::string row(int r) const;
  // All rows up to the last non-empty one, joined by '\n'.
  std::string text() const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int clear_count() const { return clears_; }

  // The screen and the cursor (the output and clear callbacks stay), for a snapshot put back in place.
  struct State {
    std::array<uint8_t, k_columns * k_rows> cells;
    int row, column, clears;
  };
  State save_state() const { return {cells_, row_, column_, clears_}; }
  void restore_state(const State& state) {
    cells_ = state.cells;
    row_ = state.row;
    column_ = state.column;
    clears_ = state.clears;
  }

  void set_output(std::function<void(uint8_t)> out) { output_ = std::move(out); }
  void set_on_clear(std::function<void()> on_clear) { on_clear_ = std::move(on_clear); }

 private:
  void scroll();

  std::array<uint8_t, k_columns* k_rows> cells_ = blank_cells();
  int row_ = 0;
  int column_ = 0;
  int clears_ = 0;
  std::function<void(uint8_t)> output_;
  std::function<void()> on_clear_;

  static constexpr std::array<uint8_t, k_columns * k_rows> blank_cells() {
    std::array<uint8_t, k_columns * k_rows> a{};
    a.fill(' ');
    return a;
  }
};

}  // namespace zorvante
