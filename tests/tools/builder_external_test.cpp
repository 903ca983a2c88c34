// The data file's pictures and modules as outside tools see them: ImageMagick for the TGA records,
// openmpt123 for the two modules.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/builder_support.h"

namespace zorvante {
namespace {

struct Record {
  std::size_t offset, size;
  int width, height;
};

// Each size is 786 bytes of header and colour map plus one byte per pixel: 44 * 40 + 786 = 2,546.
// The loop adds eight full-screen records stored back to back.
std::vector<Record> tga_records() {
  std::vector<Record> r{{367'685, 64'786, 320, 200},   {950'759, 2'546, 44, 40},
                        {953'305, 64'786, 320, 200},   {1'018'091, 64'786, 320, 200},
                        {1'306'877, 64'786, 320, 200}, {1'404'526, 66'322, 256, 256},
                        {1'484'774, 66'322, 256, 256}, {1'616'120, 66'322, 256, 256}};
  for (std::size_t k = 0; k < 8; ++k) r.push_back({432'471 + 64'786 * k, 64'786, 320, 200});
  return r;
}

TEST(ExternalTools, EveryTgaOpensAsAColourMappedEightBitPicture) {
  if (!test::have_tool("identify")) GTEST_SKIP() << "ImageMagick identify is not installed";
  for (const Record& r : tga_records()) {
    SCOPED_TRACE(r.offset);
    const auto path = test::write_temp("picture.tga", test::piece(r.offset, r.size));
    const std::string info = test::run("identify -format '%w %h %z %r' '" + path.string() + "' 2>&1");
    std::istringstream in(info);
    // If the tool prints an error instead of numbers, extraction fails, the checks below fail too,
    // and `info` shows the message because stderr was merged into it.
    int w = 0, h = 0, depth = 0;
    std::string storage;
    in >> w >> h >> depth >> storage;
    EXPECT_EQ(w, r.width) << info;
    EXPECT_EQ(h, r.height) << info;
    EXPECT_EQ(depth, 8) << info;
    EXPECT_EQ(storage, "PseudoClass") << info;  // pixels are indices into a colour map
    std::filesystem::remove(path);
  }
}

struct Module {
  std::size_t offset, size;
  // An `orders` of -1 leaves the order count unchecked.
  int patterns, orders;
};

// Expects lines such as "Channels...: 4" and returns what follows the colon and space, here "4".
// The dot in the search skips mentions of the name without padding. A missing field gives an empty
// string, which fails the comparisons.
std::string field(const std::string& info, const std::string& name) {
  const auto at = info.find(name + ".");
  if (at == std::string::npos) return {};
  const auto colon = info.find(": ", at);
  return info.substr(colon + 2, info.find('\n', colon) - colon - 2);
}

TEST(ExternalTools, BothModulesLoadInAPlayerWithFourChannels) {
  if (!test::have_tool("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
  // Sizes are 1,084 header bytes, 1,024 per pattern and the samples: 1,084 + 9 * 1,024 + 266,050 =
  // 276,350 for the first song.
  for (const Module& m : {Module{62'951, 276'350, 9, 8}, Module{1'470'848, 13'926, 5, -1}}) {
    SCOPED_TRACE(m.offset);
    const auto path = test::write_temp("song.mod", test::piece(m.offset, m.size));
    const std::string info = test::run("openmpt123 --info '" + path.string() + "' 2>&1");
    EXPECT_NE(field(info, "Type").find("M.K."), std::string::npos) << info;
    EXPECT_EQ(field(info, "Channels"), "4") << info;
    EXPECT_EQ(field(info, "Patterns"), std::to_string(m.patterns)) << info;
    EXPECT_EQ(field(info, "Samples"), "31") << info;  // the 31-sample layout
    if (m.orders > 0) {
      EXPECT_EQ(field(info, "Orders"), std::to_string(m.orders)) << info;
    }
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace zorvante
