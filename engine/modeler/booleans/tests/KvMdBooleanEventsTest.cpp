#include "KvMdBooleanEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "KvGeLine3d.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraphInfo.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace kvmdbooleaneventstest {
namespace {

// A graph that answers only its element lists, which is all the walk reads of it.
class ListedGraph : public KvMdIntersectionGraphInfo {
 public:
  KvArray<KvMdIntersectionElement*> points() const override { return points_; }
  KvArray<KvMdIntersectionElement*> curves() const override { return curves_; }
  KvString elementName(const KvMdIntersectionElement*) const override { return KvString(); }
  KvMdTopology* generator(const KvMdIntersectionElement*, int32_t) const override {
    return nullptr;
  }
  void incidentElements(const KvMdIntersectionElement*,
                        KvArray<KvMdIntersectionElement*>& list) const override {
    list.clear();
  }
  KvGePoint3d getPointPosition(const KvMdIntersectionElement*) const override { return {}; }
  bool getPointPosition(const KvMdIntersectionElement*, const KvMdTopology*,
                        double& param) const override {
    param = 1e100;
    return false;
  }
  void getPointPosition(const KvMdIntersectionElement*, const KvMdTopology*,
                        KvArray<double>& params) const override {
    params.clear();
  }
  void getPointPosition(const KvMdIntersectionElement*, const KvMdTopology*,
                        KvArray<KvGePoint2d>& params) const override {
    params.clear();
  }
  const KvGeCurve3d* getCurveGeometry(const KvMdIntersectionElement*,
                                      KvGeParamInterval&) const override {
    return nullptr;
  }

  KvArray<KvMdIntersectionElement*> points_;
  KvArray<KvMdIntersectionElement*> curves_;
};

using Event = std::tuple<const void*, const void*, const void*, const void*>;

class EventRecorder : public KvMdBooleanCombineInfo::EventCallback {
 public:
  void onEvent(KvMdTopology* a, KvMdTopology* b, KvMdIntersectionElement* cause,
               KvMdTopology* result) override {
    events.emplace_back(a, b, cause, result);
  }
  std::vector<Event> events;
};

constexpr int32_t kAllKinds = kMdEventVertices | kMdEventEdges | kMdEventFaces;
constexpr int32_t kAllOrigins = kMdEventFromInput0Only | kMdEventFromInput1Only | kMdEventFromBoth;
constexpr int32_t kAllFates = kMdEventInResult | kMdEventNotInResult;

class KvMdBooleanEventsTest : public ::testing::Test {
 protected:
  std::vector<Event> walk(int32_t kinds, int32_t origins, int32_t fates) {
    EventRecorder recorder;
    kvmdTraverseBooleanEvents(ids_, &graph_, sources_[0], sources_[1], &recorder, kinds, origins,
                              fates);
    return recorder.events;
  }

  std::unique_ptr<KvMdBody> bodies_[2] = {kvmdtest::makeBox(1, 1, 1), kvmdtest::makeBox(2, 2, 2)};
  ListedGraph graph_;
  KvMdBooleanEventSource sources_[2];
  KvMdBooleanTopologyIds ids_;
};

TEST_F(KvMdBooleanEventsTest, IdsComeInFirstUseAndPiecesShareTheirOriginals) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(ids_.topologyId(nullptr), -1);
  EXPECT_EQ(ids_.topologyId(&a), 0);
  EXPECT_EQ(ids_.topologyId(&b), 1);
  EXPECT_EQ(ids_.topologyId(&a), 0);
  ids_.inherit(&c, &b);
  EXPECT_EQ(ids_.topologyId(&c), 1);
  ids_.inherit(nullptr, &a);
  ids_.inherit(&a, nullptr);
  EXPECT_EQ(ids_.topologyId(&a), 0) << "a null piece or original changes nothing";
  int d = 0, e = 0;
  ids_.reserve(10);
  ids_.inherit(&d, &e);
  EXPECT_EQ(ids_.topologyId(&e), 3) << "a new id counts the pieces known so far";
  EXPECT_EQ(ids_.topologyId(&d), 3);
  EXPECT_EQ(ids_.count(), 5);
}

