/*
 * Finds the nearest points of a sphere and a box by clamping the sphere's centre to the box in the
 * box's own frame, and hands Bullet at most one new contact per call. swapped_, fixed at creation,
 * tells which of the two wrappers is the sphere, so the geometry is written for one order only.
 * The contact goes into a manifold either passed in at construction or obtained from the
 * dispatcher; ownManifold_ records which, and only an own one is refreshed, listed and released
 * here.
 */
#include "engine/physics/detail/sphere_box.h"

#include <new>

namespace engine::physics::detail {

SphereBoxContact sphereBoxContact(const btVector3& center, btScalar radius, const btTransform& box,
                                  const btVector3& half) {
  btVector3 c = box.invXform(center);
  btVector3 nearest(btClamped(c.x(), -half.x(), half.x()), btClamped(c.y(), -half.y(), half.y()),
                    btClamped(c.z(), -half.z(), half.z()));
  btVector3 out = c - nearest;
  btScalar gap2 = out.length2();
  // Clamping leaves a centre inside or on the box unchanged, so a zero gap selects the inside case
  // and also keeps the division below from dividing by zero. With half (1, 1, 1), local centre (3,
  // 0, 0) and radius 0.5, nearest is (1, 0, 0), the gap 2 and the distance 1.5.
  if (gap2 > 0) {
    btScalar gap = btSqrt(gap2);
    return {box * nearest, box.getBasis() * (out / gap), gap - radius};
  }
  // Inside: the face the centre is nearest to, as the way out.
  int axis = 0;
  btScalar depth = half[0] - btFabs(c[0]);
  for (int i = 1; i < 3; ++i) {
    btScalar d = half[i] - btFabs(c[i]);
    // Strictly less, so a tie keeps the earlier axis. With half (1, 2, 3) and c (0.5, -1.8, 0) the
    // depths are 0.5, 0.2 and 3: y wins, and the normal is (0, -1, 0).
    if (d < depth) {
      depth = d;
      axis = i;
    }
  }
  btVector3 normal(0, 0, 0);
  // Zero counts as positive, so a centre exactly in the middle still gets a unit normal.
  normal[axis] = c[axis] < 0 ? -1 : 1;
  nearest[axis] = normal[axis] * half[axis];
  return {box * nearest, box.getBasis() * normal, -depth - radius};
}

SphereBoxAlgorithm::SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                                       const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                       bool swapped)
    : btActivatingCollisionAlgorithm(info, body0, body1), manifold_(info.m_manifold), swapped_(swapped) {
  const btCollisionObject* sphere = (swapped ? body1 : body0)->getCollisionObject();
  const btCollisionObject* box = (swapped ? body0 : body1)->getCollisionObject();
  // A compound's children share their parent's manifold; a pair of its own keeps one with
  // the sphere first, whichever order the pair came in.
  if (!manifold_ && m_dispatcher->needsCollision(sphere, box)) {
    manifold_ = m_dispatcher->getNewManifold(sphere, box);
    ownManifold_ = true;
  }
}

SphereBoxAlgorithm::~SphereBoxAlgorithm() {
  if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

void SphereBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                          const btDispatcherInfo&, btManifoldResult* result) {
  // Stays null when none was passed in and the dispatcher ruled the pair out at construction.
  if (!manifold_) return;
  const btCollisionObjectWrapper* sphere = swapped_ ? body1 : body0;
  const btCollisionObjectWrapper* box = swapped_ ? body0 : body1;
  result->setPersistentManifold(manifold_);
  SphereBoxContact contact =
      sphereBoxContact(sphere->getWorldTransform().getOrigin(),
                       static_cast<const btSphereShape*>(sphere->getCollisionShape())->getRadius(),
                       box->getWorldTransform(),
                       static_cast<const btBoxShape*>(box->getCollisionShape())->getHalfExtentsWithMargin());
  // The result keeps only points within the manifold's contact threshold, and orders the
  // two sides as the manifold has them.
  result->addContactPoint(contact.normal, contact.pointOnBox, contact.distance);
  // Points persist between steps, so they are brought up to the current poses and stale ones
  // dropped; a shared manifold is left to its owner.
  if (ownManifold_ && manifold_->getNumContacts()) result->refreshContactPoints();
}

void SphereBoxAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
  if (manifold_ && ownManifold_) manifolds.push_back(manifold_);
}

btCollisionAlgorithm* SphereBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  // The dispatcher supplies raw memory, hence the placement new; it must also take the memory
  // back, so never delete the algorithm directly.
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereBoxAlgorithm));
  return new (memory) SphereBoxAlgorithm(info, body0, body1, m_swapped);
}

}  // namespace engine::physics::detail
