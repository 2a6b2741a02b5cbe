#include "KvMdTopologyMerger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeVector3d.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdEdgeCurveJoin.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidator.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"

namespace {

std::string messageOf(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

// Code and first message line of what the call throws; eOk and "" when it returns.
std::pair<KvResult, std::string> failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    // A message travels in an outer error; the code is the one it wraps.
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    return {code, messageOf(e)};
  }
  return {eOk, ""};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- connected groups ------------------------------------------------------------------------

std::vector<std::vector<int>> groupsOf(int n, const std::vector<std::pair<int, int>>& links) {
  std::vector<int> ids(static_cast<size_t>(n));
  KvMdPtrHashSet nodes;
  for (int i = 0; i < n; ++i) {
    ids[static_cast<size_t>(i)] = i;
    nodes.insert(&ids[static_cast<size_t>(i)]);
  }
  KvMdPtrSetMap map;
  for (const auto& [a, b] : links)
    kvmdLinkNeighbours(map, &ids[static_cast<size_t>(a)], &ids[static_cast<size_t>(b)]);
  std::vector<std::vector<int>> out;
  for (const KvArray<const void*>& group : kvmdConnectedGroups(nodes, map)) {
    out.emplace_back();
    for (const void* node : group)
      out.back().push_back(*static_cast<const int*>(node));
  }
  return out;
}

TEST(KvMdConnectedGroupsTest, GroupsFollowNodeOrderAndDepthFirstPreOrder) {
  struct Case {
    int n;
    std::vector<std::pair<int, int>> links;
    std::vector<std::vector<int>> expected;
  };
  const Case cases[] = {
      {3, {}, {{0}, {1}, {2}}},
      // 0-3, 0-1, 1-2: from 0 the walk goes to 3 first (its first neighbour), then 1, then 2.
      {4, {{0, 3}, {0, 1}, {1, 2}}, {{0, 3, 1, 2}}},
      // Two components; the second starts at its smallest node in node order.
      {5, {{4, 2}, {0, 1}}, {{0, 1}, {2, 4}, {3}}},
      // A branch is finished before the next neighbour of the root.
      {5, {{0, 1}, {0, 4}, {1, 2}, {2, 3}}, {{0, 1, 2, 3, 4}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(groupsOf(c.n, c.links), c.expected);
}

TEST(KvMdConnectedGroupsTest, LongChainNeedsNoDeepRecursion) {
  const int n = 300000;
  std::vector<std::pair<int, int>> links;
  for (int i = 0; i + 1 < n; ++i)
    links.emplace_back(i, i + 1);
  const auto groups = groupsOf(n, links);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), static_cast<size_t>(n));
  EXPECT_EQ(groups[0].back(), n - 1);
}

// --- sameness --------------------------------------------------------------------------------

TEST(KvMdTopologyMergerSamenessTest, SurfacesAreTheSameByTheirGeometryRules) {
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  KvGePlane p1(KvGePoint3d(0, 0, 0), x, y);
  KvGePlane p2(KvGePoint3d(5, 7, 0), y, x);  // same plane, other origin and opposite normal
  KvGePlane p3(KvGePoint3d(0, 0, 1e-3), x, y);
  KvGeCylinder c1(2.0, KvGePoint3d(0, 0, 0), z, x, KvGeParamInterval(0.0, 1.0), 0, 6);
  KvGeCylinder along(2.0, KvGePoint3d(0, 0, 5), -z, x, KvGeParamInterval(0.0, 1.0), 0, 6);
  KvGeCylinder sideways(2.0, KvGePoint3d(1e-3, 0, 0), z, x, KvGeParamInterval(0.0, 1.0), 0, 6);
  KvGeCylinder wider(2.001, KvGePoint3d(0, 0, 0), z, x, KvGeParamInterval(0.0, 1.0), 0, 6);
  KvGeCylinder tilted(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1e-3, 1), x,
                      KvGeParamInterval(0.0, 1.0), 0, 6);
  KvGeSphere s1(3.0, KvGePoint3d(0, 0, 0), z, x, -1.5, 1.5, 0, 6.28);
  KvGeSphere s2(3.0, KvGePoint3d(0, 0, 0), z, x, -1.5, 1.5, 0, 6.28);
  struct Case {
    const KvGeSurface* a;
    const KvGeSurface* b;
    bool compare;
    bool same;
  };
  const Case cases[] = {
      {&p1, &p1, false, true},    {&p1, &p2, true, true},      {&p1, &p2, false, false},
      {&p1, &p3, true, false},    {&c1, &along, true, true},   {&c1, &sideways, true, false},
      {&c1, &wider, true, false}, {&c1, &tilted, true, false}, {&p1, &c1, true, false},
      {&s1, &s2, true, false},    {&along, &c1, true, true},
  };
  for (const Case& c : cases) {
    KvMdTopologyMerger merger;
    merger.setCompareGeometry(c.compare);
    EXPECT_EQ(merger.isSameSurface(c.a, c.b), c.same) << (&c - cases);
  }
}

TEST(KvMdTopologyMergerSamenessTest, KnownEqualSurfacesCountUnlessKindsMustMatch) {
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeBoundedPlane bounded;
  KvGeSphere s1(3.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -1.5, 1.5,
                0, 6.28);
  KvMdPtrSetMap known;
  known.entry(&plane).insert(&bounded);
  known.entry(&s1).insert(&plane);
  KvMdTopologyMerger merger;
  merger.setCompareGeometry(false);
  EXPECT_FALSE(merger.isSameSurface(&plane, &s1));
  merger.setKnownEqualSurfaces(&known);
  EXPECT_TRUE(merger.isSameSurface(&bounded, &plane));  // listed the other way round
  EXPECT_TRUE(merger.isSameSurface(&plane, &s1));
  merger.setMergeOnlySameTyped(true);
  EXPECT_FALSE(merger.isSameSurface(&plane, &bounded));
  merger.setKnownEqualSurfaces(nullptr);
  merger.setMergeOnlySameTyped(false);
  EXPECT_FALSE(merger.isSameSurface(&plane, &s1));
}

TEST(KvMdTopologyMergerSamenessTest, CurvesAreTheSameOnOneLineOrOneCircle) {
  const KvGeVector3d z(0, 0, 1);
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeLineSeg3d apart(KvGePoint3d(5, 0, 0), KvGePoint3d(7, 0, 0));  // collinear, not overlapping
  KvGeLineSeg3d offset(KvGePoint3d(0, 1e-3, 0), KvGePoint3d(1, 1e-3, 0));
  KvGeCircArc3d c1(KvGePoint3d(1, 2, 3), z, 2.0);
  KvGeCircArc3d flipped(KvGePoint3d(1, 2, 3), -z, 2.0);
  KvGeCircArc3d other(KvGePoint3d(1, 2, 3), z, 2.5);
  KvGeCircArc3d moved(KvGePoint3d(1, 2, 3.01), z, 2.0);
  struct Case {
    const KvGeCurve3d* a;
    const KvGeCurve3d* b;
    bool compare;
    bool same;
  };
  const Case cases[] = {
      {&a, &a, false, true},      {&a, &apart, true, true},    {&a, &apart, false, false},
      {&a, &offset, true, false}, {&c1, &flipped, true, true}, {&c1, &other, true, false},
      {&c1, &moved, true, false}, {&a, &c1, true, false},
  };
  for (const Case& c : cases) {
    KvMdTopologyMerger merger;
    merger.setCompareGeometry(c.compare);
    EXPECT_EQ(merger.isSameCurve(c.a, c.b), c.same) << (&c - cases);
  }
}

TEST(KvMdTopologyMergerSamenessTest, EqualSurfacesGroupAcrossEdgesOnly) {
  // Two boxes side by side in one body: their top faces lie on one plane but share no edge.
  KvMdTopologyFactory factory;
  KvMdShell* a = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1);
  KvMdShell* b = kvmdtest::makeBoxShell(factory, KvGePoint3d(3, 0, 0), 1, 1, 1);
  std::unique_ptr<KvMdBody> body(factory.createBody(
      KvArray<KvMdComplex*>{factory.createComplexFromShell(a), factory.createComplexFromShell(b)}));
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.groupEqualSurfaces();
  // Every face of a box meets its neighbours at right angles: each surface its own group.
  const KvGeSurface* topA = a->faces[1]->surface;
  const KvGeSurface* topB = b->faces[1]->surface;
  EXPECT_GE(merger.surfaceGroupOf(topA), 0);
  EXPECT_NE(merger.surfaceGroupOf(topA), merger.surfaceGroupOf(topB));
  int32_t highest = -1;
  for (KvMdFace* face : body->collectFaces())
    highest = std::max(highest, merger.surfaceGroupOf(face->surface));
  EXPECT_EQ(highest, 11);
}

