// Point references of dimension associativity: where a definition point of a dimension was
// snapped to. KvDbPointRef is the abstract base; KvDbOsnapPointRef, the one kind, names the
// snapped entity by a path, the snap type and what finds the point again. The association
// object (KvDbDimAssoc) holds them and files them with its own record.
#ifndef KV_DB_POINT_REF_H
#define KV_DB_POINT_REF_H

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbArc;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbEntity;
class KvDbViewport;

// Maps model-space points seen through the paper-space viewport (open) to paper space: the
// viewport's view onto its rectangle. A viewport without the view protocol raises
// KvError_NotThatKindOfClass.
KvGeMatrix3d kvdbModelToPaperTransform(const KvDbViewport* viewport);

// The path of a point reference: ids outermost container first (block references, a paper-space
// viewport) and the snapped entity last, the subentity type, the graphics marker (the path's
// subentity index) and texts kept as they are.
struct KvDbPointRefPath {
  std::vector<KvDbObjectId> ids;
  int32_t subentType = 0;
  int32_t subentIndex = 0;
  std::vector<KvString> texts;

  // A count of 0 ends the form; a reader appends to what the path holds and refuses counts the
  // record's bits cannot hold (eDwgObjectImproperlyRead, raised).
  void writeDwg(KvDbDwgFiler& filer) const;
  void readDwg(KvDbDwgFiler& filer);
  // Groups 331, 73, 91 and 301 for offset 0 (the main path), 332, 74, 92 and 302 for offset 1;
  // nothing for a path without ids.
  void writeDxf(KvDbDxfFiler& filer, int32_t offset) const;

  // The transform from the coordinates of the last entity to those of the outermost space: the
  // block transforms of the block references and the model-to-paper transforms of the viewports
  // among the containers, outermost first; other entities add nothing. False for a path without
  // ids or with a container that does not open as an entity.
  bool computeTransform(KvGeMatrix3d& matrix) const;
};

// Only the object-snap kind exists, so its evaluation and filing are its own, not virtual here;
// the four further operations that kind leaves unimplemented, and a DXF reader that would do
// nothing (the association reads the reference's groups), are left out.
class KvDbPointRef : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbPointRef)
 public:
  // Set by the association's walks; nothing here reads it.
  virtual void setMarked(bool marked) = 0;
};

class KvDbOsnapPointRef : public KvDbPointRef {
  KV_RX_DECLARE_MEMBERS(KvDbOsnapPointRef)
 public:
  // Snap types 1 to 13: end, mid, centre, node, quadrant, intersection, insertion,
  // perpendicular, tangent, nearest, apparent intersection, parallel, start.
  enum SnapType : int32_t {
    kEndPoint = 1,
    kMidPoint = 2,
    kCenter = 3,
    kNode = 4,
    kQuadrant = 5,
    kIntersection = 6,
    kInsertion = 7,
    kPerpendicular = 8,
    kTangent = 9,
    kNearest = 10,
    kApparentIntersection = 11,
    kParallel = 12,
    kStartPoint = 13
  };

  static KvRxObjectPtr createObject();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbOsnapPointRef> createInstance();

  int32_t snapType = kEndPoint;
  KvDbPointRefPath mainPath;
  // The second entity of an intersection (types 6 and 11).
  KvDbPointRefPath intersectionPath;
  // Parameter or angle on the snapped curve.
  double nearParameter = 0.0;
  KvGePoint3d snapPoint;

  // References chained through lastPointRef beyond this many are refused as corrupt data: a
  // chain is a snap's last point, a few deep at most.
  static constexpr int32_t kMaxChainDepth = 64;

  // The paths the reference depends on: the main path, then the intersection path (empty ones
  // included), then, with includeLast, those of the chained references.
  KvResult collectPaths(std::vector<KvDbPointRefPath>& paths, bool includeLast) const;
  // The reference and its chain of last references, read and written one after the other.
  void writeDwgFields(KvDbDwgFiler& filer) const;
  void readDwgFields(KvDbDwgFiler& filer);
  void writeDxfFields(KvDbDxfFiler& filer) const;
  // Snap types 6 and 11 file their intersection path.
  bool filesIntersection() const {
    return snapType == kIntersection || snapType == kApparentIntersection;
  }

  // The referenced point found again from the current geometry, in the coordinates of the main
  // path's outermost space. The snapped entities are only read: nothing in the drawing changes.
  // eWasErased when an entity of a path, or the subentity the path names, is missing;
  // eNotImplementedYet for the parallel type, for types outside 1 to 13 and for entities that
  // are no curves where the type needs a curve; eNotApplicable when the entity offers no snap
  // point of the type and eNoIntersections when the two entities do not meet (no point is
  // made up); the failures of the entity's curve, snap and intersection operations pass on.
  // An object that is no entity raises KvError_NotThatKindOfClass.
  KvResult computePoint(KvGePoint3d& point) const;
  // The point of the snap type on the curve that the evaluation starts from, in the entity's
  // own coordinates: eNotImplementedYet for an entity that is no curve; types that form no pick
  // point (node, intersection, insertion, parallel) answer eOk and leave the point.
  KvResult pickPointOnCurve(const KvDbEntity* entity, KvGePoint3d& point) const;
  // The point of the arc's circle where an end angle of the angle would put the arc's end, the
  // angle mirrored first for an arc that turns clockwise in world XY; found on a copy, the arc
  // is only read. endParam is the arc's end parameter.
  static KvGePoint3d pointOnArcAtAngle(const KvDbArc* arc, double angle, double endParam);

  const KvSmartPtr<KvDbOsnapPointRef>& lastPointRef() const { return lastPointRef_; }
  // Replaces the further reference whose snap point is the snap's last point; null clears it.
  // eInvalidInput (raised) for a reference whose chain leads back to this one.
  void setLastPointRef(KvDbOsnapPointRef* last);
  void setMarked(bool marked) override { marked_ = marked; }
  bool isMarked() const { return marked_; }

 private:
  KvSmartPtr<KvDbOsnapPointRef> lastPointRef_;
  bool marked_ = false;
};

#endif  // KV_DB_POINT_REF_H
