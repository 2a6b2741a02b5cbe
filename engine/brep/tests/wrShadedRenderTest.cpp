// Whole bodies through the shaded render, on both tessellation paths and at two deviations: the
// meshes' areas and volumes against the bodies' own formulas, closed bodies watertight over the
// points neighbouring faces share, every triangle within the deviation of its face's surface,
// and the error falling with the deviation.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepBuilderShapes.h"
#include "KvBrepRenderCache.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"
#include "KvRxVoidStore.h"
#include "wrDrawContext.h"
#include "wrBuiltBody.h"
#include "wrMeshChecks.h"
#include "wrRenderBrep.h"
#include "wrShellRecorder.h"

namespace wrshadedrendertest {

namespace {

constexpr double kShadedPi = std::numbers::pi;

using Describe = std::function<void(KvIBrepBuilder&)>;

// A body built through the builder, with its faces' surfaces in traversal order.
using ShadedBody = wrtest::BuiltBody;

// What one render drew: every shell with the surface of its face, and the shells joined over the
// points they share exactly (neighbouring faces take their boundary points from one array).
struct ShadedResult {
  std::vector<wrtest::RecordedShell> shells;
  wrmeshcheck::Mesh joined;
  double chordalError = 0.0;
  int32_t degenerate = 0;
};

// The standard path steps by the draw context's angle and edge length, not by the deviation: the
// angle whose chord on the largest radius, and the length whose chord on the smallest, stand off
// by half the deviation, so that a cell spanning both steps stays within it.
ShadedResult renderShaded(const ShadedBody& body, bool viewDependent, double deviation,
                          double smallest, double largest) {
  wrDrawContext context;
  context.viewDependent = viewDependent ? 1 : 0;
  context.deviation = deviation;
  if (!viewDependent && smallest > 0.0) {
    const double half = deviation / 2;
    context.maxAngle = 2.0 * std::acos(1.0 - std::min(1.0, half / largest)) * 180.0 / kShadedPi;
    context.maxEdgeLength = std::sqrt(8.0 * smallest * half);
  }
  wrtest::RecordingDraw draw;
  std::unique_ptr<wrRenderCache> cache;
  wrRenderBrep render(context, nullptr, &cache, nullptr);
  render.render(body.brep, &draw, false);

  ShadedResult out;
  out.shells = draw.geometry.shells;
  // Points closer than this are one: the two sides of a seam that no edge carries are evaluated
  // at parameters a period apart.
  constexpr double kJoin = 1e-9;
  std::map<std::tuple<double, double, double>, int32_t> joinedIndex;
  for (const wrtest::RecordedShell& shell : out.shells) {
    wrmeshcheck::Mesh own;
    EXPECT_TRUE(wrmeshcheck::fromShellFaceList(shell.vertices.data(),
                                               int32_t(shell.vertices.size()),
                                               shell.faceList.data(),
                                               int32_t(shell.faceList.size()), own));
    out.degenerate += int32_t(wrmeshcheck::degenerateTriangles(own, 1e-14).size());
    const int64_t k = (int64_t(shell.traits.marker) - 5) / 4;
    if (k >= 0 && size_t(k) < body.surfaces.size() && body.surfaces[size_t(k)]) {
      const KvGeSurface& surface = *body.surfaces[size_t(k)];
      const wrmeshcheck::ChordalError error = wrmeshcheck::chordalError(
          own, [&](const KvGePoint3d& p) { return surface.closestPointTo(p); });
      out.chordalError = std::max(out.chordalError, error.worst());
    } else {
      ADD_FAILURE() << "a shell under marker " << shell.traits.marker << " names no face";
    }
    std::vector<int32_t> map;
    for (const KvGePoint3d& p : shell.vertices) {
      const auto key = std::make_tuple(std::round(p.x / kJoin), std::round(p.y / kJoin),
                                       std::round(p.z / kJoin));
      auto [it, added] = joinedIndex.emplace(key, int32_t(out.joined.vertices.size()));
      if (added) out.joined.vertices.push_back(p);
      map.push_back(it->second);
    }
    for (const auto& t : own.triangles)
      out.joined.triangles.push_back({map[size_t(t[0])], map[size_t(t[1])], map[size_t(t[2])]});
  }
  return out;
}

struct ShadedCase {
  const char* name;
  Describe describe;
  double diagonal;
  double area;
  // 0 for an open sheet.
  double volume;
  int32_t euler;
  // The smallest radius of curvature of its faces and trimming curves; 0 for a body of planes
  // and lines, which the mesh gives exactly.
  double radius;
  // The largest radius of its circles.
  double largest;
};

// A chord within d of an arc of radius r cuts off about 2d/(3r) of the area beside it; twice
// that, and three times it for volumes, leaves room for where the mesh runs finer.
double allowed(double value, double deviation, double radius, double factor) {
  return radius == 0.0 ? 1e-9 * std::max(1.0, value) : value * factor * deviation / radius + 1e-9;
}

}  // namespace

class WrShadedRender : public ::testing::Test {
 protected:
  kvbrepshapes::AcisBuilderShapes shapes;
  kvbrepshapes::AcisBuilderBox box{2.0, 3.0, 4.0};
  kvbrepshapes::AcisBuilderBoxWithHole holed{4, 3, 2, 1.5, 1.4, 0.8};
  kvbrepshapes::AcisBuilderTrimmedNurbs patch;

