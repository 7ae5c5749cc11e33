// Engine-wide services that take part in the frame (physics world, input, tweens, audio).
#pragma once

namespace engine {

class Scene;

// Fixed places of the services whose order within a phase matters; the rest keep 0 and
// run in the order they were made.
namespace system_order {
// The physics world steps and delivers trigger and contact events before anything else
// in the physics phase, so 2D-area events always come after them.
inline constexpr int kPhysicsWorld = -20;
inline constexpr int kAreas2D = -10;
}  // namespace system_order

class System {
 public:
  // The hooks by bit, for the engine's per-hook lists.
  enum Hook : unsigned { kPhysicsStep = 1, kPhysicsEvents = 2, kInput = 4, kAfterLateUpdate = 8, kRender = 16 };
  static constexpr unsigned kHookCount = 5;
  static_assert(kRender == 1u << (kHookCount - 1), "one bit a hook, kRender the last");

  virtual ~System() = default;
  // Phase 3, per fixed step, after every onPhysicsStep: advance the simulation, then
  // deliver its events. Systems run in ascending order().
  virtual void physicsStep(double /*fixedStep*/) { unused_ |= kPhysicsStep; }
  virtual void physicsEvents() { unused_ |= kPhysicsEvents; }
  // Phase 4: deliver queued input.
  virtual void input() { unused_ |= kInput; }
  // Phase 7, after onLateUpdate: tweens, audio mixing.
  virtual void afterLateUpdate() { unused_ |= kAfterLateUpdate; }
  // Phase 8.
  virtual void render() { unused_ |= kRender; }
  virtual int order() const { return 0; }

  // Hooks found not overridden: each default notes itself the first time it runs, and the
  // engine calls it no more. Most systems use one or two of the five, every frame.
  unsigned unusedHooks() const { return unused_; }

 private:
  unsigned unused_ = 0;
};

}  // namespace engine
