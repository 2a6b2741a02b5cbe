// The data of an MPolygon, shared by its filing, loop editing, nesting and drawing.
#ifndef KV_DB_MPOLYGON_IMPL_H
#define KV_DB_MPOLYGON_IMPL_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvDbEntityImpl.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbMPolygon.h"
#include "KvDbPolyline.h"
#include "KvGeMatrix3d.h"

// The flag byte of a loop record: the loop takes no part in area and perimeter; the extra flag
// that crossing loops carry in files (kept and written back, not interpreted).
inline constexpr uint8_t kvdbMPolygonLoopUnoriented = 0x1;
inline constexpr uint8_t kvdbMPolygonLoopExtra = 0x2;
// The loop type every MPolygon loop has: a polyline loop.
inline constexpr int32_t kvdbMPolygonLoopType = KvDbHatchLoop::kPolyline;

class KvDbMPolygonImpl : public KvDbEntityImpl {
 public:
  using Loop = KvDbHatchLoop;
  using LoopList = std::vector<Loop>;

  KvDbMPolygonImpl();
  ~KvDbMPolygonImpl() override;

  static KvDbMPolygonImpl* of(const KvDbMPolygon* polygon) {
    return static_cast<KvDbMPolygonImpl*>(KvDbEntityImpl::of(polygon));
  }

  KvDbHatchImpl* hatchData() const { return KvDbHatchImpl::of(hatch.get()); }
  LoopList& hatchLoops() const { return hatchData()->loops_; }
  int32_t hatchLoopCount() const { return int32_t(hatchLoops().size()); }
  int32_t totalLoopCount() const { return hatchLoopCount() + int32_t(crossingLoops.size()); }
  // KvError_InvalidIndex out of range.
  const Loop& loopAt(int32_t index) const;
  Loop& loopAtForWrite(int32_t index);

  // Before any loop edit: the boundary cache goes, and the hatch draws its loops anew.
  void discardCaches();
  void attachHatchToDatabase();

  // A polyline loop record of the lists; a bulge list of another length than the vertices is
  // padded with zeros or cut; a repeated closing vertex is dropped.
  static Loop makeLoop(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges);
  // Into the given list, or the crossing loops when there are any, else the hatch loops.
  void addPolylineLoop(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                       LoopList* target = nullptr);
  KvResult insertPolylineLoop(int32_t index, const KvArray<KvGePoint2d>& vertices,
                              const KvArray<double>& bulges, bool hatchSide, bool refuseCrossing,
                              double tolerance, int32_t leftOut);
  KvResult removeLoopAt(int32_t index);
  void reverseLoop(int32_t index);
  // Whether the chain crosses itself or any loop but the left-out one (combined index).
  bool crossesAny(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                  double tolerance, int32_t leftOut) const;

  // The plane of the MPolygon: world to plane and back (the arbitrary-axis frame of the normal
  // at the elevation).
  KvGeMatrix3d planeToWorld() const;
  KvGeMatrix3d worldToPlane() const { return planeToWorld().inverted(); }
  KvGePoint2d pointToLoopSpace(const KvGePoint3d& world) const;
  // Takes points given in the plane of (normal, elevation) into the MPolygon's plane.
  void pointsToPlane(KvArray<KvGePoint2d>& points, const KvGeVector3d& normal,
                     double elevation) const;

  // Parent of each loop by containment (-1 top level), for every loop in combined order.
  std::vector<int32_t> parentLoops() const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  void readDwgData(KvDbDwgFiler& filer);
  void writeDwgData(KvDbDwgFiler& filer) const;
  KvResult readDxfData(KvDbDxfFiler& filer, KvDbEntity& self);
  void writeDxfData(KvDbDxfFiler& filer) const;

  uint32_t version = 1;
  int32_t crossingLoopsRead = 0;
  mutable double cacheDeviation = 0.0;
  KvDbHatchPtr hatch;
  LoopList crossingLoops;
  mutable std::vector<KvDbPolylinePtr> boundaryCache;
  // Whether the boundary cache holds the crossing loops too (it does not when made while
  // POLYDISPLAY showed the fill alone).
  mutable bool cacheHasCrossingLoops = false;
  // Loop vertices are relative to it; the hatch of this system keeps none of its own.
  KvGeVector2d offsetVector;
};

// --- 2D chain geometry of the loops (vertices with one bulge per segment) ---

// Whether the chain crosses the loop anywhere but at segment end points (tolerance t).
bool mpolygonChainCrossesLoop(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                              const KvDbHatchLoop& loop, double tolerance);
bool mpolygonChainSelfCrosses(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                              double tolerance);
// Signed area (counter-clockwise positive), arcs included.
double mpolygonSignedArea(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges);
double mpolygonChainLength(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges);
bool mpolygonLoopIsClockwise(const KvDbHatchLoop& loop);
void mpolygonReverseChain(KvArray<KvGePoint2d>& vertices, KvArray<double>& bulges);
bool mpolygonPointOnChain(const KvGePoint2d& point, const KvDbHatchLoop& loop, double tolerance);
// Whether a ray from the point along +x crosses the chain an odd number of times; nearest gets
// the smallest x of a crossing.
bool mpolygonPointInside(const KvGePoint2d& point, const KvDbHatchLoop& loop, double& nearest);
// Distance from the point to the chain.
double mpolygonDistanceToChain(const KvGePoint2d& point, const KvDbHatchLoop& loop);
// Distance from the point to the nearest point of the chain that lies in the square of the half
// side about it; the largest double when no point of the chain lies there.
double mpolygonDistanceInBox(const KvGePoint2d& point, const KvDbHatchLoop& loop, double halfSide);

#endif  // KV_DB_MPOLYGON_IMPL_H
