#include "KvGiBaseVectorizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiContext.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvError.h"
#include "KvGiHatchPattern.h"
#include "KvGiLinetyper.h"
#include "KvGiRasterImage.h"
#include "KvGsInterfaces.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {

KvStaticRxObject<KvGiDummyContext<KvGiContext>>& sharedDefaultContext() {
  static KvStaticRxObject<KvGiDummyContext<KvGiContext>> context;
  return context;
}

template <class Interface>
KvSmartPtr<Interface> createByClass() {
  KvRxClass* c = Interface::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvRxObjectPtr made;
  try {
    made = c->newInstance();
  } catch (const KvError&) {
    kvThrowError(eNotInitializedYet);
  }
  if (!made) kvThrowError(eNotInitializedYet);
  return KvSmartPtr<Interface>::fromObject(made.get());
}

void setDefaultLayerRecord(KvGiLayerTraitsData& d) {
  d.assignColor(KvCmEntityColor(0xC3000007));
  d.assignLineWeight(-3);
  d.assignPlotStyle(3, nullptr);
  d.assignLineType(nullptr);
  d.assignMaterial(nullptr);
  d.assignTransparency(KvCmTransparency(0x020000FF));
}

}  // namespace

// --- faces -----------------------------------------------------------------------------------

class KvGiBaseVectorizer::TraitsFace : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  explicit TraitsFace(KvGiBaseVectorizer& v) : v_(v) {}
  KvRxObject* extensionFor(const KvRxClass* c) const override { return v_.faceExtension(c); }
  KvRxObject* ownExtension(const KvRxClass* c) const {
    return KvGiSubEntityTraits::extensionFor(c);
  }
  KvGiSubEntityTraitsData& d() const { return v_.set_; }
  void raise(uint32_t bit) { v_.markTraitsChanged(bit, true); }

  void assignColorIndex(int16_t index) override {
    v_.onTraitAssigned(0x1);
    if (d().trueColor.colorMethod() != KvCmEntityColor::kByColor &&
        d().trueColor.indexValue() == index)
      return;
    d().trueColor.assignColorIndex(index);
    raise(0x1);
  }
  void assignTrueColor(const KvCmEntityColor& color) override {
    v_.onTraitAssigned(0x1);
    if (d().trueColor == color) return;
    d().trueColor = color;
    raise(0x1);
  }
  void assignLayer(KvGiObjectId layer) override {
    v_.onTraitAssigned(0x2);
    if (d().layer == layer) return;
    d().assignLayer(layer);
    raise(0x2);
  }
  void assignLineType(KvGiObjectId lineType) override {
    v_.onTraitAssigned(0x4);
    if (d().lineType == lineType) return;
    d().lineType = lineType;
    raise(0x4);
  }
  void assignSelectionMarker(intptr_t marker) override {
    if (v_.flags_ & kInsideAttributes) return;
    if (marker == v_.marker_) {
      v_.markerToRestore_ = marker;
      return;
    }
    v_.swapSelectionMarker(marker);
  }
  void assignFillType(int32_t fillType) override {
    v_.onTraitAssigned(0x8);
    if (d().fillType == fillType) return;
    d().fillType = fillType;
    raise(0x8);
  }
  void assignFillPlane(const KvGeVector3d* normal) override {
    hasPlane_ = normal != nullptr;
    if (normal) plane_ = *normal;
  }
  void assignLineWeight(int32_t lineWeight) override {
    v_.onTraitAssigned(0x10);
    if (d().lineWeight == lineWeight) return;
    d().lineWeight = lineWeight;
    raise(0x10);
  }
  void assignLineTypeScale(double scale) override {
    v_.onTraitAssigned(0x20);
    if (d().lineTypeScale == scale) return;
    d().lineTypeScale = scale;
    raise(0x20);
  }
  void assignThickness(double thickness) override {
    v_.onTraitAssigned(0x40);
    if (d().thickness == thickness) return;
    d().thickness = thickness;
    raise(0x40);
  }
  void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) override {
    v_.onTraitAssigned(0x80);
    if (d().plotStyleNameType == nameType && d().plotStyleId == plotStyle) return;
    d().plotStyleNameType = nameType;
    d().plotStyleId = plotStyle;
    raise(0x80);
  }
  void assignMaterial(KvGiObjectId material) override {
    v_.onTraitAssigned(0x100);
    if (d().material == material) return;
    d().material = material;
    raise(0x100);
  }
  void assignMapper(const KvGiMapper* mapper) override {
    v_.onTraitAssigned(0x200);
    const KvGiMapper* old = d().mapper;
    if (!old && !mapper) return;
    if (old && mapper && *old == *mapper) return;
    if (mapper) {
      v_.mapper_ = *mapper;
      d().mapper = &v_.mapper_;
    } else {
      d().mapper = nullptr;
    }
    raise(0x200);
  }
  void assignVisualStyle(KvGiObjectId visualStyle) override {
    v_.onTraitAssigned(0x400);
    if (d().visualStyle == visualStyle) return;
    d().visualStyle = visualStyle;
    raise(0x400);
  }
  void assignTransparency(const KvCmTransparency& transparency) override {
    v_.onTraitAssigned(0x800);
    if (d().transparency == transparency) return;
    d().transparency = transparency;
    raise(0x800);
  }
  void assignDrawFlags(uint32_t flags) override {
    v_.onTraitAssigned(0x1000);
    const uint32_t old = d().drawFlags;
    d().drawFlags = flags;
    if ((old ^ flags) & KvGiSubEntityTraitsChangedFlags::kDrawFlagsChangeMask) raise(0x1000);
  }
  void assignLockFlags(uint32_t flags) override {
    v_.onTraitAssigned(0x200000);
    if (d().lockFlags == flags) return;
    d().lockFlags = flags;
    raise(0x200000);
  }
  void assignSelectionGeom(bool on) override {
    v_.onTraitAssigned(0x2000);
    const bool old = (d().selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0;
    if (old == on) return;
    d().selectionWord ^= KvGiSubEntityTraitsData::kSelectionGeom;
    raise(0x2000);
  }
  void assignShadowFlags(uint32_t flags) override {
    v_.onTraitAssigned(0x4000);
    if (d().shadowFlags == flags) return;
    d().shadowFlags = flags;
    raise(0x4000);
  }
  void assignSectionable(bool on) override {
    v_.onTraitAssigned(0x8000);
    const bool old = (d().selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0;
    if (old == on) return;
    d().selectionWord ^= KvGiSubEntityTraitsData::kSectionable;
    raise(0x8000);
  }
  void assignSelectionFlags(uint8_t flags) override {
    v_.onTraitAssigned(0x10000);
    if ((d().selectionWord & 0xFF) == flags) return;
    d().selectionWord = uint16_t((d().selectionWord & 0xFF00) | flags);
    raise(0x10000);
  }
  int16_t getColorIndex() const override { return d().trueColor.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return d().trueColor; }
  KvGiObjectId getLayer() const override { return d().layer; }
  KvGiObjectId getLineType() const override { return d().lineType; }
  int32_t getFillType() const override { return d().fillType; }
  bool getFillPlane(KvGeVector3d& normal) const override {
    if (hasPlane_) normal = plane_;
    return hasPlane_;
  }
  int32_t getLineWeight() const override { return d().lineWeight; }
  double getLineTypeScale() const override { return d().lineTypeScale; }
  double getThickness() const override { return d().thickness; }
  int32_t getPlotStyleType() const override { return d().plotStyleNameType; }
  KvGiObjectId getPlotStyleId() const override { return d().plotStyleId; }
  KvGiObjectId getMaterial() const override { return d().material; }
  const KvGiMapper* getMapper() const override { return d().mapper; }
  KvGiObjectId getVisualStyle() const override { return d().visualStyle; }
  KvCmTransparency getTransparency() const override { return d().transparency; }
  uint32_t getDrawFlags() const override { return d().drawFlags; }
  uint32_t getLockFlags() const override { return d().lockFlags; }
  bool getSelectionGeom() const override {
    return (d().selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0;
  }
  uint32_t getShadowFlags() const override { return d().shadowFlags; }
  bool getSectionable() const override {
    return (d().selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0;
  }
  uint8_t getSelectionFlags() const override { return uint8_t(d().selectionWord & 0xFF); }
  void assignSecondaryTrueColor(const KvCmEntityColor& color) override {
    v_.onTraitAssigned(0x20000);
    if (d().secondaryTrueColor == color) return;
    d().secondaryTrueColor = color;
    raise(0x20000);
  }
  KvCmEntityColor getSecondaryTrueColor() const override { return d().secondaryTrueColor; }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* modifiers) override {
    v_.onTraitAssigned(0x40000);
    if (!modifiers && !d().lineStyleModifiers) return;
    if (modifiers && d().lineStyleModifiers && *modifiers == *d().lineStyleModifiers) return;
    if (modifiers) {
      v_.modifiers_ = *modifiers;
      d().lineStyleModifiers = &v_.modifiers_;
    } else {
      d().lineStyleModifiers = nullptr;
    }
    raise(0x40000);
  }
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override {
    return d().lineStyleModifiers;
  }
  void assignFill(KvGiFill* fill) override {
    v_.onTraitAssigned(0x80000);
    if (d().fill == fill) return;
    v_.heldFill_ = fill;
    d().fill = fill;
    raise(0x80000);
  }
  KvGiFill* getFill() const override { return d().fill; }
  void assignAuxData(KvRxObject* data) override {
    v_.onTraitAssigned(0x400000);
    if (d().auxiliaryData.get() == data) return;
    d().auxiliaryData = data;
    raise(0x400000);
  }
  KvRxObjectPtr getAuxData() const override { return d().auxiliaryData; }

 private:
  KvGiBaseVectorizer& v_;
  bool hasPlane_ = false;
  KvGeVector3d plane_;
};

template <class Face>
class GeometryForwarder : public KvStaticRxObject<Face> {
 public:
  explicit GeometryForwarder(KvGiBaseVectorizer& v) : v_(v) {}
  KvRxObject* extensionFor(const KvRxClass* c) const override { return v_.faceExtension(c); }
  KvRxObject* ownExtension(const KvRxClass* c) const { return Face::extensionFor(c); }
  KvGeMatrix3d modelToWorldMatrix() const override { return v_.modelToWorldMatrix(); }
  KvGeMatrix3d worldToModelMatrix() const override { return v_.worldToModelMatrix(); }
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override { v_.pushTransformMatrix(matrix); }
  void pushTransformNormal(const KvGeVector3d& normal) override { v_.pushTransformNormal(normal); }
  void popTransform() override { v_.popTransform(); }
  void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3) override {
    v_.emitCircleThroughPoints(p1, p2, p3);
  }
  void emitCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n) override {
    v_.emitCircle(c, r, n);
  }
  void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                            int32_t arcType) override {
    v_.emitArcThroughPoints(p1, p2, p3, arcType);
  }
  void emitArc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
               double sweep, int32_t arcType) override {
    v_.emitArc(c, r, n, s, sweep, arcType);
  }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t marker) override {
    v_.emitPolyline(count, points, normal, marker);
  }
  void emitPolygonNormal(int32_t count, const KvGePoint3d* points,
                         const KvGeVector3d* normal) override {
    v_.emitPolygon(count, points, normal);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    v_.emitPolygon(count, points, nullptr);
  }
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t end) override {
    v_.emitLwPolyline(polyline, first, end);
  }
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* d) override {
    v_.emitMesh(rows, columns, vertices, e, f, d);
  }
  void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t size,
                 const int32_t* faceList, const KvGiEdgeData* e, const KvGiFaceData* f,
                 const KvGiVertexData* d) override {
    v_.emitShell(vertexCount, vertices, size, faceList, e, f, d);
  }
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    v_.emitText(position, normal, direction, characters, length, raw, style);
  }
  void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                      const KvGeVector3d& direction, double height, double widthFactor,
                      double obliqueAngle, const KvChar* string) override {
    v_.emitTextScaled(position, normal, direction, height, widthFactor, obliqueAngle, string);
  }
  void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) override { v_.emitXline(p1, p2); }
  void emitRay(const KvGePoint3d& base, const KvGePoint3d& through) override {
    v_.emitRay(base, through);
  }
  void emitNurbs(const KvGeNurbCurve3d& curve) override { v_.emitNurbs(curve); }
  void emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                         int32_t arcType) override {
    v_.emitEllipticalArc(arc, endPoints, arcType);
  }
  bool drawNested(const KvGiDrawable* drawable) override { return v_.drawNested(drawable); }
  // The drawable being drawn and those it is drawn inside, innermost first.
  const KvGiPathNode* currentPathNode() const override { return v_.currentPath(); }
  void pushClipRegionEx(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override {
    v_.pushClipRegion(boundary, extended);
  }
  void pushClipRegion(KvGiClipBoundary* boundary) override { v_.pushClipRegion(boundary, nullptr); }
  void popClipRegion() override { v_.popClipRegion(); }
  void emitWorldLine(const KvGePoint3d points[2]) override { v_.emitWorldLine(points); }
  void emitImage(const KvGiPixelBlockBGRA32& image, const KvGePoint3d& origin,
                 const KvGeVector3d& u, const KvGeVector3d& v, int32_t mode) override {
    v_.emitImage(image, origin, u, v, mode);
  }
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) override { v_.emitEdgeLoop(curves); }
  void emitPointSet(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                    const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                    const intptr_t* markers, int32_t pointSize) override {
    v_.emitPointSet(count, points, colors, transparencies, normals, markers, pointSize);
  }
  void emitRowOfDots(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override {
    v_.emitRowOfDots(count, start, step);
  }
  void emitPolygonSet(int32_t groupCount, const int32_t* positionCounts,
                      const KvGePoint3d* positions, const int32_t* vertexCounts,
                      const KvGePoint3d* vertices, const KvCmEntityColor* colors,
                      const void* reserved, const KvCmEntityColor* fillColors,
                      const KvCmTransparency* transparencies) override {
    v_.emitPolygonSet(groupCount, positionCounts, positions, vertexCounts, vertices, colors,
                      reserved, fillColors, transparencies);
  }
  void pointCloud(const KvGiPointCloud& cloud) override { v_.pointCloud(cloud); }

 protected:
  KvGiBaseVectorizer& v_;
};

