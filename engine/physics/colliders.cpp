/*
 * Stores each shape's unscaled dimensions and hands them to the world as a ShapeDesc. A setter
 * stores first, then marks the shape for rebuilding; scale is applied only when the world builds
 * it.
 */
#include "engine/physics/colliders.h"

#include <algorithm>

#include "engine/physics/detail/shape_desc.h"

namespace engine::physics {

using detail::ShapeDesc;

void BoxCollider::setSize(Vec3 size) {
  size_ = size;
  shapeChanged();
}

// Full edges go out; the world halves them and drops the sign.
ShapeDesc BoxCollider::shapeDesc() const { return {ShapeDesc::Kind::Box, size_, 0, 0}; }

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
  describeCommon(t);
  t.property("size", &BoxCollider::size, &BoxCollider::setSize).positive();
}

void SphereCollider::setRadius(float radius) {
  radius_ = std::max(radius, 0.0f);
  shapeChanged();
}

// The largest axis scale applies: radius 0.5 under scale (1, 3, 2) becomes 1.5.
ShapeDesc SphereCollider::shapeDesc() const { return {ShapeDesc::Kind::Sphere, {}, radius_, 0}; }

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
  describeCommon(t);
  t.property("radius", &SphereCollider::radius, &SphereCollider::setRadius).positive();
}

void CapsuleCollider::setRadius(float radius) {
  radius_ = std::max(radius, 0.0f);
  shapeChanged();
}

void CapsuleCollider::setHeight(float height) {
  height_ = std::max(height, 0.0f);
  shapeChanged();
}

// The world takes both caps off the height: 2 with radius 0.5 leaves a middle of 1, and a height
// under twice the radius gives a sphere.
ShapeDesc CapsuleCollider::shapeDesc() const { return {ShapeDesc::Kind::Capsule, {}, radius_, height_}; }

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
  describeCommon(t);
  t.property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius)
      .positive()
      .property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight)
      .positive();
}

}  // namespace engine::physics
