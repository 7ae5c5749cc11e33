// A list of handlers that buttons, sliders and other widgets call; scene files bind
// component methods to them by name, code may add functions.
#pragma once

#include <exception>
#include <functional>
#include <memory>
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
// Writes the error line of a handler that failed: `where` is the component the line names
// (nullptr for none), `hook` what was running.
void reportHandlerError(const Component* where, std::string_view hook, std::exception_ptr error);
// "Spinner.Reverse on "Root/Arm"" for a handler bound to a live component.
std::string describeTarget(const Component& target, std::string_view method);
}  // namespace detail

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  // `owner` and `name` place the event in error lines, "Root/Kid [Button] onClick: …", for
  // handlers added in code and for bound handlers whose target has gone. The place belongs
  // to the member: copies and assignments carry the handlers only.
  Event(const Component* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  Event(const Event& other) : entries_(other.entries_) {}
  Event& operator=(const Event& other) {
    entries_ = other.entries_;
    return *this;
  }
  Event& operator=(Event&& other) noexcept {
    entries_ = std::move(other.entries_);
    return *this;
  }

  // `target` and `name` name a handler bound to a component method; a handler whose
  // target is gone is reported instead of run. `arg` is the fixed argument a scene file
  // bound, kept so that content checks can read what a button passes. `label` names the
  // target in that report; null, it is made from the target now.
  void add(Handler handler, Ref<Component> target = {}, std::string name = {}, std::optional<Value> arg = std::nullopt,
           std::shared_ptr<const std::string> label = nullptr) {
    // Read before the move below empties `target`.
    const bool hasTarget = static_cast<bool>(target);
    if (!hasTarget) label.reset();
    else if (!label) label = std::make_shared<const std::string>(detail::describeTarget(*target.get(), name));
    Entry entry{std::move(handler), std::move(target), hasTarget, std::move(name), std::move(label), std::move(arg)};
    // A list that no copy of the event shares, and no pass of invoke holds, takes the
    // handler in place; a shared one is copied first, so the others keep what they had.
    if (entries_ && entries_.use_count() == 1) {
      entries_->push_back(std::move(entry));
      return;
    }
    // From the objects' free lists: a level's build binds thousands of widget events, and
    // the heap took longer over their lists than over anything else a binding does.
    auto next = std::allocate_shared<Entries>(detail::ObjectAllocator<Entries>{});
    if (entries_) {
      next->reserve(entries_->size() + 1);
      next->assign(entries_->begin(), entries_->end());
    }
    next->push_back(std::move(entry));
    entries_ = std::move(next);
  }
  void clear() { entries_.reset(); }
  // One handler as bound: its target (null for a plain function), its method, its fixed argument.
  struct Bound {
    const Component* target;
    std::string name;
    std::optional<Value> arg;
  };
  std::vector<Bound> bindings() const {
    std::vector<Bound> out;
    if (entries_)
      for (auto& e : *entries_) out.push_back(Bound{e.target.get(), e.name, e.arg});
    return out;
  }
  std::size_t size() const { return entries_ ? entries_->size() : 0; }
  bool empty() const { return size() == 0; }

  // Calls every handler in order; one that throws is reported and the rest still run.
  void invoke(Args... args) const {
    // Held so that a handler may rebind or clear the event while this pass goes on; the
    // handlers are never copied.
    std::shared_ptr<const Entries> held = entries_;
    if (!held) return;
    for (const Entry& e : *held) {
      const Component* target = e.target.get();
      if (e.hasTarget && !target) {
        report(owner_, ownerHook(e), std::make_exception_ptr(MissingReference(
                                         *e.targetLabel + " cannot run: it has been destroyed")));
        continue;
      }
      try {
        e.handler(args...);
      } catch (...) {
        if (target) report(target, e.name, std::current_exception());
        else report(owner_, ownerHook(e), std::current_exception());
      }
    }
  }

 private:
  struct Entry {
    Handler handler;
    Ref<Component> target;
    bool hasTarget;
    std::string name;         // the bound method
    // What it was bound to, for when it is gone; set whenever hasTarget is.
    std::shared_ptr<const std::string> targetLabel;
    std::optional<Value> arg;
  };
  std::string_view ownerHook(const Entry& e) const {
    if (owner_) return name_;
    return e.name.empty() ? std::string_view("event handler") : std::string_view(e.name);
  }
  static void report(const Component* where, std::string_view hook, std::exception_ptr error) {
    detail::reportHandlerError(where, hook, std::move(error));
  }

  using Entries = std::vector<Entry, detail::ObjectAllocator<Entry>>;
  std::shared_ptr<Entries> entries_;
  const Component* owner_ = nullptr;
  std::string name_;
};

}  // namespace engine
