// The ad manager the screens and panels call: one per process, kept across scene loads.
//
// This is a placeholder until the ad manager over the advertising service exists. It keeps
// the callers' whole contract (every operation returns at once, banner wishes are
// remembered, the rewarded pair is kept until the next call, the first copy wins and later
// copies destroy themselves), but it never has an ad loaded: nothing is ever shown and
// `ShowRewardedAd` runs its failure action at once.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

enum class BannerStatus { Show = 0, Hide = 1 };

class MobAdsNetwork : public engine::Component {
 public:
  using Action = std::function<void()>;

  // The one manager of the process; empty until the first scene that holds one creates it.
  static engine::Ref<MobAdsNetwork> instance;

  // The last wish for the banner, applied once a banner can be shown.
  BannerStatus statusOfBanner = BannerStatus::Show;
  // The game's package name in the app store, for the rating page.
  std::string PackageName;
  // The pair given to the last ShowRewardedAd(Success, Fail).
  Action successAction;
  Action failAction;
  // Set by InitializeAds(). There is no service to start, so the first call succeeds and
  // later ones change nothing.
  bool initialized = false;
  // ShowInterstitial() calls so far. With nothing ever loaded each call only asks for an
  // ad, and this count is what tests and developers can see of it.
  int interstitialRequests = 0;

  void InitializeAds();
  void ShowBanner();
  void HideBanner();
  void ShowInterstitial();
  // Keeps the pair; with no rewarded ad loaded (always, here) runs `Fail` before returning.
  void ShowRewardedAd(Action Success, Action Fail);
  // Opens "market://details?id=" followed by PackageName with the device's link opener.
  void RateUs();

  void onCreate() override;

  static void describe(engine::TypeBuilder<MobAdsNetwork>& t);
};

// Asks the manager for an interstitial after `seconds` of real time, for a panel shown over
// a frozen game; started by the caller, so it ends with the caller's object.
engine::Routine showInterstitialAfter(double seconds);

}  // namespace game