class KvGiBaseVectorizer::WorldGeometryFace : public GeometryForwarder<KvGiWorldGeometry> {
 public:
  using GeometryForwarder::GeometryForwarder;
  void declareExtents(const KvGePoint3d corners[2]) override { v_.declareExtents(corners); }
};

class KvGiBaseVectorizer::ViewportGeometryFace : public GeometryForwarder<KvGiViewportGeometry> {
 public:
  using GeometryForwarder::GeometryForwarder;
  void emitPolylineEye(int32_t count, const KvGePoint3d* points) override {
    v_.emitInSpace(1, false, count, points);
  }
  void emitPolygonEye(int32_t count, const KvGePoint3d* points) override {
    v_.emitInSpace(1, true, count, points);
  }
  void emitPolylineDevice(int32_t count, const KvGePoint3d* points) override {
    v_.emitInSpace(2, false, count, points);
  }
  void emitPolygonDevice(int32_t count, const KvGePoint3d* points) override {
    v_.emitInSpace(2, true, count, points);
  }
  void emitImageDevice(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override {
    if (!v_.guard()) return;
    v_.modelInput().rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                    brightness, contrast, fade);
  }
  void emitMetafileDevice(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                          const KvGiMetafile* metafile, bool dependsOnViewport,
                          bool dependsOnLayers) override {
    if (!v_.guard()) return;
    v_.modelInput().metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
  }
  void emitOwnerDraw(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                     const KvGiDrawable* drawable, bool deviceAligned, bool allowClipping) override {
    if (!v_.guard()) return;
    v_.emitOwnerDraw(origin, u, v, drawable, deviceAligned, allowClipping);
  }
};

