/*
 * Stamps analytics events with time and session, appends them to a JSON lines file and copies them
 * to the live recorders. The Analytics methods share one process-wide Service and hold its mutex
 * while they work; event calls pass through send() to record(), which drops nothing itself, so the
 * check for initialisation comes before it. Each recorder's list has its own mutex, taken inside
 * the service's and not the other way round. File order and recorder order therefore agree within
 * a process.
 */
#include "engine/services/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/core/log.h"
#include "engine/device/data_dir.h"

namespace engine::services {

// Owned jointly by an AnalyticsRecorder and the service's list. The separate mutex lets a test
// read its events without waiting for a file write under the service lock.
struct detail::RecordedEvents {
  std::mutex mutex;
  std::vector<AnalyticsEvent> events;
};

namespace {

// The mutex guards the other fields; code that touches them must hold it.
struct Service {
  std::mutex mutex;
  bool initialized = false;
  std::string session;  // empty between sessions
  std::vector<std::shared_ptr<detail::RecordedEvents>> recorders;
  bool writeFailing = false;  // the failure has been reported
};
Service& service() {
  // Built on first use, which C++ makes thread-safe, so it also works when called during static
  // initialisation.
  static Service s;
  return s;
}

const char* name(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start:
      return "start";
    case ProgressionStatus::Complete:
      return "complete";
    case ProgressionStatus::Fail:
      return "fail";
  }
  // Reached just by a value outside the enumeration, such as one made by a cast.
  return "?";
}
const char* name(AdAction a) {
  switch (a) {
    case AdAction::Requested:
      return "requested";
    case AdAction::Loaded:
      return "loaded";
    case AdAction::Shown:
      return "shown";
    case AdAction::Clicked:
      return "clicked";
    case AdAction::FailedToShow:
      return "failedToShow";
    case AdAction::RewardReceived:
      return "rewardReceived";
  }
  return "?";
}
const char* name(AdType t) {
  switch (t) {
    case AdType::Banner:
      return "banner";
    case AdType::Interstitial:
      return "interstitial";
    case AdType::RewardedVideo:
      return "rewardedVideo";
    case AdType::RewardedInterstitial:
      return "rewardedInterstitial";
    case AdType::AppOpen:
      return "appOpen";
    case AdType::Native:
      return "native";
  }
  return "?";
}

std::string utcNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Seconds and milliseconds come from the same clock reading, so they belong together. A count of
  // 1234567890123 ms leaves 123, printed as .123Z.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

std::string newSessionId() {
  std::random_device random;
  std::uniform_int_distribution<unsigned> hex(0, 15);
  // Sixteen hex digits, each drawn separately from the random device, give 64 bits, so sessions
  // are told apart without a stored counter.
  std::string id(16, '0');
  for (char& c : id) c = "0123456789abcdef"[hex(random)];
  return id;
}

std::string text(const Value& v) {
  if (v.kind == Value::Kind::String) return v.text;
  char buf[32];
  // Up to 15 significant digits without trailing zeros: 5 gives "5" and 0.5 gives "0.5". Summaries
  // are compared as text, so changing this format changes what contains() matches.
  std::snprintf(buf, sizeof buf, "%.15g", v.number);
  return buf;
}

// Appends one line to analytics.jsonl. Called with the service locked. A failure is
// written once, with its cause, until a write works again.
void append(Service& s, const AnalyticsEvent& e) {
  // The ordered JSON type keeps insertion order, so the fields appear in the file as the event
  // lists them rather than sorted by key.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (auto& [key, value] : e.fields) {
    if (value.kind == Value::Kind::Number)
      fields[key] = value.number;
    else
      fields[key] = value.text;
  }
  nlohmann::ordered_json line{{"time", e.time}, {"session", e.session}, {"kind", e.kind}, {"fields", fields}};
  const std::string text = line.dump() + '\n';
  const std::filesystem::path folder = device::DataDir::path();
  const std::filesystem::path file = folder / "analytics.jsonl";
  std::string cause;
  std::error_code made;
  // The folder is made only when the open finds it missing, not checked before each event.
  int fd = device::DataDir::openMakingFolder(file, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC, made);
  if (made) {
    cause = "cannot create the folder " + folder.string() + ": " + made.message();
  } else if (fd < 0) {
    cause = std::strerror(errno);
  } else {
    // One write of the whole line, so lines from two processes never interleave.
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0)
      cause = std::strerror(errno);
    else if (static_cast<std::size_t>(n) != text.size())
      cause = "only part of the line was written (the disk may be full)";
    // The descriptor is closed after a failed write too, but a close error is reported only if
    // there is no earlier cause to hide.
    if (::close(fd) != 0 && cause.empty()) cause = std::strerror(errno);
  }
  if (cause.empty()) {
    // Rearms the report: fail, fail, success, fail logs two errors, for the first and the last
    // failure.
    s.writeFailing = false;
    return;
  }
  if (s.writeFailing) return;
  s.writeFailing = true;
  log::error("analytics: cannot record the ", e.kind, " event in ", file.string(), " (", cause,
             "); events are not stored until a write works again");
}