// --- the edge pass ---------------------------------------------------------------------------

enum class Split { kOneCurve, kTwoCurves };

// A box 2 x 2 x 2 whose edge from (0, 0, 0) to (2, 0, 0) is cut at (1, 0, 0) into two edges, on
// the old segment object or on a new segment each. The cut vertex has no other use.
std::unique_ptr<KvMdBody> boxWithCutEdge(Split split,
                                         const KvGePoint3d& at = KvGePoint3d(0, 0, 0)) {
  KvMdTopologyFactory factory;
  KvMdShell* shell = kvmdtest::makeBoxShell(factory, at, 2, 2, 2);
  std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  factory.attachToBody(body.get());
  KvMdEdge* old = nullptr;
  for (KvMdEdge* e : body->collectEdges())
    if ((e->start->point == at && e->end->point == at + KvGeVector3d(2, 0, 0)) ||
        (e->end->point == at && e->start->point == at + KvGeVector3d(2, 0, 0)))
      old = e;
  EXPECT_NE(old, nullptr);
  if (!old) return body;
  KvMdVertex* mid = factory.createVertex(at + KvGeVector3d(1, 0, 0));
  const KvGeParamInterval lo(0.0, 0.5), hi(0.5, 1.0), unit(0.0, 1.0);
  KvMdEdge* first;
  KvMdEdge* second;
  if (split == Split::kOneCurve) {
    first = factory.createEdge(old->curve3d, false, lo, old->start, mid);
    second = factory.createEdge(old->curve3d, false, hi, mid, old->end);
  } else {
    first = factory.createEdge(new KvGeLineSeg3d(old->start->point, mid->point), false, unit,
                               old->start, mid);
    second = factory.createEdge(new KvGeLineSeg3d(mid->point, old->end->point), false, unit, mid,
                                old->end);
  }
  for (KvMdCoedge* c : old->collectCoedges()) {
    const KvGePoint2d p0 = c->curve2d->evalPoint(0.0);
    const KvGePoint2d pm = c->curve2d->evalPoint(0.5);
    const KvGePoint2d p1 = c->curve2d->evalPoint(1.0);
    const int32_t side = c->isSecondInCopair() ? 1 : 0;
    // Along the loop: start, cut, end for a coedge with the edge, end, cut, start against it.
    KvMdEdge* leading = side == 0 ? first : second;
    KvMdEdge* trailing = side == 0 ? second : first;
    KvMdCoedge* c1 = factory.createCoedge(leading, side, new KvGeLineSeg2d(p0, pm), false, unit);
    KvMdCoedge* c2 = factory.createCoedge(trailing, side, new KvGeLineSeg2d(pm, p1), false, unit);
    KvMdLoop* loop = c->loop;
    kvmdReplaceCoedge(c, loop, KvArray<KvMdCoedge*>{c1, c2});
    c1->loop = loop;
    c2->loop = loop;
    kvmdUnlinkTopology(c, kMdUnlinkAll);
  }
  kvmdUnlinkTopology(old, kMdUnlinkAll);
  return body;
}