template <class Draw>
class DrawForwarder : public KvStaticRxObject<Draw> {
 public:
  explicit DrawForwarder(KvGiBaseVectorizer& v) : v_(v) {}
  KvRxObject* extensionFor(const KvRxClass* c) const override { return v_.faceExtension(c); }
  KvRxObject* ownExtension(const KvRxClass* c) const { return Draw::extensionFor(c); }
  int32_t regenKind() const override { return v_.regenKind(); }
  bool regenAborted() const override { return v_.regenAborted(); }
  KvGiSubEntityTraits& traits() const override { return v_.traitsFace(); }
  KvGiGeometry& anyGeometry() const override { return v_.worldGeometry(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return v_.drawContext().isolineCount(); }
  KvGiContext* drawContext() const override { return &v_.drawContext(); }
  const KvGiPathNode* currentPath() const override { return v_.currentPath(); }
  bool displaySilhouettes() const override {
    return !(v_.vectorizerFlags() & KvGiBaseVectorizer::kNoSilhouettes) && (v_.drawContext().contextFlags() & 0x2) != 0;
  }

 protected:
  KvGiBaseVectorizer& v_;
};

class KvGiBaseVectorizer::WorldDrawFace : public DrawForwarder<KvGiWorldDraw> {
 public:
  using DrawForwarder::DrawForwarder;
  KvGiWorldGeometry& worldGeometry() const override { return v_.worldGeometry(); }
};

class KvGiBaseVectorizer::ViewportDrawFace : public DrawForwarder<KvGiViewportDraw> {
 public:
  using DrawForwarder::DrawForwarder;
  KvGiViewport& viewportInfo() const override {
    return kvgiSharedDummyViewport();
  }
  KvGiViewportGeometry& viewportGeometry() const override { return v_.viewportGeometry(); }
  KvGiGeometry& anyGeometry() const override { return v_.viewportGeometry(); }
};

KvRxObject* KvGiBaseVectorizer::faceExtension(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* e = traits_->ownExtension(requested)) return e;
  if (KvRxObject* e = worldDraw_->ownExtension(requested)) return e;
  if (KvRxObject* e = viewportDraw_->ownExtension(requested)) return e;
  if (KvRxObject* e = worldGeometry_->ownExtension(requested)) return e;
  if (KvRxObject* e = viewportGeometry_->ownExtension(requested)) return e;
  if (requested == KvGsView::staticClass()) {
    if (const KvGsView* view = gsView()) {
      view->addReference();
      return const_cast<KvGsView*>(view);
    }
  }
  return nullptr;
}

// The drawing context a layer draws itself into while its traits are loaded: what the layer sets
// of its colour, line type, lineweight, plot style, material and transparency (also per viewport,
// through its viewport drawing) goes into the current layer record; every other question is the
// vectorizer's, whose faces the taker wraps.
class KvGiBaseVectorizer::LayerTakerFaces {
 public:
  explicit LayerTakerFaces(KvGiBaseVectorizer& v)
      : traits(v), world(v, traits), viewport(v, traits) {}

  class Traits : public KvStaticRxObject<KvGiSubEntityTraits> {
   public:
    explicit Traits(KvGiBaseVectorizer& v) : v_(v) {}
    KvGiLayerTraitsData& r() const { return v_.layerTaker_; }
    KvGiSubEntityTraits& wrapped() const { return v_.traitsFace(); }

    void assignColorIndex(int16_t index) override {
      KvCmEntityColor c;
      c.assignColorIndex(index);
      r().assignColor(c);
    }
    void assignTrueColor(const KvCmEntityColor& color) override { r().assignColor(color); }
    void assignLayer(KvGiObjectId) override {}
    void assignLineType(KvGiObjectId lineType) override { r().assignLineType(lineType); }
    void assignSelectionMarker(intptr_t) override {}
    void assignFillType(int32_t) override {}
    void assignLineWeight(int32_t lineWeight) override { r().assignLineWeight(lineWeight); }
    void assignLineTypeScale(double) override {}
    void assignThickness(double) override {}
    void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) override {
      r().assignPlotStyle(nameType, plotStyle);
    }
    void assignMaterial(KvGiObjectId material) override { r().assignMaterial(material); }
    void assignMapper(const KvGiMapper*) override {}
    void assignTransparency(const KvCmTransparency& transparency) override {
      r().assignTransparency(transparency);
    }
    int16_t getColorIndex() const override { return r().getColor().indexValue(); }
    KvCmEntityColor getTrueColor() const override { return r().getColor(); }
    KvGiObjectId getLayer() const override { return wrapped().getLayer(); }
    KvGiObjectId getLineType() const override { return r().getLineType(); }
    int32_t getFillType() const override { return wrapped().getFillType(); }
    bool getFillPlane(KvGeVector3d& normal) const override {
      return wrapped().getFillPlane(normal);
    }
    int32_t getLineWeight() const override { return r().getLineWeight(); }
    double getLineTypeScale() const override { return wrapped().getLineTypeScale(); }
    double getThickness() const override { return wrapped().getThickness(); }
    int32_t getPlotStyleType() const override { return r().getPlotStyleType(); }
    KvGiObjectId getPlotStyleId() const override { return r().getPlotStyleId(); }
    KvGiObjectId getMaterial() const override { return r().getMaterial(); }
    const KvGiMapper* getMapper() const override { return wrapped().getMapper(); }
    KvGiObjectId getVisualStyle() const override { return wrapped().getVisualStyle(); }
    KvCmTransparency getTransparency() const override { return r().getTransparency(); }
    uint32_t getDrawFlags() const override { return wrapped().getDrawFlags(); }
    uint32_t getLockFlags() const override { return wrapped().getLockFlags(); }
    bool getSelectionGeom() const override { return wrapped().getSelectionGeom(); }
    uint32_t getShadowFlags() const override { return wrapped().getShadowFlags(); }
    bool getSectionable() const override { return wrapped().getSectionable(); }
    uint8_t getSelectionFlags() const override { return wrapped().getSelectionFlags(); }
    KvCmEntityColor getSecondaryTrueColor() const override {
      return wrapped().getSecondaryTrueColor();
    }
    const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override {
      return wrapped().getLineStyleModifiers();
    }
    KvGiFill* getFill() const override { return wrapped().getFill(); }
    // The vectorizer's auxiliary data, which the layer may read.
    KvRxObjectPtr getAuxData() const override { return wrapped().getAuxData(); }

   private:
    KvGiBaseVectorizer& v_;
  };

  class World : public DrawForwarder<KvGiWorldDraw> {
   public:
    World(KvGiBaseVectorizer& v, Traits& t) : DrawForwarder(v), t_(t) {}
    KvGiSubEntityTraits& traits() const override { return t_; }
    KvGiWorldGeometry& worldGeometry() const override { return v_.worldGeometry(); }

   private:
    Traits& t_;
  };

  class Viewport : public DrawForwarder<KvGiViewportDraw> {
   public:
    Viewport(KvGiBaseVectorizer& v, Traits& t) : DrawForwarder(v), t_(t) {}
    KvGiSubEntityTraits& traits() const override { return t_; }
    KvGiViewport& viewportInfo() const override { return v_.viewportDraw().viewportInfo(); }
    KvGiViewportGeometry& viewportGeometry() const override { return v_.viewportGeometry(); }
    KvGiGeometry& anyGeometry() const override { return v_.viewportGeometry(); }

   private:
    Traits& t_;
  };

  Traits traits;
  World world;
  Viewport viewport;
};

// --- construction ----------------------------------------------------------------------------

KvGiBaseVectorizer::KvGiBaseVectorizer()
    : context_(&sharedDefaultContext()),
      traits_(std::make_unique<TraitsFace>(*this)),
      worldGeometry_(std::make_unique<WorldGeometryFace>(*this)),
      viewportGeometry_(std::make_unique<ViewportGeometryFace>(*this)),
      worldDraw_(std::make_unique<WorldDrawFace>(*this)),
      viewportDraw_(std::make_unique<ViewportDrawFace>(*this)),
      layerTakerFaces_(std::make_unique<LayerTakerFaces>(*this)) {
  kvgiInstallConveyorClasses();
  setDefaultLayerRecord(layerTaker_);
  processor_ = createByClass<KvGiModelToViewProc>();
  processor_->modelInput().attachSource(modelInput_);
  processor_->secondInput().attachSource(secondInput_);
  for (size_t s = 0; s < 4; ++s) {
    stageNodes_[s] = createByClass<KvGiXform>();
    stageNodes_[s]->inputSide().attachSource(stageEntries_[s]);
  }
  stageNodes_[2]->inputSide().attachSource(stageNodes_[3]->outputSide());
  stageNodes_[1]->inputSide().attachSource(stageNodes_[2]->outputSide());
  stageNodes_[1]->inputSide().attachSource(stageNodes_[0]->outputSide());
  output_.attachSource(processor_->output());
  output_.attachSource(stageNodes_[1]->outputSide());
}

