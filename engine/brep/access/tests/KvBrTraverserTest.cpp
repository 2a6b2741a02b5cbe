// The traversers and handles over a small model made here, whose rings and answers the tests
// set element by element.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvBrTraverser.h"
#include "KvCmEntityColor.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvIBrEntity.h"
#include "KvString.h"

namespace {

// A ring of elements stepped as the document steps its chains: the first again after the last.
template <class Element>
Element* traverserRingStep(const std::vector<Element*>& ring, Element* start, Element*& current) {
  if (!start) return current = ring.empty() ? nullptr : ring.front();
  Element* at = current ? current : start;
  for (size_t i = 0; i < ring.size(); ++i)
    if (ring[i] == at) return current = ring[(i + 1) % ring.size()];
  return current = start;
}

class TrEdge;
class TrLoop;

class TrVertex final : public KvIBrVertex {
 public:
  void getPoint(KvGePoint3d& point) const override { point = at; }
  KvIBrEdge* stepEdge(KvIBrEdge*, KvIBrEdge*& current) const override { return current = nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }
  bool getParamInLoop(KvGePoint2d&, const KvIBrLoop*) const override { return false; }
  KvGePoint3d at;
};

class TrCoedge final : public KvIBrCoedge {
 public:
  KvIBrEdge* edge() const override;
  KvIBrLoop* loop() const override;
  void stepPartner(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    if (!start) {
      current = const_cast<TrCoedge*>(this);
      return;
    }
    auto* at = static_cast<TrCoedge*>(current ? current : start);
    current = at->partner ? at->partner : start;
  }
  TrEdge* owner = nullptr;
  TrLoop* inLoop = nullptr;
  TrCoedge* partner = nullptr;
};

class TrEdge final : public KvIBrEdge {
 public:
  KvIBrVertex* startVertex() const override { return from; }
  KvIBrVertex* endVertex() const override { return to; }
  KvGeEntityKind curveKind() const override { return kind; }
  KvResult getCurve(KvGeCurve3d*& curve) const override {
    curve = createCurve();
    return curve ? eOk : eDegenerateGeometry;
  }
  KvGeCurve3d* createCurve() const override {
    return givesCurve ? new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)) : nullptr;
  }
  bool fillNurbCurve(KvGeNurbCurve3d&) const override { return false; }
  bool isSameSenseAsCurve() const override { return true; }
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    if (!first) return current = nullptr;
    if (!start) return current = first;
    first->stepPartner(start, current);
    return current;
  }
  bool hasColorAttribute(uint8_t kinds) const override { return (colorKinds & kinds) != 0; }
  bool getTrueColor(uint32_t& color) const override {
    if (!hasTrue) return false;
    color = trueColor;
    return true;
  }
  bool getColorIndex(uint16_t& index) const override {
    if (!hasIndex) return false;
    index = colorIndex;
    return true;
  }
  TrVertex* from = nullptr;
  TrVertex* to = nullptr;
  TrCoedge* first = nullptr;
  KvGeEntityKind kind = kLineSeg3d;
  bool givesCurve = true;
  uint8_t colorKinds = 0;
  bool hasTrue = false, hasIndex = false;
  uint32_t trueColor = 0;
  uint16_t colorIndex = 0;
};

class TrFace;

class TrLoop final : public KvIBrLoop {
 public:
  KvIBrFace* owningFace() const override;
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override {
    return traverserRingStep(coedges, start, current);
  }
  KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const override {
    return traverserRingStep(vertices, start, current);
  }
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge*) const override { return nullptr; }
  KvGeCurve2d* createParamCurve(const KvIBrCoedge* coedge) const override {
    asked = coedge;
    return nullptr;
  }
  bool fillParamNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve2d&) const override {
    asked = coedge;
    return givesNurb;
  }
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge* coedge) const override {
    asked = coedge;
    return givesEdgeCurve ? new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0)) : nullptr;
  }
  bool fillEdgeNurbCurve(const KvIBrCoedge*, KvGeNurbCurve3d&) const override { return false; }
  // Every coedge but the first runs against its edge, so that the answer names the coedge.
  bool isCoedgeSameSense(const KvIBrCoedge* coedge) const override {
    asked = coedge;
    return !coedges.empty() && coedge == coedges.front();
  }
  mutable const KvIBrCoedge* asked = nullptr;
  bool givesNurb = false, givesEdgeCurve = false;
  int32_t loopKind() const override { return kind < 0 ? KvIBrLoop::loopKind() : kind; }
  int32_t kind = -1;  // -1 answers as a model that does not classify its loops
  std::vector<KvIBrCoedge*> coedges;
  std::vector<KvIBrVertex*> vertices;
  TrFace* face = nullptr;
};

class TrFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return givesNurb; }
  KvGeSurface* createSurface() const override {
    if (throws) throw KvError(eInvalidIndex);
    return nullptr;
  }
  bool getSurfaceKind(KvGeEntityKind& kind) const override {
    if (!hasKind) return false;
    kind = kPlane;
    return true;
  }
  bool isNull() const override { return null; }
  bool isEqualTo(const KvIBrEntity* other) const override {
    return other == this || (twin != nullptr && other == twin);
  }
  KvIBrFile* ownerFile() const override { return file; }
  uint32_t entityFlags() const override { return flags; }
  KvResult getId(int32_t& id) const override {
    id = 17;
    return eOk;
  }
  bool getMaterialMapping(KvGeMatrix3d& matrix, uint8_t& projection, uint8_t& tiling,
                          uint8_t& autoTransform) const override {
    if (!hasMapping) return false;
    matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
    projection = 200;
    tiling = 3;
    autoTransform = 255;
    return true;
  }
  bool givesNurb = false, hasKind = true, null = false, throws = false, hasMapping = false;
  const KvIBrEntity* twin = nullptr;
  KvIBrFile* file = nullptr;
  uint32_t flags = 0;
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const override {
    return traverserRingStep(loops, start, current);
  }
  bool getTrueColor(uint32_t& color) const override {
    if (!hasTrue) return false;
    color = trueColor;
    return true;
  }
  bool getColorIndex(uint16_t& index) const override {
    if (!hasIndex) return false;
    index = colorIndex;
    return true;
  }
  std::vector<KvIBrLoop*> loops;
  bool hasTrue = false, hasIndex = false;
  uint32_t trueColor = 0;
  uint16_t colorIndex = 0;
};

KvIBrEdge* TrCoedge::edge() const { return owner; }
KvIBrLoop* TrCoedge::loop() const { return inLoop; }
KvIBrFace* TrLoop::owningFace() const { return face; }

class TrFile final : public KvIBrFile {
 public:
  KvIBrComplex* stepComplex(KvIBrComplex* start, KvIBrComplex*& current) const override {
    return traverserRingStep(complexes, start, current);
  }
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const override {
    return traverserRingStep(edges, start, current);
  }
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const override {
    if (faceNext.empty() || !start) return traverserRingStep(faces, start, current);
    // A damaged chain: each face names the position of the next one, -1 for none.
    KvIBrFace* at = current ? current : start;
    for (size_t i = 0; i < faces.size(); ++i)
      if (faces[i] == at) return current = faceNext[i] < 0 ? nullptr : faces[size_t(faceNext[i])];
    return current = start;
  }
  KvIBrShell* stepShell(KvIBrShell*, KvIBrShell*& current) const override {
    return current = nullptr;
  }
  KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const override {
    return traverserRingStep(vertices, start, current);
  }
  KvIBrBrep* stepBrep(KvIBrBrep* start, KvIBrBrep*& current) const override {
    return current = start ? start : body;
  }
  KvIBrBrep* body = nullptr;
  std::vector<KvIBrComplex*> complexes;
  std::vector<KvIBrFace*> faces;
  std::vector<int> faceNext;
  std::vector<KvIBrEdge*> edges;
  std::vector<KvIBrVertex*> vertices;
};

class TrShell final : public KvIBrShell {
 public:
  KvIBrComplex* owningComplex() const override { return nullptr; }
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const override {
    return traverserRingStep(faces, start, current);
  }
  std::vector<KvIBrFace*> faces;
};

class TrComplex final : public KvIBrComplex {
 public:
  KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& current) const override {
    return traverserRingStep(shells, start, current);
  }
  std::vector<KvIBrShell*> shells;
};

class TrBody final : public KvIBrBrep {
 public:
  bool getTransformation(KvGeMatrix3d& matrix) const override {
    if (!placed) return false;
    matrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5));
    return true;
  }
  bool placed = false;
};

// A triangle face of one loop whose three edges each have a second coedge in a neighbour loop.
struct TrModel {
  TrFile file;
  TrFace faces[3];
  TrLoop loops[2];
  TrEdge edges[3];
  TrCoedge coedges[6];
  TrVertex vertices[3];
  TrModel() {
    for (int i = 0; i < 3; ++i) {
      file.faces.push_back(&faces[i]);
      file.edges.push_back(&edges[i]);
      file.vertices.push_back(&vertices[i]);
      edges[i].from = &vertices[i];
      edges[i].to = &vertices[(i + 1) % 3];
      edges[i].first = &coedges[i];
      coedges[i].owner = coedges[i + 3].owner = &edges[i];
      coedges[i].inLoop = &loops[0];
      coedges[i + 3].inLoop = &loops[1];
      coedges[i].partner = &coedges[i + 3];
      loops[0].coedges.push_back(&coedges[i]);
      loops[1].coedges.push_back(&coedges[i + 3]);
      loops[0].vertices.push_back(&vertices[i]);
    }
    faces[0].loops = {&loops[0]};
    faces[1].loops = {&loops[1]};
    loops[0].face = &faces[0];
    loops[1].face = &faces[1];
  }
  KvBrBrep brep() {
    KvBrBrep b;
    b.setImplementation(&file);
    return b;
  }
};

TEST(KvBrTraverser, BrepFaceTraverserGoesThroughItsStatesAndComesBackToTheFirstFace) {
  TrModel model;
  KvBrBrepFaceTraverser faces;
  EXPECT_TRUE(faces.isDone()) << "fresh";
  EXPECT_TRUE(faces.currentFace().isEmptyHandle());
  ASSERT_EQ(faces.startOnBrep(model.brep()), kBrOk);
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(faces.isDone()) << i;
    EXPECT_EQ(faces.currentFace().implementation(), &model.faces[i]);
    EXPECT_EQ(faces.advance(), kBrOk);
  }
  EXPECT_TRUE(faces.isDone());
  EXPECT_EQ(faces.currentFace().implementation(), &model.faces[0]) << "done gives the first";
  EXPECT_EQ(faces.rewind(), kBrOk);
  EXPECT_FALSE(faces.isDone());
  EXPECT_EQ(faces.currentFace().implementation(), &model.faces[0]);
}

