// A body simulated by the physics world: the colliders on its object and below it (down
// to the next Rigidbody) form its shape.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::physics {

namespace detail {
struct BodySlot;
class BulletWorld;
}  // namespace detail

class Rigidbody : public Component {
 public:
  ~Rigidbody() override;

  // Kilograms; a dynamic body needs more than 0.
  float mass() const { return mass_; }
  void setMass(float kg);
  // A kinematic body follows its object and pushes dynamic ones, but forces do not move it.
  // Switching it on stops the body where it is.
  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool kinematic);
  // Linear drag in 1/s: without other forces the speed decays as e^(-drag·t).
  float drag() const { return drag_; }
  void setDrag(float perSecond);
  // Angular drag in 1/s, the same law for the spin.
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float perSecond);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool use);

  // World-space velocity, m/s; a kinematic body reports the speed of its last move.
  Vec3 velocity() const;
  void setVelocity(Vec3 metresPerSecond);
  // World-space angular velocity, rad/s.
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 radiansPerSecond);
  // Adds an instantaneous change of momentum (N·s) at the body's origin.
  void applyImpulse(Vec3 newtonSeconds);

  // True while the body takes part in the simulation (its object active, it enabled).
  bool inWorld() const { return slot_ != nullptr; }

  static void describe(TypeBuilder<Rigidbody>& t);

 private:
  friend class detail::BulletWorld;
  void attachToSystems() final;
  void detachFromSystems() final;

  float mass_ = 1;
  bool kinematic_ = false;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  Vec3 velocity_{};  // kept while outside the world
  Vec3 angularVelocity_{};
  detail::BodySlot* slot_ = nullptr;
};

}  // namespace engine::physics
