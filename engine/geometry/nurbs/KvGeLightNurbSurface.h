#ifndef KV_GE_LIGHT_NURB_SURFACE_H
#define KV_GE_LIGHT_NURB_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeNurbCurve3d;

// A view of a NURBS surface's arrays that owns nothing, so that evaluation copies no knot,
// control point or weight array. Control point (i, j), i along u and j along v, is element
// i * countV + j; weights, when present, are laid out alike. The degree of a direction is its
// knot count minus its control point count minus one.
class KvGeLightNurbSurface {
 public:
  KvGeLightNurbSurface() = default;

  // weights null for a non-rational surface. The arrays must outlive the view.
  void init(const double* knotsU, int32_t numKnotsU, const double* knotsV, int32_t numKnotsV,
            const KvGePoint3d* points, int32_t countU, int32_t countV, const double* weights);
  // Forgets the arrays.
  void release();

  int32_t degreeU() const { return numKnotsU_ - countU_ - 1; }
  int32_t degreeV() const { return numKnotsV_ - countV_ - 1; }
  // A view with knots, a control point grid of at least degree + 1 in each direction and
  // consistent counts.
  bool isValid() const;

  // The derivative of order i in u and j in v at index i * columns + j, for i + j below rows and
  // columns' smaller value (an order n evaluation passes n + 1 for both); the parameters are
  // clamped to the natural ranges. A rational surface is evaluated in homogeneous form and
  // divided out by the Leibniz rule. Allocation-free to order 2 up to degree 15. Zeros for an
  // invalid view.
  void evaluateDerivatives(const KvGePoint2d& uv, KvGeVector3d* matrix, int32_t rows,
                           int32_t columns) const;

  // The exact curve of constant v (constantV) or constant u at x (clamped to the natural range)
  // over [lower, upper] of the other parameter, clipped to that direction's natural range: its
  // control points are the rows of the net blended by the fixed direction's basis in
  // homogeneous form. False, result untouched, for an invalid view, a non-finite value or a
  // range that is empty after clipping (within the knot tolerance of the curve's direction).
  // periodic marks a curve over the whole natural range as periodic (the surface's direction
  // is).
  bool extractIsoCurve(bool constantV, double x, double lower, double upper,
                       KvGeNurbCurve3d& result, double toleranceU, double toleranceV,
                       bool periodic = false) const;
  // The control net of the region over [uLower, uUpper] x [vLower, vUpper] (clipped to the
  // natural ranges; unbounded sides passed as -1e100 or 1e100): the bounds are inserted as
  // knots up to the full multiplicity of the degree and the points whose basis functions act on
  // the box are kept, so their box contains that region of the surface. False, points untouched,
  // for an invalid view or a box that is empty after clipping.
  bool extractSubNet(double uLower, double uUpper, double vLower, double vUpper,
                     KvArray<KvGePoint3d>& points) const;

 private:
  const double* knotsU_ = nullptr;
  int32_t numKnotsU_ = 0;
  const double* knotsV_ = nullptr;
  int32_t numKnotsV_ = 0;
  const KvGePoint3d* points_ = nullptr;
  int32_t countU_ = 0;
  int32_t countV_ = 0;
  const double* weights_ = nullptr;
};

#endif  // KV_GE_LIGHT_NURB_SURFACE_H
