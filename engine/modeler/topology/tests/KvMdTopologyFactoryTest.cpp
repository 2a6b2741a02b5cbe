#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvMdBodyStorage.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

KvResult factoryErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

// The call must raise eInvalidInput with exactly this text.
void expectRefusal(const std::function<void()>& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected \"" << text << "\"";
  } catch (const KvError& e) {
    EXPECT_EQ(factoryErrorCode(e), eInvalidInput) << text;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

KvGeCurve3d* segment(double x) {
  return new KvGeLineSeg3d(KvGePoint3d(x, 0, 0), KvGePoint3d(x + 1, 0, 0));
}

const KvGeParamInterval kUnitDomain(0.0, 1.0);

// Geometry handed to a refused request stays the caller's.
struct RefusedGeometry {
  std::vector<std::unique_ptr<KvGeEntity3d>> held;
  template <class T>
  T* operator()(T* geometry) {
    held.emplace_back(geometry);
    return geometry;
  }
};

TEST(KvMdTopologyFactoryTest, NumbersElementsByKindAndIndex) {
  KvMdTopologyFactory factory;
  KvMdVertex* v0 = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* v1 = factory.createVertex(KvGePoint3d(1, 0, 0));
  EXPECT_EQ(v0->id, 100000);
  EXPECT_EQ(v1->id, 100001);
  KvMdFace* f0 = factory.createFace(new KvGePlane(), false);
  KvMdFace* f1 = factory.createFace(new KvGePlane(), false);
  KvMdFace* f2 = factory.createFace(new KvGePlane(), false);
  KvMdFace* f3 = factory.createFace(new KvGePlane(), false);
  EXPECT_EQ(f0->id, 500000);
  EXPECT_EQ(f3->id, 500003);
  EXPECT_EQ(kvmdTopologyLabel(f3), "F3");
  EXPECT_EQ(kvmdTopologyLabel(v1), "V1");
  KvMdBodyStorage* storage = factory.storage();
  EXPECT_EQ(storage->lookup(100001), v1);
  EXPECT_EQ(storage->lookup(500002), f2);
  EXPECT_EQ(storage->lookup(100000 + storage->vertices.length()), nullptr);
  EXPECT_EQ(storage->lookup(800000), nullptr);
  EXPECT_EQ(storage->lookup(5), nullptr);
  EXPECT_EQ(storage->lookup(900000), nullptr);
  EXPECT_EQ(storage->lookup(-1), nullptr);
  EXPECT_TRUE(storage->contains(f1));
  KvMdBody* body = factory.createEmptyBody();
  EXPECT_EQ(body->id, 800000);
  EXPECT_FALSE(body->storage->contains(body));
  EXPECT_EQ(factory.storage(), nullptr);
  delete body;
  KvMdVertex fresh;
  EXPECT_EQ(fresh.id, -1);
}

TEST(KvMdTopologyFactoryTest, FindsElementsPastTheIdRangeByTheirKind) {
  KvMdBodyStorage storage;
  storage.growCoedges(100001);
  storage.growLoops(1);
  KvMdCoedge* late = storage.coedges[100000];
  // The id formula puts it on the first loop's id; lookups by kind do not.
  EXPECT_EQ(late->id, storage.loops[0]->id);
  EXPECT_EQ(kvmdTopologyLabel(late), "C0");
  EXPECT_TRUE(storage.contains(late));
  EXPECT_EQ(storage.lookup(kMdCoedge, 100000), late);
  EXPECT_TRUE(storage.contains(storage.loops[0]));
  EXPECT_EQ(storage.lookup(kMdLoop, 0), storage.loops[0]);
  storage.growCoedges(5);
  EXPECT_EQ(storage.coedges.length(), 100001);
}

TEST(KvMdTopologyFactoryTest, RefusesElementsOfAnotherStorage) {
  RefusedGeometry kept;
  KvMdTopologyFactory mine;
  KvMdTopologyFactory other;
  KvMdVertex* a = mine.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* stranger = other.createVertex(KvGePoint3d(1, 0, 0));
  ASSERT_EQ(a->id, stranger->id);
  expectRefusal([&] { mine.createEdge(kept(segment(0)), false, kUnitDomain, a, stranger); },
                "vertex is not in the storage");
  expectRefusal([&] { mine.createEdge(kept(segment(0)), false, kUnitDomain, nullptr, a); },
                "vertex pointer is null");
  expectRefusal([&] { mine.createEdge(nullptr, false, kUnitDomain, a, a); }, "edge curve is NULL");
  EXPECT_TRUE(mine.storage()->curves3d.isEmpty());
  EXPECT_TRUE(mine.storage()->edges.isEmpty());
}

TEST(KvMdTopologyFactoryTest, PlacesCoedgesInPairsBySide) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(segment(0), false, kUnitDomain, a, b);
  ASSERT_EQ(edge->copairs.length(), 1);
  EXPECT_EQ(edge->copairs[0], KvMdCopair());
  KvMdCoedge* first = factory.createCoedgeDefault(edge, 0);
  KvMdCoedge* second = factory.createCoedgeDefault(edge, 0);
  KvMdCoedge* against = factory.createCoedgeDefault(edge, 1);
  ASSERT_EQ(edge->copairs.length(), 2);
  EXPECT_EQ(edge->copairs[0][0], first);
  EXPECT_EQ(edge->copairs[1][0], second);
  EXPECT_EQ(edge->copairs[0][1], against);
  EXPECT_EQ(second->copairIndex(), 1);
  EXPECT_TRUE(against->isSecondInCopair());
  EXPECT_TRUE(against->runsAgainstCurve3d());
  EXPECT_FALSE(first->runsAgainstCurve3d());

  KvMdEdge* wide = factory.createEdge(segment(2), true, kUnitDomain, a, b);
  KvMdCoedge* far = factory.createCoedgeDefault(wide, 1, 3);
  EXPECT_EQ(wide->copairs.length(), 4);
  EXPECT_EQ(wide->copairs[3][1], far);
  EXPECT_FALSE(far->runsAgainstCurve3d());
  const int32_t coedgesBefore = factory.storage()->coedges.length();
  expectRefusal([&] { factory.createCoedgeDefault(wide, 1, 3); },
                "edge already attached to coedge in specified copair");
  EXPECT_EQ(factory.storage()->coedges.length(), coedgesBefore + 1);
  expectRefusal([&] { factory.createCoedgeDefault(wide, 0, 2000000000); },
                "copair index out of range");
  EXPECT_EQ(wide->copairs.length(), 4);
  KvMdCoedge* loose = factory.createCoedgeDefault(wide, 0, -2);
  EXPECT_EQ(loose->edge, wide);
  EXPECT_EQ(loose->copairIndex(), -1);
  EXPECT_EQ(wide->copairs.length(), 4);

  // The mate is the other slot of the coedge's own pair, whichever slot it sits in.
  EXPECT_EQ(first->copairMate(), against);
  EXPECT_EQ(against->copairMate(), first);
  EXPECT_EQ(second->copairMate(), nullptr);
  EXPECT_FALSE(second->isSecondInCopair());
  EXPECT_EQ(far->copairMate(), nullptr);
  EXPECT_TRUE(far->isSecondInCopair());
  EXPECT_EQ(loose->copairMate(), nullptr);
  EXPECT_FALSE(loose->isSecondInCopair());
  KvMdCoedge* mate = factory.createCoedgeDefault(wide, 0, 3);
  EXPECT_EQ(far->copairMate(), mate);
  EXPECT_EQ(mate->copairMate(), far);
  KvMdCoedge* bare = factory.storage()->createCoedge();
  EXPECT_EQ(bare->copairMate(), nullptr);
  EXPECT_FALSE(bare->isSecondInCopair());
}

