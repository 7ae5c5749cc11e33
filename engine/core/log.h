// Process-wide log with pluggable sinks (stderr, file, memory).
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

struct LogRecord {
  LogLevel level;
  std::string text;
  std::uint64_t frame;  // engine frame counter when written (0 before the first frame)
  double gameTime;      // game seconds when written
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

// "info: text" / "error: text" lines.
std::string formatLogLine(const LogRecord& record);

class StderrSink : public LogSink {
 public:
  void write(const LogRecord& record) override;
};

class FileSink : public LogSink {
 public:
  explicit FileSink(const std::string& path);  // appends; throws std::runtime_error if it cannot open
  void write(const LogRecord& record) override;

 private:
  std::ofstream out_;
};

class MemorySink : public LogSink {
 public:
  void write(const LogRecord& record) override;
  std::vector<LogRecord> records() const;
  // True when some line's text equals `text` exactly.
  bool contains(const std::string& text) const;
  // Texts in order, optionally only those of one level.
  std::vector<std::string> texts() const;
  std::vector<std::string> errors() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Safe from any thread: a line written off the main thread carries the frame and game time
// of the main thread's last hand-over phase.
class Log {
 public:
  // Sinks are shared so a test or the runner can keep a handle and read them.
  static void addSink(std::shared_ptr<LogSink> sink);
  static void removeSink(const std::shared_ptr<LogSink>& sink);
  static void clearSinks();
  static void write(LogLevel level, std::string text);
};

namespace detail {
// The hand-over phase stamps lines written by other threads, which must not read the engine.
void publishLogStamp(std::uint64_t frame, double gameTime);
}  // namespace detail

namespace log {
template <class... Args>
std::string concat(Args&&... args) {
  std::ostringstream out;
  (out << ... << std::forward<Args>(args));
  return out.str();
}
template <class... Args>
void info(Args&&... args) {
  Log::write(LogLevel::Info, concat(std::forward<Args>(args)...));
}
template <class... Args>
void error(Args&&... args) {
  Log::write(LogLevel::Error, concat(std::forward<Args>(args)...));
}
}  // namespace log

}  // namespace engine