TEST(KvBrTraverser, StartsAnswerTheirStatusesAndAFailedStartKeepsThePosition) {
  TrModel model;
  KvBrBrepFaceTraverser faces;
  ASSERT_EQ(faces.startOnBrep(model.brep()), kBrOk);
  faces.advance();
  KvBrBrep none;
  EXPECT_EQ(faces.startOnBrep(none), kBrUnrecoverableErrors);
  TrFile empty;
  KvBrBrep emptyBrep;
  emptyBrep.setImplementation(&empty);
  EXPECT_EQ(faces.startOnBrep(emptyBrep), kBrNotApplicable);
  EXPECT_EQ(faces.currentFace().implementation(), &model.faces[1]) << "position kept";

  KvBrFaceLoopTraverser loops;
  KvBrFace wrongKind;
  wrongKind.setImplementation(&model.edges[0]);
  EXPECT_EQ(loops.startOnFace(wrongKind), kBrUnrecoverableErrors);
  KvBrFace faceWithoutLoops;
  faceWithoutLoops.setImplementation(&model.faces[2]);
  EXPECT_EQ(loops.startOnFace(faceWithoutLoops), kBrNotApplicable);
  EXPECT_TRUE(loops.isDone());
  EXPECT_TRUE(loops.currentLoop().isEmptyHandle());

  // The loop-edge start looks at the first coedge only.
  struct Case {
    const char* name;
    void (*prepare)(TrModel&);
    KvBrErrorStatus expected;
  } cases[] = {
      {"plain", [](TrModel&) {}, kBrOk},
      {"first coedge without edge", [](TrModel& m) { m.coedges[0].owner = nullptr; },
       kBrUnsuitableTopology},
      {"first edge external without curve",
       [](TrModel& m) {
         m.edges[0].kind = kExternalCurve3d;
         m.edges[0].givesCurve = false;
       },
       kBrUnsuitableTopology},
      {"external with a curve", [](TrModel& m) { m.edges[0].kind = kExternalCurve3d; }, kBrOk},
      {"later edge external without curve",
       [](TrModel& m) {
         m.edges[1].kind = kExternalCurve3d;
         m.edges[1].givesCurve = false;
       },
       kBrOk},
      {"empty loop", [](TrModel& m) { m.loops[0].coedges.clear(); }, kBrUnsuitableTopology},
  };
  for (const Case& c : cases) {
    TrModel m;
    c.prepare(m);
    KvBrLoop loop;
    loop.setImplementation(&m.loops[0]);
    KvBrLoopEdgeTraverser walk;
    EXPECT_EQ(walk.startOnLoop(loop), c.expected) << c.name;
  }
  KvBrEdgeLoopTraverser around;
  KvBrEdge lonely;
  TrEdge bare;
  lonely.setImplementation(&bare);
  EXPECT_EQ(around.startOnEdge(lonely), kBrUnsuitableTopology);
}

TEST(KvBrTraverser, TraversersOnOneOwnerAdvancedAlikeStandAtOnePosition) {
  TrModel model;
  KvBrBrepEdgeTraverser a, b;
  ASSERT_EQ(a.startOnBrep(model.brep()), kBrOk);
  ASSERT_EQ(b.startOnBrep(model.brep()), kBrOk);
  EXPECT_TRUE(a.isSamePosition(b));
  a.advance();
  EXPECT_FALSE(a.isSamePosition(b));
  b.advance();
  EXPECT_TRUE(a.isSamePosition(b));
}

TEST(KvBrTraverser, LoopEdgeAndEdgeLoopTurnAroundACoedgeAndBack) {
  TrModel model;
  KvBrLoop loop;
  loop.setImplementation(&model.loops[0]);
  KvBrLoopEdgeTraverser edges;
  ASSERT_EQ(edges.startOnLoop(loop), kBrOk);
  edges.advance();  // on coedge 1
  EXPECT_EQ(edges.currentEdge().implementation(), &model.edges[1]);
  EXPECT_EQ(edges.ownerLoop().implementation(), &model.loops[0]);
  KvBrEdgeLoopTraverser around;
  ASSERT_EQ(around.startFromLoopEdge(edges), kBrOk);
  std::vector<KvIBrEntity*> seen;
  for (int guard = 0; !around.isDone() && guard < 10; ++guard, around.advance())
    seen.push_back(around.currentLoop().implementation());
  EXPECT_EQ(seen, (std::vector<KvIBrEntity*>{&model.loops[0], &model.loops[1]}));
  around.rewind();
  around.advance();  // the partner in the other loop
  KvBrLoopEdgeTraverser back;
  ASSERT_EQ(back.startFromEdgeLoop(around), kBrOk);
  EXPECT_EQ(back.ownerLoop().implementation(), &model.loops[1]);
  EXPECT_EQ(back.currentCoedge(), &model.coedges[4]) << "starts at the chosen coedge";
  int count = 0;
  for (; !back.isDone() && count < 10; back.advance())
    ++count;
  EXPECT_EQ(count, 3);

  // A single coedge: one loop, then done.
  model.coedges[0].partner = nullptr;
  KvBrEdge lone;
  lone.setImplementation(&model.edges[0]);
  KvBrEdgeLoopTraverser single;
  ASSERT_EQ(single.startOnEdge(lone), kBrOk);
  EXPECT_FALSE(single.isDone());
  single.advance();
  EXPECT_TRUE(single.isDone());
}

