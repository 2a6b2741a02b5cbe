#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdGeometryOwner.h"
#include "KvMdOptionRecords.h"
#include "KvMdStorageManipulator.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

// Deletions of owners and bodies seen by the test. Curves have no virtual destructor: what the
// manipulator deletes of them shows as their absence from the storage, and the sanitizer's leak
// and double-free checks tell the rest.
struct SmDeaths {
  int owners = 0;
  int bodies = 0;
};

// A geometry owner as the intersection graph is one: two owning lists.
class SmRecordingOwner : public KvMdGeometryOwner {
 public:
  explicit SmRecordingOwner(SmDeaths& deaths) : deaths_(deaths) {}
  ~SmRecordingOwner() override {
    ++deaths_.owners;
    for (KvGeCurve2d* c : curves2d_)
      delete c;
    for (KvGeCurve3d* c : curves3d_)
      delete c;
  }
  KvArray<KvGeCurve2d*>& ownedCurves2dList() override { return curves2d_; }
  KvArray<KvGeCurve3d*>& ownedCurves3dList() override { return curves3d_; }

 private:
  SmDeaths& deaths_;
  KvArray<KvGeCurve2d*> curves2d_;
  KvArray<KvGeCurve3d*> curves3d_;
};

class SmRecordingBody : public KvMdBody {
 public:
  explicit SmRecordingBody(SmDeaths& deaths) : deaths_(deaths) {}
  ~SmRecordingBody() override { ++deaths_.bodies; }

 private:
  SmDeaths& deaths_;
};

bool smValidSolid(KvMdBody& body) {
  kvmdInstallCheckingServices();
  KvMdValidatorOptions options;
  options.setBodyType(kMdSolidBody).setCheckWithinStorage(true);
  return body.validate(options);
}

// Every element list of the storage numbered densely from type code * 100000.
template <class T>
void smExpectDense(const KvArray<T*>& list, int32_t type) {
  for (int32_t i = 0; i < list.length(); ++i) {
    ASSERT_NE(list[i], nullptr);
    EXPECT_EQ(list[i]->index, i);
    EXPECT_EQ(list[i]->id, type * kMdIdStride + i);
  }
}

void smExpectDenseStorage(const KvMdBodyStorage& s) {
  smExpectDense(s.complexes, kMdComplex);
  smExpectDense(s.shells, kMdShell);
  smExpectDense(s.faces, kMdFace);
  smExpectDense(s.loops, kMdLoop);
  smExpectDense(s.coedges, kMdCoedge);
  smExpectDense(s.edges, kMdEdge);
  smExpectDense(s.vertices, kMdVertex);
}

// The box's lone complex moved under another body, as a boolean leaves its result.
void smMoveComplexes(KvMdBody& from, KvMdBody& to) {
  for (KvMdComplex* complex : from.complexes) {
    to.complexes.pushBack(complex);
    complex->ownerBody = &to;
  }
  from.complexes = KvArray<KvMdComplex*>();
}

}  // namespace

TEST(KvMdMarkMapTest, KeepsOneMarkPerObjectInInsertionOrder) {
  KvMdMarkMap map;
  // A new map already holds a table, room for one object.
  EXPECT_TRUE(map.hasIndexTable());
  std::vector<int> objects(1000);
  // Reserving for part of them only: the rest must rehash without losing a mark.
  map.reserve(10);
  for (size_t i = 0; i < objects.size(); ++i)
    map.insert(&objects[i]) = uint8_t(i % 3);
  for (size_t i = 0; i < objects.size(); i += 2)
    map.insert(&objects[i]) = 7;
  EXPECT_EQ(map.count(), 1000);
  int missing = 0;
  EXPECT_EQ(map.find(&missing), nullptr);
  KvArray<KvMdMarkMap::Pair> pairs;
  map.takePairs(pairs);
  ASSERT_EQ(pairs.length(), 1000);
  for (int32_t i = 0; i < pairs.length(); ++i) {
    EXPECT_EQ(pairs[i].object, &objects[size_t(i)]);
    EXPECT_EQ(pairs[i].mark, i % 2 == 0 ? 7 : i % 3);
  }
  EXPECT_EQ(map.count(), 0);
  EXPECT_FALSE(map.hasIndexTable());
  EXPECT_EQ(map.find(&objects[0]), nullptr);
  // Usable again after being emptied.
  EXPECT_EQ(map.insert(&objects[5]), 0);
  EXPECT_NE(map.find(&objects[5]), nullptr);
}

