/*
 * Opens the path first and then checks the type and size of the open descriptor, so the checks
 * hold for the very file that is read. System call failures come back as `reason`, and text is
 * handed out only after a read to end of file.
 */
#include "engine/core/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {
namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// Uses a unit only when it divides evenly: 16777216 gives "16 MiB", 1536 gives "1536 bytes".
std::string sizeText(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

FileRead readRegularFile(const std::filesystem::path& file, std::size_t limit) {
  FileRead result;
  // Non-blocking, so opening a FIFO returns at once and the check below can refuse it.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means a parent in the path is no directory, so nothing can be there either.
    result.missing = errno == ENOENT || errno == ENOTDIR;
    result.reason = std::strerror(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    result.reason = "it is " + kindOf(info.st_mode) + ", not a regular file";
  } else if (static_cast<unsigned long long>(info.st_size) > limit) {
    result.reason = "it is larger than " + sizeText(limit);
  } else {
    // Only a head start for the buffer; the loop below decides where the file ends.
    result.text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        // The file may grow while it is read.
        if (result.text.size() + static_cast<std::size_t>(n) > limit) {
          result.reason = "it is larger than " + sizeText(limit);
          break;
        }
        result.text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // An interrupted read (EINTR) matches no branch and is simply tried again.
        result.ok = true;
        break;
      } else if (errno != EINTR) {
        result.reason = std::strerror(errno);
        break;
      }
    }
  }
  ::close(fd);
  // A failure midway leaves part of the file in `text`.
  if (!result.ok) result.text.clear();
  return result;
}

}  // namespace engine
