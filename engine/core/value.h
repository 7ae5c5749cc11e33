// A field value as read from a scene file, with references already resolved to objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Object;
class Component;
struct MethodInfo;
struct Value;

// A resolved binding: a method of a component, with its fixed argument when one is given.
struct Invocation {
  Component* target = nullptr;
  const MethodInfo* method = nullptr;
  std::vector<Value> args;  // empty, or the one fixed argument
  // How error lines name the bound method once its target is gone ("Type.Method on
  // \"Path\""); null: made from the target when the binding is made. A scene build that
  // repeats an earlier one knows it already, and every build's bindings share it.
  std::shared_ptr<const std::string> targetLabel;
};

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Ref, Call };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  Object* ref = nullptr;  // a GameObject or a Component
  std::shared_ptr<Invocation> call;

  static Value makeBool(bool b) { Value v; v.kind = Kind::Bool; v.boolean = b; return v; }
  static Value makeNumber(double n) { Value v; v.kind = Kind::Number; v.number = n; return v; }
  static Value makeString(std::string s) { Value v; v.kind = Kind::String; v.text = std::move(s); return v; }
  static Value makeArray() { Value v; v.kind = Kind::Array; return v; }
  static Value makeRef(Object* o) { Value v; v.kind = Kind::Ref; v.ref = o; return v; }

  // "a number (3)", "text \"abc\"", "an array of 2", ... for error messages.
  std::string describe() const;
  // "expected <wanted>, got <describe()>".
  std::string mismatch(const std::string& wanted) const { return "expected " + wanted + ", got " + describe(); }
};

}  // namespace engine
