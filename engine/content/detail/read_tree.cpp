#include "engine/content/detail/read_tree.h"

#include <mutex>
#include <unordered_map>

#include "engine/core/detail/json_file.h"
#include "engine/core/read_file.h"

namespace engine::content::detail {
namespace {

// Past this much source text kept, the files kept so far are let go: a long session that
// reads many files (a content check, a folder of edits) must not grow without end.
constexpr std::size_t kKeptTextLimit = std::size_t{32} << 20;

struct Kept {
  FileStamp stamp;
  TreeFile file;
  std::size_t bytes = 0;
};

struct Shelf {
  std::mutex mutex;
  std::unordered_map<std::string, Kept> byPath;
  std::size_t bytes = 0;
};

Shelf& shelf() {
  static Shelf s;
  return s;
}

}  // namespace

TreeFile readTree(std::string label, const std::filesystem::path& path, const std::function<void(float)>& onProgress) {
  const std::string key = path.string();
  Shelf& kept = shelf();
  if (FileStamp now; stampOf(path, now)) {
    std::lock_guard lock(kept.mutex);
    auto it = kept.byPath.find(key);
    if (it != kept.byPath.end() && it->second.stamp == now && it->second.file.label == label) {
      if (onProgress) onProgress(1.0f);
      return it->second.file;
    }
  }
  FileRead read = readRegularFile(path);
  if (!read.ok) {
    TreeFile file;
    file.errors.push_back(engine::detail::unreadableMessage(label, path, read));
    file.label = std::move(label);
    if (onProgress) onProgress(1.0f);
    return file;
  }
  const std::size_t bytes = read.text.size();
  TreeFile file = parseTree(std::move(label), std::move(read.text), onProgress);
  std::lock_guard lock(kept.mutex);
  if (auto old = kept.byPath.find(key); old != kept.byPath.end()) {
    kept.bytes -= old->second.bytes;
    kept.byPath.erase(old);
  }
  if (kept.bytes + bytes > kKeptTextLimit) {
    kept.byPath.clear();
    kept.bytes = 0;
  }
  kept.byPath[key] = Kept{read.stamp, file, bytes};
  kept.bytes += bytes;
  return file;
}

}  // namespace engine::content::detail