bool joins(const KvMdEdge* e, const KvGePoint3d& a, const KvGePoint3d& b) {
  return (e->start->point == a && e->end->point == b) ||
         (e->start->point == b && e->end->point == a);
}

bool bodyValidates(KvMdBody* body) {
  KvMdTopologyValidator validator(body, KvMdValidatorOptions());
  return validator.run();
}

struct MergeOutcome {
  int edges;
  int vertices;
  std::vector<int> loopLengths;
  KvGePoint3d from, to;
  std::vector<KvGePoint3d> removed;
};

MergeOutcome describe(KvMdBody* body, const KvArray<KvMdTopologyMergeResult>& results) {
  MergeOutcome out{body->collectEdges().length(), body->collectVertices().length(), {}, {}, {}, {}};
  for (KvMdFace* face : body->collectFaces())
    for (KvMdLoop* loop : face->loops)
      out.loopLengths.push_back(loop->coedges.length());
  if (results.length() == 1) {
    const auto* e = static_cast<const KvMdEdge*>(results[0].result);
    out.from = e->start->point;
    out.to = e->end->point;
    for (KvMdTopology* v : results[0].removed)
      out.removed.push_back(static_cast<KvMdVertex*>(v)->point);
  }
  return out;
}

// Callbacks that record what the merger hands them and, when asked, run the edge pass the
// way the merger's own pass does, keeping the results.
class RecordingCallbacks : public KvMdBooleanCallbacks {
 public:
  void onMergeFaces(KvMdTopologyMergeInfo* info) override {
    calls.push_back("faces:" + std::to_string(info->mergeStage()));
  }
  void onMergeEdges(KvMdTopologyMergeInfo* info) override {
    calls.push_back("edges:" + std::to_string(info->mergeStage()));
    if (!runEdges) return;
    auto* merger = static_cast<KvMdTopologyMerger*>(info);
    merger->collectEdgeCandidates({}, false);
    groups = merger->edgeGroups();
    for (const KvArray<KvMdTopology*>& g : groups)
      pairsMergeable = pairsMergeable && info->canMerge(g[0], g[1]) && !info->canMerge(g[0], g[0]);
    results = info->mergeGroups(nullptr);
  }
  void onUniteMultifaces(KvMdUniteMultifacesInfo*) override { calls.push_back("multifaces"); }

  bool runEdges = false;
  bool pairsMergeable = true;
  std::vector<std::string> calls;
  KvMdTopologyGroups groups;
  KvArray<KvMdTopologyMergeResult> results;
};

MergeOutcome mergeEdgesOf(KvMdBody* body) {
  RecordingCallbacks callbacks;
  callbacks.runEdges = true;
  KvMdTopologyMerger merger;
  merger.setBody(body);
  merger.setMergeFaces(false);
  merger.setCallbacks(&callbacks);
  merger.run();
  EXPECT_TRUE(callbacks.pairsMergeable);
  return describe(body, callbacks.results);
}

