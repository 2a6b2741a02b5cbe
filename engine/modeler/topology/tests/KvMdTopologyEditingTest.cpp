#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvRxRuntime.h"

namespace {

KvResult editErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

// The call must raise the code with exactly this text.
void expectEditError(const std::function<void()>& call, KvResult code, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected \"" << text << "\"";
  } catch (const KvError& e) {
    EXPECT_EQ(editErrorCode(e), code) << text;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

bool nearlyEqual(double got, double want) {
  return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

// A unit square sheet in the plane z = 0; with wire, a second shell of the same complex holds
// one free edge away from the square.
std::unique_ptr<KvMdBody> makeSquareSheet(bool wire) {
  KvMdTopologyFactory factory;
  const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0),
                                  KvGePoint3d(0, 1, 0)};
  KvMdVertex* v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = factory.createVertex(corners[i]);
  KvArray<KvMdCoedge*> coedges;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(corners[i], corners[j]), false,
                                     KvGeParamInterval(0.0, 1.0), v[i], v[j]);
    coedges.pushBack(
        factory.createCoedge(e, 0,
                             new KvGeLineSeg2d(KvGePoint2d(corners[i].x, corners[i].y),
                                               KvGePoint2d(corners[j].x, corners[j].y)),
                             false, KvGeParamInterval(0.0, 1.0)));
  }
  KvMdFace* face = factory.createFace(new KvGePlane(), false,
                                      KvArray<KvMdLoop*>{factory.createLoop(coedges)}, false);
  KvArray<KvMdShell*> shells{factory.createShell(KvArray<KvMdFace*>{face})};
  if (wire) {
    KvMdVertex* a = factory.createVertex(KvGePoint3d(5, 0, 0));
    KvMdVertex* b = factory.createVertex(KvGePoint3d(6, 0, 0));
    KvMdEdge* free = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                        KvGeParamInterval(0.0, 1.0), a, b);
    shells.pushBack(factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{free}));
  }
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(factory.createComplex(shells)));
}

// An element kind the editing does not know.
class StrayTopology : public KvMdTopology {
 public:
  int32_t type() const override { return 9; }
  KvMdBody* body() const override { return nullptr; }
  KvGeExtents3d getExtents(const KvGeMatrix3d* = nullptr) const override { return {}; }
  KvGePoint3d closestPointTo(const KvGePoint3d& p,
                             const KvGeTolerance& = kvgeDefaultTolerance) const override {
    return p;
  }
};

struct CoedgeState {
  KvMdCoedge* coedge;
  bool reversed;
  int32_t copair;
  bool second;
};

std::vector<CoedgeState> coedgeStates(const KvMdBody& body) {
  std::vector<CoedgeState> states;
  for (KvMdCoedge* c : body.collectCoedges())
    states.push_back({c, c->reversed, c->copairIndex(), c->isSecondInCopair()});
  return states;
}

std::vector<std::vector<KvMdCoedge*>> loopOrders(const KvMdBody& body) {
  std::vector<std::vector<KvMdCoedge*>> orders;
  for (const KvMdLoop* l : body.collectLoops())
    orders.emplace_back(l->coedges.begin(), l->coedges.end());
  return orders;
}

TEST(KvMdTopologyEditingTest, RemovesValuesFromAStartKeepingTheOrder) {
  struct Case {
    std::vector<int> input;
    int start;
    int value;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{1, 2, 1, 3, 1}, 0, 1, {2, 3}},
      {{1, 2, 1, 3, 1}, 1, 1, {1, 2, 3}},
      {{1, 2, 1, 3, 1}, 5, 1, {1, 2, 1, 3, 1}},
      {{1, 2, 1, 3, 1}, 0, 7, {1, 2, 1, 3, 1}},
      {{4, 4, 4}, 0, 4, {}},
      {{}, 0, 4, {}},
  };
  for (const Case& c : cases) {
    KvArray<int> array;
    for (int x : c.input)
      array.pushBack(x);
    kvmdRemoveValueFrom(array, c.start, c.value);
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), c.expected)
        << "start " << c.start << " value " << c.value;
  }
}

