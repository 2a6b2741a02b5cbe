// Edge samples mapped into the faces along each edge: crossings of a closed face's seam in the
// grid mode, gaps longer than the face's step split by bisection, the seam-marking mode that
// only flags samples on the parameter box, and the single-sample operations that keep every
// face's points parallel to the edge's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRuled.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "wrBrepTopology.h"
#include "wrDrawContext.h"
#include "wrSurface.h"
#include "wrTestAdapters.h"

namespace {

constexpr double kMappingInf = std::numeric_limits<double>::infinity();

// A cylinder of radius 1 about z from -1 to 1, its bottom circle starting at the angle of
// bottomStart (x, y): 0 degrees, as the modeller makes it, or on the side face's seam.
std::string cylinderSat(double bottomX, double bottomY) {
  // Full precision: a start a fraction of a micro-radian off the seam must stay so.
  auto text = [](double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return std::string(buffer);
  };
  const std::string ax = text(bottomX), ay = text(bottomY);
  return std::string(R"sat(700 25 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $5 $2 $-1 $6 forward single #
face $-1 -1 $-1 $7 $8 $2 $-1 $9 forward single #
loop $-1 -1 $-1 $10 $11 $3 #
cone-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I #
face $-1 -1 $-1 $-1 $12 $2 $-1 $13 forward single #
loop $-1 -1 $-1 $-1 $14 $4 #
plane-surface $-1 -1 $-1 0 0 -1 0 0 -1 -1 0 0 forward_v I I I I #
loop $-1 -1 $-1 $-1 $15 $3 #
coedge $-1 -1 $-1 $11 $11 $14 $16 reversed $5 $-1 #
loop $-1 -1 $-1 $-1 $17 $7 #
plane-surface $-1 -1 $-1 0 0 1 0 0 1 1 0 0 forward_v I I I I #
coedge $-1 -1 $-1 $14 $14 $11 $16 forward $8 $-1 #
coedge $-1 -1 $-1 $15 $15 $17 $18 reversed $10 $-1 #
edge $-1 -1 $-1 $19 0 $19 6.2831853071795862 $14 $20 forward @7 unknown #
coedge $-1 -1 $-1 $17 $17 $15 $18 forward $12 $-1 #
edge $-1 -1 $-1 $21 0 $21 6.2831853071795862 $17 $22 forward @7 unknown #
vertex $-1 -1 $-1 $16 $23 #
ellipse-curve $-1 -1 $-1 0 0 -1 0 0 -1 )sat") +
         ax + " " + ay + R"sat( 0 1 I I #
vertex $-1 -1 $-1 $18 $24 #
ellipse-curve $-1 -1 $-1 0 0 1 0 0 1 1 0 0 1 I I #
point $-1 -1 $-1 )sat" +
         ax + " " + ay + R"sat( -1 #
point $-1 -1 $-1 1 0 1 #
)sat";
}

struct MappedBody {
  MappedBody(const std::string& sat, const wrDrawContext& context) {
    file.readFromText(sat);
    brep.setImplementation(file.brepFile());
    faces.collectFaces(brep, &context);
    read = topology.readLoops(brep, faces, context, nullptr, nullptr, nullptr, nullptr);
  }
  ACIS::File file;
  KvBrBrep brep;
  KvArray<KvGePoint3d> vertices;
  wrFaceTable faces;
  wrBrepTopology topology{&vertices};
  bool read = false;
};

// The closed direction of a face's surface (0 u, 1 v), -1 for none.
int closedDirection(const wrCoedgeEntry& c) {
  const KvGeSurface& s = *c.face->surface->geSurface();
  return s.isClosedInU() ? 0 : s.isClosedInV() ? 1 : -1;
}

double along(const KvGePoint2d& p, int d) { return d == 0 ? p.x : p.y; }

}  // namespace