TEST(KvMdTopologyMergerEdgeTest, CollinearEdgesAroundAnUnusedVertexBecomeOne) {
  for (Split split : {Split::kOneCurve, Split::kTwoCurves}) {
    std::unique_ptr<KvMdBody> body = boxWithCutEdge(split);
    ASSERT_EQ(body->collectEdges().length(), 13);
    ASSERT_TRUE(bodyValidates(body.get()));
    // Cached face data as a face holds it after use, to see which faces forget it.
    for (KvMdFace* face : body->collectFaces()) {
      face->regionAssembled = true;
      face->orientationCache = 1;
    }
    const MergeOutcome out = mergeEdgesOf(body.get());
    // The two faces along the merged edge forget what they cached; the other four keep it.
    std::vector<const KvMdFace*> alongMerged;
    for (KvMdEdge* e : body->collectEdges())
      if (joins(e, KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0)))
        for (const KvMdFace* face : e->collectFaces())
          alongMerged.push_back(face);
    int forgotten = 0;
    for (KvMdFace* face : body->collectFaces()) {
      const bool along =
          std::find(alongMerged.begin(), alongMerged.end(), face) != alongMerged.end();
      EXPECT_EQ(face->regionAssembled, !along) << int(split);
      EXPECT_EQ(face->orientationCache, along ? -1 : 1) << int(split);
      forgotten += int(along);
      // The marks were made up: the validation below works out the real values.
      face->regionAssembled = false;
      face->orientationCache = -1;
    }
    EXPECT_EQ(forgotten, 2);
    EXPECT_EQ(out.edges, 12);
    EXPECT_EQ(out.vertices, 8);
    EXPECT_EQ(out.loopLengths, std::vector<int>(6, 4));
    // The merged edge keeps the first piece's direction, which the box gives from x = 2 to 0.
    EXPECT_EQ(out.from, KvGePoint3d(2, 0, 0));
    EXPECT_EQ(out.to, KvGePoint3d(0, 0, 0));
    ASSERT_EQ(out.removed.size(), 1u);
    EXPECT_EQ(out.removed[0], KvGePoint3d(1, 0, 0));
    EXPECT_TRUE(bodyValidates(body.get()));
    int found = 0;
    // Every coedge of the new edge runs from its loop's previous coedge's end to the next one's
    // start in the parameter plane of its face.
    for (KvMdEdge* e : body->collectEdges()) {
      if (!joins(e, KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0))) continue;
      ++found;
      ASSERT_EQ(e->collectCoedges().length(), 2);
      for (KvMdCoedge* c : e->collectCoedges()) {
        const KvGeSurface* s = c->loop->face->surface;
        KvGePoint2d a, b;
        ASSERT_TRUE(c->curve2d->startPointIfBounded(a));
        ASSERT_TRUE(c->curve2d->endPointIfBounded(b));
        const KvGePoint3d pa = s->evalPoint(a), pb = s->evalPoint(b);
        const KvGePoint3d first = c->reversed ? pb : pa;
        const KvGePoint3d last = c->reversed ? pa : pb;
        const bool along = !c->isSecondInCopair() != e->reversed;
        EXPECT_TRUE(first.isEqualTo(along ? e->start->point : e->end->point)) << int(split);
        EXPECT_TRUE(last.isEqualTo(along ? e->end->point : e->start->point)) << int(split);
      }
    }
    EXPECT_EQ(found, 1);
  }
}

// The seam marker needs the runtime and its class.
class KvMdMergerSeamMarkTest : public ::testing::Test {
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

TEST_F(KvMdMergerSeamMarkTest, PlainRunMergesAndMovesTheFirstEdgesAttributes) {
  {
    std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kTwoCurves);
    // Both pieces carry a marker: the first moves onto the merged edge, the second merges
    // into it, and the merged edge ends with one.
    int pieces = 0;
    for (KvMdEdge* e : body->collectEdges())
      if (joins(e, KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)) ||
          joins(e, KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0))) {
        kvmdAddAttrib(e->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
        ++pieces;
      }
    ASSERT_EQ(pieces, 2);
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.run();
    EXPECT_EQ(body->collectEdges().length(), 12);
    int marked = 0;
    for (KvMdEdge* e : body->collectEdges())
      if (kvmdHasAttribOfClass(e->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass())) {
        EXPECT_TRUE(joins(e, KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0)));
        EXPECT_EQ(e->attribs.length(), 1);
        ++marked;
      }
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(bodyValidates(body.get()));

    // Seam mode 1 drops every marker after the face pass; the marked piece then joins freely.
    std::unique_ptr<KvMdBody> second = boxWithCutEdge(Split::kTwoCurves);
    for (KvMdEdge* e : second->storage->edges)
      kvmdAddAttrib(e->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
    KvMdTopologyMerger remover;
    remover.setBody(second.get());
    remover.setSeamEdgeMode(1);
    remover.setMergeEdges(false);
    remover.run();
    for (KvMdEdge* e : second->storage->edges)
      EXPECT_FALSE(kvmdHasAttribOfClass(e->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass()));
  }
}

// An attribute that comes over from an element merged into another and stays beside the
// survivor's own.
class ComingOverAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(ComingOverAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor() {
    return KvRxObjectImpl<ComingOverAttrib>::createObject();
  }
  int32_t mergePolicy() const override { return 3; }
};

KV_RX_DEFINE_MEMBERS(ComingOverAttrib, KvMdAttrib, &ComingOverAttrib::pseudoConstructor)