TEST(KvMdTopologyEditingTest, LinksChildrenUnderTheirParents) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdLoop* loop = factory.createEmptyLoop();
  KvMdFace* face = factory.createFace(new KvGePlane(), false);
  KvMdShell* shell = factory.createEmptyShell();
  KvMdComplex* complex = factory.createEmptyComplex();
  KvMdFace::appendLoop(loop, face);
  KvMdTopology::appendChild(face, shell);
  KvMdTopology::appendChild(shell, complex);
  KvMdBody::appendComplex(complex, body.get());
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 9));
  KvMdEdge* wire = factory.createEdge(new KvGeLineSeg3d(a->point, KvGePoint3d(1, 0, 9)), false,
                                      KvGeParamInterval(0.0, 1.0), a, a);
  KvMdShell::appendFreeEdge(wire, shell);
  factory.releaseStorage();
  EXPECT_EQ(loop->face, face);
  EXPECT_EQ(face->loops.last(), loop);
  EXPECT_EQ(face->shell, shell);
  EXPECT_EQ(shell->complex, complex);
  EXPECT_EQ(complex->ownerBody, body.get());
  EXPECT_EQ(body->complexes.last(), complex);
  EXPECT_EQ(wire->shell, shell);
  EXPECT_TRUE(loop->isAttachedToBody());
  EXPECT_TRUE(wire->isAttachedToBody());
  expectEditError([&] { KvMdTopology::appendChild(loop, shell); }, eInvalidInput,
                  "unsupported parent and child types");
}

TEST(KvMdTopologyEditingTest, UnlinkingClearsOnlyTheNamedLinkGroups) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvMdBodyStorage& s = *box->storage;
  KvMdEdge* edge = s.edges[0];
  KvMdCoedge* first = edge->copairs[0][0];
  KvMdCoedge* second = edge->copairs[0][1];
  ASSERT_TRUE(first && second);

  // 1 alone: the coedges still name the edge, its pair is emptied but keeps its place.
  ASSERT_TRUE(kvmdUnlinkTopology(edge, kMdUnlinkOwnUp));
  EXPECT_EQ(first->edge, edge);
  EXPECT_EQ(second->edge, edge);
  ASSERT_EQ(edge->copairs.length(), 1);
  EXPECT_FALSE(edge->copairs[0][0] || edge->copairs[0][1]);
  EXPECT_NE(edge->start, nullptr);

  // Detaching an edge from its containers is the containers' side alone.
  KvMdEdge* other = s.edges[1];
  const KvMdCopair pair = other->copairs[0];
  ASSERT_TRUE(kvmdDetachTopology(other, true, false));
  EXPECT_EQ(pair[0]->edge, nullptr);
  EXPECT_EQ(pair[1]->edge, nullptr);
  EXPECT_EQ(other->copairs[0], pair);
  EXPECT_NE(other->curve3d, nullptr);

  // Loops and shells never lose geometry; a face unlinked whole loses its surface pointer only.
  KvMdFace* face = s.faces[2];
  KvMdLoop* loop = face->loops[0];
  KvGeSurface* surface = face->surface;
  const KvArray<KvMdCoedge*> loopCoedges = loop->coedges;
  kvmdUnlinkTopology(loop, kMdUnlinkAll);
  EXPECT_TRUE(loop->coedges.isEmpty());
  EXPECT_EQ(loop->face, nullptr);
  EXPECT_FALSE(face->loops.contains(loop));
  for (KvMdCoedge* c : loopCoedges) {
    EXPECT_EQ(c->loop, nullptr);
    EXPECT_NE(c->curve2d, nullptr);
  }
  kvmdUnlinkTopology(face, kMdUnlinkAll);
  EXPECT_EQ(face->surface, nullptr);
  EXPECT_FALSE(s.shells[0]->faces.contains(face));
  EXPECT_TRUE(s.surfaces.contains(surface));
  kvmdUnlinkTopology(s.shells[0], kMdUnlinkAll);
  EXPECT_EQ(s.faces[0]->shell, nullptr);
  EXPECT_NE(s.faces[0]->surface, nullptr);
  EXPECT_TRUE(s.complexes[0]->shells.isEmpty());

  // A link that names another element stays.
  KvMdLoop* kept = s.faces[3]->loops[0];
  KvMdCoedge* moved = kept->coedges[0];
  moved->loop = s.faces[4]->loops[0];
  kvmdUnlinkTopology(kept, kMdUnlinkDownToIt);
  EXPECT_EQ(moved->loop, s.faces[4]->loops[0]);
  EXPECT_EQ(kept->coedges[1]->loop, nullptr);
  EXPECT_EQ(kept->coedges.length(), 4);

  StrayTopology stray;
  EXPECT_FALSE(kvmdUnlinkTopology(&stray, kMdUnlinkAll));
  expectEditError([] { kvmdUnlinkTopology(nullptr, 1); }, eInvalidInput, "topology is null");
  expectEditError([] { kvmdDetachTopology(nullptr, true, true); }, eInvalidInput,
                  "topology is null");
}

