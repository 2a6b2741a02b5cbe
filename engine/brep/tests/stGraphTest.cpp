// The parameter-space graph: edge directions, fans kept in angular order, splitting an edge at a
// node on it, moving segments between nodes, and the classification of edges by their triangles.
#include "stGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"

namespace {

constexpr double kGraphPi = std::numbers::pi;

// The direction of a - b in [0, 2 pi) by atan2.
double graphOracleAngle(const KvGePoint2d& a, const KvGePoint2d& b) {
  double t = std::atan2(a.y - b.y, a.x - b.x);
  return t < 0.0 ? t + 2.0 * kGraphPi : t;
}

struct GraphFixture {
  wrNodePool nodes;
  wrEdgePool edges;
  stNode* node(double u, double v) { return nodes.allocateNode(KvGePoint2d(u, v), wrEdgeSample()); }
  stEdge* edge(stNode* a, stNode* b, int32_t kind = 1) {
    stEdge* e = edges.allocate();
    e->connect(a, b, kind);
    return e;
  }
  stEdge* segment(stNode* a, stNode* b) {
    stEdge* e = createEdge(edges, a, b, 1);
    a->addSegment(e);
    b->addSegment(e);
    return e;
  }
};

std::vector<double> graphFanAngles(const stNode* n) {
  std::vector<double> angles;
  for (const stEdge* e : n->fan)
    angles.push_back(e->angleFrom(n));
  return angles;
}

}  // namespace

TEST(stGraph, DirectionAnglesOfEdges) {
  struct Case {
    KvGePoint2d a, b;
    double angle;
  };
  const Case cases[] = {
      {{1, 0}, {0, 0}, 0.0},
      {{0, 0}, {1, 0}, kGraphPi},
      {{0, 1}, {0, 0}, kGraphPi / 2},
      {{0, -1}, {0, 0}, 1.5 * kGraphPi},
      {{-1, -1}, {0, 0}, 1.25 * kGraphPi},
      {{2, 2}, {2, 2}, 0.0},
      // A downward component within 1e-10 counts as none: the angle stays in the upper half.
      {{0, -0.5e-10}, {0, 0}, kGraphPi / 2},
      {{0, -2e-10}, {0, 0}, 1.5 * kGraphPi},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(uvDirectionAngle(c.a, c.b), c.angle, 1e-12);

  std::mt19937 rng(124);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  for (int i = 0; i < 500; ++i) {
    const KvGePoint2d a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
    EXPECT_NEAR(uvDirectionAngle(a, b), graphOracleAngle(a, b), 1e-9);
  }

  GraphFixture g;
  stNode* a = g.node(1, 0);
  stNode* b = g.node(0, 0);
  stNode* c = g.node(5, 5);
  stEdge* e = g.edge(a, b);
  EXPECT_DOUBLE_EQ(e->angleFrom(a), 0.0);
  EXPECT_DOUBLE_EQ(e->angleFrom(b), kGraphPi);
  EXPECT_EQ(e->angleFrom(c), 500.0);
  EXPECT_EQ(e->other(a), b);
  EXPECT_EQ(e->other(b), a);
  EXPECT_TRUE(e->hasEnd(a));
  EXPECT_FALSE(e->hasEnd(c));
}

TEST(stGraph, DefaultRecordsAndTheFirstFanRoom) {
  const stEdge e;
  EXPECT_EQ(e.start, nullptr);
  EXPECT_EQ(e.end, nullptr);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.firstTriangle, -1);
  EXPECT_EQ(e.secondTriangle, -1);
  EXPECT_EQ(e.angle, 500.0);
  EXPECT_FALSE(e.startSide || e.endSide || e.rerouted);
  const stNode n;
  EXPECT_EQ(n.sample.vertexIndex, -1);
  EXPECT_EQ(n.sample.flags, 0);
  EXPECT_EQ(n.sample.auxIndex, 0);
  EXPECT_FALSE(n.marked || n.released);

  // A fan makes room for six edges on its first insertion.
  GraphFixture g;
  stNode* o = g.node(0, 0);
  g.edge(o, g.node(1, 0));
  EXPECT_GE(o->fan.physicalLength(), 6);
}

