#include "engine/content/detail/file_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace engine::content::detail {
namespace {

// A folder: the names in it, its own stamp, and its going away.
constexpr std::uint32_t kFolderReports =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A file: its bytes, its stamp, and any open, as a write through a memory map starts with one.
constexpr std::uint32_t kFileReports = IN_MODIFY | IN_ATTRIB | IN_OPEN | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems that only this machine's kernel changes, so it reports every change. Network
// and user-space file systems, and overlays whose lower folders can change beneath them,
// are not among them.
bool reportsEveryChange(const std::string& path) {
  struct ::statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

// "/a/b/c.json": absolute, and no part empty, "." or "..".
bool plainAbsolute(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

FileWatch& FileWatch::get() {
  // Never destroyed: closing the descriptor waits out the kernel's release of the watches,
  // which took milliseconds here, and the process's end releases them anyway.
  static FileWatch& watch = *new FileWatch;
  return watch;
}

FileWatch::FileWatch()
    : reports_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      mounts_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

FileWatch::~FileWatch() {
  if (reports_ >= 0) ::close(reports_);
  if (mounts_ >= 0) ::close(mounts_);
}

void FileWatch::look(const std::string& anchor) {
  std::lock_guard lock(mutex_);
  if (reports_ < 0 || mounts_ < 0) return;
  pollfd ends[2] = {{reports_, POLLIN, 0}, {mounts_, POLLPRI, 0}};
  const int ready = ::poll(ends, 2, 0);
  // A mount can put other files under any path; a look that failed may have missed one.
  if (ready < 0 || (ready > 0 && ends[1].revents != 0)) forgetAll();
  if (ready > 0 && ends[0].revents != 0) drain();
  // Above the anchor nothing is watched: its path may lead to another folder now.
  auto it = anchors_.find(anchor);
  if (it == anchors_.end()) return;
  struct ::stat info {};
  if (::stat(anchor.c_str(), &info) != 0 || info.st_dev != it->second.device || info.st_ino != it->second.inode)
    forgetUnder(anchor);
}

void FileWatch::drain() {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(reports_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN) forgetAll();
      return;
    }
    for (const char* at = buffer; at < buffer + n;) {
      const auto* report = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + report->len;
      if (report->mask & IN_Q_OVERFLOW) {
        forgetAll();
        continue;
      }
      auto it = pathsOf_.find(report->wd);
      if (it == pathsOf_.end()) continue;
      // Copied: forgetting a path takes it out of this list.
      const std::vector<std::string> paths = it->second;
      for (const std::string& path : paths) {
        if (report->len > 0) {
          // A name in a watched folder: what was under it may be another file or folder now.
          forgetUnder((path == "/" ? "" : path) + "/" + report->name);
          continue;
        }
        auto w = watched_.find(path);
        if (w == watched_.end()) continue;
        // A file's bytes or stamp: the same file, in another version. Anything else (gone,
        // moved, a folder's permissions) may bar or change the way to what lies under it.
        if (!w->second.folder && !(report->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)))
          w->second.version = ++versions_;
        else
          forgetUnder(path);
      }
    }
  }
}

std::optional<FileWatch::Mark> FileWatch::watch(const std::string& path, const std::string& anchor) {
  std::lock_guard lock(mutex_);
  if (reports_ < 0 || mounts_ < 0 || !plainAbsolute(anchor) || !plainAbsolute(path) ||
      !path.starts_with(anchor + '/'))
    return std::nullopt;
  // Outermost first: once a folder is watched, any change to its names is reported, so each
  // folder watched after it is the one the path leads through from then on.
  if (!watchAnchor(anchor)) return std::nullopt;
  for (std::size_t slash = path.find('/', anchor.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    if (!watchOne(path.substr(0, slash), true)) return std::nullopt;
  if (!watchOne(path, false)) return std::nullopt;
  Watched& file = watched_.at(path);
  // Watched from another anchor before: marks taken then vouched only for the way from there.
  if (file.anchor != anchor) {
    file.anchor = anchor;
    file.version = ++versions_;
  }
  return file.version;
}

bool FileWatch::watchAnchor(const std::string& anchor) {
  if (anchors_.contains(anchor))
    if (auto it = watched_.find(anchor); it != watched_.end()) return it->second.whole;
  // The folder the path leads to now is opened and watched as itself, so the place kept is
  // the watched folder's even should the path change in between.
  const int folder = ::open(anchor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct ::stat info {};
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  const int wd = ::fstat(folder, &info) == 0 ? ::inotify_add_watch(reports_, self.c_str(),
                                                                   kFolderReports | IN_ONLYDIR | IN_MASK_ADD)
                                             : -1;
  const bool whole = wd >= 0 && reportsEveryChange(self);
  ::close(folder);
  if (wd < 0) return false;
  watched_.insert_or_assign(anchor, Watched{wd, true, whole, ++versions_, {}});
  pathsOf_[wd].push_back(anchor);
  anchors_.insert_or_assign(anchor, Place{info.st_dev, info.st_ino});
  return whole;
}

bool FileWatch::unchangedSince(const std::string& path, const std::string& anchor, Mark mark) const {
  std::lock_guard lock(mutex_);
  auto it = watched_.find(path);
  return it != watched_.end() && !it->second.folder && it->second.whole && it->second.version == mark &&
         it->second.anchor == anchor;
}

bool FileWatch::watchOne(const std::string& path, bool folder) {
  if (auto it = watched_.find(path); it != watched_.end()) return it->second.whole;
  // Not following a symbolic link: a folder that is one fails here, and a file is looked at.
  // Added to what the file or folder is watched for already, as it may be reached by
  // another path too.
  const int wd = ::inotify_add_watch(
      reports_, path.c_str(),
      (folder ? kFolderReports | IN_ONLYDIR : kFileReports) | IN_DONT_FOLLOW | IN_MASK_ADD);
  if (wd < 0) return false;
  bool whole = reportsEveryChange(path);
  if (!folder) {
    struct ::stat info {};
    whole = whole && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
  watched_.emplace(path, Watched{wd, folder, whole, ++versions_, {}});
  pathsOf_[wd].push_back(path);
  return whole;
}

void FileWatch::forgetUnder(const std::string& path) {
  auto forget = [&](std::map<std::string, Watched>::iterator it) {
    auto paths = pathsOf_.find(it->second.wd);
    if (paths != pathsOf_.end()) {
      std::erase(paths->second, it->first);
      if (paths->second.empty()) pathsOf_.erase(paths);
    }
    return watched_.erase(it);
  };
  if (path == "/") return forgetAll();
  anchors_.erase(path);
  for (auto it = anchors_.lower_bound(path + '/'); it != anchors_.end() && it->first < path + '0';)
    it = anchors_.erase(it);
  if (auto it = watched_.find(path); it != watched_.end()) forget(it);
  // Everything below it: from "path/" up to, not including, "path0" ('0' follows '/').
  for (auto it = watched_.lower_bound(path + '/'); it != watched_.end() && it->first < path + '0';)
    it = forget(it);
}

void FileWatch::forgetAll() {
  watched_.clear();
  pathsOf_.clear();
  anchors_.clear();
}

}  // namespace engine::content::detail
