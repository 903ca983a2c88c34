// Frame numbering from the first graphics refresh to the return of text mode, and scripted ESC presses.
#include "session/frame_script.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST(KeyScript, EscGoesDownAtItsRefreshAndUpFourLater) {
  KeyScript script;
  Keyboard keyboard;
  script.press_esc(10);
  std::vector<uint8_t> seen;
  for (uint64_t r = 8; r < 20; ++r) {
    const uint8_t before = keyboard.last();
    script.on_refresh(r, keyboard);
    if (keyboard.last() != before) seen.push_back(keyboard.last());
    if (r == 10) {
      EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
    }
    if (r == 13) {
      EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
    }
    if (r == 14) {
      EXPECT_EQ(keyboard.last(), Keyboard::k_esc_break);
    }
  }
  EXPECT_EQ(seen, (std::vector<uint8_t>{Keyboard::k_esc_make, Keyboard::k_esc_break}));
}

TEST(KeyScript, ALateRefreshSendsMakeThenBreak) {
  KeyScript script;
  Keyboard keyboard;
  script.press_esc(3);
  script.on_refresh(50, keyboard);  // both due at once: the break comes last
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_break);
}

TEST(KeyScript, AHostTapShorterThanAFrameStaysDownLongEnoughToBeSeen) {
  KeyScript script;
  Keyboard keyboard;
  script.key_down(20, Keyboard::k_esc_make);
  script.key_up(20, Keyboard::k_esc_make);  // down and up within one poll of the window
  script.on_refresh(20, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
  script.on_refresh(23, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
  script.on_refresh(24, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_break);
  // A long press is released when the host says so.
  script.key_down(30, Keyboard::k_esc_make);
  script.on_refresh(30, keyboard);
  script.key_up(90, Keyboard::k_esc_make);
  script.on_refresh(89, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_make);
  script.on_refresh(90, keyboard);
  EXPECT_EQ(keyboard.last(), Keyboard::k_esc_break);
}

}  // namespace
}  // namespace zorvante
