// The HELIX entity: a spline whose curve is made from helix parameters (an axis through a base
// point, a start point, the radius at the end, turns, the rise per turn and the turning sense).
// Files before 2000 DXF cannot hold it: Release 13 and 14 DXF files get it as a SPLINE with its
// handle, Release 12 files the spline's replacement.
#ifndef KV_DB_HELIX_H
#define KV_DB_HELIX_H

#include "KvDbSpline.h"

class KvDbHelix : public KvDbSpline {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbHelix> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbHelix>::fromObject(object);
  }
  static KvSmartPtr<KvDbHelix> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbHelix>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet (raised) while the class is not registered.
  static KvSmartPtr<KvDbHelix> createInstance();

  // One counter-clockwise turn of rise 1 from the axis out to radius 1 about the Z axis.
  KvDbHelix();

  enum Sense : int32_t { kClockwise = 0, kCounterClockwise = 1 };

  KvGePoint3d axisPoint() const;
  void setAxisPoint(const KvGePoint3d& point);
  KvGePoint3d startPoint() const;
  void setStartPoint(const KvGePoint3d& point);
  KvGeVector3d axisVector() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void setAxisVector(const KvGeVector3d& axis);
  // The radius at the end.
  double radius() const;
  void setRadius(double radius);
  double turns() const;
  void setTurns(double turns);
  double turnHeight() const;
  void setTurnHeight(double height);
  Sense twist() const;
  void setTwist(Sense sense);
  int32_t constrainType() const;
  void setConstrainType(int32_t type);
  int32_t majorRelease() const;
  int32_t maintenanceRelease() const;

  // Makes the curve from the parameters. eInvalidInput, the curve kept, for parameters that give
  // no helix: turns not above 0 or beyond the limit of fit points, values that are not finite.
  KvResult createHelix();
  // A new spline of the helix's curve and entity properties.
  KvSmartPtr<KvDbSpline> toSpline() const;

  // eCannotScaleNonUniformly, nothing changed, for a matrix that does not scale uniformly; a
  // mirror turns the sense.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // The end becomes the start: the radius, the start point and the axis change places with
  // their far ends.
  KvResult reverseDirection() override;
  // The helix's spline.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;

  void readDwgFields(KvDbDwgFiler& filer) override;
  // The helix's own DWG values after the spline's (release, base, start, axis, radius, turns,
  // turn height, twist, constraint), for records that embed a helix without its entity fields.
  void writeHelixDwgData(KvDbDwgFiler& filer) const;
  void readHelixDwgData(KvDbDwgFiler& filer);
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbHelixPtr = KvSmartPtr<KvDbHelix>;

// The most fit points a helix curve is made of (turns x 8 + 1): a file's turn count beyond it
// keeps the curve the file holds.
inline constexpr int32_t kKvDbHelixMaxFitPoints = 1 << 20;

#endif  // KV_DB_HELIX_H
