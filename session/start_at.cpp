/*
 * Turns the text a viewer gives for a start into a step or a frame number, and converts between
 * frames and times, all in integer arithmetic on the exact length of a refresh. Text is tried as a
 * step first, then by its shape as a frame, minutes:seconds or seconds. Both time forms go through
 * the same parser and the same rounding, so 53.2s and 0:53.2 give one frame. Each refusal comes
 * back as a line of text in the result, not as an exception.
 */
#include "session/start_at.h"

#include <cctype>
#include <charconv>

#include "platform/vga.h"
#include "session/show_step_names.h"

namespace zorvante {

namespace {

// One refresh is 449 lines of 32,000,000 / 1,007 ns: 14,368,000,000 / 1,007 ns, or 1,796 / 125,875 s.
constexpr uint64_t k_refresh_num = k_refresh_seconds_num;
constexpr uint64_t k_refresh_den = k_refresh_seconds_den;
// Cross-multiplied, so the build compares the reduced fraction with the VGA's line timing exactly,
// without a division that could round.
static_assert(Vga::k_lines_per_frame * Vga::k_line_ns_num * k_refresh_den ==
              int64_t(k_refresh_num) * Vga::k_line_ns_den * 1'000'000'000);

// Keeps the scale in frame_at at 10^9 or less, so its products with the refresh constants fit in
// 64 bits.
constexpr int k_max_fraction_digits = 9;
// Far beyond any show, and small enough that the sums below stay in 64 bits.
constexpr uint64_t k_max_seconds = 1'000'000'000;

// A whole number of at most 18 digits, all of `text`.
std::optional<uint64_t> whole_number(std::string_view text) {
  // Any 18-digit number is below 2^64, so the conversion cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  uint64_t value = 0;
  // For an unsigned type from_chars takes no sign or leading space, and the check on `end` refuses
  // trailing characters such as the x in "12x".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The frame on screen `seconds` + fraction / 10^digits seconds after frame 0: floor(t * den / num), in
// integers so that a time on a frame's boundary gives that frame.
uint64_t frame_at(uint64_t seconds, uint64_t fraction, int digits) {
  uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  // Dividing the whole seconds first keeps the numbers small; only the remainder is scaled. For
  // 53.2 s: 53 * 125,875 = 6,671,375 gives 3,714 frames and 1,031 over, then (10,310 + 251,750) /
  // 17,960 adds 14, so frame 3,728.
  const uint64_t a = seconds * k_refresh_den;
  return a / k_refresh_num +
         ((a % k_refresh_num) * scale + fraction * k_refresh_den) / (k_refresh_num * scale);
}

struct Seconds {
  uint64_t whole = 0;
  uint64_t fraction = 0;
  // Keeps the fraction's leading zeros: "05" is fraction 5 with 2 digits, not 5 tenths.
  int digits = 0;
};

// "53" or "53.25": seconds with an optional fraction.
std::optional<Seconds> seconds_of(std::string_view text) {
  Seconds s;
  const std::size_t dot = text.find('.');
  // Without a dot, substr(0, npos) is the whole text. A dot needs digits on both sides, as
  // whole_number refuses empty text.
  const std::optional<uint64_t> whole = whole_number(text.substr(0, dot));
  if (!whole) return std::nullopt;
  s.whole = *whole;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.size() > std::size_t(k_max_fraction_digits)) return std::nullopt;
    const std::optional<uint64_t> f = whole_number(fraction);
    if (!f) return std::nullopt;
    s.fraction = *f;
    s.digits = int(fraction.size());
  }
  return s;
}

StartAtResult failure(std::string line) {
  return {std::nullopt, std::move(line)};
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

uint64_t frame_at_milliseconds(uint64_t millis) {
  return frame_at(millis / 1000, millis % 1000, 3);
}

// Frame 3,771 gives 5,380 hundredths, so "0:53.80"; seconds and hundredths are padded to two
// digits, minutes are not.
std::string frame_time_text(uint64_t frame) {
  // Hundredths of a second, rounded down: frame * 100 * num / den.
  const uint64_t hundredths = frame * 100 * k_refresh_num / k_refresh_den;
  const uint64_t minutes = hundredths / 6000;
  const uint64_t rest = hundredths % 6000;
  std::string seconds = std::to_string(rest / 100);
  if (seconds.size() < 2) seconds.insert(0, "0");
  std::string cents = std::to_string(rest % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return std::to_string(minutes) + ":" + seconds + "." + cents;
}

StartAtResult parse_start_at(std::string_view text, std::optional<uint64_t> show_frames) {
  if (text.empty())
    return failure("an empty start: give a step (" + show_step_list() +
                   "), a time (53.2s or 0:53.2) or a frame (f3771)");
  // Must come before the other forms: a bare "5" is a step, and names such as "worms" end in the s
  // that marks seconds.
  if (const std::optional<int> step = parse_show_step(text)) return {StartAt{*step, 0}, {}};

  std::optional<uint64_t> frame;
  if (text.front() == 'f' || text.front() == 'F') {
    frame = whole_number(text.substr(1));
    if (!frame) return failure(quoted(text) + " is not a frame: write f and the frame's number, as f3771");
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const std::optional<uint64_t> minutes = whole_number(text.substr(0, colon));
    const std::optional<Seconds> seconds = seconds_of(text.substr(colon + 1));
    if (!minutes || !seconds || text.substr(colon + 1).find('.') == 0)
      return failure(quoted(text) + " is not a time: write minutes:seconds, as 0:53.2 or 1:05");
    if (seconds->whole >= 60)
      return failure(quoted(text) + " is not a time: the seconds after the colon must be below 60");
    // Checked before the multiplication by 60, so that it cannot overflow.
    if (*minutes > k_max_seconds / 60) return failure(quoted(text) + " is far past the show's end");
    frame = frame_at(*minutes * 60 + seconds->whole, seconds->fraction, seconds->digits);
  } else if (text.back() == 's' || text.back() == 'S') {
    const std::optional<Seconds> seconds = seconds_of(text.substr(0, text.size() - 1));
    if (!seconds || text.front() == '.')
      return failure(quoted(text) + " is not a time: write seconds and s, as 53.2s");
    if (seconds->whole > k_max_seconds) return failure(quoted(text) + " is far past the show's end");
    frame = frame_at(seconds->whole, seconds->fraction, seconds->digits);
  } else if (whole_number(text)) {
    // A bare number that is no step, such as 14, is refused rather than guessed to be a time or a
    // frame.
    return failure("there is no step " + std::string(text) + ": the steps are " + show_step_list() +
                   " (a time is 53.2s or 0:53.2, a frame f3771)");
  } else {
    return failure(quoted(text) + " is neither a step (" + show_step_list() +
                   "), a time (53.2s or 0:53.2) nor a frame (f3771)");
  }
  // `frame` is set by now, since the branches that leave it empty have returned. Frames count from
  // 0, so a number equal to the count is already past the end.
  if (show_frames && *frame >= *show_frames)
    return failure(quoted(text) + " is past the show's end: its last frame is f" +
                   std::to_string(*show_frames - 1) + ", at " + frame_time_text(*show_frames - 1));
  // With the first step as the lower bound, the frame alone decides where the show starts.
  return {StartAt{k_startup_step, *frame}, {}};
}

}  // namespace zorvante
