// The filler over a small model made here: its kinds and flags, its failure codes, the tags it
// hands over and the calls it makes into a builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderBase.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeExternalSurface.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvIBrEntity.h"
#include "KvIMaterialAndColorHelper.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvRxVoidStore.h"

namespace {

// A ring stepped as the access interfaces step: the first again after the last.
template <class Element>
Element* modelRingStep(const std::vector<Element*>& ring, Element* start, Element*& current) {
  if (!start) return current = ring.empty() ? nullptr : ring.front();
  Element* at = current ? current : start;
  for (size_t i = 0; i < ring.size(); ++i)
    if (ring[i] == at) return current = ring[(i + 1) % ring.size()];
  return current = start;
}

class ModelLoop;
class ModelEdge;

class ModelVertex final : public KvIBrVertex {
 public:
  explicit ModelVertex(const KvGePoint3d& p) : at(p) {}
  void getPoint(KvGePoint3d& point) const override { point = at; }
  KvIBrEdge* stepEdge(KvIBrEdge*, KvIBrEdge*& c) const override { return c = nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& c) const override { return c = nullptr; }
  bool getParamInLoop(KvGePoint2d&, const KvIBrLoop*) const override { return false; }
  KvGePoint3d at;
};

class ModelCoedge final : public KvIBrCoedge {
 public:
  KvIBrEdge* edge() const override;
  KvIBrLoop* loop() const override;
  void stepPartner(KvIBrCoedge*, KvIBrCoedge*& c) const override {
    c = const_cast<ModelCoedge*>(this);
  }
  ModelEdge* owner = nullptr;
  ModelLoop* inLoop = nullptr;
  bool sameSense = true;
};

class ModelEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return from; }
  KvIBrVertex* endVertex() const override { return to; }
  KvGeEntityKind curveKind() const override { return kLineSeg3d; }
  KvResult getCurve(KvGeCurve3d*& c) const override {
    c = createCurve();
    return c ? eOk : eDegenerateGeometry;
  }
  KvGeCurve3d* createCurve() const override {
    return givesCurve ? new KvGeLineSeg3d(from->at, to->at) : nullptr;
  }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge*, KvIBrCoedge*& c) const override { return c = nullptr; }
  KvResult getId(int32_t& id) const override {
    if (tag < 0) return eNotImplementedYet;
    id = tag;
    return eOk;
  }
  ModelVertex* from = nullptr;
  ModelVertex* to = nullptr;
  bool givesCurve = true;
  int32_t tag = -1;
};

class ModelFace;

class ModelLoop final : public KvIBrLoop {
 public:
  KvIBrFace* owningFace() const override;
  KvIBrCoedge* stepCoedge(KvIBrCoedge* s, KvIBrCoedge*& c) const override {
    return modelRingStep(coedges, s, c);
  }
  KvIBrVertex* stepVertex(KvIBrVertex* s, KvIBrVertex*& c) const override {
    return modelRingStep(vertices, s, c);
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge*) const override { return nullptr; }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillParamNurbCurve(const KvIBrCoedge*, KvGeNurbCurve2d&) const override { return false; }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge*) const override { return nullptr; }
  bool fillEdgeNurbCurve(const KvIBrCoedge*, KvGeNurbCurve3d&) const override { return false; }
  bool isCoedgeSameSense(const KvIBrCoedge* c) const override {
    return static_cast<const ModelCoedge*>(c)->sameSense;
  }
  std::vector<KvIBrCoedge*> coedges;
  std::vector<KvIBrVertex*> vertices;
  ModelFace* face = nullptr;
};

class ModelFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override {
    if (!givesSurface) return nullptr;
    if (surface) return static_cast<KvGeSurface*>(surface->copy().release());
    return new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  }
  bool getSurfaceKind(KvGeEntityKind& k) const override {
    k = kPlane;
    return givesSurface;
  }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop* s, KvIBrLoop*& c) const override {
    return modelRingStep(loops, s, c);
  }
  KvResult getId(int32_t& id) const override {
    if (tag < 0) return eNotImplementedYet;
    id = tag;
    return eOk;
  }
  bool getTrueColor(uint32_t& c) const override {
    c = 0xC2FF0000u;
    return coloured;
  }
  std::vector<KvIBrLoop*> loops;
  // The plane z = 0 when none is given.
  const KvGeSurface* surface = nullptr;
  bool givesSurface = true;
  bool coloured = false;
  int32_t tag = -1;
};

