// Stand-ins for the tests of the drawing pipeline: a runtime with the graphics interface module
// loaded, a conveyor context whose traits simply keep what is set, and a geometry sink that
// records the primitives it receives.
#ifndef KV_GI_PIPELINE_TEST_SUPPORT_H
#define KV_GI_PIPELINE_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGeEllipArc3d.h"
#include "KvGiClasses.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiModule.h"
#include "KvGiViewport.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvgi_pipeline_test {

// Starts the runtime and loads the graphics interface module for the life of the object.
class Runtime {
 public:
  // Inside a runtime someone else started, this only holds a start of its own: the module table
  // and the modules stay the starter's, and its start is ended again, so that the starter's last
  // stop still tears the runtime down.
  Runtime() {
    static bool classes = (kvgiInstallClassRegistration(), true);
    (void)classes;
    if (!kvrxDynamicLinker()) kvrxSetStaticModuleTable(kModules);
    started_ = kvrxStartRuntime(&system_);
    if (started_) kvgiAcquireModule();
  }
  ~Runtime() {
    if (!started_) {
      kvrxStopRuntime();
      return;
    }
    while (kvgiModule()) kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  bool started() const { return started_; }

 private:
  static constexpr KvRxStaticModuleRecord kModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                        {nullptr, nullptr}};
  KvFakeSystemServices system_;
  bool started_ = false;
};

// Traits that keep every value as set, with a log of selection markers.
class Traits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  void assignColorIndex(int16_t index) override { data.trueColor.assignColorIndex(index); }
  void assignTrueColor(const KvCmEntityColor& color) override { data.trueColor = color; }
  void assignLayer(KvGiObjectId layer) override { data.layer = layer; }
  void assignLineType(KvGiObjectId lineType) override { data.lineType = lineType; }
  void assignSelectionMarker(intptr_t marker) override { markers.push_back(marker); }
  void assignFillType(int32_t fillType) override { data.fillType = fillType; }
  void assignLineWeight(int32_t lineWeight) override { data.lineWeight = lineWeight; }
  void assignLineTypeScale(double scale) override { data.lineTypeScale = scale; }
  void assignThickness(double thickness) override { data.thickness = thickness; }
  void assignPlotStyle(int32_t type, KvGiObjectId id) override {
    data.plotStyleNameType = type;
    data.plotStyleId = id;
  }
  void assignMaterial(KvGiObjectId material) override { data.material = material; }
  void assignMapper(const KvGiMapper* mapper) override { data.mapper = mapper; }
  void assignTransparency(const KvCmTransparency& t) override { data.transparency = t; }
  void assignDrawFlags(uint32_t flags) override { data.drawFlags = flags; }
  void assignLockFlags(uint32_t flags) override { data.lockFlags = flags; }
  void assignSecondaryTrueColor(const KvCmEntityColor& color) override {
    data.secondaryTrueColor = color;
  }
  void assignFill(KvGiFill* fill) override { data.fill = fill; }
  KvGiFill* getFill() const override { return data.fill; }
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
  const KvGiMapper* getMapper() const override { return data.mapper; }
  KvCmTransparency getTransparency() const override { return data.transparency; }
  uint32_t getDrawFlags() const override { return data.drawFlags; }
  uint32_t getLockFlags() const override { return data.lockFlags; }
  KvCmEntityColor getSecondaryTrueColor() const override { return data.secondaryTrueColor; }

  KvGiSubEntityTraitsData data;
  std::vector<intptr_t> markers;
};

class PlanViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return KvGeVector3d(0, 0, -1); }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& a, KvGePoint2d& b) const override {
    a = KvGePoint2d(0, 0);
    b = KvGePoint2d(1, 1);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(1, 1);
  }
};

class Deviation : public KvGiDeviation {
 public:
  double deviation(int32_t, const KvGePoint3d&) const override { return 0.0; }
};

