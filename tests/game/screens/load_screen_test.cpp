/*
 * Checks the loading screen on scenes built in code: how long it holds, how its bar fills, when it
 * asks for an interstitial and what it does when the target cannot load. The fixture's fields
 * target and showAd are read when the "from" scene is built, so a test sets them before
 * showScreen(). That call loads the scene, activates the screen and notes the game time, from
 * which stepToGameSeconds() then measures.
 */
#include <gmock/gmock.h>

#include <stdexcept>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/device/reachability.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "game/panels/register.h"
#include "game/screens/load_screen.h"
#include "tests/game/support/ad_helpers.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;

// A "from" scene holding an inactive loading screen, the scenes it may lead to, and the ad
// manager and native-ad canvas that the main menu leaves in the persistent set.
class LoadScreenTest : public testing_support::EngineTest {
 protected:
  LoadScreenTest() {
    game::registerTypes();
    // Position in this list is the index the screen loads by: 0 is "from", 1 is "to" and 2 is
    // "broken".
    engine.scenes().setBuildList({"from", "to", "broken"});
    engine.scenes().addCodeScene("from", [this](engine::Scene& s) { buildFrom(s); });
    engine.scenes().addCodeScene("to", [](engine::Scene& s) { s.createObject("Arrived"); });
    // The exception stands for a file that fails while it is being read; its text has to turn up
    // in the log.
    engine.scenes().addCodeScene("broken", [](engine::Scene&) { throw std::runtime_error("damaged scene file"); });
    make("Ads").addComponent<game::MobAdsNetwork>().PackageName = "com.example.groundwork";
    GameObject& nativeAd = make("NativeAdCanvas");
    nativeAd.setTag("NativeAd");
    nativeAd.addComponent<engine::ui::Canvas>();
    nativeAd.addComponent<game::NativeAd>();
    // Starts hidden, so a visible native ad later on can only be the loading screen's doing.
    game::NativeAd::setCanvasEnabled(false);
  }

  void buildFrom(engine::Scene& s) {
    GameObject& root = s.createObject("LoadScreen");
    // The root is inactive before the component is added, so the target, the ad flag and the
    // references are all in place by the time showScreen() activates it.
    root.setActive(false);
    GameObject& picture = s.createObject("Picture", &root);
    GameObject& notice = s.createObject("Notice", &root);
    notice.setActive(false);
    game::LoadScreen& ls = root.addComponent<game::LoadScreen>();
    ls.sceneToLoad = target;
    ls.showAd = showAd;
    ls.loadingImage = picture;
    ls.videoAd = notice;
    ls.loadingBar = s.createObject("Bar", &root).addComponent<engine::ui::Image>();
  }

  // Loads "from" and brings its loading screen up, as a button would.
  void showScreen() {
    ASSERT_TRUE(engine.scenes().loadNow("from"));
    step();
    engine.activeScene().find("LoadScreen")->setActive(true);
    shownAt = engine::Time::time();
  }
  GameObject& part(const char* name) { return *engine.activeScene().find(std::string("LoadScreen/") + name); }
  float bar() { return part("Bar").getComponent<engine::ui::Image>()->fillAmount(); }
  std::string scene() { return engine.activeScene().name(); }
  // Interstitials shown: each case starts with one loaded, so each request shows one.
  int adRequests() { return testing_support::interstitialsShown(engine); }
  bool nativeAdShown() { return game::NativeAd::canvas->enabled(); }
  // Steps until the game clock is `seconds` past the screen coming up (within a frame).
  void stepToGameSeconds(double seconds) {
    while (engine::Time::time() - shownAt < seconds - 1e-6 && scene() == "from") step();
  }

  int target = 1;
  bool showAd = false;
  double shownAt = 0;
};

// The bar follows elapsed time over three seconds: 1.5 s gives 0.5 and 2.99 s about 0.997. The
// 0.02 tolerance equals 0.06 s, which absorbs the overshoot of a frame.
TEST_F(LoadScreenTest, TheNextSceneComesAfterThreeSecondsOfGameTimeWithTheBarFillingAlong) {
  showScreen();
  step();
  EXPECT_TRUE(nativeAdShown());
  stepToGameSeconds(1.5);
  EXPECT_NEAR(bar(), 0.5f, 0.02f);
  stepToGameSeconds(2.99);
  EXPECT_EQ(scene(), "from");
  EXPECT_GT(bar(), 0.98f);
  EXPECT_LE(bar(), 1.0f);
  ASSERT_TRUE(stepUntil([&] { return scene() == "to"; }, 10));
  EXPECT_GE(engine::Time::time() - shownAt, 3.0);
  EXPECT_FALSE(nativeAdShown());
}

