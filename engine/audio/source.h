// A sound source on a scene object: plays one clip, once or looping.
#pragma once

#include <cstddef>

#include "engine/audio/clip.h"
#include "engine/core/describe.h"

namespace engine::audio {

class Source : public Component {
 public:
  ClipRef clip;
  bool loop = false;
  float volume = 1;  // 0..1
  // Keeps playing (and being heard) while the listener is paused.
  bool ignoreListenerPause = false;
  // Starts by itself each time the source becomes active and enabled.
  bool playOnAwake = false;

  // From the start of the clip, also when already playing. A disabled source, one on an
  // inactive object or one without a clip stays silent and writes an error line.
  void play();
  // Back to the start, silent.
  void stop();
  // True from play() until stop() or the end of a one-shot clip; a source held by the
  // listener pause still counts as playing.
  bool isPlaying() const { return playing_; }
  // Seconds into the clip.
  double time() const;

  void onEnable() override;
  void onDisable() override;

  static void describe(TypeBuilder<Source>& t);

 private:
  friend class Mixer;
  std::size_t position_ = 0;  // next frame of the clip to mix
  bool playing_ = false;
  bool tracked_ = false;  // in the mixer's list
};

}  // namespace engine::audio
