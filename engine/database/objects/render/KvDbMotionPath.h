// The path objects of the scene module: the motion path ("AcDbMotionPath", DXF
// "ACDBMOTIONPATH": three referenced objects and three settings) and the named paths that a
// motion follows, either along a curve entity ("AcDbCurvePath", "ACDBCURVEPATH") or at a fixed
// point ("AcDbPointPath", "ACDBPOINTPATH"). They draw nothing.
//
// Each class files a class version of 1 before its data, in DWG and in DXF (group 90); a record
// with another version is refused with eMakeMeProxy before any field changes. A DXF record
// without the class's subclass marker reads as eOk and keeps the fields; one whose data does not
// start with group 90 gives eInvalidGroupCode.
#ifndef KV_DB_MOTION_PATH_H
#define KV_DB_MOTION_PATH_H

#include <memory>

#include <array>
#include <cstdint>

#include "KvDbObject.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"

class KvGeCurve3d;
class KvDbMotionPathImpl;
class KvDbNamedPathImpl;

class KvDbMotionPath : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbMotionPath)
 public:
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbMotionPath> createInstance();
  KvDbMotionPath();
  ~KvDbMotionPath() override;

  // The three referenced objects (hard pointers), in order.
  std::array<KvDbObjectId, 3> fetchLinkedIds() const;
  void putLinkedIds(const std::array<KvDbObjectId, 3>& ids);
  int32_t fetchFirstCount() const;
  void putFirstCount(int32_t count);
  int32_t fetchSecondCount() const;
  void putSecondCount(int32_t count);
  bool fetchOptionFlag() const;
  void putOptionFlag(bool on);

  // DWG: version (BL), the three references, the two counts (BL), the flag (B). DXF: 100
  // "AcDbMotionPath", 90 version, three 340, 90, 90, 290. Reading DXF takes the first three 340,
  // the first two 90 after the version and the first 290 in any order and skips the rest.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// The abstract base of the two path kinds ("KvDbNamedPath", registered without a constructor).
class KvDbNamedPath : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbNamedPath)
 public:
  ~KvDbNamedPath() override;

  // True for a point path.
  bool isPointPath() const;
  // The path as a new curve the caller owns: a point path's zero-length segment, or the
  // curve of the entity a curve path follows (eNotApplicable when it follows no such curve).
  KvResult geometry(std::unique_ptr<KvGeCurve3d>& curve) const;

  // DWG: version (BL), then the path's own field: shared by both kinds.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;

 protected:
  explicit KvDbNamedPath(KvDbNamedPathImpl* impl);
  // The DXF record of a kind, under its own subclass marker.
  void writeDxfUnder(KvDbDxfFiler& filer, const KvChar* marker) const;
  KvResult readDxfUnder(KvDbDxfFiler& filer, const KvChar* marker);
};

class KvDbCurvePath : public KvDbNamedPath {
  KV_RX_DECLARE_MEMBERS(KvDbCurvePath)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbCurvePath> createInstance();
  KvDbCurvePath();
  ~KvDbCurvePath() override;

  // The curve entity that the path follows (hard pointer).
  KvDbObjectId fetchPathCurveId() const;
  void putPathCurveId(KvDbObjectId id);

  // DXF: 100 "AcDbCurvePath", 90 version, 340 curve (the last 340 read wins).
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

class KvDbPointPath : public KvDbNamedPath {
  KV_RX_DECLARE_MEMBERS(KvDbPointPath)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbPointPath> createInstance();
  KvDbPointPath();
  ~KvDbPointPath() override;

  KvGePoint3d fetchPathPoint() const;
  void putPathPoint(const KvGePoint3d& point);

  // DXF: 100 "AcDbPointPath", 90 version, 10/20/30 point (the last point read wins).
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// Whether the id opens as an entity a curve path can follow: a line, arc, circle, ellipse,
// lightweight, 2D or 3D polyline or spline, or a class derived from one.
bool kvdbIsPathCurveEntity(KvDbObjectId id);

#endif  // KV_DB_MOTION_PATH_H
