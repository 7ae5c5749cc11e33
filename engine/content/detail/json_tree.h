// Scene and prefab files read into a compact, read-only tree. A large scene has hundreds
// of thousands of values; a general JSON document allocates for each of them, this tree
// keeps them in one block and its strings in the file's own text, as read. Text that the quick
// reader does not take as plain JSON goes to the engine's JSON reader, so what is
// accepted, and every message about what is not, stays the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::content::detail {

// One value. A container's children sit side by side in the tree: an array's items, an
// object's keys and values in turn, in the order they were written.
class JsonValue {
 public:
  enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBoolean() const { return type_ == Type::Boolean; }
  bool isNumber() const { return type_ == Type::Integer || type_ == Type::Unsigned || type_ == Type::Float; }
  bool isString() const { return type_ == Type::String; }
  bool isArray() const { return type_ == Type::Array; }
  bool isObject() const { return type_ == Type::Object; }

  bool boolean() const { return boolean_; }
  double number() const;
  std::int64_t integer() const { return integer_; }     // Type::Integer
  std::uint64_t whole() const { return unsigned_; }     // Type::Unsigned
  std::string_view text() const { return {string_, length_}; }  // Type::String

  // Items of an array, members of an object; 0 for anything else.
  std::size_t size() const { return isArray() || isObject() ? length_ : 0; }
  std::span<const JsonValue> items() const;  // an array's
  const JsonValue& operator[](std::size_t i) const { return first_[i]; }  // an array's item

  struct Member {
    std::string_view key;
    const JsonValue& value;
  };
  class MemberIterator {
   public:
    explicit MemberIterator(const JsonValue* at) : at_(at) {}
    Member operator*() const { return {at_[0].text(), at_[1]}; }
    MemberIterator& operator++() {
      at_ += 2;
      return *this;
    }
    bool operator==(const MemberIterator& other) const { return at_ == other.at_; }

   private:
    const JsonValue* at_;
  };
  struct Members {
    MemberIterator b, e;
    MemberIterator begin() const { return b; }
    MemberIterator end() const { return e; }
  };
  // An object's members in file order; none for anything else.
  Members members() const;
  // An object's member of that key; null when absent or not an object.
  const JsonValue* find(std::string_view key) const;

 private:
  friend class JsonTree;
  Type type_ = Type::Null;
  bool boolean_ = false;
  std::uint32_t length_ = 0;  // string bytes, items or members
  union {
    double float_;
    std::int64_t integer_ = 0;
    std::uint64_t unsigned_;
    const char* string_;
    const JsonValue* first_;  // a container's first child, once the tree is whole
    std::size_t index_;       // where that child is in the tree while it is read
  };
};

// A parsed file's values. Never moves, since its values point into its own text.
class JsonTree {
 public:
  JsonTree() = default;
  JsonTree(const JsonTree&) = delete;
  JsonTree& operator=(const JsonTree&) = delete;

  const JsonValue& root() const { return values_.back(); }
  // The text as it was read.
  const std::string& source() const { return text_; }

  // Reads `text` (comments allowed). Appends each problem, naming `label`, to `errors`;
  // returns null when nothing usable was read (a syntax error, very deep nesting). A file
  // with repeated keys is read whole, and its repeats reported.
  static std::shared_ptr<const JsonTree> parse(const std::string& label, std::string text,
                                               std::vector<std::string>& errors,
                                               const std::function<void(float)>& onProgress = {});
  // Each reader alone, to check that they agree. The quick one returns null, and adds no
  // error, where it leaves the text to the engine's reader.
  static std::shared_ptr<const JsonTree> parseQuickly(const std::string& label, std::string text,
                                                      std::vector<std::string>& errors,
                                                      const std::function<void(float)>& onProgress = {});
  static std::shared_ptr<const JsonTree> parseSlowly(const std::string& label, std::string text,
                                                     std::vector<std::string>& errors,
                                                     const std::function<void(float)>& onProgress = {});

  // Whether both trees hold the same values, in the same order and of the same types.
  static bool same(const JsonValue& a, const JsonValue& b);

 private:
  class Reader;
  // Appends repeated keys to `errors` only when the whole text was read.
  bool readQuickly(const std::string& label, std::vector<std::string>& errors,
                   const std::function<void(float)>& onProgress);

  std::string text_;
  std::vector<JsonValue> values_;
  std::deque<std::string> copies_;  // strings with escapes, decoded, and those of a copied tree
};

// A scene or prefab file as read: its tree, or every problem found in it.
struct TreeFile {
  std::string label;  // how messages name the file, "scenes/Demo.json"
  std::shared_ptr<const JsonTree> tree;  // null when nothing usable was read
  std::vector<std::string> errors;       // empty when the file was read and parsed
  bool kept = false;  // read from a file and shared with its later reads (see readTree)
  bool ok() const { return errors.empty(); }
  // The root value; null when there is no tree.
  const JsonValue& doc() const;
};

TreeFile parseTree(std::string label, std::string text, const std::function<void(float)>& onProgress = {});

// "an object", "an array of 3", "the text \"x\"", ... for messages, as for other content.
std::string describe(const JsonValue& j);

}  // namespace engine::content::detail
