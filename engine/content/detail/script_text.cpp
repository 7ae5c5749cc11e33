/*
 * Turns a value into text by its kind, recursing through arrays; the runner also compares this
 * text to match references in field expectations, so its format decides results as well as
 * messages.
 */
#include "engine/content/detail/script_text.h"

#include <cstdio>

#include "engine/core/describe.h"
#include "engine/core/game_object.h"

namespace engine::content::detail {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

std::string number(double n) {
  // As a stream writes a double by default (six significant digits), without making one.
  char buf[32];
  // Six digits make 1234567 come out as 1.23457e+06, so two different numbers can read the same.
  std::snprintf(buf, sizeof buf, "%g", n);
  return buf;
}

std::string vector3(Vec3 v) { return "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]"; }

std::string written(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return v.boolean ? "true" : "false";
    case Value::Kind::Number: return number(v.number);
    case Value::Kind::String: return inQuotes(v.text);
    case Value::Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + written(v.items[i]);
      return out + "]";
    }
    case Value::Kind::Ref:
      // A null reference fails both casts and ends at describe().
      if (auto* o = dynamic_cast<GameObject*>(v.ref)) return inQuotes("@" + o->path());
      if (auto* c = dynamic_cast<Component*>(v.ref)) {
        // Through this reference typeid gives the runtime type, so the label names the derived
        // component rather than Component.
        const Component& component = *c;
        return inQuotes("@" + c->gameObject().path() + ":" + refTypeLabel(typeid(component)));
      }
      return v.describe();
    case Value::Kind::Call: return v.describe();
  }
  return v.describe();
}

}  // namespace engine::content::detail
