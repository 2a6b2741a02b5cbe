#ifndef KV_GI_GEOMETRY_H
#define KV_GI_GEOMETRY_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRuntimeTypes.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvCmEntityColor;
class KvCmTransparency;
class KvGeCurve2d;
class KvGeEllipArc3d;
class KvGeNurbCurve3d;
class KvGePoint2d;
class KvGiAbstractClipBoundary;
class KvGiBrep;
class KvGiClipBoundary;
class KvGiDrawable;
class KvGiEdgeData;
class KvGiFaceData;
class KvGiMetafile;
class KvGiPathNode;
struct KvGiPixelBlockBGRA32;
class KvGiPointCloud;
class KvGiPolyline;
class KvGiRasterImage;
class KvGiTextStyle;
class KvGiVertexData;

// The primitives a drawable emits, common to world and viewport drawing. Arrays handed with a
// primitive are borrowed for the call. Arc types: 0 the arc alone, 1 a sector, 2 a chord.
class KvGiGeometry : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiGeometry)
 public:
  virtual KvGeMatrix3d modelToWorldMatrix() const = 0;
  virtual KvGeMatrix3d worldToModelMatrix() const = 0;
  virtual void pushTransformMatrix(const KvGeMatrix3d& matrix) = 0;
  // The arbitrary-axis frame of the normal.
  virtual void pushTransformNormal(const KvGeVector3d& normal) = 0;
  virtual void popTransform() = 0;

  virtual void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                       const KvGePoint3d& p3) = 0;
  virtual void emitCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) = 0;
  virtual void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                    const KvGePoint3d& p3, int32_t arcType) = 0;
  virtual void emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                       const KvGeVector3d& startVector, double sweepAngle, int32_t arcType) = 0;
  // normal may be null; -1 as marker: none.
  virtual void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                            intptr_t baseSelectionMarker) = 0;
  // Default: drops the normal and emits the polygon.
  virtual void emitPolygonNormal(int32_t count, const KvGePoint3d* points,
                                 const KvGeVector3d* normal);
  virtual void emitPolygon(int32_t count, const KvGePoint3d* points) = 0;
  // The segments from firstSegment up to, not including, endSegment; 0 as end: to the last.
  virtual void emitLwPolyline(const KvGiPolyline& polyline, uint32_t firstSegment,
                              uint32_t endSegment) = 0;
  virtual void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                        const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                        const KvGiVertexData* vertexData) = 0;
  // The face list holds per face a count and that many vertex indices; a negative count starts a
  // hole of the preceding face.
  virtual void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiEdgeData* edgeData,
                         const KvGiFaceData* faceData, const KvGiVertexData* vertexData) = 0;
  virtual void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                        const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                        bool raw, const KvGiTextStyle* textStyle) = 0;
  // Text in the drawing context's default text style.
  virtual void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                              const KvGeVector3d& direction, double height, double widthFactor,
                              double obliqueAngle, const KvChar* string) = 0;
  virtual void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) = 0;
  virtual void emitRay(const KvGePoint3d& base, const KvGePoint3d& through) = 0;
  virtual void emitNurbs(const KvGeNurbCurve3d& curve) = 0;
  // endPoints may be null.
  virtual void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                 int32_t arcType) = 0;
  virtual bool drawNested(const KvGiDrawable* drawable) = 0;
  // Default: pushes the plain boundary.
  virtual void pushClipRegionEx(KvGiClipBoundary* boundary,
                                KvGiAbstractClipBoundary* extendedBoundary);
  virtual void pushClipRegion(KvGiClipBoundary* boundary) = 0;
  virtual void popClipRegion() = 0;
  // A line through two points in world coordinates.
  virtual void emitWorldLine(const KvGePoint3d points[2]) = 0;
  // u and v span the whole image.
  virtual void emitImage(const KvGiPixelBlockBGRA32& image, const KvGePoint3d& origin,
                         const KvGeVector3d& uVector, const KvGeVector3d& vVector,
                         int32_t transparencyMode) = 0;
  virtual void emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) = 0;
  // Default: none.
  virtual const KvGiPathNode* currentPathNode() const;
  // Default: the points without colours.
  virtual void emitPoints(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normals,
                          const intptr_t* selectionMarkers);
  // Default: the point set without transparencies and with point size 0.
  virtual void emitPointsColored(int32_t count, const KvGePoint3d* points,
                                 const KvCmEntityColor* colors, const KvGeVector3d* normals,
                                 const intptr_t* selectionMarkers);
  // Default: each point as a polyline from the point to itself with its normal and marker.
  virtual void emitPointSet(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                            const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                            const intptr_t* selectionMarkers, int32_t pointSize);
  // Polygons by groups: group k has positionCounts[k] positions (all groups' positions one after
  // another) and vertexCounts[k] vertices (likewise); each position draws the group's polygon
  // moved by it. The four arrays after them are per group and optional: outline colours, one the
  // pipeline does not read, fill colours, transparencies. Default: each polygon through
  // emitPolygon, the per-group attributes unread.
  virtual void emitPolygonSet(int32_t groupCount, const int32_t* positionCounts,
                              const KvGePoint3d* positions, const int32_t* vertexCounts,
                              const KvGePoint3d* vertices, const KvCmEntityColor* colors,
                              const void* reserved, const KvCmEntityColor* fillColors,
                              const KvCmTransparency* transparencies);
  // Default: point i at start + i * step, each as a polyline from the point to itself.
  virtual void emitRowOfDots(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step);
  // Default: the cloud's batches as point sets, at the cloud's point size.
  virtual void pointCloud(const KvGiPointCloud& cloud);
};

