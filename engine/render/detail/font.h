// Text for the canvases: one TrueType font packed into a coverage atlas (stb_truetype) and
// laid out centred in a rectangle, wrapped at word boundaries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/ui/rect.h"

namespace engine::render::detail {

struct GlyphQuad {
  float x0, y0, x1, y1;  // screen pixels, y up
  float u0, v0, u1, v1;  // atlas coordinates
};

class Font {
 public:
  static constexpr int kAtlasSize = 1024;
  static constexpr float kBakeSize = 48;  // pixels the glyphs are packed at

  // Throws std::runtime_error naming the file when it is missing or not a font.
  explicit Font(const std::filesystem::path& file);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  // One byte of coverage per texel, kAtlasSize squared.
  const std::vector<std::uint8_t>& atlas() const { return atlas_; }

  // Glyphs of `text` (UTF-8) at `pixelSize`, centred in `rect`, appended to `out`. Lines
  // break at '\n' and before a word that would cross the rectangle's width.
  void layout(std::string_view text, float pixelSize, const ui::ScreenRect& rect, std::vector<GlyphQuad>& out) const;
  // Width in pixels of one line at `pixelSize`.
  float lineWidth(std::u32string_view line, float pixelSize) const;

 private:
  const void* glyph(char32_t c) const;
  std::vector<std::uint8_t> file_;
  std::vector<std::uint8_t> atlas_;
  std::vector<std::uint8_t> packed_;  // stbtt_packedchar per code point from kFirst
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // at kBakeSize
};

// Code points of UTF-8 text; a malformed byte reads as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace engine::render::detail
