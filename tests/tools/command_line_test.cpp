// Every command-line tool of the build as a user meets it: --help with its usage line, --version, an unknown
// option or a wrong number of arguments refused with status 2 and the usage line on standard error, and an
// option-like word never taken for a file name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/run_command.h"

namespace zorvante {
namespace {

using testing::run_command;

// One row per tool, and the parameter of every ToolCommandLine test. The name and arguments are
// joined into the usage line the tests expect, so they must match the tool's own text character
// for character.
struct Tool {
  const char* path;
  const char* name;
  const char* arguments;
  const char* too_many;  // operands one more than it takes
};
const Tool k_tools[] = {
    {ZORVANTE_BUILD_DATA, "zorvante-build-data", "OUTPUT", "a b"},
    {ZORVANTE_SHEETS, "zorvante-sheets", "DATAFILE OUTDIR", "a b c"},
    {ZORVANTE_FONT_SPECIMEN, "zorvante-font-specimen", "OUT.png [SCALE]", "a 2 c"},
    {ZORVANTE_WRITE_SONGS, "zorvante-write-songs", "OUTDIR", "a b"},
    {ZORVANTE_MOD2WAV, "zorvante-mod2wav", "MODULE OUT.wav [--seconds N] [--max-seconds N] [--rate chip|HZ]",
     "a b c"},
};

class ToolCommandLine : public ::testing::TestWithParam<Tool> {
 protected:
  // The process id and the tool's name make the folder distinct, so tools tested at the same time
  // cannot see each other's files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-tool-cli-" + std::to_string(getpid()) + "-" + std::string(GetParam().name));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Runs the tool from inside dir_, so a relative name it wrongly took for an output file would
  // land there and fail the is_empty checks. The shell splits args into words, and an empty string
  // passes none.
  testing::CommandResult run(const std::string& args) {
    return run_command("cd " + dir_.string() + " && " + GetParam().path + " " + args);
  }
  std::filesystem::path dir_;
};

TEST_P(ToolCommandLine, HelpAndVersion) {
  const Tool& t = GetParam();
  const testing::CommandResult help = run("--help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the very start, so this asks that the help begins with
  // the usage line.
  EXPECT_EQ(help.out.rfind("usage: " + std::string(t.name) + " " + t.arguments + "\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  const testing::CommandResult version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind(std::string(t.name) + " ", 0), 0u) << version.out;
  EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "no file named after an option";
}

TEST_P(ToolCommandLine, BadCommandLinesAreStatusTwoWithTheUsageLine) {
  const Tool& t = GetParam();
  const std::string usage = "usage: " + std::string(t.name) + " " + t.arguments;
  struct Case {
    std::string args;
    std::string problem;
  };
  // The unknown option must be reported even where x and y are also too many operands, as for a
  // tool that takes one. For --hlep=1 the message leaves out the "=1".
  const Case cases[] = {
      {"--bogus x y", "unknown option --bogus"}, {"-q x y", "unknown option -q"},
      {"--hlep=1 x y", "unknown option --hlep"}, {"", "missing arguments"},
      {t.too_many, "too many arguments"},
  };
  for (const Case& c : cases) {
    const testing::CommandResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // Standard error is compared whole, so any extra line fails. With no arguments the first tool
    // must print "zorvante-build-data: missing arguments", then "usage: zorvante-build-data OUTPUT
    // (see zorvante-build-data --help)".
    EXPECT_EQ(r.err, std::string(t.name) + ": " + c.problem + "\n" + usage + " (see " + t.name + " --help)\n")
        << c.args;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandLine, ::testing::ValuesIn(k_tools),
                         [](const ::testing::TestParamInfo<Tool>& tool) {
                           std::string name = tool.param.name;
                           // GoogleTest allows no hyphens in parameter names; zorvante-mod2wav
                           // becomes zorvantemod2wav. Names must stay unique without them.
                           std::erase(name, '-');
                           return name;
                         });

TEST(WriteSongs, MakesItsOutputFolder) {
  // Not created here: the tool has to make this folder and both levels below it.
  const auto dir = std::filesystem::temp_directory_path() / ("zorvante-songs-" + std::to_string(getpid()));
  const testing::CommandResult r =
      run_command(std::string(ZORVANTE_WRITE_SONGS) + " " + (dir / "a" / "b").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a" / "b" / "song_one.mod"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a" / "b" / "song_two.mod"));
  // A folder that cannot be made: one line naming it.
  const testing::CommandResult bad = run_command(std::string(ZORVANTE_WRITE_SONGS) + " " +
                                                 (dir / "a" / "b" / "song_one.mod" / "x").string());
  // The path runs through song_one.mod, a regular file left by the first run. Such a failure is
  // status 1, apart from the 2 of a bad command line.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cannot make the folder"), std::string::npos) << bad.err;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorvante
