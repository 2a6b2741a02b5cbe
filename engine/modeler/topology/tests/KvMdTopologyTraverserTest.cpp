#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdBodyStorage.h"
#include "KvMdBodyValidationHook.h"
#include "KvMdOptionRecords.h"
#include "KvMdPointContainmentHook.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyTraverser.h"

namespace {

constexpr uint32_t typeBit(int32_t code) { return 1u << code; }

std::string walkLabels(const KvArray<KvMdTopology*>& list) {
  std::string text;
  for (const KvMdTopology* t : list)
    text += kvmdTopologyLabel(t) + " ";
  return text;
}

// Records every visit as its label, answering from a table by type code.
class RecordingVisitor : public KvMdTopologyTraverseCallback {
 public:
  int32_t answers[9] = {};
  std::string seen;
  int32_t visit(KvMdTopology* element) override {
    seen += kvmdTopologyLabel(element) + " ";
    // The path holds the element under its own code while it is visited.
    EXPECT_EQ(path[element->type()], element);
    return answers[element->type()];
  }
};

TEST(KvMdTopologyTraverserTest, DescendantsByMaskStopBelowTheLowestWantedKind) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvArray<KvMdTopology*> faces = kvmdDescendantsOf(box.get(), typeBit(kMdFace));
  ASSERT_EQ(faces.length(), 6);
  for (int32_t i = 0; i < 6; ++i)
    EXPECT_EQ(faces[i], box->storage->faces[i]);
  // Two adjacent faces share one edge: 4 + 4 - 1 edges, the shared one once.
  const KvArray<KvMdTopology*> edges = KvMdTopology::getDescendantsByTypeMask(
      KvArray<KvMdTopology*>{box->storage->faces[0], box->storage->faces[2]}, typeBit(kMdEdge));
  EXPECT_EQ(edges.length(), 7);
  const KvArray<KvMdTopology*> all =
      kvmdDescendantsOf(box.get(), typeBit(kMdVertex) | typeBit(kMdEdge) | typeBit(kMdLoop));
  EXPECT_EQ(all.length(), 8 + 12 + 6);
  EXPECT_TRUE(kvmdDescendantsOf(box.get(), 1u | (1u << 9)).isEmpty());
  EXPECT_TRUE(kvmdDescendantsOf(box.get(), 0).isEmpty());
}

TEST(KvMdTopologyTraverserTest, AncestorsByMaskInWalkOrder) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvMdVertex* corner = box->storage->vertices[0];
  const KvArray<KvMdTopology*> faces = kvmdAncestorsOf(corner, typeBit(kMdFace));
  ASSERT_EQ(faces.length(), 3);
  // First incident edge first: its with-coedge's face, then its against-coedge's face.
  const KvMdEdge* firstEdge = corner->incidentEdges[0];
  EXPECT_EQ(faces[0], firstEdge->copairs[0][0]->owningFace());
  EXPECT_EQ(faces[1], firstEdge->copairs[0][1]->owningFace());
  const KvArray<KvMdTopology*> body = kvmdAncestorsOf(corner, typeBit(kMdBody));
  ASSERT_EQ(body.length(), 1);
  EXPECT_EQ(body[0], box.get());
}

TEST(KvMdTopologyTraverserTest, WalksUpFromFreeVerticesButNotFromBareEdges) {
  KvMdTopologyFactory factory;
  KvMdVertex* lone = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* a = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(2, 0, 0));
  KvMdEdge* bare = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdShell* shell = factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{lone});
  KvMdBody* body = factory.createBodyFromComplex(factory.createComplexFromShell(shell));
  RecordingVisitor visitor;
  KvMdTopologyTraverser walker;
  walker.setCallback(&visitor);
  EXPECT_TRUE(walker.traverseUp(lone));
  EXPECT_EQ(visitor.seen, "V0 S0 X0 B0 ");
  visitor.seen.clear();
  EXPECT_TRUE(walker.traverseUp(bare));
  EXPECT_EQ(visitor.seen, "E0 ");
  EXPECT_EQ(walker.visitOnly(shell), kMdShell);
  EXPECT_EQ(walker.visitOnly(nullptr), 0);
  delete body;
}

