#ifndef KV_SI_SPATIAL_INDEX_H
#define KV_SI_SPATIAL_INDEX_H

#include <cstdint>

#include "KvGeExtents3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGeMatrix3d;

// What the index holds. The index stores the pointer only: it never owns, copies or deletes an
// entity, which must outlive its membership.
class KvSiEntity {
 public:
  virtual ~KvSiEntity() = default;
  // False when the entity has no box now.
  virtual bool boundingBox(KvGeExtents3d& box) const = 0;
};

class KvSiVisitor {
 public:
  virtual ~KvSiVisitor() = default;
  // completelyInside: the entity's node lies wholly inside the query's shape.
  virtual void acceptEntity(KvSiEntity* entity, bool completelyInside) = 0;
};

// The region of a query. In planar indexes the tests may ignore z.
class KvSiShape {
 public:
  // True when the box lies inside the shape.
  virtual bool enclosesBox(const KvGeExtents3d& box, bool planar,
                           const KvGeTolerance& tol) const = 0;
  // True when box and shape may overlap.
  virtual bool touchesBox(const KvGeExtents3d& box, bool planar,
                          const KvGeTolerance& tol) const = 0;
  virtual ~KvSiShape() = default;
  // A new copy owned by the caller, or null when the shape cannot be copied.
  virtual KvSiShape* duplicateShape() const { return nullptr; }
  virtual void transformShape(const KvGeMatrix3d&) {}
};

namespace KvSi {

// A box as a query region. Tolerances widen the test by the tolerance's equalVector member.
class Extent3d : public KvSiShape, public KvGeExtents3d {
 public:
  Extent3d() = default;
  explicit Extent3d(const KvGeExtents3d& box) : KvGeExtents3d(box) {}
  Extent3d(const KvGePoint3d& mn, const KvGePoint3d& mx) : KvGeExtents3d(mn, mx) {}

  // Planar: x and y only.
  bool enclosesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;
  // Planar: x and y only, and boxes whose facing sides coincide exactly do not touch.
  bool touchesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;
};

// Every box lies inside.
class OverallSpace : public KvSiShape {
 public:
  bool enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const override { return true; }
  bool touchesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const override { return true; }
};

// No box touches it.
class NoSpace : public KvSiShape {
 public:
  bool enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const override {
    return false;
  }
  bool touchesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const override { return false; }
};

enum IndexFlags : uint32_t { kPlanar = 0x1, kLockWrites = 0x2, kLockReads = 0x4 };

}  // namespace KvSi

// The process-wide shapes, alive from program start to exit.
const KvSi::OverallSpace& kvsiOverallSpace();
const KvSi::NoSpace& kvsiNoSpace();
bool kvsiIsNoSpace(const KvSiShape* shape);

// The index: a binary bisection tree over a cubic root box, each level halving its box on the next
// axis (x, y, z or, planar, x, y). Entities gather unsorted until the first question; the tree is
// then built at once. Queries may run side by side, but not while another thread adds or removes.
class KvSiSpatialIndex : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvSiSpatialIndex)
 public:
  virtual void addEntity(KvSiEntity* entity) = 0;
  // True when the index held the entity (it no longer does).
  virtual bool removeEntity(KvSiEntity* entity) = 0;
  // Reports to the visitor every entity whose node touches the shape, then every entity without
  // a usable box (their completelyInside is false).
  virtual void visitEntities(const KvSiShape& shape, KvSiVisitor& visitor) = 0;
  virtual void resetIndex() = 0;
  // Take effect for later insertions; nothing is rebuilt.
  virtual void setDepthLimit(uint8_t limit) = 0;
  virtual void setLeafCapacity(uint8_t capacity) = 0;
  // False when no entity with a usable box is held.
  virtual bool fetchExtents(KvGeExtents3d& extents) = 0;
  virtual uint32_t depthLimit() const = 0;
  virtual uint32_t leafCapacity() const = 0;
  // equalPoint: the relative tolerance given at creation; equalVector: the absolute tolerance
  // worked with, recomputed from the root box whenever it changes.
  virtual const KvGeTolerance& toleranceRecord() = 0;
  virtual void assignTolerance(const KvGeTolerance& tol) = 0;
};

using KvSiSpatialIndexPtr = KvSmartPtr<KvSiSpatialIndex>;

// An empty index. flags: KvSi::IndexFlags. A node at depthLimit is never split; a leaf with fewer
// than leafCapacity entries takes a new entity without splitting.
KvSiSpatialIndexPtr kvsiCreateIndex(uint32_t flags, int32_t pendingCapacity, uint32_t depthLimit,
                                    uint32_t leafCapacity, double tolerance);

// A box or parallelepiped: base point and three edges.
struct KvSiBlock {
  KvGePoint3d base;
  KvGeVector3d u, v, w;
};

// The block's corners: the base face, then, unless w is shorter than 1e-10, the face moved by w.
// Returns 4 or 8.
int kvsiBlockCorners(const KvSiBlock& block, KvGePoint3d corners[8]);
// allInFront: every corner C has (C - origin)·normal >= -tol.equalVector. Returns whether some
// corner is in front, so a block wholly behind the plane answers false.
bool kvsiBlockInFrontOfPlane(const KvGePoint3d& origin, const KvGeVector3d& normal,
                             const KvSiBlock& block, const KvGeTolerance& tol, bool& allInFront);

#endif  // KV_SI_SPATIAL_INDEX_H
