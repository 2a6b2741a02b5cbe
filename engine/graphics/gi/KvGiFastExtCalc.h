// The fast extents calculator: draws drawables for the box they cover, in world coordinates,
// without tessellating anything. Circles, arcs and elliptical arcs give their exact boxes, also
// under the model transforms the drawables push; NURBS curves give the box of their control
// points, which holds the curve; text gives the box the drawing context measures. Curves and
// text drawn with a thickness also cover their copy moved along their normal by it. A drawable
// that declares its extents ends its own measuring: what it draws afterwards is not looked at.
#ifndef KV_GI_FAST_EXT_CALC_H
#define KV_GI_FAST_EXT_CALC_H

#include <cstdint>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRxObject.h"

class KvGiContext;
class KvGiFastExtCalc;

namespace kvgi_fast_ext {

// The traits a drawable sets while it is measured; kept so that drawables that read back what
// they set (the draw flags, the fill type) behave as in any drawing.
class Traits : public KvGiSubEntityTraits {
 public:
  struct State {
    int16_t colorIndex = 0;
    KvCmEntityColor color;
    KvGiObjectId layer = nullptr;
    KvGiObjectId lineType = nullptr;
    int32_t fillType = 2;
    int32_t lineWeight = -3;
    double lineTypeScale = 1.0;
    double thickness = 0.0;
    uint32_t drawFlags = 0;
    KvGiFill* fill = nullptr;  // borrowed
  };

  void assignColorIndex(int16_t index) override { state.colorIndex = index; }
  void assignTrueColor(const KvCmEntityColor& color) override { state.color = color; }
  void assignLayer(KvGiObjectId layer) override { state.layer = layer; }
  void assignLineType(KvGiObjectId lineType) override { state.lineType = lineType; }
  void assignSelectionMarker(intptr_t) override {}
  void assignFillType(int32_t fillType) override { state.fillType = fillType; }
  void assignLineWeight(int32_t lineWeight) override { state.lineWeight = lineWeight; }
  void assignLineTypeScale(double scale) override { state.lineTypeScale = scale; }
  void assignThickness(double thickness) override { state.thickness = thickness; }
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  void assignDrawFlags(uint32_t flags) override { state.drawFlags = flags; }
  // Kept as given, with no reference and no comparison: the calculator only records traits.
  void assignFill(KvGiFill* fill) override { state.fill = fill; }
  KvGiFill* getFill() const override { return state.fill; }
  int16_t getColorIndex() const override { return state.colorIndex; }
  KvCmEntityColor getTrueColor() const override { return state.color; }
  KvGiObjectId getLayer() const override { return state.layer; }
  KvGiObjectId getLineType() const override { return state.lineType; }
  int32_t getFillType() const override { return state.fillType; }
  int32_t getLineWeight() const override { return state.lineWeight; }
  double getLineTypeScale() const override { return state.lineTypeScale; }
  double getThickness() const override { return state.thickness; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }
  uint32_t getDrawFlags() const override { return state.drawFlags; }

  State state;
};

// The primitives of both the world and the viewport drawing widen one box.
class Geometry {
 public:
  explicit Geometry(KvGiFastExtCalc& owner) : owner_(owner) {}

  KvGeMatrix3d modelToWorldMatrix() const;
  // Computed once per top of the stack.
  KvGeMatrix3d worldToModelMatrix() const;
  void pushTransformMatrix(const KvGeMatrix3d& matrix);
  void pushTransformNormal(const KvGeVector3d& normal);
  void popTransform();

  void addPoints(int32_t count, const KvGePoint3d* points);
  // The points and, with a thickness above 1e-10 in the traits, the points moved by it along
  // the normal.
  void addPointsWithThickness(int32_t count, const KvGePoint3d* points,
                              const KvGeVector3d& normal);
  double thickness() const;
  // Model points taken as world points (a world line, declared world extents).
  void addWorldPoint(const KvGePoint3d& point) {
    if (!closed()) box_.include(point);
  }
  // The arc c + cos t * a + sin t * b for t from 0 to sweep, in model coordinates; a sweep of a
  // full turn or more is the whole ellipse.
  void addArc(const KvGePoint3d& center, const KvGeVector3d& a, const KvGeVector3d& b,
              double sweep);
  // The arc and, with a thickness, the arc moved along a x b by it.
  void addArcWithThickness(const KvGePoint3d& center, const KvGeVector3d& a,
                           const KvGeVector3d& b, double sweep);
  // The circle or arc through the points with the traits' thickness along its normal; an arc of
  // kind 1 (a sector) also reaches its centre. Points on one line add themselves only.
  void addCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                              bool wholeCircle, int32_t arcType = 0);
  void addText(const KvGePoint3d& position, const KvGeVector3d& normal,
               const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
               const KvGiTextStyle* style);
  bool drawNested(const KvGiDrawable* drawable);

