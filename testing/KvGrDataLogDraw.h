#ifndef KV_GR_DATA_LOG_DRAW_H
#define KV_GR_DATA_LOG_DRAW_H

// A world drawing that logs every primitive, model transform, clip boundary and traits change it
// receives, in the order received, as flat lists of numbers, for the tests of the proxy graphics
// recorder and player: the same log taken from an entity's own drawing and from its played
// graphics can be compared entry by entry. Nested drawables draw into the same log.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiMapper.h"
#include "KvGiPolyline.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGiViewport.h"
#include "KvString.h"

namespace kvgrdata_log {

struct Entry {
  std::string kind;
  std::vector<double> numbers;
  std::string text;
};

inline void addPoint(Entry& e, const KvGePoint3d& p) {
  e.numbers.insert(e.numbers.end(), {p.x, p.y, p.z});
}
inline void addVector(Entry& e, const KvGeVector3d& v) {
  e.numbers.insert(e.numbers.end(), {v.x, v.y, v.z});
}

// Entries equal in kind and text, numbers within the tolerance; the first difference as a text,
// empty when the logs agree.
inline std::string compareLogs(const std::vector<Entry>& a, const std::vector<Entry>& b,
                               double tolerance = 1e-9) {
  if (a.size() != b.size())
    return "entry counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string at = "entry " + std::to_string(i) + " (" + a[i].kind + "): ";
    if (a[i].kind != b[i].kind) return at + "kind " + b[i].kind;
    if (a[i].text != b[i].text) return at + "text '" + a[i].text + "' and '" + b[i].text + "'";
    if (a[i].numbers.size() != b[i].numbers.size()) return at + "number counts";
    for (size_t k = 0; k < a[i].numbers.size(); ++k)
      if (!(std::fabs(a[i].numbers[k] - b[i].numbers[k]) <= tolerance))
        return at + "number " + std::to_string(k) + ": " + std::to_string(a[i].numbers[k]) +
               " and " + std::to_string(b[i].numbers[k]);
  }
  return {};
}

// Only the geometry entries (no traits changes).
inline std::vector<Entry> geometryOf(const std::vector<Entry>& log) {
  std::vector<Entry> out;
  for (const Entry& e : log)
    if (e.kind.rfind("trait:", 0) != 0) out.push_back(e);
  return out;
}

class LogDraw;

class LogTraits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  explicit LogTraits(std::vector<Entry>& log) : log_(log) {}
  void assignColorIndex(int16_t v) override {
    data.trueColor.assignColorIndex(v);
    add("trait:color", double(v));
  }
  void assignTrueColor(const KvCmEntityColor& v) override {
    data.trueColor = v;
    add("trait:truecolor", double(v.color()));
  }
  void assignLayer(KvGiObjectId v) override {
    data.layer = v;
    add("trait:layer", 0.0, v);
  }
  void assignLineType(KvGiObjectId v) override {
    data.lineType = v;
    add("trait:linetype", 0.0, v);
  }
  void assignSelectionMarker(intptr_t v) override { add("trait:marker", double(v)); }
  void assignFillType(int32_t v) override {
    data.fillType = v;
    add("trait:filltype", double(v));
  }
  void assignLineWeight(int32_t v) override {
    data.lineWeight = v;
    add("trait:lineweight", double(v));
  }
  void assignLineTypeScale(double v) override {
    data.lineTypeScale = v;
    add("trait:ltscale", v);
  }
  void assignThickness(double v) override {
    data.thickness = v;
    add("trait:thickness", v);
  }
  void assignPlotStyle(int32_t type, KvGiObjectId id) override {
    data.plotStyleNameType = type;
    data.plotStyleId = id;
    add("trait:plotstyle", double(type), id);
  }
  void assignMaterial(KvGiObjectId v) override {
    data.material = v;
    add("trait:material", 0.0, v);
  }
  void assignMapper(const KvGiMapper* v) override {
    Entry e{"trait:mapper", {}, {}};
    if (v)
      e.numbers = {double(v->projection), double(v->uTiling), double(v->vTiling),
                   double(v->autoTransform), v->transform.entry[0][3]};
    log_.push_back(e);
  }
  void assignTransparency(const KvCmTransparency& v) override {
    add("trait:transparency", double(v.serializeOut()));
  }
  int16_t getColorIndex() const override { return data.trueColor.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return data.trueColor; }
  KvGiObjectId getLayer() const override { return data.layer; }
  KvGiObjectId getLineType() const override { return data.lineType; }
  int32_t getFillType() const override { return data.fillType; }
  int32_t getLineWeight() const override { return data.lineWeight; }
  double getLineTypeScale() const override { return data.lineTypeScale; }
  double getThickness() const override { return data.thickness; }
  int32_t getPlotStyleType() const override { return data.plotStyleNameType; }
  KvGiObjectId getPlotStyleId() const override { return data.plotStyleId; }
  KvGiObjectId getMaterial() const override { return data.material; }
  const KvGiMapper* getMapper() const override { return nullptr; }

  KvGiSubEntityTraitsData data;

 private:
  void add(const char* kind, double value, KvGiObjectId id = nullptr) {
    Entry e{kind, {value}, {}};
    // Ids by handle, so that logs of two drawings of one database compare.
    if (id) e.numbers.push_back(double(uint64_t(KvDbObjectId(id).handleValue())));
    log_.push_back(e);
  }
  std::vector<Entry>& log_;
};

