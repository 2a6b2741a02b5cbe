// How modeller entities draw: the modeller draws the body through the B-rep renderer, while a
// grabber between it and the drawing records the isolines it draws as wires, so that the next
// drawing replays them without the modeller (and a drawing whose data only a file gave, with no
// modeller to read them, still shows what the file stored).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiBrep.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvGiViewportIdSource.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The lock on a member of the entity (its modeller, the wire-curve modeller, the wire curves):
// only while several threads draw one drawing whose database keeps a mutex pool.
void lockMemberForDrawing(const KvDbModelerGeometryImpl& impl, const void* member,
                          std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl.database_ ? impl.database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(member, db->mutexPool_.get());
}

void lockModelerForDrawing(const KvDbModelerGeometryImpl& impl,
                           std::optional<KvMutexPoolLock>& lock) {
  lockMemberForDrawing(impl, &impl.modeler_, lock);
}

KvDbDatabase* drawDatabase(const KvGiCommonDraw* draw) {
  KvGiContext* context = draw ? draw->drawContext() : nullptr;
  return context ? context->database() : nullptr;
}

// Colour "none" and the index colour 257 leave the traits as they are.
void applyEntityColor(KvGiCommonDraw* draw, const KvDbEntity& self) {
  const KvCmEntityColor color = self.colorValue().entityColor();
  if (color.colorMethod() == KvCmEntityColor::kNone) return;
  if (color.isByACI() && color.indexValue() == KvCmEntityColor::kIndexNone) return;
  draw->traits().assignTrueColor(color);
}

void setDeviation(KvModelerGeometry& modeler, const KvDbDatabase* database) {
  if (database) modeler.setDrawDeviation(database->fetchFACETRES());
}

int32_t acisSaveAsMode(const KvDbDatabase* database) {
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host ? host->fetchAcisSaveAsMode() : 0;
}

int32_t acisProxyMode(const KvDbDatabase* database) {
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host ? host->fetchAcisProxyMode() : 1;
}

// The drawing of one regeneration kind: isolines (cached) and edges for standard display, a
// shaded mesh for the shaded kinds, a mesh or face outlines for explode and proxy graphics as the
// host's settings say, the isolines for extents without touching the cache.
void drawByRegenKind(KvDbModelerGeometryImpl& impl, KvModelerGeometry& m, KvGiWorldDraw* draw,
                     const KvDbDatabase* database, const KvDbEntity& self) {
  switch (draw->regenKind()) {
    case 2:
      impl.drawWires(draw, 2, true, false, self);
      break;
    case 3:
    case 4:
      setDeviation(m, database);
      m.drawWithRenderer(draw, 4, nullptr);
      break;
    case 5:
    case 6: {
      const int32_t mode =
          draw->regenKind() == 5 ? acisSaveAsMode(database) : acisProxyMode(database);
      if (database && mode == 0) {
        setDeviation(m, database);
        m.drawWithRenderer(draw, 4, nullptr);
      } else {
        impl.drawWires(draw, 8, true, false, self);
      }
      break;
    }
    case 7:
      impl.drawWires(draw, 2, true, true, self);
      break;
    default:
      break;
  }
}

KvGeVector3d unit(const KvGeVector3d& v) {
  const double length = v.length();
  return length > 0.0 ? v * (1.0 / length) : v;
}

// Wires keep colour indices, the form DWG files hold them in.
KvCmEntityColor wireColor(int32_t index) {
  KvCmEntityColor color;
  color.assignColorIndex(int16_t(
      index >= 0 && index <= KvCmEntityColor::kIndexNone ? index : KvCmEntityColor::kIndexByLayer));
  return color;
}