TEST(wrEdgeFaceMapping, GridModeCutsCirclesAtTheSeamAndSplitsLongSteps) {
  const struct {
    const char* name;
    double x, y;
    // The circle starts on the seam (or as near it as the seam search reaches): the seam sample
    // is moved onto the seam and copied onto a vertex of its own;
    // otherwise the crossing inside the circle is put twice on one new vertex.
    bool startsOnSeam;
  } cases[] = {
      {"crossing inside the edge", 1.0, 0.0, false},
      {"starting on the seam", -1.0, 0.0, true},
      // As near the seam as a crossing the search finds for another face: taken as on it, not
      // searched again beside it.
      {"starting within the seam search's reach", -std::cos(4e-7), std::sin(4e-7), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wrDrawContext context;
    MappedBody body(cylinderSat(c.x, c.y), context);
    ASSERT_TRUE(body.read);
    ASSERT_EQ(body.topology.edgeTable.size(), 2u);
    for (const auto& [key, entry] : body.topology.edgeTable) {
      const wrCoedgeEntry* side = nullptr;
      const wrCoedgeEntry* cap = nullptr;
      for (const wrCoedgeEntry& e : entry.coedges)
        (closedDirection(e) >= 0 ? side : cap) = &e;
      ASSERT_NE(side, nullptr);
      ASSERT_NE(cap, nullptr);
      const int d = closedDirection(*side);
      KvGeParamInterval range[2];
      side->face->surface->geSurface()->getEnvelope(range[0], range[1]);
      const double lower = range[d].lowerBound, upper = range[d].upperBound;
      const double step = d == 0 ? side->face->surface->maxStepU(true, nullptr)
                                 : side->face->surface->maxStepV(true, nullptr);
      ASSERT_GT(step, 1e-10);
      const bool bottom = body.vertices[entry.samples[0].vertexIndex].z < 0;
      int cuts = 0, copies = 0, sharedCuts = 0;
      for (int32_t i = 0; i + 1 < entry.samples.length(); ++i) {
        const double a = along(side->uv[i], d), b = along(side->uv[i + 1], d);
        const KvGePoint3d& pa = body.vertices[entry.samples[i].vertexIndex];
        const KvGePoint3d& pb = body.vertices[entry.samples[i + 1].vertexIndex];
        if (std::fabs(a - b) <= step + 1e-12) continue;
        // Any longer step is the seam: one point on each bound, on the same 3D point, which the
        // cap too maps to one point.
        ++cuts;
        EXPECT_NEAR(std::min(a, b), lower, 1e-9);
        EXPECT_NEAR(std::max(a, b), upper, 1e-9);
        EXPECT_LT(pa.distanceTo(pb), 1e-9);
        EXPECT_LT(cap->uv[i].distanceTo(cap->uv[i + 1]), 1e-9);
        EXPECT_NEAR(entry.parameters[i], entry.parameters[i + 1], 1e-9);
        if (entry.samples[i].vertexIndex == entry.samples[i + 1].vertexIndex) {
          ++sharedCuts;
          EXPECT_EQ(entry.samples[i].flags, wrEdgeSample::kInserted);
          EXPECT_EQ(entry.samples[i + 1].flags, wrEdgeSample::kInserted);
        } else {
          ++copies;
          EXPECT_TRUE(entry.samples[i].flags == wrEdgeSample::kInserted ||
                      entry.samples[i + 1].flags == wrEdgeSample::kInserted);
        }
      }
      // The top circle starts at angle 0 in every case; only the bottom one is moved.
      const bool onSeam = c.startsOnSeam && bottom;
      EXPECT_EQ(cuts, 1);
      EXPECT_EQ(sharedCuts, onSeam ? 0 : 1);
      EXPECT_EQ(copies, onSeam ? 1 : 0);
      // Six grid samples with five spans of 72 degrees, each split until it is at most the
      // step: at least a span's length over the step of pieces.
      int grid = 0;
      for (const wrEdgeSample& s : entry.samples)
        grid += s.flags == wrEdgeSample::kGrid ? 1 : 0;
      EXPECT_EQ(grid, 6);
      EXPECT_GE(entry.samples.length(), 6 + int32_t(std::ceil(2 * M_PI / step)) - 5);
    }
  }
}

TEST(wrEdgeFaceMapping, SeamMarkingModeOnlyFlagsSamplesOnTheParameterBox) {
  wrDrawContext context;
  context.viewDependent = 1;
  MappedBody body(cylinderSat(-1.0, 0.0), context);
  ASSERT_TRUE(body.read);
  int flagged = 0;
  for (const auto& [key, entry] : body.topology.edgeTable) {
    for (int32_t i = 0; i < entry.samples.length(); ++i) {
      bool onBox = false;
      for (const wrCoedgeEntry& c : entry.coedges) {
        KvGeParamInterval u, v;
        c.face->surface->geSurface()->getEnvelope(u, v);
        const KvGePoint2d& p = c.uv[i];
        onBox = onBox || (u.boundedBelow && std::fabs(p.x - u.lowerBound) <= 1e-9) ||
                (u.boundedAbove && std::fabs(p.x - u.upperBound) <= 1e-9) ||
                (v.boundedBelow && std::fabs(p.y - v.lowerBound) <= 1e-9) ||
                (v.boundedAbove && std::fabs(p.y - v.upperBound) <= 1e-9);
      }
      const int32_t flags = entry.samples[i].flags;
      EXPECT_EQ((flags & wrEdgeSample::kOnParameterBox) != 0, onBox) << i;
      // Nothing is inserted at a seam: no refinement is asked for either.
      EXPECT_EQ(flags & wrEdgeSample::kInserted, 0) << i;
      flagged += onBox ? 1 : 0;
    }
    // No two neighbours share a vertex: no sample was duplicated.
    for (int32_t i = 0; i + 1 < entry.samples.length(); ++i)
      EXPECT_NE(entry.samples[i].vertexIndex, entry.samples[i + 1].vertexIndex);
  }
  // The bottom circle starts and ends on the side's seam.
  EXPECT_GE(flagged, 2);
}

namespace {

// Faces on plain surfaces, and one that cannot map points beyond x = 5.
class RefusingAdapter : public wrtest::SharedAdapter<KvGePlane> {
 public:
  using wrtest::SharedAdapter<KvGePlane>::SharedAdapter;
  KvGePoint2d& edgePointParam(KvGePoint2d& out, const KvGeCurve2d* curve, double t,
                              const KvGePoint3d& point, double tolerance) override {
    if (point.x > 5.0) return out = KvGePoint2d(-kMappingInf, 0.0);
    return wrtest::SharedAdapter<KvGePlane>::edgePointParam(out, curve, t, point, tolerance);
  }
};

// An edge along x with samples at 0, 1, ..., used by the given faces.
struct HandEdge {
  explicit HandEdge(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      entry.samples.pushBack(wrEdgeSample{topology.appendVertex(KvGePoint3d(i, 0, 0)), 0, 0});
      entry.parameters.pushBack(double(i));
    }
  }
  void use(wrSurface* surface) {
    auto face = std::make_unique<wrFaceEntry>();
    face->surface = surface;
    wrCoedgeEntry c;
    c.face = face.get();
    for (int32_t i = 0; i < entry.samples.length(); ++i) {
      KvGePoint2d p;
      surface->edgePointParam(p, nullptr, entry.parameters[i],
                              vertices[entry.samples[i].vertexIndex], 0.0);
      c.uv.pushBack(p);
    }
    entry.coedges.pushBack(c);
    faces.push_back(std::move(face));
  }
  KvArray<KvGePoint3d> vertices;
  wrBrepTopology topology{&vertices};
  wrEdgeEntry entry;
  std::vector<std::unique_ptr<wrFaceEntry>> faces;
};

}  // namespace