TEST(KvMdStorageManipulatorTest, CompactionAfterFaceRemovalRenumbersDensely) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvMdBodyStorage& s = *box->storage;
  const KvArray<KvMdFace*> removed{s.faces[1], s.faces[3]};
  // The survivors in their old storage order; removal leaves the dead ones in place.
  kvmdRemoveFaces(box.get(), removed, false, false);
  std::vector<KvMdFace*> liveFaces;
  std::vector<KvMdEdge*> liveEdges;
  std::vector<KvMdCoedge*> liveCoedges;
  std::vector<KvMdVertex*> liveVertices;
  const KvArray<KvMdFace*> reachedFaces = box->collectFaces();
  const KvArray<KvMdEdge*> reachedEdges = box->collectEdges();
  const KvArray<KvMdCoedge*> reachedCoedges = box->collectCoedges();
  for (KvMdFace* f : s.faces)
    if (reachedFaces.contains(f)) liveFaces.push_back(f);
  for (KvMdEdge* e : s.edges)
    if (reachedEdges.contains(e)) liveEdges.push_back(e);
  for (KvMdCoedge* c : s.coedges)
    if (reachedCoedges.contains(c)) liveCoedges.push_back(c);
  for (KvMdVertex* v : s.vertices)
    if (box->collectVertices().contains(v)) liveVertices.push_back(v);
  ASSERT_EQ(s.faces.length(), 6);
  ASSERT_EQ(liveFaces.size(), 4u);
  ASSERT_LT(liveEdges.size(), size_t(s.edges.length()));
  ASSERT_LT(liveCoedges.size(), size_t(s.coedges.length()));
  const double area = kvmdtest::bodyArea(*box);

  kvmdCompactBodyStorage(box.get());

  EXPECT_EQ(std::vector<KvMdFace*>(s.faces.begin(), s.faces.end()), liveFaces);
  EXPECT_EQ(std::vector<KvMdEdge*>(s.edges.begin(), s.edges.end()), liveEdges);
  EXPECT_EQ(std::vector<KvMdCoedge*>(s.coedges.begin(), s.coedges.end()), liveCoedges);
  EXPECT_EQ(std::vector<KvMdVertex*>(s.vertices.begin(), s.vertices.end()), liveVertices);
  smExpectDenseStorage(s);
  // One surface per face, one curve per edge and per coedge: the rest went with their owners.
  EXPECT_EQ(s.surfaces.length(), 4);
  EXPECT_EQ(s.curves3d.length(), int32_t(liveEdges.size()));
  EXPECT_EQ(s.curves2d.length(), int32_t(liveCoedges.size()));
  EXPECT_EQ(box->findElementById(kMdFace * kMdIdStride + 3), liveFaces[3]);
  EXPECT_EQ(kvmdtest::bodyArea(*box), area);

  // Compacting again changes nothing.
  kvmdCompactBodyStorage(box.get());
  EXPECT_EQ(std::vector<KvMdFace*>(s.faces.begin(), s.faces.end()), liveFaces);
  smExpectDenseStorage(s);
}

TEST(KvMdStorageManipulatorTest, RemovingFacesWithCompactionCompactsTheEditedBody) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdBody* edited =
      kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{box->storage->faces[2]}, false, true);
  ASSERT_EQ(edited, box.get());
  EXPECT_EQ(box->storage->faces.length(), 5);
  EXPECT_EQ(box->storage->coedges.length(), 20);
  EXPECT_EQ(box->storage->edges.length(), 12);
  smExpectDenseStorage(*box->storage);
  // In copy mode the copy is compacted; the original keeps everything.
  std::unique_ptr<KvMdBody> copy(
      kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{box->storage->faces[0]}, true, true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->storage->faces.length(), 4);
  smExpectDenseStorage(*copy->storage);
  EXPECT_EQ(box->storage->faces.length(), 5);
}

