// Component descriptions: each type registers its name, fields and bindable methods once.
// The same description serves scene loading, the developer overlay and error messages.
//
//   struct Spinner : engine::Component {
//     float speed = 90;                // degrees per second
//     engine::Ref<engine::GameObject> target;
//     void Reverse() { speed = -speed; }
//     static void describe(engine::TypeBuilder<Spinner>& t) {
//       t.field("speed", &Spinner::speed).field("target", &Spinner::target).method("Reverse", &Spinner::Reverse);
//     }
//   };
//   engine::TypeRegistry::add<Spinner>("Spinner");
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

struct FieldInfo {
  using Setter = std::function<void(Component&)>;
  std::string name;
  std::string typeLabel;  // "number", "array of reference to GameObject", ... for messages
  // Returns an empty string, or what is wrong with the value ("expected a number, got text").
  std::function<std::string(Component&, const Value&)> set;
  std::function<Value(const Component&)> get;
  // For fields whose values read the same whatever else exists (numbers, text, vectors,
  // names from the field's own list): reads `value` once into `setter`, which then does to
  // any component of the type what set(c, value) would. "" or what is wrong with the value.
  // Empty where reading looks something up in the scene (references, bindings).
  std::function<std::string(const Value& value, Setter& setter)> prepare;
  // Set where reading finds a name in a table of content (materials, sounds): the table's
  // version. A setter prepared at one version serves while the table is at it still.
  std::uint64_t (*tableVersion)() = nullptr;
};

struct MethodInfo {
  enum class Arg { None, Int, Float, String };
  std::string name;
  Arg arg = Arg::None;
  // `arg` is null for methods without an argument; otherwise already checked against `arg`.
  std::function<void(Component&, const Value* arg)> invoke;
};
std::string_view argLabel(MethodInfo::Arg arg);

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<Component&(GameObject&)> addTo;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  const FieldInfo* field(std::string_view fieldName) const;
  const MethodInfo* method(std::string_view methodName) const;
};

class TypeRegistry {
 public:
  // Registers T (which has `static void describe(TypeBuilder<T>&)`) under `name`; a second
  // registration of the same type is ignored.
  template <class T>
  static void add(std::string name);
  static const TypeInfo* find(std::string_view name);
  static const TypeInfo* find(const std::type_info& type);
  static std::vector<const TypeInfo*> all();

 private:
  static TypeInfo* insert(TypeInfo info);
};

// Whether `n` converts to T without leaving its range; converting a number the type cannot
// hold is undefined, so such numbers are refused first. NaN fits nothing.
template <class T>
bool fitsIn(double n) {
  return n >= static_cast<double>(std::numeric_limits<T>::lowest()) && n <= static_cast<double>(std::numeric_limits<T>::max());
}

// Conversions between field types and scene values. Specialised for the supported types.
template <class T, class = void>
struct ValueTraits;

// Whether ValueTraits<T>::from depends on the value alone, so that one reading serves any
// number of components. Types that look names up (materials, sounds) are not.
template <class T>
struct SelfContainedValue : std::bool_constant<std::is_arithmetic_v<T>> {};