KvIBrEdge* ModelCoedge::edge() const { return owner; }
KvIBrLoop* ModelCoedge::loop() const { return inLoop; }
KvIBrFace* ModelLoop::owningFace() const { return face; }

class ModelShell final : public KvIBrShell {
 public:
  KvIBrComplex* owningComplex() const override { return nullptr; }
  KvIBrFace* stepFace(KvIBrFace* s, KvIBrFace*& c) const override {
    return modelRingStep(faces, s, c);
  }
  std::vector<KvIBrFace*> faces;
};

class ModelComplex final : public KvIBrComplex {
 public:
  KvIBrShell* stepShell(KvIBrShell* s, KvIBrShell*& c) const override {
    return modelRingStep(shells, s, c);
  }
  std::vector<KvIBrShell*> shells;
};

class ModelFile final : public KvIBrFile {
 public:
  KvIBrComplex* stepComplex(KvIBrComplex* s, KvIBrComplex*& c) const override {
    return modelRingStep(complexes, s, c);
  }
  KvIBrEdge* stepEdge(KvIBrEdge*, KvIBrEdge*& c) const override { return c = nullptr; }
  KvIBrFace* stepFace(KvIBrFace*, KvIBrFace*& c) const override { return c = nullptr; }
  KvIBrShell* stepShell(KvIBrShell*, KvIBrShell*& c) const override { return c = nullptr; }
  KvIBrVertex* stepVertex(KvIBrVertex*, KvIBrVertex*& c) const override { return c = nullptr; }
  KvIBrBrep* stepBrep(KvIBrBrep*, KvIBrBrep*& c) const override { return c = nullptr; }
  std::vector<KvIBrComplex*> complexes;
};

// One triangle in one shell of one complex; a second, empty complex after it on request.
struct ModelTriangle {
  ModelVertex a{KvGePoint3d(0, 0, 0)}, b{KvGePoint3d(1, 0, 0)}, c{KvGePoint3d(0, 1, 0)};
  ModelEdge edges[3];
  ModelCoedge coedges[3];
  ModelLoop loop;
  ModelFace face;
  ModelShell shell;
  ModelComplex complex, emptyComplex;
  ModelFile file;
  // The builder of the last fill goes before the filler that keeps its geometry.
  KvBrepBuilderFiller filler;
  KvBrepBuilderHandle handle;

  explicit ModelTriangle(bool withEmptyComplex = false) {
    ModelVertex* v[3] = {&a, &b, &c};
    for (int32_t i = 0; i < 3; ++i) {
      edges[i].from = v[i];
      edges[i].to = v[(i + 1) % 3];
      coedges[i].owner = &edges[i];
      coedges[i].inLoop = &loop;
      loop.coedges.push_back(&coedges[i]);
      loop.vertices.push_back(v[i]);
    }
    loop.face = &face;
    face.loops.push_back(&loop);
    shell.faces.push_back(&face);
    complex.shells.push_back(&shell);
    file.complexes.push_back(&complex);
    if (withEmptyComplex) file.complexes.push_back(&emptyComplex);
  }
  KvBrBrep brep() {
    KvBrBrep handle;
    handle.setImplementation(&file);
    return handle;
  }
};

// Fills a new base builder, kept in the model with the filler whose geometry it refers to.
KvResult modelFill(ModelTriangle& model, KvBrepBuilderBase*& builder, int32_t sourceKind,
                   int32_t targetKind, KvIMaterialAndColorHelper* helper = nullptr,
                   uint32_t extraFlags = 0) {
  auto owned = std::make_unique<KvBrepBuilderBase>(0);
  builder = owned.get();
  model.handle.set(std::move(owned));
  model.filler.params.setKinds(sourceKind, targetKind);
  model.filler.params.flags |= extraFlags;
  return model.filler.fillBuilder(model.handle, model.brep(), helper);
}

