// zorvante-mod2wav as a user meets it: its command line, what it says about files that are no module, the
// notice for effects the player ignores, a module cut off inside its samples, and where a song ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/program_run.h"
#include "tests/player/module_builder.h"
#include "tests/support/run_command.h"

namespace zorvante {
namespace {

using testing::run_command;

// Runs the mod2wav program on modules built in memory and checks its exit status, its messages and
// the WAV it leaves. A test fills a TestModule, saves its bytes with write(), passes the path to
// tool() or ProgramRun, then reads the result back with seconds_of() or slurp(). The files live in
// a directory named after the process and the test, so tests running side by side do not meet, and
// TearDown removes it. The statuses checked are 0 for a WAV made, 1 for a module or output that
// fails, 2 for a wrong command line and 130 for a render stopped by a signal.
class Mod2Wav : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-mod2wav-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  testing::CommandResult tool(const std::string& args) {
    return run_command(std::string(ZORVANTE_MOD2WAV) + " " + args);
  }
  std::filesystem::path write(const char* name, const std::vector<uint8_t>& bytes) {
    const auto path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path reaches the program that reads the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // The seconds of sound in a WAV the tool wrote at the chip's rate.
  double seconds_of(const std::filesystem::path& wav) {
    const std::string b = testing::slurp(wav);
    // A file shorter than the 44-byte header gives -1, a length no sound can have, so a comparison
    // with a real duration fails instead of reading past the end.
    if (b.size() < 44) return -1;
    const auto u32 = [&](std::size_t at) {
      // The uint8_t casts matter where char is signed: a byte of 0x80 or more would otherwise
      // widen to a negative number and set the bits above its own.
      return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
             uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    // Offset 40 holds the data size and offset 24 the frame rate, at four bytes a frame. With
    // 176,400 bytes at 44,100 Hz this gives 1.0. The rate comes from the header, so the sum holds
    // at other rates too.
    return double(u32(40)) / 4.0 / double(u32(24));
  }
  std::filesystem::path dir_;
};

using test::Cell;
using test::TestModule;
using test::TestSample;

TEST_F(Mod2Wav, BehavesLikeACommandLineTool) {
  const testing::CommandResult help = tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: zorvante-mod2wav MODULE OUT.wav", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("differs from other players by design"), std::string::npos);
  EXPECT_NE(help.out.find("pattern loop (E6x)"), std::string::npos);
  const testing::CommandResult version = tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("zorvante-mod2wav ", 0), 0u);
  // In turn: an unknown option, a missing output, one name too many, an option without its value,
  // and a rate out of range. The usage must follow the error on a line of its own, hence the
  // newline at the start of the text looked for.
  for (const char* bad : {"--bogus a b", "one.mod", "a b c", "a b --seconds", "a b --rate=7"}) {
    const testing::CommandResult r = tool(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("\nusage: zorvante-mod2wav MODULE OUT.wav"), std::string::npos) << r.err;
  }
}

TEST_F(Mod2Wav, ANoticeNamesTheEffectsThePlayerIgnores) {
  TestModule m;
  m.samples = {TestSample{.words = 200, .loop_start = 0, .loop_length = 200}};
  m.set(0, 0, 0, Cell{1, 428, 0, 0});
  // Effect C is one the player does play, so the plain module has an effect in it and must still
  // give no notice.
  m.set(0, 4, 0, Cell{0, 0, 0xC, 0x20});
  const auto plain = write("plain.mod", m.bytes());
  // The same module is reused, so loopy.mod is plain.mod plus these three cells, and the notice
  // can come from nothing else.
  m.set(0, 8, 1, Cell{0, 0, 0xE, 0x62});  // pattern loop
  m.set(0, 9, 2, Cell{0, 0, 0x8, 0x80});  // panning
  m.set(0, 9, 3, Cell{0, 0, 0x7, 0x44});  // tremolo
  const auto loopy = write("loopy.mod", m.bytes());
  const testing::CommandResult quiet = tool(plain.string() + " " + (dir_ / "a.wav").string());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  const testing::CommandResult noted = tool(loopy.string() + " " + (dir_ / "b.wav").string());
  EXPECT_EQ(noted.status, 0);
  EXPECT_EQ(noted.err,
            "zorvante-mod2wav: " + loopy.string() +
                ": note: uses effects the show's player ignores: pattern loop (E6x), panning (8xx), "
                "tremolo (7xy)\n");
}

TEST_F(Mod2Wav, AModuleCutOffInsideItsSamplesPlaysTheMissingBytesAsSilence) {
  TestModule m;
  m.samples = {TestSample{.words = 3000}, TestSample{.words = 3000}};
  // Notes alternate between the samples every eight rows: row 0 plays sample 1, row 8 sample 2,
  // row 16 sample 1 again. The damaged second sample is therefore really played.
  for (int row = 0; row < 64; row += 8) m.set(0, row, 0, Cell{uint8_t(1 + row / 8 % 2), 428, 0, 0});
  const std::vector<uint8_t> whole = m.bytes();
  std::vector<uint8_t> cut = whole;
  // A sample of 3000 words is 6000 bytes, so losing 4000 leaves the first whole and the second
  // with 2000.
  cut.resize(whole.size() - 4000);  // inside the second sample
  const auto whole_path = write("whole.mod", whole), cut_path = write("cut.mod", cut);
  ASSERT_EQ(tool(whole_path.string() + " " + (dir_ / "whole.wav").string() + " --rate chip").status, 0);
  const testing::CommandResult r =
      tool(cut_path.string() + " " + (dir_ / "cut.wav").string() + " --rate chip");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "zorvante-mod2wav: " + cut_path.string() +
                ": warning: the file ends 4000 bytes before the module does, inside the sample data: the "
                "missing bytes play as silence\n");
  // The rows set the length of the song, not the sample data, so both files must last equally
  // long. Exact equality is fair here because both values come from the same division of whole
  // numbers.
  EXPECT_EQ(seconds_of(dir_ / "cut.wav"), seconds_of(dir_ / "whole.wav"));
  // Cut inside the patterns: nothing sound to play.
  cut.resize(1084 + 500);
  // The header takes 1084 bytes and a four-channel pattern 64 * 4 * 4 = 1024, so 500 bytes more
  // end about halfway through the first pattern. Without complete patterns the tool refuses with
  // status 1 instead of filling in silence.
  const auto short_path = write("short.mod", cut);
  const testing::CommandResult refused = tool(short_path.string() + " " + (dir_ / "short.wav").string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the file ends inside the patterns"), std::string::npos) << refused.err;
}

TEST_F(Mod2Wav, TheSongEndsWhenARowOfAnOrderRepeats) {
  // Order 0 plays rows 0..10 and jumps to order 1; order 1 plays its row 0 and breaks back into order 0 at
  // row 20, which has not played yet: the song goes on through rows 20..63 of order 0, and ends when order
  // 1's row 0 would play again. 56 rows at speed 6, 50 ticks a second: 6.72 s.
  TestModule m;
  m.song_length = 2;
  m.restart_position = 0;
  m.orders = {0, 1};
  m.samples = {TestSample{.words = 100, .loop_start = 0, .loop_length = 100}};
  m.set(0, 0, 0, Cell{1, 428, 0, 0});
  m.set(0, 10, 0, Cell{0, 0, 0xB, 0x01});
  m.set(1, 0, 0, Cell{0, 0, 0xB, 0x00});
  // The jump and the break share a row on two channels: B picks the order and D the row. D's
  // digits are read as decimal, so 0x20 means row 20. Read as 32 it would leave 12 rows fewer, 44
  // in all, or 5.28 s.
  m.set(1, 0, 1, Cell{0, 0, 0xD, 0x20});
  const auto path = write("jump.mod", m.bytes());
  ASSERT_EQ(tool(path.string() + " " + (dir_ / "jump.wav").string() + " --rate chip").status, 0);
  // A row lasts 6 / 50 = 0.12 s and the tolerance is a quarter of that, so one row too many or too
  // few fails. The 56 rows are 11 + 1 + 44.
  EXPECT_NEAR(seconds_of(dir_ / "jump.wav"), 56 * 0.12, 0.03);
}

TEST_F(Mod2Wav, AFileThatIsNoRegularFileIsNamedForWhatItIs) {
  const auto fifo = dir_ / "song.mod";
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang. The tool has to
  // look at the file's type first, as it must for /dev/zero, which has no end to read to.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string module;
    std::string line;
  };
  const Case cases[] = {
      {fifo.string(), fifo.string() + ": is a FIFO (named pipe), not a module"},
      {dir_.string(), dir_.string() + ": is a directory, not a module"},
      {"/dev/zero", "/dev/zero: is a character device, not a module"},
      {(dir_ / "absent.mod").string(), (dir_ / "absent.mod").string() + ": no such file"},
  };
  for (const Case& c : cases) {
    const testing::CommandResult r = tool(c.module + " " + (dir_ / "out.wav").string());
    EXPECT_EQ(r.status, 1) << c.module;
    EXPECT_EQ(r.err, "zorvante-mod2wav: " + c.line + "\n");
    // The refusal has to come before the output is created, so that no empty WAV is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
  }
}

TEST_F(Mod2Wav, ATagOfAModuleThePlayerDoesNotPlayIsRefusedByName) {
  // Read as 15-sample modules, these came out as "ends inside the patterns" or as noise.
  for (const auto& [tag, channels] : std::vector<std::pair<std::string, int>>{
           {"16CH", 16}, {"32CN", 32}, {"4CHN", 4}, {"TDZ3", 3}, {"FLT8", 8}, {"OKTA", 8}, {"M!K!", 4}}) {
    TestModule m;
    m.signature = tag;
    m.samples = {TestSample{.words = 100}};
    m.set(0, 0, 0, Cell{1, 428, 0xE, 0x62});  // an ignored effect, whose notice must not come first
    const auto path = write("tagged.mod", m.bytes());
    const testing::CommandResult r = tool(path.string() + " " + (dir_ / "out.wav").string());
    EXPECT_EQ(r.status, 1) << tag;
    EXPECT_EQ(r.err, "zorvante-mod2wav: " + path.string() + ": a module tagged \"" + tag + "\" (" +
                         std::to_string(channels) +
                         " channels), which the show's player does not play: it plays 4, 6 and 8 channels "
                         "(M.K., FLT4, 6CHN, 8CHN, OCTA) and 15-sample modules\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
  }
  // A sound 15-sample module still plays: its byte 1080 begins a note of a sample from 1 to 15.
  TestModule old;
  old.signature = "";
  old.samples = {TestSample{.words = 100}};
  // A 15-sample module has its patterns from byte 600, so byte 1080 is 480 bytes in: row 30,
  // channel 0, at 16 bytes a row. Filling all 64 rows puts a note there, where other modules have
  // their tag.
  for (int row = 0; row < 64; ++row) old.set(0, row, 0, Cell{15, 428, 0, 0});
  const auto path = write("old.mod", old.bytes());
  const testing::CommandResult r = tool(path.string() + " " + (dir_ / "old.wav").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(Mod2Wav, ARefusedModuleGetsOneLine) {
  TestModule m;
  m.samples = {TestSample{.words = 100}};
  // This cell lies in row 0, within the 500 pattern bytes that survive the cut, so a notice about
  // it would be possible. The single newline counted below shows that the refusal stands alone.
  m.set(0, 0, 0, Cell{1, 428, 0xE, 0x62});  // pattern loop, ignored
  std::vector<uint8_t> bytes = m.bytes();
  bytes.resize(1084 + 500);  // the file ends inside the patterns
  const auto path = write("cut.mod", bytes);
  const testing::CommandResult r = tool(path.string() + " " + (dir_ / "out.wav").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("the file ends inside the patterns"), std::string::npos) << r.err;
}

TEST_F(Mod2Wav, ALengthItsWavCannotHoldIsRefusedWithTheLimit) {
  // 2^32 - 37 bytes of data, four a frame, less a resampler's tail of 4,096 frames.
  struct Case {
    std::string args;
    std::string says;
  };
  // The limit works out as (2^32 - 37) / 4 - 4096 = 1,073,737,718 whole frames. At 48,000 Hz that
  // is 22,369.5 seconds and at 8,000 Hz 134,217.2, both rounded down, so 22370 and 134218 are the
  // first whole numbers refused.
  const Case cases[] = {
      {"--seconds 86400", "--seconds 86400 is more than a WAV file holds at 48000 Hz: 22369 seconds at most"},
      {"--seconds 22370", "--seconds 22370 is more than a WAV file holds at 48000 Hz: 22369 seconds at most"},
      {"--rate chip --seconds 24348",
       "--seconds 24348 is more than a WAV file holds at the chip's rate: 24347 seconds at most"},
      {"--rate 8000 --seconds 134218",
       "--seconds 134218 is more than a WAV file holds at 8000 Hz: 134217 seconds at most"},
      {"--max-seconds 30000",
       "--max-seconds 30000 is more than a WAV file holds at 48000 Hz: 22369 seconds at most"},
  };
  for (const Case& c : cases) {
    // No a.mod exists in these runs. Status 2 instead of 1 shows that the length is checked before
    // the module is opened.
    const testing::CommandResult r = tool("a.mod b.wav " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err.rfind("zorvante-mod2wav: " + c.says + "\nusage: ", 0), 0u) << r.err;
  }
  // The limit itself is taken (the missing module is what stops it then).
  EXPECT_EQ(tool("a.mod b.wav --seconds 22369").status, 1);
}

// A song at speed 31 and tempo 32 plays a row every 2.4 s: one pattern lasts minutes.
TestModule slow_song() {
  TestModule m;
  m.samples = {TestSample{.words = 200, .loop_start = 0, .loop_length = 200}};
  // Effect F sets the speed below 0x20 and the tempo from 0x20 up, so 0x1F and 0x20 are the
  // slowest of both. A tick lasts 2.5 / 32 s, a row 31 of them, about 2.42 s, and 64 rows about
  // 155 s.
  m.set(0, 0, 0, Cell{1, 428, 0xF, 0x1F});
  m.set(0, 0, 1, Cell{0, 0, 0xF, 0x20});
  return m;
}

TEST_F(Mod2Wav, ASongThatHasNotEndedByTheLongestIsCutThereWithANotice) {
  const auto path = write("slow.mod", slow_song().bytes());
  const testing::CommandResult r =
      tool(path.string() + " " + (dir_ / "slow.wav").string() + " --rate chip --max-seconds 1.5");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "zorvante-mod2wav: " + path.string() +
                       ": note: the song had not ended after 1.5 seconds: cut there (--max-seconds)\n");
  EXPECT_NEAR(seconds_of(dir_ / "slow.wav"), 1.5, 0.01);
  const testing::CommandResult help = tool("--help");
  EXPECT_NE(help.out.find("--max-seconds N  a song that never ends stops after N seconds (default 1800"),
            std::string::npos)
      << help.out;
}

// Stopped by a signal, or by a file-size limit, the WAV left behind is one whose header counts its data.
TEST_F(Mod2Wav, AStoppedOrFailedRenderLeavesAWavWhoseHeaderMatches) {
  const auto path = write("slow.mod", slow_song().bytes());
  const auto size_of = [](const std::filesystem::path& p) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    // While the program has not yet created the file this gives 0 rather than throwing, so it can
    // be polled from the start.
    return ec ? 0 : n;
  };
  for (const auto& [sig, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
    // Without this the SIGTERM pass would find the WAV of the SIGINT pass, already past 2,000,000
    // bytes, and send its signal too early.
    std::filesystem::remove(dir_ / "out.wav");
    // The size waited for is about 10 s of sound at 48,000 Hz, while 3000 s would take 576 MB, so
    // the signal arrives in the middle of the render.
    testing::ProgramRun run(ZORVANTE_MOD2WAV, {path.string(), "out.wav", "--seconds", "3000"}, dir_);
    ASSERT_TRUE(run.wait_until([&] { return size_of(dir_ / "out.wav") > 2'000'000; })) << run.err();
    kill(run.pid(), sig);
    const std::optional<int> raw = run.wait();
    // A process killed by the signal's default action does not count as exited, so this requires
    // the tool to catch the signal and end by itself. It ends with 130 for both signals.
    ASSERT_TRUE(raw && WIFEXITED(*raw)) << name;
    EXPECT_EQ(WEXITSTATUS(*raw), 130) << name;
    EXPECT_EQ(run.err().rfind(std::string("zorvante-mod2wav: stopped by ") + name + " after ", 0), 0u)
        << run.err();
    const std::string wav = testing::slurp(dir_ / "out.wav");
    EXPECT_TRUE(testing::wav_header_matches(wav)) << wav.size();
    EXPECT_GT(wav.size(), 2'000'000u);
  }
  testing::ProgramRun run(ZORVANTE_MOD2WAV, {path.string(), "out.wav", "--seconds", "60"}, dir_,
                          {.file_size_limit = 1'000'000});
  const std::optional<int> raw = run.wait();
  ASSERT_TRUE(raw && WIFEXITED(*raw)) << "killed by the file-size limit's signal";
  EXPECT_EQ(WEXITSTATUS(*raw), 1);
  EXPECT_EQ(run.err(), "zorvante-mod2wav: out.wav: cannot write audio: File too large\n");
  const std::string wav = testing::slurp(dir_ / "out.wav");
  EXPECT_TRUE(testing::wav_header_matches(wav)) << wav.size();
  EXPECT_GT(wav.size(), 500'000u) << "the blocks that fit are kept";
}

}  // namespace
}  // namespace zorvante
