// The collision-detection node driven as the collision conveyor drives it: drawables are shells
// drawn under a path the test sets, in phase 0 and phase 1, and the reactor records the pairs it
// is told. Expected pairs follow from where the test places the boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiCollideProcImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgicollideproctest {

using P3 = KvGePoint3d;

class Path : public KvGiPathNode {
 public:
  Path(const void* id, intptr_t marker = 0, const Path* parent = nullptr)
      : id_(reinterpret_cast<KvGiObjectId>(const_cast<void*>(id))), marker_(marker),
        parent_(parent) {}
  const KvGiPathNode* parent() const override { return parent_; }
  KvGiObjectId persistentDrawableId() const override { return id_; }
  const KvGiDrawable* transientDrawable() const override { return nullptr; }
  intptr_t selectionMarker() const override { return marker_; }

 private:
  KvGiObjectId id_;
  intptr_t marker_;
  const Path* parent_;
};

class PathContext : public kvgi_pipeline_test::Context {
 public:
  const KvGiPathNode* currentPath() const override { return path; }
  const KvGiPathNode* path = nullptr;
};

struct Hit {
  KvGiObjectId first, second;
  double distance;
};

class Recorder : public KvGiCollisionReactor {
 public:
  int32_t collided(const KvGiPathNode* a, const KvGiPathNode* b, double d) override {
    hits.push_back({a->persistentDrawableId(), b->persistentDrawableId(), d});
    return stopAfter > 0 && int(hits.size()) >= stopAfter;
  }
  int32_t collided(const KvGiPathNode* a, const KvGiPathNode* b) override {
    return collided(a, b, 0.0);
  }
  std::vector<Hit> hits;
  int stopAfter = 0;
};

// The closed box [x0, x0 + s] x [0, s] x [0, s] as a shell of six quads.
void drawBox(KvGiConveyorGeometry& g, double x0, double s, double z0 = 0) {
  std::vector<P3> v;
  for (int k = 0; k < 8; ++k)
    v.emplace_back(x0 + ((k & 1) ? s : 0), (k & 2) ? s : 0, z0 + ((k & 4) ? s : 0));
  const int32_t faces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                           4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
  g.shellProc(8, v.data(), 30, faces, nullptr, nullptr, nullptr);
}

struct CollideRun {
  CollideRun() : node(KvRxObjectImpl<KvGiCollideProcImpl>::createObject()) {
    node->setDrawContext(&context);
    node->setReactor(&reactor, &settings);
  }
  void draw(const Path& path, double x0, double s = 1, double z0 = 0) {
    context.path = &path;
    drawBox(*node, x0, s, z0);
    context.path = nullptr;
  }
  PathContext context;
  Recorder reactor;
  KvGiCollisionSettings settings;
  KvSmartPtr<KvGiCollideProcImpl> node;
};

const int ids[8] = {};

TEST(KvGiCollideProc, InputsAgainstTheViewReportEachCollidingCheckDrawable) {
  struct Case {
    double checkX;
    bool hit;
  };
  // The input box spans x in [0, 1]; a check box of side 1 at checkX.
  const Case cases[] = {{0.5, true}, {1.0, true}, {1.2, false}, {-3, false}};
  for (const Case& c : cases) {
    CollideRun r;
    const Path a(&ids[0]), b(&ids[1]);
    const KvGiPathNode* inputs[] = {&a};
    r.node->setInputPaths(inputs, 1);
    r.node->setPhase(0);
    r.draw(a, 0);
    r.draw(b, c.checkX);  // not an input: ignored in phase 0
    EXPECT_EQ(r.node->inputEntryCount(), 1u);
    r.node->setPhase(1);
    r.draw(a, 0);  // an input drawn again in the check pass is never tested against itself
    r.draw(b, c.checkX);
    r.node->detect();
    ASSERT_EQ(r.reactor.hits.size(), c.hit ? 1u : 0u) << c.checkX;
    if (c.hit) {
      EXPECT_EQ(r.reactor.hits[0].first, a.persistentDrawableId());
      EXPECT_EQ(r.reactor.hits[0].second, b.persistentDrawableId());
    }
    EXPECT_EQ(r.node->inputEntryCount(), 0u);
  }
}

TEST(KvGiCollideProc, TouchingCountsUnlessAskedToIgnoreIt) {
  for (const bool ignoreTouching : {false, true}) {
    CollideRun r;
    if (ignoreTouching) r.settings.flags |= KvGiCollisionSettings::kTouchingIsNotCollision;
    const Path a(&ids[0]), b(&ids[1]);
    const KvGiPathNode* inputs[] = {&a};
    r.node->setInputPaths(inputs, 1);
    r.draw(a, 0);
    r.node->setPhase(1);
    r.draw(b, 1.0);
    r.node->detect();
    EXPECT_EQ(r.reactor.hits.size(), ignoreTouching ? 0u : 1u) << ignoreTouching;
  }
}

