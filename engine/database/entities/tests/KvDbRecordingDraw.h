// A world and viewport drawing that records the primitives an entity emits, in world
// coordinates (model transforms applied), for the tests of the entities' drawing.
#ifndef KV_DB_RECORDING_DRAW_H
#define KV_DB_RECORDING_DRAW_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGiViewport.h"

struct KvRecordedPrimitive {
  KvRecordedPrimitive(std::string k, std::vector<KvGePoint3d> p, double r, KvGeVector3d n, double s,
                      std::vector<int32_t> f)
      : kind(std::move(k)),
        points(std::move(p)),
        radius(r),
        normal(n),
        sweep(s),
        faces(std::move(f)) {}

  // "polyline", "circle", "arc", "mesh", "shell", "xline", "ray", "extents", "nurbs"
  std::string kind;
  std::vector<KvGePoint3d> points;
  double radius = 0.0;
  KvGeVector3d normal;
  double sweep = 0.0;
  std::vector<int32_t> faces;
  // Per edge of a mesh or shell: the selection markers and the visibility (each empty when the
  // edge data had none).
  std::vector<intptr_t> edgeMarkers;
  std::vector<int32_t> edgeVisibility;
  int32_t rows = 0;
  int32_t columns = 0;
  // The selection marker, true colour and fill type in force when it was drawn.
  intptr_t marker = 0;
  KvCmEntityColor color;
  int32_t fillType = 0;
  int32_t arcType = 0;
  // The subentity marker a polyline was given, and the traits' draw flags and selection-geometry
  // switch in force.
  intptr_t baseMarker = 0;
  uint32_t drawFlags = 0;
  bool selectionGeom = false;
  int32_t lineWeight = -3;
  // Of a shell: one entry per face of each face array given (empty when absent), and which
  // vertex arrays went along.
  std::vector<intptr_t> faceMarkers;
  std::vector<uint32_t> faceColors;
  std::vector<KvGiObjectId> faceMaterials;
  std::vector<uint32_t> faceTransparencies;
  // Of a mesh: one entry per cell when the face data give visibility (empty otherwise).
  std::vector<uint8_t> faceVisibility;
  bool vertexColors = false;
  bool vertexNormals = false;
  bool vertexMapping = false;
};

// A text as drawn, in world coordinates, with a copy of its style.
struct KvRecordedText {
  KvGePoint3d position;
  KvGeVector3d normal;
  KvGeVector3d direction;
  std::u16string characters;
  bool raw = false;
  std::optional<KvGiTextStyle> style;
  // The true colour and lineweight in force when it was drawn.
  KvCmEntityColor color;
  int32_t lineWeight = -3;
};

inline void kvRecordEdgeData(KvRecordedPrimitive& p, const KvGiEdgeData* edges, int32_t count) {
  if (!edges) return;
  if (edges->selectionMarkers())
    p.edgeMarkers.assign(edges->selectionMarkers(), edges->selectionMarkers() + count);
  if (edges->visibility())
    p.edgeVisibility.assign(edges->visibility(), edges->visibility() + count);
}

