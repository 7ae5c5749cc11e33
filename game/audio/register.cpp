/*
 * Registers the audio components and gives the content scripts a way to reach a sound by its field
 * name. The lookup takes the current SoundController, finds the field in its registered
 * description and returns the source the field refers to, or throws invalid_argument with a text
 * saying which step failed.
 */
#include "game/audio/register.h"

#include <stdexcept>
#include <string>

#include "engine/audio/source.h"
#include "engine/content/script_hooks.h"
#include "engine/core/describe.h"
#include "game/audio/bgm_loop.h"
#include "game/audio/sound_controller.h"

namespace game {
namespace {

// Scripts name the controller's sources by field ("levelCompleteSound"); its description
// lists them, so a source added to the controller is reachable without another list.
engine::audio::Source& soundNamed(const std::string& name) {
  if (!SoundController::instance) throw std::invalid_argument("there is no SoundController in the scene");
  const engine::TypeInfo* info = engine::TypeRegistry::find(typeid(SoundController));
  const engine::FieldInfo* field = info ? info->field(name) : nullptr;
  if (!field) {
    std::string names;
    // The label is built the same way for comparison with each field's own, so only source
    // references are offered in the error text.
    const std::string sourceLabel = "reference to " + engine::refTypeLabel(typeid(engine::audio::Source));
    if (info)
      for (auto& f : info->fields)
        if (f.typeLabel == sourceLabel) names += (names.empty() ? "" : ", ") + f.name;
    throw std::invalid_argument("the SoundController has no source of that name (it has " + names + ")");
  }
  engine::Value v = field->get(*SoundController::instance);
  // An empty reference also casts to null, so it ends in the "is not set" error.
  auto* source = dynamic_cast<engine::audio::Source*>(v.ref);
  if (!source) throw std::invalid_argument("the SoundController's " + name + " is not set");
  return *source;
}

}  // namespace

void registerAudioTypes() {
  engine::TypeRegistry::add<BGMLoop>("BGMLoop");
  engine::TypeRegistry::add<SoundController>("SoundController");
  // Only the function is handed over; the controller is looked up at each call, so this can run
  // before any scene is loaded.
  engine::content::ScriptHooks::setSoundLookup(soundNamed);
}

}  // namespace game