TEST(KvGiCollideProc, AClearanceReportsSurfacesCloserThanIt) {
  struct Case {
    double clearance, gap;
    bool hit;
  };
  const Case cases[] = {{0.5, 0.4, true}, {0.0, 0.4, false}, {0.3, 0.4, false}};
  for (const Case& c : cases) {
    CollideRun r;
    r.settings.flags |= KvGiCollisionSettings::kDistances;
    r.settings.clearance = c.clearance;
    if (c.clearance > 0) r.node->setClearance(c.clearance);
    const Path a(&ids[0]), b(&ids[1]);
    const KvGiPathNode* inputs[] = {&a};
    r.node->setInputPaths(inputs, 1);
    r.draw(a, 0);
    r.node->setPhase(1);
    r.draw(b, 1.0 + c.gap);
    r.node->detect();
    ASSERT_EQ(r.reactor.hits.size(), c.hit ? 1u : 0u) << c.clearance;
    if (c.hit) EXPECT_NEAR(r.reactor.hits[0].distance, c.gap, 1e-9);
  }
}

// The detector measures a clearance only when the settings give one above their second value;
// without settings it measures none. The node's own clearance only widens the boxes that pair
// candidates.
TEST(KvGiCollideProc, OnlyTheSettingsHandTheDetectorAClearance) {
  struct Case {
    const char* name;
    bool settings;
    double b;
    bool hit;
  };
  const Case cases[] = {
      {"clearance above b", true, 0.0, true},
      {"clearance not above b", true, 0.5, false},
      {"no settings", false, 0.0, false},
  };
  for (const Case& c : cases) {
    CollideRun r;
    r.settings.clearance = 0.5;
    r.settings.b = c.b;
    if (!c.settings) r.node->setReactor(&r.reactor, nullptr);
    r.node->setClearance(0.5);
    const Path a(&ids[0]), b(&ids[1]);
    const KvGiPathNode* inputs[] = {&a};
    r.node->setInputPaths(inputs, 1);
    r.draw(a, 0);
    r.node->setPhase(1);
    r.draw(b, 1.4);
    r.node->detect();
    EXPECT_EQ(r.reactor.hits.size(), c.hit ? 1u : 0u) << c.name;
  }
}

TEST(KvGiCollideProc, AllAgainstAllComparesTheDrawablesAmongThemselves) {
  CollideRun r;
  r.node->setAllAgainstAll(true);
  const Path a(&ids[0]), b(&ids[1]), c(&ids[2]), d(&ids[3]);
  r.draw(a, 0);
  r.draw(b, 0.5);  // meets a
  r.draw(c, 10);   // meets nothing
  r.draw(d, 10.5, 1, 0.5);  // meets c
  r.node->setPhase(1);
  r.node->detect();
  ASSERT_EQ(r.reactor.hits.size(), 2u);
  // The drawable tested first, then the earlier one it meets.
  EXPECT_EQ(r.reactor.hits[0].first, b.persistentDrawableId());
  EXPECT_EQ(r.reactor.hits[0].second, a.persistentDrawableId());
  EXPECT_EQ(r.reactor.hits[1].first, d.persistentDrawableId());
  EXPECT_EQ(r.reactor.hits[1].second, c.persistentDrawableId());
}

TEST(KvGiCollideProc, AReactorThatAsksToStopIsCalledOnce) {
  CollideRun r;
  r.reactor.stopAfter = 1;
  const Path a(&ids[0]), b(&ids[1]), c(&ids[2]);
  const KvGiPathNode* inputs[] = {&a};
  r.node->setInputPaths(inputs, 1);
  r.draw(a, 0, 3);
  r.node->setPhase(1);
  r.draw(b, 1);
  r.draw(c, 2);
  r.node->detect();
  EXPECT_EQ(r.reactor.hits.size(), 1u);
}

TEST(KvGiCollideProc, SubEntitiesShareAnEntryWhenMarkersAreDropped) {
  for (const bool drop : {false, true}) {
    CollideRun r;
    if (drop) r.settings.flags |= KvGiCollisionSettings::kDropMarkers;
    const Path owner(&ids[0]);
    const Path one(&ids[0], 1), two(&ids[0], 2);
    const KvGiPathNode* inputs[] = {&owner};
    r.node->setInputPaths(inputs, 1);
    r.draw(one, 0);
    r.draw(two, 5);
    EXPECT_EQ(r.node->inputEntryCount(), drop ? 1u : 2u) << drop;
  }
}