// The primitives both geometries log, over the world or the viewport geometry interface.
template <class Base>
class LogGeometryOf : public KvStaticRxObject<Base> {
 public:
  LogGeometryOf(std::vector<Entry>& log, LogDraw& draw) : log_(log), draw_(draw) {}
  KvGeMatrix3d modelToWorldMatrix() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d worldToModelMatrix() const override { return KvGeMatrix3d(); }
  void pushTransformMatrix(const KvGeMatrix3d& m) override {
    Entry e{"push", {}, {}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) e.numbers.push_back(m.entry[r][c]);
    log_.push_back(e);
    ++depth;
  }
  void pushTransformNormal(const KvGeVector3d& n) override {
    pushTransformMatrix(KvGeMatrix3d::ocsToWcsMatrix(n));
  }
  void popTransform() override {
    log_.push_back({"pop", {}, {}});
    --depth;
  }
  void emitCircleThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b,
                               const KvGePoint3d& c) override {
    Entry e{"circle3", {}, {}};
    addPoint(e, a), addPoint(e, b), addPoint(e, c);
    log_.push_back(e);
  }
  void emitCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n) override {
    Entry e{"circle", {}, {}};
    addPoint(e, c), e.numbers.push_back(r), addVector(e, n);
    log_.push_back(e);
  }
  void emitArcThroughPoints(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                            int32_t type) override {
    Entry e{"arc3", {}, {}};
    addPoint(e, a), addPoint(e, b), addPoint(e, c), e.numbers.push_back(type);
    log_.push_back(e);
  }
  void emitArc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
               double sweep, int32_t type) override {
    Entry e{"arc", {}, {}};
    addPoint(e, c), e.numbers.push_back(r), addVector(e, n), addVector(e, s);
    e.numbers.push_back(sweep), e.numbers.push_back(type);
    log_.push_back(e);
  }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t) override {
    Entry e{normal ? "polyline+normal" : "polyline", {}, {}};
    for (int32_t i = 0; i < count; ++i) addPoint(e, points[i]);
    if (normal) addVector(e, *normal);
    log_.push_back(e);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    Entry e{"polygon", {}, {}};
    for (int32_t i = 0; i < count; ++i) addPoint(e, points[i]);
    log_.push_back(e);
  }
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t, uint32_t) override {
    Entry e{"lwpolyline", {}, {}};
    for (int32_t i = 0; i < polyline.vertexCount(); ++i) {
      KvGePoint2d p;
      polyline.point2dAt(i, p);
      e.numbers.insert(e.numbers.end(), {p.x, p.y, polyline.bulgeAt(i)});
    }
    log_.push_back(e);
  }
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* edges,
                const KvGiFaceData* faces, const KvGiVertexData*) override {
    Entry e{"mesh", {double(rows), double(columns)}, {}};
    for (int32_t i = 0; i < rows * columns; ++i) addPoint(e, v[i]);
    const int32_t edgeCount = columns * (rows - 1) + rows * (columns - 1);
    const int32_t faceCount = (rows - 1) * (columns - 1);
    addEdgesAndFaces(e, edgeCount, faceCount, edges, faces);
    log_.push_back(e);
  }
  void emitShell(int32_t count, const KvGePoint3d* v, int32_t size, const int32_t* faceList,
                 const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData*) override {
    Entry e{"shell", {double(count)}, {}};
    for (int32_t i = 0; i < count; ++i) addPoint(e, v[i]);
    int32_t edgeCount = 0, faceCount = 0;
    for (int32_t i = 0; i < size; i += std::abs(faceList[i]) + 1) {
      edgeCount += std::abs(faceList[i]);
      if (faceList[i] > 0) ++faceCount;
    }
    for (int32_t i = 0; i < size; ++i) e.numbers.push_back(faceList[i]);
    addEdgesAndFaces(e, edgeCount, faceCount, edges, faces);
    log_.push_back(e);
  }
  void emitText(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d,
                const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    Entry e{"text", {}, {}};
    addPoint(e, p), addVector(e, n), addVector(e, d), e.numbers.push_back(raw ? 1 : 0);
    if (style)
      e.numbers.insert(e.numbers.end(), {style->textHeight(), style->widthFactor(),
                                         style->slantAngle(), double(style->styleFlags() & 0x9E)});
    const KvString s = length < 0 ? KvString(characters) : KvString(characters, length);
    e.text = s.toAnsi();
    log_.push_back(e);
  }
  void emitTextScaled(const KvGePoint3d& p, const KvGeVector3d& n, const KvGeVector3d& d, double h,
                      double w, double oblique, const KvChar* string) override {
    Entry e{"simpletext", {}, {}};
    addPoint(e, p), addVector(e, n), addVector(e, d);
    e.numbers.insert(e.numbers.end(), {h, w, oblique});
    e.text = KvString(string).toAnsi();
    log_.push_back(e);
  }
  void emitXline(const KvGePoint3d& a, const KvGePoint3d& b) override {
    Entry e{"xline", {}, {}};
    addPoint(e, a), addPoint(e, b);
    log_.push_back(e);
  }
  void emitRay(const KvGePoint3d& a, const KvGePoint3d& b) override {
    Entry e{"ray", {}, {}};
    addPoint(e, a), addPoint(e, b);
    log_.push_back(e);
  }
  void emitNurbs(const KvGeNurbCurve3d&) override { log_.push_back({"nurbs", {}, {}}); }
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d*, int32_t type) override {
    Entry e{"ellipse", {}, {}};
    addPoint(e, arc.center()), addVector(e, arc.majorAxis()), addVector(e, arc.minorAxis());
    e.numbers.insert(e.numbers.end(), {arc.majorRadius(), arc.minorRadius(), arc.startAng(),
                                       arc.endAng(), double(type)});
    log_.push_back(e);
  }
  bool drawNested(const KvGiDrawable* drawable) override;
  void pushClipRegion(KvGiClipBoundary* b) override {
    Entry e{"pushclip", {}, {}};
    addVector(e, b->normal), addPoint(e, b->origin);
    for (const KvGePoint2d& p : b->points) e.numbers.insert(e.numbers.end(), {p.x, p.y});
    e.numbers.insert(e.numbers.end(),
                     {double(b->clipFront), double(b->clipBack), b->frontClipZ, b->backClipZ,
                      double(b->drawBoundary), b->clipSpaceTransform.entry[0][3],
                      b->inverseBlockTransform.entry[1][3]});
    log_.push_back(e);
  }
  void popClipRegion() override { log_.push_back({"popclip", {}, {}}); }
  void emitWorldLine(const KvGePoint3d points[2]) override {
    emitPolyline(2, points, nullptr, -1);
  }
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {
    log_.push_back({"image", {}, {}});
  }
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override { log_.push_back({"edgeloop", {}, {}}); }

  int32_t depth = 0;

 protected:
  static void addEdgesAndFaces(Entry& e, int32_t edgeCount, int32_t faceCount,
                               const KvGiEdgeData* edges, const KvGiFaceData* faces) {
    if (edges && edges->colors())
      for (int32_t i = 0; i < edgeCount; ++i) e.numbers.push_back(edges->colors()[i]);
    if (edges && edges->visibility())
      for (int32_t i = 0; i < edgeCount; ++i) e.numbers.push_back(edges->visibility()[i]);
    if (edges && edges->selectionMarkers())
      for (int32_t i = 0; i < edgeCount; ++i)
        e.numbers.push_back(double(edges->selectionMarkers()[i]));
    if (faces && faces->colors)
      for (int32_t i = 0; i < faceCount; ++i) e.numbers.push_back(faces->colors[i]);
    if (faces && faces->normals)
      for (int32_t i = 0; i < faceCount; ++i) addVector(e, faces->normals[i]);
    if (faces && faces->visibility)
      for (int32_t i = 0; i < faceCount; ++i) e.numbers.push_back(faces->visibility[i]);
  }

  std::vector<Entry>& log_;
  LogDraw& draw_;
};