template <>
struct ValueTraits<bool> {
  static std::string label() { return "boolean"; }
  static std::string from(const Value& v, bool& out) {
    if (v.kind != Value::Kind::Bool) return v.mismatch(label());
    out = v.boolean;
    return {};
  }
  static Value to(bool b) { return Value::makeBool(b); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static std::string label() { return std::is_integral_v<T> ? "whole number" : "number"; }
  static std::string from(const Value& v, T& out) {
    if (v.kind != Value::Kind::Number) return v.mismatch(label());
    if (!fitsIn<T>(v.number)) return v.describe() + " is out of range";
    if constexpr (std::is_integral_v<T>) {
      if (v.number != static_cast<double>(static_cast<long long>(v.number))) return "expected a whole number, got " + v.describe();
    }
    out = static_cast<T>(v.number);
    return {};
  }
  static Value to(T n) { return Value::makeNumber(static_cast<double>(n)); }
};

template <>
struct ValueTraits<std::string> {
  static std::string label() { return "text"; }
  static std::string from(const Value& v, std::string& out) {
    if (v.kind != Value::Kind::String) return v.mismatch(label());
    out = v.text;
    return {};
  }
  static Value to(const std::string& s) { return Value::makeString(s); }
};

// "size[1]: ..." for an element's problem, "mass: ..." for the whole field's.
std::string fieldMessage(std::string_view field, const std::string& err);
// "" when the number, or each number of the array, is above zero.
std::string positiveNumbers(const Value& v);

std::string floatsFrom(const Value& v, float* out, std::size_t n, std::string_view label);
Value floatsTo(const float* in, std::size_t n);

template <>
struct ValueTraits<Vec2> {
  static constexpr std::string_view kLabel = "[x, y]";
  static std::string label() { return std::string(kLabel); }
  static std::string from(const Value& v, Vec2& out) { return floatsFrom(v, &out.x, 2, kLabel); }
  static Value to(const Vec2& p) { return floatsTo(&p.x, 2); }
};
template <>
struct ValueTraits<Vec3> {
  static constexpr std::string_view kLabel = "[x, y, z]";
  static std::string label() { return std::string(kLabel); }
  static std::string from(const Value& v, Vec3& out) { return floatsFrom(v, &out.x, 3, kLabel); }
  static Value to(const Vec3& p) { return floatsTo(&p.x, 3); }
};
template <>
struct ValueTraits<Color> {
  static std::string label() { return "[r, g, b] or [r, g, b, a] (0..1) or \"#rrggbb\""; }
  static std::string from(const Value& v, Color& out);
  static Value to(const Color& c) { return floatsTo(&c.r, 4); }
};
template <>
struct SelfContainedValue<std::string> : std::true_type {};
template <>
struct SelfContainedValue<Vec2> : std::true_type {};
template <>
struct SelfContainedValue<Vec3> : std::true_type {};
template <>
struct SelfContainedValue<Color> : std::true_type {};
template <class T>
struct SelfContainedValue<std::vector<T>> : SelfContainedValue<T> {};

// Whether ValueTraits<T>::from finds the value by name in a table of content, and then
// `version()` of that table, which changes whenever the table does: a reading serves any
// number of components while the version stays the same.
template <class T>
struct LookedUpValue : std::false_type {};

template <class T>
struct ValueTraits<std::vector<T>> {
  static std::string label() { return "array of " + ValueTraits<T>::label(); }
  static std::string from(const Value& v, std::vector<T>& out) {
    if (v.kind != Value::Kind::Array) return v.mismatch(label());
    std::vector<T> items(v.items.size());
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      std::string err = ValueTraits<T>::from(v.items[i], items[i]);
      if (!err.empty()) return "item " + std::to_string(i) + ": " + err;
    }
    out = std::move(items);
    return {};
  }
  static Value to(const std::vector<T>& in) {
    Value v = Value::makeArray();
    for (auto& x : in) v.items.push_back(ValueTraits<T>::to(x));
    return v;
  }
};

std::string refTypeLabel(const std::type_info& type);

template <class T>
struct ValueTraits<Ref<T>> {
  static std::string label() { return "reference to " + refTypeLabel(typeid(T)); }
  static std::string from(const Value& v, Ref<T>& out) {
    if (v.kind == Value::Kind::Null) {
      out.reset();
      return {};
    }
    if (v.kind != Value::Kind::Ref || !v.ref) return v.mismatch(label());
    if (T* direct = dynamic_cast<T*>(v.ref)) {
      out = Ref<T>(direct);
      return {};
    }
    // An object given where a component is wanted stands for that object's component.
    if constexpr (std::is_base_of_v<Component, T>) {
      if (auto* obj = dynamic_cast<GameObject*>(v.ref)) {
        if (T* c = obj->getComponent<T>()) {
          out = Ref<T>(c);
          return {};
        }
        return "object \"" + obj->path() + "\" has no " + refTypeLabel(typeid(T));
      }
    }
    if constexpr (std::is_same_v<T, GameObject>) {
      if (auto* c = dynamic_cast<Component*>(v.ref)) {
        out = Ref<T>(&c->gameObject());
        return {};
      }
    }
    return "the referenced " + v.describe() + " is not a " + refTypeLabel(typeid(T));
  }
  static Value to(const Ref<T>& r) { return r ? Value::makeRef(r.get()) : Value{}; }
};

template <class... Args>
struct ValueTraits<Event<Args...>> {
  static std::string label() { return "binding {\"call\": \"@Path:Type.Method\", \"arg\": ...} or an array of them"; }
  static std::string from(const Value& v, Event<Args...>& out);
  static Value to(const Event<Args...>& e) {
    Value v = Value::makeArray();
    v.items.resize(e.size());
    return v;
  }
};

// Turns one argument to a bound method into a Value ("" on success) for the event forms.
std::string checkArg(const MethodInfo& method, const Value& arg);
template <class A>
Value eventArgValue(const A& a) {
  if constexpr (std::is_arithmetic_v<A>) return Value::makeNumber(static_cast<double>(a));
  else if constexpr (std::is_convertible_v<A, std::string>) return Value::makeString(std::string(a));
  else return Value{};
}

