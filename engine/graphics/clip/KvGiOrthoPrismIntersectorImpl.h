// The orthogonal prism intersector: a conveyor node that keeps the part of faceted geometry lying
// inside a prism, a closed boundary polygon in the x-y plane swept along z and optionally cut off
// below (z = lower) and above (z = upper). Shells are cut face by face into one new shell whose
// edge, face and vertex data follow the pieces (new vertices interpolated, cut edges invisible);
// meshes and other tessellated primitives arrive as triangles, each piece going on as a one-face
// shell; polygons the simplifier produces go on as polygons.
#ifndef KV_GI_ORTHO_PRISM_INTERSECTOR_IMPL_H
#define KV_GI_ORTHO_PRISM_INTERSECTOR_IMPL_H

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGiClipEnvironment.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"

class KvGiGeometryRecorder;

// The curve primitives the prism intersector records: (name, parameters, arguments).
// clang-format off
#define KVGI_PRISM_RECORDED_CURVES(X)                                                            \
  X(circleProc,                                                                                  \
    (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,                       \
     const KvGeVector3d* extrusion),                                                             \
    (center, radius, normal, extrusion))                                                         \
  X(circleProc2,                                                                                 \
    (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,                       \
     const KvGeVector3d& startVector, const KvGeVector3d* extrusion),                            \
    (center, radius, normal, startVector, extrusion))                                            \
  X(circle3ptProc,                                                                               \
    (const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,                        \
     const KvGeVector3d* extrusion),                                                             \
    (p1, p2, p3, extrusion))                                                                     \
  X(circArc3ptProc,                                                                              \
    (const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3, int32_t arcType,       \
     const KvGeVector3d* extrusion),                                                             \
    (p1, p2, p3, arcType, extrusion))                                                            \
  X(circArcProc,                                                                                 \
    (const KvGePoint3d& center, double radius, const KvGeVector3d& normal,                       \
     const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,                        \
     const KvGeVector3d* extrusion),                                                             \
    (center, radius, normal, startVector, sweepAngle, arcType, extrusion))                       \
  X(ellipArcProc,                                                                                \
    (const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,                   \
     const KvGeVector3d* extrusion),                                                             \
    (arc, endPoints, arcType, extrusion))                                                        \
  X(nurbsProc, (const KvGeNurbCurve3d& curve), (curve))
// clang-format on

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
  // (x0,y0) (x0,y1) (x1,y1) (x1,y0)), or a closed polygon. One point raises KvError
  // eInvalidInput. Sources are re-linked: through the node while it has a boundary or a limit,
  // else straight to the destination.
  void setBoundary(const KvArray<KvGePoint2d>& points);
  const KvArray<KvGePoint2d>& boundary() const { return boundary_; }
  // kNoLower / kNoUpper switch a limit off.
  void setLimits(double lower, double upper);
  // Boundary and limits at once; a limit whose flag is off is switched off.
  void setBoundary(const KvArray<KvGePoint2d>& points, bool clipLower, double lower,
                   bool clipUpper, double upper);
  void setBoundary(uint32_t count, const KvGePoint2d* points, bool clipLower, double lower,
                   bool clipUpper, double upper);
  // The points as given; each flag is true when its limit is on.
  void boundary(KvArray<KvGePoint2d>& points, bool& clipLower, double& lower, bool& clipUpper,
                double& upper) const;
  bool isActive() const { return env_.isActive(); }
  const KvGiClip::Environment& environment() const { return env_; }

  bool clippedFlag() const { return clipped_; }
  bool polylineClippedFlag() const { return polylineClipped_; }
  uint32_t resultFlags() const { return resultFlags_; }
  // The status word: bit value 8 once some geometry was clipped.
  // Stores the destination of the output side without re-pointing the sources.
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }
  int32_t clipStatus() const { return int32_t(resultFlags_); }
  void resetClipStatus() { resetClipState(); }
  void resetClipState();

  // Exact clipping of polylines (with their extrusion), construction lines and rays.
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t baseMarker) override;
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;

  // Curves are tessellated into a private recording through the clipping: when nothing of them
  // was clipped the curve itself goes on, otherwise the clipped recording is replayed.
