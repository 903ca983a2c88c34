// Frame numbering from the first graphics refresh to the return of text mode, and scripted ESC presses.
#include "session/frame_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zorvante {
namespace {

TEST(FrameCounter, CountsFromTheFirstGraphicsRefreshUntilTextMode) {
  FrameCounter counter;
  auto frame = std::make_unique<VgaFrame>();
  const bool graphics[] = {false, false, true, true, true, true, false, true, false};
  const std::optional<uint64_t> expected[] = {std::nullopt, std::nullopt, 0,           1, 2, 3,
                                              std::nullopt, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < std::size(graphics); ++i) {
    frame->graphics = graphics[i];
    frame->blank = i == 3;  // a blank graphics frame is still a shown frame
    EXPECT_EQ(counter.count(*frame), expected[i]) << "refresh " << i;
  }
  EXPECT_TRUE(counter.started());
  EXPECT_EQ(counter.counted(), 4u);
}

// What a program that reads the data port at the refreshes `reads_at` sees: the code each read returns.
struct Read {
  uint64_t refresh;
  uint8_t code;
  bool operator==(const Read&) const = default;
};
std::vector<Read> reads_of(KeyScript& script, Keyboard& keyboard, uint64_t from, uint64_t to,
                           const std::function<bool(uint64_t)>& reads_at) {
  std::vector<Read> seen;
  for (uint64_t r = from; r < to; ++r) {
    script.on_refresh(r, keyboard);
    if (reads_at(r)) seen.push_back({r, keyboard.read8(Keyboard::k_data_port, 0)});
  }
  return seen;
}

TEST(KeyScript, EscGoesDownAtItsRefreshAndUpFourLaterForAProgramThatReadsEveryFrame) {
  KeyScript script;
  Keyboard keyboard;
  script.press_esc(10);
  const std::vector<Read> seen = reads_of(script, keyboard, 9, 16, [](uint64_t) { return true; });
  constexpr uint8_t make = Keyboard::k_esc_make, brk = Keyboard::k_esc_break, enter_up = 0x9C;
  EXPECT_EQ(seen, (std::vector<Read>{
                      {9, enter_up}, {10, make}, {11, make}, {12, make}, {13, make}, {14, brk}, {15, brk}}));
  EXPECT_TRUE(script.idle());
}

TEST(KeyScript, APressStaysDownUntilTheProgramHasReadIt) {
  // A program that looks at refreshes 3 and 200 only (a palette fade in between): the press at 10 is still
  // down at 200, and the release comes at the first refresh after that read.
  KeyScript script;
  Keyboard keyboard;
  script.press_esc(10);
  const std::vector<Read> seen =
      reads_of(script, keyboard, 0, 260, [](uint64_t r) { return r == 3 || r == 200 || r == 201; });
  EXPECT_EQ(seen, (std::vector<Read>{{3, 0x9C}, {200, Keyboard::k_esc_make}, {201, Keyboard::k_esc_break}}));
}

TEST(KeyScript, CodesDueTogetherComeOneForEveryReadInTheirOrder) {
  KeyScript script;
  Keyboard keyboard;
  script.press_esc(3);
  script.on_refresh(50, keyboard);  // both due: the make first, the break held behind it
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
  script.on_refresh(51, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make) << "not read yet";
  EXPECT_EQ(keyboard.read8(Keyboard::k_data_port, 0), Keyboard::k_esc_make);
  script.on_refresh(52, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_break);
  EXPECT_TRUE(keyboard.unread());
}

TEST(KeyScript, AHostTapShorterThanAFrameStaysDownLongEnoughToBeSeen) {
  KeyScript script;
  Keyboard keyboard;
  const auto every_frame = [](uint64_t) { return true; };
  script.key_down(20, Keyboard::k_esc_make);
  script.key_up(20, Keyboard::k_esc_make);  // down and up within one poll of the window
  EXPECT_EQ(reads_of(script, keyboard, 20, 26, every_frame),
            (std::vector<Read>{{20, 0x01}, {21, 0x01}, {22, 0x01}, {23, 0x01}, {24, 0x81}, {25, 0x81}}));
  // A long press is released when the host says so.
  script.key_down(30, Keyboard::k_esc_make);
  reads_of(script, keyboard, 30, 31, every_frame);
  script.key_up(90, Keyboard::k_esc_make);
  EXPECT_EQ(reads_of(script, keyboard, 89, 91, every_frame), (std::vector<Read>{{89, 0x01}, {90, 0x81}}));
}

}  // namespace
}  // namespace zorvante
