// The document's surfaces as the geometry library's external surfaces: one adapter forwards to
// any library surface it wraps (a plane, a sphere, the NURBS approximation of a spline surface),
// the other evaluates a surface of revolution from its profile and axis itself. Operations an
// adapter does not answer raise the library's not-implemented error, "%s method %s for Ge type
// %s" with the operation's full name and kExternalSurface.
#ifndef ACIS_SURFACE_ADAPTERS_H
#define ACIS_SURFACE_ADAPTERS_H

#include <cstdint>
#include <memory>

#include "AcisStreams.h"
#include "KvIGeExternalSurface.h"

class KvGeCurve3d;
class KvGeNurbSurface;
class KvGeSurface;

namespace ACIS {

class ABc_NURBSCurve;
class NamedDefinition;
class SUBTYPE_OBJECT;

// Wraps a library surface, borrowed or owned.
class ABSurface_ExternalImpl : public KvIGeExternalSurface {
 public:
  ABSurface_ExternalImpl() = default;
  ~ABSurface_ExternalImpl() override;
  ABSurface_ExternalImpl(const ABSurface_ExternalImpl&) = delete;

  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override;
  bool isSphere() const override;
  bool isCylinder() const override;
  bool isCone() const override;
  bool isEllipCylinder() const override;
  bool isEllipCone() const override;
  bool isTorus() const override;
  bool isNurbs() const override;
  bool isDefined() const override { return surface_ != nullptr; }
  bool isOwnerOfSurface() const override { return ownsSurface_; }
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                        KvArray<KvGeVector3d>& derivatives) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override;
  KvGePoint2d paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  bool isNormalFlipped() const override;
  bool isOn(const KvGePoint3d& point, KvGePoint2d& uv, const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  double distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  void flipNormal() override;
  void getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol) const override;
  int32_t kind() const override;
  bool isOfKind(int32_t kind) const override;
  // Always false. The library's interface has no operations between project and copy, so the
  // two that would only throw code 3 have no place here.
  bool project(const KvGePoint3d& point, KvGePoint3d& projection,
               const KvGeTolerance& tol) const override;
  // A new adapter on the same surface with the same owning flag (an owning one owns a copy).
  KvIGeExtSurface* copy() const override;
  // A new copy of the wrapped surface; false when nothing is wrapped.
  bool getGeSurface(KvGeSurface*& surface) const override;
  // From another general adapter: set to its surface with its owning flag. Any other source is
  // not implemented (nothing assigned when the error handler returns).
  KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) override;
  // foreign is a KvGeSurface; with makeCopy the adapter owns a copy of it, else borrows it (the
  // surface must then outlive the adapter and its copies).
  void set(void* foreign, void* unused, bool makeCopy) override;
  void setToOwnSurface() override;

  const KvGeSurface* surface() const { return surface_; }

 private:
  // The wrapped surface; null after the not-implemented error when there is none.
  const KvGeSurface* wrapped(const char16_t* operation) const;

  KvGeSurface* surface_ = nullptr;
  bool ownsSurface_ = false;
};

// A surface of revolution as its adapter sees it: the profile curve (parameter u) turned about
// the axis by the angle v (radians), over the spline surface's ranges and closures. The
// subtype that holds these keeps this record, which must outlive every adapter set to it.
struct RotSplSurGeometry {
  const NamedDefinition* profile = nullptr;
  KvGePoint3d axisRoot{0, 0, 0};
  KvGeVector3d axisDirection{0, 0, 0};
  Interval uRange, vRange;
  // The closure words' values: 0 open, 1 closed, 2 periodic.
  int32_t uClosure = 0, vClosure = 0;
};

// Evaluates a surface of revolution itself. It never owns the surface it refers to.
class spl_sur_ExternalImpl : public KvIGeExternalSurface {
 public:
  spl_sur_ExternalImpl();
  ~spl_sur_ExternalImpl() override;
  spl_sur_ExternalImpl(const spl_sur_ExternalImpl&) = delete;

  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override { return false; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return false; }
  bool isCone() const override { return false; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  bool isNurbs() const override { return false; }
  bool isDefined() const override { return splineSurface_ != nullptr; }
  bool isOwnerOfSurface() const override { return ownsSurface_; }
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  // Closed or periodic by its word, or a profile closed within the tolerance that the u range
  // covers whole.
  bool isClosedInU(const KvGeTolerance& tol) const override;
  // Closed or periodic by its word, or a v range of a full turn (less 1e-10).
  bool isClosedInV(const KvGeTolerance& tol) const override;
  // [Su, Sv]; an order above 1 is not implemented (first derivatives when the handler returns).
  // KvError eInvalidIndex where the profile gives no derivative.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                        KvArray<KvGeVector3d>& derivatives) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override;
  // v is the angle of the point about the axis from the profile's half-plane, brought into the
  // v range by whole turns; u the profile's parameter of the point turned back by v.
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
  KvIGeExtSurface* copy() const override;
  bool getGeSurface(KvGeSurface*& surface) const override;
  KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) override;
  // foreign is a RotSplSurGeometry. A copy of it is not implemented: the pointer is stored with
  // the flag when the error handler returns.
  void set(void* foreign, void* unused, bool makeCopy) override;
  void setToOwnSurface() override;

  // The profile as a library curve over the u range, made on first use; null when the profile
  // gives none.
  const KvGeCurve3d* profileGeCurve() const;

 private:
  KvGePoint3d turned(const KvGePoint3d& point, double angle) const;

  const RotSplSurGeometry* splineSurface_ = nullptr;
  bool ownsSurface_ = false;
  mutable std::unique_ptr<KvGeCurve3d> profileCurve_;
  mutable bool profileTried_ = false;
  bool normalReversed_ = false;
};

// The profile as a NURBS maker curve: an ellipse over [0, 2 pi] clamped to the u range, a straight
// between the ends of its own range (or of the u range where only that is bounded), any other
// curve through its library NURBS form; null without a profile or a form.
std::unique_ptr<ABc_NURBSCurve> rotSplSurProfileNurbs(const RotSplSurGeometry& geometry);
// The exact NURBS surface of the revolution: the profile over its parameters clamped to the u
// range (reversed and mapped back onto them where the range runs it backwards), turned over
// [0, 2 pi] clamped to the v range. False without a profile, its NURBS form or an axis.
bool rotSplSurMakeNurbs(const RotSplSurGeometry& geometry, KvGeNurbSurface& target);

// The surface of revolution as a bounded external surface of the library over its own copy of a
// spline adapter (which refers to geometry, so geometry must outlive the surface); null without
// a profile or axis.
std::unique_ptr<KvGeSurface> rotSplSurGeSurface(const RotSplSurGeometry& geometry);

// Makes a surface of revolution anew, for a builder: every field reset, the profile (which it
// takes) about the axis through root along direction, u over the profile's own range and v over
// the interval given, with no approximation. False, nothing changed, for a subtype that is no
// surface of revolution.
bool setRotSplSur(SUBTYPE_OBJECT& surface, NamedDefinition profile, const KvGePoint3d& root,
                  const KvGeVector3d& direction, const Interval& vRange);

}  // namespace ACIS

#endif  // ACIS_SURFACE_ADAPTERS_H