// Forwards the traits unchanged, remembering the selection marker the wires are keyed by.
class WireTraitsGrabber : public KvGiSubEntityTraits {
 public:
  explicit WireTraitsGrabber(KvGiSubEntityTraits& traits) : t_(traits) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  void assignColorIndex(int16_t index) override { t_.assignColorIndex(index); }
  void assignTrueColor(const KvCmEntityColor& color) override { t_.assignTrueColor(color); }
  void assignLayer(KvGiObjectId layer) override { t_.assignLayer(layer); }
  void assignLineType(KvGiObjectId lineType) override { t_.assignLineType(lineType); }
  void assignSelectionMarker(intptr_t marker) override {
    marker_ = marker;
    t_.assignSelectionMarker(marker);
  }
  void assignFillType(int32_t fillType) override { t_.assignFillType(fillType); }
  void assignFillPlane(const KvGeVector3d* normal) override { t_.assignFillPlane(normal); }
  void assignLineWeight(int32_t weight) override { t_.assignLineWeight(weight); }
  void assignLineTypeScale(double scale) override { t_.assignLineTypeScale(scale); }
  void assignThickness(double thickness) override { t_.assignThickness(thickness); }
  void assignPlotStyle(int32_t type, KvGiObjectId id) override { t_.assignPlotStyle(type, id); }
  void assignMaterial(KvGiObjectId material) override { t_.assignMaterial(material); }
  void assignMapper(const KvGiMapper* mapper) override { t_.assignMapper(mapper); }
  void assignVisualStyle(KvGiObjectId style) override { t_.assignVisualStyle(style); }
  void assignTransparency(const KvCmTransparency& value) override { t_.assignTransparency(value); }
  void assignDrawFlags(uint32_t flags) override { t_.assignDrawFlags(flags); }
  void assignLockFlags(uint32_t flags) override { t_.assignLockFlags(flags); }
  void assignSelectionGeom(bool on) override { t_.assignSelectionGeom(on); }
  void assignShadowFlags(uint32_t flags) override { t_.assignShadowFlags(flags); }
  void assignSectionable(bool on) override { t_.assignSectionable(on); }
  void assignSelectionFlags(uint8_t flags) override { t_.assignSelectionFlags(flags); }
  void assignSecondaryTrueColor(const KvCmEntityColor& color) override {
    t_.assignSecondaryTrueColor(color);
  }
  int16_t getColorIndex() const override { return t_.getColorIndex(); }
  KvCmEntityColor getTrueColor() const override { return t_.getTrueColor(); }
  KvGiObjectId getLayer() const override { return t_.getLayer(); }
  KvGiObjectId getLineType() const override { return t_.getLineType(); }
  int32_t getFillType() const override { return t_.getFillType(); }
  bool getFillPlane(KvGeVector3d& normal) const override { return t_.getFillPlane(normal); }
  int32_t getLineWeight() const override { return t_.getLineWeight(); }
  double getLineTypeScale() const override { return t_.getLineTypeScale(); }
  double getThickness() const override { return t_.getThickness(); }
  int32_t getPlotStyleType() const override { return t_.getPlotStyleType(); }
  KvGiObjectId getPlotStyleId() const override { return t_.getPlotStyleId(); }
  KvGiObjectId getMaterial() const override { return t_.getMaterial(); }
  const KvGiMapper* getMapper() const override { return t_.getMapper(); }
  KvGiObjectId getVisualStyle() const override { return t_.getVisualStyle(); }
  KvCmTransparency getTransparency() const override { return t_.getTransparency(); }
  uint32_t getDrawFlags() const override { return t_.getDrawFlags(); }
  uint32_t getLockFlags() const override { return t_.getLockFlags(); }
  bool getSelectionGeom() const override { return t_.getSelectionGeom(); }
  uint32_t getShadowFlags() const override { return t_.getShadowFlags(); }
  bool getSectionable() const override { return t_.getSectionable(); }
  uint8_t getSelectionFlags() const override { return t_.getSelectionFlags(); }
  KvCmEntityColor getSecondaryTrueColor() const override { return t_.getSecondaryTrueColor(); }

  intptr_t marker() const { return marker_; }

 private:
  KvGiSubEntityTraits& t_;
  intptr_t marker_ = 0;
};

// Forwards every primitive to the drawing and records a wire for circles, arcs, polylines and
// NURBS curves. G is the world or the viewport geometry; the two grabbers below add the
// primitives only one of them has.
template <class G>
class WireGeometryGrabberBase : public G {
 public:
  WireGeometryGrabberBase(G& geometry, WireTraitsGrabber& traits, std::vector<wrWire>& wires)
      : g_(geometry), traits_(traits), wires_(wires) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  KvGeMatrix3d modelToWorldMatrix() const override { return g_.modelToWorldMatrix(); }
  KvGeMatrix3d worldToModelMatrix() const override { return g_.worldToModelMatrix(); }
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override { g_.pushTransformMatrix(matrix); }
  void pushTransformNormal(const KvGeVector3d& normal) override { g_.pushTransformNormal(normal); }
  void popTransform() override { g_.popTransform(); }