namespace detail {
// Adds the handler of one resolved binding to `made`; "" or what is wrong with it.
template <class... Args>
std::string bindOne(const Invocation& call, Event<Args...>& made) {
  const MethodInfo* method = call.method;
  Ref<Component> target(call.target);
  // The handlers hold the target bare: the event runs a bound handler only while the Ref it
  // keeps beside it says the target lives, and two pointers fit in the handler itself
  // where a Ref would have it made on the heap.
  Component* bound = call.target;
  if (method->arg == MethodInfo::Arg::None) {
    if (!call.args.empty()) return "method " + method->name + " takes no argument";
    made.add([bound, method](Args...) { method->invoke(*bound, nullptr); }, target, method->name, std::nullopt,
             call.targetLabel);
  } else if (!call.args.empty()) {
    std::string err = checkArg(*method, call.args.front());
    if (!err.empty()) return err;
    Value arg = call.args.front();
    made.add([bound, method, arg](Args...) { method->invoke(*bound, &arg); }, target, method->name, arg,
             call.targetLabel);
  } else if constexpr (sizeof...(Args) == 1) {
    // No fixed argument: the event's own value goes to the method.
    made.add(
        [bound, method](Args... a) {
          Value arg = eventArgValue(a...);
          if (!checkArg(*method, arg).empty()) throw std::invalid_argument("the event's value does not fit " + method->name);
          method->invoke(*bound, &arg);
        },
        target, method->name, std::nullopt, call.targetLabel);
  } else {
    return "method " + method->name + " takes " + std::string(argLabel(method->arg)) + " argument; give \"arg\"";
  }
  return {};
}
}  // namespace detail

