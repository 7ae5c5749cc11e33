// The front-end music: one looping source that plays on while the player moves between
// front-end screens, and is dropped when a level starts.
#pragma once

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"

namespace game {

// Sits on an object tagged "BGMLoop" with one sound source. Every front-end scene may hold
// such an object; the first one to be created registers and survives scene loads, and a
// later copy is destroyed as it arrives, so the music never restarts between screens.
class BGMLoop : public engine::Component {
 public:
  // The registered front-end music; empty until one registers and once its object is gone.
  static engine::Ref<BGMLoop> BGM;

  // Plays at full volume through the listener pause when the music switch is on; a switch
  // never set (first launch) counts as on here.
  void musicOn();
  // Silences the music without stopping it, so turning it back on continues where it ran.
  void musicOff();

  void onCreate() override;

  static void describe(engine::TypeBuilder<BGMLoop>& t);

 private:
  engine::Ref<engine::audio::Source> music;
};

}  // namespace game