TEST_F(KvMdMergerSeamMarkTest, EveryPieceHandsItsAttributesToTheMergedEdge) {
  // One piece at a time carries it: the first piece's list moves onto the merged edge, a later
  // one's is merged into it by its merge policy. Either way the merged edge ends with it.
  ComingOverAttrib::registerClass();
  for (const KvGePoint3d& from : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)}) {
    SCOPED_TRACE(from.x);
    std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kTwoCurves);
    KvMdEdge* piece = nullptr;
    for (KvMdEdge* e : body->collectEdges())
      if (joins(e, from, from + KvGeVector3d(1, 0, 0))) piece = e;
    ASSERT_NE(piece, nullptr);
    KvSmartPtr<ComingOverAttrib> attrib =
        ComingOverAttrib::cast(ComingOverAttrib::staticClass()->newInstance().get());
    ASSERT_TRUE(attrib);
    kvmdAddAttrib(piece->attribs, attrib.get());
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.run();
    int carried = 0;
    for (KvMdEdge* e : body->collectEdges())
      if (kvmdHasAttribOfClass(e->attribs, ComingOverAttrib::staticClass())) {
        EXPECT_TRUE(joins(e, KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0)));
        ++carried;
      }
    EXPECT_EQ(carried, 1);
  }
  ComingOverAttrib::unregisterClass();
}

TEST_F(KvMdMergerSeamMarkTest, SeamModeTwoKeepsMarkedAndUnmarkedEdgesApart) {
  {
    std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kOneCurve);
    for (KvMdEdge* e : body->collectEdges())
      if (joins(e, KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)))
        kvmdAddAttrib(e->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setSeamEdgeMode(2);
    merger.setMergeFaces(false);
    merger.collectEdgeCandidates({}, false);
    EXPECT_TRUE(merger.edgeGroups().isEmpty());
    merger.setSeamEdgeMode(0);
    merger.collectEdgeCandidates({}, false);
    EXPECT_EQ(merger.edgeGroups().length(), 1);
  }
}

// A wire of free edges in one shell, for the candidate rules.
struct Wire {
  KvMdTopologyFactory factory;
  KvArray<KvMdEdge*> edges;
  std::unique_ptr<KvMdBody> body;

  KvMdVertex* vertex(const KvGePoint3d& p) { return factory.createVertex(p); }
  KvMdEdge* edge(KvGeCurve3d* curve, double lo, double hi, KvMdVertex* a, KvMdVertex* b) {
    KvMdEdge* e = factory.createEdge(curve, false, KvGeParamInterval(lo, hi), a, b);
    edges.pushBack(e);
    return e;
  }
  KvMdBody* finish() {
    body.reset(factory.createBodyFromComplex(
        factory.createComplexFromShell(factory.createShellFromFreeEdges(edges))));
    return body.get();
  }
  int candidateGroups() {
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.collectEdgeCandidates({}, false);
    return merger.edgeGroups().length();
  }
};

TEST(KvMdTopologyMergerEdgeTest, CandidateRulesDecideWhichVerticesJoin) {
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  {  // Two edges on one line meet in a candidate.
    Wire w;
    KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *c = w.vertex({2, 0, 0});
    w.edge(new KvGeLineSeg3d(a->point, b->point), 0, 1, a, b);
    w.edge(new KvGeLineSeg3d(b->point, c->point), 0, 1, b, c);
    w.finish();
    EXPECT_EQ(w.candidateGroups(), 1);
  }
  {  // A third edge at the vertex stops the join.
    Wire w;
    KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *c = w.vertex({2, 0, 0}),
               *d = w.vertex({1, 1, 0});
    w.edge(new KvGeLineSeg3d(a->point, b->point), 0, 1, a, b);
    w.edge(new KvGeLineSeg3d(b->point, c->point), 0, 1, b, c);
    w.edge(new KvGeLineSeg3d(b->point, d->point), 0, 1, b, d);
    w.finish();
    EXPECT_EQ(w.candidateGroups(), 0);
  }
  {  // Arcs of two different circles through one point.
    Wire w;
    KvMdVertex *a = w.vertex({1, 0, 0}), *b = w.vertex({0, 1, 0}), *c = w.vertex({-1, 2, 0});
    w.edge(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), z, x, 1.0, 0, 1.5707963267948966), 0,
           1.5707963267948966, a, b);
    w.edge(new KvGeCircArc3d(KvGePoint3d(0, 2, 0), z, x, 1.0, 3.141592653589793, 4.71238898038469),
           3.141592653589793, 4.71238898038469, c, b);
    w.finish();
    EXPECT_EQ(w.candidateGroups(), 0);
  }
  {  // One circle object, meeting across its own parameter seam: different parameters.
    Wire w;
    auto* circle = new KvGeCircArc3d(KvGePoint3d(0, 0, 0), z, 1.0);
    KvMdVertex *a = w.vertex({1, 0, 0}), *b = w.vertex({-1, 0, 0});
    w.edge(circle, 0, 3.141592653589793, a, b);
    w.edge(circle, 3.141592653589793, 6.283185307179586, b, a);
    w.finish();
    // At b the parameters agree (pi), at a they are 0 and 2 pi: one joining point, one group.
    KvMdTopologyMerger merger;
    merger.setBody(w.body.get());
    merger.collectEdgeCandidates({}, false);
    const KvMdTopologyGroups groups = merger.edgeGroups();
    ASSERT_EQ(groups.length(), 1);
    EXPECT_EQ(groups[0].length(), 2);
  }
}

