// The translation node: adds one vector to every point and leaves directions, normals, radii and
// attributes alone. It stands in for a transform node whose matrix is a pure translation, or
// serves on its own.
#pragma once

#include <vector>

#include "KvGiConveyorNodes.h"

class KvGiTranslationXformImpl : public KvGiConveyorNodeImpl<KvGiTranslationXform>,
                                 public KvGiConveyorGeometry {
 public:
  void setTransform(const KvGeMatrix3d& matrix) override;
  void getTransform(KvGeMatrix3d& matrix) const override;
  void attachToXform(KvGiXform* node) override;
  KvGiConveyorGeometry& geometry() override;
  void setTranslation(const KvGeVector3d& translation) override { assignTranslation(translation); }
  void assignTranslation(const KvGeVector3d& translation) override;
  const KvGeVector3d& translation() const override { return t_; }
  bool isActive() const { return active_; }

  // While it serves a transform node, its sides are that node's.
  void attachSource(KvGiConveyorOutput& source) override;
  void detachSource(KvGiConveyorOutput& source) override;
  void attachDestination(KvGiConveyorGeometry& destination) override;
  KvGiConveyorGeometry& destination() const override;

  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t firstSegment,
                 uint32_t endSegment) override;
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
                 const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                 const KvGiVertexData* vertexData) override;
  void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t* pointTypes,
                       const KvGiFaceData* faceData) override;
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d* extrusion) override;
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d* extrusion) override;
  void circleProc2(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, const KvGeVector3d* extrusion) override;
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d* extrusion) override;
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                   const KvGeVector3d* extrusion) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void textProc2(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion, const KvGePoint3d* extents) override;
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion) override;
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* metafile, bool dependsOnViewport,
                    bool dependsOnLayers) override;
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void* queryProc() override { return destination().queryProc(); }
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override;
  void pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) override;
  void edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform) override;

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  const KvGePoint3d* moved(int32_t count, const KvGePoint3d* points);

  bool active_ = false;
  KvGeVector3d t_;
  KvGiXform* owner_ = nullptr;
  std::vector<KvGePoint3d> points_;
};
