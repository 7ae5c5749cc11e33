#include "engine/physics/detail/shape_pairs.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics::detail {

#if defined(__SSE2__)
namespace {

// A box's pose in four-lane rows and columns, turning vectors into and out of its frame as
// btTransform does, each lane summed in its order, so the bits are the same; the unused
// fourth lanes come out zero, as Bullet's vectors have them.
class Frame {
 public:
  explicit Frame(const btTransform& t) : origin_(_mm_loadu_ps(t.getOrigin().m_floats)) {
    for (int i = 0; i < 3; ++i) row_[i] = col_[i] = _mm_loadu_ps(t.getBasis()[i].m_floats);
    __m128 fourth = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(col_[0], col_[1], col_[2], fourth);
  }
  // basis * v
  __m128 turned(__m128 v) const { return sum(col_, v); }
  // pose * v
  __m128 placed(__m128 v) const { return zeroW(_mm_add_ps(sum(col_, v), origin_)); }
  // pose.invXform(v): basis^T * (v - origin)
  __m128 local(__m128 v) const { return sum(row_, _mm_sub_ps(v, origin_)); }

  // The basis's rows and columns.
  const __m128 (&rows() const)[3] { return row_; }
  const __m128 (&cols() const)[3] { return col_; }

  static __m128 zeroW(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))); }
  // (m[0] * v.x + m[1] * v.y) + m[2] * v.z, lane by lane.
  static __m128 sum(const __m128 (&m)[3], __m128 v) {
    __m128 s = _mm_add_ps(_mm_mul_ps(m[0], lane<0>(v)), _mm_mul_ps(m[1], lane<1>(v)));
    return zeroW(_mm_add_ps(s, _mm_mul_ps(m[2], lane<2>(v))));
  }

 private:
  template <int i>
  static __m128 lane(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
  }

  __m128 row_[3], col_[3], origin_;
};

btVector3 vectorOf(__m128 v) {
  btVector3 out;
  _mm_storeu_ps(out.m_floats, v);
  return out;
}

}  // namespace
#endif

SphereBoxContact sphereBoxContact(const btVector3& center, btScalar radius, const btTransform& box,
                                  const btVector3& half) {
#if defined(__SSE2__)
  const Frame frame(box);
  const __m128 c = frame.local(_mm_loadu_ps(center.m_floats));
  // btClamped(c, -half, half) lane by lane: c < low ? low : (high < c ? high : c).
  const __m128 high = _mm_loadu_ps(half.m_floats);
  const __m128 low = _mm_xor_ps(high, _mm_set1_ps(-0.0f));
  const __m128 above = _mm_cmplt_ps(high, c), below = _mm_cmplt_ps(c, low);
  __m128 nearest = _mm_or_ps(_mm_and_ps(above, high), _mm_andnot_ps(above, c));
  nearest = Frame::zeroW(_mm_or_ps(_mm_and_ps(below, low), _mm_andnot_ps(below, nearest)));
  const __m128 out = _mm_sub_ps(c, nearest);
  const btVector3 o = vectorOf(out);
  btScalar gap2 = o.x() * o.x() + o.y() * o.y() + o.z() * o.z();
  if (gap2 > 0) {
    btScalar gap = btSqrt(gap2);
    __m128 unit = _mm_mul_ps(out, _mm_set1_ps(btScalar(1.0) / gap));
    return {vectorOf(frame.placed(nearest)), vectorOf(frame.turned(unit)), gap - radius};
  }
  const btVector3 local = vectorOf(c);
  btVector3 near = vectorOf(nearest);
#else
  const btVector3 local = box.invXform(center);
  btVector3 near(btClamped(local.x(), -half.x(), half.x()), btClamped(local.y(), -half.y(), half.y()),
                 btClamped(local.z(), -half.z(), half.z()));
  btVector3 out = local - near;
  btScalar gap2 = out.length2();
  if (gap2 > 0) {
    btScalar gap = btSqrt(gap2);
    return {box * near, box.getBasis() * (out / gap), gap - radius};
  }
#endif
  // Inside: the face the centre is nearest to, as the way out.
  int axis = 0;
  btScalar depth = half[0] - btFabs(local[0]);
  for (int i = 1; i < 3; ++i) {
    btScalar d = half[i] - btFabs(local[i]);
    if (d < depth) {
      depth = d;
      axis = i;
    }
  }
  btVector3 normal(0, 0, 0);
  normal[axis] = local[axis] < 0 ? -1 : 1;
  near[axis] = normal[axis] * half[axis];
  return {box * near, box.getBasis() * normal, -depth - radius};
}

