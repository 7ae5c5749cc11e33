// The ad manager the screens and panels call: one per process, kept across scene loads,
// the only component that talks to the ad network (engine/services/ad_network.h).
//
// It starts the network once the game allows it and the device is online (retrying every
// 5 seconds of real time while offline, also when the game is frozen), then keeps one ad
// of each kind it is set to use loaded: a banner, a second larger banner, an interstitial
// that falls back over the first three identifiers, a rewarded ad, a rewarded
// interstitial, an app-open ad that expires 4 hours after loading, and a native ad.
//
// The network raises its events on its own thread; every handler below is handed over
// to the frame loop first (handOver), and runs only while this manager lives and while
// the handle that raised it is still the manager's current one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/services/ad_network.h"
#include "engine/services/utc_clock.h"
#include "engine/ui/canvas.h"

namespace game {

enum class BannerStatus { Show = 0, Hide = 1 };

class MobAdsNetwork : public engine::Component {
 public:
  // An action held for a later reward or failure. It is bound to the component that passed
  // it, so that once that component is gone (a scene change while the ad is up) running it
  // does nothing but write an info line.
  class Action {
   public:
    Action() = default;
    Action(engine::Component* owner, std::function<void()> fn);
    template <class C>
    Action(C* owner, void (C::*method)()) : Action(owner, [owner, method] { (owner->*method)(); }) {}
    explicit operator bool() const { return static_cast<bool>(fn_); }
    // `what` names the action in the info line ("the rewarded success action").
    void run(std::string_view what) const;

   private:
    engine::Ref<engine::Component> owner_;
    std::string ownerName_;
    std::function<void()> fn_;
  };

  using Handle = engine::services::AdHandle;

  // The one manager of the process; empty until the first scene that holds one creates it.
  static engine::Ref<MobAdsNetwork> instance;

  // Settings of the build, set in the scene; the defaults are the network's test units.
  BannerStatus statusOfBanner = BannerStatus::Show;
  BannerStatus statusOfCustomBanner = BannerStatus::Show;
  engine::Ref<engine::ui::Canvas> nativeAdCanvas;
  std::string BannerID = "test/banner";
  std::string CustomBannerID = "test/banner";
  std::string RewardedVideoId = "test/rewarded";
  std::string RewardedInterstitialId = "test/rewarded-interstitial";
  std::string AppOpenId = "test/app-open";
  std::string NativeId = "test/native";
  std::string PackageName;
  // In order of preference; only the first three are ever used.
  std::vector<std::string> InterstitialIds;
  int interstitialCounter = 0;

  std::shared_ptr<engine::services::BannerView> bannerView;
  std::shared_ptr<engine::services::BannerView> customBannerView;
  std::shared_ptr<engine::services::InterstitialAd> interstitial;
  std::shared_ptr<engine::services::RewardedAd> rewardedAd;
  std::shared_ptr<engine::services::RewardedInterstitialAd> rewardedInterstitialAd;
  std::shared_ptr<engine::services::AppOpenAd> OpenAppAd;
  std::shared_ptr<engine::services::NativeAdLoader> nativeAdLoader;
  bool nativeAdLoaded = false;
  engine::services::UtcClock::TimePoint loadTime{};
  bool isShowingAd = false;
  bool initialized = false;
  bool initializedCalled = false;

  bool bannerUsed = true;
  bool customBannerUsed = true;
  bool intersitialUsed = true;
  bool rewardedAdUsed = true;
  bool rewardedInterstitialUsed = true;
  bool appOpenAdUsed = true;
  bool nativeAdUsed = true;

  engine::Ref<engine::GameObject> adNativePanel;
  Action successAction;
  Action failAction;

  // Called by the screens and panels.
  void InitializeAds();
  void ShowBanner();
  void HideBanner();
  void ShowInterstitial();
  // Keeps the pair; with no rewarded ad loaded runs `Fail` before returning.
  void ShowRewardedAd(Action Success, Action Fail);
  // Opens "market://details?id=" followed by PackageName with the device's link opener.
  void RateUs();

  // Reached through AdsCallingScript.
  void ShowCustomBanner();
  void HideCustomBanner();
  void ShowRewardedAd();
  void ShowRewardedInterstitialAd();
  void ShowAppOpenAd();
  void ShowNativeAd();
  void HideNativeAd();

  // The manager's own loaders.
  void LoadInterstitial(int id);
  void LoadInterstitial();
  void CreateAndLoadRewardedAd();
  void LoadAppOpenAd();
  engine::services::AdRequest CreateAdRequest() const { return {}; }
  // An app-open ad is there and less than 4 hours old.
  bool IsAdAvailable() const;

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

  static void describe(engine::TypeBuilder<MobAdsNetwork>& t);

 private:
  engine::Routine InitializeWithTimeDelay();
  void OnInitialized();
  void RequestBanner();
  void RequestCustomBanner();
  void CreateAndLoadRewardedInterstitialAd();
  void RequestNativeAd();
  void RemoveRewardedEvents();
  void RemoveInterstitialEvents();

  void HandleOnAdLoaded();
  void HandleOnAdFailedToLoad(engine::services::AdError error);
  void HandleOnCustomAdLoaded();
  void HandleInterstitialLoaded();
  void HandleInterstitialFailedToLoad(engine::services::AdError error);
  void HandleInterstitialClosed();
  void OnSuccess(engine::services::AdReward reward);
  void HandleRewardedAdFailedToShow(engine::services::AdError error);
  void HandleRewardedAdClosed();
  void HandleAdFailedToPresent(engine::services::AdError error);
  void HandleAdDidDismiss();
  void HandleNativeAdLoaded(engine::services::NativeAdContent content);
  void HandleNativeAdFailedToLoad(engine::services::AdError error);

  // A handler for an event of the ad in `slot`: handed over to the frame loop, run only if
  // `slot` still holds that same ad.
  template <class H, class... Args>
  std::function<void(Args...)> on(const std::shared_ptr<H>& slot, const char* hook, void (MobAdsNetwork::*handler)(Args...));
  template <class H>
  std::function<void()> logOn(const std::shared_ptr<H>& slot, const char* hook, std::string line);
};

// Asks the manager for an interstitial after `seconds` of real time, for a panel shown over
// a frozen game; started by the caller, so it ends with the caller's object.
engine::Routine showInterstitialAfter(double seconds);

}  // namespace game
