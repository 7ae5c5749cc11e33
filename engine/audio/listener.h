// The one listener of the current engine. Pausing it silences and holds every source not
// marked to ignore the pause; held sources keep their place and still report playing.
#pragma once

namespace engine::audio {

class Listener {
 public:
  static void setPaused(bool paused);
  static bool paused();
};

}  // namespace engine::audio