// Called with the service locked.
void record(Service& s, std::string kind, std::vector<std::pair<std::string, Value>> fields) {
  // A session opens with the first event that needs one, so after endSession() the next event gets
  // a new identifier.
  if (s.session.empty()) s.session = newSessionId();
  AnalyticsEvent e{utcNow(), s.session, std::move(kind), std::move(fields)};
  // A failed write does not stop the event from reaching the recorders below, so they may hold
  // events the file lacks.
  append(s, e);
  for (auto& r : s.recorders) {
    std::lock_guard lock(r->mutex);
    r->events.push_back(e);
  }
}

template <class... Fields>
void send(std::string kind, Fields&&... fields) {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  // Events sent before initialize() are dropped, not queued for later.
  if (!s.initialized) return;
  record(s, std::move(kind), {std::forward<Fields>(fields)...});
}

std::pair<std::string, Value> textField(std::string key, const std::string& value) {
  return {std::move(key), Value::makeString(value)};
}

}  // namespace

// The first field of that name wins. An absent field and one holding an empty text look the same
// to the caller.
std::string AnalyticsEvent::field(std::string_view fieldName) const {
  for (auto& [key, value] : fields)
    if (key == fieldName) return text(value);
  return {};
}

std::string AnalyticsEvent::summary() const {
  std::string out = kind;
  for (auto& [key, value] : fields) out += " " + text(value);
  return out;
}

void Analytics::initialize() {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  s.initialized = true;
  // Calls record() directly because send() would lock the same non-recursive mutex again. A
  // repeated call records another "initialize" event within the open session.
  record(s, "initialize", {});
}

bool Analytics::initialized() {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  return s.initialized;
}

void Analytics::designEvent(const std::string& eventName) { send("design", textField("event", eventName)); }

void Analytics::progressionEvent(ProgressionStatus status, const std::string& progression1,
                                 const std::string& progression2, int score) {
  // The field order here is also the order of the words in summary(), so reordering them breaks
  // comparisons with expected summaries.
  send("progression", textField("status", name(status)), textField("progression1", progression1),
       textField("progression2", progression2),
       std::pair<std::string, Value>{"score", Value::makeNumber(score)});
}

void Analytics::adEvent(AdAction action, AdType type, const std::string& networkName,
                        const std::string& placement) {
  send("ad", textField("action", name(action)), textField("adType", name(type)),
       textField("network", networkName), textField("placement", placement));
}

void Analytics::endSession() {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  // Without an open session there is nothing to close; going on would make record() open one just
  // to end it. A second call in a row therefore does nothing.
  if (!s.initialized || s.session.empty()) return;
  record(s, "endSession", {});
  // Cleared after recording, so the closing event still carries the identifier of the session it
  // ends.
  s.session.clear();
}

// Records no closing event and leaves the recorders attached, with what they hold, and the file as
// it is.
void Analytics::reset() {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  s.initialized = false;
  s.session.clear();
  s.writeFailing = false;
}

AnalyticsRecorder::AnalyticsRecorder() : shared_(std::make_shared<detail::RecordedEvents>()) {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  s.recorders.push_back(shared_);
}

AnalyticsRecorder::~AnalyticsRecorder() {
  Service& s = service();
  std::lock_guard lock(s.mutex);
  // Compares pointers, so just this recorder's entry goes, even if another holds equal events.
  std::erase(s.recorders, shared_);
}

std::vector<AnalyticsEvent> AnalyticsRecorder::events() const {
  // The copy is made under the lock, so callers can walk it while new events arrive.
  std::lock_guard lock(shared_->mutex);
  return shared_->events;
}

std::vector<std::string> AnalyticsRecorder::summaries() const {
  std::vector<std::string> out;
  for (auto& e : events()) out.push_back(e.summary());
  return out;
}

bool AnalyticsRecorder::contains(std::string_view summary) const {
  auto all = summaries();
  // Matches a whole summary, not a part: "design GamePlay" does not find "design
  // GamePlay:LevelStart:5".
  return std::find(all.begin(), all.end(), summary) != all.end();
}

// Empties this recorder alone; other recorders and the file keep their events.
void AnalyticsRecorder::clear() {
  std::lock_guard lock(shared_->mutex);
  shared_->events.clear();
}

}  // namespace engine::services