TEST(KvMdStorageManipulatorTest, BodyAdoptedFromAnotherStorageValidates) {
  std::unique_ptr<KvMdBody> target = kvmdtest::makeBox(1, 1, 1);
  KvMdTopologyFactory factory;
  KvMdShell* shell = kvmdtest::makeBoxShell(factory, KvGePoint3d(3, 0, 0), 1, 1, 1);
  SmDeaths deaths;
  auto* donor = new SmRecordingBody(deaths);
  {
    KvMdBody* made = factory.createBodyFromComplex(factory.createComplexFromShell(shell));
    // The donor takes the made body's storage and complex.
    std::swap(donor->storage, made->storage);
    smMoveComplexes(*made, *donor);
    delete made;
  }
  smMoveComplexes(*donor, *target);
  // Half of the target's elements live in the donor's storage: the storage check refuses it.
  EXPECT_FALSE(smValidSolid(*target));

  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(target.get(), false);
  manipulator.adoptBody(donor, false);
  manipulator.rebuild(target.get());

  EXPECT_EQ(deaths.bodies, 1);
  const KvMdBodyStorage& s = *target->storage;
  EXPECT_EQ(s.complexes.length(), 2);
  EXPECT_EQ(s.faces.length(), 12);
  EXPECT_EQ(s.edges.length(), 24);
  EXPECT_EQ(s.vertices.length(), 16);
  EXPECT_EQ(s.surfaces.length(), 12);
  smExpectDenseStorage(s);
  EXPECT_TRUE(smValidSolid(*target));
  EXPECT_NEAR(kvmdtest::bodyVolume(*target), 2.0, 1e-9);
}

// Objects the rebuilt body reaches without their having been adopted stay with the storage that
// owns them: moving them would give them two owners and delete them twice.
TEST(KvMdStorageManipulatorTest, ReachedButNotAdoptedObjectsStayWithTheirOwner) {
  // Nothing adopted at all: the body's own storage still holds everything.
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const KvArray<KvMdFace*> faces = box->storage->faces;
  {
    KvMdStorageManipulator manipulator;
    manipulator.rebuild(box.get());
  }
  EXPECT_EQ(box->storage->faces.length(), 6);
  EXPECT_EQ(box->storage->faces, faces);
  EXPECT_EQ(box->storage->surfaces.length(), 6);
  EXPECT_TRUE(smValidSolid(*box));

  // Only the donor adopted: its elements join the target after the target's own, which keep
  // their places and ids.
  std::unique_ptr<KvMdBody> target = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> donor = kvmdtest::makeBox(1, 1, 1);
  donor->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(3, 0, 0)));
  smMoveComplexes(*donor, *target);
  const KvArray<KvMdFace*> ownFaces = target->storage->faces;
  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(donor.get(), true);
  manipulator.rebuild(target.get());
  EXPECT_EQ(target->storage->faces.length(), 12);
  for (int32_t i = 0; i < ownFaces.length(); ++i)
    EXPECT_EQ(target->storage->faces[i], ownFaces[i]);
  smExpectDenseStorage(*target->storage);
  EXPECT_TRUE(donor->storage->faces.isEmpty());
  EXPECT_TRUE(smValidSolid(*target));
  // The donor was adopted with keep: it survives, empty, and deletes nothing twice.
  donor.reset();
  EXPECT_EQ(target->collectFaces().length(), 12);
}

TEST(KvMdStorageManipulatorTest, KeepMarksAndDiscardedBodiesDecideWhatIsDeleted) {
  SmDeaths deaths;
  std::unique_ptr<KvMdBody> target = kvmdtest::makeBox(1, 1, 1);
  // A curve adopted with keep survives though nothing reaches it.
  auto* kept = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  target->storage->curves3d.pushBack(kept);
  // A second body given up and not reached goes with everything only it reached.
  auto* stranger = new SmRecordingBody(deaths);
  {
    KvMdTopologyFactory factory;
    factory.attachToBody(stranger);
    KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
    KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
    factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false, KvGeParamInterval(0.0, 1.0), a,
                       b);
    factory.releaseStorage();
  }
  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(target.get(), true);
  manipulator.adoptBody(stranger, false);
  manipulator.rebuild(target.get());
  EXPECT_EQ(deaths.bodies, 1);
  EXPECT_TRUE(target->storage->curves3d.contains(kept));
  EXPECT_EQ(target->storage->curves3d.length(), 13);
  EXPECT_EQ(target->storage->edges.length(), 12);
  EXPECT_EQ(target->storage->vertices.length(), 8);
  EXPECT_TRUE(smValidSolid(*target));
}

