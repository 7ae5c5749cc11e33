#include "tests/game/materials/work_fixture.h"

#include <memory>
#include <vector>

#include "engine/audio/clip.h"
#include "game/audio/sound_controller.h"

namespace gameplay_test {

void WorkTest::playLevel() {
  loadGameplay();
  game::SoundController& controller = *game::SoundController::instance;
  for (auto* field : {&controller.concreteDroppingSound, &controller.concretePickingSound,
                      &controller.stoneDroppingSound}) {
    auto& src = make("Effect").addComponent<engine::audio::Source>();
    src.clip = std::make_shared<const engine::audio::Clip>("effect", std::vector<float>(2205, 0.0f), true);
    *field = src;
  }
  step();
  confirmStory();
}

int WorkTest::reports() const {
  int ignored = 0;
  for (const auto& text : log->texts()) ignored += text.rfind("taskComplete ignored", 0) == 0;
  return game::Level::instance->currentTask() + ignored;
}

engine::audio::Source& WorkTest::sound(const std::string& name) {
  game::SoundController& c = *game::SoundController::instance;
  if (name == "normalBtnSound") return *c.normalBtnSound;
  if (name == "concreteDroppingSound") return *c.concreteDroppingSound;
  if (name == "concretePickingSound") return *c.concretePickingSound;
  if (name == "stoneDroppingSound") return *c.stoneDroppingSound;
  throw std::runtime_error("no sound " + name);
}

engine::physics::BoxCollider& WorkTest::volume(const std::string& name, const std::string& tag) {
  engine::GameObject& o = make(name);
  o.setTag(tag);
  return o.addComponent<engine::physics::BoxCollider>();
}

}  // namespace gameplay_test
