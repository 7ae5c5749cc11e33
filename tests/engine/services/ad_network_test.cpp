/*
 * Drives the simulated ad network through whole engine frames and checks which events reach the
 * game, in which frame and on which thread. An ad handle sends a load or show to the network, a
 * worker decides the outcome, and handOver() carries the event to a main-thread callback in a
 * later frame. Most tests therefore call load, step frames, call show, step again and then compare
 * a journal of events. The network must be configured before the first load, and a handle must
 * stay alive for its events to arrive. The closing tests cover the parsing of the settings file
 * alone.
 */
#include "engine/services/ad_network.h"

#include <gmock/gmock.h>

#include <thread>

#include "engine/core/game_object.h"
#include "engine/device/reachability.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using namespace engine::services;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing_support::EngineTest;

namespace {

// An empty component whose only use is to be the owner that handOver() asks for.
struct Host : Component {};

class AdNetworkTest : public EngineTest {
 protected:
  AdNetworkTest() {
    engine.time().setFixedDeltaTime(0);
    device::setReachability(device::Reachability::ReachableViaLocalNetwork);
  }
  // Reachability is set through a free function and not on an engine, so it would leak into later
  // tests. The outcome test, for one, ends with it on mobile data.
  ~AdNetworkTest() override { device::setReachability(device::Reachability::ReachableViaLocalNetwork); }

  void configure(const std::string& json, std::uint64_t seed = 7) {
    network.configure(AdSettings::parse("ads.json", json), seed);
  }
  // A handler for an ad event that notes `what` in the journal on the main thread, and
  // which thread raised it.
  template <class... Args>
  std::function<void(Args...)> note(std::string what) {
    // The wrapper h is built once, when the handler is made. The outer lambda runs on the raising
    // thread, while the inner one runs later and stamps the frame in which the event was handed
    // over, not the one in which it was raised.
    return [this, h = handOver<Args...>(Ref<Component>(&host), what, [this, what](Args...) {
              journal.push_back(what + " @" + std::to_string(engine.frameCount()));
            })](Args... args) {
      {
        // Handlers may be raised from the worker, so the flag is guarded. The lock ends with this
        // block, before h is called, and the flag never goes back to false within a test.
        std::lock_guard lock(threadsMutex);
        raisedOnMain = raisedOnMain || std::this_thread::get_id() == mainThread;
      }
      h(args...);
    };
  }
  // Gives null while no full-screen ad is up, which tests use to check that the overlay has been
  // removed.
  GameObject* overlay() { return engine.persistentScene().find("Ad Overlay"); }