TEST(KvGiCollideProc, WiresNeverCollideAndCheckListsLimitThePass) {
  CollideRun r;
  const Path a(&ids[0]), b(&ids[1]), c(&ids[2]);
  const KvGiPathNode* inputs[] = {&a};
  const KvGiPathNode* checks[] = {&c};
  r.node->setInputPaths(inputs, 1);
  r.node->setCheckPaths(checks, 1);
  r.draw(a, 0);
  r.node->setPhase(1);
  // b meets a but is not in the check list; c is, but only as a wire through a.
  r.draw(b, 0.5);
  r.context.path = &c;
  const P3 wire[] = {{-1, 0.5, 0.5}, {2, 0.5, 0.5}};
  r.node->polylineProc(2, wire, nullptr, nullptr, -1);
  r.context.path = nullptr;
  // Plain polylines go to the simplifier without asking the gate: the wire opens no entry.
  EXPECT_EQ(r.node->checkEntryCount(), 0u);
  r.node->detect();
  EXPECT_TRUE(r.reactor.hits.empty());
}

// Asked by the simplifier whenever it tessellates a curve.
class CountingDeviation : public KvGiDeviation {
 public:
  double deviation(int32_t, const KvGePoint3d&) const override {
    ++asked;
    return 0.01;
  }
  mutable int asked = 0;
};

// Curves of a drawable that takes no part are not tessellated at all; the same curves of an
// input drawable are.
TEST(KvGiCollideProc, CurvesOfDrawablesThatTakeNoPartAreNotTessellated) {
  const KvGeEllipArc3d ellipse(P3(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2, 1);
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGePoint3d controls[4] = {P3(0, 0, 0), P3(1, 2, 0), P3(3, 2, 0), P3(4, 0, 0)};
  const KvGeNurbCurve3d nurbs(3, 8, knots, 4, controls, nullptr);
  struct Case {
    const char* name;
    void (*draw)(KvGiConveyorGeometry&, const KvGeEllipArc3d&, const KvGeNurbCurve3d&);
  };
  const Case cases[] = {
      {"circle", [](KvGiConveyorGeometry& g, const KvGeEllipArc3d&, const KvGeNurbCurve3d&) {
         g.circleProc(P3(0, 0, 0), 1, KvGeVector3d(0, 0, 1), nullptr);
       }},
      {"circle through three points",
       [](KvGiConveyorGeometry& g, const KvGeEllipArc3d&, const KvGeNurbCurve3d&) {
         g.circle3ptProc(P3(1, 0, 0), P3(0, 1, 0), P3(-1, 0, 0), nullptr);
       }},
      {"arc", [](KvGiConveyorGeometry& g, const KvGeEllipArc3d&, const KvGeNurbCurve3d&) {
         g.circArcProc(P3(0, 0, 0), 1, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 3, 0,
                       nullptr);
       }},
      {"arc through three points",
       [](KvGiConveyorGeometry& g, const KvGeEllipArc3d&, const KvGeNurbCurve3d&) {
         g.circArc3ptProc(P3(1, 0, 0), P3(0, 1, 0), P3(-1, 0, 0), 0, nullptr);
       }},
      {"elliptical arc", [](KvGiConveyorGeometry& g, const KvGeEllipArc3d& e,
                            const KvGeNurbCurve3d&) { g.ellipArcProc(e, nullptr, 0, nullptr); }},
      {"spline", [](KvGiConveyorGeometry& g, const KvGeEllipArc3d&,
                    const KvGeNurbCurve3d& n) { g.nurbsProc(n); }},
  };
  for (const Case& c : cases) {
    CollideRun r;
    CountingDeviation deviation;
    r.node->setDeviation(&deviation);
    const Path a(&ids[0]), b(&ids[1]);
    const KvGiPathNode* inputs[] = {&a};
    r.node->setInputPaths(inputs, 1);
    r.node->setPhase(0);
    r.context.path = &b;
    c.draw(*r.node, ellipse, nurbs);
    EXPECT_EQ(deviation.asked, 0) << c.name << " of a drawable that takes no part";
    r.context.path = &a;
    c.draw(*r.node, ellipse, nurbs);
    EXPECT_GT(deviation.asked, 0) << c.name << " of an input drawable";
    r.context.path = nullptr;
  }
}

TEST(KvGiCollideProc, TheModuleMakesTheNodeByName) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvRxClass* c = KvGiCollideProc::staticClass();
  ASSERT_NE(c, nullptr);
  const KvRxObjectPtr made = c->newInstance();
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isKindOf(c));
  EXPECT_NE(dynamic_cast<KvGiCollideProcImpl*>(made.get()), nullptr);
}

}  // namespace kvgicollideproctest
