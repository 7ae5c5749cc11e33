#include "game/ads/register.h"

#include "engine/core/describe.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"

namespace game {

void registerAdsTypes() {
  engine::TypeRegistry::add<MobAdsNetwork>("MobAdsNetwork");
  engine::TypeRegistry::add<NativeAd>("NativeAd");
}

}  // namespace game
