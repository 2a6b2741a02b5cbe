// The rectangle-intersection detector: answers, drawable by drawable, whether what is drawn
// touches a selection rectangle in the x-y plane, optionally limited in z. It passes no geometry
// on: a hit is an empty polyline sent to its destination (a selector there turns it into the
// selection of the drawable). Segments the region codes of their ends cannot settle go one by one
// through a prism intersector on the same rectangle, whose output goes to the same destination:
// whatever comes out lies inside and selects too. Once the drawable is decided nothing more of it
// is tested.
#ifndef KV_GI_RECT_INTERS_DETECTOR_IMPL_H
#define KV_GI_RECT_INTERS_DETECTOR_IMPL_H

#include <array>
#include <cstdint>
#include <utility>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"
#include "KvGiOrthoPrismIntersectorImpl.h"

class KvGiRectIntersDetectorImpl : public KvGiConveyorNodeImpl<KvGiRectIntersDetector>,
                                   public KvGiGeometrySimplifier {
 public:
  // What a segment's two end codes say (the table entries).
  enum SegmentVerdict : uint8_t { kMisses = 0, kUndecided = 1, kHits = 2 };

  KvGiRectIntersDetectorImpl();
  ~KvGiRectIntersDetectorImpl() override;

  // The first two points are opposite corners; fewer raise KvError eInvalidIndex.
  void setRectangle(const KvArray<KvGePoint2d>& corners, bool zMinOn, double zMin, bool zMaxOn,
                    double zMax);
  void setRectangle(const std::pair<KvGePoint2d, KvGePoint2d>& corners, bool zMinOn, double zMin,
                    bool zMaxOn, double zMax);
  // The corners, lower first; each z value is written only when its limit applies.
  void rectangle(KvArray<KvGePoint2d>& corners, bool& zMinOn, double& zMin, bool& zMaxOn,
                 double& zMax) const;
  void setDeviation(const KvGiDeviation* deviation) { setDeviationSource(deviation); }
  void setDeviation(const KvArray<double>& values) { setDeviationValues(values); }
  void setDrawContext(KvGiConveyorContext* context) override;
  void attachDestination(KvGiConveyorGeometry& destination) override;
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }

  // Active unless the rectangle is a point and no z limit applies; inactive it is transparent.
  bool isActive() const;
  SegmentVerdict segmentVerdict(const KvGePoint3d& a, const KvGePoint3d& b) const;
  const std::array<uint8_t, 729>& segmentTable() const { return table_; }

  // 0 apart, 1 when a vertex of a lies inside or on b or their edges cross, 2 when b's first
  // vertex lies inside or on a.
  static int polygonsOverlap2d(const KvArray<KvGePoint2d>& a, const KvArray<KvGePoint2d>& b,
                               double tolerance);

  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t baseMarker) override;
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  // The prism intersector behind the connector classifies a bounds block against the rectangle.
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* metafile, bool dependsOnViewport,
                    bool dependsOnLayers) override;

 protected:
  KvGiConveyorGeometry& target() override;
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;
  void faceLoopsOut(int32_t faceListSize, const int32_t* faceList,
                    const KvGeVector3d* normal) override;

 private:
  int regionCode(const KvGePoint3d& p) const;
  bool decided() const;
  void signalHit();
  bool testPolyline(int32_t count, const KvGePoint3d* points, bool closed);
  bool testPolygon(int32_t count, const KvGePoint3d* points);
  // The rectangle's prism cut by the plane through point with the unit normal (not perpendicular
  // to z), as a polygon of the x-y plane; empty when the z limits leave nothing of it.
  KvArray<KvGePoint2d> sectionInPlane(const KvGePoint3d& point, const KvGeVector3d& normal) const;
  bool wantsSimplifier(const KvGeVector3d* extrusion) const;
  // Keeps the corners ordered per axis and the limits; re-routes the sources when the node's
  // active state changes.
  void storeRectangle(const KvGePoint2d& a, const KvGePoint2d& b, bool zMinOn, double zMin,
                      bool zMaxOn, double zMax);
  void connectPrism();

  KvGePoint2d rectMin_, rectMax_;
  double zMin_ = 0.0, zMax_ = 0.0;
  bool zMinOn_ = false, zMaxOn_ = false;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> prism_;
  KvGiConveyorConnector connector_;
  std::array<uint8_t, 729> table_{};
};

#endif  // KV_GI_RECT_INTERS_DETECTOR_IMPL_H
