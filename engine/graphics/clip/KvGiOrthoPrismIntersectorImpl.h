// The orthogonal prism intersector: a conveyor node that keeps the part of faceted geometry lying
// inside a prism, a closed boundary polygon in the x-y plane swept along z and optionally cut off
// below (z = lower) and above (z = upper). Shells are cut face by face into one new shell whose
// edge, face and vertex data follow the pieces (new vertices interpolated, cut edges invisible);
// meshes and other tessellated primitives arrive as triangles, each piece going on as a one-face
// shell; polygons the simplifier produces go on as polygons.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"

class KvGiOrthoPrismIntersectorImpl : public KvGiConveyorNodeImpl<KvGiOrthoPrismIntersector>,
                                      public KvGiGeometrySimplifier {
 public:
  // Result flag: some shell or polygon went on with part of it cut away.
  static constexpr uint32_t kSomeClipped = 0x8;
  static constexpr double kNoLower = -std::numeric_limits<double>::max();
  static constexpr double kNoUpper = std::numeric_limits<double>::max();

  KvGiOrthoPrismIntersectorImpl();
  ~KvGiOrthoPrismIntersectorImpl() override;

  void setDrawContext(KvGiConveyorContext* context) override;

  // The boundary: none (empty), a rectangle from two opposite corners (held as its four corners
  // (x0,y0) (x0,y1) (x1,y1) (x1,y0)), or a closed polygon.
  void setBoundary(const KvArray<KvGePoint2d>& points);
  const KvArray<KvGePoint2d>& boundary() const { return boundary_; }
  // kNoLower / kNoUpper switch a limit off.
  void setLimits(double lower, double upper);

  bool clippedFlag() const { return clipped_; }
  uint32_t resultFlags() const { return resultFlags_; }
  void resetClipState();

  // The pieces of one planar polygon inside the prism, appended to pieces; none when the
  // polygon has no plane (fewer than three distinct points, collinear, or not flat within 1e-8).
  void clipPolygon(int32_t count, const KvGePoint3d* points, KvArray<KvArray<KvGePoint3d>>& pieces);
  // The shell cut to the slab between the limits (no boundary). False, with nothing emitted,
  // when the shell must be cut and has holes.
  bool clipShellByZRange(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiEdgeData* edgeData,
                         const KvGiFaceData* faceData, const KvGiVertexData* vertexData);

  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;

 protected:
  KvGiConveyorGeometry& target() override { return *this; }
  // Triangles of meshes and other tessellated primitives: indices into the current vertex list.
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points,
                      const KvGeVector3d* normal) override;
  // Polylines the simplifier breaks primitives into (mesh and shell wires among them): the
  // stretches inside the prism go on as polylines.
  void polylineOut(int32_t count, const KvGePoint3d* points) override;

 private:
  bool hasLower() const { return lower_ != kNoLower; }
  bool hasUpper() const { return upper_ != kNoUpper; }
  void markClipped() { clipped_ = true; }
  // A face with holes or more than four corners (the face-list entries from `at` to `end`),
  // cut in its own plane; its faces, with hole entries, are appended to the output lists.
  void clipComplexFace(const KvGePoint3d* vertices, const int32_t* faceList, int32_t at,
                       int32_t end, const KvGeVector3d* faceNormal,
                       std::vector<KvGePoint3d>& outVertices, std::vector<int32_t>& outFaces);

  KvArray<KvGePoint2d> boundary_;
  double lower_ = kNoLower;
  double upper_ = kNoUpper;
  bool clipped_ = false;
  uint32_t resultFlags_ = 0;
  // Set on every shell; read by the node's text handling.
  uint8_t shellMarker_ = 0;
};