TEST(KvMdStorageManipulatorTest, GeometryOwnerCurvesUsedByEdgesMoveTheRestIsDeleted) {
  SmDeaths deaths;
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  auto* owner = new SmRecordingOwner(deaths);
  // The owner's copy of one edge's line takes over as that edge's curve, as a boolean's result
  // edges take the graph's intersection curves; one 3D and one 2D curve stay unused.
  KvMdEdge* edge = box->storage->edges[0];
  KvMdCoedge* coedge = edge->firstCoedge();
  auto* used3d = new KvGeLineSeg3d(edge->start->point, edge->end->point);
  auto* used2d =
      new KvGeLineSeg2d(coedge->curve2d->evalPoint(0.0), coedge->curve2d->evalPoint(1.0));
  owner->ownedCurves3dList().pushBack(used3d);
  owner->ownedCurves3dList().pushBack(
      new KvGeLineSeg3d(KvGePoint3d(5, 5, 5), KvGePoint3d(6, 5, 5)));
  owner->ownedCurves2dList().pushBack(used2d);
  owner->ownedCurves2dList().pushBack(new KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)));
  edge->curve3d = used3d;
  coedge->curve2d = used2d;

  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(box.get(), false);
  manipulator.adoptGeometryOwner(owner);
  manipulator.adoptGeometryOwner(owner);
  EXPECT_TRUE(owner->ownedCurves3dList().isEmpty());
  EXPECT_TRUE(owner->ownedCurves2dList().isEmpty());
  manipulator.rebuild(box.get());

  EXPECT_EQ(deaths.owners, 1);
  EXPECT_TRUE(box->storage->curves3d.contains(used3d));
  EXPECT_TRUE(box->storage->curves2d.contains(used2d));
  // The box's own curves of that edge and coedge were reached by nothing any more.
  EXPECT_EQ(box->storage->curves3d.length(), 12);
  EXPECT_EQ(box->storage->curves2d.length(), 24);
  // The adopted curves come after the box's own, in adoption order.
  EXPECT_EQ(box->storage->curves3d.last(), used3d);
  EXPECT_TRUE(smValidSolid(*box));
}

TEST(KvMdStorageManipulatorTest, RebuildWithoutABodyDeletesEverythingAdopted) {
  SmDeaths deaths;
  auto* body = new SmRecordingBody(deaths);
  {
    KvMdTopologyFactory factory;
    factory.attachToBody(body);
    KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 0));
    KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 0));
    KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                     KvGeParamInterval(0.0, 1.0), a, b);
    body->complexes.pushBack(
        factory.createComplexFromShell(factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{e})));
    body->complexes[0]->ownerBody = body;
    factory.releaseStorage();
  }
  auto* owner = new SmRecordingOwner(deaths);
  owner->ownedCurves3dList().pushBack(
      new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0)));
  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(body, false);
  manipulator.adoptGeometryOwner(owner);
  manipulator.adoptBody(nullptr, false);
  manipulator.adoptGeometryOwner(nullptr);
  // Adopted twice, each is still deleted once.
  manipulator.adoptBody(body, false);
  manipulator.adoptGeometryOwner(owner);
  manipulator.rebuild(nullptr);
  EXPECT_EQ(deaths.bodies, 1);
  EXPECT_EQ(deaths.owners, 1);
}

// A body marked by hand but never adopted is still its storage's: a rebuild without a body
// deletes what was adopted, not what the marking only reached.
TEST(KvMdStorageManipulatorTest, RebuildWithoutABodyLeavesWhatWasOnlyMarked) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(2, 2, 2);
  const KvArray<KvMdFace*> faces = box->storage->faces;
  {
    KvMdStorageManipulator manipulator;
    manipulator.adoptBody(other.release(), false);
    manipulator.mark(box.get());
    manipulator.rebuild(nullptr);
  }
  EXPECT_EQ(box->storage->faces, faces);
  EXPECT_EQ(box->storage->surfaces.length(), 6);
  EXPECT_EQ(box->collectFaces().length(), 6);
  EXPECT_TRUE(smValidSolid(*box));
}

TEST(KvMdStorageManipulatorTest, RefusesABodyWithoutAStorageBeforeChangingAnything) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdBody bare;
  KvMdBodyStorage* own = bare.storage;
  bare.storage = nullptr;
  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(box.get(), true);
  try {
    manipulator.rebuild(&bare);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode(),
              eNullPtr);
  }
  bare.storage = own;
  // The adopted objects are still held and go back into the box.
  manipulator.rebuild(box.get());
  EXPECT_EQ(box->storage->faces.length(), 6);
  EXPECT_TRUE(smValidSolid(*box));
}