TEST(KvMdTopologyFactoryTest, RefusesUnboundedCoedgesButKeepsTheirCurve) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdEdge* edge = factory.createEdge(segment(0), false, kUnitDomain, a, a);
  EXPECT_EQ(a->incidentEdges.length(), 1);
  KvGeParamInterval below(true, 0.0);
  expectRefusal(
      [&] {
        factory.createCoedge(edge, 0, new KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                             false, below);
      },
      "Infinite coedge");
  EXPECT_EQ(factory.storage()->curves2d.length(), 1);
  EXPECT_TRUE(factory.storage()->coedges.isEmpty());
  expectRefusal([&] { factory.createCoedgeDefault(nullptr, 0); }, "edge pointer is null");
}

TEST(KvMdTopologyFactoryTest, RefusesEveryBrokenLinkWithItsText) {
  RefusedGeometry kept;
  KvMdTopologyFactory factory;
  KvMdTopologyFactory other;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(segment(0), false, kUnitDomain, a, b);
  KvMdCoedge* used = factory.createCoedgeDefault(edge, 0);
  KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{used});
  KvMdFace* face = factory.createFace(new KvGePlane(), false, KvArray<KvMdLoop*>{loop}, false);
  KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
  KvMdComplex* complex = factory.createComplexFromShell(shell);
  KvMdVertex* lone = factory.createVertex(KvGePoint3d(5, 5, 5));
  KvMdShell* points = factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{lone});
  KvMdEdge* foreignEdge =
      other.createEdge(segment(0), false, kUnitDomain, other.createVertex(KvGePoint3d()),
                       other.createVertex(KvGePoint3d(1, 0, 0)));
  KvMdCoedge* foreignCoedge = other.createCoedgeDefault(foreignEdge, 0);
  KvMdLoop* foreignLoop = other.createEmptyLoop();
  KvMdFace* foreignFace = other.createFace(new KvGePlane(), false);
  KvMdShell* foreignShell = other.createEmptyShell();
  KvMdComplex* foreignComplex = other.createEmptyComplex();
  KvMdLoop* emptyLoop = factory.createEmptyLoop();
  KvMdFace* bareFace = factory.createFace(new KvGePlane(), false);
  KvMdShell* emptyShell = factory.createEmptyShell();

  struct Case {
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {[&] { factory.createEdge(kept(segment(0)), false, kUnitDomain, a, nullptr); },
       "vertex pointer is null"},
      {[&] { factory.createCoedgeDefault(foreignEdge, 0); }, "edge is not in the storage"},
      {[&] { factory.createLoop(KvArray<KvMdCoedge*>{nullptr}); }, "coedge pointer is null"},
      {[&] { factory.createLoop(KvArray<KvMdCoedge*>{foreignCoedge}); },
       "coedge is not in the storage"},
      {[&] { factory.createLoop(KvArray<KvMdCoedge*>{used}); },
       "coedge already used in other loop"},
      {[&] { factory.createFace(nullptr, false); }, "face surface is null"},
      {[&] {
         factory.createFace(kept(new KvGePlane()), false, KvArray<KvMdLoop*>{nullptr}, false);
       },
       "loop pointer is null"},
      {[&] {
         factory.createFace(kept(new KvGePlane()), false, KvArray<KvMdLoop*>{foreignLoop}, false);
       },
       "loop is not in the storage"},
      {[&] { factory.createFace(kept(new KvGePlane()), false, KvArray<KvMdLoop*>{loop}, false); },
       "loop already used in other face"},
      {[&] { factory.createShell(KvArray<KvMdFace*>{nullptr}); }, "face pointer is null"},
      {[&] { factory.createShell(KvArray<KvMdFace*>{foreignFace}); }, "face is not in the storage"},
      {[&] { factory.createShell(KvArray<KvMdFace*>{face}); }, "face already used in other shell"},
      {[&] { factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{nullptr}); },
       "free edge pointer is null"},
      {[&] { factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{foreignEdge}); },
       "free edge is not in the storage"},
      {[&] { factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{edge}); },
       "free edge already attached to coedge"},
      {[&] { factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{nullptr}); },
       "free vertex pointer is null"},
      {[&] { factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{a}); },
       "free vertex already has incident edges"},
      {[&] { factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{lone}); },
       "free vertex already attached to another shell"},
      {[&] { factory.createComplex(KvArray<KvMdShell*>{nullptr}); }, "shell pointer is null"},
      {[&] { factory.createComplex(KvArray<KvMdShell*>{foreignShell}); },
       "shell is not in the storage"},
      {[&] { factory.createComplex(KvArray<KvMdShell*>{shell}); },
       "shell already used in other complex"},
      {[&] { factory.createBody(KvArray<KvMdComplex*>{nullptr}); }, "pointer to complex is null"},
      {[&] { factory.createBody(KvArray<KvMdComplex*>{foreignComplex}); },
       "complex is not in the storage"},
      {[&] { factory.addCoedgeToLoop(nullptr, emptyLoop); }, "coedge is null"},
      {[&] { factory.addCoedgeToLoop(used, nullptr); }, "loop is null"},
      {[&] { factory.addCoedgeToLoop(foreignCoedge, emptyLoop); }, "coedge is not in the storage"},
      {[&] { factory.addCoedgeToLoop(used, foreignLoop); }, "loop is not in the storage"},
      {[&] { factory.addCoedgeToLoop(used, emptyLoop); }, "coedge already used in other loop"},
      {[&] { factory.addLoopToFace(nullptr, bareFace); }, "loop is null"},
      {[&] { factory.addLoopToFace(emptyLoop, nullptr); }, "face is null"},
      {[&] { factory.addLoopToFace(foreignLoop, bareFace); }, "loop is not in the storage"},
      {[&] { factory.addLoopToFace(emptyLoop, foreignFace); }, "face is not in the storage"},
      {[&] { factory.addLoopToFace(loop, bareFace); }, "loop already used in other face"},
      {[&] { factory.addFaceToShell(nullptr, emptyShell); }, "face is null"},
      {[&] { factory.addFaceToShell(bareFace, nullptr); }, "shell is null"},
      {[&] { factory.addFaceToShell(foreignFace, emptyShell); }, "face is not in the storage"},
      {[&] { factory.addFaceToShell(bareFace, foreignShell); }, "shell is not in the storage"},
      {[&] { factory.addFaceToShell(face, emptyShell); }, "face already used in other shell"},
      {[&] { factory.addFreeEdgeToShell(nullptr, emptyShell); }, "edge is null"},
      {[&] { factory.addFreeEdgeToShell(edge, nullptr); }, "shell is null"},
      {[&] { factory.addFreeEdgeToShell(edge, foreignShell); }, "shell is not in the storage"},
      {[&] { factory.addFreeEdgeToShell(foreignEdge, emptyShell); },
       "free edge is not in the storage"},
      {[&] { factory.addFreeEdgeToShell(edge, emptyShell); },
       "free edge already attached to coedge"},
      {[&] { factory.glueVertices(KvArray<KvMdVertex*>()); }, "empty list of vertices"},
      {[&] {
         factory.glueVertices(KvArray<KvMdVertex*>{a, lone});
       },
       "free vertices not supported yet"},
  };
  for (const Case& c : cases)
    expectRefusal(c.call, c.text);
  // Nothing of a refused request was linked.
  EXPECT_EQ(used->loop, loop);
  EXPECT_TRUE(emptyLoop->coedges.isEmpty());
  EXPECT_TRUE(bareFace->loops.isEmpty());
  EXPECT_TRUE(emptyShell->faces.isEmpty());
  EXPECT_TRUE(emptyShell->freeEdges.isEmpty());
  EXPECT_EQ(complex->shells.length(), 1);
  EXPECT_EQ(points->freeVertices.length(), 1);
  KvMdBody* body = factory.createBodyFromComplex(complex);
  EXPECT_EQ(complex->ownerBody, body);
  delete body;
}

