// The data of a spline; shared by its operations and its filing.
#ifndef KV_DB_SPLINE_IMPL_H
#define KV_DB_SPLINE_IMPL_H

#include <cstdint>

#include "KvDbEntityImpl.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvDbDwgFiler;
class KvDbSpline;
class KvGiWorldDraw;

namespace KvDbSplineBits {
// cacheFlags
inline constexpr uint8_t kEndsCoincide = 0x01;
inline constexpr uint8_t kPlanar = 0x02;
// Linear, or, with kPlanar clear, planarity not known yet.
inline constexpr uint8_t kLinear = 0x04;
// splineFlags
inline constexpr uint32_t kFitType = 0x01;
inline constexpr uint32_t kShowControlPoints = 0x02;
inline constexpr uint32_t kClosedPeriodic = 0x04;
inline constexpr uint32_t kHasKnotParameterization = 0x08;
}  // namespace KvDbSplineBits

// The implementation object is itself the spline's NURBS curve.
class KvDbSplineImpl : public KvDbEntityImpl, public KvGeNurbCurve3d {
 public:
  static KvDbSplineImpl* of(const KvDbSpline* spline);

  void markGeometryChanged();
  void updatePlanarity();
  // End points (fit points when there are any, else control points) closer than 1e-6; a spline
  // with neither raises eDegenerateGeometry.
  bool endsCoincide() const;
  bool isFitType() const { return (splineFlags_ & KvDbSplineBits::kFitType) != 0; }

  // Exactly the spline fields of the DWG record; other records embed them too. Reading answers
  // eOk or the code that ends the read.
  KvResult readDwgData(KvDbDwgFiler& filer);
  void writeDwgData(KvDbDwgFiler& filer) const;
  // Drawing after the curve: the control points as dots when they are shown.
  virtual void drawExtras(KvGiWorldDraw* worldDraw) const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // DWG saves up to Release 2010 keep the spline flags and knot parameterisation in the
  // "ACAD_SPLINE_DATA" and "ACAD_SPLINE_DATA2" extended data; reads restore and remove them.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  uint8_t cacheFlags_ = KvDbSplineBits::kPlanar;
  uint32_t splineFlags_ = KvDbSplineBits::kFitType;
  int32_t knotParameterization_ = KvGe::kChord;
  double controlPointTolerance_ = 1e-10;
  KvGeVector3d planeNormal_{0.0, 0.0, 1.0};
};

#endif  // KV_DB_SPLINE_IMPL_H
