/*
 * Builds the stage on which machine parts are tested: a sound controller with its sources, a
 * canvas and a two-task level, all live after one step. One table of source names drives both the
 * wiring and playing(), so the two cannot drift apart. The helpers at the end add sliders, boxes
 * and bodies to that stage on request.
 */
#include "tests/game/support/parts_fixture.h"

#include <memory>

#include "engine/audio/clip.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"
#include "game/level/timer.h"
#include "game/panels/register.h"

namespace parts_test {

using engine::GameObject;

namespace {
using Field = game::SoundController::SourceRef game::SoundController::*;
// Pairs a name with a pointer to the controller's member, which lets a loop assign or read fields
// that are otherwise only reachable by name.
struct NamedSource {
  const char* name;
  Field field;
};
// playing() returns names in this order, so reordering the rows changes what tests compare
// against.
const NamedSource kSources[] = {
    {"gamePlayBGM", &game::SoundController::gamePlayBGM},
    {"craneArmWorking", &game::SoundController::craneArmWorking},
    {"craneArmPicker", &game::SoundController::craneArmPicker},
    {"lifterMovSound", &game::SoundController::lifterMovSound},
    {"concretePickingSound", &game::SoundController::concretePickingSound},
    {"concreteDroppingSound", &game::SoundController::concreteDroppingSound},
    {"singleStonePickingSound", &game::SoundController::singleStonePickingSound},
};

// The timer's fields are static and outlive a test, so they are cleared both before the stage is
// built and after it is torn down.
void resetProcessState() {
  game::Timer::timeRemaining = 0;
  game::Timer::timerIsRunning = false;
}
}  // namespace

PartsTest::PartsTest() : EngineTest({.frameStep = 0.02}) {
  game::registerTypes();  // error lines name the components as scene files do
  resetProcessState();

  GameObject& sound = make("Sound");
  auto& controller = sound.addComponent<game::SoundController>();
  for (const NamedSource& s : kSources) {
    auto& src = make(s.name, &sound).addComponent<engine::audio::Source>();
    src.clip = std::make_shared<const engine::audio::Clip>(s.name, std::vector<float>(2205, 0.0f), true);
    // The clip is short; looping keeps isPlaying() true until something stops the source.
    src.loop = true;
    controller.*s.field = src;
  }

  canvas_ = &make("Controls");
  canvas_->addComponent<engine::ui::Canvas>();

  GameObject& levelRoot = make("Level");
  // Kept inactive while it is wired, so the level has its tasks and cut-scene before it is
  // activated below.
  levelRoot.setActive(false);
  auto& level = levelRoot.addComponent<game::Level>();
  level.tasks = {make("Task 0", &levelRoot), make("Task 1", &levelRoot)};
  cutScene_ = &make("Cut 0", &levelRoot);
  cutScene_->setActive(false);
  level.cutScenes = {*cutScene_};
  level.cutSceneTime = {1000};
  levelRoot.setActive(true);
  step();
}

PartsTest::~PartsTest() { resetProcessState(); }

std::vector<std::string> PartsTest::playing() const {
  std::vector<std::string> names;
  for (const NamedSource& s : kSources)
    if ((*game::SoundController::instance.*s.field)->isPlaying()) names.push_back(s.name);
  return names;
}

// After three reports the cut-scene is up, which counts 1, and two lines were logged as ignored,
// which makes 3. This relies on the cut-scene still being up.
int PartsTest::reports() const {
  int ignored = 0;
  // rfind with position 0 matches only at the start of the text; the comparison adds 1 or 0.
  for (const auto& text : log->texts()) ignored += text.rfind("taskComplete ignored", 0) == 0;
  return (cutScene_->activeSelf() ? 1 : 0) + ignored;
}

engine::ui::Slider& PartsTest::slider(const std::string& name, float min, float max) {
  GameObject& o = make(name, canvas_);
  // Deactivated before its components are added; a test has to activate the object before using
  // the slider.
  o.setActive(false);
  auto& rect = o.addComponent<engine::ui::Rect>();
  rect.setAnchor({0.5f, 0.5f});
  rect.size = {400, 60};
  auto& s = o.addComponent<engine::ui::Slider>();
  s.minValue = min;
  s.maxValue = max;
  return s;
}

GameObject& PartsTest::box(const std::string& name, engine::Vec3 at, engine::Vec3 size, bool trigger, GameObject* parent) {
  GameObject& o = make(name, parent);
  // Set as a world position after parenting, so the parent's own place does not shift the box.
  o.transform().setPosition(at);
  auto& c = o.addComponent<engine::physics::BoxCollider>();
  c.setSize(size);
  c.setTrigger(trigger);
  return o;
}

engine::physics::Rigidbody& PartsTest::body(GameObject& o, bool kinematic, float mass) {
  auto& rb = o.addComponent<engine::physics::Rigidbody>();
  rb.setMass(mass);
  rb.setKinematic(kinematic);
  return rb;
}

}  // namespace parts_test
