// Helices, evaluated exactly: the helix a point runs along when it turns about an axis while
// rising along it, its radius growing with the taper; the curve that is such a helix and the
// library curve that converts it to NURBS.
#ifndef ACIS_HELIX_H
#define ACIS_HELIX_H

#include <cstdint>
#include <memory>

#include "AcisStreams.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvIGeExternalCurve3d.h"
#include "KvIGeExternalSurface.h"

class KvGeCircArc3d;
class KvGeNurbCurve3d;

namespace ACIS {

struct HelixData {
  KvGePoint3d root;
  // From the root to the start point: its length is the start radius.
  KvGeVector3d radius{1, 0, 0};
  // The radius vector a quarter turn on.
  KvGeVector3d normal{0, 1, 0};
  // The axis direction; its length is the rise per full turn.
  KvGeVector3d axis{0, 0, 1};
  // Growth of the radius per turn, as a fraction of the start radius.
  double taper = 0.0;
  // The parameter is the turning angle in radians.
  Interval range;
  // +1 when the turn from the radius vector runs towards the normal vector about the axis.
  double handedness = 0.0;
  double tolerance = 0.0;

  // Handedness and fitting tolerance from the fields read.
  void setup();
  // The helix motion at t applied to a point and to a vector.
  KvGePoint3d move(const KvGePoint3d& point, double t) const;
  KvGeVector3d turn(const KvGeVector3d& vector, double t) const;
  // The moved point's rate of change along t, for a point carried by the motion.
  KvGeVector3d moveDerivative(const KvGePoint3d& point, double t) const;
  KvGePoint3d point(double t) const { return move(root + radius, t); }
  KvGeVector3d tangent(double t) const { return moveDerivative(root + radius, t); }
  // The turning angle of the helix point nearest the point along the axis.
  double paramOf(const KvGePoint3d& point) const;

  void readFields(AUXStreamIn& in);
  void writeFields(AUXStreamOut& out) const;
};

// The helix as a library curve for NURBS conversion; it reads the helix it is set on without
// owning it, and every operation the conversion does not need raises code 5.
class KvGeHelixCurve3d : public KvIGeExternalCurve3d {
 public:
  explicit KvGeHelixCurve3d(const HelixData* helix = nullptr) : helix_(helix) {}

  bool externalTest1() const override { return false; }
  bool externalTest2() const override { return false; }
  bool externalTest3() const override { return false; }
  bool externalTest4() const override { return false; }
  bool externalTest5() const override { return false; }
  bool isNativeCurve() const override { return false; }
  bool externalTest6() const override { return false; }
  bool isDefined() const override { return helix_ != nullptr; }
  bool getNativeCurve(KvGeCurve3d*& curve) const override;
  int32_t externalKind() const override { return 3; }
  void set(void* curve, int32_t kind, bool makeCopy) override;
  KvIGeExternalCurve3d& assign(const KvIGeExternalCurve3d& other) override;
  bool isOwnerOfCurve() const override { return owned_; }
  void setToOwnCurve() override;

  void getInterval(KvGeParamInterval& interval) const override;
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  KvGePoint3d evalPoint(double param) const override;
  void appendSamplePoints(double, double, double, KvArray<KvGePoint3d>&,
                          KvArray<double>*) const override;
  double paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  bool setInterval(const KvGeParamInterval& interval) override;
  bool setInterval() override;
  void reverseParam() override;
  KvIGeExternalCurve3d* copy() const override { return new KvGeHelixCurve3d(helix_); }
  bool isEqualTo(const KvIGeExternalCurve3d&, const KvGeTolerance&) const override;
  bool isPeriodic(double&) const override { return false; }
  void transformBy(const KvGeMatrix3d&) override;
  bool isClosed(const KvGeTolerance&) const override;
  double length(double, double, const KvGeTolerance&) const override;
  double paramAtLength(double, double, bool, const KvGeTolerance&) const override;
  bool area(double, double, double&, const KvGeTolerance&) const override;
  bool isPlanar(KvGePlane&, const KvGeTolerance&) const override;
  bool isLinear(KvGeLine3d&, const KvGeTolerance&) const override;
  KvGePoint3d closestPointTo(const KvGeCurve3d&, KvGePoint3d&, const KvGeTolerance&) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d&, const KvGeTolerance&) const override;
  void getClosestPointTo(const KvGeCurve3d&, KvGePointOnCurve3d&, KvGePointOnCurve3d&,
                         const KvGeTolerance&) const override;
  void getClosestPointTo(const KvGePoint3d&, KvGePointOnCurve3d&,
                         const KvGeTolerance&) const override;
  void getProjClosestPointTo(const KvGeCurve3d&, const KvGeVector3d&, KvGePointOnCurve3d&,
                             KvGePointOnCurve3d&, const KvGeTolerance&) const override;
  void getProjClosestPointTo(const KvGePoint3d&, const KvGeVector3d&, KvGePointOnCurve3d&,
                             const KvGeTolerance&) const override;
  bool getNormalPoint(const KvGePoint3d&, KvGePointOnCurve3d&, const KvGeTolerance&) const override;
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d&, const KvGeParamInterval&) const override;
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d&) const override;
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d&, const KvGeParamInterval&) const override;
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d&) const override;
  double distanceTo(const KvGePoint3d&, const KvGeTolerance&) const override;
  double distanceTo(const KvGeCurve3d&, const KvGeTolerance&) const override;
  KvGeEntity3d* projectOnPlane(const KvGePlane&, const KvGeVector3d&,
                               const KvGeTolerance&) const override;
  KvGeEntity3d* projectOnPlaneAlongNormal(const KvGePlane&, const KvGeTolerance&) const override;
  bool isOn(double, const KvGeTolerance&) const override;
  bool isOn(const KvGePoint3d&, double&, const KvGeTolerance&) const override;
  void getTrimmedOffset(double, const KvGeVector3d&, std::vector<std::shared_ptr<KvGeCurve3d>>&,
                        int32_t, const KvGeTolerance&) const override;
  bool isDegenerate(KvGeEntity3d*&, const KvGeTolerance&) const override;
  bool isDegenerate(int32_t&, const KvGeTolerance&) const override;
  void getSplitCurves(double, KvGeCurve3d*&, KvGeCurve3d*&) const override;
  void explode(std::vector<std::shared_ptr<KvGeCurve3d>>&) const override;
  void getLocalClosestPoints(const KvGeCurve3d&, KvGePointOnCurve3d&, KvGePointOnCurve3d&,
                             const KvGeTolerance&) const override;

 private:
  const HelixData* helix_;
  bool owned_ = false;
  // The range set on the curve, in place of the helix's own once set.
  bool rangeSet_ = false;
  Interval range_;
};