TEST(KvMdTopologyTraverserTest, AnswersSkipAndStopTheWalk) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  RecordingVisitor visitor;
  KvMdTopologyTraverser walker;
  walker.setCallback(&visitor);
  visitor.answers[kMdLoop] = kMdVisitSkipBeyond;
  EXPECT_TRUE(walker.traverseDown(box.get()));
  EXPECT_EQ(visitor.seen, "B0 X0 S0 F0 L0 F1 L1 F2 L2 F3 L3 F4 L4 F5 L5 ");
  visitor.seen.clear();
  visitor.answers[kMdLoop] = kMdVisitGoOn;
  visitor.answers[kMdEdge] = kMdVisitStop;
  EXPECT_FALSE(walker.traverseDown(box.get()));
  EXPECT_EQ(visitor.seen, "B0 X0 S0 F0 L0 C0 E0 ");
  // Without unique mode a shared vertex is reached once per edge.
  visitor.seen.clear();
  visitor.answers[kMdEdge] = kMdVisitGoOn;
  KvMdTopologyTraverser plain;
  plain.setCallback(&visitor);
  EXPECT_TRUE(plain.traverseDown(box->storage->faces[0]));
  EXPECT_EQ(visitor.seen.size(), std::string("F0 L0 ").size() + 4 * 3 + 4 * 3 + 8 * 3);
  // In unique mode a second walk skips what the first visited.
  KvMdTopologyTraverser once;
  once.setCallback(&visitor);
  once.setUnique(true);
  visitor.seen.clear();
  EXPECT_TRUE(once.traverseDown(box->storage->faces[0]));
  const size_t first = visitor.seen.size();
  EXPECT_EQ(first, std::string("F0 L0 ").size() + 4 * 3 + 4 * 3 + 4 * 3);
  EXPECT_TRUE(once.traverseDown(box->storage->faces[0]));
  EXPECT_EQ(visitor.seen.size(), first);
}

TEST(KvMdTopologyTraverserTest, BodyCollectorsAndChildren) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  EXPECT_EQ(box->collectShells().length(), 1);
  EXPECT_EQ(box->collectFaces().length(), 6);
  EXPECT_EQ(box->collectLoops().length(), 6);
  EXPECT_EQ(box->collectCoedges().length(), 24);
  const KvArray<KvMdEdge*> edges = box->collectEdges();
  ASSERT_EQ(edges.length(), 12);
  for (KvMdEdge* e : box->storage->edges)
    EXPECT_TRUE(edges.contains(e)) << kvmdTopologyLabel(e);
  const KvArray<KvMdVertex*> vertices = box->collectVertices();
  ASSERT_EQ(vertices.length(), 8);
  for (KvMdVertex* v : box->storage->vertices)
    EXPECT_TRUE(vertices.contains(v));
  EXPECT_TRUE(box->getLaminaEdges().isEmpty());
  EXPECT_EQ(box->complexes[0]->collectEdges().length(), 12);
  EXPECT_EQ(box->copyChildren().length(), 1);
  EXPECT_EQ(box->storage->faces[3]->copyChildren()[0], box->storage->faces[3]->loops[0]);
  EXPECT_TRUE(box->storage->edges[0]->copyChildren().isEmpty());

  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* e0 = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                    KvGeParamInterval(0.0, 1.0), a, b);
  KvMdEdge* e1 = factory.createEdge(new KvGeLineSeg3d(b->point, a->point), false,
                                    KvGeParamInterval(0.0, 1.0), b, a);
  KvMdShell* wire = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{e0, e1});
  KvMdBody* body = factory.createBodyFromComplex(factory.createComplexFromShell(wire));
  EXPECT_EQ(body->collectEdges(), (KvArray<KvMdEdge*>{e0, e1}));
  EXPECT_EQ(body->collectFreeEdges(), (KvArray<KvMdEdge*>{e0, e1}));
  EXPECT_EQ(body->collectVertices(), (KvArray<KvMdVertex*>{a, b}));
  delete body;
}

