/*
 * Parses JSON text into one flat block of values, trying a fast reader first and falling back on
 * the engine's reader. Reader descends through the text and keeps the values of open containers on
 * a stack; a container that closes moves its children into the block, and the root goes in last.
 * Child links are indexes while reading and become pointers in one pass at the end. When the fast
 * reader gives up, parse drops the half-built tree and starts again from the same text, copying
 * the engine's document through the same stack.
 */
#include "engine/content/detail/json_tree.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "engine/core/detail/json_file.h"

namespace engine::content::detail {
namespace {
using engine::detail::Json;

// Deeper text goes to the engine's reader, which refuses it past 64 levels with its own
// message; the quick reader never has to know where that line is.
constexpr int kQuickDepth = 48;
// Up to this many keys an object's repeat check searches its keys in place, past it a set.
constexpr std::size_t kFewKeys = 16;
constexpr std::ptrdiff_t kProgressStep = 64 << 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes a string holds as written: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  // 0x7F counts as plain, since JSON bars only bare bytes below 0x20. Bytes from 0x80 up stay
  // false so that string() checks them as UTF-8.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool inRange(const char* at, unsigned char low, unsigned char high) {
  auto c = static_cast<unsigned char>(*at);
  return c >= low && c <= high;
}

// Bytes in the well-formed UTF-8 sequence at `at`, 0 when it is not one (overlong forms,
// surrogates and code points past U+10FFFF are not).
std::size_t utf8Length(const char* at, const char* end) {
  auto lead = static_cast<unsigned char>(*at);
  std::ptrdiff_t left = end - at;
  // Checks the n bytes after the lead. Only the first of them has a narrowed range; the length
  // test comes first so nothing past `end` is read.
  auto tail = [&](int n, unsigned char low, unsigned char high) -> std::size_t {
    if (left < n + 1 || !inRange(at + 1, low, high)) return 0;
    for (int i = 2; i <= n; ++i)
      if (!inRange(at + i, 0x80, 0xBF)) return 0;
    return static_cast<std::size_t>(n + 1);
  };
  // The second byte's limits do most of the refusing: E0 80 80 would be an overlong form, ED A0 80
  // the surrogate U+D800, F4 90 80 80 the code point U+110000. Leads C0 and C1 could only start
  // overlong forms and fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1, 0x80, 0xBF);
  if (lead == 0xE0) return tail(2, 0xA0, 0xBF);
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return tail(2, 0x80, 0xBF);
  if (lead == 0xED) return tail(2, 0x80, 0x9F);
  if (lead == 0xF0) return tail(3, 0x90, 0xBF);
  if (lead >= 0xF1 && lead <= 0xF3) return tail(3, 0x80, 0xBF);
  if (lead == 0xF4) return tail(3, 0x80, 0x8F);
  return 0;
}

// Writes one to four bytes and returns the end of them, so the caller must have room for four.
// U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not checked here; escape()
// has refused or joined them before.
char* putUtf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}
}  // namespace

// Reads text into a tree, or copies the engine reader's document into one. Values of open
// containers wait on a stack; when a container closes, its children move to the tree as
// one block.
class JsonTree::Reader {
 public:
  Reader(JsonTree& tree, const std::string& label, std::vector<std::string>& errors,
         const std::function<void(float)>& onProgress)
      : tree_(tree), label_(label), errors_(errors), onProgress_(onProgress) {}

  // The quick reader: false where the text is left to the engine's reader.
  bool read() {
    const std::string& text = tree_.text_;
    // A value's length_ has 32 bits; a text within that limit cannot hold a longer string or a
    // larger count.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    begin_ = p_ = text.data();
    end_ = begin_ + text.size();
    told_ = begin_;
    // Every value takes two bytes of text at the least ("[1,1]"), so the tree never grows
    // by copying; what is reserved and not used is never touched.
    tree_.values_.reserve(text.size() / 2 + 2);
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    // skip() is also true at the end of the text, so value() refuses empty input itself, and the
    // last test catches whatever follows the root, as in "1 1".
    if (!skip() || !value(0) || !skip() || p_ != end_) return false;
    finish();
    return true;
  }

