/*
 * Checks how text becomes glyph quads: the UTF-8 decoder by its output, the layout by the box its
 * quads span, and a failed load by its message. Positions get a few units of tolerance, since the
 * ink of a glyph seldom sits evenly in its advance. A real font is loaded by absolute path, so it
 * must be installed there.
 */
#include "engine/render/detail/font.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using engine::render::detail::decodeUtf8;
using engine::render::detail::Font;
using engine::render::detail::GlyphQuad;
using engine::ui::ScreenRect;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Box {
  // Starts inside out so the first glyph sets all four sides; an empty list leaves it that way.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box bounds(const std::vector<GlyphQuad>& glyphs) {
  Box b;
  for (auto& g : glyphs) {
    b.x0 = std::min(b.x0, g.x0), b.y0 = std::min(b.y0, g.y0);
    b.x1 = std::max(b.x1, g.x1), b.y1 = std::max(b.y1, g.y1);
  }
  return b;
}

TEST(FontTest, TextIsCentredInItsRectangleAndWrapsAtWords) {
  Font font(kFont);
  ScreenRect wide{100, 200, 800, 100};
  std::vector<GlyphQuad> one;
  font.layout("Level complete", 32, wide, one);
  ASSERT_EQ(one.size(), 13u);  // the space draws nothing
  Box b = bounds(one);
  // The rectangle's middle: 100 + 800 / 2 across, 200 + 100 / 2 up.
  EXPECT_NEAR((b.x0 + b.x1) / 2, 500, 4);
  EXPECT_NEAR((b.y0 + b.y1) / 2, 250, 8);

  // Too narrow for both words: they go on two lines, one above the other, each centred.
  ScreenRect narrow{100, 200, 180, 200};
  std::vector<GlyphQuad> two;
  font.layout("Level complete", 32, narrow, two);
  ASSERT_EQ(two.size(), 13u);
  // Relies on quads coming in text order: 5 for the first word, 8 for the second.
  std::vector<GlyphQuad> first(two.begin(), two.begin() + 5), second(two.begin() + 5, two.end());
  // y grows upwards, so the first line's bottom edge is compared with the second's top.
  EXPECT_GT(bounds(first).y0, bounds(second).y1 - 1);
  EXPECT_NEAR((bounds(second).x0 + bounds(second).x1) / 2, 190, 4);
  EXPECT_LE(bounds(second).x1 - bounds(second).x0, 180);

  // Twice the size, twice the width.
  std::vector<GlyphQuad> big;
  font.layout("Level complete", 64, wide, big);
  EXPECT_NEAR(bounds(big).x1 - bounds(big).x0, 2 * (b.x1 - b.x0), 4);
}

TEST(FontTest, LettersBeyondAsciiAndBrokenBytes) {
  EXPECT_EQ(decodeUtf8("Gr\xc3\xbc\xc3\x9f"), U"Gr\u00fc\u00df");
  // The literal is split because \xffb would be read as one hex escape.
  EXPECT_EQ(decodeUtf8("a\xff" "b"), U"a\ufffdb");
  EXPECT_EQ(decodeUtf8("\xe2\x82"), U"\ufffd\ufffd");  // cut short
  Font font(kFont);
  std::vector<GlyphQuad> glyphs;
  font.layout("\xc3\xbc\xe2\x82\xac", 32, {0, 0, 400, 100}, glyphs);  // ü, and € drawn as '?'
  EXPECT_EQ(glyphs.size(), 2u);
}

TEST(FontTest, AMissingFontNamesTheFileAndThePackage) {
  try {
    Font font("/no/such/font.ttf");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/no/such/font.ttf"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("fonts-dejavu-core"), std::string::npos) << e.what();
  }
}

}  // namespace
