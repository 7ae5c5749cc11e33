// Level selection. Only the process-wide choice exists so far; the screen itself is built
// on top of it.
#pragma once

namespace game {

class LevelSelection {
 public:
  // The level being played, 1 to 5; 0 until level selection sets it. Lives for the whole
  // process, so the gameplay scene finds it after every load.
  static int SelectedLevel;
};

}  // namespace game