// A helper that fails on the face or the edge.
class ModelFailingHelper final : public KvIMaterialAndColorHelper {
 public:
  explicit ModelFailingHelper(KvResult onFace, KvResult onEdge) : face_(onFace), edge_(onEdge) {}
  KvResult prepare(const KvBrepBuilderFillerParams&) override { return eOk; }
  KvResult faceAppearance(const KvBrFace&, uintptr_t&, KvGiMapper&, bool&, KvCmEntityColor&,
                          bool&) override {
    return face_;
  }
  KvResult edgeColor(const KvBrEdge&, KvCmEntityColor&, bool&) override { return edge_; }

 private:
  KvResult face_, edge_;
};

// A class registered under a name of the detection list, for objects that stand in for a
// database of that class.
class ModelNamedDatabase : public KvRxObject {
 public:
  static KvRxClass* registered(const char16_t* name, KvRxClass*& slot) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvRxObject::staticClass();
    kvrxRegisterClassInto(slot, d);
    return slot;
  }
  KvRxClass* dynamicClass() const override { return kind; }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (KvRxObject* own = kvrxOwnExtension(this, requested, kind)) return own;
    return KvRxObject::extensionFor(requested);
  }
  KvRxClass* kind = nullptr;
};

}  // namespace

TEST(KvBrepFillerParams, FlagsFollowTheTargetKind) {
  const struct {
    int32_t source, target;
    uint32_t flags;
  } cases[] = {
      {0, 1, 0x90}, {0, 2, 0x90}, {0, 8, 0x90}, {2, 3, 0x20},  {0, 5, 0x40},
      {2, 5, 0xC0}, {1, 5, 0x40}, {0, 6, 0x02}, {2, 0, 0x00},  {2, 4, 0x00},
      {2, 7, 0x00}, {2, 9, 0x00}, {5, 2, 0x90}, {2, -1, 0x00},
  };
  for (const auto& c : cases) {
    KvBrepBuilderFillerParams params;
    params.sourceDatabase = kvrxCreateVoidStore(nullptr);
    params.setKinds(c.source, c.target);
    EXPECT_EQ(params.flags, c.flags) << c.source << " to " << c.target;
    EXPECT_EQ(params.sourceKind, c.source);
    EXPECT_EQ(params.targetKind, c.target);
    EXPECT_EQ(params.sourceDatabase, nullptr);
  }
  // A null database is detected as no kind: a modeller target then keeps vertices only.
  KvBrepBuilderFillerParams params;
  params.setSourceDatabase(nullptr, kDbKindModeler);
  EXPECT_EQ(params.sourceKind, kDbKindNone);
  EXPECT_EQ(params.flags, 0x40u);
  params.setTargetDatabase(kDbKindDrawing, nullptr);
  EXPECT_EQ(params.targetKind, kDbKindNone);
  EXPECT_EQ(params.flags, 0u);
  const int32_t detected[][2] = {{1, 2}, {2, 0}, {3, 1}, {4, 6}, {5, 4},
                                 {6, 3}, {7, 8}, {0, 0}, {9, 0}};
  for (const auto& d : detected)
    EXPECT_EQ(kvbrFillerKindOfDetected(d[0]), d[1]) << d[0];
}

