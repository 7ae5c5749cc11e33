// Reading a whole file that the game did not write itself (content, preferences). Only
// regular files are read, up to a size limit: a FIFO or a device in their place would
// block or never end, and a huge file would stall the game.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

struct FileRead {
  bool ok = false;
  bool missing = false;  // nothing at that path (ok is false too)
  std::string text;
  std::string reason;  // when not ok: "it is a directory", "No such file or directory", ...
};

// 16 MiB: far above any content file we ship.
inline constexpr std::size_t kContentFileLimit = std::size_t{16} << 20;

FileRead readRegularFile(const std::filesystem::path& file, std::size_t limit = kContentFileLimit);

}  // namespace engine
