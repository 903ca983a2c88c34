#include "display/glyph_font.h"

#include <gtest/gtest.h>

#include "tools/font/glyph_blob.h"

namespace zorvante {
namespace {

TEST(GlyphBlob, BuiltBlobParses) {
  const auto blob = build_glyph_blob();
  ASSERT_EQ(blob.size(), k_glyph_blob_bytes);
  const auto result = parse_glyph_blob(blob);
  ASSERT_TRUE(result.font) << result.error;
}

}  // namespace
}  // namespace zorvante
