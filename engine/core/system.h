// Engine-wide services that take part in the frame (physics world, input, tweens, audio).
#pragma once

namespace engine {

class Scene;

class System {
 public:
  virtual ~System() = default;
  // Phase 3, per fixed step, after every onPhysicsStep: advance the simulation, then
  // deliver its events. Systems run in ascending order().
  virtual void physicsStep(double /*fixedStep*/) {}
  virtual void physicsEvents() {}
  // Phase 4: deliver queued input.
  virtual void input() {}
  // Phase 7, after onLateUpdate: tweens, audio mixing.
  virtual void afterLateUpdate() {}
  // Phase 8.
  virtual void render() {}
  virtual int order() const { return 0; }
};

}  // namespace engine