class KvRecordingGeometry : public KvGiViewportGeometry {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  KvGeMatrix3d modelToWorldMatrix() const override {
    return stack.empty() ? KvGeMatrix3d() : stack.back();
  }
  KvGeMatrix3d worldToModelMatrix() const override { return modelToWorldMatrix().inverted(); }
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override {
    stack.push_back(modelToWorldMatrix() * matrix);
  }
  void pushTransformNormal(const KvGeVector3d& normal) override {
    pushTransformMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal));
  }
  void popTransform() override { stack.pop_back(); }
  void emitCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) override {
    const KvGeMatrix3d m = modelToWorldMatrix();
    record({"circle", {m * center}, radius * m.axisX().length(), normal, 0, {}});
  }
  void emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
               const KvGeVector3d& start, double sweep, int32_t arcType) override {
    KvRecordedPrimitive p{"arc", {center, center + start * radius}, radius, normal, sweep, {}};
    p.arcType = arcType;
    record(p);
  }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t baseMarker) override {
    KvRecordedPrimitive p{"polyline", {}, 0, normal ? *normal : KvGeVector3d(), 0, {}};
    p.baseMarker = baseMarker;
    const KvGeMatrix3d m = modelToWorldMatrix();
    for (int32_t i = 0; i < count; ++i)
      p.points.push_back(m * points[i]);
    record(p);
  }
  void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3) override {
    if (!recordThroughPoints) return;
    const KvGeMatrix3d m = modelToWorldMatrix();
    record({"circle3", {m * p1, m * p2, m * p3}, 0, KvGeVector3d(), 0, {}});
  }
  void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                            int32_t) override {
    if (!recordThroughPoints) return;
    const KvGeMatrix3d m = modelToWorldMatrix();
    record({"arc3", {m * p1, m * p2, m * p3}, 0, KvGeVector3d(), 0, {}});
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    if (!recordPolygons) return;
    KvRecordedPrimitive p{"polygon", {}, 0, KvGeVector3d(), 0, {}};
    const KvGeMatrix3d m = modelToWorldMatrix();
    for (int32_t i = 0; i < count; ++i)
      p.points.push_back(m * points[i]);
    record(p);
  }
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edges, const KvGiFaceData* faceData,
                const KvGiVertexData*) override {
    KvRecordedPrimitive p{"mesh", {vertices, vertices + rows * columns}, 0, KvGeVector3d(), 0, {}};
    p.rows = rows;
    p.columns = columns;
    kvRecordEdgeData(p, edges, rows * (columns - 1) + columns * (rows - 1));
    const int32_t cells = std::max(rows - 1, 0) * std::max(columns - 1, 0);
    if (faceData && faceData->selectionMarkers)
      p.faceMarkers.assign(faceData->selectionMarkers, faceData->selectionMarkers + cells);
    if (faceData && faceData->visibility)
      p.faceVisibility.assign(faceData->visibility, faceData->visibility + cells);
    record(p);
  }
  void emitShell(int32_t count, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faceData,
                 const KvGiVertexData* vertexData) override {
    KvRecordedPrimitive p{"shell", {vertices, vertices + count}, 0, KvGeVector3d(), 0, {}};
    p.faces.assign(faceList, faceList + faceListSize);
    int32_t edgeCount = 0, faceCount = 0;
    for (int32_t at = 0; at < faceListSize; at += std::abs(faceList[at]) + 1) {
      edgeCount += std::abs(faceList[at]);
      if (faceList[at] > 0) ++faceCount;
    }
    kvRecordEdgeData(p, edges, edgeCount);
    if (faceData) {
      for (int32_t f = 0; f < faceCount; ++f) {
        if (faceData->selectionMarkers) p.faceMarkers.push_back(faceData->selectionMarkers[f]);
        if (faceData->trueColors) p.faceColors.push_back(faceData->trueColors[f].color());
        if (faceData->materials) p.faceMaterials.push_back(faceData->materials[f]);
        if (faceData->transparencies)
          p.faceTransparencies.push_back(faceData->transparencies[f].serializeOut());
      }
    }
    if (vertexData) {
      p.vertexColors = vertexData->trueColors != nullptr;
      p.vertexNormals = vertexData->normals != nullptr;
      p.vertexMapping = vertexData->mappingCoords != nullptr;
    }
    record(p);
  }
  // Texts are kept apart from the primitives, whose counts other drawings are checked by.
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    const KvGeMatrix3d m = modelToWorldMatrix();
    texts.push_back({m * position, KvGeMatrix3d::transformVector(m, normal),
                     KvGeMatrix3d::transformVector(m, direction),
                     std::u16string(characters, characters + std::max(length, 0)), raw,
                     style ? std::optional<KvGiTextStyle>(*style) : std::nullopt, color,
                     lineWeight});
  }
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) override {
    const KvGeMatrix3d m = modelToWorldMatrix();
    record({"xline", {m * p1, m * p2}, 0, KvGeVector3d(), 0, {}});
  }
  void emitRay(const KvGePoint3d& base, const KvGePoint3d& through) override {
    const KvGeMatrix3d m = modelToWorldMatrix();
    record({"ray", {m * base, m * through}, 0, KvGeVector3d(), 0, {}});
  }
  // Its end points, and the unit direction it leaves the end point in as the normal.
  void emitNurbs(const KvGeNurbCurve3d& curve) override {
    const KvGeMatrix3d m = modelToWorldMatrix();
    const KvArray<KvGeVector3d> d = curve.evaluate(curve.endParam(), 1);
    const KvGeVector3d out = d.length() > 1 ? KvGeMatrix3d::transformVector(m, d[1]) : KvGeVector3d();
    record({"nurbs",
            {m * curve.evalPoint(curve.startParam()), m * curve.evalPoint(curve.endParam())},
            0,
            out.isNotLongerThan(0.0) ? out : out.unitCopy(),
            0,
            {}});
  }
  // Its end points, major radius, normal and sweep.
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d*, int32_t) override {
    const KvGeMatrix3d m = modelToWorldMatrix();
    record({"ellipse",
            {m * arc.evalPoint(arc.startAng()), m * arc.evalPoint(arc.endAng())},
            arc.majorRadius(),
            KvGeMatrix3d::transformVector(m, arc.normal()),
            arc.endAng() - arc.startAng(),
            {}});
  }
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

  void record(KvRecordedPrimitive p) {
    p.marker = marker;
    p.color = color;
    p.fillType = fillType;
    p.drawFlags = drawFlags;
    p.selectionGeom = selectionGeom;
    p.lineWeight = lineWeight;
    primitives.push_back(std::move(p));
  }

  std::vector<KvGeMatrix3d> stack;
  std::vector<KvRecordedPrimitive> primitives;
  std::vector<KvRecordedText> texts;
  // The traits in force, stamped on each primitive recorded.
  intptr_t marker = 0;
  KvCmEntityColor color;
  int32_t fillType = 0;
  uint32_t drawFlags = 0;
  bool selectionGeom = false;
  int32_t lineWeight = -3;
  // Polygons, and circles and arcs through three points ("circle3", "arc3"), are recorded only
  // when asked for.
  bool recordPolygons = false;
  bool recordThroughPoints = false;
};

