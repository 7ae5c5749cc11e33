// Builds small user-interface trees in screen pixels for the input tests.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "tests/support/engine_fixture.h"

namespace testing_support {

class UiTest : public EngineTest {
 protected:
  engine::ui::Input& input = engine::ui::Input::get();

  engine::GameObject& canvas(std::string name, int sortOrder = 0) {
    engine::GameObject& o = make(std::move(name));
    o.addComponent<engine::ui::Canvas>().sortOrder = sortOrder;
    return o;
  }

  // An object whose rectangle is centred on `centre` (pixels from the parent's bottom-left).
  engine::ui::Rect& box(engine::GameObject& parent, std::string name, engine::Vec2 centre,
                        engine::Vec2 size) {
    engine::GameObject& o = make(std::move(name), &parent);
    auto& rect = o.addComponent<engine::ui::Rect>();
    rect.setAnchor({0, 0});
    rect.position = centre;
    rect.size = size;
    return rect;
  }

  // A button that notes "<name> clicked" in the journal.
  engine::ui::Button& button(engine::GameObject& parent, std::string name, engine::Vec2 centre,
                             engine::Vec2 size = {200, 100}) {
    engine::ui::Rect& rect = box(parent, name, centre, size);
    auto& b = rect.gameObject().addComponent<engine::ui::Button>();
    b.onClick.add([this, name] { journal.push_back(name + " clicked"); });
    return b;
  }

  void clickAt(engine::Vec2 p) {
    input.click(p);
    step();
  }
};

}  // namespace testing_support