class LogGeometry : public LogGeometryOf<KvGiWorldGeometry> {
 public:
  using LogGeometryOf::LogGeometryOf;
  void declareExtents(const KvGePoint3d corners[2]) override {
    Entry e{"extents", {}, {}};
    addPoint(e, corners[0]), addPoint(e, corners[1]);
    log_.push_back(e);
  }
};

// What an entity draws for a view, into the same log; eye and device coordinates are logged as
// their own kinds.
class LogViewportGeometry : public LogGeometryOf<KvGiViewportGeometry> {
 public:
  using LogGeometryOf::LogGeometryOf;
  void emitPolylineEye(int32_t count, const KvGePoint3d* points) override {
    logPoints("polyline:eye", count, points);
  }
  void emitPolygonEye(int32_t count, const KvGePoint3d* points) override {
    logPoints("polygon:eye", count, points);
  }
  void emitPolylineDevice(int32_t count, const KvGePoint3d* points) override {
    logPoints("polyline:device", count, points);
  }
  void emitPolygonDevice(int32_t count, const KvGePoint3d* points) override {
    logPoints("polygon:device", count, points);
  }
  void emitImageDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {
    log_.push_back({"image:device", {}, {}});
  }
  void emitMetafileDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                          const KvGiMetafile*, bool, bool) override {
    log_.push_back({"metafile:device", {}, {}});
  }

 private:
  void logPoints(const char* kind, int32_t count, const KvGePoint3d* points) {
    Entry e{kind, {}, {}};
    for (int32_t i = 0; i < count; ++i) addPoint(e, points[i]);
    log_.push_back(e);
  }
};

