// Types the current level's story into the story panel's label, one character at a time
// in real time, so it types itself while the game is frozen; anew each time it is shown.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class BookReadingScript : public engine::Component {
 public:
  // One story per level slot.
  std::vector<std::string> story = std::vector<std::string>(19, "Link the container trailer and supply it.");
  // Real seconds before typing starts, and after each character.
  float waitTime1 = 0.1f;
  float waitTime2 = 0.05f;

  void onEnable() override;

  static void describe(engine::TypeBuilder<BookReadingScript>& t);

 private:
  engine::Routine typing();

  // The slot whose story is being typed.
  int i = 0;
};

}  // namespace game
