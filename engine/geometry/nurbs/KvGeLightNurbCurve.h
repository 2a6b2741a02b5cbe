#ifndef KV_GE_LIGHT_NURB_CURVE_H
#define KV_GE_LIGHT_NURB_CURVE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeAllocator;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

// The working form of a NURBS curve inside the geometry algorithms: three plain arrays with their
// counts and the allocator that owns them, without reference counting, validation or cached
// properties, so that recursive subdivision, splitting and interpolation make and drop parts
// cheaply. Order = numKnots - numControlPoints, degree = order - 1, the domain is
// [knots[degree], knots[numControlPoints]], rational exactly when numWeights is not 0.
//
// A record with an allocator owns its arrays (one block each, returned to that allocator by
// clear); one without is a view of arrays somebody else keeps alive (a public curve, caller
// storage). Every operation that stores arrays first lets go of the current ones. A default
// record is the empty curve; creators then store the allocator they want. The allocator must
// outlive the record; a stack allocator may take a record's blocks back wholesale by rewinding
// (its release does nothing, so clearing the record afterwards is harmless). Records move but do
// not copy: copyFrom is the deep copy.
class KvGeLightNurbCurve {
 public:
  const double* knots = nullptr;
  int32_t numKnots = 0;
  const KvGePoint3d* controlPoints = nullptr;
  int32_t numControlPoints = 0;
  const double* weights = nullptr;  // not read when numWeights is 0
  int32_t numWeights = 0;
  KvGeAllocator* allocator = nullptr;

  KvGeLightNurbCurve() = default;
  ~KvGeLightNurbCurve() { clear(); }
  KvGeLightNurbCurve(KvGeLightNurbCurve&& other) noexcept;
  KvGeLightNurbCurve& operator=(KvGeLightNurbCurve&& other) noexcept;
  KvGeLightNurbCurve(const KvGeLightNurbCurve&) = delete;
  KvGeLightNurbCurve& operator=(const KvGeLightNurbCurve&) = delete;

  int32_t order() const { return numKnots - numControlPoints; }
  int32_t degree() const { return order() - 1; }
  bool isRational() const { return numWeights != 0; }
  // The counts agree: order at least 2, at least order control points, weights none or one per
  // point, and arrays behind every non-zero count. Knot values are not looked at.
  bool isWellFormed() const;
  // The domain's ends; 0 for a record that is not well formed.
  double startParam() const { return isWellFormed() ? knots[degree()] : 0.0; }
  double endParam() const { return isWellFormed() ? knots[numControlPoints] : 0.0; }

  // Copies the arrays into new blocks of allocator (weights may be null with count 0). KvError
  // eInvalidInput "Allocator must be set for KvGeLightNurbCurve" without an allocator, and
  // eInvalidInput for a negative count or a missing array; the record then holds no arrays.
  void set(const double* knotValues, int32_t knotCount, const KvGePoint3d* points,
           int32_t pointCount, const double* weightValues, int32_t weightCount);
  // Returns the owned arrays to allocator and zeroes the six array fields; allocator stays.
  void clear();
  // The arrays a builder fills in place, with their counts.
  struct Arrays {
    double* knots;
    KvGePoint3d* controlPoints;
    double* weights;  // null for a weight count of 0
  };
  // Lets go of the current arrays and stores new blocks of allocator for knotCount knots,
  // pointCount control points (zero points) and weightCount weights, which the caller then
  // writes through the pointers returned: no second copy of what it builds. KvError
  // eInvalidInput "Allocator must be set for KvGeLightNurbCurve" without an allocator, and for a
  // negative count; the record then holds no arrays.
  Arrays allocateArrays(int32_t knotCount, int32_t pointCount, int32_t weightCount);
  // Views the arrays, which must outlive the view; allocator becomes null.
  void setView(const double* knotValues, int32_t knotCount, const KvGePoint3d* points,
               int32_t pointCount, const double* weightValues, int32_t weightCount);
  // set with other's arrays, through this record's allocator.
  void copyFrom(const KvGeLightNurbCurve& other);
  // Views the curve's knots, control points and weights (a 2D curve's points lie at z = 0); the
  // curve must outlive the view and stay unchanged. A curve whose definition is empty or
  // inconsistent raises KvError eInvalidInput and leaves the record empty.
  void setViewOf(const KvGeNurbCurve3d& curve);
  void setViewOf(const KvGeNurbCurve2d& curve);

