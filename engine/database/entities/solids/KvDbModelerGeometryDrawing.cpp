// How modeller entities draw: the modeller draws the body through the B-rep renderer, while a
// grabber between it and the drawing records the isolines it draws as wires, so that the next
// drawing replays them without the modeller (and a drawing whose data only a file gave, with no
// modeller to read them, still shows what the file stored).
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
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The lock on the entity's modeller member: only while several threads draw one drawing whose
// database keeps a mutex pool.
void lockModelerForDrawing(const KvDbModelerGeometryImpl& impl,
                           std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl.database_ ? impl.database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(&impl.modeler_, db->mutexPool_.get());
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
// NURBS curves.
class WireGeometryGrabber : public KvGiWorldGeometry {
 public:
  WireGeometryGrabber(KvGiWorldGeometry& geometry, WireTraitsGrabber& traits,
                      std::vector<wrWire>& wires)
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
    // The curve itself stays with the modeller (its edge curves), not in the wire.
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
  void declareExtents(const KvGePoint3d corners[2]) override { g_.declareExtents(corners); }
  void markAttributesSegment() override { g_.markAttributesSegment(); }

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

  KvGiWorldGeometry& g_;
  WireTraitsGrabber& traits_;
  std::vector<wrWire>& wires_;
};

// The world drawing the modeller is handed while its isolines are recorded.
class WireDrawGrabber : public KvGiWorldDraw {
 public:
  WireDrawGrabber(KvGiWorldDraw& draw, std::vector<wrWire>& wires)
      : d_(draw), traits_(draw.traits()), geometry_(draw.worldGeometry(), traits_, wires) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  int32_t regenKind() const override { return d_.regenKind(); }
  bool regenAborted() const override { return d_.regenAborted(); }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override { return d_.whileDragging(); }
  double deviationFor(int32_t type, const KvGePoint3d& point) const override {
    return d_.deviationFor(type, point);
  }
  uint32_t isolineCount() const override { return d_.isolineCount(); }
  KvGiContext* drawContext() const override { return d_.drawContext(); }
  const KvGiPathNode* currentPath() const override { return d_.currentPath(); }
  bool displaySilhouettes() const override { return d_.displaySilhouettes(); }
  KvGiWorldGeometry& worldGeometry() const override { return geometry_; }

 private:
  KvGiWorldDraw& d_;
  mutable WireTraitsGrabber traits_;
  mutable WireGeometryGrabber geometry_;
};

// Replays recorded wires; the traits' colour is put back afterwards.
void replayWires(const KvDbModelerGeometryImpl& impl, KvGiCommonDraw& draw,
                 const std::vector<wrWire>& wires) {
  KvGiSubEntityTraits& traits = draw.traits();
  KvGiGeometry& geometry = draw.anyGeometry();
  const KvCmEntityColor before = traits.getTrueColor();
  for (const wrWire& wire : wires) {
    traits.assignTrueColor(wireColor(wire.color));
    traits.assignSelectionMarker(wire.subentity < 0 ? 1 - 4 * intptr_t(wire.subentity) : 0);
    const bool placed = wire.placement.has_value() && wire.kind != 4;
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
    // Kind 4 names a curve of the modeller's edge curves, which no drawing here fills in: such
    // wires show nothing until the modeller draws the body again.
    (void)impl;
    if (placed) geometry.popTransform();
  }
  traits.assignTrueColor(before);
}

}  // namespace

bool KvDbModelerGeometryImpl::worldDraw(KvGiWorldDraw* draw, const KvDbEntity& self) {
  if (!draw) return false;
  const KvModelerGeometryPtr m = modeler();
  if (!m) return false;
  std::optional<KvMutexPoolLock> lock;
  lockModelerForDrawing(*this, lock);
  KvDbDatabase* database = drawDatabase(draw);
  applyEntityColor(draw, self);
  switch (draw->regenKind()) {
    case 2:
      drawWires(draw, 2, true, false, self);
      break;
    case 3:
    case 4:
      setDeviation(*m, database);
      m->drawWithRenderer(draw, 4, nullptr);
      break;
    case 5:
    case 6: {
      const int32_t mode =
          draw->regenKind() == 5 ? acisSaveAsMode(database) : acisProxyMode(database);
      if (database && mode == 0) {
        setDeviation(*m, database);
        m->drawWithRenderer(draw, 4, nullptr);
      } else {
        drawWires(draw, 8, true, false, self);
      }
      break;
    }
    case 7:
      drawWires(draw, 2, true, true, self);
      break;
    default:
      break;
  }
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

void KvDbModelerGeometryImpl::viewportDraw(KvGiViewportDraw* draw, const KvDbEntity& self) {
  if (!draw) return;
  const KvModelerGeometryPtr m = modeler();
  if (!m) return;
  const int32_t kind = draw->regenKind();
  if ((kind != 2 && kind != 3) || !draw->displaySilhouettes()) return;
  std::optional<KvMutexPoolLock> lock;
  lockModelerForDrawing(*this, lock);
  KvDbDatabase* database = drawDatabase(draw);
  applyEntityColor(draw, self);
  setDeviation(*m, database);
  const KvGiViewport& viewport = draw->viewportInfo();
  const KvGeVector3d direction = unit(viewport.viewDirection());
  const KvGeVector3d up = unit(viewport.upVector());
  for (wrSilhouette& record : silhouettes_) {
    if (!record.wires || !record.matchesView(direction, up, false)) continue;
    if (!record.verified) {
      if (self.colorValue().entityColor().isByColor() || m->hasTrueColors()) break;
      record.verified = true;
    }
    const bool transformed = !record.matrix.isEqualTo(KvGeMatrix3d(), 1e-10);
    if (transformed) draw->anyGeometry().pushTransformMatrix(record.matrix);
    replayWires(*this, *draw, *record.wires);
    if (transformed) draw->anyGeometry().popTransform();
    return;
  }
  m->drawSilhouettes(draw);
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
