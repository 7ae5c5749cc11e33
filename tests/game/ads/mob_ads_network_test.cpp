/*
 * These tests drive the ad manager and the smaller ad hooks against a simulated network whose
 * latency, fill and watch time come from JSON settings. A typical test configures the network,
 * creates a manager, narrows it to one kind of ad, starts it, and then moves time forward so that
 * loads and rewards arrive. Results are read from the log, from the network's record of shown ads
 * and from the manager's own fields. The settings have to be in place before the start, and the
 * kind flags too, because the loads are chosen when the network becomes ready.
 */
#include "game/ads/mob_ads_network.h"

#include <gmock/gmock.h>

#include "engine/device/reachability.h"
#include "engine/services/ad_network.h"
#include "engine/services/utc_clock.h"
#include "game/ads/ad_hooks.h"
#include "tests/support/engine_fixture.h"

using namespace engine::services;
using engine::GameObject;
using engine::device::Reachability;
using game::MobAdsNetwork;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing_support::EngineTest;

namespace {

struct Panel : engine::Component {};

class ManagerTest : public EngineTest {
 protected:
  // The clock gets a fixed time so that ad expiry can be computed exactly, and physics steps are
  // switched off.
  ManagerTest() {
    engine.time().setFixedDeltaTime(0);
    engine::device::setReachability(Reachability::ReachableViaLocalNetwork);
    UtcClock::set(std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours(10));
  }
  // Reachability and the clock are global rather than part of the engine, so a test that goes
  // offline or moves time would otherwise affect the next one.
  ~ManagerTest() override {
    engine::device::setReachability(Reachability::ReachableViaLocalNetwork);
    UtcClock::reset();
  }

  // A manager over a network with these settings; `only` keeps just that kind's flag.
  MobAdsNetwork& manager(const std::string& settings = R"({"startLatency": 0.1, "default": {"latency": 0.2}})") {
    network.configure(AdSettings::parse("ads.json", settings), 5);
    GameObject& o = make("Ads");
    auto& m = o.addComponent<MobAdsNetwork>();
    m.PackageName = "com.example.groundwork";
    m.InterstitialIds = {"test/interstitial-1", "test/interstitial-2", "test/interstitial-3"};
    m.adNativePanel = &make("NativePanel");
    // This frame lets the manager start up with the fields above already filled in. It logs the
    // package name and hides the native panel, which the first test relies on.
    step();
    return m;
  }
  // Comparing member pointers leaves exactly one flag true. Call it before start, since flags
  // changed after the loads were requested come too late.
  void only(MobAdsNetwork& m, bool MobAdsNetwork::*flag) {
    for (auto f : {&MobAdsNetwork::bannerUsed, &MobAdsNetwork::customBannerUsed, &MobAdsNetwork::intersitialUsed,
                   &MobAdsNetwork::rewardedAdUsed, &MobAdsNetwork::rewardedInterstitialUsed,
                   &MobAdsNetwork::appOpenAdUsed, &MobAdsNetwork::nativeAdUsed})
      m.*f = f == flag;
  }
  // The extra second after initialization gives the first loads time to finish, as the latencies
  // used here are at most half a second. A failed ASSERT leaves only this helper, so the calling
  // test would still go on.
  void start(MobAdsNetwork& m) {
    m.InitializeAds();
    ASSERT_TRUE(stepUntil([&] { return m.initialized; }, 60));
    stepRealSeconds(1);
  }
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (auto& s : network.shown()) out.push_back(s.summary());
    return out;
  }
  // Lines written by the manager and its ads, without the network's own.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    // With position 0, rfind can match only at the very start, so a line that merely mentions the
    // network further in is kept.
    for (auto& t : log->texts())
      if (t.rfind("ad network", 0) != 0) out.push_back(t);
    return out;
  }

  // This is the network of the fixture's engine. Tests that create an engine of their own have to
  // ask that engine for its network instead.
  AdNetwork& network = engine.system<AdNetwork>();
  Panel& panel = make("Panel").addComponent<Panel>();
};