TEST(KvMdTopologyFactoryTest, AddsChildrenAndSetsTheirParents) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* edge = factory.createEdge(segment(0), false, kUnitDomain, a, b);
  KvMdEdge* freeEdge = factory.createEdge(segment(3), false, kUnitDomain, a, b);
  KvMdCoedge* c = factory.createCoedgeDefault(edge, 0);
  KvMdLoop* loop = factory.createEmptyLoop();
  factory.addCoedgeToLoop(c, loop);
  KvMdFace* face = factory.createFace(new KvGePlane(), false);
  factory.addLoopToFace(loop, face);
  KvMdShell* shell = factory.createEmptyShell();
  factory.addFaceToShell(face, shell);
  factory.addFreeEdgeToShell(freeEdge, shell);
  EXPECT_EQ(c->loop, loop);
  EXPECT_EQ(loop->coedges[0], c);
  EXPECT_EQ(loop->face, face);
  EXPECT_EQ(face->shell, shell);
  EXPECT_EQ(freeEdge->shell, shell);
  EXPECT_EQ(shell->freeEdges[0], freeEdge);
  expectRefusal([&] { factory.addFreeEdgeToShell(freeEdge, factory.createEmptyShell()); },
                "free edge already used in other shell");
  expectRefusal([&] { factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{freeEdge}); },
                "free edge already attached to another shell");
  EXPECT_EQ(edge->owningShell(), shell);
  EXPECT_EQ(a->owningShell(), shell);
}