// Chains a damaged document can hold, which never come back to the first element: each walk
// ends, with an error from the step that found the circle, and stands done; a sound chain that
// comes back to the first still ends with success.
TEST(KvBrTraverser, AChainThatCirclesBehindItsStartEndsTheWalkWithAnError) {
  const struct {
    const char* name;
    std::vector<int> next;
    bool broken;
  } cases[] = {
      {"the last face names itself", {1, 2, 2}, true},
      {"the last face names the second", {1, 2, 1}, true},
      {"the second face names itself", {1, 1, 0}, true},
      {"a face names none", {1, -1, 0}, true},
      {"every face in turn", {1, 2, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrModel model;
    model.file.faceNext = c.next;
    KvBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.startOnBrep(model.brep()), kBrOk);
    int steps = 0;
    KvBrErrorStatus last = kBrOk;
    for (; !faces.isDone() && steps < 64; ++steps)
      last = faces.advance();
    EXPECT_TRUE(faces.isDone());
    EXPECT_EQ(last, c.broken ? kBrUnrecoverableErrors : kBrOk);
    EXPECT_LE(steps, c.broken ? 16 : 3);
    EXPECT_EQ(faces.rewind(), kBrOk);
    EXPECT_FALSE(faces.isDone()) << "a rewound walk starts again";
  }
  // A partner ring that circles behind the first coedge.
  TrModel model;
  model.coedges[3].partner = &model.coedges[3];
  KvBrEdge edge;
  edge.setImplementation(&model.edges[0]);
  KvBrEdgeLoopTraverser around;
  ASSERT_EQ(around.startOnEdge(edge), kBrOk);
  int steps = 0;
  KvBrErrorStatus last = kBrOk;
  for (; !around.isDone() && steps < 64; ++steps)
    last = around.advance();
  EXPECT_TRUE(around.isDone());
  EXPECT_EQ(last, kBrUnrecoverableErrors);
  EXPECT_LE(steps, 16);
}

TEST(KvBrEntity, AnEmptyHandleThrowsTheMissingTopologyStatus) {
  KvBrFace face;
  KvBrEdge edge;
  EXPECT_TRUE(face.isEmptyHandle());
  EXPECT_TRUE(face.isSameEntity(edge));
  TrModel model;
  KvBrFace real;
  real.setImplementation(&model.faces[0]);
  EXPECT_FALSE(face.isSameEntity(real));
  EXPECT_FALSE(real.isSameEntity(face));
  KvGeEntityKind kind = kEntity3d;
  EXPECT_EQ(face.surfaceKind(kind), kBrMissingTopology);
  const std::vector<std::pair<const char*, std::function<void()>>> throwing = {
      {"isSameSenseAsSurface", [&] { face.isSameSenseAsSurface(); }},
      {"createSurface", [&] { delete face.createSurface(); }},
      {"entityFlags", [&] { face.entityFlags(); }},
      {"curveKind", [&] { edge.curveKind(); }},
      {"readColor",
       [&] {
         KvCmEntityColor c;
         edge.readColor(c);
       }},
      {"position", [&] { KvBrVertex().position(); }},
      {"owningFace", [&] { KvBrLoop().owningFace(); }},
      {"getBrep",
       [&] {
         KvBrBrep b;
         face.getBrep(b);
       }},
  };
  for (const auto& [name, call] : throwing) {
    try {
      call();
      ADD_FAILURE() << name << " did not throw";
    } catch (const KvBrException& e) {
      EXPECT_EQ(e.status(), kBrMissingTopology) << name;
      EXPECT_EQ(e.resultCode(), eInvalidInput) << name;
      EXPECT_EQ(e.fullText(), KvString(u"BREP error 3021")) << name;
    }
  }
  try {
    KvGeMatrix3d m;
    KvBrBrep().getTransformation(m);
    ADD_FAILURE() << "no throw";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput) << "a KvError handler catches it";
  }
  KvBrBrepFaceTraverser fresh;
  EXPECT_EQ(fresh.startOnBrep(KvBrBrep()), kBrUnrecoverableErrors);
}

TEST(KvBrEntity, ColoursFollowTheTableOfTheirKinds) {
  struct FaceCase {
    bool hasTrue, hasIndex;
    uint32_t trueColor;
    uint16_t index;
    bool read;
    uint32_t expected;
  } faceCases[] = {
      {true, true, 0xC2112233u, 5, true, 0xC2112233u},
      {false, true, 0, 256, true, KvCmEntityColor(0xC0000000u).color()},
      {false, true, 0, 0, true, KvCmEntityColor(0xC1000000u).color()},
      {false, true, 0, 257, false, 0},
      {false, false, 0, 0, false, 0},
      // A colour method byte the colour class refuses reads as no colour.
      {true, false, 0x12345678u, 0, false, 0},
  };
  for (const FaceCase& c : faceCases) {
    TrFace impl;
    impl.hasTrue = c.hasTrue;
    impl.hasIndex = c.hasIndex;
    impl.trueColor = c.trueColor;
    impl.colorIndex = c.index;
    KvBrFace face;
    face.setImplementation(&impl);
    KvCmEntityColor color(0xC3000007u);
    EXPECT_EQ(face.readColor(color), c.read) << std::hex << c.trueColor << " " << c.index;
    if (c.read) {
      EXPECT_EQ(color.color(), c.expected) << c.index;
    } else {
      EXPECT_EQ(color.color(), 0xC3000007u) << "untouched";
    }
  }
  struct EdgeCase {
    uint8_t kinds;
    bool hasTrue, hasIndex;
    bool read;
    bool asTrue;
  } edgeCases[] = {
      {kKvBrColorIndexKind, true, true, true, false},
      {kKvBrColorTrueKind, true, true, true, true},
      {kKvBrColorTrueKind, false, true, false, false},
      {kKvBrColorIndexKind, true, false, false, false},
      {0, true, true, true, true},
      {0, false, true, true, false},
      {3, false, true, true, false},
  };
  for (const EdgeCase& c : edgeCases) {
    TrEdge impl;
    impl.colorKinds = c.kinds;
    impl.hasTrue = c.hasTrue;
    impl.hasIndex = c.hasIndex;
    impl.trueColor = 0xC2010203u;
    impl.colorIndex = 256;
    KvBrEdge edge;
    edge.setImplementation(&impl);
    KvCmEntityColor color(0xC3000007u);
    ASSERT_EQ(edge.readColor(color), c.read) << int(c.kinds) << c.hasTrue << c.hasIndex;
    if (c.read) EXPECT_EQ(color.color(), c.asTrue ? 0xC2010203u : 0xC0000000u) << int(c.kinds);
  }
}