TEST(wrEdgeFaceMapping, InsertedSamplesReachEveryFaceAndRemovedOnesLeaveAll) {
  // Two faces on one surface object take the caller's point as it is; a face on another
  // surface maps the 3D point itself.
  wrtest::SharedAdapter<KvGePlane> ground(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)));
  wrtest::SharedAdapter<KvGePlane> wall(new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0)));
  HandEdge edge(3);
  edge.use(&ground);
  edge.use(&ground);
  edge.use(&wall);
  const KvGePoint3d point(0.5, 0, 0);
  const KvGePoint2d given(7.0, -7.0);
  edge.entry.insertSample(edge.topology.appendVertex(point), ground.geSurface(), 1, 0.5, given,
                          point, 0.0);
  ASSERT_EQ(edge.entry.samples.length(), 4);
  EXPECT_EQ(edge.entry.samples[1], (wrEdgeSample{3, 0, 0}));
  EXPECT_EQ(edge.entry.parameters[1], 0.5);
  EXPECT_EQ(edge.entry.coedges[0].uv[1], given);
  EXPECT_EQ(edge.entry.coedges[1].uv[1], given);
  EXPECT_LT(wall.geSurface()->evalPoint(edge.entry.coedges[2].uv[1]).distanceTo(point), 1e-9);
  for (const wrCoedgeEntry& c : edge.entry.coedges)
    EXPECT_EQ(c.uv.length(), 4);

  edge.entry.removeSample(2);
  ASSERT_EQ(edge.entry.samples.length(), 3);
  EXPECT_EQ(edge.entry.parameters[2], 2.0);
  for (const wrCoedgeEntry& c : edge.entry.coedges) {
    ASSERT_EQ(c.uv.length(), 3);
    // The sample at x = 1 is gone from every face: the last point is x = 2's again.
    EXPECT_LT(c.face->surface->geSurface()->evalPoint(c.uv[2]).distanceTo(KvGePoint3d(2, 0, 0)),
              1e-9);
  }
}