// World geometry over the same recorder.
class KvRecordingWorldGeometry : public KvGiWorldGeometry {
 public:
  explicit KvRecordingWorldGeometry(KvRecordingGeometry& r) : r_(r) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvGeMatrix3d modelToWorldMatrix() const override { return r_.modelToWorldMatrix(); }
  KvGeMatrix3d worldToModelMatrix() const override { return r_.worldToModelMatrix(); }
  void pushTransformMatrix(const KvGeMatrix3d& m) override { r_.pushTransformMatrix(m); }
  void pushTransformNormal(const KvGeVector3d& n) override { r_.pushTransformNormal(n); }
  void popTransform() override { r_.popTransform(); }
  void emitCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n) override {
    r_.emitCircle(c, r, n);
  }
  void emitArc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
               double sweep, int32_t t) override {
    r_.emitArc(c, r, n, s, sweep, t);
  }
  void emitPolyline(int32_t count, const KvGePoint3d* p, const KvGeVector3d* n,
                    intptr_t m) override {
    r_.emitPolyline(count, p, n, m);
  }
  void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3) override {
    r_.emitCircleThroughPoints(p1, p2, p3);
  }
  void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                            int32_t type) override {
    r_.emitArcThroughPoints(p1, p2, p3, type);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* p) override { r_.emitPolygon(count, p); }
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* d) override {
    r_.emitMesh(rows, columns, v, e, f, d);
  }
  void emitShell(int32_t count, const KvGePoint3d* v, int32_t size, const int32_t* list,
                 const KvGiEdgeData* e, const KvGiFaceData* f, const KvGiVertexData* d) override {
    r_.emitShell(count, v, size, list, e, f, d);
  }
  void emitText(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d,
                const KvChar* c, int32_t l, bool raw, const KvGiTextStyle* s) override {
    r_.emitText(p, n, d, c, l, raw, s);
  }
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) override { r_.emitXline(p1, p2); }
  void emitRay(const KvGePoint3d& p1, const KvGePoint3d& p2) override { r_.emitRay(p1, p2); }
  void emitNurbs(const KvGeNurbCurve3d& curve) override { r_.emitNurbs(curve); }
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends,
                         int32_t type) override {
    r_.emitEllipticalArc(arc, ends, type);
  }
  bool drawNested(const KvGiDrawable*) override { return false; }
  void pushClipRegion(KvGiClipBoundary*) override {}
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d[2]) override {}
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}
  void declareExtents(const KvGePoint3d corners[2]) override {
    r_.primitives.push_back({"extents", {corners[0], corners[1]}, 0, KvGeVector3d(), 0, {}});
  }

 private:
  KvRecordingGeometry& r_;
};

