#include "KvMdArxMergerCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBooleanCombineInfo.h"
#include "KvMdPtrHashSet.h"
#include "KvMdSplitBodyInfo.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyMerger.h"
#include "KvRxRuntime.h"

namespace {

// The first input's side of a split as the callbacks read it: its original edges and faces,
// each its own only piece unless it is listed as split.
class FakeSplitInfo : public KvMdSplitBodyInfo {
 public:
  KvMdBody* body() const override { return nullptr; }
  int32_t bodyIndex() const override { return 0; }
  KvMdTopology* topologyOf(const KvMdIntersectionElement*) const override { return nullptr; }
  KvMdIntersectionElement* graphElementOf(const KvMdTopology*) const override { return nullptr; }
  KvMdTopology* originalOf(const KvMdTopology* t) const override {
    return const_cast<KvMdTopology*>(t);
  }
  void piecesOf(KvArray<KvMdTopology*>& pieces, KvMdTopology* element) const override {
    const auto split = splitPieces.find(element);
    pieces = split != splitPieces.end() ? split->second : KvArray<KvMdTopology*>{element};
  }
  bool isSplitPiece(const KvMdTopology*) const override { return false; }
  void collectOriginals(KvArray<KvMdTopology*>& originals, bool onlySplit,
                        int32_t type) const override {
    originals.clear();
    for (KvMdTopology* t : type == kMdEdge ? edges : faces)
      if (!onlySplit || splitPieces.contains(t)) originals.pushBack(t);
  }

  KvArray<KvMdTopology*> edges;
  KvArray<KvMdTopology*> faces;
  std::map<KvMdTopology*, KvArray<KvMdTopology*>> splitPieces;
};

// Hands out one face event per listed result face and notes the masks it was asked with.
class FakeCombineInfo : public KvMdBooleanCombineInfo {
 public:
  struct Event {
    KvMdTopology* input0;
    KvMdTopology* input1;
    KvMdTopology* result;
  };
  KvMdBody* inputBody(int32_t) const override { return nullptr; }
  void traverseEvents(EventCallback* callback, int32_t kinds, int32_t origins,
                      int32_t fates) override {
    masks = {kinds, origins, fates};
    for (const Event& e : events)
      callback->onEvent(e.input0, e.input1, nullptr, e.result);
  }

