// Point references of dimension associativity: where a definition point of a dimension was
// snapped to. KvDbPointRef is the abstract base; KvDbOsnapPointRef, the one kind, names the
// snapped entity by a path, the snap type and what finds the point again. The association
// object (KvDbDimAssoc) holds them and files them with its own record.
#pragma once

#include <cstdint>
#include <vector>

#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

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
};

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
  enum SnapType : int32_t { kEndPoint = 1, kIntersection = 6, kApparentIntersection = 11 };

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
