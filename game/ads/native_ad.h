// Keeps the native-ad canvas alive across scenes and publishes it for the screens, which
// only switch it on and off.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/ui/canvas.h"

namespace game {

// Sits on an object tagged "NativeAd" that carries a canvas. The first copy registers and
// survives scene loads; a later scene's copy is destroyed as it arrives.
class NativeAd : public engine::Component {
 public:
  // The registered canvas; empty until the first copy registers and once its object is gone.
  static engine::Ref<engine::ui::Canvas> canvas;

  // Switches the registered canvas on or off; without one there is nothing to switch.
  static void setCanvasEnabled(bool enabled);

  void onCreate() override;

  static void describe(engine::TypeBuilder<NativeAd>& t);
};

}  // namespace game
