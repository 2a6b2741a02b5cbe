// The world draws that turn the nested drawables of a drawable into cache nodes: a container's
// drawable (a model or paper space block) draws each of its entities as a nested drawable, and
// the list-collecting world draw appends the node of each to the container's entity list in
// drawing order. Plain geometry is ignored: the nested-only geometries give every primitive an
// empty body and hand nested drawables to their owner, in the world drawing and in the viewport
// drawing of a drawable whose world drawing is not complete.
#ifndef KV_GS_WORLD_DRAW_CONT_LIST_H
#define KV_GS_WORLD_DRAW_CONT_LIST_H

#include <cstdint>

#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvRxObject.h"

class KvGsBaseVectorizer;
class KvGsContainerNode;

// What nested drawables are handed to; true when the drawable was taken.
class KvGsNestedDrawOwner {
 public:
  virtual ~KvGsNestedDrawOwner() = default;
  virtual bool drawNestedDrawable(const KvGiDrawable* drawable) = 0;
};

template <class Base>
class KvGsNestedOnlyGeometryOf : public KvStaticRxObject<Base> {
 public:
  using Owner = KvGsNestedDrawOwner;
  explicit KvGsNestedOnlyGeometryOf(Owner& owner) : owner_(owner) {}

  KvGeMatrix3d modelToWorldMatrix() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d worldToModelMatrix() const override { return KvGeMatrix3d(); }
  void pushTransformMatrix(const KvGeMatrix3d&) override {}
  void pushTransformNormal(const KvGeVector3d&) override {}
  void popTransform() override {}
  void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                               const KvGePoint3d&) override {}
  void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override {}
  void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                            int32_t) override {}
  void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
               int32_t) override {}
  void emitPolyline(int32_t, const KvGePoint3d*, const KvGeVector3d*, intptr_t) override {}
  void emitPolygon(int32_t, const KvGePoint3d*) override {}
  void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override {}
  void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                const KvGiVertexData*) override {}
  void emitShell(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {}
  void emitText(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*) override {}
  void emitTextScaled(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, double,
                      double, const KvChar*) override {}
  void emitXline(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitRay(const KvGePoint3d&, const KvGePoint3d&) override {}
  void emitNurbs(const KvGeNurbCurve3d&) override {}
  void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {}
  bool drawNested(const KvGiDrawable* drawable) override {
    return owner_.drawNestedDrawable(drawable);
  }
  void pushClipRegion(KvGiClipBoundary*) override {}
  void popClipRegion() override {}
  void emitWorldLine(const KvGePoint3d[2]) override {}
  void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t) override {}
  void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override {}

 private:
  Owner& owner_;
};

class KvGsNestedOnlyGeometry : public KvGsNestedOnlyGeometryOf<KvGiWorldGeometry> {
 public:
  using KvGsNestedOnlyGeometryOf::KvGsNestedOnlyGeometryOf;
  void declareExtents(const KvGePoint3d[2]) override {}
};

class KvGsNestedOnlyViewportGeometry : public KvGsNestedOnlyGeometryOf<KvGiViewportGeometry> {
 public:
  using KvGsNestedOnlyGeometryOf::KvGsNestedOnlyGeometryOf;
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

// The viewport face of a nested-only draw: the vectorizer's own viewport and common queries, and
// nested drawables handed to the owner.
class KvGsNestedViewportDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  KvGsNestedViewportDraw(KvGsBaseVectorizer& vectorizer, KvGsNestedDrawOwner& owner)
      : vectorizer_(vectorizer), geometry_(owner) {}

  int32_t regenKind() const override;
  bool regenAborted() const override;
  KvGiSubEntityTraits& traits() const override;
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override;
  double deviationFor(int32_t deviationType, const KvGePoint3d& point) const override;
  uint32_t isolineCount() const override;
  KvGiContext* drawContext() const override;
  const KvGiPathNode* currentPath() const override;
  bool displaySilhouettes() const override;
  KvGiViewport& viewportInfo() const override;
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

 private:
  KvGiViewportDraw& inner() const;

  KvGsBaseVectorizer& vectorizer_;
  mutable KvGsNestedOnlyViewportGeometry geometry_;
};

// A world draw that only takes nested drawables. The common queries (regeneration kind, abort,
// traits, deviation, drawing context) are those of the vectorizer's own world draw.
class KvGsNestedWorldDraw : public KvStaticRxObject<KvGiWorldDraw>, public KvGsNestedDrawOwner {
 public:
  // The vectorizer outlives the world draw.
  explicit KvGsNestedWorldDraw(KvGsBaseVectorizer& vectorizer)
      : vectorizer_(vectorizer), geometry_(*this), viewportFace_(vectorizer, *this) {}

  // What a drawable whose world drawing is not complete draws its viewport drawing into.
  KvGsNestedViewportDraw& viewportFace() { return viewportFace_; }

  int32_t regenKind() const override;
  bool regenAborted() const override;
  KvGiSubEntityTraits& traits() const override;
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override;
  double deviationFor(int32_t deviationType, const KvGePoint3d& point) const override;
  uint32_t isolineCount() const override;
  KvGiContext* drawContext() const override;
  const KvGiPathNode* currentPath() const override;
  bool displaySilhouettes() const override;
  KvGiWorldGeometry& worldGeometry() const override { return geometry_; }

  KvGsBaseVectorizer& vectorizer() const { return vectorizer_; }

 private:
  KvGiWorldDraw& inner() const;

  KvGsBaseVectorizer& vectorizer_;
  mutable KvGsNestedOnlyGeometry geometry_;
  KvGsNestedViewportDraw viewportFace_;
};

// Rebuilds a container's entity list for one viewport.
class WorldDrawContList : public KvGsNestedWorldDraw {
 public:
  // The vectorizer and the container outlive the world draw.
  WorldDrawContList(KvGsBaseVectorizer& vectorizer, KvGsContainerNode& container, uint32_t viewport)
      : KvGsNestedWorldDraw(vectorizer), container_(container), viewport_(viewport) {}

  // The nested draw: the drawable's node joins the container's list. True when it had one.
  bool drawNestedDrawable(const KvGiDrawable* drawable) override;

  KvGsContainerNode& container() const { return container_; }
  uint32_t viewport() const { return viewport_; }

 private:
  KvGsContainerNode& container_;
  uint32_t viewport_;
};

#endif  // KV_GS_WORLD_DRAW_CONT_LIST_H
