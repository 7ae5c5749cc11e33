#include "game/ads/native_ad.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace game {

engine::Ref<engine::ui::Canvas> NativeAd::canvas;

void NativeAd::onCreate() {
  if (!canvas) canvas = gameObject().getComponent<engine::ui::Canvas>();
  // Objects are listed in the order they came into existence: the survivor of an earlier
  // scene first, the newcomer second.
  auto tagged = engine::findWithTag("NativeAd");
  if (tagged.size() >= 2) engine::destroy(*tagged[1]);
  engine::dontDestroyOnLoad(gameObject());
}

void NativeAd::setCanvasEnabled(bool enabled) {
  if (canvas) canvas->setEnabled(enabled);
}

void NativeAd::describe(engine::TypeBuilder<NativeAd>&) {}

}  // namespace game