template <class... Args>
std::string ValueTraits<Event<Args...>>::from(const Value& v, Event<Args...>& out) {
  Event<Args...> made;
  // A single binding stands for a list of one.
  if (v.kind == Value::Kind::Call) {
    if (!v.call) return "item 0: " + v.mismatch("binding");
    if (std::string err = detail::bindOne(*v.call, made); !err.empty()) return err;
    out = std::move(made);
    return {};
  }
  if (v.kind != Value::Kind::Array) return v.mismatch(label());
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    const Value& item = v.items[i];
    if (item.kind != Value::Kind::Call || !item.call) return "item " + std::to_string(i) + ": " + item.mismatch("binding");
    if (std::string err = detail::bindOne(*item.call, made); !err.empty()) return err;
  }
  out = std::move(made);
  return {};
}

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F>
  TypeBuilder& field(std::string name, F T::*member) {
    FieldInfo info{
        std::move(name), ValueTraits<F>::label(),
        [member](Component& c, const Value& v) { return ValueTraits<F>::from(v, static_cast<T&>(c).*member); },
        [member](const Component& c) { return ValueTraits<F>::to(static_cast<const T&>(c).*member); }, nullptr};
    if constexpr (SelfContainedValue<F>::value || LookedUpValue<F>::value)
      info.prepare = preparing(member, [](const Value& v, F& out) { return ValueTraits<F>::from(v, out); });
    if constexpr (LookedUpValue<F>::value) info.tableVersion = &LookedUpValue<F>::version;
    info_.fields.push_back(std::move(info));
    return *this;
  }

  // An enum field written by name in scene files.
  template <class E>
  TypeBuilder& field(std::string name, E T::*member, std::vector<std::pair<std::string, E>> names) {
    std::string label = "one of";
    for (auto& [n, value] : names) label += " \"" + n + "\"";
    auto table = std::make_shared<std::vector<std::pair<std::string, E>>>(std::move(names));
    auto read = [table, label](const Value& v, E& out) -> std::string {
      if (v.kind == Value::Kind::String)
        for (auto& [n, value] : *table)
          if (n == v.text) {
            out = value;
            return {};
          }
      return "expected " + label + ", got " + v.describe();
    };
    info_.fields.push_back(FieldInfo{
        std::move(name), label,
        [member, read](Component& c, const Value& v) { return read(v, static_cast<T&>(c).*member); },
        [member, table](const Component& c) {
          for (auto& [n, value] : *table)
            if (value == static_cast<const T&>(c).*member) return Value::makeString(n);
          return Value{};
        },
        preparing(member, read)});
    return *this;
  }

  // A field read and written through member functions, for values whose change has effects.
  template <class G, class S>
  TypeBuilder& property(std::string name, G (T::*getter)() const, void (T::*setter)(S)) {
    using F = std::remove_cvref_t<G>;
    FieldInfo info{std::move(name), ValueTraits<F>::label(),
                   [setter](Component& c, const Value& v) {
                     F value{};
                     std::string err = ValueTraits<F>::from(v, value);
                     if (err.empty()) (static_cast<T&>(c).*setter)(value);
                     return err;
                   },
                   [getter](const Component& c) { return ValueTraits<F>::to((static_cast<const T&>(c).*getter)()); },
                   nullptr};
    if constexpr (SelfContainedValue<F>::value)
      info.prepare = [setter](const Value& v, FieldInfo::Setter& out) {
        F value{};
        std::string err = ValueTraits<F>::from(v, value);
        if (err.empty())
          out = [setter, value](Component& c) {
            F given = value;  // each call gets its own, as each set made one
            (static_cast<T&>(c).*setter)(given);
          };
        return err;
      };
    info_.fields.push_back(std::move(info));
    return *this;
  }

  TypeBuilder& method(std::string name, void (T::*m)()) {
    info_.methods.push_back(
        MethodInfo{std::move(name), MethodInfo::Arg::None, [m](Component& c, const Value*) { (static_cast<T&>(c).*m)(); }});
    return *this;
  }
  template <class A>
  TypeBuilder& method(std::string name, void (T::*m)(A)) {
    using P = std::remove_cvref_t<A>;
    MethodInfo::Arg kind;
    if constexpr (std::is_same_v<P, std::string>) kind = MethodInfo::Arg::String;
    else if constexpr (std::is_integral_v<P>) kind = MethodInfo::Arg::Int;
    else {
      static_assert(std::is_floating_point_v<P>, "bindable methods take an int, float or string");
      kind = MethodInfo::Arg::Float;
    }
    info_.methods.push_back(MethodInfo{std::move(name), kind, [m](Component& c, const Value* v) {
                                         if constexpr (std::is_same_v<P, std::string>) (static_cast<T&>(c).*m)(v->text);
                                         else (static_cast<T&>(c).*m)(static_cast<P>(v->number));
                                       }});
    return *this;
  }

  // The field added last takes only numbers above zero (in every element, for vectors):
  // masses, sizes, radii.
  TypeBuilder& positive() { return check(positiveNumbers); }
  // The field added last also has to pass `rule` ("" or what is wrong with the value). The
  // rule judges the value alone: a reading prepared ahead is judged once.
  TypeBuilder& check(std::function<std::string(const Value&)> rule) {
    FieldInfo& field = info_.fields.back();
    field.set = [inner = std::move(field.set), rule](Component& c, const Value& v) {
      std::string err = rule(v);
      return err.empty() ? inner(c, v) : err;
    };
    if (field.prepare)
      field.prepare = [inner = std::move(field.prepare), rule](const Value& v, FieldInfo::Setter& setter) {
        std::string err = rule(v);
        return err.empty() ? inner(v, setter) : err;
      };
    return *this;
  }

  // Takes over the fields and methods of a registered base type.
  template <class B>
  TypeBuilder& base() {
    static_assert(std::is_base_of_v<B, T>);
    const TypeInfo* b = TypeRegistry::find(typeid(B));
    if (!b) throw std::logic_error("register " + demangledTypeName(typeid(B)) + " before " + info_.name);
    info_.fields.insert(info_.fields.end(), b->fields.begin(), b->fields.end());
    info_.methods.insert(info_.methods.end(), b->methods.begin(), b->methods.end());
    return *this;
  }

 private:
  // A FieldInfo::prepare that reads a value with `read`, as set does, into a setter of `member`.
  template <class F, class Read>
  static auto preparing(F T::*member, Read read) {
    return [member, read](const Value& v, FieldInfo::Setter& setter) -> std::string {
      F value{};
      std::string err = read(v, value);
      if (err.empty()) setter = [member, value](Component& c) { static_cast<T&>(c).*member = value; };
      return err;
    };
  }

  TypeInfo& info_;
};

template <class T>
void TypeRegistry::add(std::string name) {
  static_assert(std::is_base_of_v<Component, T>);
  if (find(typeid(T))) return;
  TypeInfo info;
  info.name = std::move(name);
  info.type = typeid(T);
  info.addTo = [](GameObject& o) -> Component& { return o.addComponent<T>(); };
  TypeBuilder<T> builder(info);
  T::describe(builder);
  insert(std::move(info));
}

}  // namespace engine