  AdNetwork& network = engine.system<AdNetwork>();
  Host& host = make("Host").addComponent<Host>();
  std::mutex threadsMutex;
  bool raisedOnMain = false;
  // Taken while the fixture is built, on the same thread that later steps the frames.
  const std::thread::id mainThread = std::this_thread::get_id();
};

// Frames are 1/60 s: a load sent in frame 1 with 0.5 s of latency is decided at the end of
// the frame whose real time reaches 0.5 + 1/60 and handed over in the next.
TEST_F(AdNetworkTest, LoadsAnswerAfterTheirLatencyFromTheWorkerAndAreHandedOverInOrder) {
  configure(R"({"default": {"latency": 0.5}, "units": {"slow": {"latency": 1}}})");
  InterstitialAd fast("fast"), slow("slow");
  fast.loaded.add(note("fast loaded"));
  slow.loaded.add(note("slow loaded"));
  step();
  // The slow ad is asked for first but answers last: fast is decided in frame 31 and handed over
  // in 32, slow in 61 and 62. Events follow the due time, not the order of the calls.
  slow.load({});
  fast.load({});
  stepRealSeconds(0.5 - 1.0 / 60);
  EXPECT_FALSE(fast.isLoaded());
  EXPECT_THAT(journal, IsEmpty());
  step(2);
  EXPECT_TRUE(fast.isLoaded());
  EXPECT_FALSE(slow.isLoaded());
  stepRealSeconds(0.5);
  step();
  EXPECT_THAT(journal, ElementsAre("fast loaded @32", "slow loaded @62"));
  EXPECT_FALSE(raisedOnMain);
}

struct LoadCase {
  const char* name;
  const char* settings;
  bool online;
  // The full sequence expected over load, show and close, in order.
  std::vector<std::string> events;
};

TEST_F(AdNetworkTest, OutcomesFollowTheUnitsSettingsAndTheNetwork) {
  const LoadCase cases[] = {
      {"fills", R"({"default": {"latency": 0}})", true, {"loaded", "opened", "closed"}},
      {"no fill", R"({"units": {"u": {"fill": 0, "failure": "Nothing to show"}}})", true,
       {"failed code 3: Nothing to show", "show failed code 0: The ad is not loaded"}},
      {"offline", "{}", false, {"failed code 2: No network connection", "show failed code 0: The ad is not loaded"}},
      {"show fails", R"({"units": {"u": {"showFailure": "Renderer lost"}}})", true,
       {"loaded", "show failed code 0: Renderer lost"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own engine, so no loaded ad, draw or open overlay carries over. The ad is
    // declared later in the loop body and is therefore destroyed before the engine it belongs to.
    Engine other;
    other.time().setFixedDeltaTime(0);
    auto& net = other.system<AdNetwork>();
    net.configure(AdSettings::parse("ads.json", c.settings), 1);
    // Has to be set before the load below. The offline case uses empty settings, so its failure
    // can come only from the network state.
    device::setReachability(c.online ? device::Reachability::ReachableViaMobileData
                                     : device::Reachability::NotReachable);
    std::vector<std::string> events;
    auto& owner = other.createObject("Owner").addComponent<Host>();
    auto on = [&](std::string what) {
      return handOver(Ref<Component>(&owner), what, [&events, what] { events.push_back(what); });
    };
    RewardedAd ad("u");
    ad.loaded.add(on("loaded"));
    ad.failedToLoad.add(handOver<AdError>(Ref<Component>(&owner), "failed",
                                          [&](AdError e) { events.push_back("failed " + e.text()); }));
    ad.failedToShow.add(handOver<AdError>(Ref<Component>(&owner), "show failed",
                                          [&](AdError e) { events.push_back("show failed " + e.text()); }));
    ad.opening.add(on("opened"));
    ad.closed.add(on("closed"));
    ad.load({});
    // Sixty frames are one second, which must cover the default latency, since three of the cases
    // set none.
    for (int i = 0; i < 60; ++i) other.frame();
    // Called even when the load failed: that is where the "The ad is not loaded" event comes from.
    ad.show();
    other.frame();
    if (net.showing()) net.closeShowing();
    for (int i = 0; i < 3; ++i) other.frame();
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(AdNetworkTest, AFullScreenAdCoversTheGameUntilItsCloseControlIsPressed) {
  configure(R"({"default": {"latency": 0}})");
  GameObject& game = make("Game");
  game.addComponent<ui::Canvas>();
  GameObject& under = make("Under", &game);
  auto& rect = under.addComponent<ui::Rect>();
  rect.setAnchor({0.5f, 0.5f});
  // The button is as large as a 1920 by 1080 screen, so a click that gets past the overlay would
  // hit it and show up in the journal.
  rect.size = {1920, 1080};
  under.addComponent<ui::Button>().onClick.add([this] { journal.push_back("game clicked"); });

  InterstitialAd ad("test/interstitial");
  ad.opened.add(note("opened"));
  ad.closed.add(note("closed"));
  ad.load({});
  step(2);
  ad.show();
  // The overlay is there as soon as show() returns, before any frame has run, so the click below
  // already meets it. The opened event takes longer: show() comes after frame 2, the event is
  // decided in frame 3 and handed over in frame 4.
  ASSERT_NE(overlay(), nullptr);
  ui::Input::get().click(ui::centreOf(under));
  step(2);
  EXPECT_THAT(journal, ElementsAre("opened @4")) << "the overlay takes the pointer";
  ASSERT_TRUE(network.showing());
  EXPECT_EQ(network.showing()->summary(), "interstitial test/interstitial");

  // The click is handled in frame 5, and the closed event arrives in frame 6.
  ui::Input::get().click(ui::centreOf(*overlay()->find("Close")));
  step(2);
  EXPECT_THAT(journal, ElementsAre("opened @4", "closed @6"));
  EXPECT_EQ(overlay(), nullptr);
  EXPECT_FALSE(network.showing());
  EXPECT_FALSE(ad.isLoaded()) << "a shown ad is used up";
  ui::Input::get().click(ui::centreOf(under));
  step();
  EXPECT_THAT(journal, ElementsAre("opened @4", "closed @6", "game clicked"));
  // The record of shown ads keeps its entry after the ad has closed, unlike showing().
  ASSERT_EQ(network.shown().size(), 1u);
  EXPECT_EQ(network.shown()[0].summary(), "interstitial test/interstitial");
}

// Headless frames and frames on the wall clock hand the worker its turn in different ways
// (headless ones watch for it before sleeping): events land in the same frames either way.
TEST_F(AdNetworkTest, EitherClockHandsOverEachEventInTheFrameAfterItIsDecided) {
  for (bool wallClock : {false, true}) {
    SCOPED_TRACE(wallClock ? "wall clock" : "headless");
    Engine other(EngineConfig{.useWallClock = wallClock});
    other.time().setFixedDeltaTime(0);
    other.system<AdNetwork>().configure(AdSettings::parse("ads.json", R"({"default": {"latency": 0}})"), 1);
    auto& owner = other.createObject("Owner").addComponent<Host>();
    std::vector<std::string> events;
    auto on = [&](std::string what) {
      return handOver(Ref<Component>(&owner), what,
                      [&events, &other, what] { events.push_back(what + " @" + std::to_string(other.frameCount())); });
    };
    InterstitialAd ad("u");
    ad.loaded.add(on("loaded"));
    ad.opened.add(on("opened"));
    ad.closed.add(on("closed"));
    other.frame();
    ad.load({});
    for (int i = 0; i < 2; ++i) other.frame();
    ad.show();
    // One frame between show and close puts their events in different frames. The show follows
    // frame 3, is decided in 4 and arrives in 5; the close follows frame 4 and arrives in 6.
    other.frame();
    other.system<AdNetwork>().closeShowing();
    for (int i = 0; i < 2; ++i) other.frame();
    EXPECT_THAT(events, ElementsAre("loaded @3", "opened @5", "closed @6"));
  }
}

// Workers run on threads kept from one network to the next: networks alive at the same
// time each have one, and a network started after another has stopped gets one too.
TEST_F(AdNetworkTest, NetworksSideBySideAndOneAfterAnotherEachHaveAWorker) {
  // An ad of `e`, the engine made last and so the current one.
  auto loadIn = [](Engine& e, std::vector<std::string>& events) {
    e.system<AdNetwork>().configure(AdSettings::parse("ads.json", R"({"default": {"latency": 0}})"), 1);
    auto& owner = e.createObject("Owner").addComponent<Host>();
    auto ad = std::make_unique<InterstitialAd>("u");
    ad->loaded.add(handOver(Ref<Component>(&owner), "loaded", [&events] { events.push_back("loaded"); }));
    ad->load({});
    // The caller has to hold the returned ad, because a destroyed handle gets no events.
    return ad;
  };
  // These outlive the engines because the handlers write to them by reference.
  std::vector<std::string> first, second, third;
  {
    Engine a;
    // This load must come before b is made, since a new ad goes to the engine made last.
    auto adA = loadIn(a, first);
    Engine b;
    auto adB = loadIn(b, second);
    // With no latency a load is decided in the first frame and handed over in the second, so two
    // frames each are enough.
    for (int i = 0; i < 2; ++i) {
      a.frame();
      b.frame();
    }
  }
  // Made only after a and b are gone, so this network starts once the earlier ones have stopped.
  Engine c;
  auto adC = loadIn(c, third);
  for (int i = 0; i < 2; ++i) c.frame();
  EXPECT_THAT(first, ElementsAre("loaded"));
  EXPECT_THAT(second, ElementsAre("loaded"));
  EXPECT_THAT(third, ElementsAre("loaded"));
}

struct RewardCase {
  const char* name;
  const char* unit;
  double closeAt;  // real seconds after the show; < 0: never closed by hand
  std::vector<std::string> events;
};

TEST_F(AdNetworkTest, RewardIsEarnedByWatchingLongEnough) {
  // The reward needs 2 s of watching. Closing at 2.5 s earns it and closing at 1 s does not;
  // "auto" earns at 2 s and closes itself at 3 s, while "stingy" closes at 3 s with no reward.
  configure(R"({"default": {"latency": 0, "watch": 2},
                "units": {"auto": {"closeAfter": 3}, "stingy": {"reward": false, "closeAfter": 3}}})");
  const RewardCase cases[] = {
      {"watched, then closed", "manual", 2.5, {"earned 1", "closed"}},
      {"closed early", "manual", 1.0, {"closed"}},
      {"closes itself", "auto", -1, {"earned 1", "closed"}},
      {"never rewards", "stingy", -1, {"closed"}},
  };
  for (const RewardCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    RewardedAd ad(c.unit);
    ad.earned.add(handOver<AdReward>(Ref<Component>(&host), "earned",
                                     [&](AdReward r) { events.push_back("earned " + std::to_string(r.amount)); }));
    ad.closed.add(handOver(Ref<Component>(&host), "closed", [&] { events.push_back("closed"); }));
    ad.load({});
    step(2);
    ad.show();
    if (c.closeAt >= 0) {
      stepRealSeconds(c.closeAt);
      EXPECT_TRUE(network.closeShowing());
    }
    // Four seconds run past the 3 s self-close and also deliver events still waiting after a close
    // by hand. All cases share one network, so each must end with nothing showing.
    stepRealSeconds(4);
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE(network.showing());
  }
}

TEST_F(AdNetworkTest, TheEarnSteerGrantsTheRewardAtOnce) {
  // The watch time of 30 s is far beyond the few frames stepped here, so the reward can come only
  // from earnShowing().
  configure(R"({"default": {"latency": 0, "watch": 30}})");
  RewardedAd ad("r");
  ad.earned.add(note<AdReward>("earned"));
  ad.load({});
  step(2);
  EXPECT_FALSE(network.earnShowing()) << "nothing is up";
  ad.show();
  step();
  EXPECT_TRUE(network.earnShowing());
  EXPECT_FALSE(network.earnShowing()) << "once";
  step(2);
  EXPECT_THAT(journal, ElementsAre("earned @5"));
  EXPECT_EQ(overlay()->find("Countdown")->getComponent<ui::Text>()->text, "Reward earned");

  // Earned, then closed in the same frame: the close keeps the reward already earned.
  network.closeShowing();
  step(2);
  RewardedAd next("r");
  next.earned.add(note<AdReward>("next earned"));
  next.closed.add(note("next closed"));
  next.load({});
  step(2);
  // Shown after frame 9, then earned and closed before another frame runs. Both events arrive in
  // frame 11, the reward first.
  next.show();
  EXPECT_TRUE(network.earnShowing());
  EXPECT_TRUE(network.closeShowing());
  step(2);
  EXPECT_THAT(journal, ElementsAre("earned @5", "next earned @11", "next closed @11"));
}

TEST_F(AdNetworkTest, NoEventReachesADestroyedHandleAndDestroyingAShowingAdClosesIt) {
  configure(R"({"default": {"latency": 0.2}})");
  auto loading = std::make_unique<InterstitialAd>("a");
  loading->loaded.add(note("loading loaded"));
  loading->load({});
  auto shown = std::make_unique<RewardedAd>("b");
  shown->loaded.add(note("shown loaded"));
  shown->closed.add(note("shown closed"));
  shown->load({});
  step();
  // Destroys the handle while its load is still pending; the load would otherwise be answered in
  // frame 13, like the other one.
  loading.reset();
  stepRealSeconds(0.5);
  shown->show();
  step();
  ASSERT_NE(overlay(), nullptr);
  // The network stops showing the ad at once, while the overlay is checked only after further
  // frames. The closed handler stays silent because its handle is gone. In the journal, 0.2 s is
  // 12 frames, so the load is decided in frame 12 and handed over in 13.
  shown->destroy();
  EXPECT_FALSE(network.showing());
  step(3);
  EXPECT_EQ(overlay(), nullptr);
  EXPECT_THAT(journal, ElementsAre("shown loaded @13"));
}

TEST_F(AdNetworkTest, TheSameSeedDrawsTheSameFillsAndLatencies) {
  auto outcomes = [](std::uint64_t seed) {
    Engine e;
    auto& net = e.system<AdNetwork>();
    net.configure(AdSettings::parse("ads.json", R"({"default": {"fill": 0.5, "latency": [0.1, 1]}})"), seed);
    std::vector<std::unique_ptr<InterstitialAd>> ads;
    // All twelve loads go out before the first frame and in a fixed order, so each ad gets the
    // same draws on every run with the same seed.
    for (int i = 0; i < 12; ++i) {
      ads.push_back(std::make_unique<InterstitialAd>("u"));
      ads.back()->load({});
    }
    std::string seen;
    // Seventy frames outlast the longest latency of 1 s, or 60 frames, plus the handover. Each
    // frame adds one digit per ad, so the string records both which ads filled and when.
    for (int f = 0; f < 70; ++f) {
      e.frame();
      for (auto& ad : ads) seen += ad->isLoaded() ? '1' : '0';
    }
    return seen;
  };
  EXPECT_EQ(outcomes(3), outcomes(3));
  EXPECT_NE(outcomes(3), outcomes(4));
}

TEST_F(AdNetworkTest, LoadsThatHandOverANewAdGiveItToTheirCallback) {
  configure(R"({"default": {"latency": 0}, "units": {"empty": {"fill": 0}}})");
  std::shared_ptr<AppOpenAd> kept;
  std::vector<std::string> errors;
  // One callback serves both loads: a filled load brings an ad and a failed one an error, so each
  // argument is tested before use. Copying the pointer into kept holds on to the ad after the
  // callback returns.
  auto keep = handOver<std::shared_ptr<AppOpenAd>, std::optional<AdError>>(
      Ref<Component>(&host), "loaded", [&](std::shared_ptr<AppOpenAd> ad, std::optional<AdError> e) {
        if (ad) kept = ad;
        if (e) errors.push_back(e->message);
      });
  AppOpenAd::load("test/app-open", ScreenOrientation::Portrait, {}, keep);
  AppOpenAd::load("empty", ScreenOrientation::Portrait, {}, keep);
  step(3);
  ASSERT_TRUE(kept);
  EXPECT_THAT(errors, ElementsAre("No fill"));
  // These handlers are added after the load but before show(), in time for the events that showing
  // raises.
  kept->presented.add(note("presented"));
  kept->impression.add(note("impression"));
  kept->paid.add(note<AdValue>("paid"));
  kept->dismissed.add(note("dismissed"));
  kept->show();
  step();
  network.closeShowing();
  step(2);
  EXPECT_THAT(journal, ElementsAre("presented @5", "impression @5", "paid @5", "dismissed @6"));
}

TEST_F(AdNetworkTest, BannersSitAtTheirCornerWhileLoadedAndWanted) {
  configure(R"({"default": {"latency": 0}})");
  BannerView top("test/banner", BannerSize::Standard, ScreenCorner::TopLeft);
  BannerView box("test/box", BannerSize::MediumRectangle, ScreenCorner::BottomRight);
  top.opened.add(note("opened"));
  top.closed.add(note("closed"));
  // Hiding before the load completes means no object is created for this banner until show() is
  // called.
  box.hide();
  top.load({});
  box.load({});
  step(3);
  // The slash in the unit id becomes a dash in the object's name, since find() uses slashes to
  // separate parent and child.
  GameObject* banner = engine.persistentScene().find("Ad Banner test-banner/Banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->activeInHierarchy());
  // Screen y runs upwards, so a 50 pixel banner at the top of a 1080 pixel screen starts at 1030.
  // The box at the bottom right starts at x = 1920 - 300 = 1620 and y = 0.
  EXPECT_EQ(banner->getComponent<ui::Rect>()->screenRect(), (ui::ScreenRect{0, 1030, 320, 50}));
  EXPECT_FALSE(engine.persistentScene().find("Ad Banner test-box")) << "hidden before it loaded";
  ui::Input::get().click(ui::centreOf(*banner));
  step(2);
  EXPECT_THAT(journal, ElementsAre("opened @5", "closed @5"));
  box.show();
  top.hide();
  step();
  // Hiding deactivates the banner's object and keeps it, so the pointer found earlier is still
  // usable here.
  EXPECT_FALSE(banner->activeInHierarchy());
  EXPECT_EQ(engine.persistentScene().find("Ad Banner test-box/Banner")->getComponent<ui::Rect>()->screenRect(),
            (ui::ScreenRect{1620, 0, 300, 250}));
  std::vector<std::string> shown;
  for (auto& s : network.shown()) shown.push_back(s.summary());
  EXPECT_THAT(shown, ElementsAre("banner test/banner", "banner test/box"));
}

TEST_F(AdNetworkTest, HandlerErrorsAreReportedWhereTheyRun) {
  configure(R"({"default": {"latency": 0}})");
  InterstitialAd ad("x");
  // This handler is added directly and throws on the worker, where the network reports it by ad
  // kind, unit and event. It must not keep the second handler from running, whose error is
  // reported under its owning component instead.
  ad.loaded.add([] { throw std::runtime_error("worker side"); });
  ad.loaded.add(handOver(Ref<Component>(&host), "HandleLoaded", [] { throw std::runtime_error("main side"); }));
  ad.load({});
  step(3);
  EXPECT_THAT(log->errors(), ElementsAre("ad network interstitial \"x\" loaded handler: worker side",
                                         "Host [" + host.typeName() + "] HandleLoaded: main side"));
}

TEST(AdSettingsTest, EveryProblemNamesTheFileTheUnitAndTheField) {
  try {
    AdSettings::parse("ads.json", R"({
      "startLatency": -1,
      "default": {"fill": 2},
      "units": {"test/a": {"latency": [2, 1], "reward": "yes", "colour": 1},
                "test/b": {"closeAfter": "soon"}},
      "extra": 1})");
    FAIL() << "expected an error";
  } catch (const AdSettingsError& e) {
    // The order is part of the check: top-level fields come first, then the default, then the
    // units, and at each level unknown fields come before bad values.
    EXPECT_THAT(e.errors(),
                ElementsAre("ads.json: field \"extra\": unknown field",
                            HasSubstr("ads.json: field \"startLatency\": expected a number of seconds"),
                            "ads.json: default: field \"fill\": expected a number from 0 to 1, got the number 2",
                            "ads.json: unit \"test/a\": field \"colour\": unknown field",
                            "ads.json: unit \"test/a\": field \"latency\": the least latency is above the most",
                            HasSubstr("ads.json: unit \"test/a\": field \"reward\": expected true or false"),
                            HasSubstr("ads.json: unit \"test/b\": field \"closeAfter\": expected a number")));
  }
  // A single latency number sets both ends of the range, so latencyMax is 2. An explicit null
  // removes the inherited closeAfter, whereas a unit that is not listed keeps the default of 4.
  AdSettings s = AdSettings::parse("ads.json", R"({"default": {"latency": 2, "closeAfter": 4},
                                                   "units": {"u": {"fill": 0.25, "closeAfter": null}}})");
  EXPECT_EQ(s.unit("u").fill, 0.25);
  EXPECT_EQ(s.unit("u").latencyMax, 2) << "units start from the default";
  EXPECT_FALSE(s.unit("u").closeAfter);
  EXPECT_EQ(s.unit("other").closeAfter, 4);
}

// A file read again (every run of a replay reads the content's) says what it says now.
TEST(AdSettingsTest, AFileReadAgainGivesItsSettingsAsTheyNowAre) {
  testing_support::TempFolder folder;
  const std::filesystem::path file = folder / "ads.json";
  const std::string lean = R"({"default": {"fill": 0.25}})";
  const std::string full = R"({"default": {"fill": 1}})";
  const std::string broken = R"({"default": {"fill": 3}})";
  // The sequence covers a change, a return to earlier text, an unchanged file and a repeated
  // failure. The texts full and broken have the same length, so file size cannot tell them apart,
  // and a broken file must throw on the second read too.
  for (const std::string& text : {lean, full, lean, lean, broken, broken, full}) {
    testing_support::writeWholeFile(file, text);
    if (text == broken) {
      EXPECT_THROW(AdSettings::read(file, "ads.json"), AdSettingsError);
    } else {
      EXPECT_EQ(AdSettings::read(file, "ads.json").defaults.fill, text == lean ? 0.25 : 1.0) << text;
    }
  }
  // With the file removed, the settings read before must not be served in its place.
  std::filesystem::remove(file);
  EXPECT_THROW(AdSettings::read(file, "ads.json"), AdSettingsError) << "gone";
}

}  // namespace