PairAlgorithm::PairAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                             const btCollisionObjectWrapper* body1, const btCollisionObject* first,
                             const btCollisionObject* second)
    : btActivatingCollisionAlgorithm(info, body0, body1) {
  // If the dispatcher refuses the pair there is no manifold, and processCollision returns at once.
  if (m_dispatcher->needsCollision(first, second)) manifold_ = m_dispatcher->getNewManifold(first, second);
}

PairAlgorithm::~PairAlgorithm() {
  if (manifold_) m_dispatcher->releaseManifold(manifold_);
}

void PairAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
  if (manifold_) manifolds.push_back(manifold_);
}

// The sphere first in its manifold, whichever order the pair came in.
SphereBoxAlgorithm::SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                                       const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                       bool swapped)
    : PairAlgorithm(info, body0, body1, (swapped ? body1 : body0)->getCollisionObject(),
                    (swapped ? body0 : body1)->getCollisionObject()),
      swapped_(swapped) {}

void SphereBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                          const btDispatcherInfo&, btManifoldResult* result) {
  if (!manifold_) return;
  const btCollisionObjectWrapper* sphere = swapped_ ? body1 : body0;
  const btCollisionObjectWrapper* box = swapped_ ? body0 : body1;
  result->setPersistentManifold(manifold_);
  SphereBoxContact contact =
      sphereBoxContact(sphere->getWorldTransform().getOrigin(),
                       static_cast<const btSphereShape*>(sphere->getCollisionShape())->getRadius(),
                       box->getWorldTransform(),
                       static_cast<const btBoxShape*>(box->getCollisionShape())->getHalfExtentsWithMargin());
  const btCollisionObject* sphereObject = sphere->getCollisionObject();
  const btCollisionObject* boxObject = box->getCollisionObject();
  bool trigger = !sphereObject->hasContactResponse() || !boxObject->hasContactResponse();
  bool whole = sphereObject->getCollisionShape() == sphere->getCollisionShape() &&
               boxObject->getCollisionShape() == box->getCollisionShape();
  if (trigger && whole) {
    // Nothing is solved for a trigger: the world reads whether the pair is within the
    // contact threshold, and how deep, from this step's one exact point. Bullet's point
    // cache (matching, friction, refreshing the points kept from earlier steps) costs a
    // wheel's collider more than the test itself, every step.
    manifold_->clearManifold();
    if (contact.distance > manifold_->getContactBreakingThreshold()) return;
    btVector3 onSphere = contact.pointOnBox + contact.normal * contact.distance;
    btManifoldPoint point(sphereObject->getWorldTransform().invXform(onSphere),
                          boxObject->getWorldTransform().invXform(contact.pointOnBox), contact.normal,
                          contact.distance);
    point.m_positionWorldOnA = onSphere;
    point.m_positionWorldOnB = contact.pointOnBox;
    manifold_->addManifoldPoint(point);
    return;
  }
  // The result keeps only points within the manifold's contact threshold, and orders the
  // two sides as the manifold has them.
  result->addContactPoint(contact.normal, contact.pointOnBox, contact.distance);
  if (manifold_->getNumContacts()) result->refreshContactPoints();
}

btCollisionAlgorithm* SphereBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  // Placement into the dispatcher's memory: the dispatcher frees it, so the algorithm must not be
  // deleted directly.
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereBoxAlgorithm));
  return new (memory) SphereBoxAlgorithm(info, body0, body1, m_swapped);
}

