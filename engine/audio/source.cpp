#include "engine/audio/source.h"

#include "engine/audio/mixer.h"
#include "engine/audio/sounds.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::audio {

void Source::play() {
  // Not isActiveAndEnabled(): a component listed before this one on the same object may
  // play it from its own onCreate, before this source's onEnable has run.
  if (!enabled() || !gameObject().activeInHierarchy()) {
    log::error(gameObject().path(), " [", typeName(),
               "] play: the source is inactive or disabled, so it stays silent");
    return;
  }
  if (!clip) {
    log::error(gameObject().path(), " [", typeName(), "] play: no clip is assigned");
    return;
  }
  position_ = 0;
  playing_ = true;
  Engine::current().system<Mixer>().track(*this);
}

void Source::stop() {
  playing_ = false;
  position_ = 0;
}

double Source::time() const { return static_cast<double>(position_) / Clip::kSampleRate; }

void Source::onEnable() {
  if (playOnAwake) play();
}

void Source::onDisable() { stop(); }

void Source::describe(TypeBuilder<Source>& t) {
  t.field("clip", &Source::clip)
      .field("loop", &Source::loop)
      .field("volume", &Source::volume)
      .field("ignoreListenerPause", &Source::ignoreListenerPause)
      .field("playOnAwake", &Source::playOnAwake)
      .method("play", &Source::play)
      .method("stop", &Source::stop);
}

}  // namespace engine::audio
