#include "engine/device/file_prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "engine/core/log.h"

namespace engine::device {
namespace {

constexpr std::string_view kHeader = "groundwork-prefs 1";
constexpr std::string_view kEnd = "end";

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

// Holds the folder's lock between processes (and between stores of one process, which
// have their own descriptors) for one read-modify-replace.
class FilePrefs::Lock {
 public:
  explicit Lock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Lock() { flock(fd_, LOCK_UN); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_;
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

FilePrefs::FilePrefs(std::filesystem::path folder)
    : folder_(std::move(folder)), file_(folder_ / "prefs.txt"), temp_(folder_ / "prefs.txt.tmp") {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  lockFd_ = ::open((folder_ / "prefs.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) {
    int openError = errno;
    log::error("prefs: cannot use the folder ", folder_.string(), " (", errnoText(openError),
               "); changes will not be saved");
    writable_ = false;
  }
  refresh(false);
}

FilePrefs::~FilePrefs() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

int FilePrefs::getInt(std::string_view key) {
  refresh(false);
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void FilePrefs::setInt(std::string_view key, int value) {
  if (!writable_) {
    values_.insert_or_assign(std::string(key), value);
    return;
  }
  Lock lock(lockFd_);
  refresh(true);
  auto it = values_.find(key);
  if (it != values_.end() && it->second == value) return;
  values_.insert_or_assign(std::string(key), value);
  if (writable_) writeFile();
}

void FilePrefs::save() {
  if (!writable_) return;
  int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (error != 0) log::error("prefs: could not sync ", folder_.string(), " (", errnoText(error), ")");
}

FilePrefs::Stamp FilePrefs::stampOf(const struct ::stat& info) {
  return Stamp{true, info.st_dev, info.st_ino, info.st_size,
               static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

void FilePrefs::refresh(bool locked) {
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0 && errno == ENOENT) {
    values_.clear();
    stamp_ = {};
    return;
  }
  // A writer always reads the file again: timestamps are coarse and inodes get reused, so
  // an unchanged stamp is good enough to skip a read but not to base a write on.
  if (!locked && stampOf(info) == stamp_) return;

  std::string reason;
  Stamp seen = stampOf(info);
  std::string text;
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {  // moved aside by another process since the stat
      values_.clear();
      stamp_ = {};
      return;
    }
    reason = errnoText(errno);
  } else {
    if (::fstat(fd, &info) == 0) seen = stampOf(info);
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        reason = errnoText(errno);
        break;
      }
    }
    ::close(fd);
  }
  Values values;
  if (reason.empty() && parse(text, values, reason)) {
    values_ = std::move(values);
    stamp_ = seen;
    return;
  }
  if (!locked && lockFd_ >= 0) {
    // Look again under the lock: a writer may have replaced the file meanwhile, and only
    // one process may move it aside.
    Lock lock(lockFd_);
    refresh(true);
    return;
  }
  setAside(reason);
  if (!writable_) stamp_ = seen;
}

void FilePrefs::setAside(const std::string& reason) {
  values_.clear();
  stamp_ = {};
  std::filesystem::path aside;
  std::error_code error;
  for (int n = 1;; ++n) {
    aside = file_;
    aside += ".unreadable-" + std::to_string(n);
    if (!std::filesystem::exists(std::filesystem::symlink_status(aside, error))) break;
  }
  int renameError = 0;
  if (lockFd_ < 0)
    renameError = EBADF;
  else if (::rename(file_.c_str(), aside.c_str()) != 0)
    renameError = errno;
  if (renameError == 0) {
    log::error("prefs: could not read ", file_.string(), " (", reason, "); moved it to ", aside.string(),
               " and started from defaults");
    return;
  }
  log::error("prefs: could not read ", file_.string(), " (", reason, ") nor move it aside (",
             errnoText(renameError), "); started from defaults and changes will not be saved");
  writable_ = false;
}

bool FilePrefs::writeFile() {
  const std::string text = format(values_);
  int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string failure;
  if (fd < 0) {
    failure = errnoText(errno);
  } else {
    std::size_t done = 0;
    while (done < text.size() && failure.empty()) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n >= 0)
        done += static_cast<std::size_t>(n);
      else if (errno != EINTR)
        failure = errnoText(errno);
    }
    // The data must be on disk before the rename publishes it, or a crash could leave
    // the new name pointing at an empty file.
    if (failure.empty() && ::fsync(fd) != 0) failure = errnoText(errno);
    struct stat info {};
    if (failure.empty() && ::fstat(fd, &info) != 0) failure = errnoText(errno);
    if (::close(fd) != 0 && failure.empty()) failure = errnoText(errno);
    if (failure.empty() && ::rename(temp_.c_str(), file_.c_str()) != 0) failure = errnoText(errno);
    if (failure.empty()) {
      stamp_ = stampOf(info);
      return true;
    }
    ::unlink(temp_.c_str());
  }
  log::error("prefs: could not save ", file_.string(), " (", failure,
             "); the change is kept only until the game ends");
  return false;
}

}  // namespace engine::device