KvGiBaseVectorizer::~KvGiBaseVectorizer() {
  if (processor_) processor_->setDrawContext(nullptr);
}

void KvGiBaseVectorizer::attachLinetypeStage(KvGiLinetypeRedir* stage) {
  linetypeStage_ = KvSmartPtr<KvGiLinetypeRedir>(stage);
}

KvGiLinetypeRedir* KvGiBaseVectorizer::linetypeStage() const { return linetypeStage_.get(); }

void KvGiBaseVectorizer::discardLinetypeCaches() {
  if (linetypeStage_) linetypeStage_->clearCache();
}

KvGiWorldDraw& KvGiBaseVectorizer::worldDraw() { return *worldDraw_; }
KvGiViewportDraw& KvGiBaseVectorizer::viewportDraw() { return *viewportDraw_; }
KvGiWorldGeometry& KvGiBaseVectorizer::worldGeometry() { return *worldGeometry_; }
KvGiViewportGeometry& KvGiBaseVectorizer::viewportGeometry() { return *viewportGeometry_; }
KvGiSubEntityTraits& KvGiBaseVectorizer::traitsFace() const { return *traits_; }

void KvGiBaseVectorizer::bindContext(KvGiContext* context) {
  context_ = context ? context : &sharedDefaultContext();
}

const KvGiViewport& KvGiBaseVectorizer::viewportInfo() const {
  return kvgiSharedDummyViewport();
}

bool KvGiBaseVectorizer::regenAborted() const { return context_->regenAborted(); }

const KvGiPathNode* KvGiBaseVectorizer::currentPath() const {
  if (!desc_) return nullptr;
  desc_->marker = marker_;
  return desc_;
}

void KvGiBaseVectorizer::setEyeToOutputTransform(const KvGeMatrix3d& matrix) {
  stageNodes_[1]->setTransform(matrix);
  processor_->setEyeToOutputTransform(matrix);
}

const KvGeMatrix3d& KvGiBaseVectorizer::eyeToOutputTransform() const {
  return processor_->eyeToOutputTransform();
}

void KvGiBaseVectorizer::markTraitsChanged(uint32_t bits, bool set) {
  changed_ = set ? changed_ | bits : changed_ & ~bits;
}

intptr_t KvGiBaseVectorizer::swapSelectionMarker(intptr_t marker) {
  const intptr_t previous = marker_;
  markerToRestore_ = previous;
  marker_ = marker;
  return previous;
}

// --- traits ----------------------------------------------------------------------------------

KvGiObjectId KvGiBaseVectorizer::loadLayerTraits(KvGiObjectId layer) {
  auto hit = layerCache_.find(layer);
  if (hit != layerCache_.end()) {
    const LayerRecord& r = hit->second;
    layerTaker_.assignColor(r.color);
    layerTaker_.assignLineWeight(r.lineWeight);
    layerTaker_.assignPlotStyle(r.plotStyleType, r.plotStyleId);
    layerTaker_.assignLineType(r.lineType);
    layerTaker_.assignMaterial(r.material);
    layerTaker_.assignTransparency(r.transparency);
    layerFlags_ = r.flags;
    return r.id;
  }
  KvSmartPtr<KvGiDrawable> drawable = layer ? context_->openDrawable(layer) : nullptr;
  if (!drawable) {
    setDefaultLayerRecord(layerTaker_);
    layerFlags_ = 0x100000;
    return nullptr;
  }
  setDefaultLayerRecord(layerTaker_);
  layerFlags_ = drawable->applyTraits(&layerTaker_);
  // A layer with settings of its own per viewport answers false and sets them in its viewport
  // drawing.
  if (!drawable->drawWorld(&layerTakerFaces_->world))
    drawable->drawViewport(&layerTakerFaces_->viewport);
  const KvGiObjectId id = drawable->storedId();
  layerCache_[layer] = LayerRecord{layerTaker_.getColor(),         layerTaker_.getLineWeight(),
                                   layerTaker_.getPlotStyleType(), layerTaker_.getPlotStyleId(),
                                   layerTaker_.getLineType(),      layerTaker_.getMaterial(),
                                   layerTaker_.getTransparency(),  layerFlags_,
                                   id};
  return id;
}

bool KvGiBaseVectorizer::layerVisible(KvGiObjectId) const { return true; }

KvGiByBlockSaveState::KvGiByBlockSaveState(KvGiBaseVectorizer& vectorizer)
    : v_(vectorizer),
      savedSet_(vectorizer.set_),
      savedEffective_(vectorizer.effective_),
      savedByBlock_(vectorizer.byBlock_),
      savedMapper_(vectorizer.mapper_),
      savedModifiers_(vectorizer.modifiers_),
      savedFill_(vectorizer.heldFill_),
      block_(vectorizer.set_),
      blockMapper_(vectorizer.mapper_) {
  v_.resolveTraits(v_.byBlock_, block_);
  if (block_.mapper) block_.mapper = &blockMapper_;
  v_.byBlock_ = &block_;
}

KvGiByBlockSaveState::~KvGiByBlockSaveState() {
  v_.markAllTraitsChanged();
  v_.set_ = savedSet_;
  v_.effective_ = savedEffective_;
  v_.byBlock_ = savedByBlock_;
  v_.mapper_ = savedMapper_;
  v_.modifiers_ = savedModifiers_;
  v_.heldFill_ = savedFill_;
  if (v_.set_.mapper) v_.set_.mapper = &v_.mapper_;
  if (v_.set_.lineStyleModifiers) v_.set_.lineStyleModifiers = &v_.modifiers_;
}

KvSmartPtr<KvGiByBlockSaveState> KvGiBaseVectorizer::createByBlockSaveState() {
  return KvRxObjectImpl<KvGiByBlockSaveState>::createObject(*this);
}

void KvGiBaseVectorizer::updateMaterialState(KvGiObjectId material) {
  if (material == material_) return;
  material_ = material;
  if (!material) {
    materialFlags_ = 0;
    return;
  }
  if (byLayerMaterial_ && byBlockMaterial_) {
    KvDbDatabase* db = context_->databaseOf(material);
    if (db == context_->databaseOf(byLayerMaterial_) &&
        db == context_->databaseOf(byBlockMaterial_)) {
      materialFlags_ = material == byBlockMaterial_   ? 0x20000u
                       : material == byLayerMaterial_ ? 0x40000u
                                                      : 0u;
      return;
    }
  }
  if (material == byBlockMaterial_) {
    materialFlags_ = 0x20000;
    return;
  }
  if (material == byLayerMaterial_) {
    materialFlags_ = 0x40000;
    return;
  }
  const KvSmartPtr<KvGiDrawable> drawable = context_->openDrawable(material);
  materialFlags_ = drawable ? drawable->applyTraits(nullptr) : 0;
  if ((materialFlags_ & 0x40000) && !byLayerMaterial_) byLayerMaterial_ = material;
  if ((materialFlags_ & 0x20000) && !byBlockMaterial_) byBlockMaterial_ = material;
}

void KvGiBaseVectorizer::applyLayerState(KvGiSubEntityTraitsData& r) {
  if (r.layer != cachedLayer_ || layerCache_.empty()) {
    cachedLayer_ = r.layer;
    currentLayer_ = loadLayerTraits(r.layer);
  }
  const uint32_t l = layerFlags_;
  const bool plot = context_->isPlotOutput();
  const bool asOff = nonPlottableAsOff();
  uint16_t state = 0;
  if ((l & 0x40000) || (!asOff && !(l & 0x100000) && plot)) state |= 0x2;
  if ((l & 0x80000) || (asOff && !(l & 0x100000) && plot)) state |= 0x1;
  r.layerStateFlags = state;
}

