#ifndef KV_GE_NURB_SURFACE_H
#define KV_GE_NURB_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurfaceImpl;

namespace KvGe {
// Properties of one parameter direction of a NURBS surface (bits).
enum NurbSurfaceProperties : int32_t {
  kOpen = 0x01,
  kClosed = 0x02,
  kPeriodic = 0x04,
  kRational = 0x08,
  kNoPoles = 0x10,
  kPoleAtMin = 0x20,
  kPoleAtMax = 0x40,
  kPoleAtBoth = 0x80,
};
}  // namespace KvGe

// A tensor-product NURBS surface. Control point (i, j), i along u and j along v, is element
// i * (count in v) + j of the control point array. Changes of the definition, iso-lines, point
// projection and joins are recorded for replay when the recorder asks for it.
class KvGeNurbSurface : public KvGeSurface {
 public:
  // Unset: no knots, no control points.
  KvGeNurbSurface();
  KvGeNurbSurface(const KvGeNurbSurface& other);
  KvGeNurbSurface(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV, int32_t numU,
                  int32_t numV, const KvArray<KvGePoint3d>& controlPoints,
                  const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                  const KvGeKnotSequence& knotsV);
  // In place from another NURBS surface; any other kind takes the generic entity copy.
  KvGeNurbSurface& operator=(const KvGeNurbSurface& other);
  KvGeNurbSurface& operator=(const KvGeSurface& other);

  int32_t degreeInU() const;
  int32_t degreeInV() const;
  // 0 while the surface is unset.
  int32_t numControlPointsInU() const;
  int32_t numControlPointsInV() const;
  int32_t numKnotsInU() const;
  int32_t numKnotsInV() const;
  KvGeKnotSequence& getKnotsInU(KvGeKnotSequence& knots) const;
  KvGeKnotSequence& getKnotsInV(KvGeKnotSequence& knots) const;
  // False while the surface is unset.
  bool getControlPointArray(KvArray<KvGePoint3d>& points) const;
  // Empty for a non-rational or unset surface.
  KvArray<double>& getWeights(KvArray<double>& weights) const;
  void getDefinition(int32_t& degreeU, int32_t& degreeV, int32_t& propsU, int32_t& propsV,
                     int32_t& numU, int32_t& numV, KvArray<KvGePoint3d>& controlPoints,
                     KvArray<double>& weights, KvGeKnotSequence& knotsU,
                     KvGeKnotSequence& knotsV) const;
  // period receives the span of the u knots; true only for a surface flagged periodic in u
  // whose envelope spans one period.
  bool periodInU(double& period) const;
  bool periodInV(double& period) const;
  // isU: the u knots, else the v knots. KvError eInvalidIndex outside them.
  double knotAt(bool isU, int32_t index) const;

  // Control point (i, j); KvError_InvalidIndex for i outside [0, count in u) or j outside
  // [0, count in v). setControlPointAt changes only that point.
  KvGePoint3d controlPointAt(int32_t i, int32_t j) const;
  KvGeNurbSurface& setControlPointAt(int32_t i, int32_t j, const KvGePoint3d& point);
  // Defined with weights (the weights serve both directions).
  bool isRationalInU() const;
  bool isRationalInV() const;
  // Recorded ("nurbsurfacemodification", "set"). eInvalidInput (through kvgeErrorHandler) for
  // counts that do not fit together; the surface is then unchanged. The property words given
  // are replaced by those the shape has (open, closed, periodic, rational, poles).
  KvGeNurbSurface& set(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV,
                       int32_t numU, int32_t numV, const KvArray<KvGePoint3d>& controlPoints,
                       const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                       const KvGeKnotSequence& knotsV);
  // A bicubic surface through a grid of points (entry (i, j) at j * nu + i, nu and nv the
  // lengths of uParams and vParams) with the given u and v tangents and twist vectors there
  // (recorded, "nurbsurfacemodification", "setFitData"). Inner parameters become double knots:
  // 2 nu x 2 nv control points, first derivatives continuous. KvError_InvalidIndex for fewer
  // than two parameters in a direction or a grid shorter than nu x nv, the surface unchanged;
  // the surface keeps the default tolerance whatever tol is.
  KvGeNurbSurface& setFitData(const KvArray<KvGePoint3d>& points,
                              const KvArray<KvGeVector3d>& tangentsU,
                              const KvArray<KvGeVector3d>& tangentsV,
                              const KvArray<KvGeVector3d>& mixed, const KvGeKnotSequence& uParams,
                              const KvGeKnotSequence& vParams,
                              const KvGeTolerance& tol = kvgeDefaultTolerance);
  // The curve of constant u (or v) over the other direction (recorded, "projectcomputeisolines").
  // KvError eInvalidInput "Invalid nurbs surface" while unset.
  void computeUIsoLine(double u, KvGeNurbCurve3d& curve) const;
  void computeVIsoLine(double v, KvGeNurbCurve3d& curve) const;
  // The 3D NURBS curve along the surface over a curve of its parameter plane, within tolerance
  // (1e-6 when it is not above 1e-10); false, result untouched, when the surface or the curve
  // is not defined or the conversion gives no curve.
  bool curveOnSurfaceToNurbs(const KvGeNurbCurve2d& curve, KvGeNurbCurve3d& result,
                             double tolerance) const;
  // The parameters of the nearest point of the surface (recorded as "ProjectPoint" with
  // "nurbssurfaceprec"), searched over the natural ranges; (0, 0) while unset.
  KvGePoint2d paramOf(const KvGePoint3d& point,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Inserts value up to times times into the u (isU) or v knots keeping the shape (never beyond
  // multiplicity degree; nothing outside the natural range). eInvalidInput for a negative times.
  KvGeNurbSurface& insertKnot(bool isU, double value, int32_t times = 1);
  // Raises the degree of one direction by times keeping the shape; nothing for times <= 0.
  KvGeNurbSurface& elevateDegree(bool isU, int32_t times);
  // Joins other along the given edges: 1 and 2 the edges at the lowest and highest u, 3 and 4
  // those at the lowest and highest v (both codes at most 2, or both above 2), as
  // kvgeJoinNurbSurfaces joins them. A failed join (other codes, other degrees or knots across
  // the seam, edges apart beyond tol.equalPoint) reports eInvalidInput through kvgeErrorHandler
  // and leaves the surface unchanged.
  KvGeNurbSurface& joinWith(const KvGeNurbSurface& other, int32_t edge, int32_t otherEdge,
                            const KvGeTolerance& tol = kvgeDefaultTolerance);

 private:
  KvGeNurbSurfaceImpl& nurb() const;
  bool period(bool isU, double& period) const;
};

// The join of two NURBS surfaces (see KvGeNurbSurface::joinWith) as a new surface owned by the
// caller, or null when they do not fit together. bothAbove2 joins across v; an even code names
// the high edge (the end). At surface's end other follows on with its parameters shifted,
// reversed when its end is the edge named; when surface's start meets other's end the two change
// roles (other keeps its parameters, surface follows on); two starts take surface reversed, each
// knot t becoming its last knot minus t, with other following on. The knots across the seam must
// agree (up to a linear map of other's range), and other's weights are scaled to meet surface's
// at the seam.
KvGeNurbSurface* kvgeJoinNurbSurfaces(const KvGeNurbSurface& surface, const KvGeNurbSurface& other,
                                      bool bothAbove2, bool firstEven, bool secondEven,
                                      const KvGeTolerance& tol);

#endif  // KV_GE_NURB_SURFACE_H
