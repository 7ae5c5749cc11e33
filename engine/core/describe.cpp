/*
 * Keeps the process-wide table of described component types and turns scene values into floats,
 * vectors and colours, with the wording used when a value does not fit. TypeRegistry::add fills a
 * TypeInfo and passes it to insert; the find overloads then look it up by name or by C++ type. One
 * mutex guards the table. The checking functions return an empty string for success and otherwise
 * the message itself, so callers can pass it straight on or put a field name before it.
 */
#include "engine/core/describe.h"

#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

namespace engine {
namespace {
// `types` owns the descriptions and both maps point into them. Each is allocated separately, so
// its address holds while the vector grows. std::less<> lets byName be searched with a string_view
// without building a string.
struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<TypeInfo>> types;
  std::map<std::string, TypeInfo*, std::less<>> byName;
  // Hashed: every binding a build makes names its target's type, found by its type_info.
  std::unordered_map<std::type_index, TypeInfo*> byType;
};
Registry& registry() {
  // Made on the first call, so a registration that runs during static initialisation still finds
  // it constructed.
  static Registry r;
  return r;
}

std::string numberText(double n) {
  char buf[64];
  // %g keeps six significant digits: 1234567 reads as 1.23457e+06, so this suits messages, not
  // storing values.
  std::snprintf(buf, sizeof buf, "%g", n);
  return buf;
}
}  // namespace

std::string Value::describe() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return boolean ? "true" : "false";
    case Kind::Number: return "the number " + numberText(number);
    case Kind::String: return "the text \"" + text + "\"";
    case Kind::Array: return "an array of " + std::to_string(items.size());
    case Kind::Ref: return "a reference";
    case Kind::Call: return "a binding";
  }
  return "?";
}

// Carries its own article, to fit between "takes" and "argument" in a message.
std::string_view argLabel(MethodInfo::Arg arg) {
  switch (arg) {
    case MethodInfo::Arg::None: return "no";
    case MethodInfo::Arg::Int: return "a whole-number";
    case MethodInfo::Arg::Float: return "a number";
    case MethodInfo::Arg::String: return "a text";
  }
  return "?";
}

std::string checkArg(const MethodInfo& method, const Value& arg) {
  auto wrong = [&] {
    return "method " + method.name + " takes " + std::string(argLabel(method.arg)) + " argument, got " + arg.describe();
  };
  switch (method.arg) {
    // Refuses whatever was passed; bindOne does not call this for a fixed binding without an
    // argument.
    case MethodInfo::Arg::None: return "method " + method.name + " takes no argument";
    case MethodInfo::Arg::Int:
      // The range test must come before the casts, since converting a double that int cannot hold
      // is undefined. 2.5 becomes 2, differs from 2.5 and is refused; 3 passes.
      if (arg.kind != Value::Kind::Number || !fitsIn<int>(arg.number) ||
          arg.number != static_cast<double>(static_cast<int>(arg.number)))
        return wrong();
      return {};
    case MethodInfo::Arg::Float: return arg.kind == Value::Kind::Number && fitsIn<float>(arg.number) ? std::string() : wrong();
    case MethodInfo::Arg::String: return arg.kind == Value::Kind::String ? std::string() : wrong();
  }
  return wrong();
}

const FieldInfo* TypeInfo::field(std::string_view fieldName) const {
  for (auto& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view methodName) const {
  for (auto& m : methods)
    if (m.name == methodName) return &m;
  return nullptr;
}

TypeInfo* TypeRegistry::insert(TypeInfo info) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Checked before anything is stored, so a throw leaves the table as it was.
  if (r.byName.count(info.name)) throw std::logic_error("two component types registered as " + info.name);
  auto owned = std::make_unique<TypeInfo>(std::move(info));
  TypeInfo* p = owned.get();
  r.byName[p->name] = p;
  r.byType[p->type] = p;
  r.types.push_back(std::move(owned));
  return p;
}

