/*
 * Turns a content file into a key-ordered JSON document plus error lines. A failed read ends
 * there; otherwise the text goes through the parser, whose callback checks for repeated keys and
 * depth while the document is built. Progress comes from an iterator that counts what the parser
 * consumes. JSON exceptions become error lines, so callers must check the errors before using the
 * document.
 */
#include "engine/core/detail/json_file.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "engine/core/read_file.h"

namespace engine::detail {
namespace {
// Deeper files are refused before anything walks them recursively.
constexpr int kMaxDepth = 64;
// Up to this many keys an object's duplicate check searches a list, past it a hash set.
constexpr std::size_t kFewKeys = 16;

// Walks the text for the parser and tells how far it has come every 64 KiB.
class CountingReader {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingReader() = default;
  CountingReader(const char* at, const std::string* text, const std::function<void(float)>* tell)
      : at_(at), text_(text), tell_(tell) {}
  reference operator*() const { return *at_; }
  CountingReader& operator++() {
    ++at_;
    auto done = static_cast<std::size_t>(at_ - text_->data());
    // For 200000 characters this fires at 65536, 131072 and 196608, telling about 0.33, 0.66 and
    // 0.98. The size is not zero here, since an empty text is never stepped through.
    if ((done & 0xFFFF) == 0) (*tell_)(static_cast<float>(done) / static_cast<float>(text_->size()));
    return *this;
  }
  CountingReader operator++(int) {
    CountingReader before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingReader& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const std::string* text_ = nullptr;
  const std::function<void(float)>* tell_ = nullptr;
};

std::string withoutExceptionTag(const std::string& what) {
  // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." -> "at line 3, ..."
  std::string text = what;
  if (auto close = text.find("] "); text.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    text = text.substr(close + 2);
  if (text.rfind("parse error ", 0) == 0) text = text.substr(12);
  return text;
}
}  // namespace

JsonFile parseJson(std::string label, const std::string& text, const std::function<void(float)>& onProgress) {
  JsonFile file;
  file.label = std::move(label);
  // Keys seen in each open object. Objects hold a handful of keys, so a list searched
  // in place beats a set; the lists of closed objects are kept for reuse.
  struct SeenKeys {
    std::vector<std::string> few;
    std::unordered_set<std::string> many;  // once an object has more than kFewKeys
  };
  std::vector<SeenKeys> keys;
  // Objects open now; keys[open - 1] belongs to the innermost. Arrays are not counted. In
  // {"a":{},"b":{}} both inner objects use keys[1], cleared in between.
  std::size_t open = 0;
  bool tooDeep = false;
  auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        if (open == keys.size()) keys.emplace_back();
        keys[open].few.clear();
        keys[open++].many.clear();
        break;
      case Json::parse_event_t::object_end:
        if (open > 0) --open;
        break;
      case Json::parse_event_t::key:
        if (open > 0) {
          SeenKeys& seen = keys[open - 1];
          const std::string& key = parsed.get_ref<const std::string&>();
          bool repeated;
          // Sixteen different keys fill the list; the next key, new or not, copies them into the
          // set and is tested there by whether its insert succeeds.
          if (seen.many.empty() && seen.few.size() < kFewKeys) {
            repeated = std::find(seen.few.begin(), seen.few.end(), key) != seen.few.end();
            if (!repeated) seen.few.push_back(key);
          } else {
            if (seen.many.empty()) seen.many.insert(seen.few.begin(), seen.few.end());
            repeated = !seen.many.insert(key).second;
          }
          if (repeated)
            file.errors.push_back(repeatedKeyMessage(file.label, key));
        }
        break;
      default:
        break;
    }
    // The root is depth 0, so a number inside 64 nested arrays passes and one inside 65 does not.
    // The flag keeps this message to one per file.
    if (depth > kMaxDepth && !tooDeep) {
      tooDeep = true;
      file.errors.push_back(file.label + ": nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }
    // False makes the parser discard the value, not stop, so the rest of the text is still read
    // and may add a syntax error.
    return !tooDeep;
  };
  try {
    if (onProgress) {
      CountingReader begin(text.data(), &text, &onProgress), end(text.data() + text.size(), &text, &onProgress);
      file.doc = Json::parse(begin, end, check, /*allow_exceptions=*/true, /*ignore_comments=*/true);
    } else {
      file.doc = Json::parse(text, check, /*allow_exceptions=*/true, /*ignore_comments=*/true);
    }
  } catch (const Json::exception& e) {
    // The throw skipped the assignment, so doc is still null; repeats found earlier stay listed
    // ahead of this line.
    file.errors.push_back(file.label + ": malformed JSON " + withoutExceptionTag(e.what()));
  }
  // Drops what was built around the discarded parts. Repeated keys alone leave doc filled, though
  // ok() is false.
  if (tooDeep) file.doc = Json();
  if (onProgress) onProgress(1.0f);
  return file;
}

std::string unreadableMessage(const std::string& label, const std::filesystem::path& path, const FileRead& read) {
  return label + (read.missing ? ": no such file (" + path.string() + ")"
                               : ": cannot be read (" + path.string() + ": " + read.reason + ")");
}

std::string repeatedKeyMessage(const std::string& label, const std::string& key) {
  return label + ": the key \"" + key + "\" appears twice in one object; the second would replace the first";
}

JsonFile readJson(std::string label, const std::filesystem::path& path, const std::function<void(float)>& onProgress) {
  FileRead read = readRegularFile(path);
  if (!read.ok) {
    JsonFile file;
    // Copied, not moved, because the message below needs the label too. This path makes no
    // progress call, not even the final 1.
    file.label = label;
    file.errors.push_back(unreadableMessage(label, path, read));
    return file;
  }
  return parseJson(std::move(label), read.text, onProgress);
}

std::string describe(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "the number " + j.dump();
    case Json::value_t::string:
      // dump() adds the quotes and escapes; it throws on invalid UTF-8, which the parser already
      // refuses in parsed text.
      return "the text " + j.dump();
    case Json::value_t::array:
      return "an array of " + std::to_string(j.size());
    case Json::value_t::object:
      return "an object";
    default:
      return "an unusable value";
  }
}

}  // namespace engine::detail
