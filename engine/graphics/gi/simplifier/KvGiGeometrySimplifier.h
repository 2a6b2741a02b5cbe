// The conveyor geometry that breaks every primitive down into polylines, polygons, triangles and
// shells. Nodes derive from it and override the final outputs they care about (as a rule
// polylineOut, facePolygonOut and triangleOutByIndex); the decomposition of everything else is
// inherited. One simplifier belongs to one vectorizer and one thread.
#ifndef KV_GI_GEOMETRY_SIMPLIFIER_H
#define KV_GI_GEOMETRY_SIMPLIFIER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGePoint2d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiConveyorPrimitives.h"

class KvGiConveyorContext;
class KvGiDeviation;
class KvGiHatchPattern;
class KvGiMapperItemEntry;
class KvGiSubEntityTraits;
class KvGiTextStyle;

class KvGiGeometrySimplifier : public KvGiConveyorGeometry {
 public:
  // Bits of the flag word.
  static constexpr uint32_t kTextAsGeometry = 0x1;
  static constexpr uint32_t kFillModeOff = 0x2;
  static constexpr uint32_t kSilhouettesDownZ = 0x4;
  static constexpr uint32_t kEdgeVisible = 0x8;
  static constexpr uint32_t kEdgeSilhouette = 0x10;
  static constexpr uint32_t kFirstLoopTriangle = 0x20;
  static constexpr uint32_t kFirstLoopOther = 0x40;
  // Only the extents accumulator sets, clears and reads it.
  static constexpr uint32_t kArcSegmentMet = 0x80;

  // Draw-flag bits of the traits that the simplifier tests or sets.
  static constexpr uint32_t kDrawNoEdges = 0x8;
  static constexpr uint32_t kDrawFacesInWireframe = 0x10;
  static constexpr uint32_t kDrawContourFill = 0x8000;
  static constexpr uint32_t kDrawFillByType = 0x100000;
  static constexpr uint32_t kDrawPolygonPassing = 0x800000;
  static constexpr uint32_t kDrawNoHiddenEdges = 0x1000000;
  static constexpr uint32_t kDrawFillAlways = 0x2000000;

  // Nested drawing of shapes and text back into this simplifier stops here.
  KvGiGeometrySimplifier();
  ~KvGiGeometrySimplifier() override;
  KvGiGeometrySimplifier(const KvGiGeometrySimplifier&) = delete;
  KvGiGeometrySimplifier& operator=(const KvGiGeometrySimplifier&) = delete;

  // Binds the node; null unbinds it (render mode 0, no traits; the fill-mode bit stays).
  void attachDrawContext(KvGiConveyorContext* context);
  KvGiConveyorContext* drawContext() const { return context_; }
  KvGiSubEntityTraits* simplifierTraits() const { return traits_; }
  // The vertex list of the mesh or shell being simplified; borrowed.
  void setVertexList(int32_t count, const KvGePoint3d* vertices, const KvGiVertexData* vertexData);
  int32_t vertexCount() const { return vertexCount_; }
  const KvGePoint3d* vertexList() const { return vertices_; }
  void setDeviationSource(const KvGiDeviation* deviation) { deviationSource_ = deviation; }
  // Shares the array and forgets the source.
  void setDeviationValues(const KvArray<double>& values);
  // Type 0 circles and arcs, 1 other curves, 2 boundary curves. Raises eInvalidIndex without a
  // source when no value of that type is stored.
  double deviationFor(int32_t type, const KvGePoint3d& point) const;
  bool decideFill(bool& drawEdges, bool& secondaryColor) const;
  bool decideShellFill(bool& drawEdges, bool& secondaryColor) const;
  bool fillOnly() const;
  bool shellFillOnly() const;
  bool needsVertexNormals(const KvGiVertexData* vertexData) const;
  int32_t renderMode() const { return renderMode_; }
  void setRenderMode(int32_t mode) { renderMode_ = mode; }
  uint32_t simplifierFlags() const { return flags_; }
  void setSimplifierFlags(uint32_t flags) { flags_ = flags; }

  // --- conveyor geometry ---------------------------------------------------------------------
  // Unbounded lines and nested metafiles are not drawn.
  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES

  // --- the simplifier's own operations -------------------------------------------------------
  virtual bool wideSegmentHooksEnabled(uint32_t drawContextFlags) const;
  // Raises KvError eInvalidIndex (28) for an index not below the vertex count.
  virtual void polylineOutByIndex(int32_t count, const int32_t* indices);
  // The final polyline output; the base does nothing.
  virtual void polylineOut(int32_t count, const KvGePoint3d* points);
  // The final polygon output; the base makes a one-face shell of three or more points and a
  // polyline of fewer.
  virtual void facePolygonOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal);
  virtual void meshWiresOut(int32_t rows, int32_t columns, const KvGiEdgeData* edgeData,
                            const KvGiFaceData* faceData);
  virtual void meshFacesOut(int32_t rows, int32_t columns, const KvGiFaceData* faceData);
  // Two triangles: (0, 1, 2) and (3, 2, 1).
  virtual void quadOutByIndex(const int32_t indices[4], const KvGeVector3d* normal);
  virtual void shellFillOut(const KvGePoint3d* vertices, int32_t faceListSize,
                            const int32_t* faceList, const KvGiEdgeData* edgeData,
                            const KvGiFaceData* faceData);
  virtual void shellWiresOut(int32_t faceListSize, const int32_t* faceList,
                             const KvGiEdgeData* edgeData, const KvGiFaceData* faceData);
  virtual void shellFacesOut(int32_t faceListSize, const int32_t* faceList,
                             const KvGiEdgeData* edgeData, const KvGiFaceData* faceData);
  // One face: an outer loop and its holes.
  virtual void faceLoopsOut(int32_t faceListSize, const int32_t* faceList,
                            const KvGeVector3d* normal);
  virtual void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal);
  virtual void shellFacesOutLimited(int32_t faceListSize, const int32_t* faceList,
                                    const KvGiFaceData* faceData, int32_t maxFaceSize);
  // face is a count and that many vertex indices; edgeNumbers one per edge (-1: not a shell edge).
  virtual void polygonOutByIndex(const int32_t* face, const int32_t* edgeNumbers,
                                 const KvGeVector3d* normal);
  // A derived node may draw a constant-width arc itself; the base answers false.
  virtual bool wideArcOut(const KvGeEllipArc3d& arc, double width);
  // A derived node may draw a whole lightweight polyline of constant width itself, asked by
  // plineProc before it outlines one drawn flat, without a transform, from its first segment to
  // its last; the polyline is in its own plane coordinates. The base answers false.
  virtual bool takeConstantWidthPolyline(const KvGiPolyline& polyline, double width);
  virtual void imageTextureBegin(const KvGePoint3d& origin, const KvGeVector3d& u,
                                 const KvGeVector3d& v, const KvGiRasterImage* image,
                                 bool transparency, double brightness, double contrast,
                                 double fade);
  virtual void imageTextureEnd();
  // Hatches a shell's faces with the pattern, each dash a two-point polyline. Without a
  // graphics-system view (every drawing outside one, conversion among them) it answers false with
  // scale result 1.0, and the caller fills the faces solid. A face whose hatch would be denser on
  // screen than half covered, or that a perspective view sees at a grazing angle, is refused:
  // false, scale result 0.1, the later faces still hatched. A mapper entry of a planar or box
  // projection (3 or 4) places the dashes in its texture space.
  virtual bool generateShellFill(const KvSmartPtr<KvGiHatchPattern>& pattern, double& scaleResult,
                                 const KvGePoint3d* vertices, int32_t faceListSize,
                                 const int32_t* faceList, const KvGiFaceData* faceData,
                                 KvGiMapperItemEntry* mapper = nullptr);

 protected:
  // The common end of closed curves: filled polygon or polyline, the draw flags set back after.
  void closedCurveOut(KvArray<KvGePoint3d>& points, const KvGeVector3d* normal,
                      const KvGeVector3d* extrusion);
  void arcTypeClosure(int32_t arcType, const KvGePoint3d& center, KvArray<KvGePoint3d>& points,
                      const KvGeVector3d* normal, const KvGeVector3d* extrusion);
  void flushTraits() const;

  KvGiConveyorContext* context_ = nullptr;
  KvGiSubEntityTraits* traits_ = nullptr;
  intptr_t baseMarker_ = -1;
  uint32_t flags_ = kEdgeVisible;
  int32_t vertexCount_ = 0;
  const KvGePoint3d* vertices_ = nullptr;
  const KvGiVertexData* vertexData_ = nullptr;
  KvArray<KvGePoint2d> projectedPoints_;
  KvArray<KvGePoint3d> arcPoints_;
  KvArray<KvGePoint3d> indexedPoints_;
  // The flattened glyph contours: the vertex list of the shell they became, kept until the next
  // outline rebuilds them.
  std::vector<KvGePoint3d> glyphPoints_;
  const KvGiDeviation* deviationSource_ = nullptr;
  KvArray<double> deviationValues_;
  int32_t renderMode_ = 0;
  KvGeCircArc3d scratchArc_;
  KvGeEllipArc3d scratchEllipse_;
  // Depth of text and shapes drawn back into this simplifier by the drawing context.
  int32_t nestedTextDepth_ = 0;
  // Polygons being turned into one-face shells by the base facePolygonOut.
  int32_t facePolygonDepth_ = 0;
};