TEST(KvMdTopologyEditingTest, UnlinkingAClosedEdgesVertexNullsBothEnds) {
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 2);
  KvMdVertex* v0 = cylinder->storage->vertices[0];
  KvMdEdge* bottom = cylinder->storage->edges[0];
  KvMdEdge* seam = cylinder->storage->edges[2];
  ASSERT_EQ(bottom->start, v0);
  ASSERT_EQ(bottom->end, v0);
  kvmdUnlinkTopology(v0, kMdUnlinkUpToIt);
  EXPECT_EQ(bottom->start, nullptr);
  EXPECT_EQ(bottom->end, nullptr);
  EXPECT_EQ(seam->start, nullptr);
  EXPECT_NE(seam->end, nullptr);
  // Its own list stays until 1 is asked for.
  EXPECT_EQ(v0->incidentEdges.length(), 2);
  kvmdUnlinkTopology(v0, kMdUnlinkOwnUp);
  EXPECT_TRUE(v0->incidentEdges.isEmpty());
}

TEST(KvMdTopologyEditingTest, UnlinkingAWholeEdgeFreesItsVerticesAndShell) {
  std::unique_ptr<KvMdBody> sheet = makeSquareSheet(true);
  KvMdShell* wireShell = sheet->complexes[0]->shells[1];
  KvMdEdge* free = wireShell->freeEdges[0];
  KvMdVertex* a = free->start;
  KvMdVertex* b = free->end;
  KvGeCurve3d* curve = free->curve3d;
  kvmdUnlinkTopology(free, kMdUnlinkAll);
  EXPECT_TRUE(wireShell->freeEdges.isEmpty());
  EXPECT_EQ(free->shell, nullptr);
  EXPECT_EQ(free->start, nullptr);
  EXPECT_EQ(free->end, nullptr);
  EXPECT_EQ(free->curve3d, nullptr);
  EXPECT_TRUE(a->incidentEdges.isEmpty());
  EXPECT_TRUE(b->incidentEdges.isEmpty());
  EXPECT_TRUE(sheet->storage->curves3d.contains(curve));
}

TEST(KvMdTopologyEditingTest, ReplacesACoedgeByARunOfCoedges) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdBodyStorage& s = *box->storage;
  KvMdLoop* loop = s.faces[0]->loops[0];
  const KvArray<KvMdCoedge*> before = loop->coedges;
  // Spare coedges from another loop stand in for new ones.
  const KvArray<KvMdCoedge*> spare = s.faces[1]->loops[0]->coedges;

  kvmdReplaceCoedge(before[1], loop, KvArray<KvMdCoedge*>{spare[0]});
  EXPECT_EQ(loop->coedges, (KvArray<KvMdCoedge*>{before[0], spare[0], before[2], before[3]}));
  EXPECT_EQ(before[1]->loop, nullptr);
  EXPECT_EQ(spare[0]->loop, loop);

  kvmdReplaceCoedge(before[2], loop, KvArray<KvMdCoedge*>{spare[1], spare[2], spare[3]});
  EXPECT_EQ(loop->coedges,
            (KvArray<KvMdCoedge*>{before[0], spare[0], spare[1], spare[2], spare[3], before[3]}));
  for (KvMdCoedge* c : loop->coedges)
    EXPECT_EQ(c->loop, loop);

  // The first of two new coedges is placed before the null second is found.
  expectEditError(
      [&] {
        kvmdReplaceCoedge(before[3], loop, KvArray<KvMdCoedge*>{before[1], nullptr});
      },
      eInvalidInput, "new coedge is null");
  EXPECT_EQ(loop->coedges.length(), 7);
  EXPECT_EQ(loop->coedges[5], before[1]);

  const KvArray<KvMdCoedge*> one{spare[0]};
  expectEditError([&] { kvmdReplaceCoedge(nullptr, loop, one); }, eInvalidInput, "coedge is null");
  expectEditError([&] { kvmdReplaceCoedge(before[0], nullptr, one); }, eInvalidInput,
                  "loop is null");
  expectEditError([&] { kvmdReplaceCoedge(before[0], loop, KvArray<KvMdCoedge*>()); },
                  eInvalidInput, "empty set of new coedges");
  expectEditError([&] { kvmdReplaceCoedge(s.coedges[20], loop, one); }, eInvalidInput,
                  "coedge not found in loop");
}

