#ifndef KV_GE_LIGHT_NURB_SURFACE_H
#define KV_GE_LIGHT_NURB_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeAllocator;
class KvGeLightNurbCurve;
class KvGeNurbCurve3d;
class KvGeNurbSurface;

// The working form of a NURBS surface inside the geometry algorithms, the surface counterpart of
// KvGeLightNurbCurve: the u and v knots, the control net and the weight net with their counts and
// the allocator that owns them. Control point (i, j), i along u and j along v, is element
// i * numControlPointsV + j; weights, when present, are laid out alike (rational exactly when
// both weight counts are non-zero). The degree of a direction is its knot count minus its
// control point count minus one. Direction 0 is u and 1 is v wherever a direction is taken.
//
// A record with an allocator owns its four arrays; one without is a view of arrays somebody else
// keeps alive, which must outlive the view. Every operation that stores arrays first lets go of
// the current ones. Records move but do not copy: copyFrom is the deep copy.
class KvGeLightNurbSurface {
 public:
  const double* uKnots = nullptr;
  int32_t numUKnots = 0;
  const double* vKnots = nullptr;
  int32_t numVKnots = 0;
  const KvGePoint3d* controlPoints = nullptr;
  int32_t numControlPointsU = 0;
  int32_t numControlPointsV = 0;
  const double* weights = nullptr;  // not read when a weight count is 0
  int32_t numWeightsU = 0;
  int32_t numWeightsV = 0;
  KvGeAllocator* allocator = nullptr;

  KvGeLightNurbSurface() = default;
  ~KvGeLightNurbSurface() { clear(); }
  KvGeLightNurbSurface(KvGeLightNurbSurface&& other) noexcept;
  KvGeLightNurbSurface& operator=(KvGeLightNurbSurface&& other) noexcept;
  KvGeLightNurbSurface(const KvGeLightNurbSurface&) = delete;
  KvGeLightNurbSurface& operator=(const KvGeLightNurbSurface&) = delete;

  int32_t degreeU() const { return numUKnots - numControlPointsU - 1; }
  int32_t degreeV() const { return numVKnots - numControlPointsV - 1; }
  bool isRational() const { return numWeightsU != 0 && numWeightsV != 0; }
  // Knots, a control net of at least degree + 1 in each direction, degrees of at least 1 and
  // weight counts that are 0 or the point counts, with arrays behind them.
  bool isValid() const;

  // Copies the four arrays into new blocks of allocator (weights null with counts 0 for a
  // non-rational surface). KvError eInvalidInput "Allocator must be set for
  // KvGeLightNurbSurface" without an allocator; the record then holds no arrays.
  void set(const double* uKnotValues, int32_t uKnotCount, const double* vKnotValues,
           int32_t vKnotCount, const KvGePoint3d* points, int32_t pointCountU,
           int32_t pointCountV, const double* weightValues, int32_t weightCountU,
           int32_t weightCountV);
  // Returns the owned arrays to allocator and zeroes the ten array fields; allocator stays.
  void clear();
  // The arrays a builder fills in place.
  struct Arrays {
    double* uKnots;
    double* vKnots;
    KvGePoint3d* controlPoints;  // zero points
    double* weights;             // null for a non-rational net
  };
  // Lets go of the current arrays and stores new blocks of allocator of the given counts, which
  // the caller then writes through the pointers returned: no second copy of what it builds. The
  // errors of set for a missing allocator or a negative count; the record then holds no arrays.
  Arrays allocateArrays(int32_t uKnotCount, int32_t vKnotCount, int32_t pointCountU,
                        int32_t pointCountV, int32_t weightCountU, int32_t weightCountV);
  // Views the arrays; allocator becomes null.
  void setView(const double* uKnotValues, int32_t uKnotCount, const double* vKnotValues,
               int32_t vKnotCount, const KvGePoint3d* points, int32_t pointCountU,
               int32_t pointCountV, const double* weightValues, int32_t weightCountU,
               int32_t weightCountV);
  // setView of a net whose weights, when given, are one per control point.
  void init(const double* knotsU, int32_t knotCountU, const double* knotsV, int32_t knotCountV,
            const KvGePoint3d* points, int32_t countU, int32_t countV, const double* weightNet) {
    setView(knotsU, knotCountU, knotsV, knotCountV, points, countU, countV, weightNet,
            weightNet ? countU : 0, weightNet ? countV : 0);
  }
  // The view forgotten, or the owned arrays given back: clear.
  void release() { clear(); }
  // set with the other surface's arrays, through this record's allocator.
  void copyFrom(const KvGeLightNurbSurface& other);
  // Views the surface's knots, control net (counts 0 when it has none) and weights (counts 0
  // when it has none); the surface must outlive the view and stay unchanged.
  void setViewOf(const KvGeNurbSurface& surface);

  // The box of the control points, which holds the surface; the empty box without points.
  KvGeExtents3d controlPointsExtents() const;