// A plan view of unit scale.
class LogViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return KvGeVector3d(0.0, 0.0, 1.0); }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(-1.0, -1.0);
    upperRight = KvGePoint2d(1.0, 1.0);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(1.0, 1.0);
  }
};

class LogViewportDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  LogViewportDraw(LogDraw& draw, std::vector<Entry>& log) : draw_(draw), geometry(log, draw) {}
  int32_t regenKind() const override;
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override;
  KvGiGeometry& anyGeometry() const override { return const_cast<LogViewportGeometry&>(geometry); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 0; }
  KvGiContext* drawContext() const override;
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiViewport& viewportInfo() const override { return const_cast<LogViewport&>(viewport); }
  KvGiViewportGeometry& viewportGeometry() const override {
    return const_cast<LogViewportGeometry&>(geometry);
  }

 private:
  LogDraw& draw_;

 public:
  LogViewportGeometry geometry;
  LogViewport viewport;
};

// The world drawing, with the viewport drawing of what answers that its world drawing is not
// complete (drawWhole draws an entity that way, as a vectorizer does).
class LogDraw : public KvStaticRxObject<KvGiWorldDraw> {
 public:
  explicit LogDraw(int32_t kind = 2, KvGiContext* context = nullptr)
      : traitsLog(log), geometry(log, *this), viewportDraw(*this, log), kind_(kind),
        context_(context) {}
  int32_t regenKind() const override { return kind_; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return const_cast<LogTraits&>(traitsLog); }
  KvGiGeometry& anyGeometry() const override { return const_cast<LogGeometry&>(geometry); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 0; }
  KvGiContext* drawContext() const override { return context_; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiWorldGeometry& worldGeometry() const override { return const_cast<LogGeometry&>(geometry); }

  // The world drawing, then the viewport drawing when the world drawing asks for it.
  bool drawWhole(const KvGiDrawable* drawable) {
    if (!drawable) return false;
    if (!drawable->drawWorld(this)) drawable->drawViewport(&viewportDraw);
    return true;
  }

  std::vector<Entry> log;
  LogTraits traitsLog;
  LogGeometry geometry;
  LogViewportDraw viewportDraw;

 private:
  int32_t kind_;
  KvGiContext* context_;
};

inline int32_t LogViewportDraw::regenKind() const { return draw_.regenKind(); }
inline KvGiSubEntityTraits& LogViewportDraw::traits() const { return draw_.traits(); }
inline KvGiContext* LogViewportDraw::drawContext() const { return draw_.drawContext(); }

template <class Base>
inline bool LogGeometryOf<Base>::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  drawable->applyTraits(&draw_.traitsLog);
  return drawable->drawWorld(&draw_);
}

}  // namespace kvgrdata_log

#endif  // KV_GR_DATA_LOG_DRAW_H