void KvGiBaseVectorizer::resolveTraits(const KvGiSubEntityTraitsData* b,
                                       KvGiSubEntityTraitsData& r) {
  applyLayerState(r);
  updateMaterialState(r.material);
  const bool secondary = (r.drawFlags & 0x8000) != 0;
  if (b) {
    if (b->lockFlags & 0x10) {
      r.lockFlags |= 0x10;
      r.assignLayer(b->layer);
      applyLayerState(r);
    } else if (!(b->lockFlags & 0x20) && (layerFlags_ & 0x20000)) {
      r.assignLayer(b->layer);
      applyLayerState(r);
    }
  }
  auto byBlockColor = [&](KvCmEntityColor& c) {
    if (c.colorMethod() == KvCmEntityColor::kByBlock ||
        (c.colorMethod() == KvCmEntityColor::kByACI && c.indexValue() == 0) ||
        (b && (b->lockFlags & 0x1)))
      c = b ? b->trueColor : KvCmEntityColor(0xC3000007);
  };
  byBlockColor(r.trueColor);
  if (secondary) byBlockColor(r.secondaryTrueColor);
  if (r.lineWeight == -2 || (b && (b->lockFlags & 0x2))) r.lineWeight = b ? b->lineWeight : -3;
  if (r.plotStyleNameType == 1) {
    r.plotStyleNameType = b ? b->plotStyleNameType : 2;
    r.plotStyleId = b ? b->plotStyleId : nullptr;
  }
  if ((materialFlags_ & 0x20000) && b) {
    r.material = b->material;
    updateMaterialState(r.material);
  }
  if (!r.mapper && b) r.mapper = b->mapper;
  if (r.transparency.method() == KvCmTransparency::kByBlock)
    r.transparency = b ? b->transparency : KvCmTransparency(0x020000FF);

  const KvGiLayerTraitsData& t = layerTaker_;
  const bool all = (flags_ & kLayerTraitsOverride) != 0;
  auto byLayerColor = [&](KvCmEntityColor& c) {
    if (c.colorMethod() == KvCmEntityColor::kByLayer ||
        (c.colorMethod() == KvCmEntityColor::kByACI && c.indexValue() == 256) || all)
      c = t.getColor();
  };
  byLayerColor(r.trueColor);
  if (secondary) byLayerColor(r.secondaryTrueColor);
  if (r.lineWeight == -1 || all) {
    r.lineWeight = t.getLineWeight();
    if (r.lineWeight == -1) r.lineWeight = -3;
  }
  if (r.lineWeight == -3) r.lineWeight = context_->defaultLineWeight();
  if (r.plotStyleNameType == 0 || all) {
    r.plotStyleNameType = t.getPlotStyleType();
    r.plotStyleId = t.getPlotStyleId();
  }
  if (!(r.layerStateFlags & 0x2) && !layerVisible(currentLayer_)) r.layerStateFlags |= 0x2;
  if (materialFlags_ & 0x40000) r.material = t.getMaterial();
  if (r.transparency.method() == KvCmTransparency::kByLayer || all)
    r.transparency = t.getTransparency();
}

const KvGiSubEntityTraitsData& KvGiBaseVectorizer::effectiveTraits() const {
  if (!(changed_ & 0x7FFFFF)) return effective_;
  auto* self = const_cast<KvGiBaseVectorizer*>(this);
  if (changed_ & KvGiSubEntityTraitsChangedFlags::kRecomputeGroup) {
    effective_ = set_;
    self->resolveTraits(byBlock_, effective_);
  } else {
    // Only what changed: resolution may have added lock flag 0x10 that the traits being set lack.
    if (changed_ & 0x1000) effective_.drawFlags = set_.drawFlags;
    if (changed_ & 0x200000) effective_.lockFlags = set_.lockFlags;
    if (changed_ & 0x4000) effective_.shadowFlags = set_.shadowFlags;
    auto copySelection = [&](uint32_t bit, uint16_t mask) {
      if (changed_ & bit)
        effective_.selectionWord =
            uint16_t((effective_.selectionWord & ~mask) | (set_.selectionWord & mask));
    };
    copySelection(0x2000, KvGiSubEntityTraitsData::kSelectionGeom);
    copySelection(0x8000, KvGiSubEntityTraitsData::kSectionable);
    copySelection(0x10000, 0xFF);
  }
  changed_ = 0;
  return effective_;
}