TEST_F(ManagerTest, TheReadyNetworkLoadsEveryKindThatIsSwitchedOn) {
  MobAdsNetwork& m = manager();
  EXPECT_THAT(log->texts(), Contains("Package Name IS :com.example.groundwork"));
  EXPECT_FALSE(m.adNativePanel->activeSelf());
  start(m);
  ASSERT_TRUE(m.bannerView && m.customBannerView && m.interstitial && m.rewardedAd && m.rewardedInterstitialAd &&
              m.OpenAppAd);
  EXPECT_TRUE(m.interstitial->isLoaded());
  EXPECT_EQ(m.interstitial->unitId(), "test/interstitial-1");
  EXPECT_TRUE(m.rewardedAd->isLoaded());
  EXPECT_TRUE(m.IsAdAvailable());
  EXPECT_TRUE(m.adNativePanel->activeSelf()) << "the native ad loaded";
  // Both banners use the same unit, so the same summary appears twice.
  EXPECT_THAT(shown(), ElementsAre("banner test/banner", "banner test/banner")) << "both banners show themselves";
  EXPECT_TRUE(network.pausesAppDuringFullScreenAds());

  // Kinds switched off are never asked for; a second start changes nothing.
  EngineTest::log->clear();
  m.InitializeAds();
  step(60);
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(ManagerTest, KindsSwitchedOffAreNotLoaded) {
  MobAdsNetwork& m = manager();
  only(m, &MobAdsNetwork::rewardedAdUsed);
  start(m);
  EXPECT_TRUE(m.rewardedAd);
  EXPECT_FALSE(m.bannerView || m.customBannerView || m.interstitial || m.rewardedInterstitialAd || m.OpenAppAd ||
               m.nativeAdLoader);
}

// Each full-screen kind: loaded, shown, closed by the player, and loaded again.
struct KindCase {
  const char* name;
  bool MobAdsNetwork::*flag;
  std::function<void(MobAdsNetwork&, Panel&)> show;
  // Returns the manager's current ad through the common base, so one loop can compare serials for
  // all four kinds. The pointer is fetched anew each time because closing an ad replaces it.
  std::function<const AdHandle*(MobAdsNetwork&)> current;
  std::vector<std::string> lines;  // from the show on
};

TEST_F(ManagerTest, EachFullScreenKindShowsClosesAndLoadsAgain) {
  // The lists are compared whole and in order. The interstitial and rewarded lists end with the
  // load of the replacement, while the other two write no line for it.
  const KindCase cases[] = {
      {"interstitial", &MobAdsNetwork::intersitialUsed, [](MobAdsNetwork& m, Panel&) { m.ShowInterstitial(); },
       [](MobAdsNetwork& m) { return m.interstitial.get(); },
       {"HandleInterstitialOpened event received", "HandleInterstitialClosed event received",
        "HandleInterstitialLoaded event received"}},
      {"rewarded", &MobAdsNetwork::rewardedAdUsed,
       [](MobAdsNetwork& m, Panel& p) { m.ShowRewardedAd({&p, [] {}}, {&p, [] {}}); },
       [](MobAdsNetwork& m) { return m.rewardedAd.get(); },
       {"RewardedAdOpening event received", "RewardedAdClosed event received", "RewardedAdLoaded event received"}},
      {"rewarded interstitial", &MobAdsNetwork::rewardedInterstitialUsed,
       [](MobAdsNetwork& m, Panel&) { m.ShowRewardedInterstitialAd(); },
       [](MobAdsNetwork& m) { return m.rewardedInterstitialAd.get(); },
       {"Rewarded interstitial ad has presented.", "Rewarded interstitial ad has received a paid event.",
        "Rewarded interstitial ad has dismissed presentation."}},
      {"app-open", &MobAdsNetwork::appOpenAdUsed, [](MobAdsNetwork& m, Panel&) { m.ShowAppOpenAd(); },
       [](MobAdsNetwork& m) { return m.OpenAppAd.get(); },
       {"Displayed app open ad", "Recorded ad impression", "Closed app open ad"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Engine fresh;  // a manager of its own
    fresh.time().setFixedDeltaTime(0);
    auto& m = fresh.createObject("Ads").addComponent<MobAdsNetwork>();
    auto& owner = fresh.createObject("Panel").addComponent<Panel>();
    only(m, c.flag);
    m.PackageName = "p";
    m.InterstitialIds = {"test/interstitial"};
    m.InitializeAds();
    for (int i = 0; i < 90; ++i) fresh.frame();
    ASSERT_TRUE(c.current(m));
    std::uint64_t before = c.current(m)->serial();
    // Clearing after the first load makes the expected lines begin at the show. The fixture's log
    // also receives what the fresh engine's manager writes.
    EngineTest::log->clear();
    c.show(m, owner);
    fresh.frame();
    ASSERT_TRUE(fresh.system<AdNetwork>().showing());
    fresh.system<AdNetwork>().closeShowing();
    for (int i = 0; i < 90; ++i) fresh.frame();
    EXPECT_FALSE(fresh.system<AdNetwork>().showing());
    EXPECT_EQ(lines(), c.lines);
    ASSERT_TRUE(c.current(m));
    EXPECT_NE(c.current(m)->serial(), before) << "a new ad took the used one's place";
  }
}

TEST_F(ManagerTest, FailedLoadsAreLoggedAndOnlyTheNativeAdAsksAgainAtOnce) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"fill": 0, "latency": 0.5}})");
  start(m);
  // A failure takes 0.5 seconds, so the native ad fails at about 0.5 and again at about 1.0.
  // Roughly 1.1 seconds have passed here, which is before a third failure at about 1.5.
  stepRealSeconds(0.1);
  std::vector<std::string> got = lines();
  EXPECT_THAT(got, Contains("HandleFailedToReceiveAd event received with message: code 3: No fill"));
  EXPECT_THAT(got, Contains("HandleInterstitialFailedToLoad event received with message: code 3: No fill"));
  EXPECT_THAT(got, Contains("Rewarded Interstitial Ad Not Loaded"));
  EXPECT_THAT(got, Contains("Failed to load the ad. (reason: No fill)"));
  EXPECT_EQ(std::count(got.begin(), got.end(), "Native ad failed to load: code 3: No fill"), 2)
      << "the first failure, and the one asked for at once";
  // The failure only moves the counter to the next identifier. The request for that identifier
  // waits for the next show call.
  EXPECT_EQ(m.interstitialCounter, 1);
  EXPECT_FALSE(m.OpenAppAd);
}