#define KVGI_PRISM_RECORDED_CURVE(name, params, args) void name params override;
  KVGI_PRISM_RECORDED_CURVES(KVGI_PRISM_RECORDED_CURVE)
#undef KVGI_PRISM_RECORDED_CURVE

  // The pieces of one planar polygon inside the prism, appended to pieces; none when the
  // polygon has no plane (fewer than three distinct points, collinear, or not flat within 1e-8),
  // and none, marked clipped, when a corner is not finite or the corners are so far out that
  // the plane's normal overflows.
  // With both hole outputs given, a cut that keeps a hole of the polygon (a self-crossing one,
  // even-odd) and lies within the z limits comes back whole in them as shell vertices and a face
  // list with hole entries, and no piece is added.
  void clipPolygon(int32_t count, const KvGePoint3d* points, KvArray<KvArray<KvGePoint3d>>& pieces,
                   std::vector<KvGePoint3d>* holeVertices = nullptr,
                   std::vector<int32_t>* holeFaces = nullptr);
  // The shell cut to the slab between the limits (no boundary). False, with nothing emitted,
  // when the shell must be cut and has holes.
  bool clipShellByZRange(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiEdgeData* edgeData,
                         const KvGiFaceData* faceData, const KvGiVertexData* vertexData);

  // A planar polygon: the pieces inside go on as polygons when every edge of a piece runs along
  // an edge of the polygon, else as one-face shells whose edges made by the cut are invisible.
  // An extruded polygon is extruded by the simplifier first.
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  // The image goes on once per piece of its clip boundary (the whole image when it has none)
  // that lies inside the prism, with that piece as its boundary in pixels.
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;
  // Text is tessellated into the recording like a curve: unclipped it goes on as text (when it
  // made any geometry at all); clipped, its surviving geometry is replayed with the fill of
  // text: stroke (SHX) fonts unfilled up to render mode 2, other fonts filled as the drawing
  // context's text fill setting says.
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion) override;
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* metafile, bool dependsOnViewport,
                    bool dependsOnLayers) override;
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  // Classifies a bounding block against the prism: adds kSomeClipped when the prism cuts it,
  // kBlockOutside as well when nothing of it is inside; bits already set stay set.
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;
  static constexpr uint32_t kBlockOutside = 0x10;
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;

 protected:
  KvGiConveyorGeometry& target() override;
  // Triangles of meshes and other tessellated primitives: indices into the current vertex list.
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points,
                      const KvGeVector3d* normal) override;
  // Polylines the simplifier breaks primitives into (mesh and shell wires among them): the
  // stretches inside the prism go on as polylines.
  void polylineOut(int32_t count, const KvGePoint3d* points) override;

 private:
  // The line base + t direction kept for t from start (-max: open) on; open pieces stay open.
  void clipLine(const KvGePoint3d& base, const KvGeVector3d& direction, double start);
  void noteClipped(bool clipped);
  // Runs tessellate (the simplifier's handling) into the recorder, then passes the primitive on
  // unchanged (pass) or replays what survived the clipping.
  template <class Tessellate, class Pass>
  void recorded(Tessellate&& tessellate, Pass&& pass);
  void relink() { updateSources(); }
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
  bool polylineClipped_ = false;
  KvGiClip::Environment env_;
  KvArray<KvGePoint3d> runBuffer_;
  std::unique_ptr<KvGiGeometryRecorder> recorder_;
  // Set whenever geometry reaches the clipping; text that made none draws nothing. One mark for
  // lines, polylines, polygons and shells alike: text asks only whether any did.
  bool reached_ = false;
  // Set on every shell; read by the node's text handling.
  uint8_t shellMarker_ = 0;
};

#endif  // KV_GI_ORTHO_PRISM_INTERSECTOR_IMPL_H