TEST(KvMdTopologyFactoryTest, GluesVerticesOntoTheFirst) {
  KvMdTopologyFactory factory;
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdVertex* c = factory.createVertex(KvGePoint3d(2, 0, 0));
  KvMdEdge* ab = factory.createEdge(segment(0), false, kUnitDomain, a, b);
  KvMdEdge* bc = factory.createEdge(segment(1), false, kUnitDomain, b, c);
  EXPECT_EQ(factory.glueVertices(KvArray<KvMdVertex*>{b, b, b}), b);
  EXPECT_EQ(b->incidentEdges.length(), 2);
  KvMdVertex* kept = factory.glueVertices(KvArray<KvMdVertex*>{a, b});
  EXPECT_EQ(kept, a);
  EXPECT_EQ(ab->start, a);
  EXPECT_EQ(ab->end, a);
  EXPECT_EQ(bc->start, a);
  EXPECT_EQ(bc->end, c);
  EXPECT_EQ(a->incidentEdges, (KvArray<KvMdEdge*>{ab, bc}));
  EXPECT_TRUE(b->incidentEdges.isEmpty());
  EXPECT_TRUE(factory.storage()->contains(b));
  EXPECT_TRUE(ab->isClosed());
}

TEST(KvMdTopologyFactoryTest, BodyOwnsEveryElementAndDeletesSharedGeometryOnce) {
  KvMdTopologyFactory factory;
  auto* shared = new KvGePlane();
  KvMdFace* f0 = factory.createFace(shared, false);
  KvMdFace* f1 = factory.createFace(shared, true);
  EXPECT_EQ(factory.storage()->surfaces.length(), 2);
  KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{f0, f1});
  KvMdBody* body = factory.createBodyFromComplex(factory.createComplexFromShell(shell));
  EXPECT_EQ(body->storage->surfaces.length(), 1);
  EXPECT_EQ(f0->body(), body);
  EXPECT_TRUE(f1->isAttachedToBody());
  KvMdTopologyFactory attached;
  attached.attachToBody(body);
  KvMdVertex* extra = attached.createVertex(KvGePoint3d(1, 2, 3));
  EXPECT_TRUE(body->storage->contains(extra));
  expectRefusal([&] { attached.createEmptyBody(); }, "storage belongs to another body");
  attached.releaseStorage();
  EXPECT_EQ(attached.storage(), nullptr);
  // The sanitizer reports a surface deleted twice or an element left behind.
  delete body;
  KvMdTopologyFactory none(false);
  expectRefusal([&] { none.createVertex(KvGePoint3d()); }, "factory has no storage");
}

