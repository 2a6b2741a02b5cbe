#ifndef KV_GE_NURB_SURFACE_IMPL_H
#define KV_GE_NURB_SURFACE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbSurface.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"

class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

// The data behind KvGeNurbSurface: a tensor-product spline. Control point (i, j), i along u and
// j along v, is controlPoints_[i * numV_ + j]; weights are empty (non-rational) or one per
// control point. An unset surface has empty knot sequences.
class KvGeNurbSurfaceImpl : public KvGeSurfaceImpl, public KvGePooledObject<KvGeNurbSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeNurbSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeNurbSurfaceImpl>::operator delete;

  KvGeNurbSurfaceImpl() = default;
  KvGeNurbSurfaceImpl(const KvGeNurbSurfaceImpl&) = default;
  KvGeNurbSurfaceImpl& operator=(const KvGeNurbSurfaceImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kNurbSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kNurbSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGeNurbSurfaceImpl(*this); }
  // Degrees, counts and property words exactly; envelopes within their ranges' tolerances;
  // control points, weights and knots within tol.equalPoint. The knots are compared too: nets
  // that agree over different knots are different surfaces.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Every control point follows the matrix; weights and knots stay. A spline's image under an
  // affine map is the spline of the mapped net, so any matrix without a perspective part is
  // taken, non-uniform scaling included; a mirror also flips the normal, so the normal keeps its
  // outward sense. A perspective part or an entry that is not finite leaves the surface as it
  // was.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  // The reversed-normal flag: a NURBS surface is left-handed exactly when its normal is flipped.
  bool isLeftHanded() const override { return isNormalFlipped(); }

  // Validates the counts (knots = control points + degree + 1 in each direction, one weight per
  // point or none, non-decreasing knots) and stores the definition; eInvalidInput otherwise, the
  // surface unchanged.
  void set(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV, int32_t numU,
           int32_t numV, const KvArray<KvGePoint3d>& points, const KvArray<double>& weights,
           const KvGeKnotSequence& knotsU, const KvGeKnotSequence& knotsV);
  bool isSet() const { return !knotsU_.isEmpty() && !knotsV_.isEmpty(); }
  // A bicubic surface through a grid of points with the given first derivatives and twist
  // vectors: entry (i, j) of each grid is element j * nu + i, at parameters (uParams[i],
  // vParams[j]). Inner parameters become double knots, so patches join with continuous first
  // derivatives. KvError_InvalidIndex for fewer than two parameters in a direction or a grid
  // shorter than nu x nv; the definition then stays as it was. tol does not reach the surface.
  void setFitData(const KvArray<KvGePoint3d>& points, const KvArray<KvGeVector3d>& tangentsU,
                  const KvArray<KvGeVector3d>& tangentsV, const KvArray<KvGeVector3d>& mixed,
                  const KvGeKnotSequence& uParams, const KvGeKnotSequence& vParams,
                  const KvGeTolerance& tol);

  // Recomputes the property words from the shape (the words given to set are not kept): the
  // detection tolerance is 0.0015 of the smallest row or column of the control net, judged
  // over the natural ranges. eInvalidInput through kvgeErrorHandler when the shape cannot be
  // classified; the words are then 0.
  void updateProperties();
  // The smallest bounding-box diagonal above 1e-10 of the control points of one u index (row)
  // or one v index (column); 1e-10 when none is larger.
  double minRowDiagonal() const;
  double minColumnDiagonal() const;
  int32_t propertiesInU() const { return propsU_; }
  int32_t propertiesInV() const { return propsV_; }
  // Flagged closed, with an envelope as long as the natural range (within the knot tolerance).
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  // period receives the knots' whole span (when the surface is set) even when the answer is
  // false; true for a direction flagged periodic whose envelope spans the natural range.
  bool isPeriodicInU(double& period) const;
  bool isPeriodicInV(double& period) const;
  // Parameters outside a closed direction's knots brought back by whole periods; open
  // directions are left alone.
  KvGePoint2d wrapParam(const KvGePoint2d& uv) const;
  // Parameters beyond an open direction's first or last knot moved onto it; closed directions
  // are left alone.
  KvGePoint2d clampParam(const KvGePoint2d& uv) const;
  // A view of the arrays for one evaluation; valid while the definition stays as it is.
  KvGeLightNurbSurface lightView() const;

  // The ranges in use: the natural ranges of the knots until setEnvelope narrows them.
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  // False, nothing changed, unless both ranges are bounded on both sides and, in a direction
  // that is not closed, the new range lies within the natural range (evaluation clamps to it).
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  // The point and its partial derivatives up to the order (the square layout of
  // KvGeSurfaceImpl::evaluate), the parameters clamped to the envelope; zero vectors while
  // unset. normal (may be null) receives unit(Su x Sv), negated when the normal is flipped.
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  // The parameters of the point of the surface nearest to point within box (the natural ranges
  // when null): true when that point lies nearer than tol.equalPoint. A box across the seam of a
  // closed direction (its upper end wrapped below its lower) is searched from the natural start
  // first and up to the natural end when that fails; in a closed direction the answer is moved
  // by whole periods towards the middle of the box's range. A box not bounded on all four sides
  // reports eInvalidInput through kvgeErrorHandler and gives false.
  bool paramOfInBox(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d& uv,
                    const KvGeUvBox* box, const KvGeTolerance& tol) const;
  // paramOfInBox within box, or the envelope when box is null. KvError eInvalidInput "Invalid
  // nurbs surface" while unset.
  using KvGeSurfaceImpl::closestPointTo;
  using KvGeSurfaceImpl::paramOf;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  // Over the natural ranges (a closed direction's answer moved towards the envelope); (0, 0)
  // while unset, as there is no surface to find a point on.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  // What the public projection asks: paramOf without a box.
  KvGePoint2d paramOfPoint(const KvGeSurface& owner, const KvGePoint3d& point,
                           const KvGeTolerance& tol) const {
    return paramOf(owner, point, tol);
  }
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  // paramOfInBox within the envelope.
  using KvGeSurfaceImpl::isOn;
  bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
            const KvGeTolerance& tol) const override;

  // The point at paramOf refined by the foot-point iterations (Newton, then the frame steps when
  // Newton fails); with an equal-point tolerance below 1e-5 no iteration runs. The point is
  // written in every case; false when neither iteration converged.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;

  // The box of the control net of the region over box (clipped to the envelope), mapped by the
  // inverse of matrix when one is given: it contains that region, though it may be larger.
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // The exact NURBS curve of constant u (isU) or v over range (clipped to the natural range of
  // the other direction), owned by the caller; null unless range is bounded on both sides and
  // not empty, or while unset.
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  // makeIsoCurve over the envelope's range of the other direction: eInvalidInput "Invalid nurbs
  // surface" when unset, eGeneralModelingFailure "Nurbs surface isoline is not nurbs curve" when
  // no NURBS curve comes of it.
  void isoLine(bool isU, double value, KvGeNurbCurve3d& curve) const;
  // The 3D NURBS curve that follows the surface along a curve of its parameter plane, within
  // tolerance (1e-6 when the tolerance given is not above 1e-10 or not finite), into result;
  // false, result untouched, when the surface or the curve is not defined or no curve of
  // degree above 0 comes of it.
  bool curveOnSurfaceToNurbs(const KvGeNurbCurve2d& curve, KvGeNurbCurve3d& result,
                             double tolerance) const;

  // Inserts value up to times times into the u (isU) or v knots, keeping the shape: never beyond
  // multiplicity degree, nothing outside the natural range. eInvalidInput for a negative times.
  void insertKnot(bool isU, double value, int32_t times);
  // Raises the degree of one direction by times, keeping the shape; nothing for times <= 0.
  void elevateDegree(bool isU, int32_t times);

  int32_t degreeU_ = 0;
  int32_t degreeV_ = 0;
  int32_t propsU_ = 0;
  int32_t propsV_ = 0;
  int32_t numU_ = 0;
  int32_t numV_ = 0;
  KvArray<KvGePoint3d> controlPoints_;
  KvArray<double> weights_;
  KvGeKnotSequence knotsU_;
  KvGeKnotSequence knotsV_;
  // Set by setEnvelope; set and insertKnot return to the natural ranges.
  bool hasEnvelope_ = false;
  KvGeParamInterval envelopeU_;
  KvGeParamInterval envelopeV_;
};

// out[i * q + r] = in[i + p * r]: a grid of q rows of length p turned into p rows of length q.
void kvgeTransposePointGrid(KvArray<KvGePoint3d>& out, const KvArray<KvGePoint3d>& in, int32_t p,
                            int32_t q);

#endif  // KV_GE_NURB_SURFACE_IMPL_H
