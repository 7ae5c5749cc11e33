/*
 * Loads a TrueType file, bakes its Latin-1 glyphs once into a single coverage atlas, and turns
 * UTF-8 strings into textured quads centred in a rectangle. The constructor does the reading and
 * packing; afterwards the object is only read. Layout decodes the text, breaks it into lines by
 * measuring them, then places each glyph from the packed metrics, scaled from the bake size to the
 * size asked for. Measuring and placing use the same glyph lookup, so wrapping and drawing agree
 * on widths.
 */
#include "engine/render/detail/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine::render::detail {
namespace {
// Latin-1: every letter the game's texts use.
constexpr char32_t kFirst = 32;
constexpr int kCount = 256 - 32;
}  // namespace

// The lead byte gives the number of continuation bytes, and each of those adds six bits: C3 A9
// gives 3, then 3 << 6 | 0x29 = E9. Broken or cut-off sequences yield U+FFFD and advance a single
// byte, so a valid character right after them is still read.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    out.push_back(ok ? c : 0xFFFD);
    i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
  }
  return out;
}

Font::Font(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("font " + file.string() +
                             " cannot be read: install the fonts-dejavu-core package (scripts/deps does)");
  file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (file_.empty() || !stbtt_InitFont(&info, file_.data(), stbtt_GetFontOffsetForIndex(file_.data(), 0)))
    throw std::runtime_error("font " + file.string() + " is not a TrueType font");
  atlas_.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  packed_.assign(sizeof(stbtt_packedchar) * kCount, 0);
  stbtt_pack_context pack;
  if (!stbtt_PackBegin(&pack, atlas_.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr))
    throw std::runtime_error("font " + file.string() + ": no memory to pack its glyphs");
  stbtt_PackSetOversampling(&pack, 2, 2);
  int ok = stbtt_PackFontRange(&pack, file_.data(), 0, kBakeSize, static_cast<int>(kFirst), kCount,
                               reinterpret_cast<stbtt_packedchar*>(packed_.data()));
  // Ended before the result is checked, so the packer's memory is released on failure too.
  stbtt_PackEnd(&pack);
  if (!ok) throw std::runtime_error("font " + file.string() + ": its glyphs do not fit the atlas");
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
  ascent_ = float(ascent) * scale;
  descent_ = float(descent) * scale;
  lineGap_ = float(gap) * scale;
}

Font::~Font() = default;

// Code points outside 32 to 255, U+FFFD among them, borrow the question mark, which keeps the
// index inside packed_.
const void* Font::glyph(char32_t c) const {
  if (c < kFirst || c >= kFirst + kCount) c = '?';
  return packed_.data() + sizeof(stbtt_packedchar) * (c - kFirst);
}

float Font::lineWidth(std::u32string_view line, float pixelSize) const {
  float w = 0;
  for (char32_t c : line) w += static_cast<const stbtt_packedchar*>(glyph(c))->xadvance;
  return w * pixelSize / kBakeSize;
}

void Font::layout(std::string_view text, float pixelSize, const ui::ScreenRect& rect,
                  std::vector<GlyphQuad>& out) const {
  if (pixelSize <= 0) return;
  std::u32string all = decodeUtf8(text);
  // Break into lines: at '\n', and before a word that would run past the width.
  std::vector<std::u32string> lines(1);
  std::u32string word;
  // A word carries its leading space: "ab cd" arrives as "ab" and " cd". When it wraps, the spaces
  // at the break are dropped so they do not shift the centring. A word too wide for an empty line
  // stays whole and runs over.
  auto flushWord = [&] {
    std::u32string& line = lines.back();
    if (!line.empty() && lineWidth(line + word, pixelSize) > rect.width) {
      while (!line.empty() && line.back() == U' ') line.pop_back();
      lines.emplace_back();
      while (!word.empty() && word.front() == U' ') word.erase(word.begin());
    }
    lines.back() += word;
    word.clear();
  };
  for (char32_t c : all) {
    if (c == U'\n') {
      flushWord();
      lines.emplace_back();
    } else if (c == U' ') {
      flushWord();
      word.push_back(c);
    } else {
      word.push_back(c);
    }
  }
  flushWord();

  float k = pixelSize / kBakeSize;
  // descent_ is negative, so subtracting it adds the part below the baseline: 38 - -10 gives 48.
  float lineHeight = (ascent_ - descent_ + lineGap_) * k;
  float blockHeight = lineHeight * float(lines.size()) - lineGap_ * k;
  // Baseline of the first line, centring the block vertically (y up).
  float baseline = rect.y + rect.height / 2 + blockHeight / 2 - ascent_ * k;
  for (const std::u32string& line : lines) {
    float x = rect.x + (rect.width - lineWidth(line, pixelSize)) / 2;
    for (char32_t c : line) {
      auto* g = static_cast<const stbtt_packedchar*>(glyph(c));
      if (c != U' ') {
        // Packed offsets are y down from the baseline.
        GlyphQuad q;
        q.x0 = x + g->xoff * k;
        q.x1 = x + g->xoff2 * k;
        q.y0 = baseline - g->yoff2 * k;
        q.y1 = baseline - g->yoff * k;
        q.u0 = float(g->x0) / kAtlasSize;
        q.u1 = float(g->x1) / kAtlasSize;
        // Atlas rows run downwards, so the quad's lower edge takes the larger v.
        q.v0 = float(g->y1) / kAtlasSize;
        q.v1 = float(g->y0) / kAtlasSize;
        out.push_back(q);
      }
      x += g->xadvance * k;
    }
    baseline -= lineHeight;
  }
}

}  // namespace engine::render::detail
