/*
 * Implements the scene-facing helpers around the ad manager, plus two ad loaders that work without
 * it. AdsCallingScript forwards each ad button to MobAdsNetwork::instance, while AppOpenAdManager
 * and RewardedVideo keep their ads in process-wide state, so a loaded ad outlives the scene that
 * asked for it. Ad events are not handled inside the callback itself: they are posted, and the
 * app-open steps then look the manager up and compare serials before touching it. Handlers must be
 * attached before the call that can raise them: load() for the rewarded ad, show() for the
 * app-open ad.
 */
#include "game/ads/ad_hooks.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/post.h"
#include "game/ads/mob_ads_network.h"

namespace game {

using namespace engine::services;
using engine::log::info;

namespace {
// Age at which a loaded app-open ad stops being offered; IsAdAvailable compares it with the time
// since loadTime.
constexpr auto kAppOpenLifetime = std::chrono::hours(4);
}  // namespace

// --- NAScript ---------------------------------------------------------------------------

engine::Ref<NAScript> NAScript::instance;

// The first copy marks its object as kept across scenes and records itself. A later copy finds
// instance set and destroys its whole game object, so other components on that object go with it.
void NAScript::onCreate() {
  if (!instance) {
    engine::dontDestroyOnLoad(gameObject());
    instance = this;
  } else {
    engine::destroy(gameObject());
  }
}

// --- AdsCallingScript -------------------------------------------------------------------

void AdsCallingScript::ChangeScene(std::string sceneName) { engine::Engine::current().scenes().load(sceneName); }
void AdsCallingScript::ShowBanner() { MobAdsNetwork::instance->ShowBanner(); }
void AdsCallingScript::HideBanner() { MobAdsNetwork::instance->HideBanner(); }
void AdsCallingScript::ShowCustomBanner() { MobAdsNetwork::instance->ShowCustomBanner(); }
void AdsCallingScript::HideCustomBanner() { MobAdsNetwork::instance->HideCustomBanner(); }
void AdsCallingScript::ShowInterstitialAd() { MobAdsNetwork::instance->ShowInterstitial(); }
void AdsCallingScript::ShowRewardedAd() { MobAdsNetwork::instance->ShowRewardedAd(); }
void AdsCallingScript::ShowRewawrdedInterstitialAd() { MobAdsNetwork::instance->ShowRewardedInterstitialAd(); }
void AdsCallingScript::ShowAppOpenAd() { MobAdsNetwork::instance->ShowAppOpenAd(); }
void AdsCallingScript::ShowNativeAd() { MobAdsNetwork::instance->ShowNativeAd(); }
void AdsCallingScript::HideNativeAd() { MobAdsNetwork::instance->HideNativeAd(); }

// The strings are the names scene data binds to, so they must stay as spelled here,
// "ShowRewawrdedInterstitialAd" included, even if a C++ method is renamed.
void AdsCallingScript::describe(engine::TypeBuilder<AdsCallingScript>& t) {
  t.method("ChangeScene", &AdsCallingScript::ChangeScene)
      .method("ShowBanner", &AdsCallingScript::ShowBanner)
      .method("HideBanner", &AdsCallingScript::HideBanner)
      .method("ShowCustomBanner", &AdsCallingScript::ShowCustomBanner)
      .method("HideCustomBanner", &AdsCallingScript::HideCustomBanner)
      .method("ShowInterstitialAd", &AdsCallingScript::ShowInterstitialAd)
      .method("ShowRewardedAd", &AdsCallingScript::ShowRewardedAd)
      .method("ShowRewawrdedInterstitialAd", &AdsCallingScript::ShowRewawrdedInterstitialAd)
      .method("ShowAppOpenAd", &AdsCallingScript::ShowAppOpenAd)
      .method("ShowNativeAd", &AdsCallingScript::ShowNativeAd)
      .method("HideNativeAd", &AdsCallingScript::HideNativeAd);
}

// --- DevAdPanel ------------------------------------------------------------------------

void DevAdPanel::Open() { panel->setActive(true); }
void DevAdPanel::Close() { panel->setActive(false); }

void DevAdPanel::describe(engine::TypeBuilder<DevAdPanel>& t) {
  t.field("panel", &DevAdPanel::panel).method("Open", &DevAdPanel::Open).method("Close", &DevAdPanel::Close);
}

// --- AppOpenAdManager -------------------------------------------------------------------

AppOpenAdManager& AppOpenAdManager::Instance() {
  // A function-local static is built on the first call and its initialisation runs once, so no
  // start-up order has to be arranged.
  static AppOpenAdManager manager;
  return manager;
}

namespace {
// The manager lives for the process, so its hand-overs need no owner; they run only while
// the ad that raised them is still its current one.
std::function<void()> toManager(std::uint64_t serial, std::function<void(AppOpenAdManager&)> step) {
  // Two stages: the outer function is the event handler and only posts; the inner one does the
  // work later. The serial is compared in the inner one, because the ad can be replaced or reset
  // between the event and the posted step.
  return [serial, step] {
    engine::post("AppOpenAdManager", [serial, step] {
      AppOpenAdManager& m = AppOpenAdManager::Instance();
      if (m.ad && m.ad->serial() == serial) step(m);
    });
  };
}
}  // namespace

void AppOpenAdManager::LoadAd() {
  AppOpenAd::load(AD_UNIT_ID, ScreenOrientation::Portrait, {}, [](std::shared_ptr<AppOpenAd> loaded, std::optional<AdError> error) {
    // The posted step holds the shared pointer, which keeps the new ad alive until the manager
    // takes it. A failed load returns before the assignment, so an ad already held stays in place.
    engine::post("AppOpenAdManager", [loaded, error] {
      AppOpenAdManager& m = AppOpenAdManager::Instance();
      if (error || !loaded) {
        info("Failed to load the ad. (reason: ", error ? error->message : std::string("no ad"), ")");
        return;
      }
      m.ad = loaded;
      m.loadTime = UtcClock::now();
    });
  });
}

// Strictly less than the lifetime: an ad loaded at 10:00 is still offered at 13:59 but no longer
// at 14:00.
bool AppOpenAdManager::IsAdAvailable() const { return ad && UtcClock::now() - loadTime < kAppOpenLifetime; }

void AppOpenAdManager::ShowAdIfAvailable() {
  if (!IsAdAvailable() || isShowingAd) return;
  std::uint64_t serial = ad->serial();
  // Resetting the ad makes later steps with this serial fail the check in toManager, so an
  // impression posted after the dismissal logs nothing. The flag is cleared here so that the next
  // ad can be shown.
  ad->dismissed.add(toManager(serial, [](AppOpenAdManager& m) {
    info("Closed app open ad");
    m.ad.reset();
    m.isShowingAd = false;
    m.LoadAd();
  }));
  // This event carries an argument, while toManager returns a function without one. The handler
  // therefore copies the message into a fresh step and calls the result at once, which posts it.
  ad->failedToPresent.add([serial](AdError e) {
    toManager(serial, [message = e.message](AppOpenAdManager& m) {
      info("Failed to present the ad (reason: ", message, ")");
      m.ad.reset();
      m.LoadAd();
    })();
  });
  // The flag goes up only when the ad reports that it is on screen, not when show() is called, so
  // a failed presentation has no flag to undo.
  ad->presented.add(toManager(serial, [](AppOpenAdManager& m) {
    info("Displayed app open ad");
    m.isShowingAd = true;
  }));
  ad->impression.add(toManager(serial, [](AppOpenAdManager&) { info("Recorded ad impression"); }));
  ad->paid.add([serial](AdValue v) {
    toManager(serial, [v](AppOpenAdManager&) {
      info("Received paid event. (currency: ", v.currencyCode, ", value: ", v.micros);
    })();
  });
  ad->show();
}

// --- OpenAppDemoScript ------------------------------------------------------------------

void OpenAppDemoScript::onStart() { AppOpenAdManager::Instance().LoadAd(); }
void OpenAppDemoScript::ShowOpenAppAd() { AppOpenAdManager::Instance().ShowAdIfAvailable(); }

void OpenAppDemoScript::describe(engine::TypeBuilder<OpenAppDemoScript>& t) {
  t.method("ShowOpenAppAd", &OpenAppDemoScript::ShowOpenAppAd);
}

// --- RewardedVideo ----------------------------------------------------------------------

std::string RewardedVideo::PrimaryAdUnitId = "test/rewarded";
std::string RewardedVideo::SecondaryAdUnitId;
std::string RewardedVideo::RewardedInterstitialFinal;
std::string RewardedVideo::adUnitId;
std::shared_ptr<RewardedAd> RewardedVideo::rewardedAd;
// False until the first copy has started, then true for the rest of the process.
bool RewardedVideo::FirstTimeFlag = false;

void RewardedVideo::onStart() {
  // The flag is raised before the one-second wait, so a copy starting during that second returns
  // here instead of scheduling a second load.
  if (FirstTimeFlag) return;
  FirstTimeFlag = true;
  RewardedInterstitialFinal = PrimaryAdUnitId;
  startRoutine(loadAfterASecond());
}

engine::Routine RewardedVideo::loadAfterASecond() {
  co_await engine::seconds(1);
  CreateAndLoadRewardedAd();
}

namespace {
// The handlers outlive the copy that loaded the ad (it goes with its scene), so they hold
// nothing of it: only what they log.
std::function<void()> logLine(std::string line) {
  // Captures the text by value and posts the logging, so the handler depends on no component.
  return [line] { engine::post("RewardedVideo", [line] { info(line); }); };
}
const char* successLine(ActiveScene scene) {
  switch (scene) {
    case ActiveScene::MainMenu: return "onSuccess: MM";
    case ActiveScene::Selection: return "onSuccess: SS";
    case ActiveScene::Level: return "onSuccess: LS";
    case ActiveScene::Gameplay: return "onSuccess: GP";
  }
  return "onSuccess";
}
}  // namespace

void RewardedVideo::CreateAndLoadRewardedAd() {
  adUnitId = RewardedInterstitialFinal;
  // The slot is static, so an ad from an earlier call may still be there; it is destroyed before
  // its handle is replaced.
  if (rewardedAd) rewardedAd->destroy();
  rewardedAd = std::make_shared<RewardedAd>(adUnitId);
  rewardedAd->loaded.add(logLine("RewardedAdLoaded event received"));
  rewardedAd->opening.add(logLine("RewardedAdOpening event received"));
  // Builds the line from the error and calls the resulting function immediately, since logLine's
  // functions take no argument.
  rewardedAd->failedToShow.add([](AdError e) { logLine("RewardedAdFailedToShow event received with message: " + e.message)(); });
  // The screen as it was when the ad was loaded, not read later from a copy that is gone.
  rewardedAd->earned.add([line = logLine(successLine(activeScene))](AdReward) { line(); });
  rewardedAd->closed.add(logLine("RewardedAdClosed event received"));
  rewardedAd->load(AdRequest{{"game"}});
}

void RewardedVideo::ShowRewardedAd() {
  // Covers both no ad yet and one still loading. Neither case starts a load; that is left to
  // CreateAndLoadRewardedAd.
  if (rewardedAd && rewardedAd->isLoaded())
    rewardedAd->show();
  else
    info("Rewarded ad is not ready yet");
}

void RewardedVideo::describe(engine::TypeBuilder<RewardedVideo>& t) {
  t.field("activeScene", &RewardedVideo::activeScene,
          {{"MainMenu", ActiveScene::MainMenu},
           {"Selection", ActiveScene::Selection},
           {"Level", ActiveScene::Level},
           {"Gameplay", ActiveScene::Gameplay}})
      .method("CreateAndLoadRewardedAd", &RewardedVideo::CreateAndLoadRewardedAd)
      .method("ShowRewardedAd", &RewardedVideo::ShowRewardedAd);
}

}  // namespace game