class Helix_spl_circ;

// The coil (a circle swept along a helix) as a library external surface, evaluated exactly: u is
// the angle on the profile circle (centre root + r, normal U, angle 0 along the axis), v the
// helix parameter. It refers to the subtype without owning it (the subtype must outlive it and
// its copies) and owns only the profile circle. Operations it does not answer raise the
// library's not-implemented error naming "ACIS::Helix_spl_circ_ExternalImpl::<operation>".
class Helix_spl_circ_ExternalImpl : public KvIGeExternalSurface {
 public:
  Helix_spl_circ_ExternalImpl();
  ~Helix_spl_circ_ExternalImpl() override;
  Helix_spl_circ_ExternalImpl(const Helix_spl_circ_ExternalImpl&) = delete;

  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override { return false; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return false; }
  bool isCone() const override { return false; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  // isNurbs stays the interface's: the bare eNotImplementedYet.
  bool isDefined() const override { return surface_ != nullptr; }
  bool isOwnerOfSurface() const override { return ownsSurface_; }
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  // A u range of one full turn (within 1e-10).
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  // Evaluated with first derivatives at least; the normal is Su x Sv made unit (zero where it
  // vanishes), reversed with the adapter. KvError eInvalidIndex with fewer than two derivatives.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const override;
  // [Su, Sv] for order 1; an order above 1 is not implemented (the circle's own derivatives are
  // left when the handler returns). KvError eInvalidIndex without a surface or circle.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                        KvArray<KvGeVector3d>& derivatives) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override;
  // v the helix parameter of the point, u its angle on the circle at v.
  KvGePoint2d paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  bool isNormalFlipped() const override { return normalReversed_; }
  bool isOn(const KvGePoint3d& point, KvGePoint2d& uv, const KvGeTolerance& tol) const override;
  // Not implemented: the zero point, -1, nothing filled when the handler returns.
  KvGePoint3d closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  double distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  void getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol) const override;
  void flipNormal() override { normalReversed_ = !normalReversed_; }
  int32_t kind() const override;
  bool isOfKind(int32_t kind) const override;
  bool project(const KvGePoint3d& point, KvGePoint3d& projection,
               const KvGeTolerance& tol) const override;
  // A new adapter on the same coil with the same flags and a circle of its own.
  KvIGeExtSurface* copy() const override;
  bool getGeSurface(KvGeSurface*& surface) const override;
  // From another coil adapter: its coil, owned flag and normal flag; any other source is not
  // implemented (nothing assigned when the handler returns).
  KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) override;
  // foreign is a Helix_spl_circ. An owned copy is not implemented; when the handler returns the
  // coil is stored with the flag all the same.
  void set(void* foreign, void* unused, bool makeCopy) override;
  void setToOwnSurface() override;

 private:
  const Helix_spl_circ* surface_ = nullptr;
  bool ownsSurface_ = false;
  std::unique_ptr<KvGeCircArc3d> circle_;
  bool normalReversed_ = false;
};

// The helix over its range as a NURBS curve within its tolerance; null when the range is not
// bounded at both ends or the conversion gives nothing. The caller owns the result.
KvGeNurbCurve3d* helixNurbs(const HelixData& helix);

}  // namespace ACIS

#endif  // ACIS_HELIX_H