TEST(wrEdgeFaceMapping, UnmappableSamplesDisappearFromEveryFace) {
  wrtest::SharedAdapter<KvGePlane> ground(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)));
  RefusingAdapter trimmed(new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)));
  HandEdge edge(8);
  edge.use(&ground);
  edge.use(&trimmed);
  KvArray<KvGePoint2d>& uv = edge.entry.coedges.writableAt(1).uv;
  for (int32_t i = 0; i < uv.length(); ++i)
    uv.writableAt(i) = KvGePoint2d(kMappingInf, kMappingInf);
  int removed = 0;
  for (int32_t b = 0; b < edge.entry.samples.length();) {
    const int32_t before = edge.entry.samples.length();
    int32_t inserted = -1;
    const bool changed = edge.topology.mapSampleToFace(
        b, trimmed, edge.entry, 1, nullptr, 0.0, KvGeCircArc3d(), &inserted, 0.0, 0.0, 0.0, false);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(changed, edge.entry.samples.length() < before);
    if (changed)
      ++removed;
    else
      ++b;
  }
  // x = 6 and 7 lie beyond the trimmed face.
  EXPECT_EQ(removed, 2);
  ASSERT_EQ(edge.entry.samples.length(), 6);
  for (const wrCoedgeEntry& c : edge.entry.coedges) {
    ASSERT_EQ(c.uv.length(), 6);
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_LT(c.face->surface->geSurface()->evalPoint(c.uv[i]).distanceTo(KvGePoint3d(i, 0, 0)),
                1e-9);
  }
}

