// Seeking within a run: after a seek to any frame, forward or back, from any point of the run, every frame,
// every chip sample and every resampled sample equal those of one run of the show from the start, in silent
// and in sound mode; and a seek from a paused front end's turn, past the end, to frame 0, before the run and
// after its end; a resampled sink added at the question.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "session/session.h"
#include "session/show_step_names.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

constexpr int k_resampled_rate_hz = 48'000;

SessionConfig config_for(uint16_t key) {
  return SessionConfig{.data = testing::real_data_file(), .sound_key = key, .keep_frame_hashes = true};
}

// One run from the start: every frame's hash, every chip sample from frame 0 on, and the resampled stream.
struct WholeRun {
  std::vector<uint64_t> hashes;
  std::vector<int16_t> samples;
  int64_t first_sample = 0;  // the chip sample at frame 0
  std::vector<int16_t> resampled;
  std::array<uint64_t, k_last_step + 1> step_first_frame{};
  std::string console;
  int status = -1;
};

const WholeRun& whole_run(uint16_t key) {
  static std::map<uint16_t, WholeRun> runs;
  if (const auto it = runs.find(key); it != runs.end()) return it->second;
  WholeRun& w = runs[key];
  Session session(config_for(key));
  session.set_console_output([&](uint8_t c) { w.console += char(c); });
  session.add_sound_sink([&](std::span<const int16_t> stereo, int) {
    w.samples.insert(w.samples.end(), stereo.begin(), stereo.end());
  });
  session.add_resampled_sound_sink(k_resampled_rate_hz, [&](std::span<const int16_t> stereo) {
    w.resampled.insert(w.resampled.end(), stereo.begin(), stereo.end());
  });
  w.status = session.run();
  w.hashes = session.frame_hashes();
  w.first_sample = session.sound_start_sample();
  for (int step = k_startup_step; step <= k_last_step; ++step)
    w.step_first_frame[std::size_t(step)] = session.step_first_frame(step).value();
  EXPECT_EQ(session.first_shown_frame(), 0u);
  EXPECT_EQ(session.resampled_start_frame(0), 0);
  return w;
}

// What a run with seeks saw in each showing.
struct Seen {
  uint64_t first_frame = 0;
  std::size_t first_hash = 0;
  int64_t chip_sample = 0;  // sound_start_sample() of the showing
  std::vector<int16_t> samples;
  int64_t resampled_start = 0;
  std::vector<int16_t> resampled;
};

// The resampled sink that records into the showing `seen` has last.
Session::ResampledSink resampled_recorder(std::vector<Seen>& seen) {
  return [&seen](std::span<const int16_t> stereo) {
    seen.back().resampled.insert(seen.back().resampled.end(), stereo.begin(), stereo.end());
  };
}

// Records each showing of `session` in `seen`; with `resampled`, the resampled sound too (else the caller
// adds resampled_recorder as the first resampled sink).
void record(Session& session, std::vector<Seen>& seen, bool resampled = true) {
  const auto begin = [&session, &seen](const VgaFrame&) {
    seen.push_back({*session.first_shown_frame(),
                    session.frame_hashes().size(),
                    session.sound_start_sample(),
                    {},
                    session.resampled_start_frame(0),
                    {}});
  };
  session.set_on_first_frame(begin);
  session.set_on_seek(begin);
  session.add_sound_sink([&seen](std::span<const int16_t> stereo, int) {
    seen.back().samples.insert(seen.back().samples.end(), stereo.begin(), stereo.end());
  });
  if (resampled) session.add_resampled_sound_sink(k_resampled_rate_hz, resampled_recorder(seen));
}