  std::vector<ShadedCase> cases() {
    const double pi = kShadedPi;
    const double patchArea = wrmeshcheck::patchArea(
        wrmeshcheck::derivativesOf(*patch.surface), {{patch.u0, patch.u1, patch.v0, patch.v1}}, 16,
        10);
    return {
        {"box", [&](KvIBrepBuilder& b) { box.describe(b); }, std::sqrt(29.0), 2 * (6 + 12 + 8),
         24.0, 2, 0.0, 0.0},
        {"box with a through hole", [&](KvIBrepBuilder& b) { holed.describe(b); },
         std::sqrt(29.0), 2 * (12 + 6 + 8) - 2 * pi * 0.64 + 2 * pi * 0.8 * 2,
         24 - pi * 0.64 * 2, 0, 0.8, 0.8},
        {"capped cylinder", [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }, std::sqrt(8.0),
         2 * pi * 2 + 2 * pi, pi * 2, 2, 1.0, 1.0},
        {"cone", [&](KvIBrepBuilder& b) { shapes.coneWithApex(b); }, std::sqrt(5.0),
         pi * std::sqrt(2.0) + pi, pi / 3, 2, 0.5, 1.0},
        {"sphere", [&](KvIBrepBuilder& b) { shapes.sphere(b); }, 3 * std::sqrt(3.0),
         4 * pi * 2.25, 4.0 / 3 * pi * 3.375, 2, 1.5, 1.5},
        {"torus", [&](KvIBrepBuilder& b) { shapes.torusOfRadii(b, 2.0, 0.5); }, std::sqrt(26.0),
         4 * pi * pi * 2 * 0.5, 2 * pi * pi * 2 * 0.25, 0, 0.5, 2.5},
        {"square with a hole", [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); },
         4 * std::sqrt(2.0), 16 - pi, 0.0, 0, 1.0, 1.0},
        {"trimmed NURBS face", [&](KvIBrepBuilder& b) { patch.describe(b); }, 1.5, patchArea,
         0.0, 0, 0.3, 2.0},
    };
  }
};

TEST_F(WrShadedRender, MeshesApproachTheBodiesOnBothPathsAsTheDeviationFalls) {
  for (const ShadedCase& c : cases()) {
    ShadedBody body(c.describe, c.volume == 0.0 ? 0 : 1);
    ASSERT_TRUE(body.file) << c.name;
    for (const bool viewDependent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (viewDependent ? ", view-dependent" : ", standard"));
      double areaErrors[2] = {0, 0};
      for (int32_t level = 0; level < 2; ++level) {
        const double deviation = c.diagonal * (level == 0 ? 0.01 : 0.001);
        const ShadedResult result = renderShaded(body, viewDependent, deviation, c.radius, c.largest);
        if (result.shells.empty()) {
          ADD_FAILURE() << "nothing drawn";
          continue;
        }
        EXPECT_EQ(result.degenerate, 0);
        EXPECT_LE(result.chordalError, deviation + 1e-9);
        const double area = wrmeshcheck::area(result.joined);
        areaErrors[level] = std::fabs(area - c.area);
        // A chord within d of a surface of curvature radius r shortens the surface by about d / r.
        EXPECT_LE(areaErrors[level], allowed(c.area, deviation, c.radius, 2.0))
            << "area " << area << " against " << c.area;
        if (c.volume == 0.0) continue;
        const wrmeshcheck::Watertightness closed = wrmeshcheck::checkWatertight(result.joined);
        EXPECT_TRUE(closed.watertight()) << closed.firstProblem;
        EXPECT_EQ(wrmeshcheck::eulerCharacteristic(result.joined), c.euler);
        const double volume = wrmeshcheck::volume(result.joined);
        EXPECT_GT(volume, 0.0);
        EXPECT_NEAR(volume, c.volume, allowed(c.volume, deviation, c.radius, 3.0));
      }
      // Curved bodies get closer as the deviation falls; flat ones are exact at both.
      if (areaErrors[0] > 1e-9) EXPECT_LT(areaErrors[1], areaErrors[0] / 2);
    }
  }
}

