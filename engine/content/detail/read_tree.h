// Scene and prefab files, each text read into a tree once per process. Replays and the
// level flow load the same files again and again: an unchanged file's tree is shared,
// read-only, by every load on any thread, and a file whose text changed is read again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/content/detail/json_tree.h"

namespace engine::content::detail {

// The file at `path`, named `label` in messages; `onProgress` hears how far the reading
// has come, and 1 at the end.
TreeFile readTree(std::string label, const std::filesystem::path& path,
                  const std::function<void(float)>& onProgress = {});

}  // namespace engine::content::detail
