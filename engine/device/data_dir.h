// The folder where the game keeps what lasts between runs (preferences, analytics).
#pragma once

#include <filesystem>
#include <system_error>

namespace engine::device {

class DataDir {
 public:
  // The folder in use: the one set (from --data-dir), else $XDG_DATA_HOME/groundwork, else
  // ~/.local/share/groundwork. Not made here: whoever writes there makes it when an open
  // finds it missing (so one deleted under a running game comes back), and reports a
  // folder that cannot be made with the file it wanted. Never throws.
  static std::filesystem::path path();
  // ::open(file, flags | O_CREAT, 0644), making the file's folder (and those above it) when
  // the open finds it missing, then opening again. -1 with errno as open left it, or with
  // `made` saying why the folder could not be made.
  static int openMakingFolder(const std::filesystem::path& file, int flags, std::error_code& made);
  static void set(std::filesystem::path folder);
  // Forgets a folder set earlier (tests).
  static void reset();
};

}  // namespace engine::device
