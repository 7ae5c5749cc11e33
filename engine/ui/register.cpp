/*
 * Ties each user-interface component type to the name it is registered under; the names are plain
 * strings, so renaming a class does not change them by itself.
 */
#include "engine/ui/register.h"

#include "engine/ui/area2d.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/scroll_list.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace engine::ui {

void registerTypes() {
  TypeRegistry::add<Canvas>("Canvas");
  TypeRegistry::add<Rect>("Rect");
  TypeRegistry::add<Image>("Image");
  TypeRegistry::add<Text>("Text");
  TypeRegistry::add<Button>("Button");
  TypeRegistry::add<Slider>("Slider");
  TypeRegistry::add<ScrollList>("ScrollList");
  TypeRegistry::add<Area2D>("Area2D");
}

}  // namespace engine::ui