  void copy(const Json& j) {
    copyValue(j);
    finish();
  }

 private:
  // The root is the one value left on the stack and goes in last, where root() looks for it.
  // Pointers are set only after that push, which can still move the block when a copied tree has
  // reserved nothing. index_ and first_ share storage, so this may run only once per tree.
  void finish() {
    tree_.values_.push_back(stack_.back());
    for (JsonValue& v : tree_.values_)
      if (v.isArray() || v.isObject()) v.first_ = tree_.values_.data() + v.index_;
  }

  // Moves the children of the container opened at `start` into the tree and puts the
  // container in their place.
  void close(std::size_t start, JsonValue::Type type, std::size_t count) {
    JsonValue c;
    c.type_ = type;
    c.length_ = static_cast<std::uint32_t>(count);
    c.index_ = tree_.values_.size();
    // For [1,[2,3]] the inner close moves 2 and 3 to places 0 and 1 and leaves an array with index
    // 0 on the stack; the outer one then moves 1 and that array to places 2 and 3. Children thus
    // sit side by side, ahead of their container.
    tree_.values_.insert(tree_.values_.end(), stack_.begin() + static_cast<std::ptrdiff_t>(start), stack_.end());
    stack_.resize(start);
    stack_.push_back(c);
  }

  void tell() {
    // Called between items, so one long string can stretch the gap past a step. The final 1.0
    // comes from readQuickly.
    if (onProgress_ && p_ - told_ >= kProgressStep) {
      told_ = p_;
      onProgress_(static_cast<float>(p_ - begin_) / static_cast<float>(end_ - begin_));
    }
  }

  // Whitespace and comments.
  bool skip() {
    // Loops because whitespace and comments can alternate. True may mean that the text has ended,
    // so callers compare p_ with end_ before reading on.
    for (;;) {
      while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
      if (p_ == end_ || *p_ != '/') return true;
      if (end_ - p_ < 2) return false;
      if (p_[1] == '/') {
        // A NUL ends a line comment for the engine's reader too.
        p_ += 2;
        while (p_ != end_ && *p_ != '\n' && *p_ != '\r' && *p_ != '\0') ++p_;
        if (p_ != end_) ++p_;
      } else if (p_[1] == '*') {
        // The search starts past the opening slash and star, so that star cannot also serve as the
        // closing one.
        std::string_view rest(p_ + 2, static_cast<std::size_t>(end_ - p_ - 2));
        auto close = rest.find("*/");
        if (close == std::string_view::npos || rest.substr(0, close).find('\0') != std::string_view::npos)
          return false;
        p_ += 2 + close + 2;
      } else {
        return false;
      }
    }
  }