TEST_F(LoadScreenTest, AFrozenGameHoldsTheScreenWhereItIs) {
  engine::Time::setTimeScale(0);
  showScreen();
  // Counts frames because the game clock stands still: stepToGameSeconds() would never return
  // here.
  step(600);
  EXPECT_EQ(scene(), "from");
  EXPECT_EQ(bar(), 0.0f);
  engine::Time::setTimeScale(1);
  shownAt = engine::Time::time();
  // Stops 0.1 s short of the full wait, so the 20 frames that follow are enough to finish it.
  stepToGameSeconds(2.9);
  EXPECT_EQ(scene(), "from");
  EXPECT_TRUE(stepUntil([&] { return scene() == "to"; }, 20));
}

TEST_F(LoadScreenTest, TheInterstitialComesHalfwayOnlyWhenTheScreenAsksForOne) {
  struct Case {
    bool showAd, online;
    bool noticeFirst;  // the ad notice in place of the picture for the first 1.5 s
    int requests;
  };
  // Being offline only drops the notice: the third case shows the picture from the start and still
  // makes its request halfway. Without showAd there is neither notice nor request.
  for (Case c : {Case{false, true, false, 0}, Case{true, true, true, 1}, Case{true, false, false, 1},
                 Case{false, false, false, 0}}) {
    SCOPED_TRACE(std::string(c.showAd ? "ad" : "no ad") + (c.online ? ", online" : ", offline"));
    showAd = c.showAd;
    // The interstitial is readied with the network up in every case; the reachability under test
    // is set only afterwards.
    engine::device::setReachability(engine::device::Reachability::ReachableViaLocalNetwork);
    ASSERT_TRUE(testing_support::readyInterstitial(engine, *game::MobAdsNetwork::instance));
    engine::device::setReachability(c.online ? engine::device::Reachability::ReachableViaLocalNetwork
                                             : engine::device::Reachability::NotReachable);
    // The count of shown ads grows from case to case, so each case compares against its own
    // starting value.
    int before = adRequests();
    showScreen();
    step();
    EXPECT_EQ(part("Notice").activeSelf(), c.noticeFirst);
    EXPECT_EQ(part("Picture").activeSelf(), !c.noticeFirst);
    // 1.45 s and 1.55 s bracket the halfway point of the three-second wait, where the request is
    // made and the notice gives way to the picture.
    stepToGameSeconds(1.45);
    EXPECT_EQ(adRequests(), before);
    stepToGameSeconds(1.55);
    EXPECT_EQ(adRequests(), before + c.requests);
    EXPECT_FALSE(part("Notice").activeSelf());
    EXPECT_TRUE(part("Picture").activeSelf());
    ASSERT_TRUE(stepUntil([&] { return scene() == "to"; }, 200));
  }
}

TEST_F(LoadScreenTest, ATargetThatCannotLoadTakesTheScreenDownAndSaysWhy) {
  struct Case {
    int target;
    const char* says;
  };
  // Index 7 lies past the three-entry build list, while 2 is a valid entry whose builder throws,
  // so both a refused index and a failure during loading are covered.
  for (Case c : {Case{7, "scene index 7 is not in the build list"}, Case{2, "damaged scene file"}}) {
    SCOPED_TRACE(c.says);
    target = c.target;
    showScreen();
    ASSERT_TRUE(stepUntil([&] { return !engine.activeScene().find("LoadScreen")->activeSelf(); }, 400));
    EXPECT_FALSE(nativeAdShown());
    EXPECT_EQ(scene(), "from");
    // The log can still hold lines from the case before, so the match includes this case's own
    // index.
    auto lines = log->texts();
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr("LoadScreen [LoadScreen]: cannot load scene " +
                                                            std::to_string(c.target))));
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(c.says)));
    // Shown again, it tries again rather than standing there.
    engine.activeScene().find("LoadScreen")->setActive(true);
    EXPECT_TRUE(stepUntil([&] { return !engine.activeScene().find("LoadScreen")->activeSelf(); }, 400));
  }
}

}  // namespace
