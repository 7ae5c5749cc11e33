/*
 * Binds each advertising component class to the text name the type registry knows it by; the
 * string is separate from the class name, so renaming a class here leaves scene files readable
 * while the string stays.
 */
#include "game/ads/register.h"

#include "engine/core/describe.h"
#include "game/ads/ad_hooks.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"

namespace game {

void registerAdsTypes() {
  engine::TypeRegistry::add<MobAdsNetwork>("MobAdsNetwork");
  engine::TypeRegistry::add<NativeAd>("NativeAd");
  engine::TypeRegistry::add<NAScript>("NAScript");
  engine::TypeRegistry::add<AdsCallingScript>("AdsCallingScript");
  engine::TypeRegistry::add<OpenAppDemoScript>("OpenAppDemoScript");
  engine::TypeRegistry::add<RewardedVideo>("RewardedVideo");
  engine::TypeRegistry::add<DevAdPanel>("DevAdPanel");
}

}  // namespace game
