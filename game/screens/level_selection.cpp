#include "game/screens/level_selection.h"

namespace game {

int LevelSelection::SelectedLevel = 0;

}  // namespace game
