// Reading where to start: steps by number and name, times in seconds or minutes and seconds (the frame on
// screen then), frames; one clear line for every bad value, and for one past the show's end where the caller
// knows the end.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "session/start_at.h"

namespace zorvante {
namespace {

struct Good {
  const char* text;
  StartAt start;
};

TEST(StartAtParse, ReadsStepsTimesAndFrames) {
  const Good cases[] = {
      {"1", {1, 0}},
      {"5", {5, 0}},
      {"worms", {5, 0}},
      {"credits", {13, 0}},
      {"f0", {1, 0}},
      {"f3771", {1, 3771}},
      {"F12", {1, 12}},
      {"0s", {1, 0}},
      {"1s", {1, 70}},  // 70.086 frames a second: frame 70 is on screen at 1 s
      {"0.5S", {1, 35}},
      {"53.2s", {1, 3728}},
      {"0:53.2", {1, 3728}},
      {"1:05", {1, 4555}},
      {"0.014268s", {1, 0}},   // just before frame 1 begins, at 1,796 / 125,875 s
      {"0.0142682s", {1, 1}},  // just after
      {"0:00.0142682", {1, 1}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    const StartAtResult r = parse_start_at(c.text);
    EXPECT_EQ(r.error, "");
    ASSERT_TRUE(r.start);
    EXPECT_EQ(*r.start, c.start);
  }
}

struct Bad {
  const char* text;
  const char* says;  // a part of the one line
  std::optional<uint64_t> show_frames = std::nullopt;
};

TEST(StartAtParse, NamesWhatIsWrongInOneLine) {
  const Bad cases[] = {
      {"", "an empty start"},
      {"14", "there is no step 14"},
      {"0", "there is no step 0"},
      {"worm", "'worm' is neither a step"},
      {"f", "'f' is not a frame"},
      {"f12x", "'f12x' is not a frame"},
      {"f-3", "'f-3' is not a frame"},
      {"1:60", "below 60"},
      {"1:", "'1:' is not a time"},
      {":5", "':5' is not a time"},
      {"1:.5", "'1:.5' is not a time"},
      {"1:2:3", "'1:2:3' is not a time"},
      {"5.s", "'5.s' is not a time"},
      {".5s", "'.5s' is not a time"},
      {"s", "'s' is not a time"},
      {"1.2.3s", "'1.2.3s' is not a time"},
      {"0.1234567890s", "is not a time"},  // more digits than a nanosecond
      {"-1s", "'-1s' is not a time"},
      {"9999999999s", "far past the show's end"},
      {"f7502", "past the show's end: its last frame is f7501, at 1:47.02", 7502},
      {"107.1s", "past the show's end", 7502},
      {"2:00", "past the show's end", 7502},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    const StartAtResult r = parse_start_at(c.text, c.show_frames);
    EXPECT_FALSE(r.start);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
  // A step is never past the end, and the last frame is not either.
  EXPECT_TRUE(parse_start_at("13", 7502).start);
  EXPECT_TRUE(parse_start_at("f7501", 7502).start);
}

TEST(StartAtParse, TimesOfFrames) {
  EXPECT_EQ(frame_at_milliseconds(0), 0u);
  EXPECT_EQ(frame_at_milliseconds(1'000), 70u);
  EXPECT_EQ(frame_at_milliseconds(53'200), 3728u);
  EXPECT_EQ(frame_time_text(0), "0:00.00");
  EXPECT_EQ(frame_time_text(70), "0:00.99");  // frame 70 begins just before 1 s
  EXPECT_EQ(frame_time_text(7501), "1:47.02");
}

}  // namespace
}  // namespace zorvante