TEST(KvMdTopologyFactoryTest, AttachingToAStorageLetsGoOfTheOwnedOneAndOwnsNothing) {
  // The sanitizer reports the first storage left behind or the second deleted by the factory.
  KvMdBodyStorage other;
  {
    KvMdTopologyFactory factory;
    KvMdBodyStorage* first = factory.storage();
    ASSERT_NE(first, nullptr);
    factory.createVertex(KvGePoint3d(0, 0, 0));
    factory.attachToStorage(&other);
    EXPECT_EQ(factory.storage(), &other);
    KvMdVertex* v = factory.createVertex(KvGePoint3d(1, 2, 3));
    EXPECT_TRUE(other.contains(v));
    EXPECT_EQ(v->id, kMdVertex * kMdIdStride);
    expectRefusal([&] { factory.createEmptyBody(); }, "storage belongs to another body");
  }
  EXPECT_EQ(other.vertices.length(), 1);
  // Attaching to the storage already held keeps it, now without owning it.
  KvMdBodyStorage* kept = nullptr;
  {
    KvMdTopologyFactory factory;
    kept = factory.storage();
    factory.attachToStorage(kept);
    EXPECT_EQ(factory.storage(), kept);
  }
  delete kept;
}

TEST(KvMdTopologyFactoryTest, FixturesAreLinkedBothWays) {
  struct Case {
    const char* what;
    std::unique_ptr<KvMdBody> body;
    int faces, edges, vertices, coedges;
  };
  Case cases[] = {{"box", kvmdtest::makeBox(1, 2, 3), 6, 12, 8, 24},
                  {"cylinder", kvmdtest::makeCylinder(2, 5), 3, 3, 2, 6}};
  for (Case& c : cases) {
    const KvMdBodyStorage& s = *c.body->storage;
    EXPECT_EQ(s.faces.length(), c.faces) << c.what;
    EXPECT_EQ(s.edges.length(), c.edges) << c.what;
    EXPECT_EQ(s.vertices.length(), c.vertices) << c.what;
    EXPECT_EQ(s.coedges.length(), c.coedges) << c.what;
    for (const KvMdEdge* e : s.edges) {
      ASSERT_EQ(e->copairs.length(), 1) << c.what;
      ASSERT_TRUE(e->copairs[0][0] && e->copairs[0][1]) << c.what << " " << kvmdTopologyLabel(e);
      EXPECT_NE(e->copairs[0][0]->owningFace(), nullptr);
      EXPECT_TRUE(e->start->incidentEdges.contains(const_cast<KvMdEdge*>(e)));
    }
    for (const KvMdCoedge* ce : s.coedges) {
      EXPECT_TRUE(ce->isAttachedToBody()) << c.what;
      // A coedge's parameter curve maps onto its edge: its start is the edge's vertex at the
      // coedge's start.
      const KvMdVertex* from =
          ce->runsAgainstCurve3d() != ce->edge->reversed ? ce->edge->end : ce->edge->start;
      const KvGePoint2d uv =
          ce->curve2d->evalPoint(ce->reversed ? ce->domain.upperBound : ce->domain.lowerBound);
      const KvGePoint3d onSurface = ce->owningFace()->surface->evalPoint(uv);
      EXPECT_LT(onSurface.distanceTo(from->point), 1e-9) << c.what << " " << kvmdTopologyLabel(ce);
    }
    for (const KvMdVertex* v : s.vertices)
      EXPECT_EQ(v->body(), c.body.get());
  }
}

}  // namespace
