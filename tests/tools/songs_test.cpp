#include <gtest/gtest.h>

#include "tools/songs/songs.h"

namespace zorvante {
namespace {

TEST(Songs, ModulesHaveTheirSizes) {
  EXPECT_EQ(build_song_one().size(), k_song_one_size);
  EXPECT_EQ(build_song_two().size(), k_song_two_size);
}

}  // namespace
}  // namespace zorvante
