#include "host/system/keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace zorvante {

namespace {

constexpr uint8_t k_esc = 0x1B;

// Scan codes of the US keyboard's printable characters (shifted ones share their key's code); 0 for none.
constexpr std::array<uint8_t, 128> k_scan_codes = [] {
  std::array<uint8_t, 128> t{};
  const auto row = [&t](const char* chars, uint8_t first) {
    for (uint8_t i = 0; chars[i]; ++i) t[uint8_t(chars[i])] = uint8_t(first + i);
  };
  row("1234567890-=", 0x02);
  row("!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", 0x10);
  row("QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", 0x1E);
  row("ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", 0x2B);
  row("|ZXCVBNM<>?", 0x2B);
  t[' '] = 0x39;
  t['\t'] = 0x0F;
  t[0x08] = 0x0E;
  t['\r'] = 0x1C;
  t[k_esc] = 0x01;
  // Control-letter combinations: the letter's key, the control code as the character.
  for (uint8_t c = 1; c <= 26; ++c)
    if (t[c] == 0) t[c] = t['a' + c - 1];
  return t;
}();

constexpr uint16_t key(uint8_t scan, uint8_t character) {
  return uint16_t(scan << 8 | character);
}

// The scan code of a key without a character: the final byte of ESC [ / ESC O, or the number of ESC [ n ~.
uint8_t scan_of_sequence(uint8_t final_byte, int number) {
  switch (final_byte) {
    case 'A':
      return 0x48;  // up
    case 'B':
      return 0x50;  // down
    case 'C':
      return 0x4D;  // right
    case 'D':
      return 0x4B;  // left
    case 'H':
      return 0x47;  // home
    case 'F':
      return 0x4F;  // end
    case 'P':
      return 0x3B;  // F1..F4 as ESC O P..S
    case 'Q':
      return 0x3C;
    case 'R':
      return 0x3D;
    case 'S':
      return 0x3E;
    case '~':
      switch (number) {
        case 1:
        case 7:
          return 0x47;
        case 2:
          return 0x52;  // insert
        case 3:
          return 0x53;  // delete
        case 4:
        case 8:
          return 0x4F;
        case 5:
          return 0x49;  // page up
        case 6:
          return 0x51;  // page down
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          return uint8_t(0x3B + number - 11);  // F1..F5
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          return uint8_t(0x40 + number - 17);  // F6..F10
        case 23:
          return 0x85;  // F11
        case 24:
          return 0x86;  // F12
        default:
          return 0;
      }
    default:
      return 0;
  }
}

// The terminal's settings to put back, reachable from a signal handler (hence the one static).
struct SavedTerminal {
  termios settings{};
  int fd = -1;
  std::atomic<bool> active{false};
};
SavedTerminal g_saved;

void restore_terminal() {
  if (g_saved.active.exchange(false)) tcsetattr(g_saved.fd, TCSAFLUSH, &g_saved.settings);
}

constexpr std::array<int, 4> k_fatal_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void on_fatal_signal(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Line editing and echo off for the lifetime of the object; signals still work (Ctrl+C ends the program).
class RawMode {
 public:
  explicit RawMode(int fd) {
    if (tcgetattr(fd, &g_saved.settings) != 0) return;
    g_saved.fd = fd;
    termios raw = g_saved.settings;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // A signal that would end the process puts the terminal back first. One that has a handler (the stop
    // signals of a run) ends the wait instead, and the terminal is put back on the way out.
    for (std::size_t i = 0; i < k_fatal_signals.size(); ++i) {
      struct sigaction now {};
      if (sigaction(k_fatal_signals[i], nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
          !(now.sa_flags & SA_SIGINFO))
        previous_[i] = std::signal(k_fatal_signals[i], on_fatal_signal);
    }
    g_saved.active = true;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) restore_terminal();
  }
  ~RawMode() {
    restore_terminal();
    for (std::size_t i = 0; i < k_fatal_signals.size(); ++i)
      if (previous_[i] != SIG_ERR) std::signal(k_fatal_signals[i], previous_[i]);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  std::array<void (*)(int), k_fatal_signals.size()> previous_{SIG_ERR, SIG_ERR, SIG_ERR, SIG_ERR};
};

}  // namespace

DecodedKey decode_key(std::span<const uint8_t> input) {
  const uint8_t c = input[0];
  if (c == k_esc && input.size() >= 2 && (input[1] == '[' || input[1] == 'O')) {
    // A control sequence: parameters (digits and ';'), then one final byte.
    std::size_t i = 2;
    int number = 0;
    bool first_parameter = true;
    while (i < input.size() && ((input[i] >= '0' && input[i] <= '9') || input[i] == ';')) {
      if (input[i] == ';') first_parameter = false;
      if (first_parameter && number < 1000) number = number * 10 + (input[i] - '0');
      ++i;
    }
    if (i == input.size()) return {key(0, 0), i};
    return {key(scan_of_sequence(input[i], number), 0), i + 1};
  }
  if (c == '\n' || c == '\r') return {key(0x1C, 0x0D), 1};
  if (c == 0x7F) return {key(0x0E, 0x08), 1};
  if (c < 0x80) return {key(k_scan_codes[c], c), 1};
  return {key(0, c), 1};  // a byte of a character the PC keyboard does not have
}

KeyInput::KeyInput(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

bool KeyInput::stopped() const {
  return stop_ && stop_();
}

bool KeyInput::read_more(int timeout_ms) {
  if (at_end_) return false;
  // A stop asked for by a signal handler shows only in the flag, and the signal may have gone to another
  // thread: the wait looks at it every slice.
  if (stop_ && (timeout_ms < 0 || timeout_ms > k_stop_slice_ms)) timeout_ms = k_stop_slice_ms;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;  // timed out, or a signal came first
  std::array<uint8_t, 64> buffer{};
  const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n <= 0) {
    at_end_ = true;
    return false;
  }
  pending_.insert(pending_.end(), buffer.begin(), buffer.begin() + n);
  return true;
}

std::optional<uint16_t> KeyInput::take_key() {
  // ESC may be the start of a sequence: give the rest a moment to arrive.
  if (pending_.front() == k_esc)
    while (read_more(40) && pending_.size() < 16) {
    }
  const std::vector<uint8_t> bytes(pending_.begin(), pending_.end());
  const DecodedKey d = decode_key(bytes);
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(d.bytes));
  return d.key;
}

std::optional<uint16_t> KeyInput::next_key() {
  std::optional<RawMode> raw;
  if (terminal_) raw.emplace(fd_);
  while (pending_.empty()) {
    if (stopped()) return std::nullopt;
    read_more(-1);
    if (at_end_ && pending_.empty()) return std::nullopt;
  }
  return take_key();
}

std::optional<uint16_t> KeyInput::next_key(const std::function<std::optional<uint16_t>()>& other,
                                           int slice_ms) {
  // Raw for the whole wait: switching back and forth would drop what was typed in between.
  std::optional<RawMode> raw;
  if (terminal_) raw.emplace(fd_);
  for (;;) {
    if (stopped()) return std::nullopt;
    if (const std::optional<uint16_t> key = other()) return *key;
    if (!pending_.empty()) return *take_key();
    if (at_end_)
      std::this_thread::sleep_for(std::chrono::milliseconds(slice_ms));
    else
      read_more(slice_ms);
  }
}

}  // namespace zorvante