// Geometry a rebuilt body reaches twice without its having been adopted (a surface shared by
// two faces, a parameter curve shared by two coedges, or an edge curve marked once by hand and
// once by the rebuild) still stays with the storage that owns it.
TEST(KvMdStorageManipulatorTest, GeometryReachedTwiceWithoutAdoptionStaysWithItsOwner) {
  struct Case {
    const char* name;
    bool markFirst;
    // Points the box at a new object of the foreign storage and answers it.
    std::function<const void*(KvMdBody&, KvMdBodyStorage&)> share;
    // What the box's storage keeps of its own: the replaced objects are reached no more.
    int32_t surfaces, curves2d, curves3d;
  };
  const Case cases[] = {
      {"surface of two faces", false,
       [](KvMdBody& box, KvMdBodyStorage& foreign) -> const void* {
         auto* plane = new KvGePlane();
         foreign.surfaces.pushBack(plane);
         box.storage->faces[0]->surface = plane;
         box.storage->faces[1]->surface = plane;
         return plane;
       },
       4, 24, 12},
      {"parameter curve of two coedges", false,
       [](KvMdBody& box, KvMdBodyStorage& foreign) -> const void* {
         auto* curve = new KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
         foreign.curves2d.pushBack(curve);
         box.storage->coedges[0]->curve2d = curve;
         box.storage->coedges[5]->curve2d = curve;
         return curve;
       },
       6, 22, 12},
      {"edge curve marked before the rebuild", true,
       [](KvMdBody& box, KvMdBodyStorage& foreign) -> const void* {
         auto* curve = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
         foreign.curves3d.pushBack(curve);
         box.storage->edges[0]->curve3d = curve;
         return curve;
       },
       6, 24, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    auto foreign = std::make_unique<KvMdBodyStorage>();
    const void* shared = c.share(*box, *foreign);
    KvMdStorageManipulator manipulator;
    manipulator.adoptBody(box.get(), false);
    if (c.markFirst) manipulator.mark(box.get());
    manipulator.rebuild(box.get());
    const KvMdBodyStorage& s = *box->storage;
    const bool moved = s.surfaces.contains(static_cast<KvGeSurface*>(const_cast<void*>(shared))) ||
                       s.curves2d.contains(static_cast<KvGeCurve2d*>(const_cast<void*>(shared))) ||
                       s.curves3d.contains(static_cast<KvGeCurve3d*>(const_cast<void*>(shared)));
    EXPECT_FALSE(moved);
    // Still its owner's, once.
    EXPECT_EQ(foreign->surfaces.length() + foreign->curves2d.length() + foreign->curves3d.length(),
              1);
    EXPECT_EQ(s.surfaces.length(), c.surfaces);
    EXPECT_EQ(s.curves2d.length(), c.curves2d);
    EXPECT_EQ(s.curves3d.length(), c.curves3d);
    smExpectDenseStorage(s);
    // Two owners would delete it twice: the foreign storage lets go of it then.
    if (moved) {
      foreign->surfaces.clear();
      foreign->curves2d.clear();
      foreign->curves3d.clear();
    }
  }
}

// One curve listed by two storages, one adopted with keep and one without: keep wins whichever
// storage comes first, so the curve nothing reaches still moves into the rebuilt body.
TEST(KvMdStorageManipulatorTest, AnObjectAdoptedTwiceIsKeptWhenEitherAdoptionKeepsIt) {
  for (const bool keptFirst : {true, false}) {
    SCOPED_TRACE(keptFirst);
    SmDeaths deaths;
    std::unique_ptr<KvMdBody> target = kvmdtest::makeBox(1, 1, 1);
    auto* given = new SmRecordingBody(deaths);
    auto* curve = new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 2, 2));
    target->storage->curves3d.pushBack(curve);
    given->storage->curves3d.pushBack(curve);
    KvMdStorageManipulator manipulator;
    if (!keptFirst) manipulator.adoptBody(given, false);
    manipulator.adoptBody(target.get(), true);
    if (keptFirst) manipulator.adoptBody(given, false);
    manipulator.rebuild(target.get());
    EXPECT_EQ(deaths.bodies, 1);
    EXPECT_TRUE(target->storage->curves3d.contains(curve));
    EXPECT_EQ(target->storage->curves3d.length(), 13);
  }
}
