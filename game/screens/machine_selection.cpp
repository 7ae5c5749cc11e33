/*
 * Handles the machine cards and the choice made from them. Cards entering and leaving the centre
 * area are scaled and switched between pressable and not by scaleImage; a press reaches
 * machSelected(), which stores the machine index and opens the loading screen. changeRenderer
 * later reads that stored index to pick a picture, so both must number the machines alike.
 */
#include "game/screens/machine_selection.h"

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "game/screens/screen_banner.h"
#include "game/store/saved_state.h"

namespace game {

namespace {
constexpr int kMainMenu = 0;
constexpr const char* kCardTag = "Center";

// A card without a Button is a scene mistake, reported with the card's path instead of a null
// access.
engine::ui::Button& buttonOf(engine::GameObject& card) {
  auto* button = card.getComponent<engine::ui::Button>();
  if (!button) throw engine::MissingReference("the card \"" + card.path() + "\" has no Button");
  return *button;
}
}  // namespace

void machineSelection::onStart() { startRoutine(showBannerAfter(1)); }

void machineSelection::machSelected(int i) {
  vehicleSelectionSound->play();
  // Stored before the loading screen comes up, because the next screen reads the choice when it
  // starts.
  _SavedState::setPlayer(i);
  // The loading screen's waits run in game time.
  engine::Time::setTimeScale(1);
  loadScreen->setActive(true);
}

void machineSelection::backBtn() {
  normalBtnSound->play();
  engine::Engine::current().scenes().load(kMainMenu);
}

void scaleImage::onAreaEnter2D(engine::ui::Area2D& other) {
  engine::GameObject& card = other.gameObject();
  // Areas without the card tag are ignored, on entry and on exit alike.
  if (card.tag() != kCardTag) return;
  // The callback runs 0.2 s after this method has returned, so it holds engine references instead
  // of the local `card`.
  engine::Ref<engine::GameObject> cardRef(&card);
  engine::Ref<scaleImage> self(this);
  engine::tween::scale(card, kCentredScale, kScaleSeconds).onComplete([cardRef, self] {
    // Pressable only once fully grown, and the name changes at the same moment, so it matches the
    // card that can be pressed.
    buttonOf(*cardRef).interactable = true;
    self->vehName->text = cardRef->name();
  });
}

void scaleImage::onAreaExit2D(engine::ui::Area2D& other) {
  engine::GameObject& card = other.gameObject();
  if (card.tag() != kCardTag) return;
  // Switched off before the shrinking starts, so a press during those 0.2 s does not choose a
  // machine that is leaving.
  buttonOf(card).interactable = false;
  // Replaces a growth still running, so a card that left never turns pressable late.
  engine::tween::scale(card, 1, kScaleSeconds);
}

void changeRenderer::onStart() {
  renderImage = gameObject().getComponent<engine::ui::Image>();
  // The component must sit on the same object as its Image.
  if (!renderImage) throw engine::MissingReference(gameObject().path() + " has no Image to show the machine on");
  // at() throws if the stored machine has no entry in `images`.
  renderImage->picture = images.at(static_cast<std::size_t>(_SavedState::getPlayer()));
}

void machineSelection::describe(engine::TypeBuilder<machineSelection>& t) {
  t.field("loadScreen", &machineSelection::loadScreen)
      .field("normalBtnSound", &machineSelection::normalBtnSound)
      .field("vehicleSelectionSound", &machineSelection::vehicleSelectionSound)
      .method("machSelected", &machineSelection::machSelected)
      .method("backBtn", &machineSelection::backBtn);
}

void scaleImage::describe(engine::TypeBuilder<scaleImage>& t) { t.field("vehName", &scaleImage::vehName); }

void changeRenderer::describe(engine::TypeBuilder<changeRenderer>& t) { t.field("images", &changeRenderer::images); }

}  // namespace game