TEST(KvBrEntity, DerivedHandlesShareTheOwnerPathAndTheLastCopyFreesIt) {
  struct Counted final : KvBrOwnerPath {
    explicit Counted(int* freed) : freed_(freed) {}
    ~Counted() override { ++*freed_; }
    bool isEmpty() const override { return false; }
    int* freed_;
  };
  int freed = 0;
  TrModel model;
  {
    KvBrBrep brep = model.brep();
    brep.shareOwnerPath(KvBrOwnerPathRef(new Counted(&freed)), true);
    const KvBrOwnerPath* path = brep.ownerPath().get();
    KvBrEdge edge;
    {
      KvBrBrepEdgeTraverser edges;
      ASSERT_EQ(edges.startOnBrep(brep), kBrOk);
      edge = edges.currentEdge();
      EXPECT_EQ(path->useCount(), 3);
    }
    KvBrVertex start;
    ASSERT_TRUE(edge.getStartVertex(start));
    EXPECT_EQ(start.ownerPath().get(), path);
    EXPECT_TRUE(start.flag());
    EXPECT_EQ(start.position().x, 0.0);
    KvBrEdge sameEdge;
    sameEdge.setImplementation(&model.edges[0]);
    EXPECT_TRUE(sameEdge.isSameEntity(edge));
    EXPECT_EQ(sameEdge.identityKey(), edge.identityKey());
    KvBrEdge other;
    other.setImplementation(&model.edges[1]);
    EXPECT_NE(other.identityKey(), edge.identityKey());
    EXPECT_EQ(path->useCount(), 3);
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);
}

}  // namespace

namespace {

struct TrCountedPath final : KvBrOwnerPath {
  bool isEmpty() const override { return false; }
};

}  // namespace

TEST(KvBrEntity, FaceQueriesPassTheAnswersOnAsStatuses) {
  TrModel model;
  TrFace& impl = model.faces[0];
  KvBrFace face;
  face.setImplementation(&impl);
  KvGeNurbSurface nurb;
  EXPECT_EQ(face.fillSurface(nurb), kBrUnrecoverableErrors);
  impl.givesNurb = true;
  EXPECT_EQ(face.fillSurface(nurb), kBrOk);
  KvGeEntityKind kind = kEntity3d;
  EXPECT_EQ(face.surfaceKind(kind), kBrOk);
  EXPECT_EQ(kind, kPlane);
  impl.hasKind = false;
  EXPECT_EQ(face.surfaceKind(kind), kBrUnrecoverableErrors);

  KvGeMatrix3d matrix;
  int32_t projection = -7, tiling = -7, autoTransform = -7;
  EXPECT_FALSE(face.readMaterialMapping(matrix, projection, tiling, autoTransform));
  EXPECT_EQ(projection, -7);
  EXPECT_EQ(tiling, -7);
  EXPECT_EQ(autoTransform, -7);
  impl.hasMapping = true;
  ASSERT_TRUE(face.readMaterialMapping(matrix, projection, tiling, autoTransform));
  EXPECT_EQ(projection, 200);  // widened as unsigned bytes
  EXPECT_EQ(tiling, 3);
  EXPECT_EQ(autoTransform, 255);
  EXPECT_EQ(matrix, KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)));

  impl.flags = 0x40;
  EXPECT_EQ(face.entityFlags(), 0x40u);
  int32_t id = 0;
  EXPECT_EQ(face.topologyId(id), kBrOk);
  EXPECT_EQ(id, 17);
  // A status the implementation gives passes through unchanged.
  KvBrEdge edge;
  edge.setImplementation(&model.edges[0]);
  EXPECT_EQ(edge.topologyId(id), kBrNotImplementedYet);

  // An implementation's own error passes through the handle.
  impl.throws = true;
  try {
    delete face.createSurface();
    ADD_FAILURE() << "no throw";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }

  // Emptiness and sameness are the implementation's answers.
  EXPECT_FALSE(face.isEmptyHandle());
  impl.null = true;
  EXPECT_TRUE(face.isEmptyHandle());
  KvBrFace other;
  other.setImplementation(&model.faces[1]);
  EXPECT_FALSE(face.isSameEntity(other));
  impl.twin = &model.faces[1];
  EXPECT_TRUE(face.isSameEntity(other));
  EXPECT_NE(face.identityKey(), other.identityKey());
}