TEST(KvMdTopologyEditingTest, ReordersLoopsByOldPositions) {
  KvMdTopologyFactory factory;
  KvMdLoop* a = factory.createEmptyLoop();
  KvMdLoop* b = factory.createEmptyLoop();
  KvMdLoop* c = factory.createEmptyLoop();
  KvMdFace* face = factory.createFace(new KvGePlane(), false, KvArray<KvMdLoop*>{a, b, c}, false);
  KvMdFace::reorderLoops(face, KvArray<int32_t>{2, 0, 1});
  EXPECT_EQ(face->loops, (KvArray<KvMdLoop*>{c, a, b}));

  struct Refusal {
    KvArray<int32_t> order;
    const char* text;
  };
  const Refusal refusals[] = {
      {{0, 0, 1}, "element used twice (loops)"},
      {{0, 3, 1}, "index out of bounds (loops)"},
      {{0, -1, 1}, "index out of bounds (loops)"},
      {{0, 1}, "new count is different (loops)"},
      // The length is checked before any position.
      {{7, 7, 7, 7}, "new count is different (loops)"},
  };
  for (const Refusal& r : refusals) {
    expectEditError([&] { KvMdFace::reorderLoops(face, r.order); }, eInvalidInput, r.text);
    EXPECT_EQ(face->loops, (KvArray<KvMdLoop*>{c, a, b})) << r.text;
  }
  KvArray<KvMdLoop*> empty;
  kvmdReorderElements(empty, KvArray<int32_t>(), "none");
  EXPECT_TRUE(empty.isEmpty());
}

TEST(KvMdTopologyEditingTest, AttachesOrphansUnderOneLoopFaceShellAndComplex) {
  KvMdTopologyFactory maker;
  std::unique_ptr<KvMdBody> body(maker.createEmptyBody());
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdCoedge* coedge = factory.createCoedgeDefault(edge, 0);
  KvMdVertex* lone = factory.createVertex(KvGePoint3d(3, 3, 3));
  factory.releaseStorage();
  KvMdBodyStorage& s = *body->storage;

  kvmdAttachToBody(body.get(), KvArray<KvMdTopology*>{coedge, lone, coedge, edge});
  EXPECT_EQ(s.loops.length(), 1);
  EXPECT_EQ(s.faces.length(), 1);
  EXPECT_EQ(s.shells.length(), 1);
  EXPECT_EQ(s.complexes.length(), 1);
  ASSERT_EQ(body->complexes.length(), 1);
  KvMdComplex* complex = body->complexes[0];
  EXPECT_EQ(complex->ownerBody, body.get());
  EXPECT_EQ(coedge->loop, s.loops[0]);
  EXPECT_EQ(s.loops[0]->coedges, KvArray<KvMdCoedge*>{coedge});
  KvMdFace* face = s.faces[0];
  EXPECT_EQ(face->loops, KvArray<KvMdLoop*>{s.loops[0]});
  ASSERT_NE(face->surface, nullptr);
  EXPECT_TRUE(face->surface->isOfKind(kPlane));
  EXPECT_FALSE(face->reversed);
  KvMdShell* shell = s.shells[0];
  EXPECT_EQ(shell->faces, KvArray<KvMdFace*>{face});
  EXPECT_EQ(shell->freeVertices, KvArray<KvMdVertex*>{lone});
  EXPECT_EQ(lone->shell, shell);
  EXPECT_EQ(shell->complex, complex);
  for (KvMdTopology* t : std::initializer_list<KvMdTopology*>{coedge, edge, a, b, lone, face})
    EXPECT_TRUE(t->isAttachedToBody()) << kvmdTopologyLabel(t);
  EXPECT_EQ(body->bodyType(), 5);  // a sheet face with a free vertex

  // Attached elements are left alone.
  kvmdAttachToBody(body.get(), KvArray<KvMdTopology*>{coedge, lone});
  EXPECT_EQ(s.shells.length(), 1);
  EXPECT_EQ(body->complexes.length(), 1);
}

