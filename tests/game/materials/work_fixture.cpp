/*
 * Brings a test into the first task of the gameplay scene with silent sources behind the effect
 * sounds. One table of names and member pointers serves both playLevel, which fills the
 * controller's fields, and sound, which finds them again. Call playLevel first, because reports
 * and sound read the live level and controller.
 */
#include "tests/game/materials/work_fixture.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/audio/clip.h"
#include "game/audio/sound_controller.h"

namespace gameplay_test {

namespace {
using Field = game::SoundController::SourceRef game::SoundController::*;
// The effect sources the work components play, which the plain gameplay fixture lacks.
const std::vector<std::pair<std::string, Field>>& effectSources() {
  static const std::vector<std::pair<std::string, Field>> sources = {
      {"concreteDroppingSound", &game::SoundController::concreteDroppingSound},
      {"concretePickingSound", &game::SoundController::concretePickingSound},
      {"stoneDroppingSound", &game::SoundController::stoneDroppingSound},
      {"containerAttach", &game::SoundController::containerAttach},
      {"concreteBlockDropping", &game::SoundController::concreteBlockDropping},
  };
  return sources;
}
}  // namespace

void WorkTest::playLevel() {
  loadGameplay();
  game::SoundController& controller = *game::SoundController::instance;
  // The fields are filled after loading and before the first step, so no frame runs without them.
  for (const auto& [name, field] : effectSources()) {
    auto& src = make(name).addComponent<engine::audio::Source>();
    src.clip = std::make_shared<const engine::audio::Clip>(name, std::vector<float>(2205, 0.0f), true);
    controller.*field = src;
  }
  step();
  confirmStory();
}

int WorkTest::reports() const {
  int ignored = 0;
  // rfind at position 0 matches a line that begins with the text, and the comparison adds 1 or 0.
  // A current task of 2 with one ignored line gives 3.
  for (const auto& text : log->texts()) ignored += text.rfind("taskComplete ignored", 0) == 0;
  return game::Level::instance->currentTask() + ignored;
}

engine::audio::Source& WorkTest::sound(const std::string& name) {
  game::SoundController& c = *game::SoundController::instance;
  // This source is not in the table, so it is looked up separately; an unknown name throws.
  if (name == "normalBtnSound") return *c.normalBtnSound;
  for (const auto& [known, field] : effectSources())
    if (known == name) return *(c.*field);
  throw std::runtime_error("no sound " + name);
}

engine::physics::BoxCollider& WorkTest::volume(const std::string& name, const std::string& tag) {
  engine::GameObject& o = make(name);
  o.setTag(tag);
  return o.addComponent<engine::physics::BoxCollider>();
}

}  // namespace gameplay_test