TEST(KvBrEntity, NeighbourHandlesTakeTheImplementationAndTheSourcesPath) {
  TrModel model;
  KvBrOwnerPathRef path(new TrCountedPath);
  KvBrOwnerPathRef elsewhere(new TrCountedPath);

  // getBrep sets the file and leaves the output's own path alone.
  model.faces[0].file = &model.file;
  KvBrFace face;
  face.setImplementation(&model.faces[0]);
  face.shareOwnerPath(path, true);
  KvBrBrep brep;
  brep.shareOwnerPath(elsewhere, false);
  EXPECT_TRUE(face.getBrep(brep));
  EXPECT_EQ(brep.implementation(), &model.file);
  EXPECT_EQ(brep.ownerPath().get(), elsewhere.get());
  model.faces[1].file = nullptr;
  KvBrFace loose;
  loose.setImplementation(&model.faces[1]);
  EXPECT_TRUE(loose.getBrep(brep));
  EXPECT_EQ(brep.implementation(), nullptr);

  KvBrLoop loop;
  loop.setImplementation(&model.loops[0]);
  loop.shareOwnerPath(path, true);
  const KvBrFace owner = loop.owningFace();
  EXPECT_EQ(owner.implementation(), &model.faces[0]);
  EXPECT_EQ(owner.ownerPath().get(), path.get());
  EXPECT_TRUE(owner.flag());
  model.loops[1].face = nullptr;
  KvBrLoop orphan;
  orphan.setImplementation(&model.loops[1]);
  orphan.shareOwnerPath(path, true);
  const KvBrFace none = orphan.owningFace();
  EXPECT_EQ(none.implementation(), nullptr);
  EXPECT_EQ(none.ownerPath().get(), path.get());
  EXPECT_EQ(loop.loopKind(), 0);
  model.loops[0].kind = 1;
  EXPECT_EQ(loop.loopKind(), 1);

  KvBrEdge edge;
  edge.setImplementation(&model.edges[1]);
  edge.shareOwnerPath(path, true);
  KvBrVertex vertex;
  ASSERT_TRUE(edge.getEndVertex(vertex));
  EXPECT_EQ(vertex.implementation(), &model.vertices[2]);
  EXPECT_EQ(vertex.ownerPath().get(), path.get());
  EXPECT_TRUE(vertex.flag());
  // No vertex: false, the output as it was.
  model.edges[1].from = nullptr;
  model.edges[1].to = nullptr;
  KvBrVertex kept;
  kept.setImplementation(&model.vertices[0]);
  EXPECT_FALSE(edge.getStartVertex(kept));
  EXPECT_FALSE(edge.getEndVertex(kept));
  EXPECT_EQ(kept.implementation(), &model.vertices[0]);
  EXPECT_EQ(kept.ownerPath().get(), nullptr);
}

TEST(KvBrEntity, TheBrepsPlacementIsThatOfTheFilesFirstBody) {
  TrModel model;
  KvBrBrep brep = model.brep();
  KvGeMatrix3d matrix;
  EXPECT_FALSE(brep.getTransformation(matrix)) << "a file without bodies";
  TrBody body;
  model.file.body = &body;
  EXPECT_FALSE(brep.getTransformation(matrix)) << "a body without a placement";
  body.placed = true;
  ASSERT_TRUE(brep.getTransformation(matrix));
  EXPECT_EQ(matrix, KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5)));
}

TEST(KvBrEntity, ExceptionsCarryTheirStatusInTheMessage) {
  for (KvBrErrorStatus status : {kBrWrongSubentityType, kBrUnsuitableTopology, kBrNotApplicable}) {
    const KvBrException e(status);
    EXPECT_EQ(e.status(), status);
    EXPECT_EQ(e.resultCode(), eInvalidInput);
    KvString expected;
    expected.setFormatted(u"BREP error %d", int(status));
    EXPECT_EQ(e.fullText(), expected);
  }
}

TEST(KvBrEntity, ImplementationsThatDoNotAnswerGiveTheDefaults) {
  TrModel model;
  const TrVertex& vertex = model.vertices[0];
  EXPECT_TRUE(vertex.isEqualTo(&vertex));
  EXPECT_FALSE(vertex.isEqualTo(&model.vertices[1]));
  EXPECT_FALSE(vertex.isNull());
  EXPECT_TRUE(vertex.isValid());
  EXPECT_EQ(vertex.ownerFile(), nullptr);
  EXPECT_TRUE(vertex.auxiliaryFlag());
  int32_t type = -1, index = -1;
  EXPECT_EQ(vertex.getSubentId(type, index), eNotImplementedYet);
  EXPECT_EQ(vertex.entityFlags(), 0u);
  int32_t id = -1;
  EXPECT_EQ(vertex.getId(id), eNotImplementedYet);
  for (auto query : {&KvIBrEntity::reservedQuery1, &KvIBrEntity::reservedQuery2,
                     &KvIBrEntity::reservedQuery3, &KvIBrEntity::reservedQuery4,
                     &KvIBrEntity::reservedQuery5, &KvIBrEntity::reservedQuery6,
                     &KvIBrEntity::reservedQuery7})
    EXPECT_EQ((vertex.*query)(), eNotImplementedYet);
  EXPECT_EQ(model.file.entityOfSubentId(1, 1), nullptr);
  EXPECT_EQ(model.loops[0].loopKind(), 0);
  const KvIBrFace& face = model.faces[0];
  KvString name;
  uint64_t handle = 0;
  void* a = nullptr;
  void* b = nullptr;
  EXPECT_FALSE(face.getMaterialName(name));
  EXPECT_FALSE(face.getMaterialHandle(handle));
  EXPECT_FALSE(face.getAuxiliaryAttribute(a));
  EXPECT_FALSE(face.getAuxiliaryAttributePair(a, b));
  EXPECT_FALSE(face.reservedFaceQuery(a, b));
  EXPECT_FALSE(face.fillAuxiliaryObject(a));
  EXPECT_EQ(face.auxiliaryData(), nullptr);
  const KvIBrEdge& edge = model.edges[0];
  uint32_t color = 0;
  uint16_t colorIndex = 0;
  EXPECT_FALSE(static_cast<const KvIBrEdge&>(edge).KvIBrEdge::hasColorAttribute(3));
  EXPECT_FALSE(edge.KvIBrEdge::getTrueColor(color));
  EXPECT_FALSE(edge.KvIBrEdge::getColorIndex(colorIndex));
}

