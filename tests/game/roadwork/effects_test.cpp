/*
 * Checks the small looping and triggered effects of the roadwork scenes: a highlight running along
 * arrows, a splash in water, sounds with sparks on a hit, and a shovel's alternating sounds. The
 * components are built by hand on bare objects, without a level. Trigger and contact handlers are
 * called directly, while the timed routines are driven by stepping frames, 60 to the second.
 * Results are read from material names, playback times and the error log.
 */
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/physics/colliders.h"
#include "engine/physics/contact.h"
#include "engine/render/mesh_renderer.h"
#include "game/panels/register.h"
#include "game/roadwork/animate_arrows.h"
#include "game/roadwork/effects.h"
#include "tests/support/engine_fixture.h"

using engine::GameObject;
using engine::render::Material;
using testing::HasSubstr;

namespace {

class EffectsTest : public testing_support::EngineTest {
 protected:
  // Green and white are added by name so that row can find them. The arrows' first material,
  // "start", is not added here, and surfaces shows it as "-".
  EffectsTest() {
    game::registerTypes();  // error lines name the components as scene files do
    engine::render::Materials::add({"green", {0, 1, 0, 1}});
    engine::render::Materials::add({"white", {1, 1, 1, 1}});
  }

  engine::audio::Source& source(const std::string& name) {
    auto& src = make(name).addComponent<engine::audio::Source>();
    // The clip is long enough to be still playing after the half second the restart tests wait.
    src.clip = std::make_shared<const engine::audio::Clip>(name, std::vector<float>(44100, 0.0f), false);
    return src;
  }
  // A row of arrows painted `startName`; an arrow listed in `bare` has no surface.
  game::animateArrows& row(int n, std::vector<int> bare = {}) {
    GameObject& parent = make("Arrows");
    for (int i = 0; i < n; ++i) {
      GameObject& arrow = make("Arrow " + std::to_string(i), &parent);
      if (std::find(bare.begin(), bare.end(), i) == bare.end())
        arrow.addComponent<engine::render::MeshRenderer>().material = Material::find("start");
    }
    // The component is added after its arrows and gets its materials before the first step, so its
    // start sees a complete row.
    auto& arrows = parent.addComponent<game::animateArrows>();
    arrows.greenMat = Material::find("green");
    arrows.whiteMat = Material::find("white");
    return arrows;
  }
  // "w" white, "g" green, "-" anything else, one letter per arrow.
  static std::string surfaces(const GameObject& parent) {
    std::string out;
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
      auto* r = parent.child(i).getComponent<engine::render::MeshRenderer>();
      // An arrow without a surface and one not yet painted both give "-", so the two look the same
      // in the result.
      std::string name = r ? r->material.name() : "";
      out += name == "white" ? 'w' : name == "green" ? 'g' : '-';
    }
    return out;
  }
  // Adding 0.5 rounds to the nearest frame instead of cutting off: 2.1 s gives 126 frames.
  void stepSeconds(double s) { step(static_cast<int>(s * 60 + 0.5)); }
};

TEST_F(EffectsTest, TheHighlightStepsAlongTheRowEveryTwoSecondsAndWrapsAround) {
  struct Case {
    int arrows;
    std::vector<int> bare;
    std::vector<std::string> every2s;  // surfaces at 0+, 2+, 4+, ... seconds
  };
  // White marks the current arrow and green the ones already visited: "w--", "gw-", "ggw", then
  // round again to "wgg". A single arrow stays white. With arrow 1 bare, the highlight is back on
  // arrow 0 after four seconds and not six, and arrow 2 is never painted.
  for (const Case& c : {Case{3, {}, {"w--", "gw-", "ggw", "wgg", "gwg"}}, Case{1, {}, {"w", "w", "w"}},
                        Case{0, {}, {"", "", ""}}, Case{3, {1}, {"w--", "g--", "w--", "g--"}}}) {
    SCOPED_TRACE(std::to_string(c.arrows) + " arrows");
    auto& arrows = row(c.arrows, c.bare);
    // The first step runs the component's start, so the first reading falls just after time 0.
    step();
    for (const std::string& expected : c.every2s) {
      EXPECT_EQ(surfaces(arrows.gameObject()), expected);
      stepSeconds(2);
    }
    // Ends this row before the next case builds its own.
    engine.destroy(arrows.gameObject());
  }
  // Empty rows and bare arrows must be passed over without an error.
  EXPECT_THAT(log->errors(), testing::IsEmpty());
}

TEST_F(EffectsTest, ArrowsAddedAfterTheStartAreNotPartOfTheRow) {
  auto& arrows = row(1);
  step();
  make("Late", &arrows.gameObject()).addComponent<engine::render::MeshRenderer>();
  // Four seconds are two moves. If the late arrow counted, the row of two would go "w-", "gw",
  // "wg" and it would end up green.
  stepSeconds(4);
  EXPECT_EQ(surfaces(arrows.gameObject()), "w-");
}

