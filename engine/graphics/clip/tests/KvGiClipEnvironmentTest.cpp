// The prism clip environment: boundaries and tolerances, crossings through vertices and along
// edges, inside tests, z classification, and lines and polylines clipped into runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiClipEnvironment.h"
#include "KvGiConveyorGeometry.h"

namespace kvgiclipenvironmenttest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;
using KvGiClip::Environment;
using KvGiClip::kNoLowerZ;
using KvGiClip::kNoUpperZ;

KvArray<P2> pts(std::initializer_list<P2> list) { return KvArray<P2>(list); }

// Keeps runs as text: each point "(x,y,z)#index", runs separated by " | ".
class Recorder : public KvGiClip::Reactor {
 public:
  void addPoint(const P3& p, int32_t index) override {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s(%g,%g,%g)#%d", run.empty() ? "" : " ", p.x, p.y, p.z,
                  int(index));
    run += buf;
  }
  void endRun() override {
    if (!runs.empty()) runs += " | ";
    runs += run;
    run.clear();
  }
  void singlePoint(const P3& p, int32_t index) override {
    addPoint(p, index);
    endRun();
  }
  std::string run, runs;
};

class Crossings : public KvGiClip::Intersections {
 public:
  void addIntersection(double t, double, const KvGiClip::RingNode*) override { ts.push_back(t); }
  std::vector<double> ts;
};

TEST(ClipEnvironmentTest, SetsBoundaryRingsAndTolerances) {
  Environment env;
  env.setBoundary(pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), kNoLowerZ, kNoUpperZ, 1e-9);
  EXPECT_THROW(env.setBoundary(pts({{1, 1}}), -1, 1, 1e-9), KvError);
  EXPECT_EQ(env.points().length(), 4) << "a refused boundary changes nothing";
  EXPECT_FALSE(env.hasLower());
  // Counter-clockwise input: the clockwise ring is its reverse.
  const KvGiClip::Ring& cw = env.clockwiseRing();
  ASSERT_EQ(cw.size(), 4u);
  EXPECT_EQ(*cw[0].vertex, P2(0, 10));
  EXPECT_EQ(*cw[0].next->vertex, P2(10, 10));
  EXPECT_EQ(*env.counterClockwiseRing()[0].vertex, P2(0, 0));
  EXPECT_DOUBLE_EQ(env.xyTolerance(), 1e-8);
  EXPECT_EQ(env.extents().maxPoint, P2(10, 10));

  struct Case {
    double lower, upper, zTolerance;
  };
  const Case cases[] = {{kNoLowerZ, kNoUpperZ, 1e-9}, {-5, 3, 5e-9}, {kNoLowerZ, -200, 2e-7},
                        {1e-101, -1e-101, 1e-9}};
  for (const Case& c : cases) {
    env.setBoundary(KvArray<P2>(), c.lower, c.upper, 1e-9);
    EXPECT_DOUBLE_EQ(env.zTolerance(), c.zTolerance) << c.lower << " " << c.upper;
    EXPECT_EQ(env.extents().maxPoint, P2(10, 10)) << "no points keep the rings";
  }
}

TEST(ClipEnvironmentTest, AnyTwoOppositeCornersMakeTheSameRectangle) {
  const P2 corners[4][2] = {{{0, 0}, {4, 2}}, {{4, 2}, {0, 0}}, {{0, 2}, {4, 0}}, {{4, 0}, {0, 2}}};
  for (const auto& c : corners) {
    Environment env;
    env.setBoundary(pts({c[0], c[1]}), kNoLowerZ, kNoUpperZ, 1e-9);
    EXPECT_EQ(env.extents().minPoint, P2(0, 0));
    EXPECT_EQ(env.extents().maxPoint, P2(4, 2));
    EXPECT_EQ(env.clockwiseRing().size(), 4u);
    const P3 line[2] = {{-1, 1, 0}, {5, 1, 0}};
    Recorder r;
    EXPECT_EQ(env.clipPolyline(2, line, r), 0);
    EXPECT_EQ(r.runs, "(0,1,0)#0 (4,1,0)#0");
  }
}