TEST(stGraph, FansStayInAngularOrderWithTiesAfterTheirEquals) {
  std::mt19937 rng(4812);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  for (int round = 0; round < 20; ++round) {
    GraphFixture g;
    stNode* centre = g.node(coord(rng), coord(rng));
    std::vector<stEdge*> inserted;
    for (int i = 0; i < 25; ++i) {
      stNode* n = g.node(coord(rng), coord(rng));
      // Half the edges start at the centre, half end there.
      inserted.push_back(i % 2 == 0 ? g.edge(centre, n) : g.edge(n, centre));
    }
    // Oracle: a stable sort by the angle from the centre, each edge read independently.
    std::vector<stEdge*> expected = inserted;
    std::stable_sort(expected.begin(), expected.end(), [&](const stEdge* x, const stEdge* y) {
      const stNode* xo = x->other(centre);
      const stNode* yo = y->other(centre);
      return graphOracleAngle(centre->uv, xo->uv) < graphOracleAngle(centre->uv, yo->uv);
    });
    ASSERT_EQ(centre->fan.length(), 25);
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(centre->fan[i], expected[i]) << "round " << round;
    const std::vector<double> angles = graphFanAngles(centre);
    EXPECT_TRUE(std::is_sorted(angles.begin(), angles.end()));
  }

  GraphFixture g;
  stNode* o = g.node(0, 0);
  stEdge* east = g.edge(o, g.node(-1, 0));   // angle 0 from o
  stEdge* north = g.edge(o, g.node(0, -2));  // pi / 2
  stEdge* twin = g.edge(o, g.node(0, -5));   // pi / 2 again: after north
  EXPECT_EQ(o->fan.length(), 3);
  EXPECT_EQ(o->fan[1], north);
  EXPECT_EQ(o->fan[2], twin);
  stEdge* third = g.edges.allocate();
  third->set(o, g.node(0, -7), 1);
  EXPECT_EQ(o->addToFanUnique(third), north);
  EXPECT_EQ(o->fan.length(), 3);
  stEdge* west = g.edges.allocate();
  west->set(o, g.node(3, 0), 1);
  EXPECT_EQ(o->addToFanUnique(west), nullptr);
  EXPECT_EQ(o->fan.length(), 4);
  EXPECT_EQ(o->fan[3], west);
  EXPECT_EQ(o->fanPredecessor(east), west);
  EXPECT_EQ(o->fanPredecessor(twin), north);
  EXPECT_EQ(o->fanPredecessor(third), nullptr);
  EXPECT_THROW(o->fanAt(4), KvError);
  EXPECT_THROW(o->segmentAt(0), KvError);
}

TEST(stGraph, FanQueriesAndReleasing) {
  GraphFixture g;
  stNode* o = g.node(0, 0);
  stNode* a = g.node(1, 0);
  stNode* b = g.node(0, 1);
  stNode* c = g.node(-1, -1);
  stEdge* oa = g.edge(o, a);
  g.edge(b, o);
  stEdge* found = nullptr;
  EXPECT_TRUE(o->findFanEdgeTo(a, found));
  EXPECT_EQ(found, oa);
  EXPECT_FALSE(o->findFanEdgeTo(c, found));
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(o->fanTouches(b));
  EXPECT_FALSE(o->fanTouches(c));
  EXPECT_TRUE(o->removeFanEdgeTo(b));
  EXPECT_FALSE(o->removeFanEdgeTo(b));
  EXPECT_FALSE(o->removeFromFan(nullptr));
  releaseNode(o);
  EXPECT_TRUE(o->fan.isEmpty());
  EXPECT_TRUE(o->released);
  EXPECT_EQ(a->fan.length(), 1) << "releasing a node leaves its neighbours' fans";
}

TEST(stGraph, TrianglesSidesAndClassification) {
  GraphFixture g;
  stNode* a = g.node(0, 0);
  stNode* b = g.node(1, 0);
  stEdge* e = g.edge(a, b);
  e->addTriangle(4);
  e->addTriangle(9);
  int32_t t1 = 0, t2 = 0;
  e->triangles(t1, t2);
  EXPECT_EQ(t1, 4);
  EXPECT_EQ(t2, 9);
  e->addTriangle(11);
  e->triangles(t1, t2);
  EXPECT_EQ(t1, 4);
  EXPECT_EQ(t2, 11);

  e->setSide(b, a, true);
  EXPECT_TRUE(e->endSide);
  EXPECT_FALSE(e->startSide);
  EXPECT_TRUE(e->sideFrom(b));
  EXPECT_FALSE(e->sideFrom(a));
  e->setSide(a, g.node(7, 7), true);
  EXPECT_FALSE(e->startSide);

  const KvArray<KvGeVector3d> normals{KvGeVector3d(0, 0, 1), KvGeVector3d(0, 0, 3),
                                      KvGeVector3d(0, 0, -2), KvGeVector3d(0, 1, 1),
                                      KvGeVector3d(0, 0, 1e-9)};
  struct Case {
    int32_t first, second;
    bool forceSmooth;
    int32_t kind;
  };
  const Case cases[] = {
      {0, -1, false, 1}, {-1, 2, false, 1}, {0, 1, false, 2}, {0, 2, false, 2},
      {0, 3, false, 3},  {0, 4, false, 3},  {0, 3, true, 2},  {-1, -1, true, 2},
  };
  for (const Case& c : cases) {
    e->setTriangles(c.first, c.second);
    e->kind = 0;
    e->classify(normals, c.forceSmooth);
    EXPECT_EQ(e->kind, c.kind) << c.first << " " << c.second;
  }
  e->setTriangles(0, 17);
  EXPECT_THROW(e->classify(normals, false), KvError);
}

