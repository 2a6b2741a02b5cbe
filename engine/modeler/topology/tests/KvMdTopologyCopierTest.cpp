#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

bool copierNear(double got, double want) {
  return std::fabs(got - want) <= 1e-9 * (1 + std::fabs(want));
}

// Every element of every kind the storage holds, in storage order.
std::vector<KvMdTopology*> storageElements(const KvMdBodyStorage& s) {
  std::vector<KvMdTopology*> all;
  for (auto* e : s.vertices)
    all.push_back(e);
  for (auto* e : s.edges)
    all.push_back(e);
  for (auto* e : s.coedges)
    all.push_back(e);
  for (auto* e : s.loops)
    all.push_back(e);
  for (auto* e : s.faces)
    all.push_back(e);
  for (auto* e : s.shells)
    all.push_back(e);
  for (auto* e : s.complexes)
    all.push_back(e);
  return all;
}

// Ids of a kind: type * 100000 + index for every index below the count.
template <class T>
std::set<int32_t> denseIds(int32_t type, const KvArray<T*>& list) {
  std::set<int32_t> ids;
  for (int32_t i = 0; i < list.length(); ++i)
    ids.insert(type * kMdIdStride + i);
  return ids;
}

template <class T>
std::set<int32_t> idsOf(const KvArray<T*>& list) {
  std::set<int32_t> ids;
  for (const T* e : list)
    ids.insert(e->id);
  return ids;
}

class TypeNineElement : public KvMdTopology {
 public:
  int32_t type() const override { return 9; }
  KvMdBody* body() const override { return nullptr; }
  KvGeExtents3d getExtents(const KvGeMatrix3d*) const override { return KvGeExtents3d(); }
  KvGePoint3d closestPointTo(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return p;
  }
};

}  // namespace

TEST(KvMdTopologyCopierTest, CopiesAWholeBodyWithIdsKeptOrDense) {
  const double a = 1.5, b = 2.0, c = 3.0;
  for (const bool preserve : {true, false}) {
    auto box = kvmdtest::makeBox(a, b, c);
    // A removed face leaves a gap the copy with kept ids must keep.
    kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{box->storage->faces[1]}, false, false);
    KvMdTopologyCopier copier;
    copier.setPreserveIds(preserve);
    copier.cloneContents(box.get());
    std::vector<std::pair<KvMdTopology*, KvMdTopology*>> pairs;
    for (KvMdTopology* e : storageElements(*box->storage))
      if (KvMdTopology* clone = copier.cloneOf(e)) pairs.emplace_back(e, clone);
    std::unique_ptr<KvMdBody> copy(copier.finish());
    ASSERT_TRUE(copy);
    // Everything the box reaches was cloned: 5 faces, 5 loops, 20 coedges, 12 edges, 8 corners.
    EXPECT_EQ(pairs.size(), 5u + 5u + 20u + 12u + 8u + 1u + 1u) << preserve;
    for (const auto& [source, clone] : pairs) {
      EXPECT_NE(source, clone);
      EXPECT_TRUE(copy->storage->contains(clone));
      if (preserve) EXPECT_EQ(clone->id, source->id);
    }
    const KvMdBodyStorage& s = *copy->storage;
    if (preserve) {
      EXPECT_EQ(s.faces.length(), 6);
      EXPECT_EQ(s.faces[1]->loops.length(), 0);
      EXPECT_EQ(s.faces[1]->shell, nullptr);
    } else {
      EXPECT_EQ(s.faces.length(), 5);
      EXPECT_EQ(idsOf(s.faces), denseIds(kMdFace, s.faces));
      EXPECT_EQ(idsOf(s.edges), denseIds(kMdEdge, s.edges));
      EXPECT_EQ(idsOf(s.vertices), denseIds(kMdVertex, s.vertices));
      // Dense numbering follows the walk: faces in shell order.
      const KvArray<KvMdFace*> faces = copy->collectFaces();
      for (int32_t i = 0; i < faces.length(); ++i)
        EXPECT_EQ(faces[i]->id, kMdFace * kMdIdStride + i);
    }
    EXPECT_EQ(copy->collectFaces().length(), 5);
    EXPECT_EQ(copy->collectEdges().length(), 12);
    EXPECT_TRUE(copierNear(kvmdtest::bodyArea(*copy), kvmdtest::bodyArea(*box)));
    EXPECT_TRUE(copierNear(kvmdtest::bodyVolume(*copy), kvmdtest::bodyVolume(*box)));
    // No link of the copy leads back into the box.
    for (const KvMdFace* f : copy->collectFaces()) {
      EXPECT_TRUE(copy->storage->contains(f->shell));
      for (const KvMdLoop* l : f->loops)
        for (const KvMdCoedge* ce : l->coedges) {
          EXPECT_TRUE(copy->storage->contains(ce->edge));
          EXPECT_TRUE(copy->storage->contains(ce->edge->start));
          EXPECT_TRUE(copy->storage->curves2d.contains(ce->curve2d));
        }
      EXPECT_TRUE(copy->storage->surfaces.contains(f->surface));
    }
  }
}

