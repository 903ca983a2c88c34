// Whole headless runs of the front end: the data-file check, the prompt answered by option, pipe or nothing,
// the frame files and ESC at a chosen frame.
#include "host/app.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "host/capture/png_writer.h"
#include "program/program.h"
#include "program/program_file.h"
#include "session/inspector_view.h"
#include "tests/support/png_read.h"
#include "tests/support/read_stream.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::read_png;

using testing::read_all;

// Counts the entries directly inside `dir` without descending, so a subdirectory would count as
// one. The iterator throws when the directory does not exist, which ends the calling test with a
// failure.
std::size_t count_files(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Each test fills in `options_`, may supply typed keys through `type`, then calls `run` and reads
// the two captured streams. `run` passes the same `options_` each time, so a test with several
// runs must reset by hand whatever an earlier run set.
class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the directories of test processes running side by side
    // apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-app-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // `tmpfile` streams have no name to clean up: the system removes them when `TearDown` or a
    // test closes them.
    io_.out = std::tmpfile();
    io_.err = std::tmpfile();
    options_.data = testing::test_program_file();
    options_.headless = true;
  }
  void TearDown() override {
    std::fclose(io_.out);
    std::fclose(io_.err);
    // -1 means no pipe is open, either because the test typed nothing or because it closed the
    // pipe itself.
    if (stdin_fd_ >= 0) close(stdin_fd_);
    std::filesystem::remove_all(dir_);
  }
  // Standard input as a pipe that holds `typed` and then ends.
  void type(const std::string& typed) {
    // The text is written before anything reads it, so it must fit in the pipe's buffer; a longer
    // one would block here for good. A failed ASSERT leaves this helper, not the test that called
    // it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], typed.data(), typed.size()), ssize_t(typed.size()));
    // With the write end closed, a reader gets end of input after the typed bytes instead of
    // waiting for more.
    close(fds[1]);
    // The read end is kept for `TearDown` to close. A second call overwrites it, so a test that
    // types twice must close the first one itself.
    stdin_fd_ = io_.in_fd = fds[0];
  }
  int run() { return run_zorvante(options_, io_); }
  std::string out() { return read_all(io_.out); }
  std::string err() { return read_all(io_.err); }

  std::filesystem::path dir_;
  Options options_;
  HostIo io_;
  int stdin_fd_ = -1;
};

// U+25A0 is the black square, the three bytes E2 96 A0 in UTF-8.
constexpr const char* k_prompt_first_line = "      -\u25A0 ZORVANTE \u25A0-\n";
constexpr const char* k_exit_line = "Thank You For Enjoying (?) Zorvante...\n";