BoxSeparation boxSeparation(const btTransform& a, const btVector3& halfA, const btTransform& b,
                            const btVector3& halfB, btScalar enough) {
  const btMatrix3x3& ra = a.getBasis();
  BoxSeparation best{-BT_LARGE_FLOAT, btVector3(1, 0, 0)};
  // `along` is the axis in a's frame, unit; `gap` the separation along it.
  auto consider = [&](btScalar gap, const btVector3& along) {
    if (gap > best.distance) best = {gap, along};
  };
  // From b towards a.
  auto found = [&] {
    btVector3 normal = ra * best.normal;
    if (normal.dot(a.getOrigin() - b.getOrigin()) < 0) normal = -normal;
    return BoxSeparation{best.distance, normal};
  };
#if defined(__SSE2__)
  // b's axes and centre in a's frame, r = ra^T * rb by rows and by columns, and the six face
  // axes' gaps three to a vector, each lane computed as the plain version below computes it,
  // so the bits are the same.
  const Frame fa(a), fb(b);
  const __m128 signless = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  auto abs4 = [&](__m128 v) { return _mm_and_ps(v, signless); };
  const __m128 rows[3] = {Frame::sum(fb.rows(), fa.cols()[0]), Frame::sum(fb.rows(), fa.cols()[1]),
                          Frame::sum(fb.rows(), fa.cols()[2])};
  const __m128 cols[3] = {Frame::sum(fa.rows(), fb.cols()[0]), Frame::sum(fa.rows(), fb.cols()[1]),
                          Frame::sum(fa.rows(), fb.cols()[2])};
  const __m128 tv = fa.local(_mm_loadu_ps(b.getOrigin().m_floats));
  const __m128 hA = _mm_loadu_ps(halfA.m_floats), hB = _mm_loadu_ps(halfB.m_floats);
  const __m128 absCols[3] = {abs4(cols[0]), abs4(cols[1]), abs4(cols[2])};
  const __m128 absRows[3] = {abs4(rows[0]), abs4(rows[1]), abs4(rows[2])};
  alignas(16) btScalar r[3][4], t[4], colAxes[3][4], gapsA[4], gapsB[4];
  _mm_store_ps(gapsA, _mm_sub_ps(abs4(tv), _mm_add_ps(hA, Frame::sum(absCols, hB))));
  _mm_store_ps(gapsB, _mm_sub_ps(abs4(Frame::sum(rows, tv)), _mm_add_ps(Frame::sum(absRows, hA), hB)));
  for (int i = 0; i < 3; ++i) {
    _mm_store_ps(r[i], rows[i]);
    _mm_store_ps(colAxes[i], cols[i]);
  }
  _mm_store_ps(t, tv);
  for (int i = 0; i < 3; ++i) {
    btVector3 axis(0, 0, 0);
    axis[i] = 1;
    consider(gapsA[i], axis);
  }
  for (int j = 0; j < 3; ++j) consider(gapsB[j], btVector3(colAxes[j][0], colAxes[j][1], colAxes[j][2]));
  // The edge axes could only show them farther apart.
  if (best.distance > enough) return found();
  // The three axes of one of a's edges against b's edges, one to a lane.
  // (x0 * v0 + x1 * v1) + x2 * v2, lane by lane.
  auto sum = [](btScalar x0, __m128 v0, btScalar x1, __m128 v1, btScalar x2, __m128 v2) {
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x0), v0), _mm_mul_ps(_mm_set1_ps(x1), v1));
    return _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(x2), v2));
  };
  for (int i = 0; i < 3; ++i) {
    btVector3 edgeA(0, 0, 0);
    edgeA[i] = 1;
    // edgeA × b's edge j, as btVector3::cross.
    const __m128 ex = _mm_set1_ps(edgeA.x()), ey = _mm_set1_ps(edgeA.y()), ez = _mm_set1_ps(edgeA.z());
    __m128 x = _mm_sub_ps(_mm_mul_ps(ey, rows[2]), _mm_mul_ps(ez, rows[1]));
    __m128 y = _mm_sub_ps(_mm_mul_ps(ez, rows[0]), _mm_mul_ps(ex, rows[2]));
    __m128 z = _mm_sub_ps(_mm_mul_ps(ex, rows[1]), _mm_mul_ps(ey, rows[0]));
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1), length);
    x = _mm_mul_ps(x, inverse);
    y = _mm_mul_ps(y, inverse);
    z = _mm_mul_ps(z, inverse);
    const __m128 reachA = sum(halfA[0], abs4(x), halfA[1], abs4(y), halfA[2], abs4(z));
    __m128 inB[3];
    for (int k = 0; k < 3; ++k) inB[k] = sum(r[0][k], x, r[1][k], y, r[2][k], z);
    const __m128 reachB = sum(halfB[0], abs4(inB[0]), halfB[1], abs4(inB[1]), halfB[2], abs4(inB[2]));
    const __m128 along = sum(t[0], x, t[1], y, t[2], z);
    const __m128 gap = _mm_sub_ps(abs4(along), _mm_add_ps(reachA, reachB));
    alignas(16) btScalar lengths[4], gaps[4], xs[4], ys[4], zs[4];
    _mm_store_ps(lengths, length);
    _mm_store_ps(gaps, gap);
    _mm_store_ps(xs, x);
    _mm_store_ps(ys, y);
    _mm_store_ps(zs, z);
    for (int j = 0; j < 3; ++j)
      if (!(lengths[j] < btScalar(1e-5))) consider(gaps[j], btVector3(xs[j], ys[j], zs[j]));
  }