// Pops the transform it pushed on every way out, an exception included.
class KvGiTransformScope {
 public:
  KvGiTransformScope(KvGiGeometry& geometry, const KvGeMatrix3d& matrix) : geometry_(geometry) {
    geometry_.pushTransformMatrix(matrix);
  }
  ~KvGiTransformScope() { geometry_.popTransform(); }
  KvGiTransformScope(const KvGiTransformScope&) = delete;
  KvGiTransformScope& operator=(const KvGiTransformScope&) = delete;

 private:
  KvGiGeometry& geometry_;
};

// Pops a clip region once one was pushed, on every way out.
class KvGiClipScope {
 public:
  explicit KvGiClipScope(KvGiGeometry& geometry, bool pushed = false)
      : geometry_(geometry), pushed_(pushed) {}
  ~KvGiClipScope() {
    if (pushed_) geometry_.popClipRegion();
  }
  KvGiClipScope(const KvGiClipScope&) = delete;
  KvGiClipScope& operator=(const KvGiClipScope&) = delete;
  void setPushed(bool pushed) { pushed_ = pushed; }

 private:
  KvGiGeometry& geometry_;
  bool pushed_;
};

class KvGiWorldGeometry : public KvGiGeometry {
  KV_RX_DECLARE_MEMBERS(KvGiWorldGeometry)
 public:
  // The drawable announces its extents.
  virtual void declareExtents(const KvGePoint3d corners[2]) = 0;
  virtual void markAttributesSegment();  // default: nothing
  // A body offered whole; true when the device took it and its owner is to draw nothing more.
  // Default: false, the owner draws the body's primitives itself.
  virtual bool emitBrep(const KvGiBrep& /*brep*/) { return false; }
};

class KvGiViewportGeometry : public KvGiGeometry {
  KV_RX_DECLARE_MEMBERS(KvGiViewportGeometry)
 public:
  virtual void emitPolylineEye(int32_t count, const KvGePoint3d* points) = 0;
  virtual void emitPolygonEye(int32_t count, const KvGePoint3d* points) = 0;
  virtual void emitPolylineDevice(int32_t count, const KvGePoint3d* points) = 0;
  virtual void emitPolygonDevice(int32_t count, const KvGePoint3d* points) = 0;
  virtual void emitImageDevice(const KvGePoint3d& origin, const KvGeVector3d& u,
                               const KvGeVector3d& v, const KvGiRasterImage* image,
                               int32_t boundaryCount, const KvGePoint2d* boundary,
                               bool transparency, double brightness, double contrast,
                               double fade) = 0;
  virtual void emitMetafileDevice(const KvGePoint3d& origin, const KvGeVector3d& u,
                                  const KvGeVector3d& v, const KvGiMetafile* metafile,
                                  bool dependsOnViewport, bool dependsOnLayers) = 0;
  // Lets the drawable draw its own content into the parallelogram (origin, u, v) of the device,
  // aligned with the device when asked, clipped when allowed. A device that cannot hand drawing
  // over to a drawable draws nothing.
  virtual void emitOwnerDraw(const KvGePoint3d& /*origin*/, const KvGeVector3d& /*u*/,
                             const KvGeVector3d& /*v*/, const KvGiDrawable* /*drawable*/,
                             bool /*deviceAligned*/, bool /*allowClipping*/) {}
};

#endif  // KV_GI_GEOMETRY_H
