/*
 * Drives the engine frame by frame for tests, with the log diverted to memory and a stderr sink
 * installed afterwards.
 */
#include "tests/support/engine_fixture.h"

namespace testing_support {

CapturedLog::CapturedLog() : sink_(std::make_shared<engine::MemorySink>()) {
  engine::Log::clearSinks();
  engine::Log::addSink(sink_);
}

CapturedLog::~CapturedLog() {
  engine::Log::clearSinks();
  engine::Log::addSink(std::make_shared<engine::StderrSink>());
}

void EngineTest::step(int frames) {
  for (int i = 0; i < frames; ++i) engine.frame();
}

bool EngineTest::stepUntil(const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    engine.frame();
  }
  // Checks once more, so a condition met by the very last frame still counts.
  return done();
}

void EngineTest::stepRealSeconds(double seconds) {
  // The 1e-9 slack keeps rounding in summed frame times from costing an extra frame.
  double end = engine.time().realtime() + seconds - 1e-9;
  while (engine.time().realtime() < end) engine.frame();
}

engine::GameObject& EngineTest::make(std::string name, engine::GameObject* parent) {
  return engine.createObject(std::move(name), parent);
}

}  // namespace testing_support
