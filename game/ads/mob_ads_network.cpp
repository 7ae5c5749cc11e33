#include "game/ads/mob_ads_network.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/link_opener.h"

namespace game {

engine::Ref<MobAdsNetwork> MobAdsNetwork::instance;

void MobAdsNetwork::onCreate() {
  if (!instance) {
    engine::dontDestroyOnLoad(gameObject());
    instance = this;
  } else {
    engine::destroy(gameObject());
  }
}

void MobAdsNetwork::InitializeAds() { initialized = true; }

void MobAdsNetwork::ShowBanner() { statusOfBanner = BannerStatus::Show; }

void MobAdsNetwork::HideBanner() { statusOfBanner = BannerStatus::Hide; }

// Nothing is ever loaded, so nothing is shown; the caller's panel stays up as it would
// beneath a real ad.
void MobAdsNetwork::ShowInterstitial() { ++interstitialRequests; }

void MobAdsNetwork::ShowRewardedAd(Action Success, Action Fail) {
  successAction = std::move(Success);
  failAction = std::move(Fail);
  // Run a copy: the action may ask for another ad, and that call replaces the stored pair
  // (and with it the action still running).
  if (Action fail = failAction) fail();
}

void MobAdsNetwork::RateUs() { engine::device::LinkOpener::open("market://details?id=" + PackageName); }

engine::Routine showInterstitialAfter(double seconds) {
  co_await engine::realSeconds(seconds);
  MobAdsNetwork::instance->ShowInterstitial();
}

void MobAdsNetwork::describe(engine::TypeBuilder<MobAdsNetwork>& t) {
  t.field("statusOfBanner", &MobAdsNetwork::statusOfBanner,
          {{"Show", BannerStatus::Show}, {"Hide", BannerStatus::Hide}})
      .field("PackageName", &MobAdsNetwork::PackageName)
      .method("InitializeAds", &MobAdsNetwork::InitializeAds)
      .method("ShowBanner", &MobAdsNetwork::ShowBanner)
      .method("HideBanner", &MobAdsNetwork::HideBanner)
      .method("ShowInterstitial", &MobAdsNetwork::ShowInterstitial)
      .method("RateUs", &MobAdsNetwork::RateUs);
}

}  // namespace game