TEST(KvMdTopologyEditingTest, RemovingTheOnlyFaceRemovesWhatItLeavesDangling) {
  std::unique_ptr<KvMdBody> sheet = makeSquareSheet(false);
  KvMdBodyStorage& s = *sheet->storage;
  EXPECT_EQ(sheet->bodyType(), 2);
  KvMdFace* face = s.faces[0];
  KvMdShell* shell = s.shells[0];
  KvMdComplex* complex = s.complexes[0];
  EXPECT_EQ(kvmdRemoveFaces(sheet.get(), KvArray<KvMdFace*>{face}, false, false), sheet.get());
  EXPECT_TRUE(sheet->complexes.isEmpty());
  EXPECT_EQ(complex->ownerBody, nullptr);
  EXPECT_TRUE(complex->shells.isEmpty());
  EXPECT_EQ(shell->complex, nullptr);
  EXPECT_TRUE(shell->faces.isEmpty());
  EXPECT_EQ(face->shell, nullptr);
  EXPECT_TRUE(face->loops.isEmpty());
  EXPECT_EQ(s.loops[0]->face, nullptr);
  for (const KvMdCoedge* c : s.coedges) {
    EXPECT_EQ(c->edge, nullptr);
    EXPECT_EQ(c->loop, nullptr);
  }
  for (const KvMdEdge* e : s.edges) {
    EXPECT_EQ(e->start, nullptr);
    EXPECT_TRUE(e->hasNoCoedges());
  }
  for (const KvMdVertex* v : s.vertices)
    EXPECT_TRUE(v->incidentEdges.isEmpty());
  // Unlinked elements stay in the storage.
  EXPECT_EQ(s.faces.length(), 1);
  EXPECT_EQ(sheet->bodyTypeCache, 0);
  EXPECT_EQ(sheet->bodyType(), 0);
}

TEST(KvMdTopologyEditingTest, RemovingFacesKeepsAShellsFreeEdges) {
  std::unique_ptr<KvMdBody> body = makeSquareSheet(true);
  EXPECT_EQ(body->bodyType(), 5);
  KvMdShell* wireShell = body->complexes[0]->shells[1];
  kvmdRemoveFaces(body.get(), KvArray<KvMdFace*>{body->storage->faces[0]}, false, false);
  ASSERT_EQ(body->complexes.length(), 1);
  EXPECT_EQ(body->complexes[0]->shells, KvArray<KvMdShell*>{wireShell});
  EXPECT_EQ(wireShell->freeEdges.length(), 1);
  EXPECT_EQ(body->bodyType(), 3);
}

TEST(KvMdTopologyEditingTest, RemovingABoxFaceLeavesItsEdgesToTheNeighbours) {
  const double a = 2, b = 3, c = 5;
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  KvMdBodyStorage& s = *box->storage;
  ASSERT_EQ(box->bodyType(), 1);
  KvMdFace* top = s.faces[1];
  ASSERT_NEAR(top->surface->evalPoint(KvGePoint2d(0, 0)).z, c, 1e-12);
  const KvArray<KvMdEdge*> topEdges = top->collectEdges();

  // A face of another body and a null entry are passed over.
  std::unique_ptr<KvMdBody> stranger = kvmdtest::makeBox(1, 1, 1);
  kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{nullptr, stranger->storage->faces[0], top}, false,
                  false);
  EXPECT_EQ(stranger->collectFaces().length(), 6);
  EXPECT_EQ(box->collectFaces().length(), 5);
  EXPECT_EQ(box->collectEdges().length(), 12);
  EXPECT_EQ(box->collectVertices().length(), 8);
  for (const KvMdEdge* e : topEdges) {
    EXPECT_EQ(e->copairs.length(), 1);
    EXPECT_EQ(e->collectCoedges().length(), 1);
  }
  EXPECT_EQ(box->getLaminaEdges().length(), 4);
  EXPECT_EQ(box->bodyType(), 2);
  // The top face carried ab of the area and, at height c, a third of the volume's flux.
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyArea(*box), 2 * (a * b + b * c + c * a) - a * b));
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyVolume(*box), a * b * c * 2.0 / 3.0));

  // A listed loop goes with its coedges; the edges it shared keep their other coedges.
  KvMdLoop* bottomLoop = s.faces[0]->loops[0];
  kvmdRemoveFacesAndLoops(box.get(), KvArray<KvMdFace*>(), KvArray<KvMdLoop*>{bottomLoop}, false,
                          false);
  EXPECT_TRUE(s.faces[0]->loops.isEmpty());
  EXPECT_EQ(box->collectFaces().length(), 5);
  EXPECT_EQ(box->collectEdges().length(), 12);
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyArea(*box), 2 * (b * c + c * a)));

  // Copy mode edits a copy that keeps every id and leaves the box alone. The face at y = 0
  // carried ac of the area and no flux.
  const double areaBefore = kvmdtest::bodyArea(*box);
  std::unique_ptr<KvMdBody> copy(
      kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{s.faces[2]}, true, false));
  ASSERT_TRUE(copy);
  ASSERT_NE(copy.get(), box.get());
  EXPECT_EQ(copy->collectFaces().length(), 4);
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyArea(*copy), areaBefore - c * a));
  std::vector<int32_t> copyIds;
  for (const KvMdFace* face : copy->collectFaces()) copyIds.push_back(face->id);
  EXPECT_EQ(copyIds, (std::vector<int32_t>{s.faces[0]->id, s.faces[3]->id, s.faces[4]->id,
                                           s.faces[5]->id}));
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyArea(*box), areaBefore));
  // With compaction the removed face leaves the storage as well.
  kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{s.faces[2]}, false, true);
  EXPECT_EQ(box->collectFaces().length(), 4);
  EXPECT_EQ(box->storage->faces.length(), 4);
  EXPECT_EQ(kvmdRemoveFaces(nullptr, KvArray<KvMdFace*>{s.faces[2]}, false, false), nullptr);
}

class KvMdTopologyEditingAttribTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdLoadBrepModelerModule();
  }
  void TearDown() override {
    kvmdUnloadBrepModelerModule();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

TEST_F(KvMdTopologyEditingAttribTest, ACopyEditedInsteadOfTheBodyTakesTheBodysAttributes) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvCmEntityColor red;
  red.assignRgb(200, 10, 20);
  auto colour = KvMdAcisColorAttrib::createInstance();
  colour->setColor(red);
  kvmdAddAttrib(box->attribs, colour.get());
  std::unique_ptr<KvMdBody> copy(
      kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{box->storage->faces[0]}, true, false));
  ASSERT_TRUE(copy);
  ASSERT_NE(copy.get(), box.get());
  ASSERT_EQ(copy->attribs.length(), 1);
  const auto* copied = dynamic_cast<const KvMdAcisColorAttrib*>(copy->attribs[0].get());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, colour.get()) << "a copy of its own";
  KvCmEntityColor got;
  ASSERT_TRUE(copied->getColor(got));
  EXPECT_EQ(got.red(), 200);
  EXPECT_EQ(got.blue(), 20);
  EXPECT_EQ(box->attribs.length(), 1);
}

TEST(KvMdTopologyEditingTest, ReversingAShellTwiceRestoresIt) {
  struct Fixture {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> make;
    double area;
    double volume;
  };
  const double pi = std::numbers::pi;
  const Fixture fixtures[] = {
      {"box", [] { return kvmdtest::makeBox(2, 3, 5); }, 2 * (6 + 15 + 10), 30},
      {"cylinder", [] { return kvmdtest::makeCylinder(1.5, 4); }, 2 * pi * 1.5 * (1.5 + 4),
       pi * 1.5 * 1.5 * 4},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<KvMdBody> body = f.make();
    KvMdShell* shell = body->complexes[0]->shells[0];
    const std::vector<CoedgeState> states = coedgeStates(*body);
    const auto orders = loopOrders(*body);
    std::vector<KvArray<KvMdCopair>> pairs;
    for (const KvMdEdge* e : body->collectEdges())
      pairs.push_back(e->copairs);

    kvmdReverseShell(shell);
    for (const CoedgeState& st : states) {
      EXPECT_NE(st.coedge->reversed, st.reversed);
      EXPECT_EQ(st.coedge->copairIndex(), st.copair);
      EXPECT_NE(st.coedge->isSecondInCopair(), st.second);
    }
    const auto reversedOrders = loopOrders(*body);
    for (size_t i = 0; i < orders.size(); ++i)
      EXPECT_EQ(reversedOrders[i], std::vector<KvMdCoedge*>(orders[i].rbegin(), orders[i].rend()));
    for (const KvMdFace* face : shell->faces)
      EXPECT_TRUE(face->reversed);
    EXPECT_TRUE(nearlyEqual(kvmdtest::bodyArea(*body), f.area));
    EXPECT_TRUE(nearlyEqual(kvmdtest::bodyVolume(*body), -f.volume));

    kvmdReverseShell(shell);
    for (const CoedgeState& st : states) {
      EXPECT_EQ(st.coedge->reversed, st.reversed);
      EXPECT_EQ(st.coedge->isSecondInCopair(), st.second);
    }
    EXPECT_EQ(loopOrders(*body), orders);
    int32_t at = 0;
    for (const KvMdEdge* e : body->collectEdges())
      EXPECT_EQ(e->copairs, pairs[at++]);
    EXPECT_TRUE(nearlyEqual(kvmdtest::bodyVolume(*body), f.volume));
  }
  expectEditError([] { kvmdReverseShell(nullptr); }, eInvalidInput, "shell is null");
}

