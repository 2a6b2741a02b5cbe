#ifndef KV_GE_SURFACE_LOOP_UNWRAPPER_H
#define KV_GE_SURFACE_LOOP_UNWRAPPER_H

// Continuous parameter loops on periodic surfaces. Consecutive curves of a region's loop may lie
// in different periods of a cylinder, cone, sphere, torus or closed spline surface; the
// unwrapper finds the whole periods to add to each curve so that the loop runs on without jumps
// and lies in the envelope, and places stretches that run along a seam on the side their
// direction asks for.

#include <array>
#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeSurfaceSingularities.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeRegion;
class KvGeSurface;

class KvGeSurfaceLoopUnwrapper {
 public:
  // Seam bits of the centring: the stretch runs along the lower (kLowerU, kLowerV) or the upper
  // (kUpperU, kUpperV) seam of the envelope.
  static constexpr int32_t kLowerU = 1;
  static constexpr int32_t kUpperU = 2;
  static constexpr int32_t kLowerV = 4;
  static constexpr int32_t kUpperV = 8;

  KvGeSurfaceLoopUnwrapper() = default;
  KvGeSurfaceLoopUnwrapper(const KvGeSurfaceLoopUnwrapper&) = delete;
  KvGeSurfaceLoopUnwrapper& operator=(const KvGeSurfaceLoopUnwrapper&) = delete;

  // The envelope (open sides at -1e100 / 1e100), the periods and the poles of the surface, which
  // is borrowed and must outlive the unwrapper's use. Null gives a surface periodic nowhere.
  void init(const KvGeSurface* surface, const KvGeTolerance& tolerance);
  const KvGeSurface* surface() const { return surface_; }
  bool isPeriodic(int32_t direction) const { return periodic_[direction]; }
  double period(int32_t direction) const { return period_[direction]; }

  // Prepares the loop's points (start, middle, end of each curve in loop order) and whole-period
  // shifts so that each curve starts within half a period of the previous one's end, and, where
  // the loop passes poles, places the stretches between them. KvError eInvalidInput "sizes of
  // input arrays must be equal", eNullPtr "coedge curve is null", eInfinite "coedge domain
  // interval is infinite", eInvalidInput for curve points that are not finite.
  void buildLoop(const KvArray<const KvGeCurve2d*>& curves,
                 const KvArray<KvGeParamInterval>& intervals, const KvArray<bool>& reversed,
                 bool loopFlag);
  // buildLoop, then the centring of the whole loop; returns the centring's seam bits.
  int32_t buildAndCenterLoop(const KvArray<const KvGeCurve2d*>& curves,
                             const KvArray<KvGeParamInterval>& intervals,
                             const KvArray<bool>& reversed, bool loopFlag);

  // Moves curve (i + 1) mod n by whole periods until its start lies within half a period of
  // curve i's end.
  void repairJoint(int32_t i);
  // Moves curves a .. b - 1 (cyclically, a == b meaning all) by the whole periods that bring the
  // centre of their points' box into the envelope; returns the seam bits of the directions in
  // which the stretch is no wider than a thousandth of the period.
  int32_t center(int32_t a, int32_t b);

  int32_t curveCount() const { return n_; }
  // The whole periods added to curve i in u (direction 0) or v (1).
  int32_t periodCount(int32_t i, int32_t direction) const {
    return counts_[size_t(2 * i + direction)];
  }
  // Point k (0 start, 1 middle, 2 end) of curve i, shifted.
  const KvGePoint2d& point(int32_t i, int32_t k) const { return points_[size_t(3 * i + k)]; }

 private:
  // Storage that keeps its first N elements in the object and goes to the heap beyond.
  template <class T, size_t N>
  class SmallArray {
   public:
    void assign(size_t size, const T& value) {
      size_ = size;
      if (size > N) heap_.assign(size, value);
      else local_.fill(value);
    }
    T& operator[](size_t i) { return size_ > N ? heap_[i] : local_[i]; }
    const T& operator[](size_t i) const { return size_ > N ? heap_[i] : local_[i]; }

   private:
    size_t size_ = 0;
    std::array<T, N> local_{};
    std::vector<T> heap_;
  };

  void shift(int32_t curve, int32_t direction, int32_t periods);
  double coordinate(const KvGePoint2d& p, int32_t direction) const {
    return direction == 0 ? p.x : p.y;
  }

  const KvGeSurface* surface_ = nullptr;
  KvGeRange envelope_[2] = {{-1e100, 1e100}, {-1e100, 1e100}};
  bool periodic_[2] = {false, false};
  double period_[2] = {0.0, 0.0};
  KvGeSurfaceSingularities poles_;
  int32_t n_ = 0;
  SmallArray<KvGePoint2d, 30> points_;
  SmallArray<int32_t, 20> counts_;
  SmallArray<int32_t, 21> masks_;
};

// Writes displacements2d of every loop of the region: whole periods per curve that make each
// loop continuous and centred in the envelope; zero on a surface periodic in neither direction;
// a loop of one curve keeps its displacement. The unwrapper must be initialised for the region's
// surface. KvError eNullPtr "surface of region is null"; the loop errors of buildLoop; the
// invalid-index error for an array entry missing.
void kvgeComputeRegionDisplacements(KvGeSurfaceLoopUnwrapper& unwrapper, KvGeRegion& region);

#endif  // KV_GE_SURFACE_LOOP_UNWRAPPER_H
