// The two-way branch: every primitive goes to the first destination and then to the second. With
// only one destination set the node is bypassed.
#pragma once

#include "KvGiConveyorNodes.h"
#include "KvGiGeometrySimplifier.h"

class KvGiConveyorEmbranchmentImpl : public KvGiConveyorNodeImpl<KvGiConveyorEmbranchment>,
                                     public KvGiGeometrySimplifier {
 public:
  KvGiConveyorEmbranchmentImpl() : second_(*this) {}

  KvGiConveyorOutput& secondOutput() override { return second_; }
  bool hasDrawContextFlag(uint32_t mask) const override;
  void setDrawContext(KvGiConveyorContext* context) override;
  void setDeviation(const KvGiDeviation* deviation) override { setDeviationSource(deviation); }
  void setDeviationValues(const KvArray<double>& values) override {
    KvGiGeometrySimplifier::setDeviationValues(values);
  }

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
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;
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
  class SecondOutput : public KvGiConveyorOutput {
   public:
    explicit SecondOutput(KvGiConveyorEmbranchmentImpl& owner) : owner_(owner) {}
    void attachDestination(KvGiConveyorGeometry& destination) override {
      destination_ = &destination;
      owner_.updateSources();
    }
    KvGiConveyorGeometry& destination() const override { return *destination_; }

   private:
    KvGiConveyorEmbranchmentImpl& owner_;
    KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
  };
  KvGiConveyorGeometry& d1() { return *destination_; }
  KvGiConveyorGeometry& d2() { return second_.destination(); }

  SecondOutput second_;
};
