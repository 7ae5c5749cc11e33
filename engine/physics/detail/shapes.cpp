// The bounds below are altered versions of Bullet Physics' own (btBoxShape::getAabb,
// btSphereShape::getAabb and btCompoundShape::getAabb), which carry this notice:
//
//   Bullet Continuous Collision Detection and Physics Library
//   Copyright (c) 2003-2009 Erwin Coumans  http://bulletphysics.org
//
//   This software is provided 'as-is', without any express or implied warranty.
//   In no event will the authors be held liable for any damages arising from the use of
//   this software. Permission is granted to anyone to use this software for any purpose,
//   including commercial applications, and to alter it and redistribute it freely,
//   subject to the following restrictions:
//
//   1. The origin of this software must not be misrepresented; you must not claim that you
//      wrote the original software. If you use this software in a product, an
//      acknowledgment in the product documentation would be appreciated but is not
//      required.
//   2. Altered source versions must be plainly marked as such, and must not be
//      misrepresented as being the original software.
//   3. This notice may not be removed or altered from any source distribution.
//
// The box subclass has Bullet's inline virtuals of a box made here, and one of them
// (getPlane) leaves its plane unset for a face number it does not know, which the compiler
// warns of; Bullet's own build of them does the same.
#if defined(__GNUC__) && !defined(__clang__)  // clang has no such warning, and would warn of the name
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "engine/physics/detail/shapes.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <LinearMath/btAabbUtil2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics::detail {

namespace {

// The bounds of `half` (half extents in the pose's frame) around `center`, turned by the
// pose: the centre placed by the pose when `placed`, else the pose's origin itself. Each
// lane is summed in the order btVector3::dot sums it ((x + y) + z), so the bits are Bullet's.
void bounds(const btTransform& pose, const btVector3& center, bool placed, const btVector3& half,
            btVector3& low, btVector3& high) {
#if defined(__SSE2__)
  const btMatrix3x3& basis = pose.getBasis();
  __m128 c0 = _mm_loadu_ps(basis[0].m_floats), c1 = _mm_loadu_ps(basis[1].m_floats),
         c2 = _mm_loadu_ps(basis[2].m_floats), c3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // the basis's columns now
  const __m128 signless = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  auto sum = [](__m128 x, __m128 y, __m128 z, const btVector3& v) {
    __m128 s = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(v.x())), _mm_mul_ps(y, _mm_set1_ps(v.y())));
    return _mm_add_ps(s, _mm_mul_ps(z, _mm_set1_ps(v.z())));
  };
  const __m128 origin = _mm_loadu_ps(pose.getOrigin().m_floats);
  const __m128 at = placed ? _mm_add_ps(sum(c0, c1, c2, center), origin) : origin;
  const __m128 extent =
      sum(_mm_and_ps(c0, signless), _mm_and_ps(c1, signless), _mm_and_ps(c2, signless), half);
  // Bullet's vectors leave the fourth lane zero.
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  _mm_storeu_ps(low.m_floats, _mm_and_ps(_mm_sub_ps(at, extent), xyz));
  _mm_storeu_ps(high.m_floats, _mm_and_ps(_mm_add_ps(at, extent), xyz));
#else
  const btMatrix3x3 turn = pose.getBasis().absolute();
  const btVector3 at = placed ? pose(center) : pose.getOrigin();
  const btVector3 extent = half.dot3(turn[0], turn[1], turn[2]);
  low = at - extent;
  high = at + extent;
#endif
}

}  // namespace

void BoxShape::getAabb(const btTransform& pose, btVector3& low, btVector3& high) const {
  // btTransformAabb's arithmetic.
  const btScalar margin = btConvexInternalShape::getMargin();
  bounds(pose, btVector3(0, 0, 0), false, getHalfExtentsWithoutMargin() + btVector3(margin, margin, margin),
         low, high);
}

void SphereShape::getAabb(const btTransform& pose, btVector3& low, btVector3& high) const {
  const btScalar margin = btSphereShape::getMargin();
  const btVector3 extent(margin, margin, margin);
  low = pose.getOrigin() - extent;
  high = pose.getOrigin() + extent;
}

void CompoundShape::getAabb(const btTransform& pose, btVector3& low, btVector3& high) const {
  btVector3 half = btScalar(0.5) * (m_localAabbMax - m_localAabbMin);
  btVector3 center = btScalar(0.5) * (m_localAabbMax + m_localAabbMin);
  // No children: a point, not the empty bounds' huge inside-out box.
  if (!m_children.size()) {
    half.setValue(0, 0, 0);
    center.setValue(0, 0, 0);
  }
  const btScalar margin = btCompoundShape::getMargin();
  half += btVector3(margin, margin, margin);
  bounds(pose, center, true, half, low, high);
}

}  // namespace engine::physics::detail
