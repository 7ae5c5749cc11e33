// Ads for the tests of the screens and panels that ask for them: a started manager with an
// interstitial ready, and what the network has put on screen.
#pragma once

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/device/reachability.h"
#include "engine/services/ad_network.h"
#include "game/ads/mob_ads_network.h"

namespace testing_support {

// Starts `ads` with only its interstitial (once), takes down any ad that is up (the manager
// then loads the next), and steps until an interstitial is loaded; false when none came
// within ten seconds.
inline bool readyInterstitial(engine::Engine& engine, game::MobAdsNetwork& ads) {
  auto& network = engine.system<engine::services::AdNetwork>();
  if (network.showing()) network.closeShowing();
  if (!ads.initialized) {
    ads.bannerUsed = ads.customBannerUsed = ads.rewardedAdUsed = ads.rewardedInterstitialUsed = false;
    ads.appOpenAdUsed = ads.nativeAdUsed = false;
    if (ads.InterstitialIds.empty()) ads.InterstitialIds = {"test/interstitial"};
    ads.InitializeAds();
  }
  for (int frame = 0; frame < 600; ++frame) {
    if (ads.interstitial && ads.interstitial->isLoaded() && !network.showing()) return true;
    engine.frame();
  }
  return false;
}

inline int interstitialsShown(engine::Engine& engine) {
  auto& shown = engine.system<engine::services::AdNetwork>().shown();
  return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](const engine::services::ShownAd& s) {
    return s.format == engine::services::AdFormat::Interstitial;
  }));
}

}  // namespace testing_support
