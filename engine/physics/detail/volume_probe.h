// A box held for quick tests against the bounds in Bullet's trees, as Bullet's Intersect
// and Contain test them (touching counts; a NaN fails every comparison). With SSE2 the
// three coordinates are compared at once and the fourth lane is left out.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics::detail {

class VolumeProbe {
 public:
  explicit VolumeProbe(const btDbvtVolume& v) : VolumeProbe(v.Mins(), v.Maxs()) {}
#if defined(__SSE2__)
  VolumeProbe(const btVector3& lowest, const btVector3& highest)
      : low_(_mm_loadu_ps(lowest.m_floats)), high_(_mm_loadu_ps(highest.m_floats)) {}
  // Intersect(volume, this box).
  bool meets(const btDbvtVolume& volume) const {
    const __m128 below = _mm_cmple_ps(_mm_loadu_ps(volume.Mins().m_floats), high_);
    const __m128 above = _mm_cmple_ps(low_, _mm_loadu_ps(volume.Maxs().m_floats));
    return (_mm_movemask_ps(_mm_and_ps(below, above)) & 7) == 7;
  }
  // volume.Contain(this box).
  bool fitsIn(const btDbvtVolume& volume) const {
    const __m128 low = _mm_cmple_ps(_mm_loadu_ps(volume.Mins().m_floats), low_);
    const __m128 high = _mm_cmple_ps(high_, _mm_loadu_ps(volume.Maxs().m_floats));
    return (_mm_movemask_ps(_mm_and_ps(low, high)) & 7) == 7;
  }

 private:
  __m128 low_, high_;
#else
  VolumeProbe(const btVector3& lowest, const btVector3& highest) : box_(btDbvtVolume::FromMM(lowest, highest)) {}
  bool meets(const btDbvtVolume& volume) const { return Intersect(volume, box_); }
  bool fitsIn(const btDbvtVolume& volume) const { return volume.Contain(box_); }

 private:
  btDbvtVolume box_;
#endif
};

}  // namespace engine::physics::detail
