// The folder where the game keeps what lasts between runs (preferences, analytics).
#pragma once

#include <filesystem>

namespace engine::device {

class DataDir {
 public:
  // The folder in use: the one set (from --data-dir), else $XDG_DATA_HOME/groundwork, else
  // ~/.local/share/groundwork. Not made here: whoever writes there makes it when an open
  // finds it missing (so one deleted under a running game comes back), and reports a
  // folder that cannot be made with the file it wanted. Never throws.
  static std::filesystem::path path();
  static void set(std::filesystem::path folder);
  // Forgets a folder set earlier (tests).
  static void reset();
};

}  // namespace engine::device
