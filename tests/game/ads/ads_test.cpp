/*
 * These tests cover how one ad manager and one native-ad canvas outlive the scenes that create
 * them, and how the manager answers calls while its network has not started. The fixture registers
 * two code scenes that build the same objects, so loading one after the other produces copies that
 * have to vanish. The later tests put a manager on a bare object and do not call InitializeAds, so
 * show requests meet a manager that has nothing loaded. Calls and updates go into the journal or a
 * local vector, and the order of the entries is part of what is checked.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/device/link_opener.h"
#include "engine/services/ad_network.h"
#include "engine/ui/canvas.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "tests/support/engine_fixture.h"

using engine::GameObject;
using engine::Scene;
using engine::ui::Canvas;
using game::BannerStatus;
using game::MobAdsNetwork;
using game::NativeAd;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::Probe;

namespace {

// Two front-end scenes that each hold their own ad manager and native-ad canvas, as every
// screen that can be entered first does.
class AdsTest : public EngineTest {
 protected:
  AdsTest() {
    engine.time().setFixedDeltaTime(0);  // keep physics steps out of the journal
    engine.scenes().setBuildList({"MainMenu", "MachineSelection"});
    for (std::string name : {"MainMenu", "MachineSelection"}) {
      // The name is copied into the builder because the builder runs when the scene loads, long
      // after this loop variable is gone.
      engine.scenes().addCodeScene(name, [this, name](Scene& s) {
        GameObject& ads = s.createObject("Ads");
        ads.addComponent<MobAdsNetwork>().PackageName = "com.example." + name;
        // The probe has to come after the manager. A manager that removes its object while being
        // created then leaves no probe behind to write into the journal.
        ads.addComponent<Probe>(&journal, name + " ads");
        GameObject& native = s.createObject("NativeAdCanvas");
        native.setTag("NativeAd");
        native.addComponent<Canvas>();
        native.addComponent<NativeAd>();
      });
    }
  }
  void loadAndStep(int scene) {
    engine.scenes().load(scene);
    step();
  }
};

TEST_F(AdsTest, FirstManagerAndCanvasLiveOnAndLaterCopiesGoAtOnce) {
  ASSERT_TRUE(engine.scenes().loadNow("MainMenu"));
  ASSERT_TRUE(MobAdsNetwork::instance);
  ASSERT_TRUE(NativeAd::canvas);
  MobAdsNetwork* manager = MobAdsNetwork::instance.get();
  Canvas* canvas = NativeAd::canvas.get();
  manager->HideBanner();
  step();
  journal.clear();

  // Scene 1 brings in copies from a different scene, and scene 0 loads again the scene the
  // survivors came from. Each pass steps one frame, so the surviving probe writes one update and
  // one late entry per pass, four in all.
  for (int scene : {1, 0}) {
    loadAndStep(scene);
    SCOPED_TRACE(engine.activeScene().name());
    EXPECT_EQ(MobAdsNetwork::instance.get(), manager);
    EXPECT_EQ(NativeAd::canvas.get(), canvas);
    EXPECT_THAT(engine.findWithTag("NativeAd"), ElementsAre(&canvas->gameObject()));
    EXPECT_EQ(engine.activeScene().find("Ads"), nullptr);
    EXPECT_EQ(engine.activeScene().find("NativeAdCanvas"), nullptr);
  }
  // The newcomer is gone inside its own creation step: nothing after it on its object runs.
  EXPECT_THAT(journal, ElementsAre("MainMenu ads.update", "MainMenu ads.late", "MainMenu ads.update",
                                   "MainMenu ads.late"));
  EXPECT_EQ(MobAdsNetwork::instance->PackageName, "com.example.MainMenu");
  EXPECT_EQ(MobAdsNetwork::instance->statusOfBanner, BannerStatus::Hide) << "the wish outlives the scene";
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(AdsTest, NativeAdCanvasRegistersAfreshOnceTheFirstIsGone) {
  ASSERT_TRUE(engine.scenes().loadNow("MainMenu"));
  engine::Ref<Canvas> first = NativeAd::canvas;
  // Destroying the object empties the static reference at once, which leaves the place free for
  // the next canvas.
  engine::destroy(first->gameObject());
  EXPECT_FALSE(NativeAd::canvas);
  loadAndStep(1);
  ASSERT_TRUE(NativeAd::canvas);
  EXPECT_THAT(engine.findWithTag("NativeAd"), ElementsAre(&NativeAd::canvas->gameObject()));
}

struct Panel : engine::Component {};

// Before the network has started nothing is loaded, so the rewarded call fails before it
// returns; the newest pair is the one that answers, and the reward is never granted.
TEST_F(AdsTest, RewardedAdFailsAtOnceWithTheLatestPair) {
  auto& ads = make("Ads").addComponent<MobAdsNetwork>();
  auto& panel = make("Panel").addComponent<Panel>();
  std::vector<std::string> calls;
  auto showing = [&](std::string offer) {
    // The offer is captured by value because the manager keeps the pair after this call returns,
    // and the stored failure action is run again further down.
    ads.ShowRewardedAd({&panel, [&calls, offer] { calls.push_back(offer + " success"); }},
                       {&panel, [&calls, offer] { calls.push_back(offer + " fail"); }});
    calls.push_back(offer + " returned");
  };
  showing("revive");
  showing("help");
  step(120);
  EXPECT_THAT(calls, ElementsAre("revive fail", "revive returned", "help fail", "help returned"));
  calls.clear();
  ads.failAction.run("the failure action");
  EXPECT_THAT(calls, ElementsAre("help fail")) << "the pair is kept until the next call";

  // A failure action that asks again (a retry offer, say) replaces the pair while it runs.
  calls.clear();
  // The long text sits in heap memory owned by the action. If the nested call freed the action
  // that is still running, the later read of the offer would touch released memory.
  std::string offer = "a retry offer with a name too long to live inside the string";
  ads.ShowRewardedAd({&panel, [] {}}, {&panel, [&ads, &calls, &panel, offer] {
                       ads.ShowRewardedAd({&panel, [] {}}, {&panel, [&calls] { calls.push_back("second fail"); }});
                       calls.push_back(offer + " fail");
                     }});
  EXPECT_THAT(calls, ElementsAre("second fail", offer + " fail"));
}

TEST_F(AdsTest, BeforeTheNetworkStartsNothingShowsAndRatingOpensTheStorePage) {
  auto& ads = make("Ads").addComponent<MobAdsNetwork>();
  ads.PackageName = "com.example.groundwork";
  ads.ShowBanner();
  ads.HideBanner();
  EXPECT_EQ(ads.statusOfBanner, BannerStatus::Hide);
  ads.ShowInterstitial();
  ads.ShowInterstitial();
  step(120);
  EXPECT_FALSE(ads.interstitial) << "nothing is asked for before the network is ready";
  EXPECT_TRUE(engine.system<engine::services::AdNetwork>().shown().empty());
  // The store link is built from PackageName alone, so it needs no started network.
  ads.RateUs();
  EXPECT_THAT(engine::device::LinkOpener::opened(), ElementsAre("market://details?id=com.example.groundwork"));
}

}  // namespace
