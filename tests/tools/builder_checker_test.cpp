// The builder's own check: a file with one fault is refused with a message naming the resource.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/tools/builder_support.h"
#include "tools/builder/data_file.h"

namespace zorvante {
namespace {

// One planted fault: the byte at `offset` becomes `value`. `what` labels failure messages and,
// once cleaned up, names the test case.
struct Fault {
  const char* what;
  std::size_t offset;
  uint8_t value;
  // The resource strings end in a space so that "resource 2 " cannot be satisfied by a message
  // about resource 22.
  const char* named;  // expected in one of the messages
};

class CheckerFaults : public ::testing::TestWithParam<Fault> {};

// Works on its own copy of the built file, so faults do not add up from case to case. Further
// messages are allowed, as long as one of them contains `named`.
TEST_P(CheckerFaults, NameTheResource) {
  const Fault& f = GetParam();
  std::vector<uint8_t> file = test::built_data_file();
  ASSERT_NE(file[f.offset], f.value) << "the fault must change the byte";
  file[f.offset] = f.value;
  const auto problems = data::check_data_file(file);
  ASSERT_FALSE(problems.empty()) << f.what;
  bool named = false;
  for (const auto& p : problems) named = named || p.find(f.named) != std::string::npos;
  EXPECT_TRUE(named) << f.what << ": " << problems.front();
}

// Offsets are a record's start plus a position inside it. In a TGA record the 18-byte header is
// followed by 3 bytes per colour map entry, and pixels begin at 18 + 3 * 256 = 786. The lettering
// fault at 786 + 256 * 100 + 60 is therefore row 100, column 60.
INSTANTIATE_TEST_SUITE_P(
    OneByte, CheckerFaults,
    ::testing::Values(Fault{"MZ page count", 4, 0x7F, "DOS program"},
                      Fault{"song restart position", 62'951 + 951, 0, "resource 1 "},
                      Fault{"song signature", 62'951 + 1080, 'X', "resource 1 "},
                      Fault{"glyph dispatcher", 339'301, 0x90, "resource 2 "},
                      Fault{"sweep band entry", 367'685 + 18 + 3 * 64, 0, "resource 3 "},
                      Fault{"TGA descriptor", 432'471 + 64'786 * 3 + 17, 0, "resource 7 "},
                      Fault{"emblem ramp", 950'759 + 18 + 3 * 100, 1, "resource 12 "},
                      Fault{"caption grey", 1'018'091 + 18 + 3 * 250, 7, "resource 14 "},
                      Fault{"logo colour used", 1'306'877 + 786 + 12'345, 255, "resource 22 "},
                      Fault{"sky block unused byte", 1'371'663 + 100, 9, "resource 23 "},
                      Fault{"ridge out of range", 1'371'663 + 32'001 + 10, 200, "resource 23 "},
                      Fault{"caption entry of the sky", 1'404'526 + 18 + 3 * 245 + 1, 10, "resource 24 "},
                      Fault{"second song samples", 1'470'848 + 20 + 22, 0x7F, "resource 25 "},
                      Fault{"tunnel texel", 1'484'774 + 786 + 500, 200, "resource 26 "},
                      Fault{"ring 0 point", 1'551'096 + 10, 101, "resource 27 "},
                      Fault{"lettering index", 1'616'120 + 786 + 256 * 100 + 60, 40, "resource 28 "}),
    [](const ::testing::TestParamInfo<Fault>& param_info) {
      // GoogleTest accepts only letters, digits and underscores here, so "MZ page count" becomes
      // MZ_page_count. Two labels that differ only in punctuation would clash.
      std::string name;
      for (const char* c = param_info.param.what; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// A glyph routine that stores one pixel twice keeps its size and its grammar but breaks the font's rule.
TEST(Checker, RefusesAGlyphThatStoresAPixelTwice) {
  std::vector<uint8_t> file = test::built_data_file();
  constexpr std::size_t k_first_store = 339'301 + 134 + 7 + 2;  // glyph A, plane 0, first run
  ASSERT_EQ(file[k_first_store], 0x88);
  ASSERT_EQ(file[k_first_store + 4], 0x88) << "the first run needs two stores";
  // A store takes four bytes, with its address in the last two. Copying bytes 2 and 3 over bytes 6
  // and 7 points the second store at the first one's pixel and leaves the opcodes alone.
  file[k_first_store + 6] = file[k_first_store + 2];
  file[k_first_store + 7] = file[k_first_store + 3];
  const auto problems = data::check_data_file(file);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("resource 2 "), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("twice"), std::string::npos) << problems[0];
}

TEST(Checker, RefusesAFileOfTheWrongSize) {
  std::vector<uint8_t> file = test::built_data_file();
  // One byte short of 1,682,442. The single message must quote the actual size, and no complaints
  // about resources may come with it.
  file.pop_back();
  const auto problems = data::check_data_file(file);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("1682441"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace zorvante
