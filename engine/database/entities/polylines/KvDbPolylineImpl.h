// The data of the lightweight polyline: vertices in the object coordinate system of the normal,
// with three side arrays (bulges, vertex identifiers, width pairs) that may be shorter than the
// vertex list; an entry beyond a side array reads as its default.
#ifndef KV_DB_POLYLINE_IMPL_H
#define KV_DB_POLYLINE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDb2dEntityImpl.h"
#include "KvDbEntityImpl.h"
#include "KvGePoint2d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbEntity;

// Start and end width of the segment that starts at a vertex.
struct KvDbPolylineWidths {
  double start = 0.0;
  double end = 0.0;
};

class KvDbPolylineImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  static KvDbPolylineImpl* of(const KvDbEntity* polyline) {
    return static_cast<KvDbPolylineImpl*>(KvDbEntityImpl::of(polyline));
  }

  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }

  int32_t vertexCount() const { return points_.length(); }
  // The stored value of vertex i, or the side array's default beyond its end.
  double bulgeAt(int32_t i) const { return i < bulges_.length() ? bulges_[i] : 0.0; }
  int32_t vertexIdAt(int32_t i) const { return i < ids_.length() ? ids_[i] : 0; }
  // The callers check i against the vertex count.
  void fetchWidthsAt(int32_t i, double& start, double& end) const;
  // Whether some stored bulge is not exactly 0, and some stored width pair holds a width that is
  // not exactly 0.
  bool hasBulges() const;
  bool hasWidths() const;
  bool hasVertexIds() const;

  // Editing without open checks, for filing and conversion. addVertexAt raises eInvalidIndex
  // for an index above the vertex count; side arrays grow only to store a value that is not
  // their default, and widths are stored clamped to 0.
  void addVertexAt(int32_t index, const KvGePoint2d& point, double bulge, double startWidth,
                   double endWidth, int32_t vertexId);
  // These three grow their array with defaults up to i and store the value unchecked.
  void putBulgeAt(int32_t i, double bulge);
  void putWidthsAt(int32_t i, double start, double end);
  void putVertexIdAt(int32_t i, int32_t vertexId);
  // A polyline read from a file has at least two vertices: a missing one repeats vertex 0, which
  // is (0, 0) when there was none.
  void ensureTwoVertices();

  // The DWG record after the entity's fields. The compressed vertex form (all but the first
  // vertex relative to the previous one) applies to DWG streams from "AC1500" on when asked;
  // entities that embed these fields ask for the plain form.
  void readDwgData(KvDbDwgFiler& filer, bool compressed);
  void writeDwgData(KvDbDwgFiler& filer, bool compressed) const;
  void readDwgBody(KvDbDwgFiler& filer) { readDwgData(filer, true); }
  void writeDwgBody(KvDbDwgFiler& filer) const { writeDwgData(filer, true); }
  // The groups of the "AcDbPolyline" subclass up to the end of the subclass data; the entity's
  // own groups met on the way go to the entity.
  void readDxfData(KvDbDxfFiler& filer, KvDbEntity& self);
  void writeDxfData(KvDbDxfFiler& filer) const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvArray<KvGePoint2d> points_;
  KvArray<double> bulges_;
  KvArray<int32_t> ids_;
  KvArray<KvDbPolylineWidths> widths_;
  double elevation_ = 0.0;
  double constantWidth_ = 0.0;
  bool closed_ = false;
  bool plinegen_ = false;
};

// The area between the chord from a to b and the arc over it with the bulge; negative for a
// clockwise arc (negative bulge), 0 for a bulge of exactly 0.
double kvdbBulgeSegmentArea(const KvGePoint2d& a, const KvGePoint2d& b, double bulge);

#endif  // KV_DB_POLYLINE_IMPL_H