// The cell tree spends the deviation it is given: a triangle within d of a sphere of radius r
// has a circumradius of at most sqrt(2 r d), so the sphere needs at least its area over the
// largest such triangle's. A tree of parameter cells, two right triangles each, halved until
// each is flat enough, stays within 2.6 times that count when it splits no cell it could keep
// (a grid's triangles cannot be equilateral, and halving overshoots). Cells beside the poles are the test:
// their parameter lines converge, which is no stand-off from the sphere.
TEST_F(WrShadedRender, TheSphereMeshSpendsTheDeviationItIsGiven) {
  kvbrepshapes::AcisBuilderShapes sphereShapes;
  ShadedBody body([&](KvIBrepBuilder& b) { sphereShapes.sphere(b); }, 1);
  ASSERT_TRUE(body.file);
  const double r = 1.5;
  for (const double deviation : {0.01, 0.002}) {
    SCOPED_TRACE(deviation);
    const ShadedResult result = renderShaded(body, true, deviation, 0.0, 0.0);
    ASSERT_FALSE(result.shells.empty());
    EXPECT_LE(result.chordalError, deviation + 1e-9);
    const double largest = 3.0 * std::sqrt(3.0) / 4.0 * 2.0 * r * deviation;
    const double fewest = 4.0 * kShadedPi * r * r / largest;
    const double triangles = double(result.joined.triangles.size());
    EXPECT_LE(triangles, 2.6 * fewest) << triangles << " triangles, at least " << fewest;
  }
}

// Where no face bends across a circle (a cylinder's rim, the plane it bounds) the circle takes
// the whole deviation: a triangle beside one of its chords strays no further than the chord.
// The cylinder's cells are cut in quarters round its axis, so the rim takes the fewest chords in
// fours that hold the deviation (four fewer would not), and one more to keep its samples off its
// quarter points; the wall's cells are no narrower, so no chord is cut again. The bodies stay
// closed.
TEST_F(WrShadedRender, ARimTakesTheFewestChordsTheWholeDeviationAllows) {
  const struct {
    const char* name;
    Describe describe;
    double radius;
  } rows[] = {
      {"capped cylinder", [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }, 1.0},
      {"box with a through hole", [&](KvIBrepBuilder& b) { holed.describe(b); }, 0.8},
  };
  for (const auto& row : rows) {
    ShadedBody body(row.describe, 1);
    ASSERT_TRUE(body.file) << row.name;
    for (const double deviation : {0.04, 0.01, 0.0025}) {
      SCOPED_TRACE(testing::Message() << row.name << ", deviation " << deviation);
      const ShadedResult result = renderShaded(body, true, deviation, 0.0, 0.0);
      ASSERT_FALSE(result.shells.empty());
      EXPECT_LE(result.chordalError, deviation + 1e-9);
      const wrmeshcheck::Watertightness closed = wrmeshcheck::checkWatertight(result.joined);
      EXPECT_TRUE(closed.watertight()) << closed.firstProblem;
      int32_t walls = 0;
      for (const wrtest::RecordedShell& shell : result.shells) {
        const int64_t k = (int64_t(shell.traits.marker) - 5) / 4;
        if (k < 0 || size_t(k) >= body.surfaces.size() || !body.surfaces[size_t(k)] ||
            body.surfaces[size_t(k)]->kind() != kCylinder)
          continue;
        ++walls;
        // One row of cells between the two rims: each rim point once, the seam's included.
        std::map<std::tuple<double, double, double>, int32_t> distinct;
        for (const KvGePoint3d& p : shell.vertices)
          distinct.emplace(std::make_tuple(std::round(p.x * 1e9), std::round(p.y * 1e9),
                                           std::round(p.z * 1e9)),
                           0);
        ASSERT_EQ(distinct.size() % 2, 0u);
        const int32_t chords = int32_t(distinct.size() / 2);
        const auto sag = [&](int32_t n) {
          return row.radius * (1 - std::cos(kShadedPi / n));
        };
        EXPECT_EQ(chords % 4, 1) << chords << " chords";
        EXPECT_LE(sag(chords - 1), deviation * (1 + 1e-9)) << chords << " chords";
        EXPECT_GT(sag(chords - 5), deviation) << chords << " chords";
      }
      EXPECT_EQ(walls, 1);
    }
  }
}

}  // namespace wrshadedrendertest

