/*
 * Enters the front-end components in the type registry by name and installs the SelectedLevel
 * hook, which checks a script's value before storing it in LevelSelection's static field.
 */
#include "game/screens/register.h"

#include <stdexcept>
#include <string>

#include "engine/content/script_hooks.h"
#include "engine/core/describe.h"
#include "engine/core/value.h"
#include "game/screens/level_selection.h"
#include "game/screens/load_screen.h"
#include "game/screens/machine_selection.h"
#include "game/screens/menu_buttons.h"

namespace game {

void registerScreenTypes() {
  engine::TypeRegistry::add<LoadScreen>("LoadScreen");
  engine::TypeRegistry::add<MenuButtons>("MenuButtons");
  engine::TypeRegistry::add<machineSelection>("machineSelection");
  engine::TypeRegistry::add<scaleImage>("scaleImage");
  engine::TypeRegistry::add<changeRenderer>("changeRenderer");
  engine::TypeRegistry::add<LevelSelection>("LevelSelection");
  engine::content::ScriptHooks::setValue("SelectedLevel", [](const engine::Value& v) {
    // The kind is tested first, so number is read only from a numeric value. Comparing with the
    // int cast refuses fractions: 3 passes, 2.5 fails because it casts to 2, and 6 fails the
    // range.
    bool wholeLevel = v.kind == engine::Value::Kind::Number && v.number == static_cast<int>(v.number) && v.number >= 1 &&
                      v.number <= 5;
    if (!wholeLevel) throw std::invalid_argument("expected a level from 1 to 5, got " + v.describe());
    LevelSelection::SelectedLevel = static_cast<int>(v.number);
  });
}

}  // namespace game