TEST_F(ManagerTest, TheInterstitialFallsBackOverItsIdentifiersAndStartsAgainAtTheFirst) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"latency": 0.1},
                                 "units": {"test/interstitial-1": {"fill": 0}}})");
  only(m, &MobAdsNetwork::intersitialUsed);
  start(m);
  EXPECT_EQ(m.interstitialCounter, 1) << "the first identifier had no fill";
  // With no loaded ad to show, this call requests the identifier at the counter, index 1, and
  // nothing appears yet.
  m.ShowInterstitial();
  EXPECT_EQ(m.interstitial->unitId(), "test/interstitial-2");
  EXPECT_FALSE(network.showing());
  stepRealSeconds(0.5);
  // The successful load set the counter back to 0, so the ad after this one starts at the first
  // identifier again.
  EXPECT_EQ(m.interstitialCounter, 0);
  m.ShowInterstitial();
  step();
  EXPECT_THAT(shown(), ElementsAre("interstitial test/interstitial-2"));
  network.closeShowing();
  step(2);
  EXPECT_EQ(m.interstitial->unitId(), "test/interstitial-1");

  // Two identifiers, both empty: the counter passes the end and the next load is the first.
  m.InterstitialIds = {"test/interstitial-1", "test/interstitial-1"};
  // The load at index 0 fails and the counter becomes 1. The show call then requests index 1,
  // which fails too and makes it 2, one past the end of the list. The last show call wraps to 0
  // and requests the first identifier again.
  m.interstitialCounter = 0;
  m.LoadInterstitial();
  stepRealSeconds(0.5);
  m.ShowInterstitial();
  stepRealSeconds(0.5);
  EXPECT_EQ(m.interstitialCounter, 2);
  m.ShowInterstitial();
  EXPECT_EQ(m.interstitialCounter, 0);
  EXPECT_EQ(m.interstitial->unitId(), "test/interstitial-1");
}

