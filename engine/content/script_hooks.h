// Named set-up values that game code lets scripts give before the first scene loads
// ("SelectedLevel", "SelectedMachine"): the game comes after this module, so it registers
// what it knows and the runner calls it by name.
//
//   engine::content::ScriptHooks::setValue("SelectedLevel", [](const engine::Value& v) {
//     game::Level::selected = static_cast<int>(v.number);
//   });
#pragma once

#include <functional>
#include <string>

#include "engine/core/value.h"

namespace engine::content {

class ScriptHooks {
 public:
  // A setter throws std::invalid_argument for a value it cannot take.
  using Setter = std::function<void(const Value&)>;
  static void setValue(const std::string& name, Setter setter);
  // Calls the setter named; "" when it ran, else what went wrong.
  static std::string apply(const std::string& name, const Value& value);
};

}  // namespace engine::content