// Broken links do not hide an edge from the shell's edge list: an edge is listed once at the
// first coedge of its pairs that runs along it in a loop, or, when none does, at the first coedge
// naming it. Each case breaks a box and names the edges the list gains besides the box's own.
TEST(KvMdTopologyTraverserTest, EveryEdgeACoedgeOfTheShellNamesIsListedOnce) {
  // A twin of the edge between the same vertices, with no coedge yet.
  const auto twinOf = [](KvMdBody& body, const KvMdEdge& e) {
    KvMdTopologyFactory factory;
    factory.attachToBody(&body);
    KvMdEdge* twin = factory.createEdge(new KvGeLineSeg3d(e.start->point, e.end->point),
                                        e.reversed, e.domain, e.start, e.end);
    factory.releaseStorage();
    return twin;
  };
  const struct {
    const char* name;
    std::function<std::vector<KvMdEdge*>(KvMdBody&)> breakBox;
  } cases[] = {
      {"the first coedge of a pair names a twin, still sitting in the pair",
       [&](KvMdBody& b) {
         KvMdEdge* e = b.storage->edges[0];
         KvMdCoedge* first = e->copairs[0][0];
         KvMdEdge* twin = twinOf(b, *e);
         twin->copairs.writableAt(0)[0] = first;
         first->edge = twin;
         return std::vector<KvMdEdge*>{twin};
       }},
      {"two coedges name an edge whose pairs hold neither",
       [&](KvMdBody& b) {
         KvMdEdge* stray = twinOf(b, *b.storage->edges[1]);
         for (int32_t k : {1, 2}) b.storage->edges[k]->copairs[0][1]->edge = stray;
         return std::vector<KvMdEdge*>{stray};
       }},
      {"the edge's first pair holds a coedge in no loop",
       [&](KvMdBody& b) {
         KvMdEdge* e = b.storage->edges[3];
         KvMdTopologyFactory factory;
         factory.attachToBody(&b);
         KvMdCoedge* loose = factory.createCoedgeDefault(e, 0, -2);
         factory.releaseStorage();
         KvMdCopair pair;
         pair[0] = loose;
         e->copairs.insertAtIndex(0, pair);
         return std::vector<KvMdEdge*>{};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
    std::vector<KvMdEdge*> expected(box->storage->edges.begin(), box->storage->edges.end());
    const std::vector<KvMdEdge*> added = c.breakBox(*box);
    expected.insert(expected.end(), added.begin(), added.end());
    const KvArray<KvMdEdge*> got = box->complexes[0]->shells[0]->collectEdges();
    EXPECT_EQ(got.length(), int32_t(expected.size()));
    for (KvMdEdge* e : expected) {
      int32_t count = 0;
      for (KvMdEdge* listed : got) count += listed == e ? 1 : 0;
      EXPECT_EQ(count, 1) << kvmdTopologyLabel(e);
    }
  }
}

TEST(KvMdTopologyTraverserTest, CollectingVerticesOfABrokenEdgeFails) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                   KvGeParamInterval(0.0, 1.0), a, b);
  KvMdShell* wire = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{e});
  b->incidentEdges.clear();
  EXPECT_THROW(wire->collectVertices(), KvError_InvalidIndex);
  e->end = nullptr;
  try {
    wire->collectVertices();
    ADD_FAILURE() << "no error";
  } catch (const KvError& error) {
    const std::string text(error.fullText().toAnsi());
    EXPECT_EQ(text.substr(0, text.find('\n')), "NULL edge");
  }
}