TEST_F(KvMdBooleanEventsTest, KeptElementsAreNumberedInCreationOrderWhateverOrderTheyAreGiven) {
  KvArray<KvMdFace*> faces = bodies_[0]->collectFaces();
  ASSERT_EQ(faces.length(), 6);
  std::vector<KvMdFace*> given(faces.begin(), faces.end());
  std::reverse(given.begin(), given.end());
  std::rotate(given.begin(), given.begin() + 2, given.end());
  for (KvMdFace* f : given)
    sources_[0].keptFaces.append({f, true});
  const std::vector<Event> events = walk(kMdEventFaces, kAllOrigins, kAllFates);
  ASSERT_EQ(events.size(), 6u);
  std::vector<KvMdFace*> created(faces.begin(), faces.end());
  std::sort(created.begin(), created.end(),
            [](const KvMdFace* x, const KvMdFace* y) { return x->index < y->index; });
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(std::get<0>(events[i]), created[i]) << i;
    EXPECT_EQ(ids_.topologyId(created[i]), int32_t(i)) << "ids follow creation";
  }
  // Another order of the same entries gives the same walk.
  KvMdBooleanTopologyIds fresh;
  ids_ = fresh;
  sources_[0].keptFaces.clear();
  for (KvMdFace* f : faces)
    sources_[0].keptFaces.append({f, true});
  EXPECT_EQ(walk(kMdEventFaces, kAllOrigins, kAllFates), events);
}

