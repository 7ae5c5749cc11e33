// Base of the collision shapes. A collider belongs to the nearest active Rigidbody on its
// object or an ancestor; without one it is static. Its pose is its object's, shifted by
// `center` (in the object's local, scaled space).
//
// A trigger collider is a volume: it reports enter and exit and never pushes anything.
// Switching a collider off (the component's `enabled` flag), deactivating or destroying
// its object takes it out of the world and ends its pairs without exit events.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"
#include "engine/physics/layers.h"

namespace engine::physics {

class Rigidbody;

namespace detail {
struct ColliderSlot;
class BulletWorld;
struct ShapeDesc;
}  // namespace detail

class Collider : public Component {
 public:
  ~Collider() override;

  Vec3 center() const { return center_; }
  void setCenter(Vec3 local);
  bool isTrigger() const { return trigger_; }
  void setTrigger(bool trigger);
  // Its pairs with colliders on layers the world ignores for this one neither collide nor
  // report; a change keeps the pairs that still touch and are not ignored.
  Layer layer() const { return layer_; }
  void setLayer(Layer layer);

  // The rigidbody this collider moves with, or nullptr when it is static or out of the world.
  Rigidbody* attachedRigidbody() const;
  bool inWorld() const { return slot_ != nullptr; }

 protected:
  // Unscaled shape, in the object's local units.
  virtual detail::ShapeDesc shapeDesc() const = 0;
  // The world rebuilds the shape at the next step.
  void shapeChanged();

  template <class T>
  static void describeCommon(TypeBuilder<T>& t) {
    // Explicit arguments: the accessors are the base's, which deduction would not convert.
    t.template property<Vec3, Vec3>("center", &Collider::center, &Collider::setCenter);
    t.template property<bool, bool>("isTrigger", &Collider::isTrigger, &Collider::setTrigger);
    t.template property<Layer, Layer>("layer", &Collider::layer, &Collider::setLayer);
  }

 private:
  friend class detail::BulletWorld;
  void attachToSystems() final;
  void detachFromSystems() final;

  Vec3 center_{};
  bool trigger_ = false;
  Layer layer_ = Layer::Default;
  detail::ColliderSlot* slot_ = nullptr;
};

}  // namespace engine::physics