TEST(KvMdTopologyTraverserTest, BodyTypes) {
  struct Case {
    const char* what;
    std::function<KvMdBody*()> make;
    int32_t type;
  };
  auto line = [](KvMdTopologyFactory& f, double x) {
    KvMdVertex* a = f.createVertex(KvGePoint3d(x, 0, 0));
    KvMdVertex* b = f.createVertex(KvGePoint3d(x + 1, 0, 0));
    return f.createEdge(new KvGeLineSeg3d(a->point, b->point), false, KvGeParamInterval(0.0, 1.0),
                        a, b);
  };
  const Case cases[] = {
      {"solid", [] { return kvmdtest::makeBox(1, 1, 1).release(); }, 1},
      {"cylinder", [] { return kvmdtest::makeCylinder(1, 1).release(); }, 1},
      {"open",
       [] {
         KvMdBody* box = kvmdtest::makeBox(1, 1, 1).release();
         KvMdShell* shell = box->complexes[0]->shells[0];
         shell->faces.removeLast();
         return box;
       },
       2},
      {"wire",
       [&] {
         KvMdTopologyFactory f;
         KvMdShell* s = f.createShellFromFreeEdges(KvArray<KvMdEdge*>{line(f, 0)});
         return f.createBodyFromComplex(f.createComplexFromShell(s));
       },
       3},
      {"points",
       [] {
         KvMdTopologyFactory f;
         KvMdShell* s = f.createShellFromFreeVertices(
             KvArray<KvMdVertex*>{f.createVertex(KvGePoint3d(1, 1, 1))});
         return f.createBodyFromComplex(f.createComplexFromShell(s));
       },
       4},
      {"mixed",
       [&] {
         KvMdBody* box = kvmdtest::makeBox(1, 1, 1).release();
         KvMdTopologyFactory f;
         f.attachToBody(box);
         f.addFreeEdgeToShell(line(f, 5), box->complexes[0]->shells[0]);
         return box;
       },
       5},
      {"empty", [] { return KvMdTopologyFactory().createEmptyBody(); }, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body(c.make());
    EXPECT_EQ(body->bodyType(), c.type) << c.what;
    EXPECT_EQ(body->bodyTypeCache, c.type) << c.what;
  }
  EXPECT_THROW(kvmdIsShellClosed(nullptr), KvError);
}

namespace {

// Stands for the point containment test: each complex's first face says what it answers, and
// every call is recorded.
std::map<int32_t, int32_t> gAnswerOfFace;
std::vector<int32_t> gAskedFaces;
KvGeTolerance gGivenTolerance{0, 0};

int32_t answerByFirstFace(const KvArray<KvMdFace*>& faces, const KvGePoint3d&,
                          const KvGeTolerance& tol) {
  gGivenTolerance = tol;
  gAskedFaces.push_back(faces.isEmpty() ? -1 : faces[0]->id);
  return faces.isEmpty() ? kMdOutside : gAnswerOfFace[faces[0]->id];
}

}  // namespace

TEST(KvMdTopologyTraverserTest, ABodyClassifiesAPointByItsComplexesInsideFirst) {
  struct Case {
    const char* what;
    std::vector<int32_t> answers;  // one complex per answer
    int32_t expected;
    size_t asked;
  };
  const Case cases[] = {
      {"no complex", {}, kMdOutside, 0},
      {"inside the second after a boundary", {kMdOnBoundary, kMdInside}, kMdInside, 2},
      {"inside the first stops there", {kMdInside, kMdOnBoundary}, kMdInside, 1},
      {"a boundary is remembered", {kMdOnBoundary, kMdOutside}, kMdOnBoundary, 2},
      {"outside every complex", {kMdOutside, kMdOutside}, kMdOutside, 2},
  };
  const KvMdPointContainmentFunction before = kvmdSetPointContainmentFunction(&answerByFirstFace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvMdTopologyFactory f;
    KvArray<KvMdComplex*> complexes;
    gAnswerOfFace.clear();
    for (const int32_t answer : c.answers) {
      KvMdFace* face = f.createFace(new KvGePlane(), false);
      gAnswerOfFace[face->id] = answer;
      complexes.pushBack(f.createComplexFromShell(f.createShell(KvArray<KvMdFace*>{face})));
    }
    const std::unique_ptr<KvMdBody> body(f.createBody(complexes, false, kvgeDefaultTolerance));
    gAskedFaces.clear();
    const KvGeTolerance tol{1e-3, 1e-4};
    EXPECT_EQ(body->classifyPoint(KvGePoint3d(1, 2, 3), tol), c.expected);
    EXPECT_EQ(gAskedFaces.size(), c.asked);
    if (c.asked > 0) {
      EXPECT_EQ(gAskedFaces[0], complexes[0]->shells[0]->faces[0]->id);
      EXPECT_EQ(gGivenTolerance.equalVector, 1e-3);
      EXPECT_EQ(gGivenTolerance.equalPoint, 1e-4);
    }
  }
  kvmdSetPointContainmentFunction(before);
}

namespace {

int32_t gValidations = 0;
bool gVerdict = true, gThrows = false;

bool countingValidator(KvMdBody*, const KvMdValidatorOptions&,
                       KvArray<KvMdTopologyValidationError>*) {
  ++gValidations;
  if (gThrows) throw KvError(eGeneralModelingFailure);
  return gVerdict;
}

}  // namespace

TEST(KvMdTopologyTraverserTest, AQuietValidityTestRunsTheValidatorOnlyOnBodiesWithComplexes) {
  const KvMdBodyValidateFunction before = kvmdSetBodyValidateFunction(&countingValidator);
  const std::unique_ptr<KvMdBody> empty(KvMdTopologyFactory().createEmptyBody());
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  struct Case {
    const char* what;
    KvMdBody* body;
    bool verdict, throws, expected;
    int32_t runs;
  } cases[] = {
      {"no body", nullptr, false, false, true, 0},
      {"a body without complexes", empty.get(), false, false, true, 0},
      {"the validator's verdict: sound", box.get(), true, false, true, 1},
      {"the validator's verdict: broken", box.get(), false, false, false, 1},
      {"a validator that throws", box.get(), true, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gValidations = 0;
    gVerdict = c.verdict;
    gThrows = c.throws;
    EXPECT_EQ(kvmdIsBodyValid(c.body, KvMdValidatorOptions()), c.expected);
    EXPECT_EQ(gValidations, c.runs);
  }
  kvmdSetBodyValidateFunction(before);
}

TEST(KvMdTopologyTraverserTest, LaminaEdgesOfAnOpenBox) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdShell* shell = box->complexes[0]->shells[0];
  KvMdFace* top = shell->faces[1];
  // Without its top face's coedges the four rim edges keep one coedge each.
  for (KvMdLoop* l : top->loops)
    for (KvMdCoedge* c : l->coedges) {
      KvMdCopair& pair = c->edge->copairs.writableAt(c->copairIndex());
      pair[pair[0] == c ? 0 : 1] = nullptr;
    }
  shell->faces.remove(top);
  const KvArray<KvMdEdge*> rim = box->getLaminaEdges();
  EXPECT_EQ(rim.length(), 4);
  for (KvMdEdge* e : rim)
    EXPECT_NEAR(e->midPoint().z, 1.0, 1e-12);
  EXPECT_FALSE(shell->isClosed());
}

TEST(KvMdTopologyTraverserTest, PointsWithinTheToleranceOfSomeFaceAreOnTheBoundary) {
  // A cube [0, 2]^3 with a void [0.5, 1.5]^3 as its second shell.
  const auto body = kvmdtest::makePolygonBody(
      {kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 2, 2)),
       kvmdtest::boxPolygonFaces(KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.5, 1.5, 1.5))});
  const KvGeTolerance tol{1e-10, 1e-6};
  struct BoundaryCase {
    KvGePoint3d point;
    bool on;
  };
  const std::vector<BoundaryCase> cases = {
      {KvGePoint3d(1, 1, 2), true},         {KvGePoint3d(2, 2, 2), true},
      {KvGePoint3d(0.3, 0, 1.7), true},     {KvGePoint3d(1, 1, 2 + 5e-7), true},
      {KvGePoint3d(1, 1, 2 + 5e-6), false}, {KvGePoint3d(0.2, 0.2, 0.2), false},
      {KvGePoint3d(1.5, 1.0, 1.2), true},   {KvGePoint3d(1, 1, 1), false},
      {KvGePoint3d(3, 1, 1), false},        {KvGePoint3d(2 + 1e-3, 1, 1), false},
      {KvGePoint3d(2.5, 2.5, 2), false},
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    EXPECT_EQ(body->isPointOnBoundary(c.point, tol), c.on);
  }
  EXPECT_FALSE(KvMdBody().isPointOnBoundary(KvGePoint3d(0, 0, 0), tol));
}

TEST(KvMdTopologyTraverserTest, OnlyTheFirstShellOfAComplexIsFirstInIt) {
  const auto body = kvmdtest::makePolygonBody(
      {kvmdtest::boxPolygonFaces(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 2, 2)),
       kvmdtest::boxPolygonFaces(KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.5, 1.5, 1.5))});
  const KvArray<KvMdShell*> shells = body->collectShells();
  ASSERT_EQ(shells.length(), 2);
  EXPECT_TRUE(shells[0]->isFirstInComplex());
  EXPECT_FALSE(shells[1]->isFirstInComplex());
  KvMdShell loose;
  EXPECT_TRUE(loose.isFirstInComplex());
  KvMdComplex empty;
  loose.complex = &empty;
  EXPECT_FALSE(loose.isFirstInComplex());
}

}  // namespace