TEST_F(KvMdBooleanEventsTest, CreationOrderWinsOverTheOrderOfAddresses) {
  // The faces numbered against the order they lie in memory: a walk in address order would
  // meet them backwards.
  const KvArray<KvMdFace*> faces = bodies_[1]->collectFaces();
  std::vector<KvMdFace*> byAddress(faces.begin(), faces.end());
  std::sort(byAddress.begin(), byAddress.end(), std::less<KvMdFace*>());
  std::vector<int32_t> saved;
  for (KvMdFace* f : byAddress)
    saved.push_back(f->index);
  for (size_t i = 0; i < byAddress.size(); ++i)
    byAddress[i]->index = int32_t(byAddress.size() - i);
  for (KvMdFace* f : byAddress)
    sources_[1].keptFaces.append({f, false});
  const std::vector<Event> events = walk(kMdEventFaces, kAllOrigins, kAllFates);
  for (size_t i = 0; i < byAddress.size(); ++i)
    byAddress[i]->index = saved[i];
  ASSERT_EQ(events.size(), byAddress.size());
  for (size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(std::get<1>(events[i]), byAddress[byAddress.size() - 1 - i]) << i;
}

// Records of every origin and fate: vertex 0 of input 0 in the result; vertex 0 of input 1 left
// out; vertex 1 of input 1 at a graph point, in the result; a vertex of input 0 kept but never
// attached; a face of each input sharing one id, both kept, with an overlap region each.
class KvMdBooleanEventsTableTest : public KvMdBooleanEventsTest {
 protected:
  void SetUp() override {
    const KvArray<KvMdVertex*> v0 = bodies_[0]->collectVertices();
    const KvArray<KvMdVertex*> v1 = bodies_[1]->collectVertices();
    const KvArray<KvMdFace*> f0 = bodies_[0]->collectFaces();
    const KvArray<KvMdFace*> f1 = bodies_[1]->collectFaces();
    kept0_ = v0[0], dropped1_ = v1[0], atPoint1_ = v1[1], face0_ = f0[0], face1_ = f1[0];
    KvMdTopologyFactory factory;
    factory.attachToBody(bodies_[0].get());
    loose0_ = factory.createVertex(KvGePoint3d(5, 5, 5));
    graph_.points_.append(&point_);
    ids_.inherit(atPoint1_, &point_);
    ids_.inherit(face1_, face0_);
    sources_[0].keptVertices = {{kept0_, true}, {loose0_, true}};
    sources_[1].keptVertices = {{dropped1_, false}, {atPoint1_, true}};
    sources_[0].keptFaces = {{face0_, true}};
    sources_[1].keptFaces = {{face1_, true}};
    sources_[0].faceSurfaceElements = {{face0_, &region0_}};
    sources_[1].faceSurfaceElements = {{face1_, &region1_}};
  }

  KvMdIntersectionPoint point_;
  KvMdIntersectionSurface region0_, region1_;
  KvMdVertex* kept0_ = nullptr;
  KvMdVertex* dropped1_ = nullptr;
  KvMdVertex* atPoint1_ = nullptr;
  KvMdVertex* loose0_ = nullptr;
  KvMdFace* face0_ = nullptr;
  KvMdFace* face1_ = nullptr;
};

TEST_F(KvMdBooleanEventsTableTest, MasksSelectByKindOriginAndFate) {
  // In id order: the point (its vertex of input 1), the shared face, then the kept vertices of
  // input 1 and of input 0 as the walk first meets them.
  const Event point{nullptr, atPoint1_, &point_, atPoint1_};
  const Event face{face0_, face1_, &region1_, face0_};
  const Event dropped{nullptr, dropped1_, nullptr, nullptr};
  const Event kept{kept0_, nullptr, nullptr, kept0_};
  const Event loose{loose0_, nullptr, nullptr, nullptr};
  struct Case {
    const char* name;
    int32_t kinds, origins, fates;
    std::vector<Event> expected;
  };
  const Case cases[] = {
      {"everything", kAllKinds, kAllOrigins, kAllFates, {point, face, dropped, kept, loose}},
      {"input 1 or both, in the result", kAllKinds, 6, 1, {point, face}},
      {"input 0 only", kAllKinds, 1, kAllFates, {kept, loose}},
      {"not in the result", kAllKinds, kAllOrigins, 2, {dropped, loose}},
      {"both inputs", kAllKinds, 4, kAllFates, {face}},
      {"vertices only", kMdEventVertices, kAllOrigins, kAllFates, {point, dropped, kept, loose}},
      {"faces only", kMdEventFaces, kAllOrigins, kAllFates, {face}},
      {"edges only", kMdEventEdges, kAllOrigins, kAllFates, {}},
      {"no origin", kAllKinds, 0, kAllFates, {}},
      {"no fate", kAllKinds, kAllOrigins, 0, {}},
  };
  for (const Case& c : cases) {
    KvMdBooleanTopologyIds ids;
    ids.inherit(atPoint1_, &point_);
    ids.inherit(face1_, face0_);
    ids_ = ids;
    EXPECT_EQ(walk(c.kinds, c.origins, c.fates), c.expected) << c.name;
  }
}

TEST_F(KvMdBooleanEventsTableTest, CopiedElementsOfInput0AreTheResult) {
  KvArray<KvMdEdge*> edges = bodies_[0]->collectEdges();
  KvMdEdge* edge = edges[0];
  KvMdTopologyFactory factory;
  factory.attachToBody(bodies_[0].get());
  KvMdEdge* loose = factory.createEdge(new KvGeLineSeg3d(loose0_->point, kept0_->point), false,
                                       KvGeParamInterval(0.0, 1.0), loose0_, kept0_);
  sources_[0].keptEdges = {{loose, true}};
  sources_[0].copiedEdges = {nullptr, edge, loose};
  sources_[1].copiedFaces = {face1_};
  const std::vector<Event> edgeEvents = walk(kMdEventEdges, kAllOrigins, kAllFates);
  ASSERT_EQ(edgeEvents.size(), 2u) << "a null entry makes no event";
  EXPECT_EQ(edgeEvents[0], (Event{loose, nullptr, nullptr, nullptr}))
      << "a copied edge that is not attached takes its element out of the result";
  EXPECT_EQ(edgeEvents[1], (Event{nullptr, nullptr, nullptr, edge}));
  // With vertices asked for, the attached edge's ends are in the result too.
  ids_ = KvMdBooleanTopologyIds();
  ids_.inherit(atPoint1_, &point_);
  const std::vector<Event> vertexEvents = walk(kMdEventVertices, kAllOrigins, kMdEventInResult);
  std::vector<const void*> results;
  for (const Event& e : vertexEvents)
    results.push_back(std::get<3>(e));
  EXPECT_NE(std::find(results.begin(), results.end(), edge->start), results.end());
  EXPECT_NE(std::find(results.begin(), results.end(), edge->end), results.end());
  EXPECT_EQ(std::find(results.begin(), results.end(), loose0_), results.end());
  // Input 1's copies are not read.
  ids_ = KvMdBooleanTopologyIds();
  sources_[0].keptFaces.clear();
  sources_[1].keptFaces.clear();
  EXPECT_TRUE(walk(kMdEventFaces, kAllOrigins, kAllFates).empty());
}

TEST_F(KvMdBooleanEventsTableTest, NothingIsCalledWithoutACallback) {
  kvmdTraverseBooleanEvents(ids_, &graph_, sources_[0], sources_[1], nullptr, kAllKinds,
                            kAllOrigins, kAllFates);
  EXPECT_EQ(ids_.count(), 4) << "no element was numbered";
}

}  // namespace
}  // namespace kvmdbooleaneventstest
