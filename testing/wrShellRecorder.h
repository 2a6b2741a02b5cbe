// A recording receiver for the shells, edges and traits the shaded paths of the renderer hand to
// the graphics interface: every shell with its vertices, face list, face and vertex normals, edge
// visibilities and colours, face visibilities and fill values, and the traits in force when it
// went out (colour, material, mapper, fill, marker, draw flags), in call order; silhouette
// polylines likewise. Transforms pushed on the geometry are kept as a stack.
#ifndef WR_SHELL_RECORDER_H
#define WR_SHELL_RECORDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRxObject.h"

namespace wrtest {

// The traits as they stood when a primitive went out.
struct TraitsSnapshot {
  KvCmEntityColor color;
  KvGiObjectId material = nullptr;
  std::optional<KvGiMapper> mapper;
  KvGiFill* fill = nullptr;
  intptr_t marker = 0;
  uint32_t drawFlags = 0;
};

struct RecordedShell {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faceList;
  bool hasEdgeData = false;
  std::vector<uint8_t> edgeVisibility;  // as many as the triangles have edges
  std::vector<KvCmEntityColor> edgeColors;
  bool hasFaceData = false;
  std::vector<KvGeVector3d> faceNormals;  // one per triangle
  std::vector<uint8_t> faceVisibility;    // one per face-list entry
  std::vector<KvGePoint2d> fillA;         // one per face-list entry
  std::vector<KvGeVector2d> fillB;
  bool hasVertexData = false;
  std::vector<KvGeVector3d> vertexNormals;
  int32_t orientation = 0;
  KvGeMatrix3d modelToWorld;
  TraitsSnapshot traits;

  size_t triangleCount() const { return faceList.size() / 4; }
};

struct RecordedLine {
  KvGePoint3d from, to;
  TraitsSnapshot traits;
  KvGeMatrix3d modelToWorld;
};

class RecordingTraits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  void assignColorIndex(int16_t) override {}
  void assignTrueColor(const KvCmEntityColor& c) override {
    color = c;
    colorsAssigned.push_back(c);
  }
  void assignLayer(KvGiObjectId) override {}
  void assignLineType(KvGiObjectId) override {}
  void assignSelectionMarker(intptr_t m) override { marker = m; }
  void assignFillType(int32_t) override {}
  void assignLineWeight(int32_t) override {}
  void assignLineTypeScale(double) override {}
  void assignThickness(double) override {}
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId m) override { material = m; }
  void assignMapper(const KvGiMapper* m) override {
    if (m)
      mapper = *m;
    else
      mapper.reset();
  }
  void assignDrawFlags(uint32_t flags) override {
    drawFlags = flags;
    drawFlagsAssigned.push_back(flags);
  }
  void assignFill(KvGiFill* f) override { fill = f; }
  int16_t getColorIndex() const override { return 0; }
  KvCmEntityColor getTrueColor() const override { return color; }
  KvGiObjectId getLayer() const override { return nullptr; }
  KvGiObjectId getLineType() const override { return nullptr; }
  int32_t getFillType() const override { return 0; }
  int32_t getLineWeight() const override { return 0; }
  double getLineTypeScale() const override { return 1.0; }
  double getThickness() const override { return 0.0; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return material; }
  const KvGiMapper* getMapper() const override { return mapper ? &*mapper : nullptr; }
  uint32_t getDrawFlags() const override { return drawFlags; }
  KvGiFill* getFill() const override { return fill; }

  TraitsSnapshot snapshot() const { return {color, material, mapper, fill, marker, drawFlags}; }

  KvCmEntityColor color{0xC3000007};
  KvGiObjectId material = nullptr;
  std::optional<KvGiMapper> mapper;
  KvGiFill* fill = nullptr;
  intptr_t marker = 0;
  uint32_t drawFlags = 0;
  std::vector<KvCmEntityColor> colorsAssigned;
  std::vector<uint32_t> drawFlagsAssigned;
};

class RecordingGeometry : public KvStaticRxObject<KvGiViewportGeometry> {
 public:
  explicit RecordingGeometry(RecordingTraits& traits) : traits_(traits) {}