TEST(ClipEnvironmentTest, FindsCrossingsThroughVerticesAndAlongEdges) {
  struct Case {
    const char* name;
    std::vector<P2> boundary;
    P3 p;
    KvGeVector3d d;
    std::vector<double> want;
  };
  const std::vector<P2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<P2> diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  const std::vector<P2> step = {{0, -5}, {5, -5}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Case cases[] = {
      {"across a square", square, {-5, 5, 0}, {1, 0, 0}, {5, 15}},
      {"touching a vertex", diamond, {-5, 0, 0}, {1, 0, 0}, {}},
      {"through two vertices", diamond, {-5, 5, 0}, {1, 0, 0}, {5, 15}},
      {"along an edge turning back", square, {-5, 0, 0}, {1, 0, 0}, {}},
      // Reported once, at the last vertex on the line in the ring's walk.
      {"along an edge passing through", step, {-5, 0, 0}, {1, 0, 0}, {5, 10}},
      {"all on the line", {{0, 0}, {5, 0}, {10, 0}}, {-5, 0, 0}, {1, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env;
    env.setBoundary(int32_t(c.boundary.size()), c.boundary.data(), kNoLowerZ, kNoUpperZ, 1e-9);
    Crossings found;
    env.collectCrossings(c.p, c.d, -1e300, 1e300, env.clockwiseRing(), found);
    std::sort(found.ts.begin(), found.ts.end());
    ASSERT_EQ(found.ts.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(found.ts[i], c.want[i], 1e-12);
  }
}

TEST(ClipEnvironmentTest, TellsInsideAndClassifiesByZ) {
  Environment env;
  EXPECT_TRUE(env.isInside2d(P2(1e6, 1e6))) << "no boundary";
  env.setBoundary(pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), kNoLowerZ, kNoUpperZ, 1e-9);
  EXPECT_TRUE(env.isInside2d(P2(5, 5)));
  EXPECT_TRUE(env.isInside2d(P2(0.5, 9.5)));
  EXPECT_FALSE(env.isInside2d(P2(15, 5)));
  EXPECT_FALSE(env.isInside2d(P2(-1, -1)));
  env.setBoundary(pts({{0, 0}, {10, 10}}), kNoLowerZ, kNoUpperZ, 1e-9);
  EXPECT_TRUE(env.isInside2d(P2(5, 5)));
  EXPECT_FALSE(env.isInside2d(P2(0, 5))) << "the rectangle's edge is outside";

  struct Case {
    double lower, upper;
    std::vector<double> zs;
    int want;
  };
  const Case cases[] = {
      {kNoLowerZ, kNoUpperZ, {100}, 1},  {0, 1, {}, 0},           {kNoLowerZ, 1, {0, 1}, 1},
      {kNoLowerZ, 1, {2, 3}, 0},         {kNoLowerZ, 1, {0, 2}, 2}, {kNoLowerZ, 1, {2, 0}, 2},
      {0, kNoUpperZ, {0, 5}, 1},         {0, kNoUpperZ, {-1, 5}, 2}, {0, 1, {0.5, 1}, 1},
      {0, 1, {0.5, 3}, 2},               {0, 1, {-1, 3}, 2},        {0, 1, {2, 3}, 0},
  };
  for (const Case& c : cases) {
    env.setBoundary(KvArray<P2>(), c.lower, c.upper, 1e-9);
    std::vector<P3> points;
    for (double z : c.zs) points.emplace_back(0, 0, z);
    EXPECT_EQ(env.classifyPointsByZ(int32_t(points.size()), points.data(), 1e-10), c.want)
        << c.lower << " " << c.upper << " " << c.zs.size();
  }
}

TEST(ClipEnvironmentTest, ClipsLinesToRangesOrCrossings) {
  Environment env;
  env.setBoundary(pts({{0, 0}, {10, 10}}), -1, 1, 1e-9);
  double t0 = 0, t1 = 1;
  EXPECT_EQ(env.clipLine({-5, 5, 0}, {20, 0, 0}, t0, t1), -2);
  EXPECT_DOUBLE_EQ(t0, 0.25);
  EXPECT_DOUBLE_EQ(t1, 0.75);
  t0 = 0, t1 = 1;
  EXPECT_EQ(env.clipLine({-5, 5, 0}, {20, 0, 2}, t0, t1), -2) << "z cut first";
  EXPECT_DOUBLE_EQ(t0, 0.25);
  EXPECT_DOUBLE_EQ(t1, 0.5);
  t0 = -1e300, t1 = 1e300;
  EXPECT_EQ(env.clipLine({-5, 20, 0}, {1, 0, 0}, t0, t1), -1);
  env.setBoundary(pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), kNoLowerZ, kNoUpperZ, 1e-9);
  t0 = -1e300, t1 = 1e300;
  ASSERT_EQ(env.clipLine({-5, 5, 0}, {1, 0, 0}, t0, t1), 2);
  EXPECT_NEAR(env.crossings()[0], 5, 1e-12);
  EXPECT_NEAR(env.crossings()[1], 15, 1e-12);
}

TEST(ClipEnvironmentTest, ClipsPolylinesIntoRuns) {
  struct Case {
    const char* name;
    std::vector<P2> boundary;
    double lower, upper;
    std::vector<P3> line;
    int result;
    const char* runs;
  };
  const std::vector<P2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<P2> rect = {{0, 0}, {10, 10}};
  const Case cases[] = {
      // Each vertex comes with the segment it starts; the last with the last segment.
      {"wholly inside", square, kNoLowerZ, kNoUpperZ, {{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}, 1,
       "(1,1,0)#0 (5,1,0)#1 (5,5,0)#1"},
      {"wholly outside", square, kNoLowerZ, kNoUpperZ, {{11, 1, 0}, {15, 1, 0}}, 2, ""},
      {"in and out twice", square, kNoLowerZ, kNoUpperZ,
       {{5, 5, 0}, {15, 5, 0}, {15, 7, 0}, {5, 7, 0}}, 0,
       "(5,5,0)#0 (10,5,0)#0 | (10,7,0)#2 (5,7,0)#2"},
      {"in and out twice, rectangle", rect, kNoLowerZ, kNoUpperZ,
       {{5, 5, 0}, {15, 5, 0}, {15, 7, 0}, {5, 7, 0}}, 0,
       "(5,5,0)#0 (10,5,0)#0 | (10,7,0)#2 (5,7,0)#2"},
      {"across", square, kNoLowerZ, kNoUpperZ, {{-5, 5, 0}, {15, 5, 0}}, 0,
       "(0,5,0)#0 (10,5,0)#0"},
      // The first segment only reaches the rectangle's edge: nothing is cut, yet it is lost.
      {"in from a vertex on the rectangle's edge", rect, kNoLowerZ, kNoUpperZ,
       {{15, 5, 0}, {10, 5, 0}, {5, 5, 0}}, 0, "(10,5,0)#1 (5,5,0)#1"},
      {"along the rectangle's edge", rect, kNoLowerZ, kNoUpperZ, {{2, 0, 0}, {8, 0, 0}}, 1,
       "(2,0,0)#0 (8,0,0)#0"},
      {"vertical inside", square, -1, 1, {{5, 5, -3}, {5, 5, 3}}, 0, "(5,5,-1)#0 (5,5,1)#0"},
      {"vertical outside", square, -1, 1, {{15, 5, -3}, {15, 5, 3}}, 2, ""},
      {"cut by the upper limit", square, kNoLowerZ, 1, {{2, 2, 0}, {4, 2, 2}, {6, 2, 0}}, 0,
       "(2,2,0)#0 (3,2,1)#0 | (5,2,1)#1 (6,2,0)#1"},
      {"one point inside", square, kNoLowerZ, kNoUpperZ, {{3, 3, 0}}, 1, "(3,3,0)#0"},
      {"one point on the rectangle's edge", rect, kNoLowerZ, kNoUpperZ, {{0, 3, 0}}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env;
    env.setBoundary(int32_t(c.boundary.size()), c.boundary.data(), c.lower, c.upper, 1e-9);
    Recorder r;
    EXPECT_EQ(env.clipPolyline(int32_t(c.line.size()), c.line.data(), r), c.result);
    EXPECT_EQ(r.runs, c.runs);
    EXPECT_TRUE(r.run.empty()) << "every run is ended";
  }
}

// Keeps the polylines a reactor emits.
class Sink : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const P3* points, const KvGeVector3d*, const KvGeVector3d* e,
                    intptr_t marker) override {
    lines.push_back({std::vector<P3>(points, points + count), marker, e != nullptr});
  }
  struct Line {
    std::vector<P3> points;
    intptr_t marker;
    bool extruded;
  };
  std::vector<Line> lines;
};

TEST(ClipEnvironmentTest, PolylineReactorsEmitRunsWithTheirSegmentMarkers) {
  Environment env;
  env.setBoundary(pts({{0, 0}, {10, 10}}), kNoLowerZ, kNoUpperZ, 1e-9);
  const P3 line[4] = {{5, 5, 0}, {15, 5, 0}, {15, 7, 0}, {5, 7, 0}};
  Sink sink;
  KvArray<P3> buffer;
  const KvGeVector3d extrusion(0, 0, 1);
  KvGiClip::PolylineClipReactor reactor(sink, buffer, nullptr, &extrusion, 100);
  EXPECT_EQ(env.clipPolyline(4, line, reactor), 0);
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[0].marker, 100);
  EXPECT_EQ(sink.lines[1].marker, 102);
  EXPECT_TRUE(sink.lines[1].extruded);
  EXPECT_TRUE(buffer.isEmpty());

  KvGiClip::PolylineClipReactorMoveZ flat(sink, buffer, nullptr, nullptr, -1, 7.0);
  sink.lines.clear();
  const P3 tilted[2] = {{-5, 5, 0}, {15, 5, 4}};
  EXPECT_EQ(env.clipPolyline(2, tilted, flat), 0);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].marker, -1);
  EXPECT_EQ(sink.lines[0].points[0], P3(0, 5, 7));
  EXPECT_EQ(sink.lines[0].points[1], P3(10, 5, 7));

  KvGiClip::EmptyClipReactor nothing;
  const P3 outside[1] = {{20, 20, 0}};
  EXPECT_EQ(env.clipPolyline(1, outside, nothing), 2);
}

}  // namespace kvgiclipenvironmenttest