const KvGiSubEntityTraitsData& KvGiBaseVectorizer::applyEffectiveTraits(
    const KvGiSubEntityTraitsData& data, const KvGeVector3d* fillPlaneNormal) {
  KvGiSubEntityTraits& t = traitsFace();
  t.assignTrueColor(data.trueColor);
  t.assignFillType(data.fillType);
  t.assignLayer(data.layer);
  t.assignLineType(data.lineType);
  t.assignLineTypeScale(data.lineTypeScale);
  t.assignLineWeight(data.lineWeight);
  t.assignPlotStyle(data.plotStyleNameType, data.plotStyleId);
  t.assignMaterial(data.material);
  t.assignThickness(data.thickness);
  t.assignMapper(data.mapper);
  t.assignVisualStyle(data.visualStyle);
  t.assignTransparency(data.transparency);
  t.assignDrawFlags(data.drawFlags);
  t.assignLockFlags(data.lockFlags);
  t.assignSelectionGeom((data.selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0);
  t.assignShadowFlags(data.shadowFlags);
  t.assignSectionable((data.selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0);
  t.assignSelectionFlags(uint8_t(data.selectionWord & 0xFF));
  t.assignFillPlane(fillPlaneNormal);
  t.assignSecondaryTrueColor(data.secondaryTrueColor);
  t.assignLineStyleModifiers(data.lineStyleModifiers);
  t.assignFill(data.fill);
  t.assignAuxData(data.auxiliaryData.get());
  return effectiveTraits();
}

bool KvGiBaseVectorizer::shouldDraw() const {
  const KvGiSubEntityTraitsData& e = effectiveTraits();
  if ((e.layerStateFlags & 0x1) && !(flags_ & kDrawLayerOff)) return false;
  if ((e.layerStateFlags & 0x2) && !(flags_ & kDrawLayerFrozen)) return false;
  return true;
}

bool KvGiBaseVectorizer::isDrawableVisible(uint32_t a) const {
  const uint16_t e = effectiveTraits().layerStateFlags;
  if ((a & 0x10) && !(flags_ & kDrawHiddenDrawables)) return false;
  if (!(flags_ & kDrawLayerFrozen) && (e & 0x2)) return false;
  if (flags_ & kDrawLayerOff) return true;
  uint32_t m = 0x2;
  if (!((flags_ & 0x20) && (a & 0x85) == 0x85)) m |= 0x4;
  if (!(a & m) && (e & 0x1)) return false;
  return true;
}

void KvGiBaseVectorizer::resetTraits(const KvGiSubEntityTraitsData* byBlock) {
  static const KvGiSubEntityTraitsData kDefaults;
  if (set_.lockFlags & 0x40) {
    KvRxObjectPtr aux = set_.auxiliaryData;
    const uint32_t lock = set_.lockFlags & 0x5F;
    set_ = kDefaults;
    set_.auxiliaryData = aux;
    set_.lockFlags = lock;
  } else {
    set_ = kDefaults;
    if (byBlock) {
      set_.auxiliaryData = byBlock->auxiliaryData;
      set_.lockFlags = byBlock->lockFlags & 0x5F;
    }
  }
  traitsResetPending_ = false;
  markAllTraitsChanged();
}

void KvGiBaseVectorizer::beginDrawing() {
  cachedLayer_ = nullptr;
  currentLayer_ = nullptr;
  setDefaultLayerRecord(layerTaker_);
  layerFlags_ = 0x100000;
  processor_->setDrawContext(this);
  desc_ = nullptr;
  byBlock_ = nullptr;
  stagePrepared_.fill(false);
  heldFill_ = nullptr;
  // Auxiliary data locked by 0x40 survives the reset below; the traits' own reference keeps it
  // alive, so nothing points at released data.
  if (!(set_.lockFlags & 0x40)) set_.auxiliaryData = nullptr;
  drawContextFlags_ |= 0xF;
  material_ = byLayerMaterial_ = byBlockMaterial_ = nullptr;
  materialFlags_ = 0;
  materialTraits_.enable(true);
  materialTraits_.resetCurrent();
  materialTraitsId_ = nullptr;
  nestingRefusals_ = 0;
  resetTraits(nullptr);
  effective_ = set_;
}

bool KvGiBaseVectorizer::assignByBlockTraits(const KvGiSubEntityTraitsData* byBlock) {
  markAllTraitsChanged();
  if (!byBlock) {
    byBlock_ = nullptr;
    return true;
  }
  playedByBlock_ = *byBlock;
  if (byBlock->mapper) {
    playedMapper_ = *byBlock->mapper;
    playedByBlock_.mapper = &playedMapper_;
  }
  if (byBlock->lineStyleModifiers) {
    playedModifiers_ = *byBlock->lineStyleModifiers;
    playedByBlock_.lineStyleModifiers = &playedModifiers_;
  }
  playedFill_ = KvSmartPtr<KvGiFill>(byBlock->fill);
  byBlock_ = &playedByBlock_;
  return true;
}

void KvGiBaseVectorizer::endDrawing() {
  materialTraits_.clear();
  materialTraits_.enable(false);
  layerCache_.clear();
  processor_->setDrawContext(nullptr);
  attributeFlags_ = 0;
  byBlock_ = nullptr;
  heldFill_ = nullptr;
  set_.fill = nullptr;
  set_.auxiliaryData = nullptr;
}

void KvGiBaseVectorizer::prepareOutputStage(int32_t stage) {
  if (stage < 0 || stage > 3 || stagePrepared_[size_t(stage)]) return;
  const KvGsView* view = gsView();
  if (!view) return;
  switch (stage) {
    case 0: stageNodes_[0]->setTransform(view->worldToEyeMatrix()); break;
    case 2: {
      const double w = view->viewFieldWidth(), h = view->viewFieldHeight();
      KvGeMatrix3d field;
      field.entry[0][0] = w;
      field.entry[1][1] = h;
      field.entry[0][3] = -w / 2.0;
      field.entry[1][3] = -h / 2.0;
      stageNodes_[2]->setTransform(field);
      break;
    }
    // The view interface here carries no projection matrix, so stage 3 keeps the identity its
    // node was made with and device primitives reach the output through the field mapping alone.
    case 3: prepareOutputStage(2); break;
    default: break;
  }
  stagePrepared_[size_t(stage)] = true;
}

void KvGiBaseVectorizer::setCurrentMaterialTraits(KvGiObjectId material,
                                                  const KvGiMaterialTraitsData& traits,
                                                  bool force) {
  if (material == materialTraitsId_ && !force) return;
  materialTraits_.current() = traits;
  materialTraitsId_ = material;
}

uint32_t KvGiBaseVectorizer::prepareDrawableTraits(const KvGiDrawable* drawable) {
  if (traitsResetPending_) {
    resetTraits(byBlock_);
  } else {
    KvGiSubEntityTraits& t = traitsFace();
    if (set_.selectionWord & ~uint16_t(0x200)) {
      if (set_.selectionWord & 0x100) markTraitsChanged(0x2000, true);
      if (set_.selectionWord & 0xFF) markTraitsChanged(0x10000, true);
      set_.selectionWord &= 0x200;
    }
    if (set_.drawFlags & 0xCFD0FF5A) {
      set_.drawFlags &= 0x302F00A5;
      markTraitsChanged(0x1000, true);
    }
    const uint32_t lock = byBlock_ ? (byBlock_->lockFlags & 0x5F)
                                   : ((set_.lockFlags & 0x40) ? set_.lockFlags : set_.lockFlags & 0x5F);
    if (lock != set_.lockFlags) {
      set_.lockFlags = lock;
      markTraitsChanged(0x200000, true);
    }
    t.assignFillType(2);
    t.assignLineStyleModifiers(nullptr);
    if (set_.plotStyleId) t.assignPlotStyle(set_.plotStyleNameType, nullptr);
  }
  return drawable ? drawable->applyTraits(&traitsFace()) : 0;
}

bool KvGiBaseVectorizer::drawDrawable(uint32_t, const KvGiDrawable* drawable) {
  if (!drawable) return false;
  const bool done = drawable->drawWorld(&worldDraw());
  if (!done && !(flags_ & kSkipViewportDraw)) drawable->drawViewport(&viewportDraw());
  return done;
}

bool KvGiBaseVectorizer::drawNested(const KvGiDrawable* drawable) {
  if (!drawable || regenAborted() || processor_->isAllClippedAway()) return false;
  if (desc_ && (desc_->flags & KvGiDrawableDesc::kDecided)) return false;
  // A block that holds itself in a damaged drawing would recurse without end.
  if (nesting_ >= kMaxNesting) {
    ++nestingRefusals_;
    return false;
  }
  struct Depth {
    int32_t& n;
    explicit Depth(int32_t& d) : n(d) { ++n; }
    ~Depth() { --n; }
  } depth(nesting_);
  KvGiDrawableDesc desc;
  desc.previous = desc_;
  desc.drawable = drawable;
  desc.id = drawable->storedId();
  if (desc_) {
    desc_->marker = marker_;
    if (!processor_->isModelTransformIdentity()) {
      desc.hasTransform = true;
      desc.modelToWorld = processor_->modelToWorldTransform();
    }
  }
  KvGiDrawableDesc* previous = desc_;
  desc_ = &desc;
  const uint32_t oldFlags = flags_;
  if (flags_ & kInsideAttributes) {
    markerToRestore_ = marker_;
    ++marker_;
  }
  const intptr_t savedMarker = marker_;
  const uint32_t savedDraw = set_.drawFlags;
  const uint32_t savedLock = set_.lockFlags;
  const uint16_t savedSelection = set_.selectionWord;
  uint32_t a = 0;
  bool result = false;
  struct Pop {
    KvGiBaseVectorizer& v;
    KvGiDrawableDesc* previous;
    ~Pop() { v.desc_ = previous; }
  } pop{*this, previous};
  if (previous && (previous->attributes & 0x4)) {
    // The enclosing drawable hands its resolved traits on as by-block traits; the scope puts
    // them back also when the drawing raises, so the by-block pointer never outlives its record.
    KvStaticRxObject<KvGiByBlockSaveState> scope(*this);
    a = prepareDrawableTraits(drawable);
    desc.attributes = a;
    attributeFlags_ = a;
    if (isDrawableVisible(a)) {
      // The flag tells what is drawn that it lies inside such a by-block drawable; it is the
      // caller's again afterwards, also when the drawing raises.
      const bool byBlockDrawable = (previous->attributes & 0x85) == 0x85;
      struct FlagScope {
        uint32_t& flags;
        uint32_t old;
        ~FlagScope() { flags = (flags & ~kInsideByBlockDrawable) | (old & kInsideByBlockDrawable); }
      } flagScope{flags_, flags_};
      if (byBlockDrawable) flags_ |= kInsideByBlockDrawable;
      result = drawDrawable(a, drawable);
    }
  } else {
    a = prepareDrawableTraits(drawable);
    desc.attributes = a;
    attributeFlags_ = a;
    if (a & 0x2000) {
      flags_ = context_->xrefOverride() ? flags_ | kLayerTraitsOverride : flags_ & ~kLayerTraitsOverride;
    }
    if (isDrawableVisible(a)) result = drawDrawable(a, drawable);
  }
  if (attributeFlags_ & 0x4) traitsResetPending_ = true;
  attributeFlags_ = a;
  if ((a & 0x2000) && (flags_ & kLayerTraitsOverride)) {
    bool enclosing = false;
    for (const KvGiDrawableDesc* d = previous; d; d = d->previous)
      if (d->attributes & 0x2000) enclosing = true;
    if (!enclosing) flags_ &= ~kLayerTraitsOverride;
  }
  if ((a & 0x100) && previous) previous->attributes |= 0x100;
  if ((set_.selectionWord & 0x200) != (savedSelection & 0x200)) {
    set_.selectionWord = uint16_t((set_.selectionWord & ~0x200) | (savedSelection & 0x200));
    markTraitsChanged(0x8000, true);
  }
  if ((set_.drawFlags & 0xA5) != (savedDraw & 0xA5)) {
    set_.drawFlags = (set_.drawFlags & ~0x302F00A5u) | (savedDraw & 0x302F00A5u);
    markTraitsChanged(0x1000, true);
  }
  if ((set_.lockFlags & 0x5F) != (savedLock & 0x5F)) {
    set_.lockFlags = (set_.lockFlags & ~0x5Fu) | (savedLock & 0x5Fu);
    markTraitsChanged(0x200000, true);
  }
  if (marker_ != savedMarker) {
    if (previous && !(previous->attributes & 0x2))
      traitsFace().assignSelectionMarker(savedMarker);
    else
      marker_ = savedMarker;
  }
  flags_ = (flags_ & ~kInsideAttributes) | (oldFlags & kInsideAttributes);
  return result;
}

// --- primitives ------------------------------------------------------------------------------

bool KvGiBaseVectorizer::guard(bool argumentsHold) {
  if (!shouldDraw()) return false;
  // A node behind (a selection) has decided the drawable: what is left of it would change nothing.
  if (desc_ && (desc_->flags & KvGiDrawableDesc::kDecided)) return false;
  if (regenAborted()) return false;
  // A primitive refused for its arguments leaves the conveyor's traits as they were.
  if (!argumentsHold) return false;
  flushTraits();
  return true;
}

const KvGeVector3d* KvGiBaseVectorizer::extrusionFrom(const KvGeVector3d& normal) {
  const double t = effectiveTraits().thickness;
  if (std::fabs(t) <= 1e-10) return nullptr;
  const double len = normal.length();
  if (len <= 0.0) return nullptr;
  extrusion_ = normal * (t / len);
  return &extrusion_;
}

const KvGeVector3d* KvGiBaseVectorizer::extrusionFromPoints(const KvGePoint3d& p1,
                                                            const KvGePoint3d& p2,
                                                            const KvGePoint3d& p3) {
  return extrusionFrom((p2 - p1).cross(p3 - p1));
}

void KvGiBaseVectorizer::pushTransformMatrix(const KvGeMatrix3d& matrix) {
  processor_->pushModelTransform(matrix);
}

void KvGiBaseVectorizer::pushTransformNormal(const KvGeVector3d& normal) {
  pushTransformMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal));
}

