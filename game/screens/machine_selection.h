// Machine selection: cards of the machines pass through a centre area; the centred card
// grows, shows its name and can be pressed, which stores the machine and moves on to level
// selection through a loading screen.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/ui/area2d.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace game {

class machineSelection : public engine::Component {
 public:
  engine::Ref<engine::GameObject> loadScreen;  // leads to level selection
  engine::Ref<engine::audio::Source> normalBtnSound;
  engine::Ref<engine::audio::Source> vehicleSelectionSound;

  // A card's button, with the card's machine index.
  void machSelected(int i);
  // Straight back to the main menu, without a loading screen.
  void backBtn();

  void onStart() override;

  static void describe(engine::TypeBuilder<machineSelection>& t);
};

// On the centre area: a card (tagged "Center") that comes in grows and then becomes
// pressable; one that leaves stops being pressable at once and shrinks back.
class scaleImage : public engine::Component {
 public:
  static constexpr float kCentredScale = 1.2f;
  static constexpr float kScaleSeconds = 0.2f;

  engine::Ref<engine::ui::Text> vehName;  // the name of the card last centred

  void onAreaEnter2D(engine::ui::Area2D& other) override;
  void onAreaExit2D(engine::ui::Area2D& other) override;

  static void describe(engine::TypeBuilder<scaleImage>& t);
};

// Shows the chosen machine's picture on the image of its own object.
class changeRenderer : public engine::Component {
 public:
  std::vector<std::string> images;  // picture names by machine index

  void onStart() override;

  static void describe(engine::TypeBuilder<changeRenderer>& t);

 private:
  engine::Ref<engine::ui::Image> renderImage;
};

}  // namespace game