TEST(stGraph, SplittingAnEdgeHandsOnItsFanPlaces) {
  // x lies halfway along s -> t; f joins x to s, g joins x to t where the case has them.
  for (int variant = 0; variant < 4; ++variant) {
    const bool hasF = (variant & 1) != 0;
    const bool hasG = (variant & 2) != 0;
    GraphFixture g;
    stNode* s = g.node(0, 0);
    stNode* t = g.node(2, 0);
    stNode* x = g.node(1, 0);
    stNode* side = g.node(0, 3);
    g.edge(s, side);
    g.edge(t, side);
    stEdge* e = g.edge(s, t, 3);
    stEdge* f = hasF ? g.edge(x, s, 0) : nullptr;
    stEdge* gg = hasG ? g.edge(x, t, 0) : nullptr;
    const double angleAtT = e->angleFrom(t);
    e->splitAt(x, g.edges);
    SCOPED_TRACE(variant);
    if (hasF) {
      EXPECT_TRUE(e->rerouted);
      EXPECT_EQ(e->end, t) << "a rerouted edge keeps its ends";
      EXPECT_FALSE(s->fan.contains(e));
      EXPECT_EQ(f->kind, 3);
    } else {
      EXPECT_FALSE(e->rerouted);
      EXPECT_EQ(e->start, s);
      EXPECT_EQ(e->end, x);
      EXPECT_TRUE(s->fan.contains(e));
      EXPECT_TRUE(x->fan.contains(e));
      EXPECT_DOUBLE_EQ(e->angleFrom(s), uvDirectionAngle(s->uv, x->uv));
    }
    EXPECT_FALSE(t->fan.contains(e));
    // t reaches x by exactly one edge of the old edge's kind, in its old angular place.
    stEdge* toX = nullptr;
    ASSERT_TRUE(t->findFanEdgeTo(x, toX));
    EXPECT_EQ(toX->kind, 3);
    EXPECT_DOUBLE_EQ(toX->angleFrom(t), angleAtT);
    if (hasG) EXPECT_EQ(toX, gg);
    EXPECT_TRUE(x->fan.contains(toX));
    EXPECT_EQ(t->fan.length(), 2);
    const std::vector<double> angles = graphFanAngles(t);
    EXPECT_TRUE(std::is_sorted(angles.begin(), angles.end()));
    // s reaches x by exactly one edge.
    int toXFromS = 0;
    for (const stEdge* h : s->fan)
      toXFromS += h->hasEnd(x) ? 1 : 0;
    EXPECT_EQ(toXFromS, 1);
  }
}

TEST(stGraph, SegmentsMoveBetweenNodes) {
  GraphFixture g;
  stNode* p = g.node(0, 0);
  stNode* q = g.node(0.5, 0);
  stNode* a = g.node(-1, 1);
  stNode* b = g.node(1, 1);
  stEdge* pa = g.segment(p, a);
  stEdge* pb = g.segment(b, p);
  stEdge* pq = g.segment(p, q);
  pq->replaceEnd(p, q);
  EXPECT_EQ(pq->start, q);
  EXPECT_EQ(p->segmentCount(), 0);
  EXPECT_EQ(pa->start, q);
  EXPECT_EQ(pa->end, a);
  EXPECT_EQ(pb->start, q);
  EXPECT_EQ(pb->end, b);
  EXPECT_DOUBLE_EQ(pa->angle, uvDirectionAngle(q->uv, a->uv));
  EXPECT_TRUE(q->segmentsTouch(a));
  EXPECT_TRUE(q->segmentsTouch(b));

  // absorb: a segment to a node already reached and one between the two nodes are dropped.
  GraphFixture h;
  stNode* keep = h.node(0, 0);
  stNode* drop = h.node(1e-12, 0);
  stNode* c = h.node(3, 0);
  stNode* d = h.node(0, 3);
  h.segment(keep, c);
  h.segment(drop, c);
  stEdge* dd = h.segment(drop, d);
  h.segment(drop, keep);
  const int32_t before = keep->segmentCount();
  keep->absorb(drop);
  EXPECT_EQ(drop->segmentCount(), 0);
  EXPECT_EQ(keep->segmentCount(), before + 1);
  EXPECT_EQ(dd->start, keep);
  EXPECT_EQ(dd->end, d);
  for (int32_t i = 0; i < keep->segmentCount(); ++i)
    EXPECT_TRUE(keep->segmentAt(i)->hasEnd(keep));
  keep->absorb(keep);
  EXPECT_EQ(keep->segmentCount(), before + 1);

  // A node replaced by itself keeps its segments, and the call ends.
  GraphFixture r;
  stNode* self = r.node(0, 0);
  stEdge* toE = r.segment(self, r.node(1, 0));
  r.segment(self, r.node(0, 1));
  toE->replaceEnd(self, self);
  EXPECT_EQ(self->segmentCount(), 2);
  EXPECT_EQ(toE->start, self);
  // A segment between the two nodes is dropped even when the absorbing node has none yet.
  GraphFixture z;
  stNode* empty = z.node(0, 0);
  stNode* gone = z.node(1e-12, 0);
  createEdge(z.edges, gone, empty, 1);
  gone->addSegment(createEdge(z.edges, gone, empty, 1));
  stEdge* onward = z.segment(gone, z.node(0, 4));
  empty->absorb(gone);
  ASSERT_EQ(empty->segmentCount(), 1);
  EXPECT_EQ(empty->segmentAt(0), onward);
  EXPECT_EQ(onward->start, empty);
}