  std::vector<Event> events;
  std::vector<int32_t> masks;
};

// Keeps every group list the callbacks hand to the merge, per stage.
class RecordingMerger : public KvMdTopologyMerger {
 public:
  KvArray<KvMdTopologyMergeResult> mergeGroups(const KvMdTopologyGroups* groups) override {
    (mergeStage() == kMdFace ? faceGroups : edgeGroups)
        .push_back(groups ? *groups : KvMdTopologyGroups());
    passedNull = passedNull || !groups;
    return KvMdTopologyMerger::mergeGroups(groups);
  }
  std::vector<KvMdTopologyGroups> faceGroups;
  std::vector<KvMdTopologyGroups> edgeGroups;
  bool passedNull = false;
};

enum class Cut { kOriginal, kFresh, kMarked };

KvGePoint3d centreOf(const KvMdFace* face) {
  double x = 0, y = 0, z = 0;
  const KvArray<KvMdVertex*> vertices = face->collectVertices();
  for (const KvMdVertex* v : vertices) {
    x += v->point.x;
    y += v->point.y;
    z += v->point.z;
  }
  const double n = vertices.length();
  return KvGePoint3d(x / n, y / n, z / n);
}

double coordinate(const KvGePoint3d& p, int axis) {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

bool allAt(const KvMdEdge* e, int axis, double value) {
  return coordinate(e->start->point, axis) == value && coordinate(e->end->point, axis) == value;
}

class KvMdArxMergerCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
  }
  void TearDown() override {
    KvMdAuxillarySeamEdgeAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

// The box [0, 2]^3 cut in halves as a union's result: faces with x below 1 come from the first
// input, the others from the second (the x = 2 side, when asked, from both). The cuts at x = 1
// are the intersection edges; the cut across the x = 0 side and the one across the x = 2 side
// are original edges of the first input, new edges, or marked seams.
struct UnionScene {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxCutInHalves(false);
  FakeSplitInfo split;
  FakeCombineInfo combine;
  std::map<const KvMdFace*, int> origin;
  std::map<const KvGeSurface*, int> planeOrigin;
  KvMdPtrHashSet firstFaceEdges;

  // secondFirst: the shell lists the second input's faces first, so the merger's own groups
  // start with them.
  UnionScene(Cut cutAtX0, bool x2FromBoth, Cut cutAtX2, bool secondFirst) {
    if (secondFirst) {
      KvArray<KvMdFace*>& faces = body->complexes[0]->shells[0]->faces;
      std::reverse(faces.writableData(), faces.writableData() + faces.length());
    }
    for (KvMdFace* face : body->collectFaces()) {
      planeOrigin[face->surface] = x2FromBoth && centreOf(face).x == 2 ? 3
                                   : centreOf(face).x < 1              ? 1
                                                                       : 2;
      const double x = centreOf(face).x;
      const int code = x < 1 ? 1 : (x2FromBoth && x == 2 ? 3 : 2);
      origin[face] = code;
      combine.events.push_back({code != 2 ? face : nullptr, code != 1 ? face : nullptr, face});
      if (code != 2) {
        split.faces.pushBack(face);
        for (KvMdEdge* edge : face->collectEdges())
          firstFaceEdges.insert(edge);
      }
    }
    // A later event for a face, here as if it came from the second input alone, never
    // replaces the code its first event recorded.
    for (KvMdFace* face : body->collectFaces())
      combine.events.push_back({nullptr, face, face});
    for (KvMdEdge* edge : body->collectEdges()) {
      const bool onX0 = allAt(edge, 0, 0) && allAt(edge, 2, 1);
      const bool onX2 = allAt(edge, 0, 2) && allAt(edge, 2, 1);
      const Cut cut = onX0 ? cutAtX0 : cutAtX2;
      if ((onX0 || onX2) && cut == Cut::kMarked)
        kvmdAddAttrib(edge->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
      bool firstInputFace = false;
      for (const KvMdFace* face : edge->collectFaces())
        firstInputFace = firstInputFace || origin[face] != 2;
      const bool intersection = allAt(edge, 0, 1);
      const bool fresh = (onX0 || onX2) && cut == Cut::kFresh;
      if (firstInputFace && !intersection && !fresh) split.edges.pushBack(edge);
    }
  }
};

TEST_F(KvMdArxMergerCallbacksTest, FacesMergeByTheirInputsAndTheEdgesBetweenThem) {
  struct Case {
    const char* name;
    int operation;
    Cut cutAtX0;
    bool x2FromBoth;
    Cut cutAtX2;
    int faces;
    bool x0Merged, x2Merged;
  };
  const Case cases[] = {
      {"union, original cut", 0, Cut::kOriginal, false, Cut::kOriginal, 8, false, false},
      {"union, new cut", 0, Cut::kFresh, false, Cut::kFresh, 8, false, false},
      {"subtraction, new cut", 1, Cut::kFresh, false, Cut::kOriginal, 7, true, false},
      {"subtraction, original cut", 1, Cut::kOriginal, false, Cut::kOriginal, 8, false, false},
      {"union, marked cut", 0, Cut::kMarked, false, Cut::kOriginal, 7, true, false},
      // Two faces of the second input merge only across a marked seam.
      {"union, marked cut between second-input faces", 0, Cut::kOriginal, false, Cut::kMarked, 7,
       false, true},
      {"subtraction, marked cut between second-input faces", 1, Cut::kOriginal, false, Cut::kMarked,
       7, false, true},
      {"union, both inputs, new cut", 0, Cut::kOriginal, true, Cut::kFresh, 7, false, true},
      // An original edge between two faces of both inputs stays.
      {"union, both inputs, original cut", 0, Cut::kOriginal, true, Cut::kOriginal, 8, false,
       false},
  };
  for (const Case& c : cases)
    for (bool secondFirst : {false, true}) {
      UnionScene scene(c.cutAtX0, c.x2FromBoth, c.cutAtX2, secondFirst);
      KvMdArxMergerCallbacks callbacks;
      EXPECT_EQ(callbacks.beforeBoolean(nullptr, nullptr, c.operation), 0);
      callbacks.afterSubdivision(&scene.split, nullptr);
      callbacks.afterBooleanCombine(&scene.combine);
      EXPECT_EQ(scene.combine.masks, (std::vector<int32_t>{32, 7, 3})) << c.name;
      RecordingMerger merger;
      merger.setBody(scene.body.get());
      merger.setCallbacks(&callbacks);
      merger.run();
      EXPECT_EQ(scene.body->collectFaces().length(), c.faces) << c.name;
      int x0 = 0, x2 = 0;
      for (KvMdFace* face : scene.body->collectFaces()) {
        x0 += centreOf(face).x == 0;
        x2 += centreOf(face).x == 2;
      }
      EXPECT_EQ(x0, c.x0Merged ? 1 : 2) << c.name;
      EXPECT_EQ(x2, c.x2Merged ? 1 : 2) << c.name;
      EXPECT_FALSE(merger.passedNull) << c.name;
      // Each face group that holds a face not from the second input alone starts with one, and
      // the merged face takes that face's plane.
      ASSERT_EQ(merger.faceGroups.size(), 1u) << c.name;
      int crossing = 0;
      for (const KvArray<KvMdTopology*>& group : merger.faceGroups[0]) {
        bool second = false, other = false;
        for (KvMdTopology* f : group)
          (scene.origin[static_cast<KvMdFace*>(f)] == 2 ? second : other) = true;
        if (other) EXPECT_NE(scene.origin[static_cast<KvMdFace*>(group[0])], 2) << c.name;
        crossing += second && other;
      }
      EXPECT_EQ(crossing, 4) << c.name;  // the four sides the intersection cuts
      // Only the second input's unmerged faces keep one of its planes.
      for (KvMdFace* face : scene.body->collectFaces())
        if (scene.planeOrigin[face->surface] == 2) EXPECT_EQ(centreOf(face).x, 2.0) << c.name;
      // Each edge group starts with an edge bounding a face of the first input.
      ASSERT_EQ(merger.edgeGroups.size(), 1u) << c.name;
      EXPECT_FALSE(merger.edgeGroups[0].isEmpty()) << c.name;
      for (const KvArray<KvMdTopology*>& group : merger.edgeGroups[0]) {
        bool any = false;
        for (KvMdTopology* e : group)
          any = any || scene.firstFaceEdges.contains(e);
        if (any) EXPECT_TRUE(scene.firstFaceEdges.contains(group[0])) << c.name;
      }
    }
}

// Across the cuts at x = 1, between a face of the first input and one of both: only an edge the
// first input did not have, or a seam, may go; against a face of the second input any may.
TEST_F(KvMdArxMergerCallbacksTest, AFaceOfBothInputsMergesWithOneOfTheFirstOnlyAcrossANewEdge) {
  struct Case {
    const char* name;
    int rightOrigin;  // of the faces with x above 1 that the cuts at x = 1 part from the others
    bool cutsOriginal;
    int faces;
  };
  const Case cases[] = {
      {"first and both, original cuts", 3, true, 12},
      {"first and both, new cuts", 3, false, 8},
      {"first and second, original cuts", 2, true, 8},
  };
  for (const Case& c : cases) {
    UnionScene scene(Cut::kOriginal, false, Cut::kOriginal, false);
    scene.combine.events.clear();
    scene.split.faces.clear();
    for (KvMdFace* face : scene.body->collectFaces()) {
      const int code = centreOf(face).x < 1 ? 1 : c.rightOrigin;
      scene.combine.events.push_back({code != 2 ? face : nullptr, code != 1 ? face : nullptr, face});
      if (code != 2) scene.split.faces.pushBack(face);
    }
    for (KvMdEdge* edge : scene.body->collectEdges()) {
      if (c.cutsOriginal && allAt(edge, 0, 1)) scene.split.edges.pushBack(edge);
      // The cut across the x = 2 side stays an original edge of the faces it now parts.
      if (c.rightOrigin == 3 && allAt(edge, 0, 2) && allAt(edge, 2, 1))
        scene.split.edges.pushBack(edge);
    }
    KvMdArxMergerCallbacks callbacks;
    callbacks.beforeBoolean(nullptr, nullptr, 0);
    callbacks.afterSubdivision(&scene.split, nullptr);
    callbacks.afterBooleanCombine(&scene.combine);
    KvMdTopologyMerger merger;
    merger.setBody(scene.body.get());
    merger.setCallbacks(&callbacks);
    merger.run();
    EXPECT_EQ(scene.body->collectFaces().length(), c.faces) << c.name;
  }
}

// The pieces the subdivision made of the first input's edges and faces count as its own, and
// every original counts, split or not.
TEST_F(KvMdArxMergerCallbacksTest, PiecesOfTheFirstInputsEdgesAndFacesCountAsItsOwn) {
  enum class Split { kNothing, kEdge, kFaces };
  struct Case {
    const char* name;
    int operation;
    Split split;
    int faces;
  };
  const Case cases[] = {
      // The cut across the x = 0 side is new, so a subtraction merges its faces ...
      {"subtraction, new cut", 1, Split::kNothing, 7},
      // ... unless it is a piece of an original edge, which keeps them apart.
      {"subtraction, cut split off an original", 1, Split::kEdge, 8},
      // The intersection edges bound pieces of the first input's faces, so a union merges
      // across them, though the faces they bound were made by splitting an original.
      {"union, faces split off an original", 0, Split::kFaces, 8},
  };
  for (const Case& c : cases) {
    UnionScene scene(Cut::kFresh, false, Cut::kOriginal, false);
    KvMdEdge* cut = nullptr;
    for (KvMdEdge* edge : scene.body->collectEdges())
      if (allAt(edge, 0, 0) && allAt(edge, 2, 1)) cut = edge;
    ASSERT_NE(cut, nullptr);
    ASSERT_FALSE(scene.split.edges.contains(cut));
    // The originals the pieces came from, no longer in the body.
    KvMdEdge originalEdge;
    KvMdFace originalFace;
    if (c.split == Split::kEdge) {
      scene.split.edges.pushBack(&originalEdge);
      scene.split.splitPieces[&originalEdge] = KvArray<KvMdTopology*>{cut};
    }
    if (c.split == Split::kFaces) {
      scene.split.splitPieces[&originalFace] = scene.split.faces;
      scene.split.faces = KvArray<KvMdTopology*>{&originalFace};
    }
    KvMdArxMergerCallbacks callbacks;
    callbacks.beforeBoolean(nullptr, nullptr, c.operation);
    callbacks.afterSubdivision(&scene.split, nullptr);
    callbacks.afterBooleanCombine(&scene.combine);
    KvMdTopologyMerger merger;
    merger.setBody(scene.body.get());
    merger.setCallbacks(&callbacks);
    merger.run();
    EXPECT_EQ(scene.body->collectFaces().length(), c.faces) << c.name;
  }
}

// Faces the combination recorded no origin for (as while preprocessing merges) count as the
// first input's: between two of them only a seam, or in a subtraction a new edge, may go.
TEST_F(KvMdArxMergerCallbacksTest, FacesWithoutARecordedOriginCountAsTheFirstInputs) {
  struct Case {
    const char* name;
    int operation;
    int faces;
  };
  const Case cases[] = {
      {"union: the intersection edges stay", 0, 12},
      {"subtraction: the intersection edges and the new cut go", 1, 7},
  };
  for (const Case& c : cases) {
    UnionScene scene(Cut::kFresh, false, Cut::kFresh, false);
    scene.combine.events.clear();
    KvMdArxMergerCallbacks callbacks;
    callbacks.beforeBoolean(nullptr, nullptr, c.operation);
    callbacks.afterSubdivision(&scene.split, nullptr);
    callbacks.afterBooleanCombine(&scene.combine);
    KvMdTopologyMerger merger;
    merger.setBody(scene.body.get());
    merger.setCallbacks(&callbacks);
    merger.run();
    EXPECT_EQ(scene.body->collectFaces().length(), c.faces) << c.name;
  }
}

TEST_F(KvMdArxMergerCallbacksTest, BeforeTheBooleanEverythingMergesByTheMergersOwnRules) {
  UnionScene scene(Cut::kOriginal, false, Cut::kOriginal, false);
  KvMdArxMergerCallbacks callbacks;
  // Never raised: the recorded sets stay empty and the default groups are merged.
  callbacks.afterSubdivision(&scene.split, nullptr);
  callbacks.afterBooleanCombine(&scene.combine);
  EXPECT_TRUE(scene.combine.masks.empty());
  RecordingMerger merger;
  merger.setBody(scene.body.get());
  merger.setCallbacks(&callbacks);
  merger.run();
  EXPECT_TRUE(merger.passedNull);
  EXPECT_EQ(scene.body->collectFaces().length(), 6);
  EXPECT_EQ(scene.body->collectEdges().length(), 12);
}

TEST_F(KvMdArxMergerCallbacksTest, NoMultifaceUnionHappens) {
  for (bool active : {false, true}) {
    std::unique_ptr<KvMdBody> body = kvmdtest::makePlanarBody(
        {{kvmdtest::axisRectangle({0, 0, 0}, {1, 1, 0}, KvGeVector3d(0, 0, 1), 0)},
         {kvmdtest::axisRectangle({3, 0, 0}, {4, 1, 0}, KvGeVector3d(0, 0, 1), 0)}});
    KvMdArxMergerCallbacks callbacks;
    if (active) callbacks.beforeBoolean(nullptr, nullptr, 0);
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&callbacks);
    merger.setMergeMultifacesBySurfacePointer(true);
    merger.run();
    EXPECT_EQ(body->collectFaces().length(), 2) << active;
  }
}

// Merge information that is not a topology merger is left alone.
TEST_F(KvMdArxMergerCallbacksTest, OtherMergeInformationIsLeftAlone) {
  struct Other : KvMdTopologyMergeInfo {
    KvMdBody* body() const override { return nullptr; }
    int32_t mergeStage() const override { return 5; }
    bool canMerge(const KvMdTopology*, const KvMdTopology*) const override { return true; }
    KvArray<KvMdTopologyMergeResult> mergeGroups(const KvMdTopologyGroups*) override {
      ++calls;
      return {};
    }
    virtual ~Other() = default;
    int calls = 0;
  } other;
  for (bool active : {false, true}) {
    KvMdArxMergerCallbacks callbacks;
    if (active) callbacks.beforeBoolean(nullptr, nullptr, 1);
    callbacks.onMergeFaces(&other);
    callbacks.onMergeEdges(&other);
  }
  EXPECT_EQ(other.calls, 0);
}

}  // namespace