  void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3) override {
    record(2, {p1, p2, p3});
    g_.emitCircleThroughPoints(p1, p2, p3);
  }
  void emitCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) override {
    // Three points of the circle at -pi, -pi/3 and pi/3 of its arbitrary-axis frame.
    const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(normal);
    const KvGeVector3d x = unit(frame.axisX()) * radius;
    const KvGeVector3d y = unit(frame.axisY()) * radius;
    std::vector<KvGePoint3d> points;
    for (double angle : {-kPi, -kPi / 3.0, kPi / 3.0})
      points.push_back(center + x * std::cos(angle) + y * std::sin(angle));
    record(2, std::move(points));
    g_.emitCircle(center, radius, normal);
  }
  void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                            int32_t arcType) override {
    record(3, {p1, p2, p3});
    g_.emitArcThroughPoints(p1, p2, p3, arcType);
  }
  void emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
               const KvGeVector3d& startVector, double sweepAngle, int32_t arcType) override {
    const KvGeVector3d start = unit(startVector) * radius;
    const KvGeVector3d axis = unit(normal);
    const KvGePoint3d first = center + start;
    const KvGePoint3d middle =
        center +
        KvGeMatrix3d::transformVector(KvGeMatrix3d::rotationMatrix(sweepAngle / 2.0, axis), start);
    const KvGePoint3d last = center + KvGeMatrix3d::transformVector(
                                          KvGeMatrix3d::rotationMatrix(sweepAngle, axis), start);
    record(3, {first, middle, last});
    g_.emitArc(center, radius, normal, startVector, sweepAngle, arcType);
  }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t baseSelectionMarker) override {
    record(1, points && count > 0 ? std::vector<KvGePoint3d>(points, points + count)
                                  : std::vector<KvGePoint3d>());
    g_.emitPolyline(count, points, normal, baseSelectionMarker);
  }
  void emitPolygonNormal(int32_t count, const KvGePoint3d* points,
                         const KvGeVector3d* normal) override {
    g_.emitPolygonNormal(count, points, normal);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    g_.emitPolygon(count, points);
  }
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t end) override {
    g_.emitLwPolyline(polyline, first, end);
  }
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edges, const KvGiFaceData* faces,
                const KvGiVertexData* vertexData) override {
    g_.emitMesh(rows, columns, vertices, edges, faces, vertexData);
  }
  void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override {
    g_.emitShell(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData);
  }
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    g_.emitText(position, normal, direction, characters, length, raw, style);
  }
  void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                      const KvGeVector3d& direction, double height, double width, double oblique,
                      const KvChar* text) override {
    g_.emitTextScaled(position, normal, direction, height, width, oblique, text);
  }
  void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) override { g_.emitXline(p1, p2); }
  void emitRay(const KvGePoint3d& base, const KvGePoint3d& through) override {
    g_.emitRay(base, through);
  }
  void emitNurbs(const KvGeNurbCurve3d& curve) override {
    // The curve itself stays with the modeller (its edge or silhouette curves), not in the wire.
    record(4, {});
    g_.emitNurbs(curve);
  }
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                         int32_t arcType) override {
    g_.emitEllipticalArc(arc, endPoints, arcType);
  }
  bool drawNested(const KvGiDrawable* drawable) override { return g_.drawNested(drawable); }
  void pushClipRegionEx(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override {
    g_.pushClipRegionEx(boundary, extended);
  }
  void pushClipRegion(KvGiClipBoundary* boundary) override { g_.pushClipRegion(boundary); }
  void popClipRegion() override { g_.popClipRegion(); }
  void emitWorldLine(const KvGePoint3d points[2]) override { g_.emitWorldLine(points); }
  void emitImage(const KvGiPixelBlockBGRA32& image, const KvGePoint3d& origin,
                 const KvGeVector3d& u, const KvGeVector3d& v, int32_t mode) override {
    g_.emitImage(image, origin, u, v, mode);
  }
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) override { g_.emitEdgeLoop(curves); }
  const KvGiPathNode* currentPathNode() const override { return g_.currentPathNode(); }
  void emitPoints(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normals,
                  const intptr_t* markers) override {
    g_.emitPoints(count, points, normals, markers);
  }
  void emitPointsColored(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                         const KvGeVector3d* normals, const intptr_t* markers) override {
    g_.emitPointsColored(count, points, colors, normals, markers);
  }
  void emitPointSet(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                    const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                    const intptr_t* markers, int32_t pointSize) override {
    g_.emitPointSet(count, points, colors, transparencies, normals, markers, pointSize);
  }
  void emitPolygonSet(int32_t groupCount, const int32_t* positionCounts,
                      const KvGePoint3d* positions, const int32_t* vertexCounts,
                      const KvGePoint3d* vertices, const KvCmEntityColor* colors,
                      const void* reserved, const KvCmEntityColor* fillColors,
                      const KvCmTransparency* transparencies) override {
    g_.emitPolygonSet(groupCount, positionCounts, positions, vertexCounts, vertices, colors,
                      reserved, fillColors, transparencies);
  }
  void emitRowOfDots(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override {
    g_.emitRowOfDots(count, start, step);
  }
  void pointCloud(const KvGiPointCloud& cloud) override { g_.pointCloud(cloud); }

 protected:
  G& g_;

 private:
  void record(uint8_t kind, std::vector<KvGePoint3d> points) {
    wrWire wire;
    wire.kind = kind;
    // Integer division truncates toward zero, as the files' subentity numbers do.
    wire.subentity = int32_t((traits_.marker() - 1) / -4);
    const KvCmEntityColor color = traits_.getTrueColor();
    wire.color = color.indexValue();
    wire.points = std::move(points);
    wires_.push_back(std::move(wire));
  }

  WireTraitsGrabber& traits_;
  std::vector<wrWire>& wires_;
};

