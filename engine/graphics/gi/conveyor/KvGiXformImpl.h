// The transform node: applies one 4x4 matrix to every primitive, keeping each primitive's kind
// where the matrix allows. The identity takes the node out of the chain; a pure translation goes
// to a translation node the transform node keeps.
#pragma once

#include <vector>

#include "KvGeEllipArc3d.h"
#include "KvGiConveyorNodes.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"

class KvGiXformImpl : public KvGiConveyorNodeImpl<KvGiXform>, public KvGiConveyorGeometry {
 public:
  // Transform classes.
  enum Kind : int32_t {
    kIdentity = 0,
    kSimilarity = 1,
    kNonUniform = 2,
    kSkew = 3,
    kDegenerate = 4,
    kTranslation = 5
  };

  KvGiXformImpl();
  ~KvGiXformImpl() override;

  void setTransform(const KvGeMatrix3d& matrix) override;
  void getTransform(KvGeMatrix3d& matrix) const override { matrix = m_; }
  void setFlatten(bool on) override { flatten_ = on; }
  bool isFlatten() const override { return flatten_; }
  const KvGeMatrix3d& matrix() const { return m_; }
  Kind kind() const { return kind_; }
  bool isMirrored() const { return mirrored_; }
  bool isPerspective() const { return perspective_; }
  double uniformScale() const { return scale_; }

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
  KvGePoint3d mapPoint(const KvGePoint3d& p) const;
  const KvGePoint3d* mapPoints(int32_t count, const KvGePoint3d* points, bool flatten);
  KvGeVector3d mapVector(const KvGeVector3d& v) const {
    return KvGeMatrix3d::transformVector(m_, v);
  }
  // Null when the mapped vector is exactly zero.
  const KvGeVector3d* mapExtrusion(const KvGeVector3d* e, KvGeVector3d& out) const;
  const KvGeVector3d* mapNormal(const KvGeVector3d* n, KvGeVector3d& out) const;
  // A curve sampled in model space and sent through this node's polyline entry, for perspective.
  void sampledOut(const KvGeCurve3d& curve, bool closed, const KvGeVector3d* normal,
                  const KvGeVector3d* extrusion);

  KvGeMatrix3d m_;
  double scale_ = 1.0;
  Kind kind_ = kIdentity;
  bool mirrored_ = false;
  bool perspective_ = false;
  bool axisAligned_ = true;
  bool flatten_ = false;
  std::vector<KvGePoint3d> points_;
  std::vector<KvGeVector3d> faceNormals_, vertexNormals_;
  std::vector<int32_t> faceList_;
  std::vector<int16_t> edgeColors_;
  std::vector<KvCmEntityColor> edgeTrueColors_;
  std::vector<KvGiObjectId> edgeLayers_, edgeLinetypes_;
  std::vector<intptr_t> edgeMarkers_;
  std::vector<uint8_t> edgeVisibility_;
  KvSmartPtr<KvGiXformOptimizer> optimizer_;
};
