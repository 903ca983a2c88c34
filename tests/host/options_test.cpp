// The command line: every option with its values, the errors a user can make, and --help naming them all.
#include "host/options/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/controls.h"

namespace zorvante {
namespace {

// Feeds argument lists to parse_options and checks the action, the options or the error that comes
// back. Nothing is run or opened here, so file names need not exist. Tests of good input first
// assert that the action is run, printing p.error if it is not, and then look at the fields. The
// helper lets a test write its arguments in braces; tests with a table of cases call parse_options
// directly on their vectors.
ParsedOptions parse(std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> v(args);
  return parse_options(v);
}

TEST(Options, DefaultsAskAtThePromptAndOpenAWindowOnTheCardAt220) {
  const ParsedOptions p = parse({});
  ASSERT_EQ(p.action, ParsedOptions::Action::run);
  EXPECT_EQ(p.options.data, std::nullopt) << "looked for";
  // An empty sound_key means that no answer was given on the command line, which leaves the
  // question to the prompt.
  EXPECT_FALSE(p.options.sound_key);
  EXPECT_EQ(p.options.gus_base, 0x220);
  EXPECT_FALSE(p.options.headless);
  EXPECT_EQ(p.options.wav_rate_hz, 48'000);
  EXPECT_EQ(p.options.scale, Scaling::sharp);
}

TEST(Options, SoundAnswersAreTheKeysThePromptTakes) {
  struct Case {
    std::string_view arg;
    uint16_t key;
  };
  // The keys are the codes decode_key gives for typed input: silent is Enter, auto is the space
  // bar, and a port is its middle digit, so 240 gives 0x0534, the key 4.
  const Case cases[] = {
      {"--sound=silent", 0x1C0D}, {"--sound=auto", 0x3920}, {"--sound=200", 0x0B30},
      {"--sound=210", 0x0231},    {"--sound=240", 0x0534},  {"--sound=270", 0x0837},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parse({c.arg});
    ASSERT_EQ(p.action, ParsedOptions::Action::run) << c.arg << ": " << p.error;
    EXPECT_EQ(p.options.sound_key, c.key) << c.arg;
  }
}

TEST(Options, ValuesTakenWithEqualsOrAsTheNextArgument) {
  const ParsedOptions p =
      parse({"--data", "show/z.exe", "--gus-card=none", "--headless", "--frames", "out", "--wav=a.wav",
             "--wav-rate", "chip", "--esc-at-frame=1200", "--frame-hashes", "h.txt"});
  ASSERT_EQ(p.action, ParsedOptions::Action::run) << p.error;
  EXPECT_EQ(p.options.data, "show/z.exe");
  // An empty gus_base stands for no card, which differs from the default of 0x220. In the same way
  // an empty wav_rate_hz below stands for the chip's own rate.
  EXPECT_FALSE(p.options.gus_base);
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.frames_dir, "out");
  EXPECT_EQ(p.options.wav_path, "a.wav");
  EXPECT_FALSE(p.options.wav_rate_hz);
  EXPECT_EQ(p.options.esc_at_frame, 1200u);
  EXPECT_EQ(p.options.frame_hashes_path, "h.txt");
  // The window's, which a headless run refuses.
  const ParsedOptions scaled = parse({"--scale", "integer", "--fullscreen"});
  ASSERT_EQ(scaled.action, ParsedOptions::Action::run) << scaled.error;
  EXPECT_EQ(scaled.options.scale, Scaling::integer);
  EXPECT_TRUE(scaled.options.fullscreen);

  // The digits are read as hexadecimal without a prefix: 260 becomes 0x260, while 0x220 spelled
  // out is among the mistakes further down.
  EXPECT_EQ(parse({"--gus-card=260"}).options.gus_base, 0x260);
  EXPECT_EQ(parse({"--headless", "--wav", "x.wav", "--wav-rate=44100"}).options.wav_rate_hz, 44'100);
  EXPECT_EQ(parse({"--scale=nearest"}).options.scale, Scaling::nearest);

  const ParsedOptions window = parse({"--aspect=square", "--screenshot-dir", "shots", "--pacing-stats"});
  ASSERT_EQ(window.action, ParsedOptions::Action::run) << window.error;
  EXPECT_EQ(window.options.aspect, Aspect::square);
  EXPECT_EQ(window.options.screenshot_dir, "shots");
  EXPECT_TRUE(window.options.pacing_stats);
  EXPECT_EQ(parse({}).options.aspect, Aspect::four_three);
  EXPECT_EQ(parse({}).options.screenshot_dir, ".");
  EXPECT_EQ(parse({"--aspect", "4:3"}).options.aspect, Aspect::four_three);
}

TEST(Options, TheVideoAndHowItIsMade) {
  // The size is width by height, and its shape does not decide: 640x1200 is taken here, while
  // 1000x750, which is 4:3, is refused below.
  const ParsedOptions mp4 = parse({"--headless", "--video", "a.mp4", "--video-size=640x1200",
                                   "--video-rate=60", "--video-crf", "23", "--quiet", "--chapters=c.txt"});
  ASSERT_EQ(mp4.action, ParsedOptions::Action::run) << mp4.error;
  EXPECT_EQ(mp4.options.video_path, "a.mp4");
  EXPECT_EQ(mp4.options.video_width, 640);
  EXPECT_EQ(mp4.options.video_height, 1200);
  EXPECT_EQ(mp4.options.video_rate_hz, 60);
  EXPECT_TRUE(mp4.options.video_rate_given);
  EXPECT_EQ(mp4.options.chapters_path, "c.txt");
  EXPECT_EQ(mp4.options.video_crf, 23);
  EXPECT_TRUE(mp4.options.quiet);
  // The file's ending picks the format whatever its case, so .MKV works as .mkv does. A sound rate
  // is taken without --wav here, which the same line with an .mp4 is refused.
  const ParsedOptions mkv = parse({"--headless", "--video=a.MKV", "--wav-rate=chip", "--video-rate=native"});
  ASSERT_EQ(mkv.action, ParsedOptions::Action::run) << mkv.error;
  // Native leaves video_rate_hz empty, so the value alone cannot show whether the user asked for
  // it. The separate video_rate_given flag tells the two apart, and wav_rate_given does the same
  // for the sound.
  EXPECT_FALSE(mkv.options.video_rate_hz);
  EXPECT_TRUE(mkv.options.video_rate_given);                                      // native asked for
  EXPECT_FALSE(parse({"--headless", "--video=a.mp4"}).options.video_rate_given);  // the file's own default
  EXPECT_TRUE(mkv.options.wav_rate_given);  // the .mkv's sound at the chip's rate
  EXPECT_FALSE(mkv.options.wav_rate_hz);
  EXPECT_FALSE(parse({"--headless", "--video=a.mkv"}).options.wav_rate_given);
}

TEST(Options, StartAtTakesAStepATimeOrAFrame) {
  struct Case {
    std::vector<std::string_view> args;
    StartAt start;
  };
  // StartAt holds a step and a frame. A bare number or name is a step, a leading f a frame, and a
  // trailing s or a colon a time; frames and times count from step 1. Times turn into frames at
  // slightly more than 70 a second: 1:05 is 65 s and gives 4555, where 70 flat would give 4550.
  const Case cases[] = {
      {{"--start-at=1"}, {1, 0}},          {{"--start-at=title"}, {2, 0}},
      {{"--start-at=planet"}, {4, 0}},     {{"--start-at=9"}, {9, 0}},
      {{"--start-at=music"}, {10, 0}},     {{"--start-at=band"}, {12, 0}},
      {{"--start-at=13"}, {13, 0}},        {{"--start-at=credits"}, {13, 0}},
      {{"--start-at=f3771"}, {1, 3771}},   {{"--start-at", "f0"}, {1, 0}},
      {{"--start-at=53.2s"}, {1, 3728}},   {{"--start-at=0:53.2"}, {1, 3728}},
      {{"--start-at", "1:05"}, {1, 4555}}, {{"--start-at=1s"}, {1, 70}},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parse_options(c.args);
    // The last argument is the one that holds the value in both spellings, so it is what a failure
    // prints.
    ASSERT_EQ(p.action, ParsedOptions::Action::run) << c.args.back() << ": " << p.error;
    EXPECT_EQ(p.options.start_at, c.start) << c.args.back();
  }
  EXPECT_EQ(parse({}).options.start_at, StartAt{}) << "the whole show";
  // Every step's name is in the help, with its number.
  const std::string help = help_text();
  for (const std::string_view name :
       {"1 startup", "2 title", "3 sweep", "4 planet", "5 worms", "6 captions", "7 greys", "8 logo", "9 sky",
        "10 music", "11 tunnel", "12 band", "13 credits"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(Options, HelpAndVersionWinOverWhatFollows) {
  // Parsing stops at --help, so the unknown option after it is not reported.
  EXPECT_EQ(parse({"--help", "--bogus"}).action, ParsedOptions::Action::help);
  EXPECT_EQ(parse({"-h"}).action, ParsedOptions::Action::help);
  EXPECT_EQ(parse({"--version"}).action, ParsedOptions::Action::version);
  EXPECT_NE(version_text().find("zorvante "), std::string::npos);
}

TEST(Options, MistakesGiveOneLineNamingTheOption) {
  struct Case {
    std::vector<std::string_view> args;
    // This need not be something the user typed: for --wav without --headless the line has to name
    // the option that is lacking.
    std::string_view names;  // what the line must mention
  };
  // Conflicts between options have to be judged after the whole line is read, since --aspect
  // square comes before the --headless that rules it out. For --start-at the form is chosen first
  // and then checked, so f12x is a bad frame and not an unknown step, and 1:60 fails because
  // seconds stop below 60. Step names must match in case: Title is refused where title is step 2.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"zorvante.exe"}, "zorvante.exe"},
      {{"-x"}, "-x"},
      {{"--sound=9"}, "'9'"},
      {{"--sound=280"}, "280"},
      {{"--sound"}, "--sound"},
      {{"--gus-card=2a0"}, "2a0"},
      {{"--gus-card=0x220"}, "0x220"},
      {{"--esc-at-frame=-3"}, "-3"},
      {{"--esc-at-frame=12x"}, "12x"},
      {{"--scale=blurry"}, "blurry"},
      {{"--headless=yes"}, "--headless"},
      {{"--wav=x.wav"}, "--headless"},
      {{"--headless", "--wav-rate=48000"}, "--wav"},
      {{"--headless", "--wav=x.wav", "--wav-rate=100"}, "100"},
      {{"--data="}, "--data"},
      {{"--aspect=16:9"}, "16:9"},
      {{"--screenshot-dir="}, "--screenshot-dir"},
      {{"--pacing-stats=1"}, "--pacing-stats"},
      {{"--video=x.mkv"}, "--headless"},
      {{"--headless", "--video-size=1600x1200"}, "--video FILE"},
      {{"--headless", "--video=x.mp4", "--video-size=1000x750"}, "1000x750"},
      {{"--headless", "--video=x.mp4", "--video-size=1600"}, "1600"},
      {{"--headless", "--video=x.mp4", "--video-size=0x0"}, "0x0"},
      {{"--headless", "--video=x.mkv", "--video-size=640x400"}, ".mkv"},
      {{"--headless", "--video=x.mkv", "--video-crf=20"}, "lossless"},
      {{"--headless", "--video=x.mp4", "--video-crf=52"}, "52"},
      {{"--headless", "--video=x.mp4", "--video-rate=59.94"}, "59.94"},
      {{"--headless", "--video=x.mp4", "--wav-rate=44100"}, "--wav"},
      // The window's own options do nothing headless.
      {{"--headless", "--scale=nearest"}, "--scale is for the window"},
      {{"--aspect", "square", "--headless"}, "--aspect is for the window"},
      {{"--headless", "--fullscreen"}, "--fullscreen is for the window"},
      {{"--headless", "--screenshot-dir=shots"}, "--screenshot-dir is for the window"},
      {{"--headless", "--frames", "f", "--pacing-stats"}, "--pacing-stats is for the window"},
      {{"--headless", "--chapters=c.txt"}, "--video FILE"},
      {{"--headless", "--video=x.mp4", "--chapters="}, "--chapters"},
      {{"--start-at=0"}, "no step 0"},
      {{"--start-at=14"}, "no step 14"},
      {{"--start-at=f12x"}, "'f12x' is not a frame"},
      {{"--start-at=1:60"}, "'1:60' is not a time"},
      {{"--start-at=-1s"}, "'-1s' is not a time"},
      {{"--start-at=9999999999s"}, "far past the show's end"},
      {{"--start-at=Title"}, "Title"},
      {{"--start-at=2x"}, "2x"},
      {{"--start-at="}, "--start-at"},
      {{"--frame-hashes"}, "--frame-hashes"},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = parse_options(c.args);
    EXPECT_EQ(p.action, ParsedOptions::Action::error) << c.args[0];
    EXPECT_NE(p.error.find(c.names), std::string::npos) << p.error;
    // The message must hold no newline, not even at its end.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  }
}

TEST(Options, HelpNamesEveryOptionTheParserTakes) {
  const std::string help = help_text();
  for (const std::string_view name :
       {"--data",         "--sound",     "--gus-card", "--scale",        "--fullscreen", "--headless",
        "--frames",       "--wav",       "--wav-rate", "--esc-at-frame", "--aspect",     "--screenshot-dir",
        "--pacing-stats", "--start-at",  "--help",     "--version",      "--video",      "--video-size",
        "--video-rate",   "--video-crf", "--quiet",    "--frame-hashes", "--chapters"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
    // And the parser knows it: it is not an unknown option.
    const ParsedOptions p = parse({name});
    EXPECT_EQ(p.error.find("unknown"), std::string::npos) << name << ": " << p.error;
  }
}

TEST(Options, HelpListsEveryWindowKey) {
  const std::string help = help_text();
  // The list comes from the shared table k_control_keys, so a key added there without a matching
  // line in the help fails here with no change to this test.
  for (const ControlKey& k : k_control_keys) {
    EXPECT_NE(help.find(k.keys), std::string::npos) << k.keys;
    EXPECT_NE(help.find(k.action), std::string::npos) << k.action;
  }
}

}  // namespace
}  // namespace zorvante
