#include "engine/device/file_prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/read_file.h"
#include "engine/device/data_dir.h"

namespace engine::device {
namespace {

constexpr std::string_view kHeader = "groundwork-prefs 1";
constexpr std::string_view kEnd = "end";
// Far above any real preferences file; a bigger one is not ours.
constexpr std::size_t kFileLimit = std::size_t{1} << 20;

std::string errnoText(int error) { return std::strerror(error); }

bool needsEscape(unsigned char c) { return c == '%' || c == '=' || c <= 0x20 || c >= 0x7F; }

std::string escapeKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size());
  for (unsigned char c : key) {
    if (needsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescapeKey(std::string_view text, std::string& key) {
  key.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      key += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    key += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

// A blocking flock on a thread of its own: the kernel hands the lock to a blocked waiter
// when its holder lets go, where polling could miss every short gap between another
// process's writes, while the game waits only as long as it chooses to. A waiter nobody
// waits for any more lets go of whatever it gets.
struct FilePrefs::LockWaiter {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;  // its flock returned
  bool released = false;  // ...and it let go again, as nobody wanted the lock any more
  int error = 0;
  bool wanted = true;
};

// Holds the folder's lock between processes (and between stores of one process, which
// have their own descriptors) for one read-modify-replace. Waits at most `patience`
// seconds for another holder, so a stuck process cannot hang the game.
class FilePrefs::Lock {
 public:
  Lock(int fd, std::shared_ptr<LockWaiter>& pending, double patience) : fd_(fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    for (;;) {
      // While a waiter is out, the descriptor must not be locked directly: the waiter
      // shares it and would take (and might let go of) the same lock.
      if (!pending) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
          held_ = true;
          return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
          error_ = errno;
          return;
        }
        if (patience <= 0) {
          error_ = EWOULDBLOCK;
          return;
        }
        if (!startWaiter(pending)) return;
      }
      std::unique_lock guard(pending->mutex);
      pending->wanted = true;
      pending->changed.wait_until(guard, deadline, [&] { return pending->finished; });
      if (!pending->finished) {
        pending->wanted = false;
        error_ = EWOULDBLOCK;
        return;
      }
      const bool released = pending->released;
      error_ = pending->error;
      guard.unlock();
      pending.reset();
      if (!released) {
        held_ = error_ == 0;
        return;
      }
      // It got the lock while nobody waited and let go: try again.
    }
  }
  ~Lock() {
    if (held_) flock(fd_, LOCK_UN);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  bool held() const { return held_; }
  bool timedOut() const { return error_ == EWOULDBLOCK; }
  int error() const { return error_; }

 private:
  bool startWaiter(std::shared_ptr<LockWaiter>& pending) {
    int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      error_ = errno;
      return false;
    }
    pending = std::make_shared<LockWaiter>();
    std::thread([copy, waiter = pending] {
      int result;
      do {
        result = flock(copy, LOCK_EX);
      } while (result != 0 && errno == EINTR);
      const int error = result == 0 ? 0 : errno;
      std::lock_guard guard(waiter->mutex);
      waiter->finished = true;
      waiter->error = error;
      if (error == 0 && !waiter->wanted) {
        flock(copy, LOCK_UN);
        waiter->released = true;
      }
      ::close(copy);
      waiter->changed.notify_all();
    }).detach();
    return true;
  }

  int fd_;
  bool held_ = false;
  int error_ = 0;
};

std::string FilePrefs::format(const Values& values) {
  std::string text(kHeader);
  text += '\n';
  for (const auto& [key, value] : values) {
    text += escapeKey(key);
    text += '=';
    text += std::to_string(value);
    text += '\n';
  }
  text += kEnd;
  text += '\n';
  return text;
}

bool FilePrefs::parse(std::string_view text, Values& values, std::string& reason) {
  values.clear();
  if (text.empty()) {
    reason = "the file is empty";
    return false;
  }
  if (text.back() != '\n') {
    reason = "the file ends in the middle of a line";
    return false;
  }
  std::size_t lineNumber = 0;
  bool ended = false;
  std::string key;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    ++lineNumber;
    std::string where = "line " + std::to_string(lineNumber);
    if (ended) {
      reason = where + " follows the end line";
      return false;
    }
    if (lineNumber == 1) {
      if (line != kHeader) {
        reason = "the first line is not \"" + std::string(kHeader) + "\"";
        return false;
      }
      continue;
    }
    if (line == kEnd) {
      ended = true;
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      reason = where + " has no '='";
      return false;
    }
    if (!unescapeKey(line.substr(0, equals), key)) {
      reason = where + " has a bad %-escape in its key";
      return false;
    }
    std::string_view number = line.substr(equals + 1);
    int value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
      reason = where + " has a value that is not a 32-bit integer";
      return false;
    }
    if (!values.emplace(key, value).second) {
      reason = where + " repeats the key " + escapeKey(key);
      return false;
    }
  }
  if (!ended) {
    reason = "the file ends before its end line";
    return false;
  }
  return true;
}

