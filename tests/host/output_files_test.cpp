// The program's output files when the disk fills or a file-size limit cuts a write short, and when a symbolic
// link stands at an output's name: a failed run says so in one line that gives the reason and, for frames,
// names the first frame that could not be written; it leaves no half file under any name (no cut PNG, no
// .part, no hash list cut short, no video), and the WAV it leaves is one whose header counts exactly the data
// in it. A link at an output's name is written through, the same for every output.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/capture/png_writer.h"
#include "tests/host/program_run.h"
#include "tests/support/png_read.h"

namespace zorvante {
namespace {

const std::filesystem::path k_program = std::filesystem::path(ZORVANTE_BUILD_DIR) / "zorvante";

std::filesystem::path fresh_dir(const std::string& name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zorvante-output-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Every file under `dir` but the run's own out.txt and err.txt.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) {
      const std::string name = std::filesystem::relative(entry.path(), dir).string();
      if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
  std::sort(names.begin(), names.end());
  return names;
}

// The frames in `frames` are frame 0 up to the one before `first_missing`, each a whole PNG, and nothing
// else.
void expect_whole_frames_before(const std::filesystem::path& frames, uint64_t first_missing) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    ++count;
    ASSERT_TRUE(testing::read_png(entry.path())) << entry.path() << " is no whole PNG";
  }
  for (uint64_t n = 0; n < first_missing; ++n)
    ASSERT_TRUE(std::filesystem::exists(frames / frame_file_name(n))) << n;
  EXPECT_FALSE(std::filesystem::exists(frames / frame_file_name(first_missing)));
  // Frames after the first failure that did fit may be there too; the others are not.
  EXPECT_GE(count, first_missing);
}

// The number of the frame file a line names ("frame_000241.png"), if it names one.
std::optional<uint64_t> frame_named(const std::string& line) {
  const std::size_t at = line.find("frame_");
  if (at == std::string::npos || at + 16 > line.size() || line.compare(at + 12, 4, ".png") != 0)
    return std::nullopt;
  return std::stoull(line.substr(at + 6, 6));
}