  const KvGeExtents3d& box() const { return box_; }
  // A ray or an infinite line was drawn (while the box was still open).
  void noteUnbounded() {
    if (!closed()) unbounded_ = true;
  }
  bool unbounded() const { return unbounded_; }
  void clear();
  KvGiFastExtCalc& owner() const { return owner_; }
  KvGiContext& context() const;
  // Nothing is added once the drawable being drawn has declared its extents.
  bool closed() const;

 private:
  struct Entry {
    KvGeMatrix3d toWorld;
    mutable KvGeMatrix3d toModel;
    mutable bool toModelKnown = false;
  };

  KvGiFastExtCalc& owner_;
  std::vector<Entry> stack_;
  KvGeExtents3d box_;
  bool unbounded_ = false;
};

// The face of that geometry each drawing hands out.
template <class Face>
class GeometryFace : public KvStaticRxObject<Face> {
 public:
  explicit GeometryFace(Geometry& geometry) : g_(geometry) {}

  KvGeMatrix3d modelToWorldMatrix() const override { return g_.modelToWorldMatrix(); }
  KvGeMatrix3d worldToModelMatrix() const override { return g_.worldToModelMatrix(); }
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override { g_.pushTransformMatrix(matrix); }
  void pushTransformNormal(const KvGeVector3d& normal) override { g_.pushTransformNormal(normal); }
  void popTransform() override { g_.popTransform(); }
  void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3) override {
    g_.addCircleThroughPoints(p1, p2, p3, true);
  }
  void emitCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) override;
  void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                            int32_t arcType) override;
  void emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
               const KvGeVector3d& startVector, double sweepAngle, int32_t arcType) override;
  // With a normal the thickness extrudes the points; without one it is ignored.
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t) override {
    if (normal)
      g_.addPointsWithThickness(count, points, *normal);
    else
      g_.addPoints(count, points);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    g_.addPoints(count, points);
  }
  // Line segments by their ends, arcs by their boxes, point segments by their vertex; then the
  // polyline's thickness along its normal.
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t firstSegment,
                      uint32_t endSegment) override;
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData*,
                const KvGiFaceData*, const KvGiVertexData*) override {
    if (rows > 0 && columns > 0) g_.addPoints(rows * columns, vertices);
  }
  // The vertices the face list names (vertices no face uses do not count).
  void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData*,
                 const KvGiVertexData*) override;
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    g_.addText(position, normal, direction, characters, length, raw, style);
  }
  void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                      const KvGeVector3d& direction, double height, double, double,
                      const KvChar*) override;
  // Unbounded: they have no extents, but the calculation remembers that it met one.
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override { g_.noteUnbounded(); }
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override { g_.noteUnbounded(); }
  void emitNurbs(const KvGeNurbCurve3d& curve) override;
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                         int32_t arcType) override;
  bool drawNested(const KvGiDrawable* drawable) override { return g_.drawNested(drawable); }
  void pushClipRegion(KvGiClipBoundary*) override {}
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d points[2]) override {
    g_.addWorldPoint(points[0]);
    g_.addWorldPoint(points[1]);
  }
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d& origin, const KvGeVector3d& u,
                 const KvGeVector3d& v, int32_t) override {
    const KvGePoint3d corners[4] = {origin, origin + u, origin + u + v, origin + v};
    g_.addPoints(4, corners);
  }
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) override;
  void emitRowOfDots(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override;

 protected:
  Geometry& g_;
};

class WorldGeometry : public GeometryFace<KvGiWorldGeometry> {
 public:
  using GeometryFace::GeometryFace;
  void declareExtents(const KvGePoint3d corners[2]) override;
};

// Eye and device coordinates depend on a view; the extents of a drawing do not.
class ViewportGeometry : public GeometryFace<KvGiViewportGeometry> {
 public:
  using GeometryFace::GeometryFace;
  void emitPolylineEye(int32_t, const KvGePoint3d*) override {}
  void emitPolygonEye(int32_t, const KvGePoint3d*) override {}
  void emitPolylineDevice(int32_t, const KvGePoint3d*) override {}
  void emitPolygonDevice(int32_t, const KvGePoint3d*) override {}
  void emitImageDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t, const KvGePoint2d*, bool, double, double,
                       double) override {}
  void emitMetafileDevice(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                          const KvGiMetafile*, bool, bool) override {}
};