TEST(KvMdTopologyEditingTest, ReversingOneListedFaceGivesItsCoedgesPairsOfTheirOwn) {
  const double a = 2, b = 3, c = 5;
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  KvMdFace* top = box->storage->faces[1];
  top->orientationCache = 0;
  const KvArray<KvMdCoedge*> coedges = top->loops[0]->coedges;
  std::vector<CoedgeState> before;
  for (KvMdCoedge* ce : coedges)
    before.push_back({ce, ce->reversed, ce->copairIndex(), ce->isSecondInCopair()});
  std::vector<KvMdCoedge*> partners;
  for (KvMdCoedge* ce : coedges)
    partners.push_back(ce->edge->copairs[0][ce->isSecondInCopair() ? 0 : 1]);

  kvmdReverseFaces(KvArray<KvMdFace*>{top}, true);
  EXPECT_TRUE(top->reversed);
  EXPECT_EQ(top->orientationCache, 1);
  for (size_t i = 0; i < before.size(); ++i) {
    KvMdCoedge* ce = before[i].coedge;
    KvMdEdge* e = ce->edge;
    ASSERT_EQ(e->copairs.length(), 2);
    EXPECT_EQ(ce->copairIndex(), 1);
    EXPECT_NE(ce->isSecondInCopair(), before[i].second);
    EXPECT_EQ(e->copairs[1][before[i].second ? 1 : 0], nullptr);
    // The partner stays where it was, alone in the old pair.
    EXPECT_EQ(e->copairs[0][before[i].second ? 0 : 1], partners[i]);
    EXPECT_EQ(e->copairs[0][before[i].second ? 1 : 0], nullptr);
  }
  // The top face now points down: its flux at height c changes sign.
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyVolume(*box), a * b * c / 3.0));

  // Every face listed with the restriction: every pair is turned once, none is split.
  std::unique_ptr<KvMdBody> whole = kvmdtest::makeBox(a, b, c);
  whole->storage->faces[0]->orientationCache = -1;
  const std::vector<CoedgeState> states = coedgeStates(*whole);
  kvmdReverseFaces(whole->collectFaces(), true);
  for (const KvMdEdge* e : whole->collectEdges())
    EXPECT_EQ(e->copairs.length(), 1);
  for (const CoedgeState& st : states)
    EXPECT_NE(st.coedge->isSecondInCopair(), st.second);
  EXPECT_EQ(whole->storage->faces[0]->orientationCache, -1);
  EXPECT_TRUE(nearlyEqual(kvmdtest::bodyVolume(*whole), -a * b * c));

  expectEditError([&] { kvmdReverseFaces(KvArray<KvMdFace*>{nullptr}, false); }, eInvalidInput,
                  "face is null");
  top->loops.pushBack(nullptr);
  expectEditError([&] { kvmdReverseFaces(KvArray<KvMdFace*>{top}, false); }, eInvalidInput,
                  "loop is null");
  top->loops.removeLast();
  // A coedge that names its edge but sits in none of its pairs.
  KvMdCoedge* stray = top->loops[0]->coedges[0];
  KvMdEdge* strayEdge = stray->edge;
  for (int32_t i = 0; i < strayEdge->copairs.length(); ++i)
    for (int32_t side = 0; side < 2; ++side)
      if (strayEdge->copairs[i][side] == stray) strayEdge->copairs.writableAt(i)[side] = nullptr;
  expectEditError([&] { kvmdReverseFaces(KvArray<KvMdFace*>{top}, false); }, eInvalidInput,
                  "bad copair");
}

