// A data folder of a run's own, removed afterwards, so scripted runs and soaks never touch
// the player's stored progress.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/device/data_dir.h"

namespace app {

class ScratchDataFolder {
 public:
  ScratchDataFolder() {
    std::string pattern = (base() / "groundwork-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch data folder");
    path_ = pattern;
    engine::device::DataDir::set(path_);
  }
  ~ScratchDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDataFolder(const ScratchDataFolder&) = delete;
  ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Where scratch folders go: TMPDIR when it is set, else memory where the system offers a
  // folder of it, as nothing here must outlive the run and the preference store syncs every
  // write to the disk (a run back to back with others waits on each sync).
  static std::filesystem::path base() {
    const char* chosen = std::getenv("TMPDIR");
    if (chosen && *chosen) return std::filesystem::temp_directory_path();
    const std::filesystem::path memory = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(memory, ec) && access(memory.c_str(), W_OK | X_OK) == 0) return memory;
    return std::filesystem::temp_directory_path();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace app