  KvGeMatrix3d modelToWorldMatrix() const override {
    KvGeMatrix3d m;
    for (const KvGeMatrix3d& pushed : stack)
      m = m * pushed;
    return m;
  }
  KvGeMatrix3d worldToModelMatrix() const override { return modelToWorldMatrix().inverted(); }
  void pushTransformMatrix(const KvGeMatrix3d& m) override {
    stack.push_back(m);
    ++pushes;
  }
  void pushTransformNormal(const KvGeVector3d&) override { stack.push_back(KvGeMatrix3d()); }
  void popTransform() override {
    if (!stack.empty()) stack.pop_back();
  }
  void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                               const KvGePoint3d&) override {}
  void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override {}
  void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                            int32_t) override {}
  void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
               int32_t) override {}
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t baseMarker) override {
    polylineCalls.push_back({count, normal != nullptr, baseMarker});
    if (count == 2)
      lines.push_back({points[0], points[1], traits_.snapshot(), modelToWorldMatrix()});
  }
  void emitPolygon(int32_t, const KvGePoint3d*) override {}
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                const KvGiVertexData*) override {}
  void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override {
    RecordedShell s;
    s.vertices.assign(vertices, vertices + vertexCount);
    s.faceList.assign(faceList, faceList + faceListSize);
    const size_t triangles = size_t(faceListSize) / 4;
    if (edgeData) {
      s.hasEdgeData = true;
      if (edgeData->visibility())
        s.edgeVisibility.assign(edgeData->visibility(), edgeData->visibility() + 3 * triangles);
      if (edgeData->trueColors())
        s.edgeColors.assign(edgeData->trueColors(), edgeData->trueColors() + 3 * triangles);
    }
    if (faceData) {
      s.hasFaceData = true;
      if (faceData->normals) s.faceNormals.assign(faceData->normals, faceData->normals + triangles);
      if (faceData->visibility)
        s.faceVisibility.assign(faceData->visibility, faceData->visibility + faceListSize);
      if (faceData->fillOrigins)
        s.fillA.assign(faceData->fillOrigins, faceData->fillOrigins + faceListSize);
      if (faceData->fillDirections)
        s.fillB.assign(faceData->fillDirections, faceData->fillDirections + faceListSize);
    }
    if (vertexData) {
      s.hasVertexData = true;
      if (vertexData->normals)
        s.vertexNormals.assign(vertexData->normals, vertexData->normals + vertexCount);
      s.orientation = vertexData->orientation;
    }
    s.modelToWorld = modelToWorldMatrix();
    s.traits = traits_.snapshot();
    shells.push_back(std::move(s));
  }
  void emitText(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override {}
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitNurbs(const KvGeNurbCurve3d&) override {}
  void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {}
  bool drawNested(const KvGiDrawable*) override { return false; }
  void pushClipRegion(KvGiClipBoundary*) override {}
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d[2]) override {}
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}
  void emitPolylineEye(int32_t, const KvGePoint3d*) override {}
  void emitPolygonEye(int32_t, const KvGePoint3d*) override {}
  void emitPolylineDevice(int32_t, const KvGePoint3d*) override {}
  void emitPolygonDevice(int32_t, const KvGePoint3d*) override {}
  void emitImageDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {}
  void emitMetafileDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                          const KvGiMetafile*, bool, bool) override {}

  struct PolylineCall {
    int32_t count;
    bool withNormal;
    intptr_t baseMarker;
  };
  std::vector<RecordedShell> shells;
  std::vector<RecordedLine> lines;
  std::vector<PolylineCall> polylineCalls;
  std::vector<KvGeMatrix3d> stack;
  int pushes = 0;

 private:
  RecordingTraits& traits_;
};

// A view looking along a fixed direction; the transforms are the identity.
class FixedViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return direction; }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(0, 0);
    upperRight = KvGePoint2d(1, 1);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(1, 1);
  }
  KvGeVector3d direction{0, 0, -1};
};

// A viewport draw (usable as any common draw) over the recording traits and geometry; its
// drawing context is null unless one is set.
class RecordingDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  RecordingDraw() : geometry(traitsRecord) {}
  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traitsRecord; }
  KvGiGeometry& anyGeometry() const override { return geometry; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.01; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return context; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return true; }
  KvGiViewport& viewportInfo() const override { return viewport; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry; }

  mutable RecordingTraits traitsRecord;
  mutable RecordingGeometry geometry;
  mutable FixedViewport viewport;
  KvGiContext* context = nullptr;
};

}  // namespace wrtest

#endif  // WR_SHELL_RECORDER_H