  // On success exactly one value has been pushed, a closed container included; array(), object()
  // and finish() count on that. On failure the stack is left as it stands, since the whole read is
  // given up.
  bool value(int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"': {
        JsonValue v;
        if (!string(v)) return false;
        stack_.push_back(v);
        return true;
      }
      case 't':
        return literal("true", JsonValue::Type::Boolean, true);
      case 'f':
        return literal("false", JsonValue::Type::Boolean, false);
      case 'n':
        return literal("null", JsonValue::Type::Null, false);
      default:
        // number() refuses what is neither a digit nor a minus, which is also how the trailing
        // comma in "[1,]" fails.
        return number();
    }
  }

  // Does not look at what follows the word: after "true" in "trueish" the caller finds no comma,
  // bracket or end at p_ and refuses the text.
  bool literal(std::string_view word, JsonValue::Type type, bool b) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    JsonValue v;
    v.type_ = type;
    v.boolean_ = b;
    stack_.push_back(v);
    return true;
  }

  bool array(int depth) {
    if (depth >= kQuickDepth) return false;
    ++p_;
    const std::size_t start = stack_.size();
    if (!skip() || p_ == end_) return false;
    if (*p_ != ']') {
      for (;;) {
        tell();
        if (!value(depth + 1) || !skip() || p_ == end_) return false;
        if (*p_ == ']') break;
        if (*p_ != ',') return false;
        ++p_;
        if (!skip()) return false;
      }
    }
    ++p_;
    close(start, JsonValue::Type::Array, stack_.size() - start);
    return true;
  }

  bool object(int depth) {
    if (depth >= kQuickDepth) return false;
    ++p_;
    const std::size_t start = stack_.size();
    bool manyKeys = false;
    if (!skip() || p_ == end_) return false;
    if (*p_ != '}') {
      for (;;) {
        tell();
        JsonValue key;
        if (*p_ != '"' || !string(key)) return false;
        const std::size_t earlier = earlierKey(start, key.text(), depth, manyKeys);
        if (earlier == kNone) stack_.push_back(key);
        if (!skip() || p_ == end_ || *p_ != ':') return false;
        ++p_;
        if (!skip() || !value(depth + 1) || !skip() || p_ == end_) return false;
        // As in the library's document: a repeated key keeps its place and takes the later value.
        if (earlier != kNone) {
          // For {"a":1,"b":2,"a":3} the stack holds a, 1, b, 2 and then 3; the 3 replaces the 1
          // and is popped, leaving two members. If the earlier value was a container, its children
          // stay in the tree with nothing pointing at them.
          stack_[earlier + 1] = stack_.back();
          stack_.pop_back();
        }
        if (*p_ == '}') break;
        if (*p_ != ',') return false;
        ++p_;
        if (!skip() || p_ == end_) return false;
      }
    }
    ++p_;
    // The set belongs to a depth, not to one object; left filled, its keys would pass for repeats
    // in the next large object at this depth.
    if (manyKeys) keySets_[static_cast<std::size_t>(depth)].clear();
    close(start, JsonValue::Type::Object, (stack_.size() - start) / 2);
    return true;
  }

  static constexpr std::size_t kNone = ~std::size_t{0};

  // Keys of the object opened at `start` sit on the stack, each before its value. Reports a
  // repeated key and returns where it was first written; kNone for a new key.
  std::size_t earlierKey(std::size_t start, std::string_view key, int depth, bool& manyKeys) {
    const std::size_t written = (stack_.size() - start) / 2;
    std::size_t earlier = kNone;
    // Counts distinct keys, as repeats are not pushed. With 16 written, the 17th is the first to
    // use the set, which is then filled from the stack.
    if (written < kFewKeys) {
      for (std::size_t i = start; i < stack_.size() && earlier == kNone; i += 2)
        if (stack_[i].text() == key) earlier = i;
    } else {
      // One set per depth, because an outer object's set must survive while objects nested in its
      // values use their own. The views used as keys stay valid, since they point into the text or
      // into copies_.
      if (keySets_.size() <= static_cast<std::size_t>(depth)) keySets_.resize(static_cast<std::size_t>(depth) + 1);
      auto& keys = keySets_[static_cast<std::size_t>(depth)];
      if (!manyKeys) {
        manyKeys = true;
        for (std::size_t i = start; i < stack_.size(); i += 2) keys.emplace(stack_[i].text(), i);
      }
      // The key is not pushed yet; stack_.size() is the place object() will give it if it is new.
      auto [at, added] = keys.emplace(key, stack_.size());
      if (!added) earlier = at->second;
    }
    if (earlier != kNone) errors_.push_back(engine::detail::repeatedKeyMessage(label_, std::string(key)));
    return earlier;
  }

  // At the opening quote. A string is read where it is written unless it has escapes;
  // those few are decoded into a copy, so the text stays as it was read.
  bool string(JsonValue& v) {
    ++p_;
    const char* const start = p_;
    std::string decoded;
    bool escaped = false;
    // Each turn takes a run of plain bytes and then deals with the byte that stopped it. For a\tb
    // the run "a" is copied when the escape is met, escape() adds the tab, and the next turn
    // appends "b".
    for (;;) {
      const char* plain = p_;
      while (plain != end_ && kPlain[static_cast<unsigned char>(*plain)]) ++plain;
      if (escaped) decoded.append(p_, plain);
      p_ = plain;
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\') {
        if (!escaped) decoded.assign(start, p_);
        escaped = true;
        if (!escape(decoded)) return false;
      } else if (c < 0x80) {
        return false;  // a control character
      } else {
        std::size_t n = utf8Length(p_, end_);
        if (n == 0) return false;
        if (escaped) decoded.append(p_, n);
        p_ += n;
      }
    }
    v.type_ = JsonValue::Type::String;
    if (escaped) {
      v = copiedString(decoded);
    } else {
      // The closing quote follows in the text, not a NUL, so only length_ tells where the string
      // ends.
      v.string_ = start;
      v.length_ = static_cast<std::uint32_t>(p_ - start);
    }
    ++p_;
    return true;
  }

  bool escape(std::string& out) {
    if (end_ - p_ < 2) return false;
    const char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        // A high surrogate must be followed at once by an escaped low one. D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. A low one on its own is refused below.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return false;
        }
        char bytes[4];
        out.append(bytes, putUtf8(bytes, cp));
        return true;
      }
      default:
        return false;
    }
  }

  // `cp` must come in as 0, since the digits are shifted into it: 20AC builds up as 2, 0x20,
  // 0x20A, 0x20AC.
  bool hex4(std::uint32_t& cp) {
    if (end_ - p_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      int d = hexDigit(*p_++);
      if (d < 0) return false;
      cp = cp * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // Whole numbers keep their sign's type, as the engine's reader keeps them: negative
  // ones signed, others unsigned, and those too long for either a double.
  bool number() {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    // A leading zero ends the integer part, so in "01" the 1 is left for the caller to refuse.
    if (*p_ == '0') {
      ++p_;
    } else if (isDigit(*p_)) {
      while (p_ != end_ && isDigit(*p_)) ++p_;
    } else {
      return false;
    }
    bool whole = true;
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    JsonValue v;
    // A fraction or exponent makes a Float even when the value is whole, as in 1e3.
    // 18446744073709551615 still fits Unsigned; one more makes from_chars fail, and the digits are
    // read again as a double below.
    if (whole) {
      if (negative) {
        auto [at, ec] = std::from_chars(start, p_, v.integer_);
        if (ec == std::errc() && at == p_) {
          v.type_ = JsonValue::Type::Integer;
          stack_.push_back(v);
          return true;
        }
      } else {
        auto [at, ec] = std::from_chars(start, p_, v.unsigned_);
        if (ec == std::errc() && at == p_) {
          v.type_ = JsonValue::Type::Unsigned;
          stack_.push_back(v);
          return true;
        }
      }
    }
    // Overflow, and the rounding of tiny numbers, are the engine reader's to judge.
    auto [at, ec] = std::from_chars(start, p_, v.float_);
    if (ec != std::errc() || at != p_ || !std::isfinite(v.float_)) return false;
    v.type_ = JsonValue::Type::Float;
    stack_.push_back(v);
    return true;
  }

  JsonValue copiedString(const std::string& s) {
    // copies_ is a deque because push_back leaves its elements where they are. In a vector, growth
    // would move the strings, and short ones kept inside the string object would leave string_
    // dangling.
    tree_.copies_.push_back(s);
    JsonValue v;
    v.type_ = JsonValue::Type::String;
    v.string_ = tree_.copies_.back().data();
    v.length_ = static_cast<std::uint32_t>(s.size());
    return v;
  }

  // Pushes exactly one value, as value() does, so close() and finish() serve both ways of building
  // a tree. Keys and strings are copied because the engine's document does not outlive
  // parseSlowly.
  void copyValue(const Json& j) {
    JsonValue v;
    switch (j.type()) {
      case Json::value_t::boolean:
        v.type_ = JsonValue::Type::Boolean;
        v.boolean_ = j.get<bool>();
        break;
      case Json::value_t::number_integer:
        v.type_ = JsonValue::Type::Integer;
        v.integer_ = j.get<std::int64_t>();
        break;
      case Json::value_t::number_unsigned:
        v.type_ = JsonValue::Type::Unsigned;
        v.unsigned_ = j.get<std::uint64_t>();
        break;
      case Json::value_t::number_float:
        v.type_ = JsonValue::Type::Float;
        v.float_ = j.get<double>();
        break;
      case Json::value_t::string:
        v = copiedString(j.get_ref<const std::string&>());
        break;
      case Json::value_t::array: {
        const std::size_t start = stack_.size();
        for (auto& item : j) copyValue(item);
        close(start, JsonValue::Type::Array, j.size());
        return;
      }
      case Json::value_t::object: {
        const std::size_t start = stack_.size();
        for (auto& [key, value] : j.items()) {
          stack_.push_back(copiedString(key));
          copyValue(value);
        }
        close(start, JsonValue::Type::Object, j.size());
        return;
      }
      default:
        break;
    }
    stack_.push_back(v);
  }

  JsonTree& tree_;
  const std::string& label_;
  std::vector<std::string>& errors_;
  const std::function<void(float)>& onProgress_;
  const char* begin_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  const char* told_ = nullptr;
  std::vector<JsonValue> stack_;
  // By depth, for objects of many keys: each key and where it is on the stack.
  std::vector<std::unordered_map<std::string_view, std::size_t>> keySets_;
};

// Whole numbers beyond 2^53 can be rounded here; integer() and whole() keep them exact. A value
// that is not a number gives 0.
double JsonValue::number() const {
  switch (type_) {
    case Type::Integer:
      return static_cast<double>(integer_);
    case Type::Unsigned:
      return static_cast<double>(unsigned_);
    case Type::Float:
      return float_;
    default:
      return 0;
  }
}

std::span<const JsonValue> JsonValue::items() const {
  // first_ shares its storage with numbers and string pointers, so the type has to be tested
  // before it is read.
  if (!isArray()) return {};
  return {first_, length_};
}

JsonValue::Members JsonValue::members() const {
  if (!isObject()) return {MemberIterator(nullptr), MemberIterator(nullptr)};
  // A member takes two entries, key and value. length_ is widened before doubling, which could
  // wrap in 32 bits.
  return {MemberIterator(first_), MemberIterator(first_ + 2 * std::size_t{length_})};
}

// Searches the members one after another. Repeats were merged while reading, so the first match is
// the only one.
const JsonValue* JsonValue::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  for (std::size_t i = 0; i < 2 * std::size_t{length_}; i += 2)
    if (first_[i].text() == key) return &first_[i + 1];
  return nullptr;
}

