// The gameplay scene's registry: the objects and widgets the gameplay components share,
// and the start-up that picks the level slot to play.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"

namespace game {

class GamePlayReferences : public engine::Component {
 public:
  static constexpr int kLevelsPerMachine = 5;

  // The registry of the loaded gameplay scene; written only by its creation step.
  static engine::Ref<GamePlayReferences> Instance;

  // One entry per level slot, five per machine, in slot order.
  std::vector<engine::Ref<engine::GameObject>> Players;    // drivable machine
  std::vector<engine::Ref<engine::GameObject>> PlayerPos;  // start-pose marker
  std::vector<engine::Ref<engine::GameObject>> Levels;     // level root
  engine::Ref<engine::GameObject> freeLookCamera;
  engine::Ref<engine::ui::Canvas> controls;
  engine::Ref<engine::GameObject> levelComplete;
  engine::Ref<engine::GameObject> lastLevelComplete;
  engine::Ref<engine::GameObject> levelFailed;
  engine::Ref<engine::GameObject> pausePanel;
  engine::Ref<engine::GameObject> rateUsPanel;
  engine::Ref<engine::GameObject> watchAd;
  engine::Ref<engine::GameObject> watchAdRevive;
  engine::Ref<engine::GameObject> noInternet;
  engine::Ref<engine::GameObject> storyPanel;
  engine::Ref<engine::GameObject> menuLoadScreen;
  engine::Ref<engine::GameObject> restartLoadScreen;
  engine::Ref<engine::ui::Button> changeController;
  std::string steering;  // picture names of the two control-scheme icons
  std::string arrows;
  engine::Ref<engine::ui::Text> taskText;
  engine::Ref<engine::ui::Canvas> miniMap;
  engine::Ref<engine::GameObject> swipeImage;
  engine::Ref<engine::GameObject> drvControls;
  // Set at start-up: the machine of the current slot, and the slot.
  engine::Ref<engine::GameObject> Player;
  int sl = 0;

  // Slot of machine `machine` (from 0) and level `level` (1 to 5): levels 1 to 5 of
  // machine 0 are slots 0 to 4, those of machine 1 slots 5 to 9, and so on.
  static int levelSlot(int machine, int level);

  void onCreate() override;
  void onStart() override;

  static void describe(engine::TypeBuilder<GamePlayReferences>& t);
};

}  // namespace game