TEST(KvMdTopologyCopierTest, ABodysCloneIsADeepCopyThatKeepsEveryId) {
  auto box = kvmdtest::makeBox(1.5, 2.0, 3.0);
  // A removed face leaves a gap that a clone keeps, as only kept ids do.
  kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{box->storage->faces[1]}, false, false);
  const KvMdBody& source = *box;
  std::unique_ptr<KvMdBody> copy(source.clone());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), box.get());
  EXPECT_NE(copy->storage, box->storage);
  EXPECT_EQ(copy->id, kMdBody * kMdIdStride);
  const KvArray<KvMdFace*> faces = box->collectFaces(), copied = copy->collectFaces();
  ASSERT_EQ(copied.length(), faces.length());
  for (int32_t i = 0; i < faces.length(); ++i) {
    EXPECT_EQ(copied[i]->id, faces[i]->id);
    EXPECT_TRUE(copy->storage->surfaces.contains(copied[i]->surface));
    EXPECT_FALSE(box->storage->surfaces.contains(copied[i]->surface)) << "geometry is copied";
  }
  const KvArray<KvMdEdge*> edges = box->collectEdges(), copiedEdges = copy->collectEdges();
  ASSERT_EQ(copiedEdges.length(), edges.length());
  for (int32_t i = 0; i < edges.length(); ++i) EXPECT_EQ(copiedEdges[i]->id, edges[i]->id);
  EXPECT_EQ(copy->storage->faces.length(), 6);
  EXPECT_TRUE(copierNear(kvmdtest::bodyArea(*copy), kvmdtest::bodyArea(*box)));
}

TEST(KvMdTopologyCopierTest, KeptIdsDoNotTurnFillerComplexesIntoComplexesOfTheCopy) {
  auto box = kvmdtest::makeBox(1, 1, 1);
  KvMdComplex* first = box->complexes[0];
  KvMdTopologyFactory factory(false);
  factory.attachToBody(box.get());
  KvMdBody::appendComplex(factory.createEmptyComplex(), box.get());
  factory.releaseStorage();
  kvmdUnlinkTopology(first, kMdUnlinkAll);
  ASSERT_EQ(box->complexes.length(), 1);

  std::unique_ptr<KvMdBody> copy(kvmdCopyBody(box.get(), true));
  EXPECT_EQ(copy->storage->complexes.length(), 2);
  ASSERT_EQ(copy->complexes.length(), 1);
  EXPECT_EQ(copy->complexes[0]->id, kMdComplex * kMdIdStride + 1);
  EXPECT_EQ(copy->storage->complexes[0]->ownerBody, nullptr);
  EXPECT_EQ(copy->complexes[0]->ownerBody, copy.get());
}

