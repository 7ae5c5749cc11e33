#include "game/level/game_play_references.h"

#include <stdexcept>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "game/screens/level_selection.h"
#include "game/store/saved_state.h"

namespace game {

engine::Ref<GamePlayReferences> GamePlayReferences::Instance;

int GamePlayReferences::levelSlot(int machine, int level) {
  return machine >= 1 ? kLevelsPerMachine * machine + level - 1 : level - 1;
}

namespace {
// The slot comes from the stored machine and the selected level (0 when the scene is
// started without level selection); the error says which slot the scene lacks. A machine
// whose levels are not in the game yet has empty (null) entries in its slots.
template <typename T>
T& slotEntry(std::vector<T>& list, const char* field, int slot) {
  if (slot < 0 || slot >= static_cast<int>(list.size()))
    throw std::out_of_range("level slot " + std::to_string(slot) + " is outside " + field + " (" +
                            std::to_string(list.size()) + " entries)");
  T& entry = list[static_cast<std::size_t>(slot)];
  if (!entry) throw std::out_of_range("level slot " + std::to_string(slot) + " is empty in " + field);
  return entry;
}

void placeAt(engine::GameObject& object, const engine::GameObject& marker) {
  object.transform().setPosition(marker.transform().position());
  object.transform().setEulerAngles(marker.transform().eulerAngles());
}
}  // namespace

void GamePlayReferences::onCreate() {
  Instance = this;
  engine::Time::setTimeScale(1);
  int machine = _SavedState::getPlayer();
  sl = levelSlot(machine, LevelSelection::SelectedLevel);
  Player = slotEntry(Players, "Players", sl);
  // Only the chosen level's sequencer may come to life, so every root goes off first.
  for (auto& level : Levels)
    if (level) level->setActive(false);
}

void GamePlayReferences::onStart() {
  // The level's sequencer is created inside this call and starts right after this step.
  slotEntry(Levels, "Levels", sl)->setActive(true);
  const engine::GameObject& marker = *slotEntry(PlayerPos, "PlayerPos", sl);
  placeAt(*freeLookCamera, marker);
  freeLookCamera->setActive(true);
  placeAt(*Player, marker);
  Player->setActive(true);
  storyPanel->setActive(true);
  engine::Time::setTimeScale(0);
}

void GamePlayReferences::describe(engine::TypeBuilder<GamePlayReferences>& t) {
  t.field("Players", &GamePlayReferences::Players)
      .field("PlayerPos", &GamePlayReferences::PlayerPos)
      .field("Levels", &GamePlayReferences::Levels)
      .field("freeLookCamera", &GamePlayReferences::freeLookCamera)
      .field("controls", &GamePlayReferences::controls)
      .field("levelComplete", &GamePlayReferences::levelComplete)
      .field("lastLevelComplete", &GamePlayReferences::lastLevelComplete)
      .field("levelFailed", &GamePlayReferences::levelFailed)
      .field("pausePanel", &GamePlayReferences::pausePanel)
      .field("rateUsPanel", &GamePlayReferences::rateUsPanel)
      .field("watchAd", &GamePlayReferences::watchAd)
      .field("watchAdRevive", &GamePlayReferences::watchAdRevive)
      .field("noInternet", &GamePlayReferences::noInternet)
      .field("storyPanel", &GamePlayReferences::storyPanel)
      .field("menuLoadScreen", &GamePlayReferences::menuLoadScreen)
      .field("restartLoadScreen", &GamePlayReferences::restartLoadScreen)
      .field("changeController", &GamePlayReferences::changeController)
      .field("steering", &GamePlayReferences::steering)
      .field("arrows", &GamePlayReferences::arrows)
      .field("taskText", &GamePlayReferences::taskText)
      .field("miniMap", &GamePlayReferences::miniMap)
      .field("swipeImage", &GamePlayReferences::swipeImage)
      .field("drvControls", &GamePlayReferences::drvControls);
}

}  // namespace game
