#pragma once
// Code page 437, the PC's text-mode character set, shown on a UTF-8 terminal; and the DOS console's byte
// stream turned into terminal text.
#include <array>
#include <cstdint>
#include <string>

namespace zorvante {

// The Unicode code point of every code page 437 byte; 0x00..0x1F and 0x7F are the glyphs the VGA's text mode
// shows for them (0x00 a blank), 0xFE is the small filled square U+25A0.
extern const std::array<char32_t, 256> k_cp437;

// UTF-8 of one code page 437 byte.
std::string cp437_to_utf8(uint8_t c);

// The console's bytes as terminal text: CR LF becomes one newline, a lone LF a newline, a lone CR a carriage
// return, BEL and BS their terminal controls, every other byte its code page 437 character.
class ConsoleText {
 public:
  // The text for one more byte (empty while a CR waits to see whether an LF follows).
  std::string put(uint8_t c);
  // What a held CR still owes at the end of the output.
  std::string finish();

 private:
  bool held_cr_ = false;
};

}  // namespace zorvante