TEST(wrEdgeFaceMapping, CornerSamplesOfATorusGetNeighboursTowardsTheSamplesBeside) {
  auto* torus = new KvGeTorus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  wrtest::SharedAdapter<KvGeTorus> adapter(torus);
  KvGeParamInterval u, v;
  torus->getEnvelope(u, v);
  ASSERT_TRUE(torus->isClosedInU() && torus->isClosedInV() && u.isBounded() && v.isBounded());
  // Three points of the isoline through the corner (lower u, lower v).
  const KvGePoint3d p0 = torus->evalPoint(KvGePoint2d(u.lowerBound - 0.4, v.lowerBound));
  const KvGePoint3d corner = torus->evalPoint(KvGePoint2d(u.lowerBound, v.lowerBound));
  const KvGePoint3d p1 = torus->evalPoint(KvGePoint2d(u.lowerBound + 0.4, v.lowerBound));
  const KvGeCircArc3d curve(p0, corner, p1);
  const double t0 = curve.paramOf(p0, KvGeParamInterval()),
               t = curve.paramOf(corner, KvGeParamInterval()),
               t1 = curve.paramOf(p1, KvGeParamInterval());
  ASSERT_LT(t0, t);
  ASSERT_LT(t, t1);
  const struct {
    const char* name;
    std::vector<KvGePoint3d> points;
    std::vector<double> params;
    int32_t b;
    double step;
    bool changed;
    std::vector<double> expected;
  } cases[] = {
      {"both sides",
       {p0, corner, p1},
       {t0, t, t1},
       1,
       0.0,
       true,
       {t0, t - (t - t0) / 10, t, t + (t1 - t) / 10, t1}},
      {"first sample", {corner, p1}, {t, t1}, 0, 0.0, true, {t, t + (t1 - t) / 10, t1}},
      {"last sample", {p0, corner}, {t0, t}, 1, 0.0, false, {t0, t - (t - t0) / 10, t}},
      // The previous sample stands 0.4 from the bounds, more than the step allows.
      {"previous far from the box", {p0, corner, p1}, {t0, t, t1}, 1, 0.1, false, {t0, t, t1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGePoint3d> vertices;
    wrBrepTopology topology(&vertices);
    wrFaceEntry face;
    face.surface = &adapter;
    wrEdgeEntry entry;
    wrCoedgeEntry use;
    use.face = &face;
    for (size_t i = 0; i < c.points.size(); ++i) {
      entry.samples.pushBack(wrEdgeSample{topology.appendVertex(c.points[i]), 0, 0});
      entry.parameters.pushBack(c.params[i]);
      KvGePoint2d p(kMappingInf, kMappingInf);
      if (i != size_t(c.b)) adapter.paramOf(p, c.points[i], 0.0);
      use.uv.pushBack(p);
    }
    entry.coedges.pushBack(use);
    int32_t inserted = -1;
    EXPECT_EQ(topology.mapSampleToFace(c.b, adapter, entry, 0, nullptr, 0.0, curve, &inserted, 0.0,
                                       c.step, c.step, false),
              c.changed);
    ASSERT_EQ(entry.parameters.length(), int32_t(c.expected.size()));
    EXPECT_EQ(inserted, int32_t(c.expected.size() - c.points.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(entry.parameters[int32_t(i)], c.expected[i], 1e-12) << i;
      const wrEdgeSample& s = entry.samples[int32_t(i)];
      EXPECT_EQ(s.flags, 0);
      EXPECT_LT(vertices[s.vertexIndex].distanceTo(curve.evalPoint(c.expected[i])), 1e-9);
      EXPECT_LT(
          torus->evalPoint(entry.coedges[0].uv[int32_t(i)]).distanceTo(vertices[s.vertexIndex]),
          1e-7);
    }
  }
}

// A torus face that cannot map the points of the given curve parameters, as a trimmed face
// cannot map points off its surface.
class HoledTorusAdapter : public wrtest::SharedAdapter<KvGeTorus> {
 public:
  using wrtest::SharedAdapter<KvGeTorus>::SharedAdapter;
  KvGePoint2d& edgePointParam(KvGePoint2d& out, const KvGeCurve2d* curve, double t,
                              const KvGePoint3d& point, double tolerance) override {
    for (const double refused : refusedParams)
      if (std::fabs(t - refused) <= 1e-12) return out = KvGePoint2d(-kMappingInf, 0.0);
    return wrtest::SharedAdapter<KvGeTorus>::edgePointParam(out, curve, t, point, tolerance);
  }
  std::vector<double> refusedParams;
};

TEST(wrEdgeFaceMapping, CornerNeighboursThatCannotBeMappedAreLookedForFurtherOn) {
  auto* torus = new KvGeTorus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  HoledTorusAdapter adapter(torus);
  KvGeParamInterval u, v;
  torus->getEnvelope(u, v);
  const KvGePoint3d p0 = torus->evalPoint(KvGePoint2d(u.lowerBound - 0.4, v.lowerBound));
  const KvGePoint3d corner = torus->evalPoint(KvGePoint2d(u.lowerBound, v.lowerBound));
  const KvGePoint3d p1 = torus->evalPoint(KvGePoint2d(u.lowerBound + 0.4, v.lowerBound));
  const KvGeCircArc3d curve(p0, corner, p1);
  const double t0 = curve.paramOf(p0, KvGeParamInterval()),
               t = curve.paramOf(corner, KvGeParamInterval()),
               t1 = curve.paramOf(p1, KvGeParamInterval());
  const double back = (t - t0) / 10, ahead = (t1 - t) / 10;
  // The first tenth on both sides and the second one ahead cannot be mapped.
  adapter.refusedParams = {t - back, t + ahead, t + 2 * ahead};
  KvArray<KvGePoint3d> vertices;
  wrBrepTopology topology(&vertices);
  wrFaceEntry face;
  face.surface = &adapter;
  wrEdgeEntry entry;
  wrCoedgeEntry use;
  use.face = &face;
  const KvGePoint3d points[] = {p0, corner, p1};
  const double params[] = {t0, t, t1};
  for (int32_t i = 0; i < 3; ++i) {
    entry.samples.pushBack(wrEdgeSample{topology.appendVertex(points[i]), 0, 0});
    entry.parameters.pushBack(params[i]);
    KvGePoint2d p(kMappingInf, kMappingInf);
    if (i != 1) adapter.paramOf(p, points[i], 0.0);
    use.uv.pushBack(p);
  }
  entry.coedges.pushBack(use);
  int32_t inserted = -1;
  EXPECT_TRUE(topology.mapSampleToFace(1, adapter, entry, 0, nullptr, 0.0, curve, &inserted, 0.0,
                                       0.0, 0.0, false));
  EXPECT_EQ(inserted, 2);
  const double expected[] = {t0, t - 2 * back, t, t + 3 * ahead, t1};
  ASSERT_EQ(entry.parameters.length(), 5);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_NEAR(entry.parameters[i], expected[i], 1e-12) << i;
}

TEST(wrEdgeFaceMapping, SeamMarkingMappingFlagsCornersWithoutInserting) {
  auto* torus = new KvGeTorus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  wrtest::SharedAdapter<KvGeTorus> adapter(torus);
  KvGeParamInterval u, v;
  torus->getEnvelope(u, v);
  const double mid = (v.lowerBound + v.upperBound) / 2;
  const struct {
    KvGePoint2d at;
    bool onBox;
  } cases[] = {
      {KvGePoint2d(u.lowerBound, v.lowerBound), true},
      {KvGePoint2d((u.lowerBound + u.upperBound) / 2, v.upperBound), true},
      {KvGePoint2d((u.lowerBound + u.upperBound) / 2, mid), false},
  };
  for (const auto& c : cases) {
    KvArray<KvGePoint3d> vertices;
    wrBrepTopology topology(&vertices);
    wrFaceEntry face;
    face.surface = &adapter;
    wrEdgeEntry entry;
    const KvGePoint3d p = torus->evalPoint(c.at);
    for (int32_t i = 0; i < 3; ++i) {
      entry.samples.pushBack(wrEdgeSample{topology.appendVertex(p), wrEdgeSample::kGrid, 0});
      entry.parameters.pushBack(double(i));
    }
    wrCoedgeEntry use;
    use.face = &face;
    use.uv.resize(3, KvGePoint2d(kMappingInf, kMappingInf));
    entry.coedges.pushBack(use);
    int32_t inserted = -1;
    EXPECT_FALSE(topology.mapSampleToFace(1, adapter, entry, 0, nullptr, 0.0, KvGeCircArc3d(),
                                          &inserted, 0.0, 0.0, 0.0, true));
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(entry.samples.length(), 3);
    EXPECT_EQ(entry.samples[1].flags,
              wrEdgeSample::kGrid | (c.onBox ? wrEdgeSample::kOnParameterBox : 0));
    EXPECT_EQ(entry.samples[0].flags, wrEdgeSample::kGrid);
  }
}

namespace {

// The side of the cylinder body, whose two circles it shares with the caps.
wrFaceEntry* cylinderSide(MappedBody& body) {
  for (auto& [key, face] : body.faces.entries)
    if (face.surface->geSurface()->kind() != kPlane) return &face;
  return nullptr;
}

// The shorter way between two parameters of a direction closed with the period.
double aroundPeriod(double a, double b, double period) {
  const double d = std::fmod(std::fabs(b - a), period);
  return std::min(d, period - d);
}

}  // namespace

TEST(wrEdgeFaceMapping, SplitSharedChordsKeepsEveryFaceOnTheSamePointsAndStopsAtTheLimit) {
  wrDrawContext context;
  context.viewDependent = 1;
  const struct {
    const char* name;
    // 0 no chord is too long, 1 chords over the bound on the side (the sampling leaves them near
    // 0.2) halved, 2 every chord, 3 chords over the bound cut at once into as many equal pieces
    // as bring them within it.
    int rule;
    double bound;
  } cases[] = {{"never", 0, 0.1},
               {"over 0.1", 1, 0.1},
               {"always", 2, 0.1},
               {"over 0.07", 1, 0.07},
               {"over 0.07 in pieces", 3, 0.07}};
  // The samples each edge has after halving to 0.07, more than the pieces row takes: halving
  // a chord near 0.2 to within 0.07 makes four pieces where three will do.
  std::vector<int32_t> halved;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The top circle starts off the seam and crosses it between two samples.
    MappedBody body(cylinderSat(-1.0, 0.0), context);
    ASSERT_TRUE(body.read);
    wrFaceEntry* side = cylinderSide(body);
    ASSERT_NE(side, nullptr);
    const int closed = side->surface->geSurface()->isClosedInU() ? 0 : 1;
    // The side's chord between two points, in its closed direction the shorter way round.
    auto sideChord = [closed](const KvGePoint2d& a, const KvGePoint2d& b) {
      const double across = aroundPeriod(along(a, closed), along(b, closed), 2 * M_PI);
      const double straight = along(b, 1 - closed) - along(a, 1 - closed);
      return std::hypot(across, straight);
    };
    std::vector<int32_t> before;
    for (const auto& [key, entry] : body.topology.edgeTable)
      before.push_back(entry.samples.length());
    body.topology.splitSharedChords(*side, [&](const KvGePoint2d& a, const KvGePoint2d& b) {
      if (row.rule == 3) return int32_t(std::ceil(sideChord(a, b) / row.bound));
      return row.rule == 2 || (row.rule == 1 && sideChord(a, b) > row.bound) ? 2 : 1;
    });
    size_t e = 0;
    for (const auto& [key, entry] : body.topology.edgeTable) {
      const int32_t n = entry.samples.length();
      ASSERT_EQ(entry.parameters.length(), n);
      ASSERT_EQ(entry.coedges.length(), 2);
      if (row.rule == 0) EXPECT_EQ(n, before[e]);
      if (row.rule == 1 || row.rule == 3) EXPECT_GT(n, before[e]);
      if (row.rule == 1 && row.bound == 0.07) halved.push_back(n);
      if (row.rule == 3 && e < halved.size()) EXPECT_LT(n, halved[e]);
      if (row.rule == 2) EXPECT_EQ(n, wrBrepTopology::kMaxEdgeSamples);
      int32_t inserted = 0;
      for (int32_t i = 0; i < n; ++i)
        inserted += (entry.samples[i].flags & wrEdgeSample::kInserted) ? 1 : 0;
      EXPECT_EQ(inserted, n - before[e]);
      ++e;
      for (int32_t i = 0; i + 1 < n; ++i)
        ASSERT_LT(entry.parameters[i], entry.parameters[i + 1]) << i;
      for (const wrCoedgeEntry& c : entry.coedges) {
        ASSERT_EQ(c.uv.length(), n);
        const KvGeSurface& surface = *c.face->surface->geSurface();
        // Both faces reach every sample, the new ones too, at the shared point itself.
        for (int32_t i = 0; i < n; i += (row.rule == 2 ? 97 : 1)) {
          const KvGePoint3d& p = body.vertices[entry.samples[i].vertexIndex];
          EXPECT_LE(surface.evalPoint(c.uv[i]).distanceTo(p), 1e-9) << i;
        }
        if ((row.rule != 1 && row.rule != 3) || c.face != side) continue;
        for (int32_t i = 0; i + 1 < n; ++i)
          EXPECT_LE(sideChord(c.uv[i], c.uv[i + 1]), row.bound) << i;
      }
    }
  }
}

TEST(wrEdgeFaceMapping, StepGapsAtOneParameterAreFilledOnNurbsAndRuledFacesOnly) {
  // A ruled surface between a segment and a point: its apex side is one point of every edge
  // that runs into it, as a NURBS surface's collapsed side is.
  const KvGeLineSeg3d base(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeRuled ruled = KvGeRuled().set(base, KvGePoint3d(0.5, 1, 0));
  const KvGeNurbSurface nurbs;
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeCylinder cylinder;
  const struct {
    const char* name;
    const KvGeSurface* surface;
    bool fills;
  } rows[] = {
      {"NURBS", &nurbs, true},
      {"ruled", &ruled, true},
      {"plane", &plane, false},
      {"cylinder", &cylinder, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(wrFillsSameParameterGaps(*row.surface), row.fills) << row.name;
}