TEST_F(ManagerTest, WithNoInterstitialIdentifiersNothingIsLoaded) {
  MobAdsNetwork& m = manager();
  m.InterstitialIds.clear();
  only(m, &MobAdsNetwork::intersitialUsed);
  start(m);
  // An empty list has no valid index, so neither the show call nor a load with an explicit index
  // creates an ad. A log line is the only result.
  m.ShowInterstitial();
  m.LoadInterstitial(2);
  EXPECT_FALSE(m.interstitial);
  EXPECT_THAT(log->texts(), Contains("No interstitial identifiers are set, so no interstitial is loaded"));
}

TEST_F(ManagerTest, OfflineStartRetriesEveryFiveRealSecondsAlsoWhenFrozen) {
  MobAdsNetwork& m = manager();
  engine::device::setReachability(Reachability::NotReachable);
  // With the time scale at 0, game time stands still, so the retry can only advance by counting
  // real seconds.
  engine.time().setTimeScale(0);
  m.InitializeAds();
  m.InitializeAds();  // no second retry stacks up
  EXPECT_EQ(engine.routineCount(), 1u);
  stepRealSeconds(4.9);
  EXPECT_FALSE(network.startRequested());
  // This brings the total to 10.1 seconds, so the tries at about 5 and 10 seconds have both found
  // no network. The next one falls at about 15, which the 5 seconds after going online just pass.
  stepRealSeconds(5.2);
  EXPECT_FALSE(network.startRequested());
  EXPECT_EQ(engine.routineCount(), 1u) << "still waiting for the network";
  engine::device::setReachability(Reachability::ReachableViaMobileData);
  stepRealSeconds(5);
  EXPECT_TRUE(network.startRequested());
  ASSERT_TRUE(stepUntil([&] { return m.initialized; }, 60));
  stepRealSeconds(1);
  EXPECT_TRUE(m.interstitial && m.interstitial->isLoaded());
  // The retry routine ends once the start has gone through, so nothing keeps polling.
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(ManagerTest, BannerWishesBeforeTheStartAreKept) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    engine::Engine fresh;
    fresh.time().setFixedDeltaTime(0);
    auto& m = fresh.createObject("Ads").addComponent<MobAdsNetwork>();
    only(m, &MobAdsNetwork::bannerUsed);
    // No banner exists yet, so the manager can only remember the wish and apply it when the banner
    // loads.
    m.ShowBanner();
    if (hide) m.HideBanner();
    m.InitializeAds();
    for (int i = 0; i < 90; ++i) fresh.frame();
    ASSERT_TRUE(m.bannerView);
    // The banner is loaded in both rounds. The hide request keeps it from being shown, not from
    // being requested.
    EXPECT_EQ(fresh.system<AdNetwork>().shown().size(), hide ? 0u : 1u);
  }
}

TEST_F(ManagerTest, ARewardIsGrantedOnlyWhenEarned) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"latency": 0.1, "watch": 3}})");
  only(m, &MobAdsNetwork::rewardedAdUsed);
  start(m);
  std::vector<std::string> calls;
  auto offer = [&] {
    m.ShowRewardedAd({&panel, [&] { calls.push_back("success"); }}, {&panel, [&] { calls.push_back("fail"); }});
  };
  offer();
  stepRealSeconds(1);
  // The ad has run for about 1 of the 3 seconds needed. Closing it early counts as neither success
  // nor failure, so neither action runs.
  network.closeShowing();  // before the reward
  stepRealSeconds(1);
  EXPECT_THAT(calls, IsEmpty());
  offer();
  // Just over the 3 seconds of watch time, so the reward is earned before the ad closes.
  stepRealSeconds(3.1);
  network.closeShowing();
  step(2);
  EXPECT_THAT(calls, ElementsAre("success"));

  // Offline with nothing loaded: the failure at once, and nothing new is asked for.
  m.rewardedAd.reset();
  engine::device::setReachability(Reachability::NotReachable);
  offer();
  EXPECT_THAT(calls, ElementsAre("success", "fail"));
  EXPECT_FALSE(m.rewardedAd);
}

