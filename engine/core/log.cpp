#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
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
  static std::vector<std::shared_ptr<LogSink>> s{std::make_shared<StderrSink>()};
  return s;
}
// The main thread's last hand-over, written every frame and read only by lines from other
// threads: a sequence lock, so the writer takes no lock and a reader never sees the frame of
// one hand-over with the time of another. The count is odd while a write is under way.
struct Stamp {
  std::uint64_t frame = 0;
  double gameTime = 0;
};
std::atomic<std::uint64_t> g_stampSequence{0};
std::atomic<std::uint64_t> g_stampFrame{0};
std::atomic<double> g_stampTime{0};

Stamp readStamp() {
  for (;;) {
    // Acquire loads throughout, rather than fences (which the thread sanitizer cannot follow):
    // a stamp read from a write under way means the count read after it has moved on.
    std::uint64_t before = g_stampSequence.load(std::memory_order_acquire);
    Stamp s{g_stampFrame.load(std::memory_order_acquire), g_stampTime.load(std::memory_order_acquire)};
    if (!(before & 1) && g_stampSequence.load(std::memory_order_relaxed) == before) return s;
  }
}
}  // namespace

void detail::publishLogStamp(std::uint64_t frame, double gameTime) {
  // Engines on two threads would both write: each claims the stamp by making the count odd.
  std::uint64_t s = g_stampSequence.load(std::memory_order_relaxed);
  while ((s & 1) || !g_stampSequence.compare_exchange_weak(s, s + 1, std::memory_order_acquire))
    s = g_stampSequence.load(std::memory_order_relaxed);
  g_stampFrame.store(frame, std::memory_order_release);
  g_stampTime.store(gameTime, std::memory_order_release);
  g_stampSequence.store(s + 2, std::memory_order_release);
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
    Stamp stamp = readStamp();
    record.frame = stamp.frame;
    record.gameTime = stamp.gameTime;
  }
  std::lock_guard lock(sinksMutex());
  for (auto& s : sinks()) s->write(record);
}

}  // namespace engine