void KvGiBaseVectorizer::popTransform() {
  // Drawables drawn from file data may pop more than they pushed; the drawing goes on.
  if (!processor_->hasNoModelTransform()) processor_->popModelTransform();
}

void KvGiBaseVectorizer::emitCircle(const KvGePoint3d& center, double radius,
                                    const KvGeVector3d& normal) {
  if (!guard()) return;
  modelInput().circleProc(center, radius, normal, extrusionFrom(normal));
}

void KvGiBaseVectorizer::emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                                 const KvGePoint3d& p3) {
  if (!guard()) return;
  modelInput().circle3ptProc(p1, p2, p3, extrusionFromPoints(p1, p2, p3));
}

void KvGiBaseVectorizer::emitArc(const KvGePoint3d& center, double radius,
                                 const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                 double sweepAngle, int32_t arcType) {
  if (!guard()) return;
  modelInput().circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                           extrusionFrom(normal));
}

void KvGiBaseVectorizer::emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                              const KvGePoint3d& p3, int32_t arcType) {
  if (!guard()) return;
  modelInput().circArc3ptProc(p1, p2, p3, arcType, extrusionFromPoints(p1, p2, p3));
}

void KvGiBaseVectorizer::emitPolyline(int32_t count, const KvGePoint3d* points,
                                      const KvGeVector3d* normal, intptr_t baseMarker) {
  if (!guard()) return;
  if (count <= 0 || !points) return;
  const KvGeVector3d* extrusion = normal ? extrusionFrom(*normal) : nullptr;
  if (baseMarker <= 0 || !(drawContextFlags_ & 0x100)) {
    modelInput().polylineProc(count, points, normal, extrusion, baseMarker);
    return;
  }
  if (count < 2) {
    traitsFace().assignSelectionMarker(baseMarker);
    modelInput().polylineProc(count, points, normal, extrusion, -1);
    return;
  }
  for (int32_t i = 0; i + 1 < count; ++i) {
    traitsFace().assignSelectionMarker(baseMarker + i);
    modelInput().polylineProc(2, points + i, normal, extrusion, -1);
  }
}

void KvGiBaseVectorizer::emitPolygon(int32_t count, const KvGePoint3d* points,
                                     const KvGeVector3d* normal) {
  if (!guard(count > 0 && points)) return;
  modelInput().polygonProc(count, points, normal, nullptr);
}

void KvGiBaseVectorizer::emitLwPolyline(const KvGiPolyline& polyline, uint32_t first,
                                        uint32_t end) {
  if (!guard()) return;
  modelInput().plineProc(polyline, nullptr, first, end);
}

void KvGiBaseVectorizer::emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                  const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                  const KvGiVertexData* vertexData) {
  if (rows <= 0 || columns <= 0 || int64_t(rows) * columns > INT32_MAX) return;
  if (!guard()) return;
  modelInput().meshProc(rows, columns, vertices, edges, faces, vertexData);
}

void KvGiBaseVectorizer::emitShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                   int32_t faceListSize, const int32_t* faceList,
                                   const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                   const KvGiVertexData* vertexData) {
  if (!guard()) return;
  modelInput().shellProc(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData);
}

namespace {

void textVectors(const KvGeVector3d& n, const KvGeVector3d& d, double h, double w, double a,
                 bool backwards, bool upsideDown, KvGeVector3d& u, KvGeVector3d& v) {
  if (std::fabs(h) <= 1e-10) {
    h = 1.1e-10;
    w = 1.0;
  } else if (std::fabs(w) <= 1e-10) {
    w = 1.0;
  }
  u = d;
  const double dl = u.length();
  if (dl > 0.0) u = u * (1.0 / dl);
  v = n.cross(d);
  const double vl = v.length();
  if (vl > 1e-10) v = v * (1.0 / vl);
  v = v * h;
  u = u * (h * w);
  if (backwards) u = -u;
  if (upsideDown) v = -v;
  constexpr double kLimit = 1.4835298641951802;
  if (std::fabs(a) > 1e-10 && !(2.0 * std::numbers::pi - a > kLimit && a > kLimit))
    v = v + u * (std::tan(a) / w);
}

}  // namespace

void KvGiBaseVectorizer::emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                                  const KvGeVector3d& direction, const KvChar* characters,
                                  int32_t length, bool raw, const KvGiTextStyle* style) {
  if (!guard() || !style) return;
  KvGeVector3d u, v;
  textVectors(normal, direction, style->textHeight(), style->widthFactor(), style->slantAngle(),
              style->isBackwards(), style->isUpsideDown(), u, v);
  textPlacement(position, u, v);
  textStyle_ = *style;
  textStyle_.assignMirroredX(false);
  textStyle_.assignMirroredY(false);
  textStyle_.assignSlantAngle(0.0);
  textStyle_.assignTextHeight(1.0);
  textStyle_.assignWidthFactor(1.0);
  modelInput().textProc(position, u, v, characters, length, raw, &textStyle_,
                        extrusionFrom(normal));
}

void KvGiBaseVectorizer::emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                                        const KvGeVector3d& direction, double height,
                                        double widthFactor, double obliqueAngle,
                                        const KvChar* string) {
  if (!guard()) return;
  context_->defaultTextStyle(textStyle_);
  KvGeVector3d u, v;
  textVectors(normal, direction, height, widthFactor, obliqueAngle, textStyle_.isBackwards(),
              textStyle_.isUpsideDown(), u, v);
  textStyle_.assignTextHeight(1.0);
  textPlacement(position, u, v);
  int32_t length = 0;
  if (string)
    while (string[length]) ++length;
  modelInput().textProc(position, u, v, string, length, true, &textStyle_, extrusionFrom(normal));
}

void KvGiBaseVectorizer::emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  if (!guard()) return;
  modelInput().xlineProc2(p1, p2 - p1);
}

void KvGiBaseVectorizer::emitRay(const KvGePoint3d& base, const KvGePoint3d& through) {
  if (!guard()) return;
  modelInput().rayProc2(base, through - base);
}

void KvGiBaseVectorizer::emitNurbs(const KvGeNurbCurve3d& curve) {
  if (!guard()) return;
  modelInput().nurbsProc(curve);
}

void KvGiBaseVectorizer::emitEllipticalArc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                           int32_t arcType) {
  if (!guard()) return;
  modelInput().ellipArcProc(arc, endPoints, arcType, nullptr);
}