FilePrefs::FilePrefs(std::filesystem::path folder, double lockPatienceSeconds)
    : folder_(std::move(folder)),
      file_(folder_ / "prefs.txt"),
      temp_(folder_ / "prefs.txt.tmp"),
      lockFile_(folder_ / "prefs.lock"),
      lockPatience_(lockPatienceSeconds) {
  Failure failure;
  if (!openFolder(failure)) reportFailure(failure);
  refresh(false);
}

FilePrefs::~FilePrefs() {
  if (waiter_) {
    std::lock_guard guard(waiter_->mutex);
    waiter_->wanted = false;
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

int FilePrefs::getInt(std::string_view key) {
  refresh(false);
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void FilePrefs::setInt(std::string_view key, int value) {
  keep(key, value);
  writeChanges();
}

void FilePrefs::setInts(const std::vector<std::pair<std::string, int>>& values) {
  if (values.empty()) return;
  for (const auto& [key, value] : values) keep(key, value);
  writeChanges();
}

void FilePrefs::keep(std::string_view key, int value) {
  unsaved_.insert_or_assign(std::string(key), value);
  values_.insert_or_assign(std::string(key), value);
}

void FilePrefs::writeChanges() {
  if (writable_) write(lockTimedOut_ ? 0.0 : lockPatience_);
}

void FilePrefs::save() {
  if (!writable_) return;
  if (!unsaved_.empty()) write(lockPatience_);
  if (!unsaved_.empty()) return;  // the failure has been reported
  int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (error != 0) log::error("prefs: could not sync ", folder_.string(), " (", errnoText(error), ")");
}

bool FilePrefs::openFolder(Failure& failure) {
  if (lockFd_ >= 0) return true;
  std::error_code made;
  int fd = DataDir::openMakingFolder(lockFile_, O_RDWR | O_NONBLOCK | O_CLOEXEC, made);
  if (made) {
    failure = {"create the folder " + folder_.string(), made.message()};
    return false;
  }
  if (fd < 0) {
    failure = {"open the lock file " + lockFile_.string(), errnoText(errno)};
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    failure = {"open the lock file " + lockFile_.string(), "it is not a regular file"};
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

void FilePrefs::write(double patience) {
  Failure failure;
  if (!openFolder(failure)) return reportFailure(failure);
  Lock lock(lockFd_, waiter_, patience);
  lockTimedOut_ = lock.timedOut();
  if (!lock.held()) {
    std::ostringstream cause;
    if (lock.timedOut())
      cause << "another process has held it for more than " << patience << " s";
    else
      cause << errnoText(lock.error());
    return reportFailure({"lock " + lockFile_.string(), cause.str()});
  }
  refresh(true);
  if (!writable_) return;  // a file we could neither read nor move aside; reported already
  bool onDisk = true;
  for (const auto& [key, value] : unsaved_) {
    auto it = disk_.find(key);
    onDisk = onDisk && it != disk_.end() && it->second == value;
  }
  if (!onDisk && !writeFile(failure)) return reportFailure(failure);
  unsaved_.clear();
  if (failing_) {
    failing_ = false;
    log::info("prefs: saved ", file_.string(), " again, with the changes kept until now");
  }
}

void FilePrefs::reportFailure(const Failure& failure) {
  if (failing_) return;
  failing_ = true;
  log::error("prefs: could not ", failure.what, " (", failure.cause,
             "); the game plays on and keeps its changes until a save succeeds");
}

FilePrefs::Stamp FilePrefs::stampOf(const struct ::stat& info) {
  return Stamp{true, info.st_dev, info.st_ino, info.st_size,
               static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

void FilePrefs::takeFromDisk(Values values) {
  disk_ = std::move(values);
  values_ = disk_;
  for (const auto& [key, value] : unsaved_) values_.insert_or_assign(key, value);
}

void FilePrefs::refresh(bool locked) {
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    takeFromDisk({});
    stamp_ = {};
    return;
  }
  // A writer always reads the file again: timestamps are coarse and inodes get reused, so
  // an unchanged stamp is good enough to skip a read but not to base a write on.
  const Stamp seen = stampOf(info);
  if (!locked && seen == stamp_) return;

  // Stamped before the read: should the file be replaced in between, the next read sees a
  // newer stamp and reads again.
  FileRead read = readRegularFile(file_, kFileLimit);
  if (read.missing) {  // moved aside by another process since the stat
    takeFromDisk({});
    stamp_ = {};
    return;
  }
  Values values;
  std::string reason = read.reason;
  if (read.ok && parse(read.text, values, reason)) {
    takeFromDisk(std::move(values));
    stamp_ = seen;
    return;
  }
  if (!locked) {
    // Look again under the lock: a writer may have replaced the file meanwhile, and only
    // one process may move it aside.
    Failure failure;
    std::optional<Lock> lock;
    if (openFolder(failure)) lock.emplace(lockFd_, waiter_, lockPatience_);
    if (lock && lock->held()) return refresh(true);
    // The lock's holder, or our next write, deals with the file; until then, defaults.
    takeFromDisk({});
    stamp_ = seen;
    return;
  }
  setAside(reason);
  if (!writable_) stamp_ = seen;
}

void FilePrefs::setAside(const std::string& reason) {
  takeFromDisk({});
  stamp_ = {};
  std::filesystem::path aside;
  std::error_code error;
  for (int n = 1;; ++n) {
    aside = file_;
    aside += ".unreadable-" + std::to_string(n);
    if (!std::filesystem::exists(std::filesystem::symlink_status(aside, error))) break;
  }
  int renameError = ::rename(file_.c_str(), aside.c_str()) == 0 ? 0 : errno;
  if (renameError == 0) {
    log::error("prefs: could not read ", file_.string(), " (", reason, "); moved it to ", aside.string(),
               " and started from defaults");
    return;
  }
  log::error("prefs: could not read ", file_.string(), " (", reason, ") nor move it aside (",
             errnoText(renameError),
             "); started from defaults and changes will not be saved");
  writable_ = false;
}

bool FilePrefs::writeFile(Failure& failure) {
  const std::string text = format(values_);
  const std::string writeTemp = "write " + temp_.string();
  int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    failure = {writeTemp, errnoText(errno)};
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) failure = {writeTemp, errnoText(errno)};
  // Never write into a FIFO or a device someone left under the temporary's name.
  if (failure.cause.empty() && !S_ISREG(info.st_mode)) failure = {writeTemp, "it is not a regular file"};
  std::size_t done = 0;
  while (failure.cause.empty() && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n >= 0)
      done += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      failure = {writeTemp, errnoText(errno)};
  }
  // The data must be on disk before the rename publishes it, or a crash could leave the new
  // name pointing at an empty file.
  if (failure.cause.empty() && ::fsync(fd) != 0) failure = {writeTemp, errnoText(errno)};
  if (failure.cause.empty() && ::fstat(fd, &info) != 0) failure = {writeTemp, errnoText(errno)};
  if (::close(fd) != 0 && failure.cause.empty()) failure = {writeTemp, errnoText(errno)};
  if (failure.cause.empty() && ::rename(temp_.c_str(), file_.c_str()) != 0)
    failure = {"replace " + file_.string() + " with " + temp_.string(), errnoText(errno)};
  if (!failure.cause.empty()) {
    ::unlink(temp_.c_str());
    return false;
  }
  stamp_ = stampOf(info);
  disk_ = values_;
  return true;
}

}  // namespace engine::device