TEST(KvMdTopologyEditingTest, InvalidatesTheCachesTheFlagsName) {
  enum Cache : uint32_t {
    kBodyType = 1,
    kFaceRegion = 2,
    kFaceExtents = 4,
    kFaceUvBox = 8,
    kFaceOrientation = 16,
    kEdgeExtents = 32,
    kEdgeCurve = 64,
    kVertexTolerance = 128,
  };
  struct Case {
    uint32_t flags;
    uint32_t dropped;
  };
  const Case cases[] = {
      {0, 0},
      {0x1000000, kBodyType},
      {0x20, kFaceRegion},
      {0x10, kFaceExtents},
      {0x40, kFaceUvBox},
      {0x80, kFaceOrientation},
      {0x1, kEdgeExtents},
      {0x2, kEdgeCurve | kEdgeExtents},
      {0x1000, kVertexTolerance},
      {0x10010f3, kBodyType | kFaceRegion | kFaceExtents | kFaceUvBox | kFaceOrientation |
                      kEdgeExtents | kEdgeCurve | kVertexTolerance},
      {0x1000000 | 0x80, kBodyType | kFaceOrientation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
    ASSERT_EQ(box->bodyType(), 1);
    for (KvMdFace* f : box->collectFaces()) {
      f->regionAssembled = true;
      f->getExtents();
      f->getUvBox();
      f->isUvOrientationReversed();
    }
    for (KvMdEdge* e : box->collectEdges()) {
      e->setEdgeCurve(nullptr);
      e->getExtents();
    }
    for (KvMdVertex* v : box->collectVertices())
      v->tolerance = 0.25;

    box->invalidateCaches(c.flags);
    uint32_t dropped = 0;
    if (box->bodyTypeCache == 0) dropped |= kBodyType;
    for (KvMdFace* f : box->collectFaces()) {
      if (!f->regionAssembled) dropped |= kFaceRegion;
      if (!f->extents.isValidExtents()) dropped |= kFaceExtents;
      if (!f->uvBox.isBounded()) dropped |= kFaceUvBox;
      if (f->orientationCache == -1) dropped |= kFaceOrientation;
    }
    for (KvMdEdge* e : box->collectEdges()) {
      KvGeEdgeCurve* curve = nullptr;
      if (!e->extents.isValidExtents()) dropped |= kEdgeExtents;
      if (!e->getEdgeCurve(curve)) dropped |= kEdgeCurve;
    }
    for (KvMdVertex* v : box->collectVertices())
      if (v->tolerance == -1.0) dropped |= kVertexTolerance;
    EXPECT_EQ(dropped, c.dropped);
  }
}

TEST(KvMdTopologyEditingTest, CollapsesEdgesIntoTheirFirstVertex) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdBodyStorage& s = *box->storage;
  KvMdVertex* v4 = s.vertices[4];
  KvMdVertex* v5 = s.vertices[5];
  KvMdEdge* collapsed = nullptr;
  for (KvMdEdge* e : s.edges)
    if ((e->start == v4 && e->end == v5) || (e->start == v5 && e->end == v4)) collapsed = e;
  ASSERT_NE(collapsed, nullptr);
  KvMdVertex* first = collapsed->start;
  KvMdVertex* gone = collapsed->end;
  const KvArray<KvMdCoedge*> coedges = collapsed->collectCoedges();
  ASSERT_EQ(coedges.length(), 2);
  const KvArray<KvMdLoop*> loops{coedges[0]->loop, coedges[1]->loop};
  KvArray<KvMdEdge*> atGone;
  for (KvMdEdge* e : gone->incidentEdges)
    if (e != collapsed) atGone.pushBack(e);

  KvMdTopologyFactory factory(false);
  factory.attachToBody(box.get());
  EXPECT_EQ(factory.collapseEdgesToVertex(KvArray<KvMdEdge*>{collapsed, collapsed}), first);
  EXPECT_TRUE(gone->incidentEdges.isEmpty());
  EXPECT_FALSE(first->incidentEdges.contains(collapsed));
  for (KvMdEdge* e : atGone) {
    EXPECT_TRUE(e->start == first || e->end == first);
    EXPECT_TRUE(first->incidentEdges.contains(e));
  }
  for (KvMdLoop* l : loops) {
    EXPECT_EQ(l->coedges.length(), 3);
    for (KvMdCoedge* c : coedges)
      EXPECT_FALSE(l->coedges.contains(c));
  }
  EXPECT_TRUE(collapsed->hasNoCoedges());
  EXPECT_EQ(collapsed->start, nullptr);
  EXPECT_EQ(box->collectEdges().length(), 11);
  EXPECT_EQ(box->collectVertices().length(), 7);

  std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
  expectEditError([&] { factory.collapseEdgesToVertex(KvArray<KvMdEdge*>()); }, eInvalidInput,
                  "empty list of edges");
  expectEditError(
      [&] {
        factory.collapseEdgesToVertex(KvArray<KvMdEdge*>{s.edges[0], nullptr});
      },
      eInvalidInput, "edge pointer is null");
  expectEditError(
      [&] { factory.collapseEdgesToVertex(KvArray<KvMdEdge*>{other->storage->edges[0]}); },
      eInvalidInput, "edge is not in the storage");
  factory.releaseStorage();
}

}  // namespace
