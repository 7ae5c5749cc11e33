// A list of handlers that buttons, sliders and other widgets call; scene files bind
// component methods to them by name, code may add functions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

class Component;

namespace detail {
// Runs `f` inside the engine's error containment, naming `target` and `hook` on error.
void invokeGuarded(const Component* target, std::string_view hook, const std::function<void()>& f);
}

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // `target` and `name` name the handler in error lines; a handler whose target is gone
  // reports a missing reference instead of running. `arg` is the fixed argument a scene
  // file bound, kept so that content checks can read what a button passes.
  void add(Handler handler, Ref<Component> target = {}, std::string name = "event handler",
           std::optional<Value> arg = std::nullopt) {
    // Read before the move below empties `target`.
    const bool hasTarget = static_cast<bool>(target);
    entries_.push_back(Entry{std::move(handler), std::move(target), hasTarget, std::move(name), std::move(arg)});
  }
  // One handler as bound: its target (null for a plain function), its name, its fixed argument.
  struct Bound {
    const Component* target;
    const std::string& name;
    const std::optional<Value>& arg;
  };
  std::vector<Bound> bindings() const {
    std::vector<Bound> out;
    for (auto& e : entries_) out.push_back(Bound{e.target.get(), e.name, e.arg});
    return out;
  }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Calls every handler in order; one that throws is reported and the rest still run.
  void invoke(Args... args) const {
    auto snapshot = entries_;  // a handler may rebind the event
    for (auto& e : snapshot) {
      const Component* target = e.target.get();
      detail::invokeGuarded(target, e.name, [&] {
        if (e.hasTarget) (void)*e.target;  // throws MissingReference when the target is gone
        e.handler(args...);
      });
    }
  }

 private:
  struct Entry {
    Handler handler;
    Ref<Component> target;
    bool hasTarget;
    std::string name;
    std::optional<Value> arg;
  };
  std::vector<Entry> entries_;
};

}  // namespace engine
