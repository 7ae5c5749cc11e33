// What game code lets scripts reach, since the game comes after this module: it registers
// what it knows and the runner calls it by name.
//
// - Named set-up values given before the first scene loads ("SelectedLevel"):
//     engine::content::ScriptHooks::setValue("SelectedLevel", [](const engine::Value& v) {
//       game::Level::selected = static_cast<int>(v.number);
//     });
// - Process-wide values a fresh start of the game has (a completion count back to 0), put
//   back at the start of every run, so runs in one process do not see each other's:
//     engine::content::ScriptHooks::atRunStart("levelCompCount", [] { game::GamePlayManager::levelCompCount = 0; });
// - Named sound sources ("levelCompleteSound") for expectPlaying: one lookup, which throws
//   std::invalid_argument saying why when a name finds no source.
#pragma once

#include <functional>
#include <string>

#include "engine/core/value.h"

namespace engine::audio {
class Source;
}

namespace engine::content {

class ScriptHooks {
 public:
  // A setter throws std::invalid_argument for a value it cannot take.
  using Setter = std::function<void(const Value&)>;
  static void setValue(const std::string& name, Setter setter);
  // Calls the setter named; "" when it ran, else what went wrong.
  static std::string apply(const std::string& name, const Value& value);

  // Called, in the order first added, at the start of every headless run before its
  // set-up; adding one under a name already taken replaces it, so registering twice is safe.
  static void atRunStart(const std::string& name, std::function<void()> reset);
  static void startRun();

  using SoundLookup = std::function<audio::Source&(const std::string& name)>;
  static void setSoundLookup(SoundLookup lookup);
  // The source of that name; nullptr with `error` set when there is none.
  static audio::Source* findSound(const std::string& name, std::string& error);
};

}  // namespace engine::content