TEST(KvMdTopologyMergerEdgeTest, APoleOfAFaceSurfaceIsNoJoiningPoint) {
  // Two segments along the z axis meet at (0, 0, 1), the north pole of the unit sphere.
  for (bool onSphere : {true, false}) {
    KvMdTopologyFactory factory;
    KvMdVertex* a = factory.createVertex({0, 0, 0.5});
    KvMdVertex* p = factory.createVertex({0, 0, 1});
    KvMdVertex* b = factory.createVertex({0, 0, 1.5});
    const KvGeParamInterval unit(0.0, 1.0);
    KvMdEdge* e1 = factory.createEdge(new KvGeLineSeg3d(a->point, p->point), false, unit, a, p);
    KvMdEdge* e2 = factory.createEdge(new KvGeLineSeg3d(p->point, b->point), false, unit, p, b);
    KvGeSurface* surface =
        onSphere
            ? static_cast<KvGeSurface*>(new KvGeSphere(
                  1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                  -1.5707963267948966, 1.5707963267948966, 0, 6.283185307179586))
            : new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
    KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{factory.createCoedgeDefault(e1, 0),
                                                             factory.createCoedgeDefault(e2, 0)});
    KvMdFace* face = factory.createFace(surface, false, KvArray<KvMdLoop*>{loop}, false);
    std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(
        factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.collectEdgeCandidates({}, false);
    EXPECT_EQ(merger.edgeGroups().length(), onSphere ? 0 : 1) << onSphere;
  }
}

TEST(KvMdTopologyMergerEdgeTest, BrokenGroupsFailWithTheirMessages) {
  struct Case {
    const char* name;
    KvResult code;
    const char* message;
  };
  const Case cases[] = {
      {"ring on a line", eInvalidInput, "Geometry and topology mismatch!"},
      {"three ends", eInvalidInput, "Incorrect topology!"},
      {"empty domain", eGeneralModelingFailure, "zero length domain"},
      {"coedge in no face", eGeneralModelingFailure, "Edges merge failed!"},
  };
  for (const Case& c : cases) {
    Wire w;
    const std::string name = c.name;
    KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({2, 0, 0}),
               *e = w.vertex({3, 0, 0});
    if (name == "ring on a line") {
      w.edge(new KvGeLineSeg3d(a->point, b->point), 0, 1, a, b);
      w.edge(new KvGeLineSeg3d(b->point, a->point), 0, 1, b, a);
    } else if (name == "three ends") {
      w.edge(new KvGeLineSeg3d(a->point, b->point), 0, 1, a, b);
      w.edge(new KvGeLineSeg3d(b->point, d->point), 0, 1, b, d);
      w.edge(new KvGeLineSeg3d(b->point, e->point), 0, 1, b, e);
    } else if (name == "coedge in no face") {
      w.edge(new KvGeLineSeg3d(a->point, b->point), 0, 1, a, b);
      w.edge(new KvGeLineSeg3d(b->point, d->point), 0, 1, b, d);
    } else {
      auto* line = new KvGeLineSeg3d(a->point, d->point);
      w.edge(line, 0, 0.5, a, b);
      w.edge(line, 0.5, 0.5, b, b);
    }
    w.finish();
    // Given after the wire is made: a coedge that belongs to no loop.
    if (name == "coedge in no face") {
      w.factory.attachToBody(w.body.get());
      w.factory.createCoedgeDefault(w.edges[0], 0, 0);
    }
    KvArray<KvMdTopology*> group;
    for (KvMdEdge* edge : w.edges)
      group.pushBack(edge);
    KvMdTopologyMerger merger;
    merger.setBody(w.body.get());
    const auto [code, message] = failureOf([&] { merger.mergeEdgesGroup(group); });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(contains(message, c.message)) << c.name << ": " << message;
  }
  KvMdTopologyMerger merger;
  EXPECT_EQ(failureOf([&] { merger.mergeEdgesGroup({}); }).first, eInvalidIndex);
}

