// Point references of dimension associativity: where a definition point of a dimension was
// snapped to. KvDbPointRef is the abstract base; KvDbOsnapPointRef, the one kind, names the
// snapped entity by a path, the snap type and what finds the point again. The association
// object that holds them, their filing and their evaluation against the current geometry build
// on these classes.
#pragma once

#include <cstdint>

#include "KvDbBreakData.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// The path of a point reference, filed as the break point references file theirs: ids
// outermost container first and the snapped entity last, the subentity type, the graphics
// marker (the path's subentity index) and texts kept as they are.
using KvDbPointRefPath = KvDbBreakSubentPath;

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