void KvGiBaseVectorizer::emitWorldLine(const KvGePoint3d points[2]) {
  if (!guard()) return;
  const KvGeMatrix3d& toModel = processor_->worldToModelTransform();
  const KvGePoint3d mapped[2] = {toModel * points[0], toModel * points[1]};
  modelInput().polylineProc(2, mapped, nullptr, nullptr, -1);
}

void KvGiBaseVectorizer::emitImage(const KvGiPixelBlockBGRA32& image, const KvGePoint3d& origin,
                                   const KvGeVector3d& u, const KvGeVector3d& v,
                                   int32_t transparencyMode) {
  if (!guard() || image.width == 0 || image.height == 0 || !image.pixels) return;
  const KvSmartPtr<KvGiRasterImage> wrapper =
      KvGiRasterImageBGRA32::create(&image, transparencyMode);
  // The conveyor's vectors span one pixel.
  const KvGeVector3d uPixel = u * (1.0 / double(image.width));
  const KvGeVector3d vPixel = v * (1.0 / double(image.height));
  modelInput().rasterImageProc(origin, uPixel, vPixel, wrapper.get(), 0, nullptr,
                               transparencyMode != 0, 50.0, 50.0, 0.0);
}

void KvGiBaseVectorizer::emitEdgeLoop(const KvArray<KvGeCurve2d*>& curves) {
  if (!guard(!curves.isEmpty())) return;
  modelInput().edgeProc(curves, nullptr);
}

void KvGiBaseVectorizer::emitPointSet(int32_t count, const KvGePoint3d* points,
                                      const KvCmEntityColor* colors,
                                      const KvCmTransparency* transparencies,
                                      const KvGeVector3d* normals, const intptr_t* markers,
                                      int32_t pointSize) {
  if (!guard() || count <= 0 || !points) return;
  std::vector<KvGeVector3d> extrusions;
  const double t = effectiveTraits().thickness;
  if (normals && std::fabs(t) > 1e-10) {
    extrusions.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      const double len = normals[i].length();
      extrusions[size_t(i)] = len > 0.0 ? normals[i] * (t / len) : KvGeVector3d();
    }
  }
  modelInput().polypointProc(count, points, colors, transparencies, normals,
                             extrusions.empty() ? nullptr : extrusions.data(), markers, pointSize);
}

void KvGiBaseVectorizer::emitRowOfDots(int32_t count, const KvGePoint3d& start,
                                       const KvGeVector3d& step) {
  if (!guard(count > 0)) return;
  modelInput().rowOfDotsProc(count, start, step);
}

void KvGiBaseVectorizer::emitPolygonSet(int32_t groupCount, const int32_t* positionCounts,
                                        const KvGePoint3d* positions,
                                        const int32_t* vertexCounts, const KvGePoint3d* vertices,
                                        const KvCmEntityColor* colors, const void* reserved,
                                        const KvCmEntityColor* fillColors,
                                        const KvCmTransparency* transparencies) {
  if (!guard(positionCounts && positions && vertexCounts && vertices)) return;
  modelInput().polygonSetProc(this, groupCount, positionCounts, positions, vertexCounts, vertices,
                              colors, reserved, fillColors, transparencies);
}

void KvGiBaseVectorizer::pointCloud(const KvGiPointCloud& cloud) {
  if (!guard()) return;
  modelInput().pointCloudProc(cloud, nullptr);
}

void KvGiBaseVectorizer::declareExtents(const KvGePoint3d[2]) {}

void KvGiBaseVectorizer::emitInSpace(int32_t spaceCode, bool polygon, int32_t count,
                                     const KvGePoint3d* points) {
  const int32_t stage = context_->mapCoordinateSpace(spaceCode);
  if (!guard()) return;
  if (stage < 0 || stage > 3) return;
  KvGiSubEntityTraits& t = traitsFace();
  const uint32_t old = t.getDrawFlags();
  KvGiDrawFlagsRestorer restore(&t, old);
  if (!(old & 0x200000)) t.assignDrawFlags(old | 0x200000);
  flushTraits();
  prepareOutputStage(stage);
  KvGiConveyorGeometry& g = stageEntries_[size_t(stage)].destination();
  if (polygon)
    g.polygonProc(count, points, nullptr, nullptr);
  else
    g.polylineProc(count, points, nullptr, nullptr, -1);
}

// --- clip boundaries -------------------------------------------------------------------------

void KvGiBaseVectorizer::drawClipFrame(KvGiClipBoundary* boundary,
                                       KvGiAbstractClipBoundary* extended) {
  if (!boundary) return;
  if (!(boundary->drawBoundary || (flags_ & kDrawHiddenDrawables))) return;
  if (set_.drawFlags & 0x40000) return;
  const KvGeMatrix3d m = boundary->inverseBlockTransform * boundary->clipSpaceTransform.inverted();
  std::vector<std::vector<KvGePoint2d>> loops;
  const int32_t kind = extended ? extended->clipKind() : KvGiAbstractClipBoundary::kPlain;
  if (kind == KvGiAbstractClipBoundary::kInverted) {
    const auto& inverted = static_cast<const KvGiInvertedClipBoundary&>(*extended);
    loops.emplace_back(inverted.invertedPolygon.begin(), inverted.invertedPolygon.end());
  } else if (kind == KvGiAbstractClipBoundary::kViewportExtended) {
    // The counts come from the boundary's maker, not from trust: a loop never reads past the
    // points there are.
    const auto& several = static_cast<const KvGiExtendedClipBoundary&>(*extended);
    const KvGePoint2d* next = several.contourPoints.begin();
    size_t left = size_t(several.contourPoints.length());
    for (const int32_t signedCount : several.contourCounts) {
      const size_t count = std::min(left, size_t(std::abs(int64_t(signedCount))));
      loops.emplace_back(next, next + count);
      next += count;
      left -= count;
    }
  } else {
    loops.emplace_back(boundary->points.begin(), boundary->points.end());
  }
  flushTraits();
  for (const auto& loop : loops) {
    std::vector<KvGePoint3d> pts;
    if (loop.size() >= 3) {
      for (const KvGePoint2d& p : loop) pts.push_back(m * KvGePoint3d(p.x, p.y, 0.0));
      pts.push_back(pts.front());
    } else if (loop.size() == 2) {
      const KvGePoint2d a = loop[0], b = loop[1];
      for (const KvGePoint2d& p : {a, KvGePoint2d(b.x, a.y), b, KvGePoint2d(a.x, b.y), a})
        pts.push_back(m * KvGePoint3d(p.x, p.y, 0.0));
    }
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      modelInput().polylineProc(2, &pts[i], nullptr, nullptr, -1);
  }
}

void KvGiBaseVectorizer::relinkProcessor(bool attach) {
  if (!attach) {
    savedProcessorDestination_ = &processor_->output().destination();
    processorOnOutput_ = savedProcessorDestination_ == &output_.destination();
    processor_->modelInput().detachSource(modelInput_);
    processor_->secondInput().detachSource(secondInput_);
    if (processorOnOutput_) output_.detachSource(processor_->output());
    return;
  }
  processor_->modelInput().attachSource(modelInput_);
  processor_->secondInput().attachSource(secondInput_);
  // The processor goes back to the destination it had: an owner that fed it elsewhere (the
  // extents calculator's accumulator) keeps that feed.
  if (processorOnOutput_)
    output_.attachSource(processor_->output());
  else if (savedProcessorDestination_)
    processor_->output().attachDestination(*savedProcessorDestination_);
}

void KvGiBaseVectorizer::pushClipRegion(KvGiClipBoundary* boundary,
                                        KvGiAbstractClipBoundary* extended) {
  drawClipFrame(boundary, extended);
  const bool before = processor_->isAllClippedAway();
  processor_->pushClipBoundary(boundary, extended);
  if (processor_->isAllClippedAway() != before) {
    relinkProcessor(false);
    if (set_.drawFlags & 0x40000) set_.drawFlags |= 0x80000;
  }
}

void KvGiBaseVectorizer::popClipRegion() {
  const bool before = processor_->isAllClippedAway();
  processor_->popClipBoundary();
  if (processor_->isAllClippedAway() != before) {
    if (set_.drawFlags & 0x20000) set_.drawFlags &= ~0xC0000u;
    relinkProcessor(true);
  }
}