// A conveyor context over the traits above; the effective traits are the traits as set.
class Context : public KvGiConveyorContext {
 public:
  KvGiContext& drawContext() const override { return *drawContext_; }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  const KvGiSubEntityTraitsData& effectiveTraits() const override { return traits_.data; }
  const KvGiSubEntityTraitsData& applyEffectiveTraits(const KvGiSubEntityTraitsData& d,
                                                      const KvGeVector3d*) override {
    traits_.data = d;
    return traits_.data;
  }
  const KvGiDrawableDesc* currentDrawableDesc() const override { return desc; }
  const KvGiDrawable* currentDrawable() const override { return nullptr; }
  const KvGiViewport& viewportInfo() const override { return viewport_; }
  const KvGsView* gsView() const override { return view; }
  void flushTraits() override { ++flushes; }
  bool regenAborted() const override { return false; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  const KvGiDeviation& deviation() const override { return deviation_; }
  const KvGiDeviation& modelDeviation() const override { return deviation_; }
  const KvGiDeviation& eyeDeviation() const override { return deviation_; }
  const KvGeMatrix3d& modelToWorldMatrix() const override { return KvGeMatrix3d::kIdentity; }
  const KvGeMatrix3d& worldToModelMatrix() const override { return KvGeMatrix3d::kIdentity; }
  uint32_t drawContextFlags() const override { return flags; }
  double scaleFactor() const override { return 1.0; }

  mutable Traits traits_;
  // The drawable being drawn, when a test draws one.
  const KvGiDrawableDesc* desc = nullptr;
  uint32_t flags = 0;
  int32_t flushes = 0;
  KvGiContext* drawContext_ = &defaultContext_;
  // The graphics-system view the drawing is for, when a test gives one; not owned.
  const KvGsView* view = nullptr;

 private:
  mutable KvStaticRxObject<KvGiDummyContext<KvGiContext>> defaultContext_;
  PlanViewport viewport_;
  Deviation deviation_;
};

// One primitive as a sink saw it.
struct Primitive {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> faces;
  int32_t rows = 0, columns = 0, arcType = -1;
  double radius = 0.0;
  KvGeVector3d normal, extrusion;
  bool hasExtrusion = false;
  KvCmEntityColor color;
  intptr_t marker = -1;
};

// Records polylines, polygons, shells, meshes, circles and elliptical arcs; the rest is ignored.
class Sink : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    Primitive p = make("polyline", count, points, extrusion);
    p.marker = marker;
    out.push_back(p);
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                   const KvGeVector3d* extrusion) override {
    out.push_back(make("polygon", count, points, extrusion));
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    Primitive p = make("shell", vertexCount, vertices, nullptr);
    p.faces.assign(faceList, faceList + faceListSize);
    out.push_back(p);
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices, const KvGiEdgeData*,
                const KvGiFaceData*, const KvGiVertexData*) override {
    Primitive p = make("mesh", rows * columns, vertices, nullptr);
    p.rows = rows;
    p.columns = columns;
    out.push_back(p);
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* extrusion) override {
    Primitive p = make("circle", 1, &c, extrusion);
    p.radius = r;
    p.normal = n;
    out.push_back(p);
  }
  void circleProc2(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d&,
                   const KvGeVector3d* extrusion) override {
    Primitive p = make("circle2", 1, &c, extrusion);
    p.radius = r;
    p.normal = n;
    out.push_back(p);
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* extrusion) override {
    Primitive p = make("ellipArc", ends ? 2 : 0, ends, extrusion);
    p.arcType = arcType;
    p.radius = arc.majorRadius();
    out.push_back(p);
  }

  std::vector<Primitive> out;

 private:
  static Primitive make(const char* kind, int32_t count, const KvGePoint3d* points,
                        const KvGeVector3d* extrusion) {
    Primitive p;
    p.kind = kind;
    if (points && count > 0) p.points.assign(points, points + count);
    if (extrusion) p.extrusion = *extrusion, p.hasExtrusion = true;
    return p;
  }
};

}  // namespace kvgi_pipeline_test

#endif  // KV_GI_PIPELINE_TEST_SUPPORT_H
