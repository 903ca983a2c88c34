#pragma once
// Host key input turned into the BIOS's key words (scan code << 8 | character code), for the one key of the
// sound-setup prompt: from the terminal without waiting for Enter, or from standard input when it is a file
// or a pipe.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace zorvante {

struct DecodedKey {
  uint16_t key = 0;       // BIOS key word
  std::size_t bytes = 0;  // input bytes it took
};

// Decodes the first key of `input` (not empty): a character as the US keyboard types it (LF and CR are
// RETURN, DEL is Backspace), ESC alone, or an ESC [ / ESC O sequence of a key without a character (function,
// arrow and editing keys), which gives character code 0. A sequence cut short takes what there is.
DecodedKey decode_key(std::span<const uint8_t> input);

// Reads keys from a file descriptor. On a terminal it switches off line editing and echo only while it waits
// for a key, and puts the terminal back before it returns, on an exception and on a fatal signal.
class KeyInput {
 public:
  explicit KeyInput(int fd);
  // Asked while waiting for a key, at least every k_stop_slice_ms: true ends the wait without a key (a stop
  // signal came).
  void set_stop(std::function<bool()> stop) { stop_ = std::move(stop); }
  static constexpr int k_stop_slice_ms = 20;
  // The next key, or nullopt at the end of the input or at a stop.
  std::optional<uint16_t> next_key();
  // The next key from this input or from `other` (asked every `slice_ms` while waiting; it may throw to end
  // the wait), whichever comes first; nullopt at a stop. An input that ends leaves `other` to answer alone.
  std::optional<uint16_t> next_key(const std::function<std::optional<uint16_t>()>& other, int slice_ms);
  bool is_terminal() const { return terminal_; }
  bool stopped() const;

 private:
  // Reads what is there, waiting at most timeout_ms (-1: until something comes). True when bytes came.
  bool read_more(int timeout_ms);
  // Decodes the key at the front of what was read (not empty).
  std::optional<uint16_t> take_key();

  int fd_;
  bool terminal_;
  std::function<bool()> stop_;
  bool at_end_ = false;
  std::deque<uint8_t> pending_;
};

}  // namespace zorvante