TEST_F(EffectsTest, LeavingEitherOfTwoOverlappingWaterVolumesEndsTheSplash) {
  GameObject& boat = make("Boat");
  GameObject& splash = make("Splash", &boat);
  splash.setActive(false);
  auto& effect = boat.addComponent<game::waterEffect>();
  effect.waterSplash = splash;
  // The return type is spelled out because a lambda would otherwise return a copy of the collider
  // and not a reference.
  auto volume = [&](const std::string& tag) -> engine::physics::Collider& {
    GameObject& o = make(tag + " volume");
    o.setTag(tag);
    return o.addComponent<engine::physics::BoxCollider>();
  };
  auto& quay = volume("Water");
  auto& river = volume("Water");
  auto& road = volume("Road");

  effect.onTriggerEnter(road);
  EXPECT_FALSE(splash.activeSelf());
  effect.onTriggerEnter(quay);
  effect.onTriggerEnter(river);
  EXPECT_TRUE(splash.activeSelf());
  // The boat is still inside the quay's volume here. The splash follows the latest event from a
  // Water volume and does not count how many the boat is in.
  effect.onTriggerExit(river);
  EXPECT_FALSE(splash.activeSelf());
  effect.onTriggerExit(road);
  effect.onTriggerEnter(river);
  EXPECT_TRUE(splash.activeSelf());
}

TEST_F(EffectsTest, AHitAndEveryContactRestartTheirSoundAndSparksFromTheBeginning) {
  GameObject& hammer = make("Hammer");
  auto& hammerSound = hammer.addComponent<engine::audio::Source>();
  hammerSound.clip = std::make_shared<const engine::audio::Clip>("hit", std::vector<float>(44100, 0.0f), false);
  auto& sparks = make("Sparks").addComponent<engine::render::Particles>();
  sparks.duration = 5;
  auto& hit = hammer.addComponent<game::HitEffect>();
  hit.sparkPart = sparks;
  step();

  hit.hitEffect();
  stepRealSeconds(0.5);
  // Both must first be seen to advance, or the zeros below would prove nothing. The sparks'
  // duration of 5 outlasts the wait.
  EXPECT_GT(hammerSound.time(), 0.1);
  EXPECT_GT(sparks.time(), 0.1);
  hit.hitEffect();
  EXPECT_EQ(hammerSound.time(), 0);
  EXPECT_EQ(sparks.time(), 0);
  EXPECT_TRUE(sparks.isPlaying());

  GameObject& load = make("Load");
  auto& knock = load.addComponent<game::playSound>();
  knock.collisionSound = source("knock");
  auto& a = load.addComponent<engine::physics::BoxCollider>();
  auto& b = make("Ground").addComponent<engine::physics::BoxCollider>();
  // The contact is handed to the handler directly, so no bodies have to meet in the simulation.
  knock.onContactBegin({b, a, {}, {}});
  stepRealSeconds(0.5);
  EXPECT_GT(knock.collisionSound->time(), 0.1);
  knock.onContactBegin({b, a, {}, {}});
  EXPECT_EQ(knock.collisionSound->time(), 0) << "restarted while still playing";
}

TEST_F(EffectsTest, TheShovelAlternatesEverySecondAndAMissingSoundEndsOnlyItsOwnRoutine) {
  GameObject& shovel = make("Shovel");
  auto& sounds = shovel.addComponent<game::shovelSound>();
  sounds.pickingSound = source("pick");
  sounds.dropingSound = source("drop");
  // "pick@1" when the picking sound started in the frame ending at 1 s.
  std::vector<std::string> heard;
  // What each source was doing in the frame before, with picking at index 0 and dropping at index
  // 1.
  struct Was {
    bool playing = false;
    double time = 0;
  } was[2];
  auto listen = [&](int frame) {
    int i = 0;
    for (auto* src : {&*sounds.pickingSound, &*sounds.dropingSound}) {
      // A start is either silence turning into playing, or a playback time that jumped back, which
      // catches a restart while the clip was still running.
      bool started = src->isPlaying() && (!was[i].playing || src->time() < was[i].time);
      // Adding 30 rounds to the nearest second, so a start seen in frame 60 or 61 reads as 1.
      if (started) heard.push_back(std::string(i == 0 ? "pick@" : "drop@") + std::to_string((frame + 30) / 60));
      was[i] = {src->isPlaying(), src->time()};
      ++i;
    }
  };
  step();  // the start
  // 242 frames reach just past the fourth second, with two frames to spare and well short of a
  // fifth sound.
  for (int frame = 1; frame <= 4 * 60 + 2; ++frame) {
    step();
    listen(frame);
  }
  EXPECT_THAT(heard, testing::ElementsAre("pick@1", "drop@2", "pick@3", "drop@4"));

  auto& arrows = row(2);
  GameObject& broken = make("Broken Shovel");
  // The dropping sound is left unset. The picking sound plays at 1 s, and the missing one is
  // needed at 2 s, so one error is logged by 2.1 s.
  broken.addComponent<game::shovelSound>().pickingSound = source("pick 2");
  step();
  stepSeconds(2.1);
  // ASSERT stops the test here if the list is empty, since the next line reads its first entry.
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_THAT(log->errors()[0], HasSubstr("Broken Shovel [shovelSound]"));
  // A routine that had survived would need the missing sound again at 4 s and log a second error.
  stepSeconds(2);
  EXPECT_EQ(surfaces(arrows.gameObject()), "wg") << "the other routines go on: round the row once";
  EXPECT_EQ(log->errors().size(), 1u) << "the broken routine has ended";
}

}  // namespace
