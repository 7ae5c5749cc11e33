// A picture on a canvas, optionally drawn only in part (a progress bar's fill).
#pragma once

#include <string>

#include "engine/core/describe.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

class Image final : public Graphic {
 public:
  // Picture name; empty draws a plain rectangle of `color`.
  std::string picture;

  // The drawn part, 0 (nothing) to 1 (all); values outside are held at the nearer end.
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float amount);

  static void describe(TypeBuilder<Image>& t);

 private:
  float fillAmount_ = 1;
};

}  // namespace engine::ui