TEST(KvBrepFillerParams, DetectionNeedsTheClassDictionaryAndFollowsRegisteredNames) {
  using Named = KvRxObjectImpl<ModelNamedDatabase>;
  KvSmartPtr<ModelNamedDatabase> unregistered = Named::createObject();
  EXPECT_EQ(kvbrDetectDatabaseClass(nullptr), 0);
  // No runtime, no class dictionary.
  try {
    kvbrDetectDatabaseClass(unregistered.get());
    ADD_FAILURE() << "detection without a class dictionary must raise";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvRxClass* drawingSlot = nullptr;
  KvRxClass* designSlot = nullptr;
  {
    KvSmartPtr<ModelNamedDatabase> drawingObject = Named::createObject();
    KvSmartPtr<ModelNamedDatabase> designObject = Named::createObject();
    KvSmartPtr<ModelNamedDatabase> plain = Named::createObject();
    ModelNamedDatabase& drawing = *drawingObject;
    ModelNamedDatabase& design = *designObject;
    drawing.kind = ModelNamedDatabase::registered(u"KvDbDatabase", drawingSlot);
    design.kind = ModelNamedDatabase::registered(u"KvDgDesignFileDatabase", designSlot);
    plain->kind = KvRxObject::staticClass();
    EXPECT_EQ(kvbrDetectDatabaseClass(&drawing), 1);
    EXPECT_EQ(kvbrDetectDatabaseClass(&design), 3);
    EXPECT_EQ(kvbrDetectDatabaseClass(plain.get()), 0);
    KvBrepBuilderFillerParams params;
    params.setTargetDatabase(kDbKindModeler, &drawing);
    EXPECT_EQ(params.targetKind, kDbKindDrawing);
    EXPECT_EQ(params.flags, 0x90u);
    EXPECT_EQ(params.targetDatabase.get(), &drawing);
    params.setSourceDatabase(&drawing, kDbKindModeler);
    EXPECT_EQ(params.sourceKind, kDbKindDrawing);
    EXPECT_EQ(params.flags, 0xC0u);
    EXPECT_EQ(params.targetDatabase, nullptr);
    // The design-file class is a kind as a target only.
    params.setSourceDatabase(&design, kDbKindModeler);
    EXPECT_EQ(params.sourceKind, kDbKindNone);
    params.setTargetDatabase(kDbKindModeler, &design);
    EXPECT_EQ(params.targetKind, kDbKindDesignFile);
    params.setKinds(0, 0);
  }
  kvrxUnregisterClassFrom(designSlot);
  kvrxUnregisterClassFrom(drawingSlot);
  kvrxStopRuntime();
}

TEST(KvBrepBuilderFiller, FailuresEndTheFillWithTheirCodes) {
  const struct {
    const char* name;
    void (*spoil)(ModelTriangle&);
    KvResult result;
  } cases[] = {
      {"edge without curve", [](ModelTriangle& m) { m.edges[1].givesCurve = false; },
       eNullEdgeCurve},
      {"face without surface", [](ModelTriangle& m) { m.face.givesSurface = false; },
       eNullFaceSurface},
      // A loop without coedges whose vertex walk holds more than the apex.
      {"loop of two vertices and no coedge",
       [](ModelTriangle& m) {
         m.loop.coedges.clear();
         m.loop.vertices.resize(2);
       },
       eBadApexLoop},
      {"loop of no vertex and no coedge",
       [](ModelTriangle& m) {
         m.loop.coedges.clear();
         m.loop.vertices.clear();
       },
       eBadApexLoop},
  };
  for (const auto& c : cases) {
    ModelTriangle model;
    c.spoil(model);
    KvBrepBuilderBase* builder = nullptr;
    EXPECT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindModeler), c.result) << c.name;
    // Collection failed: nothing reached the builder.
    EXPECT_TRUE(builder->edges().isEmpty()) << c.name;
  }
  // A brep whose implementation is no body file.
  ModelTriangle model;
  KvBrBrep wrong;
  wrong.setImplementation(&model.face);
  KvBrepBuilderHandle handle(std::make_unique<KvBrepBuilderBase>(0));
  KvBrepBuilderFiller filler;
  EXPECT_EQ(filler.fillBuilder(handle, wrong, nullptr), eBrComplexMissed);
  EXPECT_EQ(filler.fillBuilder(handle, KvBrBrep(), nullptr), eNotInitializedYet);
  KvBrepBuilderHandle empty;
  EXPECT_EQ(filler.fillBuilder(empty, model.brep(), nullptr), eNotInitializedYet);
  // The face is left out when asked, and the fill goes on.
  model.face.givesSurface = false;
  KvBrepBuilderBase* builder = nullptr;
  EXPECT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindModeler, nullptr,
                      KvBrepBuilderFillerParams::kSkipFacesWithoutSurface),
            eOk);
  EXPECT_TRUE(builder->faces().isEmpty());
  EXPECT_EQ(builder->shells().length(), 1);
}