class KvRecordingTraits : public KvGiSubEntityTraits {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  void assignColorIndex(int16_t) override {}
  void assignTrueColor(const KvCmEntityColor& color) override {
    if (sink) sink->color = color;
  }
  void assignLayer(KvGiObjectId l) override { layer = l; }
  void assignLineType(KvGiObjectId l) override {
    lineType = l;
    lineTypeSet = true;
  }
  void assignSelectionMarker(intptr_t marker) override {
    markers.push_back(marker);
    if (sink) sink->marker = marker;
  }
  void assignFillType(int32_t fillType) override {
    if (sink) sink->fillType = fillType;
  }
  void assignLineWeight(int32_t w) override {
    lineWeight = w;
    if (sink) sink->lineWeight = w;
  }
  void assignLineTypeScale(double scale) override { lineTypeScale = scale; }
  void assignThickness(double) override {}
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  int16_t getColorIndex() const override { return 0; }
  KvCmEntityColor getTrueColor() const override {
    return sink ? sink->color : KvCmEntityColor();
  }
  KvGiObjectId getLayer() const override { return layer; }
  KvGiObjectId getLineType() const override { return lineType; }
  int32_t getFillType() const override { return 0; }
  int32_t getLineWeight() const override { return lineWeight; }
  double getLineTypeScale() const override { return lineTypeScale; }
  double getThickness() const override { return 0.0; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }
  void assignDrawFlags(uint32_t flags) override {
    drawFlags = flags;
    drawFlagsSeen |= flags;
    if (sink) sink->drawFlags = flags;
  }
  void assignSelectionGeom(bool on) override {
    selectionGeom = on;
    if (sink) sink->selectionGeom = on;
  }
  bool getSelectionGeom() const override { return selectionGeom; }
  uint32_t getDrawFlags() const override { return drawFlags; }
  uint32_t capabilityFlags() const override { return capabilities; }

  // The recorder that takes the marker, colour and fill type.
  KvRecordingGeometry* sink = nullptr;
  uint32_t drawFlags = 0;
  uint32_t drawFlagsSeen = 0;  // every flag set at some time
  bool selectionGeom = false;
  KvGiObjectId layer = nullptr;
  KvGiObjectId lineType = nullptr;
  bool lineTypeSet = false;
  int32_t lineWeight = -3;
  double lineTypeScale = 1.0;
  // Every selection marker assigned, in order.
  std::vector<intptr_t> markers;
  // What capabilityFlags answers.
  uint32_t capabilities = 3;
};

// The drawing of one regeneration kind without a draw context.
template <class Base>
class KvRecordingDrawOf : public Base {
 public:
  explicit KvRecordingDrawOf(int32_t kind) : kind_(kind) { traits_.sink = &geometry_; }
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  int32_t regenKind() const override { return kind_; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override { return dragging; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return isolines; }
  KvGiContext* drawContext() const override { return context; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return silhouettes; }

  std::vector<KvRecordedPrimitive>& primitives() { return geometry_.primitives; }
  std::vector<KvRecordedText>& texts() { return geometry_.texts; }
  const std::vector<intptr_t>& markers() const { return traits_.markers; }
  KvRecordingTraits& recordedTraits() { return traits_; }
  // What whileDragging answers.
  bool dragging = false;
  // What isolineCount and drawContext answer.
  uint32_t isolines = 4;
  KvGiContext* context = nullptr;
  bool silhouettes = false;

 protected:
  int32_t kind_;
  mutable KvRecordingTraits traits_;
  mutable KvRecordingGeometry geometry_;
};

class KvRecordingWorldDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  explicit KvRecordingWorldDraw(int32_t kind) : KvRecordingDrawOf(kind), world_(geometry_) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }

 private:
  mutable KvRecordingWorldGeometry world_;
};

// A plan view whose device height of 2 (-1 to 1) spans worldHeight units of the drawing.
class KvRecordingViewport : public KvGiViewport {
 public:
  explicit KvRecordingViewport(double worldHeight) : worldHeight_(worldHeight) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvGeVector3d viewDirection() const override { return direction; }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override {
    return KvGeMatrix3d().makeScale(worldHeight_ / 2.0);
  }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(-1.0, -1.0);
    upperRight = KvGePoint2d(1.0, 1.0);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(2.0 / worldHeight_, 2.0 / worldHeight_);
  }

  // What viewDirection answers; the matrices stay those of the plan view.
  KvGeVector3d direction{0.0, 0.0, 1.0};

 private:
  double worldHeight_;
};

class KvRecordingViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit KvRecordingViewportDraw(int32_t kind, double viewHeight = 100.0)
      : KvRecordingDrawOf(kind), viewport_(viewHeight) {}
  KvGiViewport& viewportInfo() const override { return viewport_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }
  void setViewDirection(const KvGeVector3d& direction) { viewport_.direction = direction; }

 private:
  mutable KvRecordingViewport viewport_;
};

#endif  // KV_DB_RECORDING_DRAW_H