template <class Draw>
class DrawOf : public KvStaticRxObject<Draw> {
 public:
  explicit DrawOf(KvGiFastExtCalc& owner) : owner_(owner) {}
  int32_t regenKind() const override;
  // A drawable that has declared its extents is told to stop drawing.
  bool regenAborted() const override;
  KvGiSubEntityTraits& traits() const override;
  KvGiGeometry& anyGeometry() const override;
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override;
  KvGiContext* drawContext() const override;
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }

 protected:
  KvGiFastExtCalc& owner_;
};

class WorldDraw : public DrawOf<KvGiWorldDraw> {
 public:
  using DrawOf::DrawOf;
  KvGiWorldGeometry& worldGeometry() const override;
};

class ViewportDraw : public DrawOf<KvGiViewportDraw> {
 public:
  using DrawOf::DrawOf;
  KvGiViewport& viewportInfo() const override;
  KvGiViewportGeometry& viewportGeometry() const override;
};

}  // namespace kvgi_fast_ext

class KvGiFastExtCalc {
 public:
  // The regeneration kind of an extents calculation: drawables that know their box cheaper than
  // their drawing declare it instead of drawing.
  static constexpr int32_t kRegenKind = 7;

  KvGiFastExtCalc();
  KvGiFastExtCalc(const KvGiFastExtCalc&) = delete;
  KvGiFastExtCalc& operator=(const KvGiFastExtCalc&) = delete;

  // The context the drawables are drawn in; null gives the shared neutral one.
  void bindContext(KvGiContext* context);
  KvGiContext& context() const { return *context_; }

  // Flags of a calculation.
  static constexpr uint8_t kExtentsGiven = 0x1;     // the drawable being drawn declared its box
  static constexpr uint8_t kShowTopHidden = 0x2;    // draw top-level drawables with bit 0x10
  static constexpr uint8_t kShowNestedHidden = 0x4; // and nested ones
  static constexpr uint8_t kStarted = 0x8;          // later drawables count as nested
  static constexpr uint8_t kViewportToo = 0x10;     // ask for the viewport drawing
  // The drawable attribute bit that hides a drawable from a calculation without the show flag.
  static constexpr uint32_t kHiddenAttribute = 0x10;

  // Lets the drawable set its traits and draw; its viewport drawing follows when its world
  // drawing answers that it is not complete (with kViewportToo, which a new calculator sets:
  // drawables that draw only through a viewport are measured in a plan view). The box grows by
  // what it draws. False when nothing was asked of the drawable.
  bool drawDrawable(const KvGiDrawable* drawable);
  bool drawNested(const KvGiDrawable* drawable) { return drawDrawable(drawable); }
  uint8_t flags() const { return flags_; }
  void setFlags(uint8_t flags) { flags_ = flags; }
  // The box of everything drawn so far; the empty box (invalid) when nothing was drawn.
  const KvGeExtents3d& extents() const { return geometry_.box(); }
  // Whether a ray or an infinite line was drawn, which the box cannot hold.
  bool drewUnbounded() const { return geometry_.unbounded(); }
  // Forgets what was drawn and every pushed transform.
  void clear() { geometry_.clear(); }

  KvGiWorldDraw& worldDraw() { return worldDraw_; }
  KvGiViewportDraw& viewportDraw() { return viewportDraw_; }
  KvGiGeometry& geometry() { return worldGeometry_; }

 private:
  friend class kvgi_fast_ext::Geometry;
  template <class Draw>
  friend class kvgi_fast_ext::DrawOf;
  friend class kvgi_fast_ext::WorldDraw;
  friend class kvgi_fast_ext::ViewportDraw;

  KvGiContext* context_;
  uint8_t flags_ = kShowTopHidden | kShowNestedHidden | kViewportToo;
  mutable KvStaticRxObject<kvgi_fast_ext::Traits> traits_;
  kvgi_fast_ext::Geometry geometry_;
  mutable kvgi_fast_ext::WorldGeometry worldGeometry_;
  mutable kvgi_fast_ext::ViewportGeometry viewportGeometry_;
  kvgi_fast_ext::WorldDraw worldDraw_;
  kvgi_fast_ext::ViewportDraw viewportDraw_;
};

#endif  // KV_GI_FAST_EXT_CALC_H