TEST_F(ManagerTest, AnActionWhoseOwnerIsGoneDoesNotRun) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"latency": 0.1, "watch": 1}})");
  only(m, &MobAdsNetwork::rewardedAdUsed);
  start(m);
  bool ran = false;
  GameObject& offerPanel = make("Offer");
  auto& owner = offerPanel.addComponent<Panel>();
  // The name is built while the component is alive, because the log line it is compared with
  // appears after the object has been destroyed.
  const std::string ownerName = "Offer [" + owner.typeName() + "]";
  m.ShowRewardedAd({&owner, [&] { ran = true; }}, {&owner, [&] { ran = true; }});
  step();
  engine::destroy(offerPanel);  // a scene change while the ad is up
  // This passes the 1 second of watch time with the ad still up, so the reward arrives when its
  // owner is already gone.
  stepRealSeconds(1.5);
  EXPECT_FALSE(ran);
  EXPECT_THAT(log->texts(),
              Contains("the rewarded-ad success action of " + ownerName + " does not run: its component is gone"));

  // The variant without actions earns for the last pair, whose owner is gone as well.
  network.closeShowing();
  stepRealSeconds(0.5);
  m.ShowRewardedAd();
  stepRealSeconds(1.5);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(ManagerTest, AnAppOpenAdExpiresFourHoursAfterItLoaded) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"latency": 0.1}})");
  only(m, &MobAdsNetwork::appOpenAdUsed);
  start(m);
  ASSERT_TRUE(m.OpenAppAd);
  // Adding the target and subtracting the current time puts the clock exactly 3 hours 59 minutes
  // after the load, however much time the earlier steps took.
  UtcClock::advance(m.loadTime + std::chrono::hours(4) - std::chrono::minutes(1) - UtcClock::now());
  m.ShowAppOpenAd();
  step(2);
  EXPECT_TRUE(m.isShowingAd);
  network.closeShowing();
  stepRealSeconds(0.5);
  EXPECT_FALSE(m.isShowingAd);
  ASSERT_TRUE(m.OpenAppAd) << "the next one loaded";
  // The replacement has its own loadTime, so the age is counted afresh. At exactly four hours the
  // ad is already expired, and the list of shown ads stays at one entry.
  UtcClock::advance(m.loadTime + std::chrono::hours(4) - UtcClock::now());
  m.ShowAppOpenAd();
  step();
  EXPECT_FALSE(network.showing());
  EXPECT_THAT(shown(), ElementsAre("appOpen test/app-open"));
}

TEST_F(ManagerTest, ANativeAdLoadedWhileFrozenShowsItsPanelNextFrame) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"latency": 0.1}})");
  only(m, &MobAdsNetwork::nativeAdUsed);
  engine.time().setTimeScale(0);
  m.InitializeAds();
  // The hand-over comes before the update phase, so the frame that hands the load over
  // shows the panel.
  ASSERT_TRUE(stepUntil([&] { return m.adNativePanel->activeSelf(); }, 60));
  EXPECT_THAT(log->texts(), Contains("Native ad loaded."));
  // The flag is already down again in the frame that turned the panel on, so one load does not
  // switch the panel on repeatedly.
  EXPECT_FALSE(m.nativeAdLoaded);

  auto& canvasObject = make("NativeCanvas");
  // The canvas is assigned only now. Hiding and showing the native ad switch this component on and
  // off, not its object.
  m.nativeAdCanvas = &canvasObject.addComponent<engine::ui::Canvas>();
  m.HideNativeAd();
  EXPECT_FALSE(m.nativeAdCanvas->enabled());
  m.ShowNativeAd();
  EXPECT_TRUE(m.nativeAdCanvas->enabled());
}

TEST_F(ManagerTest, DestroyingTheManagerTakesItsAdsAndTheirEventsWithIt) {
  MobAdsNetwork& m = manager(R"({"startLatency": 0, "default": {"latency": 0.1}})");
  start(m);
  m.ShowInterstitial();
  step();
  ASSERT_TRUE(network.showing());
  // This load would finish after 0.1 seconds and write a line. The silence during the second after
  // the destruction shows that pending events are dropped too.
  m.CreateAndLoadRewardedAd();  // on its way when the manager goes
  log->clear();
  engine::destroy(m.gameObject());
  EXPECT_FALSE(network.showing()) << "the showing ad closed with its manager";
  stepRealSeconds(1);
  EXPECT_THAT(lines(), IsEmpty());
  EXPECT_FALSE(MobAdsNetwork::instance);
}

