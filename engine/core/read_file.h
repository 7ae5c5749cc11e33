// Reading a whole file that the game did not write itself (content, preferences). Only
// regular files are read, up to a size limit: a FIFO or a device in their place would
// block or never end, and a huge file would stall the game.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine {

// Which version of a file was read: a file written again, or replaced by another, differs.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0;
  long long modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

struct FileRead {
  bool ok = false;
  bool missing = false;  // nothing at that path (ok is false too)
  std::string text;
  std::string reason;  // when not ok: "it is a directory", "No such file or directory", ...
  FileStamp stamp;     // when ok: the file as it was before it was read
};

// 16 MiB: far above any content file we ship.
inline constexpr std::size_t kContentFileLimit = std::size_t{16} << 20;

FileRead readRegularFile(const std::filesystem::path& file, std::size_t limit = kContentFileLimit);

// The stamp of the regular file at `file` now; false for anything else or nothing there.
bool stampOf(const std::filesystem::path& file, FileStamp& out);

}  // namespace engine