class WireWorldGeometryGrabber : public WireGeometryGrabberBase<KvGiWorldGeometry> {
 public:
  using WireGeometryGrabberBase::WireGeometryGrabberBase;
  void declareExtents(const KvGePoint3d corners[2]) override { g_.declareExtents(corners); }
  void markAttributesSegment() override { g_.markAttributesSegment(); }
  bool emitBrep(const KvGiBrep& brep) override { return g_.emitBrep(brep); }
};

class WireViewportGeometryGrabber : public WireGeometryGrabberBase<KvGiViewportGeometry> {
 public:
  using WireGeometryGrabberBase::WireGeometryGrabberBase;
  void emitPolylineEye(int32_t count, const KvGePoint3d* points) override {
    g_.emitPolylineEye(count, points);
  }
  void emitPolygonEye(int32_t count, const KvGePoint3d* points) override {
    g_.emitPolygonEye(count, points);
  }
  void emitPolylineDevice(int32_t count, const KvGePoint3d* points) override {
    g_.emitPolylineDevice(count, points);
  }
  void emitPolygonDevice(int32_t count, const KvGePoint3d* points) override {
    g_.emitPolygonDevice(count, points);
  }
  void emitImageDevice(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override {
    g_.emitImageDevice(origin, u, v, image, boundaryCount, boundary, transparency, brightness,
                       contrast, fade);
  }
  void emitMetafileDevice(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                          const KvGiMetafile* metafile, bool dependsOnViewport,
                          bool dependsOnLayers) override {
    g_.emitMetafileDevice(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
  }
  void emitOwnerDraw(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                     const KvGiDrawable* drawable, bool deviceAligned,
                     bool allowClipping) override {
    g_.emitOwnerDraw(origin, u, v, drawable, deviceAligned, allowClipping);
  }
};

// The drawing the modeller is handed while what it draws is recorded: D is the world or the
// viewport draw.
template <class D>
class WireDrawGrabberBase : public D {
 public:
  WireDrawGrabberBase(D& draw) : d_(draw), traits_(draw.traits()) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  int32_t regenKind() const override { return d_.regenKind(); }
  bool regenAborted() const override { return d_.regenAborted(); }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  bool whileDragging() const override { return d_.whileDragging(); }
  double deviationFor(int32_t type, const KvGePoint3d& point) const override {
    return d_.deviationFor(type, point);
  }
  uint32_t isolineCount() const override { return d_.isolineCount(); }
  KvGiContext* drawContext() const override { return d_.drawContext(); }
  const KvGiPathNode* currentPath() const override { return d_.currentPath(); }
  bool displaySilhouettes() const override { return d_.displaySilhouettes(); }

 protected:
  D& d_;
  mutable WireTraitsGrabber traits_;
};

class WireDrawGrabber : public WireDrawGrabberBase<KvGiWorldDraw> {
 public:
  WireDrawGrabber(KvGiWorldDraw& draw, std::vector<wrWire>& wires)
      : WireDrawGrabberBase(draw), geometry_(draw.worldGeometry(), traits_, wires) {}
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  KvGiWorldGeometry& worldGeometry() const override { return geometry_; }

 private:
  mutable WireWorldGeometryGrabber geometry_;
};

class WireViewportDrawGrabber : public WireDrawGrabberBase<KvGiViewportDraw> {
 public:
  WireViewportDrawGrabber(KvGiViewportDraw& draw, std::vector<wrWire>& wires)
      : WireDrawGrabberBase(draw), geometry_(draw.viewportGeometry(), traits_, wires) {}
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  KvGiViewport& viewportInfo() const override { return d_.viewportInfo(); }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

 private:
  mutable WireViewportGeometryGrabber geometry_;
};

// The curves kind-4 wires index, taken from the wire-curve modeller on first use. A source that
// cannot give them leaves one null entry, so that it is not asked on every drawing.
void fillWireCurves(const KvDbModelerGeometryImpl& impl) {
  if (!impl.wireCurves_.isEmpty() || !impl.wireCurveSource_) return;
  std::optional<KvMutexPoolLock> sourceLock;
  lockMemberForDrawing(impl, &impl.wireCurveSource_, sourceLock);
  KvArray<std::shared_ptr<KvGeCurve3d>> curves;
  if (!impl.wireCurveSource_->getEdgeCurves(curves)) {
    curves = KvArray<std::shared_ptr<KvGeCurve3d>>();
    curves.append(nullptr);
  }
  impl.wireCurves_ = curves;
}

// A curve of the modeller drawn as what it is; curves of other kinds have no primitive here.
void emitWireCurve(KvGiGeometry& geometry, const KvGeCurve3d& curve) {
  // Curves are handles whose kind names their class.
  if (curve.kind() == kNurbCurve3d)
    geometry.emitNurbs(static_cast<const KvGeNurbCurve3d&>(curve));
  else if (curve.kind() == kEllipArc3d)
    geometry.emitEllipticalArc(static_cast<const KvGeEllipArc3d&>(curve), nullptr, 0);
}

void drawCurveWire(const KvDbModelerGeometryImpl& impl, KvGiGeometry& geometry,
                   const wrWire& wire, const KvArray<std::shared_ptr<KvGeCurve3d>>* curves) {
  if (!curves) {
    fillWireCurves(impl);
    curves = &impl.wireCurves_;
  }
  std::optional<KvMutexPoolLock> curvesLock;
  lockMemberForDrawing(impl, &impl.wireCurves_, curvesLock);
  if (wire.curveIndex < 0 || wire.curveIndex >= curves->length()) return;
  const std::shared_ptr<KvGeCurve3d>& curve = (*curves)[wire.curveIndex];
  if (!curve) return;
  if (wire.placement) {
    // The curve lies in the wire's axes; its own points carry the position.
    const wrWirePlacement& p = *wire.placement;
    KvGiTransformScope scope(geometry, KvGeMatrix3d().makeFromOriginAndAxes(
                                           KvGePoint3d(), p.xAxis, p.yAxis, p.zAxis));
    emitWireCurve(geometry, *curve);
  } else {
    emitWireCurve(geometry, *curve);
  }
}

// Replays recorded wires; the traits' colour is put back afterwards. Kind-4 wires index curves,
// the entity's wire curves unless the record brings its own.
void replayWires(const KvDbModelerGeometryImpl& impl, KvGiCommonDraw& draw,
                 const std::vector<wrWire>& wires,
                 const KvArray<std::shared_ptr<KvGeCurve3d>>* curves = nullptr) {
  KvGiSubEntityTraits& traits = draw.traits();
  KvGiGeometry& geometry = draw.anyGeometry();
  const KvCmEntityColor before = traits.getTrueColor();
  for (const wrWire& wire : wires) {
    traits.assignTrueColor(wireColor(wire.color));
    traits.assignSelectionMarker(wire.subentity < 0 ? 1 - 4 * intptr_t(wire.subentity) : 0);
    if (wire.kind == 4) {
      drawCurveWire(impl, geometry, wire, curves);
      continue;
    }
    const bool placed = wire.placement.has_value();
    if (placed) {
      const wrWirePlacement& p = *wire.placement;
      geometry.pushTransformMatrix(
          KvGeMatrix3d().makeFromOriginAndAxes(p.origin, p.xAxis, p.yAxis, p.zAxis));
    }
    const std::vector<KvGePoint3d>& points = wire.points;
    if (wire.kind == 1 && points.size() > 1)
      geometry.emitPolyline(int32_t(points.size()), points.data(), nullptr, -1);
    else if (wire.kind == 2 && points.size() == 3)
      geometry.emitCircleThroughPoints(points[0], points[1], points[2]);
    else if (wire.kind == 3 && points.size() == 3)
      geometry.emitArcThroughPoints(points[0], points[1], points[2], 0);
    if (placed) geometry.popTransform();
  }
  traits.assignTrueColor(before);
}

// The entity offered whole to a device that takes bodies: its handle comes from the modeller, and
// drawing it is the entity's own drawing by regeneration kind. It lives on the stack for one
// drawing, so its reference counting does nothing.
class KvGiBrepImpl : public KvGiBrep {
 public:
  KvGiBrepImpl(KvDbModelerGeometryImpl& impl, KvModelerGeometryPtr modeler, const KvDbEntity& self)
      : impl_(impl), modeler_(std::move(modeler)), self_(self) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  bool attachBrep(KvBrBrep& brep) const override {
    return modeler_ ? modeler_->attachBrep(brep) : false;
  }
  bool draw(KvGiWorldDraw* worldDraw) const override {
    if (worldDraw && modeler_)
      drawByRegenKind(impl_, *modeler_, worldDraw, drawDatabase(worldDraw), self_);
    return false;
  }
  KvDbDatabase* database() const override { return impl_.database_; }

 private:
  KvDbModelerGeometryImpl& impl_;
  KvModelerGeometryPtr modeler_;
  const KvDbEntity& self_;
};

}  // namespace

bool KvDbModelerGeometryImpl::worldDraw(KvGiWorldDraw* draw, const KvDbEntity& self) {
  if (!draw) return false;
  const KvModelerGeometryPtr m = modeler();
  if (!m) return false;
  std::optional<KvMutexPoolLock> lock;
  lockModelerForDrawing(*this, lock);
  KvDbDatabase* database = drawDatabase(draw);
  applyEntityColor(draw, self);
  if (database_ && !id_.isNull()) {
    // The entity is the one being drawn, open for read already: its materials and mappers are
    // what faces that name none of their own take.
    KvModelerMaterialMap map;
    if (kvdbBuildModelerMaterialMap(&self, &self, map) == eOk) m->setMaterialMap(&map);
  }
  KvGiBrepImpl brep(*this, m, self);
  if (draw->worldGeometry().emitBrep(brep)) return false;
  drawByRegenKind(*this, *m, draw, database, self);
  return false;
}

void KvDbModelerGeometryImpl::drawWires(KvGiWorldDraw* draw, int32_t rendererFlags, bool useCache,
                                        bool forExtents, const KvDbEntity& self) {
  const KvModelerGeometryPtr m = modeler();
  if (!m || !draw) return;
  const int32_t* counts = isolineCounts();
  int32_t isolines = 0;
  if (useCache) {
    if (drawingKind() == 16 && counts) {
      const int32_t u = forExtents && counts[0] < 5 ? 4 : counts[0];
      const int32_t v = forExtents && counts[1] < 5 ? 4 : counts[1];
      isolines = u + v;
    } else {
      isolines = int32_t(draw->isolineCount());
      if (forExtents && isolines < 4) isolines = 4;
    }
  }
  if (!useCache || !drawCachedWires(draw, isolines, self)) {
    if (!forExtents) {
      isolineCount_ = isolines;
      wires_.clear();
      wireTransform_ = KvGeMatrix3d();
      wiresVerified_ = false;
      WireDrawGrabber grabber(*draw, wires_);
      m->drawWithRenderer(&grabber, drawingKind(), counts);
      wires_.shrink_to_fit();
      KvGeMatrix3d transform;
      if (m->getTransformation(transform)) wireTransform_ = transform * wireTransform_;
    } else {
      // Extents are measured with at least four isolines each way, and the cache keeps what the
      // display drew.
      std::vector<wrWire> scratch;
      int32_t raised[2] = {4, 4};
      const int32_t* handed = counts;
      if (drawingKind() == 16 && counts) {
        raised[0] = counts[0] < 4 ? 4 : counts[0];
        raised[1] = counts[1] < 4 ? 4 : counts[1];
        handed = raised;
      }
      WireDrawGrabber grabber(*draw, scratch);
      m->drawWithRenderer(&grabber, drawingKind(), handed);
    }
  }
  m->drawWithRenderer(draw, rendererFlags, counts);
}

bool KvDbModelerGeometryImpl::drawCachedWires(KvGiWorldDraw* draw, int32_t isolines,
                                              const KvDbEntity& self) {
  if (isolineCount_ == -1) return false;
  if (wires_.empty()) return isolineCount_ == isolines;
  if (isolineCount_ != isolines) return false;
  if (!wiresVerified_) {
    // The wires carry one colour each and cannot show per-face colours.
    if (self.colorValue().entityColor().isByColor()) return false;
    const KvModelerGeometryPtr m = modeler();
    if (m && m->hasTrueColors()) return false;
    wiresVerified_ = true;
  }
  const bool transformed = !wireTransform_.isEqualTo(KvGeMatrix3d(), 1e-10);
  if (transformed) draw->worldGeometry().pushTransformMatrix(wireTransform_);
  replayWires(*this, *draw, wires_);
  if (transformed) draw->worldGeometry().popTransform();
  return true;
}

namespace {

// The record of the view a viewport drawing is made for: the viewport's own when the view names
// a viewport object, else the one record kept for views that name none.
wrSilhouette* silhouetteOfView(wrSilhouetteCache& cache, KvDbObjectId viewId) {
  if (!viewId.isNull()) return cache.findByView(viewId);
  for (wrSilhouette& record : cache)
    if (record.viewId.isNull()) return &record;
  return nullptr;
}

KvDbObjectId viewIdOf(const KvGiViewport& viewport) {
  return KvDbObjectId(kvgiViewportObjectId(viewport));
}

// Whether the view turns the model: the model-to-eye transform's axes, normalised, are other
// than the unit axes.
bool rotatesModel(const KvGeMatrix3d& modelToEye) {
  if (modelToEye.isEqualTo(KvGeMatrix3d(), 1e-10)) return false;
  KvGePoint3d origin;
  KvGeVector3d x, y, z;
  modelToEye.getOriginAndAxes(origin, x, y, z);
  const double tolerance = 1e-10;
  return (unit(x) - KvGeVector3d(1, 0, 0)).length() > tolerance ||
         (unit(y) - KvGeVector3d(0, 1, 0)).length() > tolerance ||
         (unit(z) - KvGeVector3d(0, 0, 1)).length() > tolerance;
}

// Sets the lineweight for the scope when one is given (-3 or more) and puts the previous back.
class LineweightScope {
 public:
  LineweightScope(KvGiSubEntityTraits& traits, int32_t lineweight) {
    if (lineweight < -3) return;
    traits_ = &traits;
    previous_ = traits.getLineWeight();
    traits.assignLineWeight(lineweight);
  }
  ~LineweightScope() {
    if (traits_) traits_->assignLineWeight(previous_);
  }
  LineweightScope(const LineweightScope&) = delete;
  LineweightScope& operator=(const LineweightScope&) = delete;