// Every showing's frames, samples and resampled samples are the whole run's from the showing's first frame.
void expect_showings_match(const Session& session, const std::vector<Seen>& seen, const WholeRun& whole) {
  ASSERT_EQ(seen.size(), session.showings().size());
  const std::vector<uint64_t>& hashes = session.frame_hashes();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    SCOPED_TRACE("showing " + std::to_string(i) + " from frame " + std::to_string(s.first_frame));
    EXPECT_EQ(session.showings()[i].first_frame, s.first_frame);
    EXPECT_EQ(session.showings()[i].first_hash, s.first_hash);
    const std::size_t end_hash = i + 1 < seen.size() ? seen[i + 1].first_hash : hashes.size();
    ASSERT_LE(s.first_frame + (end_hash - s.first_hash), whole.hashes.size());
    for (std::size_t h = s.first_hash; h < end_hash; ++h)
      ASSERT_EQ(hashes[h], whole.hashes[s.first_frame + (h - s.first_hash)])
          << "frame " << s.first_frame + (h - s.first_hash);

    const int64_t offset = s.chip_sample - whole.first_sample;
    ASSERT_GE(offset, 0);
    ASSERT_LE(std::size_t(2 * offset) + s.samples.size(), whole.samples.size());
    const auto chip = std::mismatch(s.samples.begin(), s.samples.end(), whole.samples.begin() + 2 * offset);
    EXPECT_EQ(chip.first, s.samples.end())
        << "first differing chip sample " << (chip.first - s.samples.begin()) / 2;

    // The resampled stream's first frame is the one at the showing's first frame: the chip's sample there
    // lies up to one of its samples later, and each stretch of one chip rate rounds to whole output frames.
    const double seconds = double(s.first_frame) * 1'796 / 125'875;
    EXPECT_NEAR(double(s.resampled_start), seconds * k_resampled_rate_hz, 2.0);
    ASSERT_LE(std::size_t(2 * s.resampled_start) + s.resampled.size(), whole.resampled.size());
    const auto resampled = std::mismatch(s.resampled.begin(), s.resampled.end(),
                                         whole.resampled.begin() + 2 * s.resampled_start);
    EXPECT_EQ(resampled.first, s.resampled.end())
        << "first differing resampled frame " << (resampled.first - s.resampled.begin()) / 2;
  }
}

// A seek's target: `offset` frames into step `step` as the whole run has it, or that step's start itself.
struct Target {
  int step;
  uint64_t offset = 0;
  bool step_start = false;  // StartAt{step, 0}
};

struct SeekGroup {
  const char* name;
  uint16_t key;
  std::vector<Target> targets;  // in order, each after `stretch` frames of the showing before
};

std::ostream& operator<<(std::ostream& out, const SeekGroup& g) {
  return out << g.name;
}

constexpr uint64_t k_stretch = 250;

class SeekGroupTest : public ::testing::TestWithParam<SeekGroup> {};

TEST_P(SeekGroupTest, EveryShowingIsTheWholeRunFromItsFirstFrame) {
  const SeekGroup& group = GetParam();
  const WholeRun& whole = whole_run(group.key);
  ASSERT_EQ(whole.status, 0);
  const auto resolve = [&](const Target& t) {
    return t.step_start ? StartAt{t.step, 0}
                        : StartAt{k_startup_step, whole.step_first_frame[std::size_t(t.step)] + t.offset};
  };
  const auto expected_first = [&](const Target& t) {
    const StartAt at = resolve(t);
    return std::max(at.frame, whole.step_first_frame[std::size_t(at.step)]);
  };

  Session session(config_for(group.key));
  std::vector<Seen> seen;
  record(session, seen);
  std::size_t next = 0;
  session.set_on_shown([&](uint64_t number, const VgaFrame&) {
    if (next < group.targets.size() && number >= seen.back().first_frame + k_stretch - 1)
      session.request_seek(resolve(group.targets[next++]));
  });
  int status = session.run();
  // A showing that reached the end of the show: the next seek is asked for between runs.
  while (next < group.targets.size()) {
    EXPECT_EQ(status, 0);
    session.request_seek(resolve(group.targets[next++]));
    status = session.run();
  }
  EXPECT_EQ(status, 0);
  ASSERT_EQ(seen.size(), group.targets.size() + 1);
  EXPECT_EQ(seen[0].first_frame, 0u);
  for (std::size_t i = 0; i < group.targets.size(); ++i)
    EXPECT_EQ(seen[i + 1].first_frame, expected_first(group.targets[i]))
        << "seek " << i << " to step " << group.targets[i].step << " ("
        << show_step_name(group.targets[i].step) << ")";
  for (const Seen& s : seen) {
    EXPECT_FALSE(s.samples.empty()) << "the card plays, or in silent mode puts out its silence";
    EXPECT_FALSE(s.resampled.empty());
  }
  expect_showings_match(session, seen, whole);
}