// Remembers the traits' lineweight, fill type and fill plane, applies other values, and sets
// the remembered ones back (also on the way out of an error when restore runs from a scope).
class KvGiFillTraitsSaver {
 public:
  KvGiFillTraitsSaver(KvGiConveyorContext* context, KvGiSubEntityTraits* traits,
                      int32_t defaultLineWeight, int32_t defaultFillType);
  void apply(int32_t lineWeight, int32_t fillType, const KvGeVector3d* planeNormal);
  void restore();
  int32_t savedFillType() const { return fillType_; }
  const KvGeVector3d* savedPlane() const { return hasPlane_ ? &plane_ : nullptr; }

 private:
  KvGiConveyorContext* context_;
  KvGiSubEntityTraits* traits_;
  int32_t lineWeight_;
  int32_t fillType_;
  KvGeVector3d plane_;
  bool hasPlane_ = false;
};

// Sets bit 0x1 (text being turned into geometry) of a flag word back to a saved state on
// restore: set when the saved bit is true, cleared otherwise. The word must outlive it.
class KvGiFlagBitRestorer {
 public:
  KvGiFlagBitRestorer(uint32_t& flags, bool savedBit) : flags_(flags), saved_(savedBit) {}
  void restore() {
    if (saved_)
      flags_ |= KvGiGeometrySimplifier::kTextAsGeometry;
    else
      flags_ &= ~KvGiGeometrySimplifier::kTextAsGeometry;
  }

 private:
  uint32_t& flags_;
  bool saved_;
};

// A shell whose face list can be walked safely: every count non-zero, every loop inside the
// list, every index in [0, vertexCount). Face lists come from drawing files.
bool kvgiShellFaceListIsValid(int32_t vertexCount, int32_t faceListSize, const int32_t* faceList);
// rows x columns vertices fit in 32 bits and both are positive.
bool kvgiMeshSizeIsValid(int32_t rows, int32_t columns);
// A raster image's outline in half-pixel-shifted pixel coordinates (the picture covers
// [0, width] x [0, height]) clipped to the picture when a point reaches more than half a pixel
// beyond it; u and v are the pixel steps in model space. Emptied when nothing of it is left.
void kvgiClipImageOutline(std::vector<KvGePoint2d>& loop, double width, double height,
                          const KvGeVector3d& u, const KvGeVector3d& v);
// One unit normal per vertex of a rows x columns mesh for smooth shading: the mean of the normals
// of the quads around the vertex, across the seam where the mesh closes on itself.
void kvgiMeshVertexNormals(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                           std::vector<KvGeVector3d>& normals);
// Segments of a cubic Bezier of a glyph outline at the deviation: from its turning angle and the
// radius that angle implies over the control polygon's length; 2 for nearly straight curves.
int32_t kvgiBezierSegmentCount(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3, double deviation);

// The colour a hatch drawn solid at pattern scale t takes: the colour tinted by t toward white
// (a colour not given by its components becomes the grey 1 - t).
KvCmEntityColor kvgiTintedColor(const KvCmEntityColor& color, double t);

#endif  // KV_GI_GEOMETRY_SIMPLIFIER_H
