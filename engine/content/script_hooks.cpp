/*
 * Keeps one process-wide table of named callbacks through which a script's set-up values,
 * run-start resets and sound names reach code registered from elsewhere. Registration and lookup
 * both take the table's mutex, but callbacks are copied out and run after it is released. Register
 * before use: an unknown value name or an unset sound lookup yields an error text.
 */
#include "engine/content/script_hooks.h"

#include <map>
#include <mutex>
#include <vector>

namespace engine::content {
namespace {
struct Hooks {
  std::mutex mutex;
  std::map<std::string, ScriptHooks::Setter> setters;
  ScriptHooks::SoundLookup sounds;
  // A vector, not a map, so resets run in the order their names were first registered.
  std::vector<std::pair<std::string, std::function<void()>>> resets;
};
Hooks& hooks() {
  static Hooks h;
  return h;
}
}  // namespace

void ScriptHooks::setValue(const std::string& name, Setter setter) {
  std::lock_guard lock(hooks().mutex);
  hooks().setters[name] = std::move(setter);
}

std::string ScriptHooks::apply(const std::string& name, const Value& value) {
  Setter setter;
  {
    std::lock_guard lock(hooks().mutex);
    auto it = hooks().setters.find(name);
    if (it == hooks().setters.end()) {
      std::string known;
      for (auto& [n, s] : hooks().setters) known += (known.empty() ? "" : ", ") + n;
      return "no set-up value \"" + name + "\" (" +
             (known.empty() ? "none are registered" : "known: " + known) + ")";
    }
    // Copied so the setter can itself call ScriptHooks; the mutex is not recursive, and calling
    // under it would deadlock.
    setter = it->second;
  }
  try {
    setter(value);
  } catch (const std::exception& e) {
    return "\"" + name + "\" cannot take " + value.describe() + ": " + e.what();
  }
  return {};
}

void ScriptHooks::atRunStart(const std::string& name, std::function<void()> reset) {
  std::lock_guard lock(hooks().mutex);
  for (auto& [taken, existing] : hooks().resets)
    if (taken == name) {
      // Replaced in place: registering A, B, then A again still runs A first, once.
      existing = std::move(reset);
      return;
    }
  hooks().resets.emplace_back(name, std::move(reset));
}

void ScriptHooks::startRun() {
  std::vector<std::pair<std::string, std::function<void()>>> resets;
  {
    std::lock_guard lock(hooks().mutex);
    // A reset registered while these run waits for the next startRun.
    resets = hooks().resets;
  }
  for (auto& [name, reset] : resets) reset();
}

void ScriptHooks::setSoundLookup(SoundLookup lookup) {
  std::lock_guard lock(hooks().mutex);
  hooks().sounds = std::move(lookup);
}

audio::Source* ScriptHooks::findSound(const std::string& name, std::string& error) {
  SoundLookup lookup;
  {
    std::lock_guard lock(hooks().mutex);
    lookup = hooks().sounds;
  }
  if (!lookup) {
    error = "no named sounds are registered (the game registers its sound controller's)";
    return nullptr;
  }
  try {
    // The lookup returns a reference, so it reports an unknown name by throwing; error stays
    // untouched on success.
    return &lookup(name);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace engine::content
