// Game and real clocks of one engine, and the static Time facade over the current engine.
#pragma once

namespace engine {

class Clock {
 public:
  double time() const { return time_; }
  double realtime() const { return realtime_; }
  // The game step; inside onPhysicsStep, the fixed step.
  double deltaTime() const { return inPhysicsStep_ ? fixedDeltaTime_ : deltaTime_; }
  double unscaledDeltaTime() const { return unscaledDeltaTime_; }
  double fixedDeltaTime() const { return fixedDeltaTime_; }
  void setFixedDeltaTime(double s) { fixedDeltaTime_ = s; }
  double timeScale() const { return timeScale_; }
  // Negative and NaN scales stop the clock; a NaN would otherwise spread to every clock.
  void setTimeScale(double s) { timeScale_ = s > 0 ? s : 0; }
  // Longest real step one frame may take, so a stall does not jump the game.
  double maximumDeltaTime() const { return maximumDeltaTime_; }
  void setMaximumDeltaTime(double s) { maximumDeltaTime_ = s; }

 private:
  friend class Engine;
  void advance(double realStep);

  double time_ = 0;
  double realtime_ = 0;
  double deltaTime_ = 0;
  double unscaledDeltaTime_ = 0;
  double fixedDeltaTime_ = 0.02;
  double timeScale_ = 1;
  double maximumDeltaTime_ = 0.1;
  double physicsAccumulator_ = 0;
  bool inPhysicsStep_ = false;
};

// The current engine's clock, for game code.
struct Time {
  static double time();
  static double realtime();
  static double deltaTime();
  static double unscaledDeltaTime();
  static double fixedDeltaTime();
  static double timeScale();
  static void setTimeScale(double s);
};

}  // namespace engine