 private:
  KvGiSubEntityTraits* traits_ = nullptr;
  int32_t previous_ = 0;
};

}  // namespace

bool KvDbModelerGeometryImpl::replaySilhouettes(KvGiViewportDraw* draw, const KvDbEntity& self) {
  if (!draw) return false;
  const KvModelerGeometryPtr m = modeler();
  const KvGiViewport& viewport = draw->viewportInfo();
  wrSilhouette* record = silhouetteOfView(silhouettes_, viewIdOf(viewport));
  if (!record ||
      !record->matchesView(unit(viewport.viewDirection()), unit(viewport.upVector()),
                           viewport.isPerspective()))
    return false;
  if (!record->verified) {
    // The wires carry one colour each and cannot show per-face colours.
    if (self.colorValue().entityColor().isByColor() || (m && m->hasTrueColors())) return false;
    record->verified = true;
  }
  const KvDbDatabase* database = drawDatabase(draw);
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  LineweightScope lineweight(draw->traits(), host ? host->silhouetteLineweight() : -4);
  const bool transformed = !record->matrix.isEqualTo(KvGeMatrix3d(), 1e-10);
  if (transformed) draw->anyGeometry().pushTransformMatrix(record->matrix);
  static const std::vector<wrWire> kNoWires;
  replayWires(*this, *draw, record->wires ? *record->wires : kNoWires,
              record->curves ? record->curves.get() : nullptr);
  if (transformed) draw->anyGeometry().popTransform();
  return true;
}

void KvDbModelerGeometryImpl::viewportDraw(KvGiViewportDraw* draw, const KvDbEntity& self) {
  if (!draw) return;
  const KvModelerGeometryPtr m = modeler();
  if (!m) return;
  const int32_t kind = draw->regenKind();
  const KvGiContext* context = draw->drawContext();
  const uint32_t contextFlags = context ? context->contextFlags() : 0;
  const bool shown = draw->displaySilhouettes() &&
                     (kind == 2 || (kind == 3 && (contextFlags & 0x1) == 0));
  if (!shown) return;
  std::optional<KvMutexPoolLock> lock;
  lockModelerForDrawing(*this, lock);
  KvDbDatabase* database = drawDatabase(draw);
  applyEntityColor(draw, self);
  setDeviation(*m, database);
  const KvGiViewport& viewport = draw->viewportInfo();
  const KvGeMatrix3d modelToEye = viewport.modelToEyeTransform();
  if (rotatesModel(modelToEye)) {
    // Silhouettes of a turned view are made for it alone and not kept.
    m->drawSilhouettes(draw);
    return;
  }
  silhouettes_.bindKeysToViews(database);
  if (replaySilhouettes(draw, self)) return;

  const KvDbObjectId viewId = viewIdOf(viewport);
  std::vector<wrWire> wires;
  {
    WireViewportDrawGrabber grabber(*draw, wires);
    m->drawSilhouettes(&grabber);
  }
  wrSilhouette* found = silhouetteOfView(silhouettes_, viewId);
  // A modeller that draws nothing here (data no modeller reads) would replace the viewport's
  // silhouettes, as the file gave them, by none.
  if (wires.empty() && found && found->wires && !found->wires->empty()) return;
  if (!found) {
    silhouettes_.append(wrSilhouette());
    found = &silhouettes_[silhouettes_.size() - 1];
  }
  wrSilhouette& record = *found;
  silhouettes_.noteChanged();
  record.verified = true;
  record.viewId = viewId;
  record.viewKey = 0;
  const KvGeVector3d direction = unit(viewport.viewDirection());
  record.first = KvGePoint3d(direction.x, direction.y, direction.z);
  record.second = KvGePoint3d();
  record.up = unit(viewport.upVector());
  record.perspective = viewport.isPerspective();
  record.markedForSaving = modelToEye.isEqualTo(KvGeMatrix3d(), 1e-10);
  KvGeMatrix3d transformation;
  record.matrix = m->getTransformation(transformation) ? transformation : KvGeMatrix3d();
  record.curves.reset();

  // The curves of the silhouette's kind-4 wires. They stay with the record: the entity's wire
  // curves are the ones the cached isolines index.
  KvArray<std::shared_ptr<KvGeCurve3d>> curves;
  {
    std::optional<KvMutexPoolLock> curvesLock;
    lockMemberForDrawing(*this, &wireCurves_, curvesLock);
    if (m->copySilhouetteCurves(curves) == eOk) {
      int32_t next = 0;
      for (wrWire& wire : wires)
        if (wire.kind == 4) wire.curveIndex = next++;
    } else {
      curves = KvArray<std::shared_ptr<KvGeCurve3d>>();
    }
  }
  bool handedOver = false;
  if (!curves.isEmpty() && wireCurveSource_) {
    // A wire-curve modeller that takes the curves files them with the silhouette. Clearing it
    // first would lose the curves the file gave it when it refuses them (as every modeller here
    // does), so it is asked as it is.
    std::optional<KvMutexPoolLock> sourceLock;
    lockMemberForDrawing(*this, &wireCurveSource_, sourceLock);
    handedOver = wireCurveSource_->unprovidedOperationBN(curves.length()) == eOk;
  }
  const bool indexesCurves =
      std::any_of(wires.begin(), wires.end(), [](const wrWire& w) { return w.kind == 4; });
  if (!curves.isEmpty())
    record.curves = std::make_shared<const KvArray<std::shared_ptr<KvGeCurve3d>>>(curves);
  // A file would give kind-4 wires the curves of another list: such a record is saved only
  // when its curves went with it.
  if (indexesCurves && !handedOver) record.markedForSaving = false;
  wires.shrink_to_fit();
  record.wires = std::move(wires);
}

void KvDbModelerGeometryImpl::drawForOlderVersion(KvGiWorldDraw* draw, int32_t version,
                                                  const KvDbEntity& self) {
  const KvModelerGeometryPtr m = modeler();
  if (!m || !draw) return;
  std::optional<KvMutexPoolLock> lock;
  lockModelerForDrawing(*this, lock);
  KvDbDatabase* database = drawDatabase(draw);
  applyEntityColor(draw, self);
  if (database && acisSaveAsMode(database) == 0) {
    setDeviation(*m, database);
    m->drawWithRenderer(draw, 4, nullptr);
    return;
  }
  drawWires(draw, 8, version > 16, false, self);
}

void KvDbModelerGeometryImpl::drawRegionEdges(KvGiWorldDraw* draw, const KvDbEntity& self) {
  const KvModelerGeometryPtr m = modeler();
  if (!m || !draw) return;
  std::optional<KvMutexPoolLock> lock;
  lockModelerForDrawing(*this, lock);
  applyEntityColor(draw, self);
  m->drawWithRenderer(draw, 8, nullptr);
}

namespace {

// Sets the draw flag for the drawing's duration, unless it is set already; put back on every
// way out.
class DrawFlagScope {
 public:
  DrawFlagScope(KvGiCommonDraw* draw, uint32_t flag) {
    if (!draw || !flag) return;
    traits_ = &draw->traits();
    previous_ = traits_->getDrawFlags();
    if (previous_ & flag)
      traits_ = nullptr;
    else
      traits_->assignDrawFlags(previous_ | flag);
  }
  ~DrawFlagScope() {
    if (traits_) traits_->assignDrawFlags(previous_);
  }
  DrawFlagScope(const DrawFlagScope&) = delete;
  DrawFlagScope& operator=(const DrawFlagScope&) = delete;