  // The partial derivative of order i in u and j in v at out[i * stride + j] for every i + j
  // below n (n = 1: the point; n = 2 and stride 2: S, S_v, S_u at 0, 1, 2, position 3 left
  // alone). A direction's span is the last one starting at a knot not above its parameter plus
  // its span tolerance, as for the light curve: a parameter beyond the natural range is
  // evaluated by the end span's polynomial (callers that want the edge clamp first). A rational
  // surface is evaluated in homogeneous form and divided out by the Leibniz rule, a zero weight
  // sum raising KvError eGeneralModelingFailure "Zero weight". Allocation-free for n up to 4
  // and degrees up to 15. Zeros for a record that is not valid; nothing for n < 1.
  void evaluate(double u, double v, KvGePoint3d* out, int32_t n, int32_t stride,
                double spanToleranceU, double spanToleranceV) const;

  // The part over [uLower, uUpper] x [vLower, vUpper] into out (through out's allocator), the
  // four ends inserted up to the degree and set as the end knots. The whole of a surface
  // clamped at both ends in both directions, asked for within the tolerances of its ranges,
  // is with alias set a view of this record's arrays. False when an interval is not longer than
  // its tolerance or overlaps the range of its direction by no more than it.
  bool getSubSurface(double uLower, double uUpper, double vLower, double vUpper,
                     KvGeLightNurbSurface& out, bool alias, double toleranceU,
                     double toleranceV) const;
  // The curve at the fixed parameter t of direction d, restricted to [lo, hi] of the other
  // direction, into out through out's allocator: its control points are the net's lines
  // blended by the basis of d at t in homogeneous form (t beyond the range of d extends the end
  // span, as evaluate does). False when hi - lo is not greater than
  // the other direction's tolerance or [lo, hi] overlaps its range by no more than it.
  bool getIsoCurve(int32_t d, double t, double lo, double hi, KvGeLightNurbCurve& out,
                   double toleranceU, double toleranceV) const;

  // The exact curve of constant v (constantV) or constant u at x (clamped to the natural range)
  // over [lower, upper] of the other parameter, clipped to that direction's natural range, as a
  // public curve. False, result untouched, for an invalid view, a non-finite value or a range
  // that is empty after clipping. periodic marks a curve over the whole natural range as
  // periodic (the surface's direction is); a whole iso-line keeps its knots as they are.
  bool extractIsoCurve(bool constantV, double x, double lower, double upper,
                       KvGeNurbCurve3d& result, double toleranceU, double toleranceV,
                       bool periodic = false) const;
  // The control net of getSubSurface over the box (clipped to the natural ranges; unbounded
  // sides passed as -1e100 or 1e100), whose box contains that region of the surface. False,
  // points untouched, for an invalid view or a box that is empty after clipping.
  bool extractSubNet(double uLower, double uUpper, double vLower, double vUpper,
                     KvArray<KvGePoint3d>& points) const;

  // Cuts the surface at t across direction d (0: at u = t, 1: at v = t) into lower and upper
  // (through their allocators), both cleared first: the part below t, the part above. A record
  // without u knots leaves both empty; t within tol of the direction's start makes upper a copy
  // of the whole, within tol of its end lower. KvError eGeneralModelingFailure "Failed to split
  // NURBS surface by U|V at internal param: ..." when t is no inner parameter of the direction
  // (NaN) or repeated above its degree there, eInvalidInput for a record that is not valid.
  void split(int32_t d, double t, KvGeLightNurbSurface& lower, KvGeLightNurbSurface& upper,
             double tol) const;

  // A new public surface (the caller owns it) with copies of the arrays, its knots carrying
  // 1e-9; this record is unchanged. KvError eInvalidInput for a record that is not valid.
  KvGeNurbSurface* makeNurbSurface() const;
  // The same, taking over the blocks without copying when they come from
  // kvgeTheArrayBufferAllocator; the record ends empty on every path, the exception ones
  // included.
  KvGeNurbSurface* releaseToNurbSurface();

 private:
  struct Blocks;
  void adopt(double* uBlock, int32_t uCount, double* vBlock, int32_t vCount,
             KvGePoint3d* pointBlock, int32_t countU, int32_t countV, double* weightBlock,
             int32_t weightCountU, int32_t weightCountV);
  void forget();
  // The split of split at an inner parameter; false when t is not strictly inside the
  // direction's range by more than tol or is repeated above the degree there.
  bool splitInside(int32_t d, double t, KvGeLightNurbSurface& lower, KvGeLightNurbSurface& upper,
                   double tol) const;
  // The points (and weights, rational) of the curve at t of direction d over every index of
  // the other direction; the span of t found with spanTolerance, t first taken into the
  // natural range when clamp is set.
  void isoLine(int32_t d, double t, double spanTolerance, bool clamp,
               KvArray<KvGePoint3d>& points, KvArray<double>& lineWeights) const;
};

#endif  // KV_GE_LIGHT_NURB_SURFACE_H
