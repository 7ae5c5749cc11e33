// The gameplay fixture with the level of slot 0 handed to the player, the effect sources
// the work components play, and counters of the task reports that reach the sequencer.
#pragma once

#include <string>

#include "engine/audio/source.h"
#include "engine/physics/colliders.h"
#include "tests/game/level/gameplay_fixture.h"

namespace gameplay_test {

class WorkTest : public GameplayTest {
 protected:
  // Loads the gameplay scene and leaves the story panel.
  void playLevel();
  // Reports that reached the sequencer, accepted or ignored.
  int reports() const;
  engine::audio::Source& sound(const std::string& name);
  // A static collider on a new object with this name and tag, to hand to trigger handlers.
  engine::physics::BoxCollider& volume(const std::string& name, const std::string& tag);
};

}  // namespace gameplay_test
