#ifndef KV_GE_HERMITE_SURFACE_INTERPOLATION_H
#define KV_GE_HERMITE_SURFACE_INTERPOLATION_H

// Adaptive bicubic Hermite interpolation of a surface source on a tensor grid of u and v
// parameters: a cell whose patch leaves the tolerance has its u interval, its v interval or both
// halved (for the whole grid line), for at most 50 passes. The statuses are those of the curve
// driver (KvGeHermiteCurveInterpolation).

#include <cstdint>

#include "KvArray.h"
#include "KvArrayCompanions.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeLightNurbSurface;

namespace KvGeHermiteSurfaceInterpolation {

// What the source gives at a grid node.
struct Sample {
  KvGeVector3d point;
  KvGeVector3d alongV;  // dP/dv
  KvGeVector3d alongU;  // dP/du
  KvGeVector3d mixed;   // d2P/du dv
};

// Distances over the tolerance (above 1 fails); -1 until measured.
struct CellError {
  double centre;
  double alongU;
  double alongV;
};

class SourceSurface {
 public:
  // The parameter box; unbounded ends are allowed.
  virtual void getDomain(KvGeUvBox& box) const = 0;
  // Fills the sample at uv; 0, or 1, 2 or 3 for a failure the driver records as its status. Any
  // other value is a broken source. flags is always 0.
  virtual int32_t evaluate(const KvGePoint2d& uv, Sample& sample, int32_t flags) = 0;
  // The largest allowed distance between the source and the result.
  virtual double getTolerance() const = 0;

 protected:
  // The code that makes a source destroys it.
  ~SourceSurface() = default;
};

// Construct, setSource, run once, and after status 0 getResult. The source outlives the
// driver's use of it and is never deleted by it.
class Interpolator {
 public:
  Interpolator() = default;
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;

  void setSource(SourceSurface* source) { source_ = source; }
  // The interpolation; a status. After 50 refinement passes the grid reached is the result
  // (status 0), cells above the tolerance included. KvError eInvalidInput: "source not set";
  // "tolerance is wrong or too low" for a tolerance below 1e-15 or not finite; "Invalid
  // interpolation domain" for ends that are not finite, beyond the unbounded sentinel 1e100 or
  // not increasing (before any sample); "Invalid interpolation sample" as soon as a sample is
  // not finite or not below 1e300 in magnitude; "Source surface returned unknown error".
  int32_t run();
  // The grid as a bicubic non-rational surface with double inner knots, into arrays of the
  // surface's allocator (kvgeTheArrayBufferAllocator when it has none); its former arrays are
  // let go first, and it stays empty for a grid without an interval in a direction.
  void getResult(KvGeLightNurbSurface& surface) const;

  int32_t sampleCount() const { return samples_.length(); }
  int32_t status() const { return status_; }

 private:
  int32_t columnsOfNodes() const { return 2 * vParams_.length() - 1; }
  int32_t& node(int32_t row, int32_t column) { return nodes_[row * columnsOfNodes() + column]; }
  int32_t addSample(const KvGePoint2d& uv);
  KvGePoint2d cellParameter(int32_t i, int32_t j, double s, double t) const;
  void gatherCorners(int32_t i, int32_t j, KvGeVector3d (&m)[4][4]) const;
  CellError cellError(int32_t i, int32_t j, bool detailed);
  void evaluateCellNodes(int32_t i, int32_t j);
  void initialize();
  void resetSplitFlags();
  int32_t countBadCells();
  void markSplits();
  void refine();

  SourceSurface* source_ = nullptr;
  double tolerance_ = 0.0;
  double uLo_ = 1e100, uHi_ = -1e100;
  double vLo_ = 1e100, vHi_ = -1e100;
  int32_t sampleLimit_ = 1000000;
  KvVector<Sample> samples_;
  KvVector<double> uParams_;
  KvVector<double> vParams_;
  KvVector<CellError> cellErrors_;  // cell (i, j) at i * (vParams - 1) + j
  KvVector<int32_t> nodes_;         // sample index or -1
  KvVector<uint8_t> uSplit_;
  KvVector<uint8_t> vSplit_;
  KvVector<double> scratchParams_;
  KvVector<int32_t> scratchNodes_;
  int32_t status_ = 0;
};

}  // namespace KvGeHermiteSurfaceInterpolation

// The Bezier points of the cubic Hermite segment P0, D0 to P1, D1 over a parameter step h: P0,
// P0 + (h / 3) D0, P1 - (h / 3) D1, P1.
void kvgeHermiteToBezier(const KvGeVector3d& p0, const KvGeVector3d& d0, const KvGeVector3d& p1,
                         const KvGeVector3d& d1, double h, KvGeVector3d* out);
// In place: m holds at corner (a, b) (a along u, b along v) m[2a][2b] = P, m[2a][2b + 1] = dP/dv,
// m[2a + 1][2b] = dP/du, m[2a + 1][2b + 1] = d2P/du dv, and becomes the patch's Bezier net, the
// first index along u.
void kvgeHermitePatchToBezier(KvGeVector3d (&m)[4][4], double uStep, double vStep);
// The point of the bicubic Bezier net at local (s, t), s along the first index.
KvGeVector3d kvgeEvalBezierPatch(double s, double t, const KvGeVector3d (&net)[4][4]);

#endif  // KV_GE_HERMITE_SURFACE_INTERPOLATION_H
