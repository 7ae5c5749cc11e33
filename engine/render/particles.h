// A particle effect's playback (sparks, splashes, pouring): a clock in game time that
// runs for `duration`, once or looping. The desktop front end draws from it.
#pragma once

#include "engine/core/describe.h"

namespace engine::render {

class Particles : public Component {
 public:
  float duration = 1;  // game seconds per cycle
  bool loop = false;
  // Plays each time the effect becomes active and enabled.
  bool playOnAwake = false;

  // Goes on from where it is; from the start once a one-shot has ended. No effect while playing.
  void play();
  // Stops where it is.
  void stop();
  // Back to time 0, playing or not.
  void rewind();
  bool isPlaying() const { return playing_; }
  double time() const { return time_; }  // game seconds into the cycle

  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

  static void describe(TypeBuilder<Particles>& t);

 private:
  double time_ = 0;
  bool playing_ = false;
};

}  // namespace engine::render
