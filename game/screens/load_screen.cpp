/*
 * Starts a background load, holds the new scene back, and releases it when the minimum showing
 * time has passed. begin() sets up the load and the picture, loadScene() keeps the timing and the
 * optional ad, and onUpdate() fills the bar and watches for a failed load. Failures of either kind
 * end in giveUp(), which takes the screen down so that it can be shown again.
 */
#include "game/screens/load_screen.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/reachability.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"

namespace game {

// A screen taken down after a failed load starts over when it is shown again; the first
// showing starts in the start step, as the screen's first frame.
void LoadScreen::onEnable() {
  // False at the first showing, where onStart() calls begin(); without the test the load would be
  // started twice.
  if (started_) begin();
}

void LoadScreen::onStart() {
  // Set before begin(), which may deactivate the screen on failure, so that the next showing
  // starts over through onEnable().
  started_ = true;
  begin();
}

void LoadScreen::begin() {
  time = 0;
  loadingBar->setFillAmount(0);
  NativeAd::setCanvasEnabled(true);
  try {
    loadingOperation = engine::Engine::current().scenes().loadInBackground(sceneToLoad);
  } catch (const std::exception& e) {
    giveUp(e.what());
    // There is no operation to hold back or wait for after a failed start.
    return;
  }
  // Keeps a load that finishes early from replacing the scene before loadScene() allows it.
  loadingOperation->allowActivation = false;
  if (!engine::device::hasConnection()) {
    loadingImage->setActive(true);
  } else if (!showAd) {
    loadingImage->setActive(true);
    videoAd->setActive(false);
  } else {
    loadingImage->setActive(false);
    videoAd->setActive(true);
  }
  startRoutine(loadScene());
}

engine::Routine LoadScreen::loadScene() {
  co_await engine::seconds(kAdAtSeconds);
  if (showAd) MobAdsNetwork::instance->ShowInterstitial();
  loadingImage->setActive(true);
  videoAd->setActive(false);
  // The rest of the minimum time: 3.0 - 1.5 = 1.5 s.
  co_await engine::seconds(kShowSeconds - kAdAtSeconds);
  NativeAd::setCanvasEnabled(false);
  loadingOperation->allowActivation = true;
}

void LoadScreen::onUpdate() {
  if (loadingOperation && loadingOperation->failed()) {
    giveUp("the scene did not load");
    return;
  }
  time += engine::Time::deltaTime();
  // The bar shows elapsed time and not load progress: half full at 1.5 s, full from 3 s on, even
  // if the load takes longer.
  loadingBar->setFillAmount(static_cast<float>(std::min(time / kShowSeconds, 1.0)));
}

void LoadScreen::giveUp(const std::string& why) {
  engine::log::error(gameObject().path(), " [LoadScreen]: cannot load scene ", sceneToLoad, ": ", why);
  // Dropped so that onUpdate() does not find the same failed load again.
  loadingOperation.reset();
  NativeAd::setCanvasEnabled(false);
  gameObject().setActive(false);
}

void LoadScreen::describe(engine::TypeBuilder<LoadScreen>& t) {
  t.field("sceneToLoad", &LoadScreen::sceneToLoad)
      .field("showAd", &LoadScreen::showAd)
      .field("videoAd", &LoadScreen::videoAd)
      .field("loadingImage", &LoadScreen::loadingImage)
      .field("loadingBar", &LoadScreen::loadingBar);
}

}  // namespace game
