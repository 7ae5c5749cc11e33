// The task sequencer of one level: hands each task to the player, plays the cut-scene that
// follows it, and asks for completion after the last one.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class Level : public engine::Component {
 public:
  // The current sequencer: the last one created.
  static engine::Ref<Level> instance;

  // All indexed by task number from 0. startScene and cutScenes may be shorter than tasks;
  // cutSceneTime needs an entry (game seconds) for every cut-scene.
  std::vector<engine::Ref<engine::GameObject>> startScene;
  std::vector<engine::Ref<engine::GameObject>> cutScenes;
  std::vector<engine::Ref<engine::GameObject>> tasks;
  std::vector<float> cutSceneTime;
  // Entry 0 goes into the task label when the level starts.
  std::vector<std::string> taskTexts;
  // Level time in seconds, placed in the level clock when the level starts, so a level
  // never inherits what the previous one left.
  float timeLimit = 300;
  // Seconds a revive puts on the level clock after the time ran out.
  float reviveTime = 30;

  // Hands the current task to the player.
  void activePlayer();
  // The current task is done; starts the advance to the next one. A report that arrives
  // while that advance is still running, after the last task or after the time ran out is
  // ignored.
  void taskComplete();

  int currentTask() const { return taskCount; }
  bool onLastTask() const { return taskCount + 1 >= static_cast<int>(tasks.size()); }

  void onCreate() override;
  void onStart() override;

  static void describe(engine::TypeBuilder<Level>& t);

 private:
  engine::Routine advance();

  int taskCount = 0;
  // From a report until the next task is handed over; a second report in that window
  // would skip a task that was never done.
  bool advancing = false;
};

}  // namespace game
