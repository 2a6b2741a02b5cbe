// The node in front of a perspective transform. A perspective bends nothing straight, so lines,
// polygons, meshes, shells and NURBS curves pass untouched; everything that is curved in its own
// plane (circles, arcs, ellipses, bulged, wide or thick polylines, text, shapes) or extruded is
// broken into polylines and polygons first, which the transform then maps point by point.
// Disabled, the node is transparent: its sources feed its destination directly.
#ifndef KV_GI_PERSPECTIVE_PREPROCESSOR_IMPL_H
#define KV_GI_PERSPECTIVE_PREPROCESSOR_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"

class KvGiPerspectivePreprocessorImpl : public KvGiConveyorNodeImpl<KvGiPerspectivePreprocessor>,
                                        public KvGiGeometrySimplifier {
 public:
  void setDeviation(const KvGiDeviation* deviation) { setDeviationSource(deviation); }
  void setDeviation(const KvArray<double>& values) { setDeviationValues(values); }
  void setDrawContext(KvGiConveyorContext* context) override;
  void enable(bool on);
  bool isEnabled() const { return enabled_; }
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }

  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                 uint32_t firstSegment, uint32_t endSegment) override;
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t baseMarker) override;
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t* pointTypes,
                       const KvGiFaceData* faceData) override;
  void pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) override;
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;

 protected:
  KvGiConveyorGeometry& target() override;
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points,
                      const KvGeVector3d* normal) override;

 private:
  bool enabled_ = true;
};

// Installs the pseudo-constructor of KvGiPerspectivePreprocessor on its class object (registered
// by the graphics interface module).
void kvgiInstallPerspectivePreprocessor();

#endif  // KV_GI_PERSPECTIVE_PREPROCESSOR_IMPL_H