// Past the stride a vertex's id runs into the edges' range; its kept position must still be its
// own. The shell lists the vertices last first, so the copy meets the high positions before the
// low ones and a position taken from the id would land on a low one.
TEST(KvMdTopologyCopierTest, KeptIdsStayExactPastTheStrideOfAKind) {
  constexpr int32_t kCount = kMdIdStride + 3;
  KvMdTopologyFactory factory;
  KvArray<KvMdVertex*> vertices;
  vertices.reserve(kCount);
  for (int32_t i = 0; i < kCount; ++i)
    factory.createVertex(KvGePoint3d(i, 0, 0));
  const KvArray<KvMdVertex*>& made = factory.storage()->vertices;
  for (int32_t i = kCount - 1; i >= 0; --i)
    vertices.pushBack(made[i]);
  KvMdShell* shell = factory.createShellFromFreeVertices(vertices);
  std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  const KvArray<KvMdVertex*>& source = body->storage->vertices;

  KvMdTopologyCopier copier;
  copier.setPreserveIds(true);
  copier.cloneContents(body.get());
  std::vector<KvMdVertex*> clones;
  for (const KvMdVertex* v : source)
    clones.push_back(copier.cloneOf(v));
  std::unique_ptr<KvMdBody> copy(copier.finish());
  const KvMdBodyStorage& s = *copy->storage;
  ASSERT_EQ(s.vertices.length(), kCount);
  int32_t misplaced = 0;
  for (int32_t i = 0; i < kCount; ++i) {
    ASSERT_NE(clones[size_t(i)], nullptr) << i;
    const bool placed = clones[size_t(i)] == s.vertices[i] && clones[size_t(i)]->index == i &&
                        clones[size_t(i)]->id == source[i]->id &&
                        clones[size_t(i)]->point.x == double(i);
    if (!placed && ++misplaced <= 3) ADD_FAILURE() << "vertex " << i << " not at its position";
  }
  EXPECT_EQ(misplaced, 0);
  for (int32_t i : {0, kMdIdStride - 1, kMdIdStride, kMdIdStride + 2}) {
    EXPECT_TRUE(s.contains(clones[size_t(i)])) << i;
    EXPECT_EQ(s.lookup(kMdVertex, i), clones[size_t(i)]) << i;
  }
  // The shell keeps its order: last vertex first.
  const KvArray<KvMdVertex*>& free = copy->complexes[0]->shells[0]->freeVertices;
  ASSERT_EQ(free.length(), kCount);
  EXPECT_EQ(free[0], s.vertices[kCount - 1]);
  EXPECT_EQ(free[kCount - 1], s.vertices[0]);
}

TEST(KvMdTopologyCopierTest, CloneTopoOfAFaceTakesItsContainersButNotItsNeighbours) {
  const double a = 2.0, b = 3.0, c = 5.0;
  auto box = kvmdtest::makeBox(a, b, c);
  KvMdFace* bottom = box->storage->faces[0];
  KvMdTopologyCopier copier;
  copier.cloneTopo(bottom);
  std::unique_ptr<KvMdBody> copy(copier.finish());
  ASSERT_EQ(copy->complexes.length(), 1);
  const KvArray<KvMdShell*> shells = copy->collectShells();
  ASSERT_EQ(shells.length(), 1);
  EXPECT_EQ(shells[0]->faces.length(), 1);
  EXPECT_EQ(copy->collectEdges().length(), 4);
  EXPECT_EQ(copy->collectVertices().length(), 4);
  for (const KvMdEdge* e : copy->collectEdges()) {
    ASSERT_EQ(e->copairs.length(), 1);
    const int32_t used = (e->copairs[0][0] ? 1 : 0) + (e->copairs[0][1] ? 1 : 0);
    EXPECT_EQ(used, 1);
  }
  EXPECT_TRUE(copierNear(kvmdtest::bodyArea(*copy), a * b));
  EXPECT_EQ(box->collectFaces().length(), 6);
  for (const KvMdEdge* e : box->collectEdges())
    EXPECT_TRUE(e->copairs[0][0] && e->copairs[0][1]);
}

TEST(KvMdTopologyCopierTest, ALoneEdgeBecomesAFreeEdgeOfItsClonedShell) {
  auto box = kvmdtest::makeBox(1, 2, 3);
  KvMdEdge* edge = box->storage->edges[0];
  KvMdTopologyCopier copier;
  copier.cloneTopo(edge);
  KvMdEdge* clone = copier.cloneOf(edge);
  ASSERT_TRUE(clone);
  std::unique_ptr<KvMdBody> copy(copier.finish());
  EXPECT_TRUE(clone->copairs.isEmpty());
  const KvArray<KvMdShell*> shells = copy->collectShells();
  ASSERT_EQ(shells.length(), 1);
  EXPECT_EQ(clone->shell, shells[0]);
  EXPECT_TRUE(shells[0]->faces.isEmpty());
  EXPECT_EQ(copy->collectFreeEdges(), KvArray<KvMdEdge*>{clone});
  ASSERT_TRUE(clone->start && clone->end);
  EXPECT_EQ(clone->start->point, edge->start->point);
  EXPECT_EQ(clone->end->point, edge->end->point);
  EXPECT_EQ(clone->start->incidentEdges, KvArray<KvMdEdge*>{clone});
  EXPECT_EQ(copy->collectFaces().length(), 0);
  EXPECT_EQ(copy->bodyType(), 3);
}