// Every step, forward (ahead of what the run has seen, and over step starts it holds) and back, from early
// and late points of the run; step starts as targets; the change of music, which has no frame of its own; the
// last frames of a step, so the showing runs on into the next; frame 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SeekGroupTest,
    ::testing::Values(
        SeekGroup{"silent_around",
                  testing::k_key_return,
                  {{5, 40}, {2, 10}, {13, 100}, {1, 0}, {9, 30}, {11, 5}, {3, 0, true}, {12, 60}, {6, 200}}},
        SeekGroup{
            "silent_rest",
            testing::k_key_return,
            {{8, 20}, {4, 300}, {7, 0, true}, {10, 0, true}, {2, 0, true}, {13, 0, true}, {6, 0, true}}},
        SeekGroup{"sound_around",
                  testing::k_key_space,
                  {{5, 40}, {2, 10}, {13, 100}, {1, 0}, {9, 30}, {11, 5}, {3, 0, true}, {12, 60}, {6, 200}}},
        SeekGroup{
            "sound_rest",
            testing::k_key_space,
            {{8, 20}, {4, 300}, {7, 0, true}, {10, 0, true}, {2, 0, true}, {13, 0, true}, {6, 0, true}}}),
    [](const ::testing::TestParamInfo<SeekGroup>& p) { return std::string(p.param.name); });

// A paused front end that scrubs: in its turn at one frame it asks for that same frame again and again, and
// gets it each time, then the run goes on as the whole run does.
TEST(Seek, AFrontEndThatStaysInItsTurnGetsTheSameFrameAgain) {
  const WholeRun& whole = whole_run(testing::k_key_space);
  const uint64_t paused_at = whole.step_first_frame[6] + 37;
  Session session(config_for(testing::k_key_space));
  std::vector<Seen> seen;
  record(session, seen);
  int again = 0;
  std::vector<uint64_t> numbers;
  session.set_on_shown([&](uint64_t number, const VgaFrame&) {
    numbers.push_back(number);
    if (number == paused_at && again < 3) {
      ++again;
      session.request_seek(number);
    } else if (number == paused_at + 100) {
      session.request_seek(whole.hashes.size() + 500);  // past the end
    }
  });
  EXPECT_EQ(session.run(), 0);
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].first_frame, paused_at);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), paused_at), 4);
  EXPECT_EQ(numbers.back(), paused_at + 100) << "past the end, nothing more is shown";
  EXPECT_EQ(session.end_frame(), whole.hashes.size());
  EXPECT_EQ(session.frames_shown(), 0u);
  expect_showings_match(session, seen, whole);
}

// A seek before the run is a later start; after the end of the show, a seek back to frame 0 runs it again.
TEST(Seek, BeforeTheRunAndAfterItsEnd) {
  const WholeRun& whole = whole_run(testing::k_key_return);
  Session session(config_for(testing::k_key_return));
  std::vector<Seen> seen;
  record(session, seen);
  int first_frames = 0;
  session.set_on_first_frame([&](const VgaFrame&) {
    ++first_frames;
    seen.push_back({*session.first_shown_frame(),
                    session.frame_hashes().size(),
                    session.sound_start_sample(),
                    {},
                    session.resampled_start_frame(0),
                    {}});
  });
  std::string console;
  session.set_console_output([&](uint8_t c) { console += char(c); });
  const uint64_t start = whole.step_first_frame[12] + 3;
  session.request_seek(start);
  EXPECT_EQ(session.run(), 0);
  EXPECT_EQ(session.run(), 0) << "no seek: the end again";
  session.request_seek(0);
  EXPECT_EQ(session.run(), 0);
  EXPECT_EQ(first_frames, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first_frame, start);
  EXPECT_EQ(seen[1].first_frame, 0u);
  EXPECT_EQ(session.frame_hashes().size(), whole.hashes.size() - start + whole.hashes.size());
  EXPECT_EQ(console, whole.console) << "what the show printed once is not printed again";
  expect_showings_match(session, seen, whole);
}

// The question is asked once: a seek back into the startup answers it as the run did.
TEST(Seek, BackToTheStartupAsksTheQuestionOnce) {
  const WholeRun& whole = whole_run(testing::k_key_space);
  SessionConfig config = config_for(testing::k_key_space);
  config.sound_key.reset();
  Session session(config);
  int asked = 0;
  session.set_key_source([&] {
    ++asked;
    return testing::k_key_space;
  });
  std::vector<Seen> seen;
  record(session, seen);
  int seeks = 0;
  session.set_on_shown([&](uint64_t number, const VgaFrame&) {
    if (number == 400 && seeks++ < 2) session.request_seek(0);
  });
  EXPECT_EQ(session.run(), 0);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(seen.size(), 3u);
  expect_showings_match(session, seen, whole);
}