TEST(KvMdTopologyMergerEdgeTest, RingOfEqualCirclesClosesAtAVertexOfMoreEdges) {
  // With a spoke at a, the ring closes there; without one, at the first edge's start.
  for (const bool spoked : {true, false}) {
    SCOPED_TRACE(spoked);
    Wire w;
    const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
    const double pi = 3.141592653589793;
    KvMdVertex *a = w.vertex({1, 0, 0}), *b = w.vertex({-1, 0, 0}), *spoke = w.vertex({2, 0, 0});
    // Two whole circle objects, each edge on half of its own.
    KvMdEdge* e1 =
        w.edge(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), z, x, 1.0, 0, 2 * pi), 0, pi, a, b);
    KvMdEdge* e2 =
        w.edge(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), z, x, 1.0, 0, 2 * pi), pi, 2 * pi, b, a);
    if (spoked) w.edge(new KvGeLineSeg3d(a->point, spoke->point), 0, 1, a, spoke);
    w.finish();
    KvMdTopologyMerger merger;
    merger.setBody(w.body.get());
    // The group starts at e2, whose start b has two edges.
    KvMdEdge* merged = nullptr;
    const auto failure = failureOf([&] {
      merged = merger.mergeEdgesGroup(KvArray<KvMdTopology*>{e2, e1});
    });
    ASSERT_EQ(failure.first, eOk) << failure.second;
    KvMdVertex* seam = spoked ? a : b;
    EXPECT_EQ(merged->start, seam);
    EXPECT_EQ(merged->end, seam);
    EXPECT_NEAR(merged->domain.upperBound - merged->domain.lowerBound, 2 * pi, 1e-9);
    EXPECT_TRUE(merged->curve3d->evalPoint(merged->domain.lowerBound).isEqualTo(seam->point));
    EXPECT_NE(merged->curve3d, e1->curve3d);
    EXPECT_NE(merged->curve3d, e2->curve3d);
    EXPECT_TRUE(w.body->storage->curves3d.contains(merged->curve3d));
    EXPECT_TRUE((spoked ? b : a)->incidentEdges.isEmpty());
  }
}

TEST(KvMdTopologyMergerEdgeTest, RepeatedRunsOnSeparateCopiesGiveTheSameResult) {
  // Two cut edges per body; the bodies are built with other allocations in between so their
  // elements sit at unrelated addresses.
  auto build = [] {
    std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kTwoCurves);
    return body;
  };
  std::vector<std::string> runs;
  std::vector<std::unique_ptr<char[]>> noise;
  for (int run = 0; run < 3; ++run) {
    noise.emplace_back(new char[static_cast<size_t>(1000 * (run + 1))]);
    std::unique_ptr<KvMdBody> body = build();
    RecordingCallbacks callbacks;
    callbacks.runEdges = true;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&callbacks);
    merger.run();
    std::string text;
    for (const KvMdTopologyMergeResult& r : callbacks.results) {
      for (KvMdTopology* s : r.sources)
        text += kvmdTopologyLabel(s) + ",";
      text += "->" + kvmdTopologyLabel(r.result) + ";";
    }
    for (KvMdEdge* e : body->collectEdges())
      text += kvmdTopologyLabel(e) + " ";
    runs.push_back(text);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_FALSE(runs[0].empty());
}

// --- the driver ------------------------------------------------------------------------------

TEST(KvMdTopologyMergerTest, RunFollowsItsFlagsAndHandsPassesToTheCallbacks) {
  {
    KvMdTopologyMerger merger;
    merger.run();  // no body: nothing happens
    EXPECT_EQ(merger.mergeStage(), 8);
  }
  struct Case {
    bool faces, edges;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {true, true, {"faces:5", "edges:2"}},
      {true, false, {"faces:5"}},
      {false, true, {"edges:2"}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kOneCurve);
    RecordingCallbacks callbacks;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&callbacks);
    merger.setMergeFaces(c.faces);
    merger.setMergeEdges(c.edges);
    merger.run();
    EXPECT_EQ(callbacks.calls, c.calls);
    // Default notifications merge nothing.
    EXPECT_EQ(body->collectEdges().length(), 13);
  }
}

TEST(KvMdTopologyMergerTest, CanMergeAnswersOnlyWithinItsStage) {
  std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kOneCurve);
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.collectEdgeCandidates({}, false);
  const KvMdTopologyGroups groups = merger.edgeGroups();
  ASSERT_EQ(groups.length(), 1);
  // Before any pass the stage is the body's and nothing may merge.
  EXPECT_FALSE(merger.canMerge(groups[0][0], groups[0][1]));
  EXPECT_EQ(merger.mergeGroups(&groups).length(), 0);
  EXPECT_EQ(body->collectEdges().length(), 13);
}

TEST(KvMdTopologyMergerTest, EmptyGroupListLeavesTheBody) {
  std::unique_ptr<KvMdBody> body = boxWithCutEdge(Split::kOneCurve);
  struct EmptyEdges : KvMdBooleanCallbacks {
    void onMergeEdges(KvMdTopologyMergeInfo* info) override {
      const KvMdTopologyGroups none;
      count = info->mergeGroups(&none).length();
      face = info->canMerge(info->body()->collectFaces()[0], info->body()->collectFaces()[1]);
    }
    int32_t count = -1;
    bool face = true;
  } callbacks;
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setCallbacks(&callbacks);
  merger.run();
  EXPECT_EQ(callbacks.count, 0);
  EXPECT_FALSE(callbacks.face);
  EXPECT_EQ(body->collectEdges().length(), 13);
}

// A check that callbacks hand to the candidate collectors: it answers as set and counts what it
// was asked.
class CountingCheck : public CustomTopoCheck {
 public:
  CountingCheck(bool pairs, bool coedges) : acceptPairs(pairs), acceptCoedges(coedges) {}
  bool checkPair(const KvMdTopology*, const KvMdTopology*) override {
    ++pairsAsked;
    return acceptPairs;
  }
  bool checkCoedge(const KvMdTopology*) override {
    ++coedgesAsked;
    return acceptCoedges;
  }
  bool acceptPairs, acceptCoedges;
  int pairsAsked = 0, coedgesAsked = 0;
};