TEST(KvMdTopologyCopierTest, SharedGeometryIsCopiedOnceAndStaysShared) {
  KvMdTopologyFactory factory;
  auto* line = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  KvMdVertex* v[3] = {factory.createVertex(KvGePoint3d(0, 0, 0)),
                      factory.createVertex(KvGePoint3d(2, 0, 0)),
                      factory.createVertex(KvGePoint3d(4, 0, 0))};
  KvMdEdge* first = factory.createEdge(line, false, KvGeParamInterval(0.0, 0.5), v[0], v[1]);
  KvMdEdge* second = factory.createEdge(line, false, KvGeParamInterval(0.5, 1.0), v[1], v[2]);
  // The second edge also keeps an edge curve that shares the line instead of owning it.
  KvGeEdgeCurveData record;
  record.curve3d = line;
  record.lower = 0.5;
  record.upper = 1.0;
  second->setEdgeCurve(new KvGeEdgeCurve(record, 0, false));
  KvMdShell* shell = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{first, second});
  std::unique_ptr<KvMdBody> wire(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));

  std::unique_ptr<KvMdBody> copy(kvmdCopyBody(wire.get(), false));
  const KvArray<KvMdEdge*> edges = copy->collectEdges();
  ASSERT_EQ(edges.length(), 2);
  EXPECT_EQ(edges[0]->curve3d, edges[1]->curve3d);
  EXPECT_NE(edges[0]->curve3d, line);
  std::set<const KvGeCurve3d*> distinct(copy->storage->curves3d.begin(),
                                        copy->storage->curves3d.end());
  EXPECT_EQ(distinct.size(), 1u);
  ASSERT_TRUE(edges[1]->ownedEdgeCurve());
  EXPECT_EQ(edges[1]->ownedEdgeCurve()->data()->curve3d, edges[1]->curve3d);
  EXPECT_TRUE(copierNear(edges[0]->length() + edges[1]->length(), 4.0));
  // The copy outlives its source.
  wire.reset();
  EXPECT_EQ(copy->collectEdges()[1]->curve3d->evalPoint(1.0), KvGePoint3d(4, 0, 0));
}

TEST(KvMdTopologyCopierTest, AnEdgeCurveKeepsWhatItOwnsAndSharesTheRestWithTheCopy) {
  struct Case {
    uint32_t ownership;
    bool curveShared;
    bool surfaceShared;
  };
  const Case cases[] = {{0, true, true},
                        {KvGeEdgeCurve::kOwnsCurve3d, false, true},
                        {KvGeEdgeCurve::kOwnsAll, false, false}};
  for (const Case& c : cases) {
    auto box = kvmdtest::makeBox(1, 2, 3);
    KvMdEdge* edge = box->storage->edges[0];
    KvMdFace* face = edge->copairs[0][0]->owningFace();
    KvGeEdgeCurveData record;
    record.curve3d = edge->curve3d;
    record.lower = 0.0;
    record.upper = 1.0;
    record.links[0].surface = face->surface;
    record.links[0].uvCurve = edge->copairs[0][0]->curve2d;
    edge->setEdgeCurve(new KvGeEdgeCurve(record, c.ownership, false));

    std::unique_ptr<KvMdBody> copy(kvmdCopyBody(box.get(), true));
    const KvMdEdge* clone = static_cast<const KvMdEdge*>(copy->findElementById(edge->id));
    ASSERT_TRUE(clone && clone->ownedEdgeCurve()) << c.ownership;
    const KvGeEdgeCurveData* copied = clone->ownedEdgeCurve()->data();
    const KvMdFace* cloneFace = clone->copairs[0][0]->owningFace();
    EXPECT_EQ(copied->curve3d == clone->curve3d, c.curveShared) << c.ownership;
    EXPECT_EQ(copied->links[0].surface == cloneFace->surface, c.surfaceShared) << c.ownership;
    // Nothing of the copy points into the box, whether owned or shared.
    EXPECT_NE(copied->curve3d, edge->curve3d);
    EXPECT_NE(copied->links[0].surface, face->surface);
    EXPECT_NE(copied->links[0].uvCurve, record.links[0].uvCurve);
    box.reset();
    EXPECT_EQ(copied->curve3d->evalPoint(1.0), clone->end->point) << c.ownership;
  }
}