bool JsonTree::readQuickly(const std::string& label, std::vector<std::string>& errors,
                           const std::function<void(float)>& onProgress) {
  std::vector<std::string> repeats;
  // Repeats wait in a local list: if the reader gives up halfway, the engine's reader goes over
  // the text again and would report them a second time.
  if (!Reader(*this, label, repeats, onProgress).read()) return false;
  errors.insert(errors.end(), repeats.begin(), repeats.end());
  if (onProgress) onProgress(1.0f);
  return true;
}

std::shared_ptr<const JsonTree> JsonTree::parseQuickly(const std::string& label, std::string text,
                                                       std::vector<std::string>& errors,
                                                       const std::function<void(float)>& onProgress) {
  auto tree = std::make_shared<JsonTree>();
  // The text has to be in its final place before reading starts, since unescaped strings point
  // straight into it.
  tree->text_ = std::move(text);
  return tree->readQuickly(label, errors, onProgress) ? tree : nullptr;
}

std::shared_ptr<const JsonTree> JsonTree::parseSlowly(const std::string& label, std::string text,
                                                      std::vector<std::string>& errors,
                                                      const std::function<void(float)>& onProgress) {
  engine::detail::JsonFile file = engine::detail::parseJson(label, text, onProgress);
  errors.insert(errors.end(), file.errors.begin(), file.errors.end());
  // A syntax error or too deep a nesting leaves nothing; repeated keys leave the document.
  if (!file.ok() && file.doc.is_null()) return nullptr;
  auto tree = std::make_shared<JsonTree>();
  tree->text_ = std::move(text);
  Reader(*tree, label, errors, onProgress).copy(file.doc);
  return tree;
}

