// The full-screen loading screen between scenes: loads its target in the background behind
// a picture and a progress bar (or an ad notice while an ad is due), and lets the new scene
// in no sooner than three seconds of game time after it came up.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scenes.h"
#include "engine/ui/image.h"

namespace game {

class LoadScreen : public engine::Component {
 public:
  // How long the screen stays up at least, and when its optional interstitial is asked for.
  static constexpr double kShowSeconds = 3.0;
  static constexpr double kAdAtSeconds = 1.5;

  int sceneToLoad = 0;  // build index of the target
  bool showAd = false;  // an interstitial during this load
  engine::Ref<engine::GameObject> videoAd;       // the notice shown while the ad is due
  engine::Ref<engine::GameObject> loadingImage;  // the loading picture
  engine::Ref<engine::ui::Image> loadingBar;     // filled with the time shown so far

  void onEnable() override;
  void onStart() override;
  void onUpdate() override;

  static void describe(engine::TypeBuilder<LoadScreen>& t);

 private:
  void begin();
  engine::Routine loadScene();
  // A target the engine cannot load must not leave the modal screen up for ever.
  void giveUp(const std::string& why);

  std::shared_ptr<engine::SceneLoad> loadingOperation;
  double time = 0;
  bool started_ = false;
};

}  // namespace game