TEST(KvMdTopologyCopierTest, FindsElementsById) {
  auto box = kvmdtest::makeBox(1, 1, 1);
  struct Case {
    int32_t id;
    KvMdTopology* want;
  };
  const Case cases[] = {
      {800000, box.get()},
      {2 * kMdIdStride + 3, box->storage->edges[3]},
      {5 * kMdIdStride + 5, box->storage->faces[5]},
      {5 * kMdIdStride + 6, nullptr},
      {900000, nullptr},
      {-1, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(box->findElementById(c.id), c.want) << c.id;
  // A body without a storage names nothing, not even itself.
  KvMdBodyStorage* storage = box->storage;
  box->storage = nullptr;
  EXPECT_EQ(box->findElementById(800000), nullptr);
  box->storage = storage;
}

TEST(KvMdTopologyCopierTest, CloneTopoRefusesUnknownTypes) {
  TypeNineElement stray;
  KvMdTopologyCopier copier;
  try {
    copier.cloneTopo(&stray);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    const KvResult got =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(got, eWrongObjectType);
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), "cloneTopo doesn't work with type 9");
  }
  // Relinking hands the storage out once; the copier then refuses further clones.
  std::unique_ptr<KvMdBodyStorage> handed(copier.relink());
  ASSERT_TRUE(handed);
  auto box = kvmdtest::makeBox(1, 1, 1);
  EXPECT_THROW(copier.cloneContents(box.get()), KvError);
}

TEST(KvMdTopologyCopierTest, CloneTopoTakesTheContainerOfEachKind) {
  auto box = kvmdtest::makeBox(1, 2, 3);
  const KvMdBodyStorage& s = *box->storage;
  struct Case {
    const char* kind;
    KvMdTopology* element;
    int32_t loops, faces, shells, complexes;
  };
  // A vertex and an edge go up through their owning shell, a coedge through its loop, a loop
  // through its face, a shell through its complex; a complex takes only what is below it.
  const Case cases[] = {
      {"vertex", s.vertices[0], 0, 0, 1, 1}, {"edge", s.edges[0], 0, 0, 1, 1},
      {"coedge", s.coedges[0], 1, 1, 1, 1},  {"loop", s.loops[0], 1, 1, 1, 1},
      {"face", s.faces[0], 1, 1, 1, 1},      {"shell", s.shells[0], 6, 6, 1, 1},
      {"complex", s.complexes[0], 6, 6, 1, 1},
  };
  for (const Case& c : cases) {
    KvMdTopologyCopier copier;
    copier.cloneTopo(c.element);
    ASSERT_TRUE(copier.cloneOf(c.element)) << c.kind;
    std::unique_ptr<KvMdBodyStorage> handed(copier.relink());
    EXPECT_EQ(handed->loops.length(), c.loops) << c.kind;
    EXPECT_EQ(handed->faces.length(), c.faces) << c.kind;
    EXPECT_EQ(handed->shells.length(), c.shells) << c.kind;
    EXPECT_EQ(handed->complexes.length(), c.complexes) << c.kind;
  }
}

TEST(KvMdTopologyCopierTest, TheAttachListTakesTheCloneOrElseTheElementItself) {
  auto box = kvmdtest::makeBox(1, 2, 3);
  KvMdEdge* edge = box->storage->edges[0];
  {
    KvMdTopologyCopier unused;
    unused.addToAttachList(edge);
    EXPECT_EQ(unused.maps().attachList, KvArray<KvMdTopology*>{edge});
  }
  KvMdTopologyCopier copier;
  // Without its container the clone hangs below nothing until the list gives it a place.
  copier.cloneContents(edge);
  KvMdTopology* clone = copier.cloneOf(edge);
  ASSERT_TRUE(clone);
  copier.addToAttachList(edge);
  EXPECT_EQ(copier.maps().attachList, KvArray<KvMdTopology*>{clone});
  std::unique_ptr<KvMdBody> copy(copier.finish());
  EXPECT_EQ(copy->complexes.length(), 1);
  EXPECT_TRUE(copy->collectEdges().contains(static_cast<KvMdEdge*>(clone)));
}
