/*
 * Creates the gameplay scene for the level tests and brings it into the states they start from.
 * Loading runs build, which creates the objects and links them through the fields of the registry,
 * the clock and the sound controller; a step afterwards starts them. The helpers then find things
 * by path or through the static instances of the game's classes. Some game values are static and
 * shared by all scenes, so the fixture restores them when a test begins and again when it ends.
 */
#include "tests/game/level/gameplay_fixture.h"

#include <algorithm>
#include <memory>


#include "engine/audio/clip.h"
#include "engine/audio/source.h"
#include "engine/ui/canvas.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/vehicle/chase_camera.h"
#include "engine/vehicle/settings.h"
#include "engine/vehicle/vehicle.h"
#include "tests/game/support/ad_helpers.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "game/audio/sound_controller.h"
#include "game/level/timer.h"
#include "game/panels/register.h"
#include "game/screens/level_selection.h"

namespace gameplay_test {

using engine::GameObject;

namespace {
// Statics outlive scenes and tests; each test starts from a fresh application's values.
void resetProcessState() {
  game::Timer::timeRemaining = 0;
  game::Timer::timerIsRunning = false;
  game::GamePlayManager::isLevelComp = false;
  // The rating prompt depends on this count, so a leftover value would shift the completion at
  // which it appears.
  game::GamePlayManager::levelCompCount = 0;
  // Levels count from 1, while the slots built below count from 0.
  game::LevelSelection::SelectedLevel = 1;
  game::Timer::timeRanOut = false;
  engine::vehicle::Settings::resetToDefaults();
}

// Silent yet not empty, so a source has samples to play and tests can ask whether it is playing.
engine::audio::ClipRef silentClip(const std::string& name, bool loop) {
  return std::make_shared<const engine::audio::Clip>(name, std::vector<float>(2205, 0.0f), loop);
}

GameObject& child(engine::Scene& scene, GameObject& parent, const std::string& name, bool active = true) {
  GameObject& o = scene.createObject(name, &parent);
  o.setActive(active);
  return o;
}
}  // namespace

GameplayTest::GameplayTest() {
  game::registerTypes();  // error lines name the components as scene files do
  resetProcessState();
  // The builder reads slots, emptySlots and shape when the scene is loaded, not here, so a test
  // may change them any time before a load.
  engine.scenes().addCodeScene("gameplay", [this](engine::Scene& s) { build(s); });
}

GameplayTest::~GameplayTest() { resetProcessState(); }

void GameplayTest::loadGameplay() {
  // The ad objects are made outside the scene's builder and outlast a reload; without this check a
  // second call would add another ad manager.
  if (!game::MobAdsNetwork::instance) {
    make("Ads").addComponent<game::MobAdsNetwork>().PackageName = "com.example.groundwork";
    GameObject& nativeAd = make("NativeAdCanvas");
    nativeAd.setTag("NativeAd");
    nativeAd.addComponent<engine::ui::Canvas>();
    nativeAd.addComponent<game::NativeAd>();
  }
  ASSERT_TRUE(engine.scenes().loadNow("gameplay"));
}

game::MobAdsNetwork& GameplayTest::ads() { return *game::MobAdsNetwork::instance; }

void GameplayTest::readyInterstitial() { ASSERT_TRUE(testing_support::readyInterstitial(engine, ads())); }

int GameplayTest::interstitialsShown() { return testing_support::interstitialsShown(engine); }

void GameplayTest::reloadGameplay() {
  // load leaves the change of scene to the next frame, hence the step. loadNow, used for the first
  // load, does it within the call.
  engine.scenes().load("gameplay");
  step();
}

void GameplayTest::enterGameplay() {
  // A registry instance means that a gameplay scene has been loaded before in this test, so this
  // time it is a restart.
  if (game::GamePlayReferences::Instance)
    reloadGameplay();
  else
    loadGameplay();
  step();
}

// Compares whole log texts, including the trailing space, and adds 1 for a match. The log covers
// the whole test, so the count runs on across restarts.
int GameplayTest::completions() const {
  int n = 0;
  for (const auto& text : log->texts()) n += text == "Level Complete ";
  return n;
}

GameObject& GameplayTest::object(const std::string& path) {
  GameObject* o = engine.findByPath(path);
  // A wrong path fails with its name in the message instead of ending in a null dereference.
  if (!o) throw std::runtime_error("no object " + path);
  return *o;
}

std::string GameplayTest::levelPart(int slot, const std::string& part) {
  return "Level " + std::to_string(slot) + "/" + part;
}

// The clock has to be running already, because this shortens the time left without starting it.
// With a hundredth of a second to go, two frames use it up.
void GameplayTest::runOutOfTime() {
  game::Timer::timeRemaining = 0.01f;
  step(2);
  ASSERT_TRUE(game::Timer::timeRanOut);
  ASSERT_TRUE(active("Panels/LevelFailed"));
}

game::GamePlayBtns& GameplayTest::buttons() { return *object("Buttons").getComponent<game::GamePlayBtns>(); }

// Components are added first and their fields filled in afterwards, so the links are complete when
// build returns. Code that runs while a component is being added must not count on them.
void GameplayTest::build(engine::Scene& s) {
  auto& refs = s.createObject("Registry").addComponent<game::GamePlayReferences>();
  s.createObject("Manager").addComponent<game::GamePlayManager>();
  s.createObject("Buttons").addComponent<game::GamePlayBtns>();

  GameObject& soundRoot = s.createObject("Sound");
  auto& sound = soundRoot.addComponent<game::SoundController>();
  // The child object is named after the field it fills, and looping is set on both the clip and
  // the source.
  auto source = [&](const std::string& name, bool loop = false) {
    auto& src = child(s, soundRoot, name).addComponent<engine::audio::Source>();
    src.clip = silentClip(name, loop);
    src.loop = loop;
    return engine::Ref<engine::audio::Source>(src);
  };
  sound.normalBtnSound = source("normalBtnSound");
  sound.levelCompleteSound = source("levelCompleteSound");
  sound.levelFailedSound = source("levelFailedSound");
  sound.gamePlayBGM = source("gamePlayBGM", true);

  GameObject& hud = s.createObject("HUD");
  hud.addComponent<engine::ui::Canvas>();
  auto& taskText = child(s, hud, "TaskText").addComponent<engine::ui::Text>();
  // A recognisable text, so a test can tell whether the game has replaced it.
  taskText.text = "task label from the scene";
  auto& timeText = child(s, hud, "TimeText").addComponent<engine::ui::Text>();
  GameObject& change = child(s, hud, "ChangeController");
  change.addComponent<engine::ui::Image>();
  refs.changeController = change.addComponent<engine::ui::Button>();
  refs.steering = "steeringIcon";
  refs.arrows = "arrowsIcon";

  GameObject& panels = s.createObject("Panels");
  panels.addComponent<engine::ui::Canvas>();
  // Panels start hidden unless asked otherwise; the driving controls are the one exception below.
  auto panel = [&](const std::string& name, bool activeAtLoad = false) {
    return engine::Ref<GameObject>(child(s, panels, name, activeAtLoad));
  };
  refs.storyPanel = panel("StoryPanel");
  refs.levelComplete = panel("LevelComplete");
  refs.lastLevelComplete = panel("LastLevelComplete");
  refs.levelFailed = panel("LevelFailed");
  refs.pausePanel = panel("PausePanel");
  refs.rateUsPanel = panel("RateUs");
  refs.watchAd = panel("WatchAd");
  refs.watchAdRevive = panel("WatchAdRevive");
  refs.noInternet = panel("NoInternet");
  refs.menuLoadScreen = panel("MenuLoadScreen");
  refs.restartLoadScreen = panel("RestartLoadScreen");
  refs.swipeImage = panel("Swipe");
  refs.drvControls = panel("DrivingControls", true);
  refs.taskText = taskText;

  auto& clock = s.createObject("Clock").addComponent<game::Timer>();
  clock.timeText = timeText;
  // The clock and the registry share this one panel, which is also the one runOutOfTime looks for.
  clock.levelFailed = refs.levelFailed;

  refs.controls = s.createObject("Controls").addComponent<engine::ui::Canvas>();
  refs.miniMap = s.createObject("MiniMap").addComponent<engine::ui::Canvas>();
  GameObject& camera = s.createObject("Camera");
  camera.setActive(false);
  // Only the camera switch uses it; the start-up tests watch the camera stand where placed.
  camera.addComponent<engine::vehicle::ChaseCamera>().setEnabled(false);
  refs.freeLookCamera = camera;

  for (int slot = 0; slot < slots; ++slot) {
    // An empty slot still takes a null entry in the three arrays, so an index stays equal to its
    // slot number: with slot 1 empty, Levels[2] is still "Level 2".
    if (std::find(emptySlots.begin(), emptySlots.end(), slot) != emptySlots.end()) {
      refs.Players.emplace_back();
      refs.PlayerPos.emplace_back();
      refs.Levels.emplace_back();
      continue;
    }
    std::string n = std::to_string(slot);
    GameObject& machine = s.createObject("Machine " + n);
    machine.setTag("Player");
    machine.setActive(false);
    machine.addComponent<engine::physics::Rigidbody>();
    machine.addComponent<engine::physics::BoxCollider>().setSize({2, 1, 4});
    machine.addComponent<engine::vehicle::Vehicle>();
    refs.Players.push_back(machine);

    GameObject& marker = s.createObject("Start " + n);
    // Position and heading differ from slot to slot, so a machine's pose tells which marker it was
    // put on. Slot 2, for example, stands at x 20 and faces 32 degrees.
    marker.transform().setPosition({10.0f * slot, 0.5f, -3});
    marker.transform().setEulerAngles({0, 30.0f + slot, 0});
    refs.PlayerPos.push_back(marker);

    GameObject& root = s.createObject("Level " + n);
    // Switched off before the Level is added, so the level stays dormant while its fields are
    // filled.
    root.setActive(false);
    auto& level = root.addComponent<game::Level>();
    level.timeLimit = shape.timeLimit;
    level.taskTexts = {"Drive to the marker " + n};
    for (int k = 0; k < shape.tasks; ++k) {
      std::string kn = std::to_string(k);
      // Tasks are active themselves and hidden just by their inactive root. Start scenes and
      // cut-scenes are inactive on their own, so activating the root does not show them.
      level.tasks.push_back(child(s, root, "Task " + kn));
      if (shape.startScenes) level.startScene.push_back(child(s, root, "Start " + kn, false));
    }
    // The number of times decides the number of cut-scenes, which keeps the two lists equally
    // long: two entries give "Cut 0" and "Cut 1".
    for (std::size_t k = 0; k < shape.cutSceneTime.size(); ++k)
      level.cutScenes.push_back(child(s, root, "Cut " + std::to_string(k), false));
    level.cutSceneTime = shape.cutSceneTime;
    refs.Levels.push_back(root);
  }
}

}  // namespace gameplay_test