TEST_F(HeadlessRun, SilentRunShowsThePromptInUtf8AndEndsWithTheExitMessage) {
  options_.sound_key = k_key_return;
  EXPECT_EQ(run(), 0) << err();
  const std::string text = out();
  // `rfind` with position 0 can match only at the very start, so this asks whether the output
  // begins with the line.
  EXPECT_EQ(text.rfind(k_prompt_first_line, 0), 0u) << text;
  EXPECT_NE(text.find("        \u25A0 <RETURN> -Enter Silent Mode.\n"), std::string::npos) << text;
  EXPECT_NE(text.find(k_exit_line), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(err(), "");
}

TEST_F(HeadlessRun, TheKeyComesFromAPipeAndIgnoredKeysAreSkipped) {
  // `sound_key` stays unset, so the answer has to come from the pipe: q and x are passed over and
  // the newline answers the prompt.
  type("qx\n");
  EXPECT_EQ(run(), 0) << err();
  EXPECT_NE(out().find(k_exit_line), std::string::npos);
}

TEST_F(HeadlessRun, AnInputThatEndsWithoutAKeyThatCountsIsOneLineAndStatusOne) {
  // The empty text ends the input at once; "zz" first delivers two bytes that do not count as an
  // answer, then ends.
  for (const std::string typed : {"", "zz"}) {
    type(typed);
    EXPECT_EQ(run(), 1);
    const std::string e = err();
    EXPECT_NE(e.find("no answer"), std::string::npos) << e;
    EXPECT_NE(e.find("--sound="), std::string::npos) << e;
    EXPECT_EQ(out().find(k_exit_line), std::string::npos);
    // Closed here because the next `type` overwrites the descriptor; the -1 then keeps `TearDown`
    // from closing it a second time.
    close(stdin_fd_);
    stdin_fd_ = -1;
    // The next run writes its message from the start, over this one. C also requires a
    // repositioning call between reading a stream and writing to it.
    std::rewind(io_.err);
  }
}

TEST_F(HeadlessRun, AutodetectWithoutACardFailsWithTheOriginalsMessage) {
  options_.sound_key = k_key_space;
  options_.gus_base = std::nullopt;
  EXPECT_EQ(run(), 1);
  // This message is expected on standard output, where the prompt goes, and not on the error
  // stream.
  EXPECT_NE(out().find("Couldn't Detect Gravis Ultrasound!\nTry The Silent Mode!\n"), std::string::npos);
}

TEST_F(HeadlessRun, DataFileProblemsAreOneLineNamingTheFileBeforeThePrompt) {
  const auto short_file = dir_ / "short.exe";
  std::ofstream(short_file, std::ios::binary) << std::string(1000, '\0');
  const auto fifo = dir_ / "fifo.exe";
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the test.
  // The case passes only if the file's type is recognised without such an open.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The test data file with `bytes` written at `offset`.
  const auto patched = [&](const char* name, uint32_t offset, std::string_view bytes) {
    // The damage goes into a copy, so the data file shared with the other tests stays intact.
    const auto path = dir_ / name;
    std::filesystem::copy_file(testing::test_program_file(), path);
    // `in` together with `out` opens the copy without truncating it; `out` alone would empty the
    // file before the write.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  };
  // A module starts with a 20-byte title, and each sample record with a 22-byte name, so this is
  // the first sample's length. FF FF makes it 65,535 words, or 131,070 bytes.
  constexpr uint32_t k_record_1_length = k_stream_start + 20 + 22;  // big-endian words
  // The glyph font follows the first module directly: 62,951 + 276,350 = 339,301, the offset the
  // last case expects in its message.
  constexpr uint32_t k_glyph_blob = k_stream_start + k_first_module_size;
  struct Case {
    std::filesystem::path data;
    std::string_view what;
  };
  // The first five paths fail on their kind or size, the patched ones on content. Offset 1080 in a
  // module is its four-byte signature. 952 + 127 is the last of the 128 order entries; 0x10 there
  // names pattern 16, and counting from 0 that makes 17 patterns.
  const Case cases[] = {
      {dir_ / "absent.exe", "no such file"},
      {dir_, "is a directory"},
      {fifo, "is a FIFO"},
      {"/dev/zero", "is a character device"},
      {short_file, "too short (1000 bytes"},
      {patched("8chn.exe", k_stream_start + 1080, "8CHN"),
       "the first module (276,350 bytes at offset 62,951) is "
       "damaged: its header (signature 8CHN, 8 channels"},
      {patched("long-sample.exe", k_record_1_length, "\xFF\xFF"),
       "the first module (276,350 bytes at offset"},
      {patched("orders.exe", k_second_module_start + 952 + 127, "\x10"),
       "the second module (13,926 bytes at offset 1,470,848) is damaged: its header (signature M.K., 4 "
       "channels, 17 patterns"},
      {patched("font.exe", k_glyph_blob + 2, "\x90"),
       "the glyph font (28,384 bytes at offset 339,301) is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    options_.data = c.data;
    options_.sound_key = k_key_return;
    // A fresh stream for each case, so the checks below see this run's message alone. Rewinding
    // would leave the tail of a longer earlier message behind a shorter one.
    std::fclose(io_.err);
    io_.err = std::tmpfile();
    EXPECT_EQ(run(), 1);
    const std::string e = err();
    EXPECT_EQ(e.rfind("zorvante: " + c.data.string() + ": ", 0), 0u) << e;
    EXPECT_NE(e.find(c.what), std::string::npos) << e;
    // The first newline must also be the last character. The prefix check above rules out an empty
    // message.
    EXPECT_EQ(e.find('\n'), e.size() - 1) << "one line: " << e;
    // Standard output is not replaced between cases, so this covers the runs of the earlier cases
    // as well.
    EXPECT_EQ(out(), "") << "the prompt must not appear";
  }
}

TEST_F(HeadlessRun, AFileOneByteShortIsRefusedAndTheExactSizeAccepted) {
  const auto path = dir_ / "data.exe";
  std::filesystem::copy_file(testing::test_program_file(), path);
  EXPECT_EQ(check_program_file(path), std::nullopt);
  // A longer file is accepted, and the program is given the bytes up to the stream's end, the ones checked.
  std::filesystem::resize_file(path, k_program_file_size + 4096);
  // Growing the file padded it with 4,096 zero bytes. Equality with the original below shows that
  // they were dropped.
  const ProgramFile longer = read_program_file(path);
  ASSERT_EQ(longer.problem, std::nullopt);
  ASSERT_TRUE(longer.bytes);
  std::ifstream in(testing::test_program_file(), std::ios::binary);
  const std::vector<uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(*longer.bytes == original);
  std::filesystem::resize_file(path, k_program_file_size - 1);
  // A refused file yields no bytes at all, not the part that was there.
  EXPECT_FALSE(read_program_file(path).bytes);
  ASSERT_TRUE(check_program_file(path));
  EXPECT_NE(check_program_file(path)->find("too short"), std::string::npos);
}

TEST_F(HeadlessRun, UnreadableDataFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto path = dir_ / "locked.exe";
  std::filesystem::copy_file(testing::test_program_file(), path);
  // `TearDown` can still delete the file, since removal needs write permission on the directory
  // and not on the file itself.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  const auto problem = check_program_file(path);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("cannot be read"), std::string::npos) << *problem;
}

TEST_F(HeadlessRun, FramesFromTheFirstModeXFrameAndEscAtTheChosenFrame) {
  options_.sound_key = k_key_return;
  options_.frames_dir = dir_ / "frames" / "deeper";  // made when missing
  options_.esc_at_frame = 40;
  EXPECT_EQ(run(), 0) << err();
  EXPECT_NE(out().find(k_exit_line), std::string::npos);
  const std::size_t frames = count_files(*options_.frames_dir);
  // ESC at frame 40 ends the title within a frame or two; nothing after the return to text mode is a frame.
  EXPECT_GE(frames, 41u);
  EXPECT_LE(frames, 50u);
  // As many files as there are numbers, and each number from 0 present, means the numbering has no
  // gaps.
  for (std::size_t n = 0; n < frames; ++n)
    ASSERT_TRUE(std::filesystem::exists(*options_.frames_dir / frame_file_name(n))) << n;
  // Frame 0 is the first Mode X frame: startup has just cleared video memory, so it is black.
  const auto first = read_png(*options_.frames_dir / "frame_000000.png");
  // Stops the test here when the PNG could not be read, because the lines below dereference the
  // result.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 320u);
  EXPECT_EQ(first->height, 200u);
  // Compares the colour behind each pixel, not its index: any index counts as black while the
  // palette maps it to black.
  for (const uint8_t p : first->pixels) ASSERT_EQ(first->palette[p], (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(HeadlessRun, FrameHashesListEveryShownFrameOneALine) {
  options_.sound_key = k_key_return;
  options_.esc_at_frame = 40;
  options_.frames_dir = dir_ / "frames";
  options_.frame_hashes_path = dir_ / "hashes.txt";
  ASSERT_EQ(run(), 0) << err();
  std::ifstream in(*options_.frame_hashes_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One hash for each PNG; the loop below also relies on this to pair line n with frame file n.
  ASSERT_EQ(lines.size(), count_files(*options_.frames_dir));
  for (const std::string& line : lines)
    ASSERT_TRUE(line.size() == 16 && line.find_first_not_of("0123456789abcdef") == std::string::npos) << line;
  // Each line is the hash of the frame its PNG holds: FNV-1a 64 over the 64,000 pixel indices, then the
  // palette as the DAC's 6-bit values.
  for (std::size_t n = 0; n < lines.size(); ++n) {
    ASSERT_EQ(lines[n], testing::png_frame_hash(*options_.frames_dir / frame_file_name(n))) << "frame " << n;
  }
  // Catches hashes that stay the same whatever is shown. With ESC at frame 40 the run reaches that
  // frame, so index 40 exists.
  EXPECT_NE(lines[40], lines[0]);
}

TEST_F(HeadlessRun, FrameHashesFileThatCannotBeMadeIsOneLineBeforeThePrompt) {
  options_.sound_key = k_key_return;
  // The parent directory does not exist. A missing `frames_dir` is created by the run, but a
  // missing directory for the hash file is an error.
  options_.frame_hashes_path = dir_ / "missing" / "hashes.txt";
  EXPECT_EQ(run(), 1);
  const std::string e = err();
  EXPECT_NE(e.find(options_.frame_hashes_path->string()), std::string::npos) << e;
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  EXPECT_EQ(out().find("Sound Setup"), std::string::npos);
}

TEST_F(HeadlessRun, TwoRunsWriteTheSameFramesByteForByte) {
  options_.sound_key = k_key_return;
  options_.esc_at_frame = 300;
  const auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Between the two runs nothing but the output directory changes.
  options_.frames_dir = dir_ / "a";
  ASSERT_EQ(run(), 0);
  options_.frames_dir = dir_ / "b";
  ASSERT_EQ(run(), 0);
  const std::size_t frames = count_files(dir_ / "a");
  // Needed because the loop takes its frame numbers from the first directory; extra files in the
  // second would go unnoticed.
  ASSERT_EQ(frames, count_files(dir_ / "b"));
  // Two runs that were black throughout would also match byte for byte, so at least one sampled
  // frame must show a colour.
  bool any_picture = false;
  for (std::size_t n = 0; n < frames; ++n) {
    const std::string a = slurp(dir_ / "a" / frame_file_name(n));
    ASSERT_EQ(a, slurp(dir_ / "b" / frame_file_name(n))) << "frame " << n;
    // All frames are compared as raw bytes, but only those numbered 0, 50, 100 and so on are
    // decoded to look for a picture.
    if (n % 50 == 0) {
      const auto png = read_png(dir_ / "a" / frame_file_name(n));
      for (const uint8_t p : png->pixels) any_picture |= png->palette[p] != std::array<uint8_t, 3>{0, 0, 0};
    }
  }
  EXPECT_TRUE(any_picture) << "the run should show something within 300 frames";
}

TEST_F(HeadlessRun, FramesDirectoryThatCannotBeMadeIsOneLine) {
  // A regular file stands where a parent directory is needed, so creation fails even for root,
  // which permission bits would not stop.
  const auto blocker = dir_ / "file";
  std::ofstream(blocker) << "x";
  options_.frames_dir = blocker / "frames";
  options_.sound_key = k_key_return;
  EXPECT_EQ(run(), 1);
  EXPECT_NE(err().find(options_.frames_dir->string()), std::string::npos);
}

// The WAV's rate and length from its header (16-bit stereo PCM, 44-byte header).
std::pair<uint32_t, uint32_t> wav_rate_and_frames(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Zeroed first, so a missing or short file reads as rate 0 and length 0 instead of leftover
  // memory.
  std::array<uint8_t, 44> h{};
  in.read(reinterpret_cast<char*>(h.data()), h.size());
  // Little-endian, lowest byte first: 80 BB 00 00 gives 0x80 + 0xBB * 256 = 48,000.
  const auto le32 = [&](std::size_t at) {
    return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | h[at + 3] << 24);
  };
  // Offset 24 holds the sample rate and offset 40 the size of the sample data in bytes. One frame
  // is two channels of two bytes, hence the division by 4.
  return {le32(24), le32(40) / 4};
}

TEST_F(HeadlessRun, TheWavLastsAsLongAsTheFramesAtTheChosenRate) {
  struct Case {
    std::optional<uint16_t> card;
    uint16_t key;
    std::optional<int> rate;
    // 0 means that no exact rate is expected; the test then asks only for more than 8,000 Hz.
    uint32_t expected_rate;
  };
  const Case cases[] = {
      {0x220, k_key_space, 48'000, 48'000},          // music, resampled
      {0x220, k_key_return, std::nullopt, 0},        // silent mode on a card: the chip's own rate
      {std::nullopt, k_key_return, 22'050, 22'050},  // no card at all: silence of the same length
  };
  for (const Case& c : cases) {
    options_.gus_base = c.card;
    options_.sound_key = c.key;
    options_.wav_path = dir_ / "show.wav";
    options_.wav_rate_hz = c.rate;
    options_.frames_dir = dir_ / "frames";
    options_.esc_at_frame = 200;
    // Files left by the previous case would be counted with this one's and make the expected
    // length too long.
    std::filesystem::remove_all(dir_ / "frames");
    ASSERT_EQ(run(), 0) << err();
    const auto [rate, frames] = wav_rate_and_frames(dir_ / "show.wav");
    if (c.expected_rate) {
      EXPECT_EQ(rate, c.expected_rate);
    } else {
      EXPECT_GT(rate, 8'000u);
    }
    // The sound starts with frame 0 and ends with the run, a fraction of a frame after the last one.
    const double frames_seconds = double(count_files(dir_ / "frames")) / 70.086;
    // One frame lasts 1 / 70.086 s, about 0.0143 s, so the tolerance is just over one frame.
    EXPECT_NEAR(double(frames) / rate, frames_seconds, 0.015) << "card " << bool(c.card);
  }
}

// Returns the raw bytes. A missing file gives an empty string, and two of those compare equal, so
// a caller must check a size or the file's existence as well.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A run started at a step writes the frame files of the run from the start under the same names, and a WAV
// whose samples are the last ones of that run's WAV, at the resampled rate and at the chip's.
TEST_F(HeadlessRun, AStartAtAStepWritesTheWholeRunsFramesAndTheEndOfItsWav) {
  options_.data = testing::real_data_file();
  options_.sound_key = k_key_space;
  // The first pass resamples to 48,000 Hz; the second sets no rate, which leaves the WAV at the
  // chip's own.
  for (const std::optional<int> rate : {std::optional<int>(48'000), std::optional<int>()}) {
    options_.wav_rate_hz = rate;
    // On the second pass `options_` still holds the start step and frames directory of the last
    // partial run, so both are reset before the full run.
    options_.start_at = {};
    options_.wav_path = dir_ / "full.wav";
    options_.frames_dir = std::nullopt;
    ASSERT_EQ(run(), 0) << err();
    const std::string full = slurp(dir_ / "full.wav");
    // The worms, and the tunnel after the change of song (where the chip's rate changes too).
    for (const int step : {5, 11}) {
      SCOPED_TRACE("step " + std::to_string(step) + ", rate " + (rate ? std::to_string(*rate) : "chip"));
      options_.start_at = {step, 0};
      options_.wav_path = dir_ / "part.wav";
      // Frames are written in the chip-rate pass alone, so frames5 and frames11 are each produced
      // by one run.
      options_.frames_dir = rate ? std::nullopt : std::optional(dir_ / ("frames" + std::to_string(step)));
      ASSERT_EQ(run(), 0) << err();
      const std::string part = slurp(dir_ / "part.wav");
      // Far more than the 44-byte header, so there are samples to compare and the arithmetic below
      // cannot go negative.
      ASSERT_GT(part.size(), 44'000u);
      ASSERT_LT(part.size(), full.size() * 9 / 10) << "the worms begin 16 s in";
      // Bytes 24 to 31 hold the sample rate and the byte rate.
      EXPECT_EQ(part.substr(0, 40).substr(24, 8), full.substr(24, 8)) << "the same rate";
      // Lined up from the end: a part of 1,044 bytes has 1,000 bytes of samples, which must equal
      // the last 1,000 bytes of the full WAV.
      EXPECT_TRUE(std::equal(part.begin() + 44, part.end(), full.end() - std::ptrdiff_t(part.size() - 44)))
          << "the samples are the end of the whole run's";
    }
  }
  // The frame files: from the step's first frame on, under the whole show's numbers, as the full run writes.
  options_.start_at = {};
  options_.wav_path = std::nullopt;
  options_.frames_dir = dir_ / "full_frames";
  // Set only now, after the partial runs, so those went on to the show's end. 16 s at 70.086
  // frames a second is about frame 1121, which leaves some 180 frames of the worms before ESC.
  options_.esc_at_frame = 1300;  // in the worms
  ASSERT_EQ(run(), 0) << err();
  const std::size_t part_frames = count_files(dir_ / "frames5");
  const std::size_t full_frames = count_files(dir_ / "full_frames");
  ASSERT_GT(full_frames, 1000u);
  std::size_t compared = 0;
  // Up to the frame of the scripted ESC, after which the full run ends.
  for (std::size_t n = 0; n < *options_.esc_at_frame; ++n) {
    // The part has no files for the frames before its step, so only numbers present in it are
    // compared.
    const bool in_part = std::filesystem::exists(dir_ / "frames5" / frame_file_name(n));
    if (!in_part) continue;
    ASSERT_TRUE(slurp(dir_ / "frames5" / frame_file_name(n)) ==
                slurp(dir_ / "full_frames" / frame_file_name(n)))
        << "frame " << n;
    ++compared;
  }
  // Without this the loop could skip every frame and the test would still pass.
  EXPECT_GT(compared, 100u) << "the worms begin before frame 1300";
  EXPECT_GT(part_frames, compared) << "the part runs to the end of the show";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "frames5" / frame_file_name(1000))) << "before the worms";
}

// `getline` drops the newline, and a newline at the end of the file adds no empty line. A missing
// file gives an empty list.
std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A start at a frame, or at a time (the frame on screen then), lists the whole run's frame hashes from that
// frame on; a start past the end shows nothing and says so in one line.
TEST_F(HeadlessRun, AStartAtAFrameOrATimeListsTheTailOfTheWholeRunsHashes) {
  options_.data = testing::real_data_file();
  options_.sound_key = k_key_space;
  options_.frame_hashes_path = dir_ / "full.txt";
  ASSERT_EQ(run(), 0) << err();
  const std::vector<std::string> full = lines_of(dir_ / "full.txt");
  ASSERT_GT(full.size(), 7000u);
  struct Case {
    const char* start;
    uint64_t first;
  };
  // The time is turned into a frame by rounding down: 53.2 * 70.086 = 3728.6, so frame 3728 is on
  // screen then.
  for (const Case& c : {Case{"f3771", 3771}, Case{"53.2s", 3728}}) {
    SCOPED_TRACE(c.start);
    const ParsedOptions parsed = parse_options(std::vector<std::string_view>{"--start-at", c.start});
    ASSERT_EQ(parsed.action, ParsedOptions::Action::run) << parsed.error;
    // Only the parsed start is copied, so the fixture's data file, key and headless setting stay
    // in force.
    options_.start_at = parsed.options.start_at;
    options_.frame_hashes_path = dir_ / "part.txt";
    ASSERT_EQ(run(), 0) << err();
    const std::vector<std::string> part = lines_of(dir_ / "part.txt");
    // Equal lengths also keep the `std::equal` below within `full`, since that call takes no end
    // for its second range.
    ASSERT_EQ(part.size(), full.size() - c.first);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin() + std::ptrdiff_t(c.first)));
  }
  // Frames count from 0, so the number of lines is the first frame past the end, and the last
  // valid one is one less.
  options_.start_at = {1, full.size()};
  ASSERT_EQ(run(), 1);
  const std::string e = err();
  EXPECT_NE(e.find("frame " + std::to_string(full.size()) + " is past the show's end: its last frame is f" +
                   std::to_string(full.size() - 1)),
            std::string::npos)
      << e;
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  // The path still names the file the previous case filled, so an empty result shows that this run
  // discarded those hashes and wrote none.
  EXPECT_TRUE(lines_of(dir_ / "part.txt").empty());
}

TEST_F(HeadlessRun, AWavThatCannotBeMadeIsOneLineBeforeThePrompt) {
  options_.sound_key = k_key_return;
  options_.wav_path = dir_ / "no" / "such" / "dir" / "x.wav";
  EXPECT_EQ(run(), 1);
  EXPECT_NE(err().find("x.wav"), std::string::npos);
  EXPECT_EQ(out(), "");
}

// An RGB PNG as rows of red, green, blue.
struct RgbPng {
  uint32_t width = 0;
  uint32_t height = 0;
  // -1 is no PNG colour type, so a picture that could not be read fails a caller's check of the
  // type.
  int color_type = -1;
  std::vector<uint8_t> rgb;
};
// A file that cannot be opened or decoded gives a default `RgbPng`. One in another pixel format
// gives its size and type but leaves `rgb` empty.
RgbPng read_rgb_png(const std::filesystem::path& path) {
  RgbPng r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so it must be set before the first
  // reading call. The branch frees what the normal path would have freed and returns a fresh
  // value, not the half-filled `r`.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return RgbPng{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.color_type = png_get_color_type(png, info);
  // The row size below, three bytes a pixel, holds only for 8-bit RGB; other formats are left
  // undecoded.
  if (r.color_type == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
    r.rgb.resize(std::size_t(r.width) * r.height * 3);
    for (uint32_t y = 0; y < r.height; ++y)
      png_read_row(png, r.rgb.data() + std::size_t(y) * r.width * 3, nullptr);
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return r;
}

TEST_F(HeadlessRun, TheInspectorAtAFrameHoldsThatFramesPictureAndItsStateAsJson) {
  constexpr uint64_t k_frame = 3000;  // the moon phases, with the second page drawn while the first shows
  options_.sound_key = k_key_space;
  // ESC comes one frame later, so the inspected frame is shown before the run ends.
  options_.esc_at_frame = k_frame + 1;
  options_.frames_dir = dir_ / "frames";
  options_.inspect_at_frame = k_frame;
  options_.inspect_out = dir_ / "inspector.png";
  options_.state_at_frame = k_frame;
  options_.state_out = dir_ / "state.json";
  ASSERT_EQ(run(), 0) << err();
  std::ifstream json_file(*options_.state_out);
  const std::string json{std::istreambuf_iterator<char>(json_file), std::istreambuf_iterator<char>()};
  EXPECT_NE(json.find("\"frame\": 3000,"), std::string::npos) << json.substr(0, 200);
  EXPECT_NE(json.find("\"name\": \"greys\""), std::string::npos);
  // The frame as --frames wrote it, and where the inspector shows it: each pixel 2 wide, each of its two
  // scanlines one row.
  const auto frame = read_png(*options_.frames_dir / frame_file_name(k_frame));
  ASSERT_TRUE(frame);
  const RgbPng view = read_rgb_png(*options_.inspect_out);
  // Stops before the loop indexes `view.rgb`, which is empty for any other colour type.
  ASSERT_EQ(view.color_type, PNG_COLOR_TYPE_RGB);
  ASSERT_EQ(view.width, uint32_t(inspector_layout::k_width));
  ASSERT_EQ(view.height, uint32_t(inspector_layout::k_height));
  const InspectorRect at = inspector_layout::k_picture;
  int mismatches = 0;
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x) {
      // Halving maps each 2 by 2 block of the view to one frame pixel: x = 5, y = 3 gives column 2
      // of row 1, index 322.
      const auto& want = frame->palette[frame->pixels[std::size_t(y / 2 * 320 + x / 2)]];
      // The picture sits at an offset inside the wider view, so rows advance by the view's width
      // and each pixel takes three bytes.
      const uint8_t* got = &view.rgb[(std::size_t(at.y + y) * view.width + std::size_t(at.x + x)) * 3];
      mismatches += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
    }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(HeadlessRun, TheInspectorsOptionsComeInPairsAndOnlyHeadless) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  // The first two cases give half of a pair, the third a whole pair without --headless, and the
  // last a whole pair whose frame is not a number.
  const Case cases[] = {
      {{"--headless", "--inspect-at", "5"}, "--inspect-at FRAME and --inspect-out FILE.png go together"},
      {{"--headless", "--state-out", "s.json"}, "--state-at FRAME and --state-out FILE.json go together"},
      {{"--inspect-at", "5", "--inspect-out", "i.png"}, "add --headless"},
      {{"--headless", "--state-at", "x", "--state-out", "s.json"}, "'x' is not a frame number"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse_options(c.args);
    EXPECT_EQ(parsed.action, ParsedOptions::Action::error) << c.error;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
  }
}

TEST_F(HeadlessRun, AnInspectorFrameTheRunNeverShowsIsOneLineAndStatusOne) {
  options_.sound_key = k_key_return;
  // The run ends long before frame 500, so the requested state is never reached.
  options_.esc_at_frame = 20;
  options_.state_at_frame = 500;
  options_.state_out = dir_ / "state.json";
  EXPECT_EQ(run(), 1);
  EXPECT_NE(err().find("the run showed no frame 500"), std::string::npos) << err();
  // The failed request must not leave an empty or partial state file behind.
  EXPECT_FALSE(std::filesystem::exists(*options_.state_out));
}

}  // namespace
}  // namespace zorvante
