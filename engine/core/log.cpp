/*
 * Stamps each log line with a frame and game time and passes it to the registered sinks in the
 * order they were added. A thread with a current engine reads the stamp from it; other threads use
 * the last published one. The sink list and the published stamp are process-wide, each behind its
 * own mutex. The sink mutex stays held while sinks write, so they run one at a time, and a sink
 * must not log from its own write because the mutex is not recursive.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "engine/core/engine.h"

namespace engine {
namespace {
std::mutex& sinksMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::shared_ptr<LogSink>>& sinks() {
  // Made on first use, so logging during static initialisation elsewhere finds a ready list,
  // starting with stderr.
  static std::vector<std::shared_ptr<LogSink>> s{std::make_shared<StderrSink>()};
  return s;
}
struct Stamp {
  std::uint64_t frame = 0;
  double gameTime = 0;
};
std::mutex& stampMutex() {
  static std::mutex m;
  return m;
}
Stamp& publishedStamp() {
  static Stamp s;
  return s;
}
}  // namespace

void detail::publishLogStamp(std::uint64_t frame, double gameTime) {
  std::lock_guard lock(stampMutex());
  publishedStamp() = {frame, gameTime};
}

std::string formatLogLine(const LogRecord& r) {
  return (r.level == LogLevel::Error ? "error: " : "info: ") + r.text;
}

void StderrSink::write(const LogRecord& r) { std::cerr << formatLogLine(r) << '\n'; }

FileSink::FileSink(const std::string& path) : out_(path, std::ios::app) {
  if (!out_) throw std::runtime_error("cannot open log file " + path);
}
// endl flushes every line, so what was logged before a crash has already left the stream's buffer.
void FileSink::write(const LogRecord& r) { out_ << formatLogLine(r) << std::endl; }

void MemorySink::write(const LogRecord& r) {
  // Readers call in without the log's sink mutex, so the records need their own.
  std::lock_guard lock(mutex_);
  records_.push_back(r);
}
std::vector<LogRecord> MemorySink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}
bool MemorySink::contains(const std::string& text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(records_.begin(), records_.end(), [&](const LogRecord& r) { return r.text == text; });
}
std::vector<std::string> MemorySink::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& r : records_) out.push_back(r.text);
  return out;
}
std::vector<std::string> MemorySink::errors() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& r : records_)
    if (r.level == LogLevel::Error) out.push_back(r.text);
  return out;
}
void MemorySink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

void Log::addSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(sinksMutex());
  sinks().push_back(std::move(sink));
}
void Log::removeSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(sinksMutex());
  std::erase(sinks(), sink);
}
void Log::clearSinks() {
  std::lock_guard lock(sinksMutex());
  sinks().clear();
}
void Log::write(LogLevel level, std::string text) {
  LogRecord record{level, std::move(text), 0, 0.0};
  // The running engine is known only on its own thread.
  if (Engine* e = Engine::currentOrNull()) {
    record.frame = e->frameCount();
    record.gameTime = e->time().time();
  } else {
    // Both fields are read under one lock, so they come from the same publication. It is released
    // before the sink mutex is taken.
    std::lock_guard lock(stampMutex());
    record.frame = publishedStamp().frame;
    record.gameTime = publishedStamp().gameTime;
  }
  std::lock_guard lock(sinksMutex());
  for (auto& s : sinks()) s->write(record);
}

}  // namespace engine