TEST(KvBrepBuilderFiller, HelperFailuresAbortTheFill) {
  const struct {
    KvResult onFace, onEdge;
  } cases[] = {{eInvalidInput, eOk}, {eOk, eNullObjectPointer}, {eNotApplicable, eNotApplicable}};
  for (const auto& c : cases) {
    ModelTriangle model;
    ModelFailingHelper helper(c.onFace, c.onEdge);
    KvBrepBuilderBase* builder = nullptr;
    EXPECT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindModeler, &helper),
              c.onFace != eOk ? c.onFace : c.onEdge);
    EXPECT_TRUE(builder->faces().isEmpty());
  }
  // A helper that cannot be prepared stops the fill before the walk.
  ModelTriangle model;
  KvBaseColorHelper colours;
  KvBrepBuilderBase* builder = nullptr;
  EXPECT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindDrawing, &colours), eNotApplicable);
}

TEST(KvBrepBuilderFiller, VerticesTravelOnlyForModellerTargets) {
  for (int32_t target : {kDbKindModeler, kDbKindDrawing}) {
    ModelTriangle model;
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindDrawing, target), eOk);
    ASSERT_EQ(builder->edges().length(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      const BrepBuilderEdge& e = *builder->edges()[i];
      if (target == kDbKindModeler) {
        ASSERT_NE(e.start, KvBrepBuilderId::kNoVertex);
        EXPECT_EQ(builder->vertices()[int32_t(e.start)]->point, model.edges[i].from->at);
        EXPECT_EQ(builder->vertices()[int32_t(e.end)]->point, model.edges[i].to->at);
      } else {
        EXPECT_EQ(e.start, KvBrepBuilderId::kNoVertex);
        EXPECT_EQ(e.end, KvBrepBuilderId::kNoVertex);
      }
    }
    // Shared vertices are one builder vertex each.
    EXPECT_EQ(builder->vertices().length(), target == kDbKindModeler ? 3 : 0);
  }
}

TEST(KvBrepBuilderFiller, CoedgesWithoutSourceParamCurvesGetOneOnlyOnNonAnalyticSurfaces) {
  // The plane z = 0 as a bilinear NURBS patch over [0, 1] x [0, 1]: (u, v) is (x, y).
  KvArray<KvGePoint3d> corners;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0),
                               KvGePoint3d(1, 1, 0)})
    corners.pushBack(p);
  const double knots[] = {0, 0, 1, 1};
  const KvGeNurbSurface patch(1, 1, 0, 0, 2, 2, corners, KvArray<double>(),
                              KvGeKnotSequence(knots, 4, 1e-12), KvGeKnotSequence(knots, 4, 1e-12));
  const struct {
    const char* name;
    const KvGeSurface* surface;
    bool projected;
  } cases[] = {{"plane", nullptr, false}, {"NURBS patch", &patch, true}};
  for (const auto& c : cases) {
    ModelTriangle model;
    model.face.surface = c.surface;
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindModeler, kDbKindDrawing), eOk) << c.name;
    ASSERT_EQ(builder->loops().length(), 1) << c.name;
    const BrepBuilderLoop& loop = builder->loopAt(0);
    ASSERT_EQ(loop.coedgeCount(), 3) << c.name;
    for (int32_t k = 0; k < 3; ++k) {
      const KvGeCurve2d* p = loop.parameterCurveAt(k);
      EXPECT_EQ(p != nullptr, c.projected) << c.name << " coedge " << k;
      if (!p) continue;
      // The projection runs over its edge: its ends are the edge's ends in (u, v).
      KvGeParamInterval range;
      p->getInterval(range);
      const KvGeCurve3d& edge = *builder->edges()[int32_t(loop.edgeAt(k))]->curve;
      KvGePoint3d s, e;
      ASSERT_TRUE(edge.hasStartPoint(s) && edge.hasEndPoint(e));
      const KvGePoint2d ps = p->evalPoint(range.lowerBound), pe = p->evalPoint(range.upperBound);
      EXPECT_NEAR(ps.x, s.x, 1e-6) << c.name << " coedge " << k;
      EXPECT_NEAR(ps.y, s.y, 1e-6) << c.name << " coedge " << k;
      EXPECT_NEAR(pe.x, e.x, 1e-6) << c.name << " coedge " << k;
      EXPECT_NEAR(pe.y, e.y, 1e-6) << c.name << " coedge " << k;
    }
  }
}