TEST(KvMdTopologyMergerTest, EveryCustomCheckMustAcceptEachPairAndCandidateCoedge) {
  // Two collinear edges meeting at a vertex of no other use, and two rectangles on one plane
  // sharing an edge: each is one group when nothing objects. The first check decides; the
  // second is asked only what the first accepted.
  struct Case {
    const char* name;
    bool pairs, coedges;  // what the first check answers
    int edgeGroups, faceGroups;
  };
  const Case cases[] = {
      {"both accept", true, true, 1, 1},
      {"the first refuses pairs", false, true, 0, 0},
      {"the first refuses coedges", true, false, 1, 0},
  };
  const KvGeVector3d up(0, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingCheck first(c.pairs, c.coedges);
    CountingCheck second(true, true);
    const KvArray<CustomTopoCheck*> checks{&first, &second};

    Wire w;
    KvMdVertex *a = w.vertex({0, 0, 0}), *b = w.vertex({1, 0, 0}), *d = w.vertex({2, 0, 0});
    w.edge(new KvGeLineSeg3d(a->point, b->point), 0, 1, a, b);
    w.edge(new KvGeLineSeg3d(b->point, d->point), 0, 1, b, d);
    w.finish();
    KvMdTopologyMerger edges;
    edges.setBody(w.body.get());
    edges.collectEdgeCandidates(checks, false);
    EXPECT_EQ(edges.edgeGroups().length(), c.edgeGroups);
    // A later collection starts from an empty map: what an earlier one found does not stay.
    CountingCheck refuseAll(false, false);
    edges.collectEdgeCandidates(KvArray<CustomTopoCheck*>{&refuseAll}, false);
    EXPECT_EQ(edges.edgeGroups().length(), 0);
    // The edge pass has pairs only.
    EXPECT_EQ(first.pairsAsked, 1);
    EXPECT_EQ(first.coedgesAsked, 0);

    const std::unique_ptr<KvMdBody> sheet =
        kvmdtest::makePlanarBody({{kvmdtest::axisRectangle({0, 0, 0}, {1, 1, 0}, up, 0),
                                   kvmdtest::axisRectangle({1, 0, 0}, {2, 1, 0}, up, 0)}});
    KvMdTopologyMerger faces;
    faces.setBody(sheet.get());
    faces.collectFaceCandidates(checks, false);
    EXPECT_EQ(faces.faceGroups().length(), c.faceGroups);
    // Every coedge of the two faces is put to the checks; a face pair only across the shared
    // edge, once from each side.
    EXPECT_EQ(first.coedgesAsked, 8);
    EXPECT_EQ(first.pairsAsked, 1 + (c.coedges ? 2 : 0));
    EXPECT_EQ(second.coedgesAsked, c.coedges ? 8 : 0);
    EXPECT_EQ(second.pairsAsked, c.pairs ? first.pairsAsked : 0);
  }
}

// --- joining parameter curves ----------------------------------------------------------------

KvGeNurbCurve2d* nurbsSegment(double x0, double x1) {
  KvGeLineSeg2d segment(KvGePoint2d(x0, 0), KvGePoint2d(x1, 0));
  return kvgeConvertCurve2dToNurbs(segment, kvgeDefaultTolerance, false);
}

TEST(KvMdEdgeCurveJoinTest, PiecesJoinDropOrStopInsteadOfCyclingForEver) {
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeLineSeg3d edgeCurve(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  {  // Meeting ends join; a piece lying on the running curve goes.
    KvArray<KvGeNurbCurve2d*> pieces{nurbsSegment(1, 2), nurbsSegment(1.2, 1.5),
                                     nurbsSegment(0, 1)};
    std::unique_ptr<KvGeNurbCurve2d> joined(
        kvmdJoinParameterCurves(pieces, plane, edgeCurve, kvgeDefaultTolerance));
    KvGePoint2d a, b;
    ASSERT_TRUE(joined->startPointIfBounded(a));
    ASSERT_TRUE(joined->endPointIfBounded(b));
    EXPECT_TRUE(a.isEqualTo(KvGePoint2d(0, 0), KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(b.isEqualTo(KvGePoint2d(2, 0), KvGeTolerance{1e-9, 1e-9}));
  }
  for (int count : {2, 3}) {  // separate pieces: neither joined nor dropped
    KvArray<KvGeNurbCurve2d*> pieces;
    for (int i = 0; i < count; ++i)
      pieces.pushBack(nurbsSegment(2.0 * i, 2.0 * i + 1.0));
    const auto [code, message] = failureOf(
        [&] { delete kvmdJoinParameterCurves(pieces, plane, edgeCurve, kvgeDefaultTolerance); });
    EXPECT_EQ(code, eGeneralModelingFailure) << count;
    EXPECT_TRUE(contains(message, "Infinite cycle in mergeEdgesGroup")) << message;
  }
}

}  // namespace