std::shared_ptr<const JsonTree> JsonTree::parse(const std::string& label, std::string text,
                                                std::vector<std::string>& errors,
                                                const std::function<void(float)>& onProgress) {
  auto tree = std::make_shared<JsonTree>();
  tree->text_ = std::move(text);
  if (tree->readQuickly(label, errors, onProgress)) return tree;
  // The quick reader does not change text_, so it can be handed on whole.
  return parseSlowly(label, std::move(tree->text_), errors, onProgress);
}

bool JsonTree::same(const JsonValue& a, const JsonValue& b) {
  // Types must match exactly: 1 is Unsigned and 1.0 is Float, so they differ. size() is 0 for
  // strings, whose lengths are compared through text().
  if (a.type() != b.type() || a.size() != b.size()) return false;
  switch (a.type()) {
    case JsonValue::Type::Null:
      return true;
    case JsonValue::Type::Boolean:
      return a.boolean() == b.boolean();
    case JsonValue::Type::Integer:
      return a.integer() == b.integer();
    case JsonValue::Type::Unsigned:
      return a.whole() == b.whole();
    case JsonValue::Type::Float:
      // Compares the bits, so 0.0 and -0.0 count as different although == would call them equal.
      return std::memcmp(&a.float_, &b.float_, sizeof a.float_) == 0;
    case JsonValue::Type::String:
      return a.text() == b.text();
    case JsonValue::Type::Array:
    case JsonValue::Type::Object:
      // An object's keys are compared along with its values, two entries to a member, so the order
      // of members counts.
      for (std::size_t i = 0; i < (a.isObject() ? 2 : 1) * a.size(); ++i)
        if (!same(a.first_[i], b.first_[i])) return false;
      return true;
  }
  return false;
}