  // The box of the control points, which holds the curve; the empty box without points.
  KvGeExtents3d controlPointsExtents() const;
  KvGeExtents2d controlPointsExtents2d() const;

  // out[0] the point at u, out[1 .. n - 1] its derivatives. The span is the last one starting at
  // a knot not above u + spanTolerance, so a parameter just below a knot is evaluated by the span
  // that begins there; parameters outside the domain use the end spans. KvError eInvalidInput
  // for a record that is not well formed or n < 1.
  void evaluate(double u, KvGePoint3d* out, int32_t n, double spanTolerance) const;
  // out[0] the point (as a vector), out[1 .. count] the derivatives at t; fromLeft takes the
  // limit from below at a knot. Allocation-free for the degrees drawings use. False, out
  // untouched, for a record that is not well formed or a negative count.
  bool evaluate(double t, int32_t count, KvGeVector3d* out, bool fromLeft = false,
                double spanTolerance = 0.0) const;

  // Cuts the curve at u: lower receives the part before u, upper the part after, each through
  // its own allocator (outputs the caller prepared, distinct from this record). u within tol of
  // an end leaves one output empty and gives the other a copy of the whole curve; an empty record
  // leaves both empty. KvError eInvalidInput for a record that is not well formed;
  // eGeneralModelingFailure "Failed to split NURBS curve at internal param: ..." when u is no
  // inner parameter (NaN) or the curve is already broken there (multiplicity above the degree).
  void split(double u, KvGeLightNurbCurve& lower, KvGeLightNurbCurve& upper, double tol) const;
  // The part over [lo, hi] (taken into the domain), clamped at both ends, into out through its
  // allocator (out lets go of its arrays first). The whole of a curve clamped at both ends, asked
  // for within tol of its ends, is with alias set a view of this record's arrays (out's allocator
  // becomes null). False when hi - lo or the overlap with the domain is not wider than tol, or
  // the record is not well formed.
  bool getSubCurve(double lo, double hi, KvGeLightNurbCurve& out, bool alias, double tol) const;

  // A new public curve (the caller owns it) with copies of the arrays, not periodic, its knots
  // carrying knotTolerance; this record is unchanged. KvError eInvalidInput for a record that is
  // not well formed, and as the curve's own definition reports data it refuses.
  KvGeNurbCurve3d* makeNurbCurve3d(double knotTolerance) const;
  KvGeNurbCurve2d* makeNurbCurve2d(double knotTolerance) const;
  // The same, taking over the blocks without copying when they come from
  // kvgeTheArrayBufferAllocator (a 2D curve copies points that lie off z = 0); the record ends
  // empty on every path, the exception ones included.
  KvGeNurbCurve3d* releaseToNurbCurve3d(double knotTolerance);
  KvGeNurbCurve2d* releaseToNurbCurve2d(double knotTolerance);
  // The three arrays as runtime arrays, for callers that define a curve of their own: adopted
  // blocks from kvgeTheArrayBufferAllocator, copies otherwise. The record ends empty.
  void releaseToArrays(KvArray<double>& knotArray, KvArray<KvGePoint3d>& pointArray,
                       KvArray<double>& weightArray);

 private:
  struct Blocks;

  // Stores owned blocks (allocated from allocator) after letting go of the current arrays.
  void adopt(double* knotBlock, int32_t knotCount, KvGePoint3d* pointBlock, int32_t pointCount,
             double* weightBlock, int32_t weightCount);
  // Zeroes the six array fields without freeing anything.
  void forget();
  // The split at an inner parameter u; false when u has a multiplicity above the degree.
  bool splitAtKnot(double u, KvGeLightNurbCurve& lower, KvGeLightNurbCurve& upper,
                   double tol) const;
};

// The blocks of a kvgeTheArrayBufferAllocator record as the buffers of arrays holding count
// elements, without copying; a null block gives the empty array. Declared here for the light
// curve's release forms and their tests.
KvArray<double> kvgeAdoptDoubleBuffer(double* block, int32_t count);
KvArray<KvGePoint3d> kvgeAdoptPointBuffer(KvGePoint3d* block, int32_t count);

#endif  // KV_GE_LIGHT_NURB_CURVE_H