// Adds cleanup for the hooks, which keep their ads in static members and in a singleton rather
// than in a component of the engine.
class HooksTest : public ManagerTest {
 protected:
  // Without this, a later test would find the first-time flag already set and an old ad still
  // held. A derived destructor runs before the base one, so the ads are released while the
  // fixture's engine still exists.
  ~HooksTest() override {
    game::RewardedVideo::FirstTimeFlag = false;
    game::RewardedVideo::rewardedAd.reset();
    game::AppOpenAdManager::Instance().ad.reset();
    game::AppOpenAdManager::Instance().isShowingAd = false;
  }
};

TEST_F(HooksTest, OnlyTheFirstRewardedVideoLoadsAndItsRewardNamesTheScreenItLoadedOn) {
  network.configure(AdSettings::parse("ads.json", R"({"default": {"latency": 0.1, "watch": 1}})"), 1);
  engine.scenes().setBuildList({"Level", "Gameplay"});
  // Each builder needs its own copy of the screen, because it runs only when its scene loads.
  for (auto [name, screen] : {std::pair{"Level", game::ActiveScene::Level}, {"Gameplay", game::ActiveScene::Gameplay}})
    engine.scenes().addCodeScene(name, [screen = screen](engine::Scene& s) {
      s.createObject("Rewarded").addComponent<game::RewardedVideo>().activeScene = screen;
    });
  ASSERT_TRUE(engine.scenes().loadNow("Level"));
  stepRealSeconds(1.5);
  ASSERT_TRUE(game::RewardedVideo::rewardedAd);
  std::uint64_t first = game::RewardedVideo::rewardedAd->serial();
  engine.scenes().load("Gameplay");
  stepRealSeconds(1.5);
  EXPECT_EQ(game::RewardedVideo::rewardedAd->serial(), first) << "the second copy loads nothing";
  // The call goes to the Gameplay copy, but the ad it shows is the shared one loaded on Level. The
  // reward line therefore carries the first screen's text.
  engine.activeScene().find("Rewarded")->getComponent<game::RewardedVideo>()->ShowRewardedAd();
  stepRealSeconds(1.2);
  EXPECT_THAT(log->texts(), Contains("onSuccess: LS"));
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(HooksTest, TheAppOpenManagerShowsUntilJustBeforeFourHours) {
  network.configure(AdSettings::parse("ads.json", R"({"default": {"latency": 0.1}})"), 1);
  auto& demo = make("Demo").addComponent<game::OpenAppDemoScript>();
  step();
  stepRealSeconds(0.5);
  game::AppOpenAdManager& apps = game::AppOpenAdManager::Instance();
  ASSERT_TRUE(apps.ad);
  // An age of exactly four hours is already too old, so nothing appears even after 30 frames.
  UtcClock::advance(apps.loadTime + std::chrono::hours(4) - UtcClock::now());
  demo.ShowOpenAppAd();
  step(30);
  EXPECT_FALSE(network.showing());
  // One millisecond under four hours is still accepted, which pins the limit from the other side.
  UtcClock::advance(apps.loadTime + std::chrono::hours(4) - std::chrono::milliseconds(1) - UtcClock::now());
  demo.ShowOpenAppAd();
  step();
  EXPECT_TRUE(network.showing());
  network.closeShowing();
  stepRealSeconds(0.5);
  EXPECT_THAT(log->texts(), Contains("Received paid event. (currency: USD, value: 1000"));
  EXPECT_THAT(log->texts(), Contains("Closed app open ad"));
  EXPECT_TRUE(apps.ad) << "a new one loaded after the dismissal";
}

TEST_F(HooksTest, OneCopyKeptAndButtonsWithoutAManagerWriteAnError) {
  GameObject& first = make("Keeper");
  first.addComponent<game::NAScript>();
  GameObject& second = make("Keeper");
  // The returned reference is not kept, because this copy destroys its own object while it is
  // being created.
  second.addComponent<game::NAScript>();
  EXPECT_EQ(&game::NAScript::instance->gameObject(), &first);
  EXPECT_FALSE(second.alive());

  auto& calls = make("Buttons").addComponent<game::AdsCallingScript>();
  // No manager exists here, so the click fails. The guard turns that failure into a single logged
  // error instead of letting it end the test.
  engine.guard(&calls, "onClick", [&] { calls.ShowInterstitialAd(); });
  ASSERT_EQ(log->errors().size(), 1u);
}

}  // namespace