TEST(KvBrepBuilderFiller, ExternalFaceSurfacesGiveWayToTheSurfaceTheyWrap) {
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeExternalSurface external(&plane, kExternalGeSurface, true);
  const KvGeExternalSurface borrowing(&plane, kExternalGeSurface, false);
  const struct {
    const char* name;
    const KvGeSurface* surface;
  } cases[] = {{"external owning a copy", &external}, {"external borrowing", &borrowing}};
  for (const auto& c : cases) {
    ASSERT_NE(c.surface->kind(), kPlane) << c.name;
    ModelTriangle model;
    model.face.surface = c.surface;
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindModeler, kDbKindDrawing), eOk) << c.name;
    ASSERT_EQ(builder->faces().length(), 1) << c.name;
    const KvGeSurface* taken = builder->faces()[0]->surface;
    ASSERT_NE(taken, nullptr) << c.name;
    EXPECT_EQ(taken->kind(), kPlane) << c.name;
    EXPECT_TRUE(taken->isOn(KvGePoint3d(5, -3, 0))) << c.name;
  }
}

TEST(KvBrepBuilderFiller, AnApexLoopBecomesOneCoedgeOnAPointEdgeAtItsVertex) {
  // The vertex travels with the point edge for every target, also one that takes no vertices.
  for (int32_t target : {kDbKindModeler, kDbKindDrawing}) {
    ModelTriangle model;
    model.loop.coedges.clear();
    model.loop.vertices.resize(1);
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindDrawing, target), eOk) << target;
    ASSERT_EQ(builder->vertices().length(), 1) << target;
    EXPECT_EQ(builder->vertices()[0]->point, model.a.at) << target;
    ASSERT_EQ(builder->edges().length(), 1) << target;
    const BrepBuilderEdge& edge = *builder->edges()[0];
    EXPECT_EQ(edge.start, 0u) << target;
    EXPECT_EQ(edge.end, 0u) << target;
    ASSERT_NE(edge.curve, nullptr) << target;
    EXPECT_EQ(edge.curve->kind(), kLineSeg3d) << target;
    KvGePoint3d s, e;
    ASSERT_TRUE(edge.curve->hasStartPoint(s) && edge.curve->hasEndPoint(e)) << target;
    EXPECT_EQ(s, model.a.at) << target;
    EXPECT_EQ(e, model.a.at) << target;
    ASSERT_EQ(builder->loops().length(), 1) << target;
    const BrepBuilderLoop& loop = builder->loopAt(0);
    ASSERT_EQ(loop.coedgeCount(), 1) << target;
    EXPECT_EQ(loop.edgeAt(0), 0u) << target;
    EXPECT_FALSE(loop.reversedAt(0)) << target;
    EXPECT_EQ(loop.parameterCurveAt(0), nullptr) << target;
  }
}

