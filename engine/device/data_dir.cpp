/*
 * Works out the data folder on first use, keeps it under a mutex, and opens files by trying first
 * and making folders only when that fails.
 */
#include "engine/device/data_dir.h"

#include <fcntl.h>

#include <cerrno>

#include <cstdlib>
#include <mutex>

namespace engine::device {
namespace {
std::mutex g_mutex;
// Empty means undecided: the next path() reads the environment and keeps the result, so later
// changes to the variables go unnoticed until this is emptied again.
std::filesystem::path g_folder;
}  // namespace

int DataDir::openMakingFolder(const std::filesystem::path& file, int flags, std::error_code& made) {
  made.clear();
  int fd = ::open(file.c_str(), flags | O_CREAT, 0644);
  // Other failures, such as EACCES, return at once with errno intact, since making folders would
  // not cure them.
  if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
  std::filesystem::create_directories(file.parent_path(), made);
  return made ? -1 : ::open(file.c_str(), flags | O_CREAT, 0644);
}

std::filesystem::path DataDir::path() {
  std::lock_guard lock(g_mutex);
  if (g_folder.empty()) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
      g_folder = std::filesystem::path(xdg) / "groundwork";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
      g_folder = std::filesystem::path(home) / ".local" / "share" / "groundwork";
    } else {
      g_folder = std::filesystem::current_path() / "groundwork-data";
    }
  }
  // Copied while the lock is held, so a later set() cannot change the caller's path.
  return g_folder;
}

void DataDir::set(std::filesystem::path folder) {
  std::lock_guard lock(g_mutex);
  g_folder = std::move(folder);
}

void DataDir::reset() {
  std::lock_guard lock(g_mutex);
  g_folder.clear();
}

}  // namespace engine::device