 private:
  KvGiSubEntityTraits* traits_ = nullptr;
  uint32_t previous_ = 0;
};

}  // namespace

bool kvdbModelerDrawWorld(const KvDbEntity& self, KvGiWorldDraw* draw, uint32_t drawFlag,
                          bool regionEdges) {
  self.requireOpenForRead();
  if (!draw) return true;
  KvDbModelerGeometryImpl* impl = KvDbModelerGeometryImpl::of(&self);
  DrawFlagScope scope(draw, drawFlag);
  if (regionEdges) {
    // Regions show their face outlines in standard display and draw nothing per viewport.
    if (draw->regenKind() == 2)
      impl->drawRegionEdges(draw, self);
    else
      impl->worldDraw(draw, self);
    return true;
  }
  return impl->worldDraw(draw, self);
}

void kvdbModelerDrawViewport(const KvDbEntity& self, KvGiViewportDraw* draw, uint32_t drawFlag) {
  self.requireOpenForRead();
  if (!draw) return;
  DrawFlagScope scope(draw, drawFlag);
  KvDbModelerGeometryImpl::of(&self)->viewportDraw(draw, self);
}

void kvdbModelerDrawForOlderVersion(const KvDbEntity& self, KvGiWorldDraw* draw, int32_t version,
                                    uint32_t drawFlag) {
  self.requireOpenForRead();
  if (!draw) return;
  DrawFlagScope scope(draw, drawFlag);
  KvDbModelerGeometryImpl::of(&self)->drawForOlderVersion(draw, version, self);
}