TEST(stGraph, OppositeFanEdgesAndFanPairs) {
  // A quadrilateral a b c d of segments, with the fan edges a-c (the diagonal) and b-d.
  GraphFixture g;
  stNode* a = g.node(0, 0);
  stNode* b = g.node(1, 0);
  stNode* c = g.node(1, 1);
  stNode* d = g.node(0, 1);
  g.segment(a, b);
  g.segment(b, c);
  g.segment(c, d);
  stEdge* da = g.segment(d, a);
  stEdge* ab = g.edge(a, b);
  stEdge* dc = g.edge(d, c);
  stEdge* nearEdge = nullptr;
  stEdge* farEdge = nullptr;
  ASSERT_TRUE(a->findOppositeFanEdge(b, nearEdge, farEdge));
  EXPECT_EQ(nearEdge, ab);
  EXPECT_EQ(farEdge, dc);
  EXPECT_FALSE(a->findOppositeFanEdge(c, nearEdge, farEdge));

  stNode *o = nullptr, *n = nullptr, *m = nullptr;
  stEdge *ei = nullptr, *t = nullptr;
  ASSERT_TRUE(a->findFanPairAcrossSegment(da, o, ei, n, t, m));
  EXPECT_EQ(o, d);
  EXPECT_EQ(ei, ab);
  EXPECT_EQ(n, b);
  EXPECT_EQ(t, dc);
  EXPECT_EQ(m, c);
  EXPECT_TRUE(m->segmentsTouch(n));
}

TEST(stGraph, PoolSideOperations) {
  GraphFixture g;
  stNode* a = g.node(0, 0);
  EXPECT_THROW(createEdge(g.edges, a, nullptr, 1), KvError);
  try {
    createEdge(g.edges, nullptr, a, 1);
    FAIL();
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNullObjectPointer);
  }
  stEdge* e = createEdge(g.edges, a, g.node(0, 1), 2);
  EXPECT_TRUE(a->fan.isEmpty()) << "a created edge joins no fan";
  EXPECT_EQ(e->kind, 2);

  // A long polyline fills what is left of the current chunk and then one new chunk.
  KvArray<KvGePoint2d> points;
  KvArray<wrEdgeSample> samples;
  for (int i = 0; i < 100; ++i) {
    points.pushBack(KvGePoint2d(i, 2 * i));
    samples.pushBack(wrEdgeSample{i, 0, 0});
  }
  wrNodePool fresh;
  for (int i = 0; i < 40; ++i)
    fresh.allocate();  // 20 records left in the second chunk
  KvArray<stNode*> loop;
  appendNodes(fresh, loop, points, &samples);
  ASSERT_EQ(loop.length(), 100);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(loop[i]->uv, points[i]);
    EXPECT_EQ(loop[i]->sample.vertexIndex, i);
  }
  EXPECT_EQ(loop[19], loop[0] + 19);
  EXPECT_EQ(loop[99], loop[20] + 79);
  EXPECT_EQ(fresh.chunks().back().size, 100);
  KvArray<stNode*> plain;
  appendNodes(g.nodes, plain, points, nullptr);
  EXPECT_EQ(plain[5]->sample, wrEdgeSample());

  struct Case {
    KvGePoint2d a, b;
    bool distinct;
  };
  const Case cases[] = {{{0, 0}, {0, 0}, false},
                        {{0, 0}, {0.5e-10, 0}, false},
                        {{0, 0}, {1e-9, 0}, true},
                        {{1e300, 1e300}, {1e300, 1e300}, false}};
  for (const Case& c : cases) {
    stNode* x = g.node(c.a.x, c.a.y);
    stNode* y = g.node(c.b.x, c.b.y);
    EXPECT_EQ(nodesDistinct(x, y), c.distinct);
  }
}
