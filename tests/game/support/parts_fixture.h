// The smallest stage for machine parts and loads: one physics step per frame, a sound
// controller holding every source they play (silent, looping clips), a canvas for sliders,
// and a sequencer whose reports are counted. The sequencer's first task is followed by a
// long cut-scene, so the first report shows it and every later one is logged as ignored:
// reports() counts both.
#pragma once

#include <string>

#include "engine/audio/source.h"
#include "engine/core/game_object.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/slider.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"
#include "tests/support/engine_fixture.h"

namespace parts_test {

class PartsTest : public testing_support::EngineTest {
 protected:
  PartsTest();
  ~PartsTest() override;

  game::SoundController& sounds() { return *game::SoundController::instance; }
  // Names of the sources that are playing, in the controller's field order.
  std::vector<std::string> playing() const;
  // Task reports so far.
  int reports() const;

  // A slider on the canvas over [min, max], its object inactive as in the machines' scenes.
  engine::ui::Slider& slider(const std::string& name, float min, float max);
  // A solid or trigger box at a world position, optionally under `parent`.
  engine::GameObject& box(const std::string& name, engine::Vec3 at, engine::Vec3 size, bool trigger = false,
                          engine::GameObject* parent = nullptr);
  engine::physics::Rigidbody& body(engine::GameObject& o, bool kinematic, float mass = 1);

 private:
  engine::GameObject* canvas_ = nullptr;
  engine::GameObject* cutScene_ = nullptr;
};

}  // namespace parts_test