namespace {

// One kind of owner-started traverser: start it on an owner, walk it whole, and name what it met.
struct TrWalk {
  const char* name;
  std::function<KvBrErrorStatus(KvIBrEntity*, const KvBrOwnerPathRef&, std::vector<KvIBrEntity*>&)>
      run;
};

template <class Traverser, class OwnerHandle, class Start, class Current>
TrWalk trWalkOf(const char* name, Start start, Current current) {
  return {name, [start, current](KvIBrEntity* owner, const KvBrOwnerPathRef& path,
                                 std::vector<KvIBrEntity*>& met) {
            OwnerHandle handle;
            handle.setImplementation(owner);
            handle.shareOwnerPath(path, true);
            Traverser walk;
            const KvBrErrorStatus status = (walk.*start)(handle);
            if (status != kBrOk) {
              EXPECT_TRUE(walk.isDone()) << "a failed start leaves the fresh traverser";
              EXPECT_EQ(walk.ownerPath().get(), nullptr);
              return status;
            }
            EXPECT_EQ(walk.ownerPath().get(), path.get());
            for (int guard = 0; !walk.isDone() && guard < 10; ++guard, walk.advance()) {
              const auto element = (walk.*current)();
              EXPECT_EQ(element.ownerPath().get(), path.get());
              EXPECT_TRUE(element.flag());
              met.push_back(element.implementation());
            }
            return status;
          }};
}

}  // namespace

TEST(KvBrTraverser, EveryOwnerStartedKindWalksItsElementsAndAnswersItsStatuses) {
  TrModel model;
  TrShell shell;
  shell.faces = {&model.faces[2], &model.faces[0]};
  TrShell emptyShell;
  TrComplex complex;
  complex.shells = {&shell, &emptyShell};
  TrComplex emptyComplex;
  model.file.complexes = {&complex};
  TrFile emptyFile;
  TrLoop emptyLoop;
  TrFace faceOfTwo;
  faceOfTwo.loops = {&model.loops[1], &model.loops[0]};
  const struct {
    TrWalk walk;
    KvIBrEntity* owner;
    std::vector<KvIBrEntity*> expected;
    KvIBrEntity* emptyOwner;
    KvIBrEntity* wrongKind;
  } cases[] = {
      {trWalkOf<KvBrBrepComplexTraverser, KvBrBrep>("brep complexes",
                                                     &KvBrBrepComplexTraverser::startOnBrep,
                                                     &KvBrBrepComplexTraverser::currentComplex),
       &model.file, {&complex}, &emptyFile, &complex},
      {trWalkOf<KvBrBrepEdgeTraverser, KvBrBrep>("brep edges", &KvBrBrepEdgeTraverser::startOnBrep,
                                                 &KvBrBrepEdgeTraverser::currentEdge),
       &model.file, {&model.edges[0], &model.edges[1], &model.edges[2]}, &emptyFile,
       &model.faces[0]},
      {trWalkOf<KvBrBrepVertexTraverser, KvBrBrep>("brep vertices",
                                                   &KvBrBrepVertexTraverser::startOnBrep,
                                                   &KvBrBrepVertexTraverser::currentVertex),
       &model.file, {&model.vertices[0], &model.vertices[1], &model.vertices[2]}, &emptyFile,
       &model.loops[0]},
      {trWalkOf<KvBrComplexShellTraverser, KvBrComplex>("complex shells",
                                                        &KvBrComplexShellTraverser::startOnComplex,
                                                        &KvBrComplexShellTraverser::currentShell),
       &complex, {&shell, &emptyShell}, &emptyComplex, &model.file},
      {trWalkOf<KvBrShellFaceTraverser, KvBrShell>("shell faces",
                                                   &KvBrShellFaceTraverser::startOnShell,
                                                   &KvBrShellFaceTraverser::currentFace),
       &shell, {&model.faces[2], &model.faces[0]}, &emptyShell, &complex},
      {trWalkOf<KvBrFaceLoopTraverser, KvBrFace>("face loops", &KvBrFaceLoopTraverser::startOnFace,
                                                 &KvBrFaceLoopTraverser::currentLoop),
       &faceOfTwo, {&model.loops[1], &model.loops[0]}, &model.faces[2], &shell},
      {trWalkOf<KvBrLoopVertexTraverser, KvBrLoop>("loop vertices",
                                                   &KvBrLoopVertexTraverser::startOnLoop,
                                                   &KvBrLoopVertexTraverser::currentVertex),
       &model.loops[0], {&model.vertices[0], &model.vertices[1], &model.vertices[2]}, &emptyLoop,
       &model.vertices[0]},
  };
  KvBrOwnerPathRef path(new TrCountedPath);
  for (const auto& c : cases) {
    std::vector<KvIBrEntity*> met;
    EXPECT_EQ(c.walk.run(c.owner, path, met), kBrOk) << c.walk.name;
    EXPECT_EQ(met, c.expected) << c.walk.name;
    EXPECT_EQ(c.walk.run(c.emptyOwner, path, met), kBrNotApplicable) << c.walk.name;
    EXPECT_EQ(c.walk.run(c.wrongKind, path, met), kBrUnrecoverableErrors) << c.walk.name;
    EXPECT_EQ(c.walk.run(nullptr, path, met), kBrUnrecoverableErrors) << c.walk.name;
  }
}

