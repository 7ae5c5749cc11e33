/*
 * Runs a level as a chain of tasks, with taskCount as the position in the lists. activePlayer
 * wakes a task and starts the clock, taskComplete stops the clock, and the routine advance plays
 * any cut-scene, raises taskCount and calls activePlayer again or, past the last task,
 * GamePlayManager::LevelComplete. onStart does not make the first hand-over itself; that takes a
 * call to activePlayer, which describe() exposes by name.
 */
#include "game/level/level.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/vehicle/vehicle.h"
#include "game/ads/mob_ads_network.h"
#include "game/level/game_play_manager.h"
#include "game/level/game_play_references.h"
#include "game/level/timer.h"

namespace game {

engine::Ref<Level> Level::instance;

namespace {
bool hasEntry(const std::vector<engine::Ref<engine::GameObject>>& list, int index) {
  return index < static_cast<int>(list.size());
}
}  // namespace

void Level::onCreate() {
  instance = this;
  for (auto& t : tasks) t->setActive(false);
}

void Level::onStart() {
  // The clock's flags outlive scenes; a level never inherits a running or run-out clock.
  Timer::timeRemaining = timeLimit;
  Timer::timerIsRunning = false;
  Timer::timeRanOut = false;
  if (!startScene.empty()) {
    startScene.at(taskCount)->setActive(true);
    GamePlayReferences& refs = *GamePlayReferences::Instance;
    refs.taskText->text = taskTexts.at(0);
    refs.storyPanel->setActive(true);
    refs.controls->setEnabled(false);
    refs.miniMap->setEnabled(false);
  }
  // GamePlayReferences::onStart leaves the time scale at 0 after activating the level root, and
  // the waits in advance() are in game seconds.
  engine::Time::setTimeScale(1);
}

void Level::activePlayer() {
  if (MobAdsNetwork::instance) MobAdsNetwork::instance->HideBanner();
  if (hasEntry(startScene, taskCount)) startScene.at(taskCount)->setActive(false);
  tasks.at(taskCount)->setActive(true);
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.Player->setActive(true);
  refs.controls->setEnabled(true);
  // Undoes the canControl = false of a drive-to task, but not its kinematic body, so a parked
  // machine stays parked.
  engine::vehicle::current()->canControl = true;
  Timer::run();
  refs.miniMap->setEnabled(true);
}

void Level::taskComplete() {
  if (Timer::timeRanOut) {
    engine::log::info("taskComplete ignored: the time ran out");
    return;
  }
  if (taskCount >= static_cast<int>(tasks.size())) {
    engine::log::info("taskComplete ignored: every task of the level is already done");
    return;
  }
  if (advancing) {
    engine::log::info("taskComplete ignored: task ", taskCount, " is already done and its advance is running");
    return;
  }
  advancing = true;
  // Cut-scene time is not charged to the level: the clock stands still until activePlayer calls
  // Timer::run.
  Timer::timerIsRunning = false;
  startRoutine(advance());
}

engine::Routine Level::advance() {
  if (hasEntry(cutScenes, taskCount)) {
    engine::Ref<engine::GameObject> cutScene = cutScenes.at(taskCount);
    cutScene->setActive(true);
    co_await engine::seconds(cutSceneTime.at(taskCount));
    cutScene->setActive(false);
  } else {
    co_await engine::seconds(0);
  }
  // The task may have been destroyed meanwhile; then there is nothing to hide.
  if (engine::Ref<engine::GameObject> done = tasks.at(taskCount)) done->setActive(false);
  ++taskCount;
  // With three tasks, the report for task 2 raises taskCount to 3 and ends the chain; advancing
  // stays true, but later reports already stop at the count check.
  if (taskCount == static_cast<int>(tasks.size())) {
    co_await engine::seconds(2);
    GamePlayManager::instance->LevelComplete();
    co_return;
  }
  // Cleared before the hand-over, so a report made as soon as the next task comes on is accepted.
  advancing = false;
  // A later task's start scene comes to life and is put away again by the hand-over in the
  // same step: what it does on activation happens, but it is never seen.
  if (hasEntry(startScene, taskCount)) startScene.at(taskCount)->setActive(true);
  activePlayer();
}

void Level::describe(engine::TypeBuilder<Level>& t) {
  t.field("startScene", &Level::startScene)
      .field("cutScenes", &Level::cutScenes)
      .field("tasks", &Level::tasks)
      .field("cutSceneTime", &Level::cutSceneTime)
      .field("taskTexts", &Level::taskTexts)
      .field("timeLimit", &Level::timeLimit)
      .field("reviveTime", &Level::reviveTime)
      .method("activePlayer", &Level::activePlayer)
      .method("taskComplete", &Level::taskComplete);
}

}  // namespace game