const TypeInfo* TypeRegistry::find(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::find(const std::type_info& type) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byType.find(std::type_index(type));
  return it == r.byType.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<const TypeInfo*> out;
  // Copied under the lock, in order of registration; later additions do not appear in the returned
  // list.
  for (auto& t : r.types) out.push_back(t.get());
  return out;
}

std::string refTypeLabel(const std::type_info& type) {
  if (const TypeInfo* info = TypeRegistry::find(type)) return info->name;
  // GameObject is not a component and so is never registered; its namespace is dropped here for
  // messages.
  std::string name = demangledTypeName(type);
  return name == "engine::GameObject" ? "GameObject" : name;
}

namespace {
// One number of a vector or colour. Most are fine: a scene's build reads thousands, and
// the message is made only for one that is not.
bool fitsAsFloat(const Value& item) { return item.kind == Value::Kind::Number && fitsIn<float>(item.number); }
// What is wrong with an element that does not fit; it names the element, as "[1]: ...".
std::string floatElement(const Value& item, std::size_t i) {
  const std::string at = "[" + std::to_string(i) + "]: ";
  if (item.kind != Value::Kind::Number) return at + item.mismatch("a number");
  return at + item.describe() + " is out of range";
}
}  // namespace

std::string fieldMessage(std::string_view field, const std::string& err) {
  // An element's message already starts with its index: "size" and "[1]: must be above 0" join as
  // "size[1]: must be above 0", while other messages get a colon.
  return std::string(field) + (err.starts_with("[") ? "" : ": ") + err;
}

std::string positiveNumbers(const Value& v) {
  // Values that are not numbers pass, leaving the reader that runs after this rule to report the
  // wrong kind. The negated comparison also catches NaN.
  auto bad = [](const Value& n) { return n.kind == Value::Kind::Number && !(n.number > 0); };
  auto message = [](const Value& n) { return "must be above 0, got " + n.describe(); };
  if (v.kind != Value::Kind::Array) return bad(v) ? message(v) : std::string();
  for (std::size_t i = 0; i < v.items.size(); ++i)
    if (bad(v.items[i])) return "[" + std::to_string(i) + "]: " + message(v.items[i]);
  return {};
}

std::string floatsFrom(const Value& v, float* out, std::size_t n, std::string_view label) {
  if (v.kind != Value::Kind::Array || v.items.size() != n) return v.mismatch(std::string(label));
  // Every element is checked before the first is written, so a failure leaves `out` untouched.
  for (std::size_t i = 0; i < n; ++i)
    if (!fitsAsFloat(v.items[i])) return floatElement(v.items[i], i);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(v.items[i].number);
  return {};
}

Value floatsTo(const float* in, std::size_t n) {
  Value v = Value::makeArray();
  for (std::size_t i = 0; i < n; ++i) v.items.push_back(Value::makeNumber(in[i]));
  return v;
}

std::string ValueTraits<Color>::from(const Value& v, Color& out) {
  if (v.kind == Value::Kind::String && v.text.size() == 7 && v.text[0] == '#') {
    unsigned r, g, b;
    if (std::sscanf(v.text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
      // "#ff8000" gives 1, about 0.502 and 0, with alpha 1. Text that does not parse falls through
      // to the mismatch message at the end.
      out = Color{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
      return {};
    }
  }
  if (v.kind == Value::Kind::Array && (v.items.size() == 3 || v.items.size() == 4)) {
    Color c;
    // Indexing from r relies on the channels lying next to each other in r, g, b, a order. With
    // three elements, alpha keeps the value a new Color has.
    float* ch = &c.r;
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (!fitsAsFloat(v.items[i])) return floatElement(v.items[i], i);
      ch[i] = static_cast<float>(v.items[i].number);
    }
    out = c;
    return {};
  }
  return v.mismatch(label());
}

}  // namespace engine