TEST(KvBrTraverser, TheLoopEdgeTraverserAsksTheLoopAboutItsCurrentCoedge) {
  TrModel model;
  TrLoop& impl = model.loops[0];
  KvBrLoop loop;
  loop.setImplementation(&impl);
  KvBrLoopEdgeTraverser walk;
  ASSERT_EQ(walk.startOnLoop(loop), kBrOk);
  EXPECT_TRUE(walk.currentCoedgeSense());
  EXPECT_EQ(impl.asked, &model.coedges[0]);
  walk.advance();
  EXPECT_FALSE(walk.currentCoedgeSense());
  EXPECT_EQ(impl.asked, &model.coedges[1]);
  EXPECT_EQ(walk.currentParamCurve(), nullptr);
  KvGeNurbCurve2d nurb;
  EXPECT_EQ(walk.currentParamCurveAsNurb(nurb), kBrDegenerateGeometry);
  impl.givesNurb = true;
  walk.advance();
  impl.asked = nullptr;
  EXPECT_EQ(walk.currentParamCurveAsNurb(nurb), kBrOk);
  EXPECT_EQ(impl.asked, &model.coedges[2]);
  EXPECT_EQ(walk.currentEdgeCurve(), nullptr);
  impl.givesEdgeCurve = true;
  std::unique_ptr<KvGeCurve3d> curve(walk.currentEdgeCurve());
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(impl.asked, &model.coedges[2]);
}

TEST(KvBrTraverser, TurningBetweenLoopAndEdgeTakesThePathButNotTheFlag) {
  TrModel model;
  KvBrOwnerPathRef path(new TrCountedPath);
  KvBrLoop loop;
  loop.setImplementation(&model.loops[0]);
  loop.shareOwnerPath(path, true);
  KvBrLoopEdgeTraverser edges;
  ASSERT_EQ(edges.startOnLoop(loop), kBrOk);
  EXPECT_TRUE(edges.flag());
  KvBrEdgeLoopTraverser around;
  ASSERT_EQ(around.startFromLoopEdge(edges), kBrOk);
  EXPECT_EQ(around.ownerPath().get(), path.get());
  EXPECT_FALSE(around.flag());
  EXPECT_FALSE(around.currentLoop().flag());
  KvBrLoopEdgeTraverser back;
  ASSERT_EQ(back.startFromEdgeLoop(around), kBrOk);
  EXPECT_EQ(back.ownerPath().get(), path.get());
  EXPECT_FALSE(back.flag());

  // Nothing to turn to: an unstarted traverser stands on no coedge.
  KvBrEdgeLoopTraverser fresh;
  KvBrLoopEdgeTraverser unstarted;
  EXPECT_EQ(unstarted.startFromEdgeLoop(fresh), kBrNotApplicable);
  EXPECT_EQ(fresh.startFromLoopEdge(unstarted), kBrUnsuitableTopology);
  EXPECT_TRUE(fresh.isDone());
  EXPECT_TRUE(unstarted.isDone());
  // A coedge in no loop cannot be walked around: the edge-loop positioning answers 3013.
  model.coedges[0].inLoop = nullptr;
  KvBrLoopEdgeTraverser onFirst;
  ASSERT_EQ(onFirst.startOnLoop(loop), kBrOk);
  EXPECT_EQ(fresh.startFromLoopEdge(onFirst), kBrNotApplicable);
  EXPECT_EQ(unstarted.startFromEdgeLoop(fresh), kBrNotApplicable);
}

TEST(KvBrTraverser, AnEdgeStartNeedsAFirstCoedgeOfThatEdgeInALoop) {
  const struct {
    const char* name;
    void (*prepare)(TrModel&);
    KvBrErrorStatus expected;
  } cases[] = {
      {"plain", [](TrModel&) {}, kBrOk},
      {"first coedge in no loop", [](TrModel& m) { m.coedges[0].inLoop = nullptr; },
       kBrUnsuitableTopology},
      {"first coedge on another edge", [](TrModel& m) { m.coedges[0].owner = &m.edges[1]; },
       kBrUnsuitableTopology},
  };
  for (const auto& c : cases) {
    TrModel m;
    c.prepare(m);
    KvBrEdge edge;
    edge.setImplementation(&m.edges[0]);
    KvBrEdgeLoopTraverser around;
    EXPECT_EQ(around.startOnEdge(edge), c.expected) << c.name;
  }
}

TEST(KvBrTraverser, PositionsDifferOnDifferentOwnersAndAFreshRewindStaysDone) {
  TrModel model;
  KvBrLoop first;
  first.setImplementation(&model.loops[0]);
  KvBrLoop second;
  second.setImplementation(&model.loops[1]);
  KvBrLoopVertexTraverser a, b;
  ASSERT_EQ(a.startOnLoop(first), kBrOk);
  model.loops[1].vertices = model.loops[0].vertices;
  ASSERT_EQ(b.startOnLoop(second), kBrOk);
  EXPECT_EQ(a.currentVertex().implementation(), b.currentVertex().implementation());
  EXPECT_FALSE(a.isSamePosition(b)) << "the same vertex of two loops";
  KvBrBrepFaceTraverser fresh;
  EXPECT_EQ(fresh.rewind(), kBrOk);
  EXPECT_TRUE(fresh.isDone());
  EXPECT_TRUE(fresh.currentFace().isEmptyHandle());
}
