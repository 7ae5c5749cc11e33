#include "game/audio/bgm_loop.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/store/saved_state.h"

namespace game {

engine::Ref<BGMLoop> BGMLoop::BGM;

void BGMLoop::musicOn() {
  int stored = _SavedState::GetMusic();
  if (stored != _SavedState::kOn && stored != _SavedState::kNeverSet) return;
  music->ignoreListenerPause = true;
  music->volume = 1;
  if (!music->isPlaying()) music->play();
}

void BGMLoop::musicOff() {
  music->ignoreListenerPause = false;
  music->volume = 0;
}

void BGMLoop::onCreate() {
  if (!BGM) {
    BGM = this;
    music = gameObject().getComponent<engine::audio::Source>();
    musicOn();
  }
  // Objects are listed in the order they came into existence, so the survivor of an
  // earlier scene comes first and the newcomer is the one that goes.
  auto tagged = engine::findWithTag("BGMLoop");
  if (tagged.size() >= 2) engine::destroy(*tagged[1]);
  engine::dontDestroyOnLoad(gameObject());
}

void BGMLoop::describe(engine::TypeBuilder<BGMLoop>& t) {
  t.method("musicOn", &BGMLoop::musicOn).method("musicOff", &BGMLoop::musicOff);
}

}  // namespace game