const JsonValue& TreeFile::doc() const {
  // One shared null value stands in for a missing tree, so the returned reference stays valid and
  // callers can test the type without checking `tree`.
  static const JsonValue none{};
  return tree ? tree->root() : none;
}

TreeFile parseTree(std::string label, std::string text, const std::function<void(float)>& onProgress) {
  TreeFile file;
  file.label = std::move(label);
  file.tree = JsonTree::parse(file.label, std::move(text), file.errors, onProgress);
  return file;
}

// Scalars go through the engine's describe so that both kinds of document are worded alike.
// Containers are worded here, which spares building a Json copy of their contents.
std::string describe(const JsonValue& j) {
  switch (j.type()) {
    case JsonValue::Type::Integer:
      return engine::detail::describe(Json(j.integer()));
    case JsonValue::Type::Unsigned:
      return engine::detail::describe(Json(j.whole()));
    case JsonValue::Type::Float:
      return engine::detail::describe(Json(j.number()));
    case JsonValue::Type::String:
      return engine::detail::describe(Json(std::string(j.text())));
    case JsonValue::Type::Array:
      return "an array of " + std::to_string(j.size());
    case JsonValue::Type::Object:
      return "an object";
    default:
      return engine::detail::describe(Json(j.isBoolean() ? Json(j.boolean()) : Json()));
  }
}

}  // namespace engine::content::detail