namespace wrshadedrendertest {

// The modeller installs its own record in each renderer: no angle or length limit worth the name
// and the deviation given by the drawing, here as coarse as a fortieth of the body's diagonal. The
// hole's wall is cut along its outline at the cell lines; every point its mesh keeps must lie on
// the wall, where the caps beside it have points too, not on the outline's chords.
TEST_F(WrShadedRender, ModellerSettingsKeepEveryPointOfTheHoledBoxOnItsFace) {
  kvbrepshapes::AcisBuilderBoxWithHole drilled{4, 4, 2, 2, 2, 1};
  ShadedBody body([&](KvIBrepBuilder& b) { drilled.describe(b); }, 1);
  ASSERT_TRUE(body.file);
  const double deviation = 6.0 / 40;
  for (const double angle : {360.0, 15.0}) {
    SCOPED_TRACE(angle);
    wrDrawContext context = wrDrawContext::modelerDefaults();
    context.maxAngle = angle;
    context.deviation = deviation;
    wrtest::RecordingDraw draw;
    std::unique_ptr<wrRenderCache> cache;
    wrRenderBrep render(context, nullptr, &cache, nullptr);
    render.render(body.brep, &draw, false);
    ASSERT_FALSE(draw.geometry.shells.empty());
    std::map<std::tuple<double, double, double>, int32_t> index;
    wrmeshcheck::Mesh joined;
    for (const wrtest::RecordedShell& shell : draw.geometry.shells) {
      wrmeshcheck::Mesh own;
      ASSERT_TRUE(wrmeshcheck::fromShellFaceList(shell.vertices.data(),
                                                 int32_t(shell.vertices.size()),
                                                 shell.faceList.data(),
                                                 int32_t(shell.faceList.size()), own));
      const int64_t k = (int64_t(shell.traits.marker) - 5) / 4;
      ASSERT_TRUE(k >= 0 && size_t(k) < body.surfaces.size() && body.surfaces[size_t(k)]);
      const KvGeSurface& surface = *body.surfaces[size_t(k)];
      std::vector<int32_t> map;
      for (const KvGePoint3d& p : shell.vertices) {
        EXPECT_LT(p.distanceTo(surface.closestPointTo(p)), 1e-9)
            << "face " << k << " point " << p.x << " " << p.y << " " << p.z;
        const auto key = std::make_tuple(std::round(p.x / 1e-9), std::round(p.y / 1e-9),
                                         std::round(p.z / 1e-9));
        auto [it, added] = index.emplace(key, int32_t(joined.vertices.size()));
        if (added) joined.vertices.push_back(p);
        map.push_back(it->second);
      }
      for (const auto& t : own.triangles)
        joined.triangles.push_back({map[size_t(t[0])], map[size_t(t[1])], map[size_t(t[2])]});
    }
    const wrmeshcheck::Watertightness closed = wrmeshcheck::checkWatertight(joined);
    EXPECT_TRUE(closed.watertight()) << closed.firstProblem;
    EXPECT_EQ(wrmeshcheck::eulerCharacteristic(joined), 0);
    for (const KvGePoint3d& p : joined.vertices)
      EXPECT_GE(std::count_if(joined.triangles.begin(), joined.triangles.end(),
                              [&](const std::array<int32_t, 3>& t) {
                                const int32_t at = int32_t(&p - joined.vertices.data());
                                return t[0] == at || t[1] == at || t[2] == at;
                              }),
                1)
          << "a point no triangle uses: " << p.x << " " << p.y << " " << p.z;
  }
}

}  // namespace wrshadedrendertest