TEST(KvBrepBuilderFiller, LooplessFacesGetBoundaryLoopsAndTheirShellFallsApartIntoPieces) {
  // Two flat unit patches far apart in one shell, neither with a loop.
  const double knots[] = {0, 0, 1, 1};
  auto patchAt = [&](double x) {
    KvArray<KvGePoint3d> corners;
    for (const KvGePoint3d& p : {KvGePoint3d(x, 0, 0), KvGePoint3d(x, 1, 0),
                                 KvGePoint3d(x + 1, 0, 0), KvGePoint3d(x + 1, 1, 0)})
      corners.pushBack(p);
    return KvGeNurbSurface(1, 1, 0, 0, 2, 2, corners, KvArray<double>(),
                           KvGeKnotSequence(knots, 4, 1e-12), KvGeKnotSequence(knots, 4, 1e-12));
  };
  const KvGeNurbSurface near = patchAt(0.0), far = patchAt(10.0);
  for (const bool close : {false, true}) {
    ModelTriangle model;
    model.face.loops.clear();
    model.face.surface = &near;
    ModelFace second;
    second.surface = &far;
    model.shell.faces.push_back(&second);
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindModeler, kDbKindDrawing, nullptr,
                        close ? KvBrepBuilderFillerParams::kCloseLoopLessFaces : 0u),
              eOk)
        << close;
    ASSERT_EQ(builder->faces().length(), 2) << close;
    if (!close) {
      // Left as they are: one shell of two faces without loops.
      EXPECT_EQ(builder->shells().length(), 1);
      EXPECT_TRUE(builder->loops().isEmpty());
      continue;
    }
    // Each face is bounded by its four sides and, sharing no edge, stands in a shell of its own.
    ASSERT_EQ(builder->shells().length(), 2);
    for (int32_t s = 0; s < 2; ++s) {
      ASSERT_EQ(builder->shells()[s]->faces.length(), 1) << s;
      const BrepBuilderFace& face = *builder->faces()[int32_t(builder->shells()[s]->faces[0])];
      ASSERT_EQ(face.loops.length(), 1) << s;
      EXPECT_EQ(builder->loopAt(int32_t(face.loops[0])).coedgeCount(), 4) << s;
    }
    EXPECT_EQ(builder->edges().length(), 8);
  }
}

TEST(KvBrepBuilderFiller, EmptyComplexesAreLeftOutAndFacesOnlyTargetsGetNoShells) {
  {
    ModelTriangle model(true);
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindModeler), eOk);
    // The complex whose shell walk finds no first shell is left out.
    ASSERT_EQ(builder->complexes().length(), 1);
    EXPECT_EQ(builder->shells().length(), 1);
    EXPECT_EQ(builder->faces().length(), 1);
  }
  {
    // A body without complexes is copied as nothing, not as a failure.
    ModelTriangle model;
    model.file.complexes.clear();
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindModeler), eOk);
    EXPECT_TRUE(builder->complexes().isEmpty());
    EXPECT_TRUE(builder->edges().isEmpty());
    EXPECT_TRUE(builder->vertices().isEmpty());
  }
  ModelTriangle model(true);
  KvBrepBuilderBase* builder = nullptr;
  ASSERT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindBuildingModel), eOk);
  EXPECT_TRUE(builder->complexes().isEmpty());
  EXPECT_TRUE(builder->shells().isEmpty());
  ASSERT_EQ(builder->faces().length(), 1);
  EXPECT_EQ(builder->faces()[0]->loops.length(), 1);
  EXPECT_EQ(builder->loopAt(0).coedgeCount(), 3);
}

TEST(KvBrepBuilderFiller, TagsTravelForAllElementsOrForNone) {
  const struct {
    const char* name;
    int32_t edgeTags[3];
    int32_t faceTag;
    bool tagged;
    uint32_t edges[3];
    uint32_t face;
  } cases[] = {
      {"all given", {4, 5, 6}, 7, true, {4, 5, 6}, 7},
      // The first edge has none while a later element has one: running numbers fill the gaps
      // above the largest given, so the builder never sees a tag after untagged elements.
      {"first edge untagged", {-1, 10, -1}, 3, true, {11, 10, 12}, 3},
      {"only the face", {-1, -1, -1}, 20, true, {21, 22, 23}, 20},
      {"none", {-1, -1, -1}, -1, false, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelTriangle model;
    for (int32_t i = 0; i < 3; ++i)
      model.edges[i].tag = c.edgeTags[i];
    model.face.tag = c.faceTag;
    KvBrepBuilderBase* builder = nullptr;
    ASSERT_EQ(modelFill(model, builder, kDbKindDrawing, kDbKindModeler), eOk);
    EXPECT_EQ(builder->tagMode(), c.tagged ? 2u : 0u);
    if (!c.tagged) continue;
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(builder->edgeTags()[i], c.edges[i]) << i;
    EXPECT_EQ(builder->faceTags()[0], c.face);
  }
}
