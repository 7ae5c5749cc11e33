// The three collider shapes. Sizes are in the object's local units; the object's scale
// applies to them.
#pragma once

#include "engine/physics/collider.h"

namespace engine::physics {

class BoxCollider : public Collider {
 public:
  // Full edge lengths along the local X, Y and Z axes.
  Vec3 size() const { return size_; }
  void setSize(Vec3 size);
  static void describe(TypeBuilder<BoxCollider>& t);

 protected:
  detail::ShapeDesc shapeDesc() const override;

 private:
  Vec3 size_ = Vec3::one();
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float radius);
  static void describe(TypeBuilder<SphereCollider>& t);

 protected:
  detail::ShapeDesc shapeDesc() const override;

 private:
  float radius_ = 0.5f;
};

// Upright along the local Y axis: `height` is the full length, caps included.
class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float radius);
  float height() const { return height_; }
  void setHeight(float height);
  static void describe(TypeBuilder<CapsuleCollider>& t);

 protected:
  detail::ShapeDesc shapeDesc() const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2;
};

}  // namespace engine::physics
