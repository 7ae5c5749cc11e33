// Scene and prefab files, each text read into a tree once per process. Replays and the
// level flow load the same files again and again: an unchanged file's tree is shared,
// read-only, by every load on any thread, and a file whose text changed is read again. A
// file untouched since long before it was read is not even read again while its stamp
// on disk stays the same; nor stamped again while the file watch vouches for it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/content/detail/json_tree.h"
#include "engine/core/read_file.h"

namespace engine::content::detail {

// How long before a read a file must have last changed for its stamp alone (inode, size,
// modification and change times) to vouch for its text the next time: well above the
// coarsest file-time resolution of the file systems we meet.
inline constexpr double kSettlingSeconds = 2.0;

// The files of one load. They are checked against one look at the file watch, taken as
// the first of them is read: a file changed before the load began is seen, and the dozens
// of files of a level cost one system call.
class ReadBatch {
 public:
  void lookOnce();

 private:
  bool looked_ = false;
};

// The file at `path`, named `label` in messages; `onProgress` hears how far the reading
// has come, and 1 at the end. The path is taken as text: a level's load asks for dozens of
// kept files, and making a path object of each parses it. Without a batch, the read looks
// at the file watch for itself.
TreeFile readTree(std::string label, const std::string& path,
                  const std::function<void(float)>& onProgress = {},
                  double settlingSeconds = kSettlingSeconds, ReadBatch* batch = nullptr);

// The text of a small content file read on every run (build.json, ads.json), kept as the
// scene files are: while the file watch vouches for it, it is not read again. A file that
// does not hold as a tree (it cannot be read, or does not parse) is read as by
// readRegularFile, so every message about it stays the same.
FileRead readKeptText(const std::string& label, const std::filesystem::path& file);

}  // namespace engine::content::detail