#else
  const btMatrix3x3& rb = b.getBasis();
  // b's axes and centre in a's frame.
  btMatrix3x3 r = ra.transposeTimes(rb);
  btVector3 t = ra.transpose() * (b.getOrigin() - a.getOrigin());
  btMatrix3x3 absR = r.absolute();
  for (int i = 0; i < 3; ++i) {
    btVector3 axis(0, 0, 0);
    axis[i] = 1;
    consider(btFabs(t[i]) - (halfA[i] + halfB.dot(absR[i])), axis);
  }
  for (int j = 0; j < 3; ++j) {
    btVector3 axis = r.getColumn(j);
    btScalar reachA = halfA[0] * absR[0][j] + halfA[1] * absR[1][j] + halfA[2] * absR[2][j];
    consider(btFabs(t.dot(axis)) - (reachA + halfB[j]), axis);
  }
  // The edge axes could only show them farther apart.
  if (best.distance > enough) return found();
  for (int i = 0; i < 3; ++i) {
    btVector3 edgeA(0, 0, 0);
    edgeA[i] = 1;
    for (int j = 0; j < 3; ++j) {
      btVector3 axis = edgeA.cross(r.getColumn(j));
      btScalar length = axis.length();
      // Nearly parallel edges: the face axes already decide.
      if (length < btScalar(1e-5)) continue;
      axis /= length;
      btScalar reachA = halfA[0] * btFabs(axis[0]) + halfA[1] * btFabs(axis[1]) + halfA[2] * btFabs(axis[2]);
      btVector3 inB = r.transpose() * axis;
      btScalar reachB = halfB[0] * btFabs(inB[0]) + halfB[1] * btFabs(inB[1]) + halfB[2] * btFabs(inB[2]);
      consider(btFabs(t.dot(axis)) - (reachA + reachB), axis);
    }
  }
#endif
  return found();
}

TriggerBoxAlgorithm::TriggerBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                                         const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1)
    : PairAlgorithm(info, body0, body1, body0->getCollisionObject(), body1->getCollisionObject()) {}

void TriggerBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo& info, btManifoldResult* result) {
  if (!manifold_) return;
  result->setPersistentManifold(manifold_);
  auto* box0 = static_cast<const btBoxShape*>(body0->getCollisionShape());
  auto* box1 = static_cast<const btBoxShape*>(body1->getCollisionShape());
  BoxSeparation gap =
      boxSeparation(body0->getWorldTransform(), box0->getHalfExtentsWithMargin(), body1->getWorldTransform(),
                    box1->getHalfExtentsWithMargin(), manifold_->getContactBreakingThreshold());
  if (gap.distance <= 0) {
    // Where on b does not matter to a trigger; its centre keeps the point valid as it moves.
    result->addContactPoint(gap.normal, body1->getWorldTransform().getOrigin(), gap.distance);
  } else if (gap.distance <= manifold_->getContactBreakingThreshold()) {
    btBoxBoxDetector detector(box0, box1);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = body0->getWorldTransform();
    input.m_transformB = body1->getWorldTransform();
    detector.getClosestPoints(input, *result, info.m_debugDraw);
  }
  if (manifold_->getNumContacts()) result->refreshContactPoints();
}

btCollisionAlgorithm* TriggerBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  // Chosen once, when Bullet creates the pair's algorithm: an object whose contact response
  // changes later keeps the old one until the pair is made anew.
  if (body0->getCollisionObject()->hasContactResponse() && body1->getCollisionObject()->hasContactResponse())
    return solid.CreateCollisionAlgorithm(info, body0, body1);
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerBoxAlgorithm));
  return new (memory) TriggerBoxAlgorithm(info, body0, body1);
}

}  // namespace engine::physics::detail