// A survey runs the show on unseen to its end and comes back: the run's length and every step start are
// known from then on, the show goes on at the frame after the one it was asked at, with every frame and
// sample the whole run's, and the console prints nothing early. Asked before the run it is taken at the
// first frame; after a seek back, the step starts held ahead of the frame are passed over; once the end is
// known there is nothing left to survey.
TEST(Seek, ASurveyLearnsTheLengthAndEveryStepStartAndGoesOnFromTheNextFrame) {
  const WholeRun& whole = whole_run(testing::k_key_space);
  struct Case {
    const char* what;
    bool before_run;
    std::optional<uint64_t> seek_back_from;  // first a seek back to the sweep from this frame
    uint64_t survey_at;                      // or the frame whose turn asks for it
  };
  const uint64_t worms = whole.step_first_frame[5];
  const Case cases[] = {
      {"before the run", true, {}, 0},
      {"in the worms", false, {}, worms + 20},
      {"after a seek back", false, whole.step_first_frame[9] + 5, whole.step_first_frame[3] + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(config_for(testing::k_key_space));
    std::vector<Seen> seen;
    record(session, seen);
    std::string console;
    session.set_console_output([&](uint8_t ch) { console += char(ch); });
    bool seeked_back = false, asked = c.before_run, checked = false;
    if (c.before_run) session.request_survey();
    session.set_on_shown([&](uint64_t number, const VgaFrame&) {
      if (c.seek_back_from && !seeked_back && number == *c.seek_back_from) {
        seeked_back = true;
        session.request_seek(StartAt{3, 0});
      } else if (!asked && number == c.survey_at && (seeked_back || !c.seek_back_from)) {
        EXPECT_FALSE(session.end_frame());
        asked = true;
        session.request_survey();
      } else if (asked && !checked && number != c.survey_at) {
        checked = true;
        EXPECT_EQ(number, c.survey_at + 1);
        EXPECT_EQ(session.end_frame(), whole.hashes.size());
        for (int step = k_startup_step; step <= k_last_step; ++step)
          EXPECT_EQ(session.step_first_frame(step), whole.step_first_frame[std::size_t(step)]) << step;
        EXPECT_LT(console.size(), whole.console.size()) << "the exit message came early";
        EXPECT_EQ(whole.console.rfind(console, 0), 0u);
        const std::size_t showings = session.showings().size();
        session.request_survey();  // nothing left to survey
        EXPECT_FALSE(session.seek_pending());
        EXPECT_EQ(session.showings().size(), showings);
      }
    });
    EXPECT_EQ(session.run(), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(console, whole.console);
    ASSERT_EQ(seen.size(), c.seek_back_from ? 3u : 2u);
    EXPECT_EQ(seen.back().first_frame, c.survey_at + 1);
    expect_showings_match(session, seen, whole);
  }
}

// The timeline is there once a pass came to the end: the steps with frames of their own where the run began
// them (the change of music, which shares the tunnel's first frame, without a mark), the run's length.
TEST(Seek, TheTimelineOfARunThatCameToItsEnd) {
  const WholeRun& whole = whole_run(testing::k_key_return);
  Session session(config_for(testing::k_key_return));
  EXPECT_FALSE(session.timeline());
  std::optional<Timeline> during;
  session.set_on_shown([&](uint64_t number, const VgaFrame&) {
    if (number == 100) during = session.timeline();
  });
  EXPECT_EQ(session.run(), 0);
  EXPECT_FALSE(during) << "not before the end is known";
  const std::optional<Timeline> timeline = session.timeline();
  ASSERT_TRUE(timeline);
  EXPECT_EQ(timeline->length_frames(), whole.hashes.size());
  std::vector<int> steps;
  for (const TimelineStep& s : timeline->steps()) {
    steps.push_back(s.step);
    EXPECT_EQ(s.first_frame, whole.step_first_frame[std::size_t(s.step)]) << s.step;
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}));
}

// A front end learns the sound output's rate from the answer to the question: the resampled sink it adds from
// the key source, after the startup's step start was kept, is exact after a seek back into the startup too.
TEST(Seek, AResampledSinkAddedAtTheQuestionIsExactAfterASeekBackToTheStart) {
  const WholeRun& whole = whole_run(testing::k_key_space);
  SessionConfig config = config_for(testing::k_key_space);
  config.sound_key.reset();
  Session session(config);
  std::vector<Seen> seen;
  record(session, seen, false);
  session.set_key_source([&] {
    session.add_resampled_sound_sink(k_resampled_rate_hz, resampled_recorder(seen));
    return testing::k_key_space;
  });
  session.set_on_shown([&](uint64_t number, const VgaFrame&) {
    if (number == 500 && seen.size() == 1) session.request_seek(0);
  });
  EXPECT_EQ(session.run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first_frame, 0u);
  expect_showings_match(session, seen, whole);
}

}  // namespace
}  // namespace zorvante