struct LimitCase {
  const char* name;
  std::vector<std::string> args;
  rlim_t limit;
  const char* says;               // in the one line
  std::vector<std::string> left;  // the files the run leaves (the frames aside)
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, FailsInOneLineAndLeavesNoHalfFile) {
  const LimitCase& c = GetParam();
  const auto dir = fresh_dir(std::string("limit-") + c.name);
  {
    std::vector<std::string> args{"--headless", "--sound=auto"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::ProgramRun run(k_program, args, dir, {.file_size_limit = c.limit});
    const std::optional<int> raw = run.wait();
    ASSERT_TRUE(raw);
    ASSERT_TRUE(WIFEXITED(*raw)) << "killed by signal " << WTERMSIG(*raw);
    EXPECT_EQ(WEXITSTATUS(*raw), 1);
    const std::string err = run.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << "the reason: " << err;

    std::vector<std::string> left = files_in(dir);
    std::erase_if(left, [](const std::string& name) {
      return name.rfind("frames/frame_", 0) == 0 && name.ends_with(".png");
    });
    EXPECT_EQ(left, c.left);
    if (std::filesystem::exists(dir / "show.wav")) {
      const std::string wav = testing::slurp(dir / "show.wav");
      EXPECT_TRUE(testing::wav_header_matches(wav)) << wav.size() << " bytes";
      EXPECT_GT(wav.size(), c.limit / 2) << "the blocks that fit are kept";
    }
    if (const std::optional<uint64_t> first = frame_named(err)) {
      expect_whole_frames_before(dir / "frames", *first);
      // The frame named is the first whose file is over the limit, as a run without it writes them.
      const auto all = fresh_dir(std::string("unlimited-") + c.name);
      testing::ProgramRun whole(
          k_program,
          {"--headless", "--sound=auto", "--frames", "frames", "--esc-at-frame", std::to_string(*first + 1)},
          all, {});
      ASSERT_TRUE(whole.wait());
      for (uint64_t n = 0; n < *first; ++n)
        EXPECT_LE(std::filesystem::file_size(all / "frames" / frame_file_name(n)), c.limit) << n;
      EXPECT_GT(std::filesystem::file_size(all / "frames" / frame_file_name(*first)), c.limit);
      std::filesystem::remove_all(all);
    }
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FileSizeLimit,
    ::testing::Values(
        // Frame 241 is the first over 4,000 bytes; the workers finish out of order.
        LimitCase{"frames", {"--frames", "frames"}, 4'000, "cannot write a frame: frames/frame_", {}},
        LimitCase{"wav", {"--wav", "show.wav"}, 1'000'000, "cannot write the sound: show.wav", {"show.wav"}},
        LimitCase{"hashes",
                  {"--frame-hashes", "hashes.txt"},
                  50'000,
                  "hashes.txt: cannot write the frame hashes",
                  {}}
#if ZORVANTE_HOST_VIDEO
        ,
        LimitCase{"video", {"--video", "show.mkv"}, 1'000'000, "cannot write the video", {}}
#endif
        ),
    [](const ::testing::TestParamInfo<LimitCase>& c) { return std::string(c.param.name); });

// A small filesystem that fills midway: a tmpfs, where the test may mount one (root with the right to mount).
TEST(FullDisk, LeavesWholeFramesAndAWavWhoseHeaderMatches) {
  const auto dir = fresh_dir("full");
  const auto disk = dir / "disk";
  std::filesystem::create_directories(disk);
  if (mount("zorvante-test", disk.c_str(), "tmpfs", 0, "size=3m") != 0) {
    const int error = errno;
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(error) << ")";
  }
  testing::ProgramRun run(
      k_program, {"--headless", "--sound=auto", "--frames", "disk/frames", "--wav", "disk/show.wav"}, dir);
  const std::optional<int> raw = run.wait();
  ASSERT_TRUE(raw);
  const std::string err = run.err();
  EXPECT_TRUE(WIFEXITED(*raw) && WEXITSTATUS(*raw) == 1) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  for (const std::string& name : files_in(disk)) {
    EXPECT_FALSE(name.ends_with(".part")) << name;
    if (name.ends_with(".png")) {
      EXPECT_TRUE(testing::read_png(disk / name)) << name << " is no whole PNG";
    }
  }
  const std::string wav = testing::slurp(disk / "show.wav");
  EXPECT_TRUE(testing::wav_header_matches(wav)) << wav.size() << " bytes";
  if (const std::optional<uint64_t> first = frame_named(err))
    expect_whole_frames_before(disk / "frames", *first);
  umount(disk.c_str());
  std::filesystem::remove_all(dir);
}

// A symbolic link at each output's name: the file goes to the link's target, the link stays.
TEST(SymbolicLinks, EveryOutputWritesThroughALink) {
  const auto dir = fresh_dir("links");
  std::filesystem::create_directories(dir / "targets");
  std::filesystem::create_directories(dir / "frames");
  std::vector<std::pair<std::string, std::string>> links = {
      {"show.wav", "targets/sound.wav"},
      {"hashes.txt", "targets/hashes.txt"},
      {"frames/frame_000003.png", "../targets/three.png"},
  };
#if ZORVANTE_HOST_VIDEO
  links.emplace_back("show.mkv", "targets/show.mkv");
#endif
  for (const auto& [name, target] : links) std::filesystem::create_symlink(target, dir / name);
  std::vector<std::string> args{"--headless",     "--sound=auto", "--esc-at-frame", "10",
                                "--wav",          "show.wav",     "--frames",       "frames",
                                "--frame-hashes", "hashes.txt"};
#if ZORVANTE_HOST_VIDEO
  args.insert(args.end(), {"--video", "show.mkv"});
#endif
  {
    testing::ProgramRun run(k_program, args, dir);
    const std::optional<int> raw = run.wait();
    ASSERT_TRUE(raw && WIFEXITED(*raw));
    EXPECT_EQ(WEXITSTATUS(*raw), 0) << run.err();
  }
  for (const auto& [name, target] : links) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name << " was replaced";
    const auto file = (dir / name).parent_path() / target;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << target;
    EXPECT_GT(std::filesystem::file_size(file), 0u) << target;
  }
  EXPECT_TRUE(testing::read_png(dir / "targets" / "three.png"));
  EXPECT_TRUE(testing::wav_header_matches(testing::slurp(dir / "targets" / "sound.wav")));
  EXPECT_EQ(files_in(dir / "targets").size(), links.size()) << "no .part left beside a target";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorvante
