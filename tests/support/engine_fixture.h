// Headless engine fixture: frames stepped by hand on the virtual clock, log read from memory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace testing_support {

// Swaps the process log for a memory sink for the lifetime of a test.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();
  engine::MemorySink& operator*() const { return *sink_; }
  engine::MemorySink* operator->() const { return sink_.get(); }

 private:
  std::shared_ptr<engine::MemorySink> sink_;
};

class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(engine::EngineConfig config = {}) : engine(config) {}

  void step(int frames = 1);
  // Steps until `done` holds; false when `maxFrames` ran out first.
  bool stepUntil(const std::function<bool()>& done, int maxFrames = 100000);
  // Steps whole frames until at least `seconds` of real time have passed.
  void stepRealSeconds(double seconds);
  engine::GameObject& make(std::string name, engine::GameObject* parent = nullptr);

  CapturedLog log;
  // Declared before the engine so probes can still write to it while the engine shuts down.
  std::vector<std::string> journal;
  engine::Engine engine;
};

// Records "object.hook" for every lifecycle callback into a shared journal.
class Probe : public engine::Component {
 public:
  explicit Probe(std::vector<std::string>* journal, std::string label = {})
      : journal_(journal), label_(std::move(label)) {}
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void onStart() override { note("start"); }
  void onUpdate() override { note("update"); }
  void onLateUpdate() override { note("late"); }
  void onPhysicsStep() override { note("physics"); }
  void onDestroy() override { note("destroy"); }
  void onQuit() override { note("quit"); }
  std::function<void(const std::string& hook)> onHook;  // runs after the note is made

 private:
  void note(const std::string& hook) {
    journal_->push_back((label_.empty() ? gameObject().name() : label_) + "." + hook);
    if (onHook) onHook(hook);
  }
  std::vector<std::string>* journal_;
  std::string label_;
};

}  // namespace testing_support
