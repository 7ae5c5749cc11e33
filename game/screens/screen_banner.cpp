/*
 * A routine that sleeps, then calls the ad manager's shared instance.
 */
#include "game/screens/screen_banner.h"

#include "game/ads/mob_ads_network.h"

namespace game {

engine::Routine showBannerAfter(double seconds) {
  co_await engine::seconds(seconds);
  MobAdsNetwork::instance->ShowBanner();
}

}  // namespace game
