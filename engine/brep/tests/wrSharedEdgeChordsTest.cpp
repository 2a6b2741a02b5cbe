// The view-dependent shaded path along edges that two faces share: the faces meet on the edge's
// own samples, so the cuts of the cell lines on an edge's chord are taken out again, and the
// triangles beside a chord must still stay within the deviation where the cells of a face are
// narrower than the chord the edge sampling made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>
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
#include "KvGeCircArc3d.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvRxVoidStore.h"
#include "wrDrawContext.h"
#include "wrBuiltBody.h"
#include "wrMeshChecks.h"
#include "wrRenderBrep.h"
#include "wrShellRecorder.h"

namespace wrsharededgechordstest {

namespace {

constexpr double kChordPi = std::numbers::pi;

using ChordDescribe = std::function<void(KvIBrepBuilder&)>;

// The upper half of a torus about z (its tube angle from 0 to pi), closed by the flat ring
// between its outer and inner equators: both circles are edges the curved face shares with the
// ring, and the torus bends both ways beside them.
struct HalfTorus {
  double major;
  double minor;
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;

  void describe(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto torus = std::make_unique<KvGeTorus>(major, minor, KvGePoint3d(0, 0, 0), z);
    auto outer = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, major + minor);
    auto inner = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, major - minor);
    auto ring = std::make_unique<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1));
    const KvBrepBuilderId eOuter = b.addEdge(outer.get());
    const KvBrepBuilderId eInner = b.addEdge(inner.get());
    const KvBrepBuilderId shell = b.addShell(b.addComplex());
    // Both circles run counter-clockwise seen from above. The torus's normal points away from
    // the tube's centre: the upper half lies left of the outer circle and right of the inner one.
    const KvBrepBuilderId curved = b.addFace(torus.get(), false, shell);
    b.addCoedge(b.addLoop(curved), eOuter, false, nullptr);
    b.addCoedge(b.addLoop(curved), eInner, true, nullptr);
    // The ring faces down: its inside lies right of the outer circle and left of the inner one.
    const KvBrepBuilderId flat = b.addFace(ring.get(), false, shell);
    b.addCoedge(b.addLoop(flat), eOuter, true, nullptr);
    b.addCoedge(b.addLoop(flat), eInner, false, nullptr);
    keep.push_back(std::move(torus));
    keep.push_back(std::move(outer));
    keep.push_back(std::move(inner));
    keep.push_back(std::move(ring));
  }
};

// A body built through the builder, with its faces' surfaces in traversal order.
using ChordBody = wrtest::BuiltBody;

struct ChordRender {
  int32_t shells = 0;
  // The worst distance of a triangle from its face's surface.
  double worst = 0.0;
  std::string worstFace;
  wrmeshcheck::Mesh joined;
};

ChordRender renderViewDependent(const ChordBody& body, double deviation) {
  wrDrawContext context;
  context.viewDependent = 1;
  context.deviation = deviation;
  wrtest::RecordingDraw draw;
  std::unique_ptr<wrRenderCache> cache;
  wrRenderBrep render(context, nullptr, &cache, nullptr);
  render.render(body.brep, &draw, false);
  ChordRender out;
  std::map<std::tuple<double, double, double>, int32_t> index;
  for (const wrtest::RecordedShell& shell : draw.geometry.shells) {
    ++out.shells;
    wrmeshcheck::Mesh own;
    EXPECT_TRUE(
        wrmeshcheck::fromShellFaceList(shell.vertices.data(), int32_t(shell.vertices.size()),
                                       shell.faceList.data(), int32_t(shell.faceList.size()), own));
    const int64_t k = (int64_t(shell.traits.marker) - 5) / 4;
    if (k < 0 || size_t(k) >= body.surfaces.size() || !body.surfaces[size_t(k)]) {
      ADD_FAILURE() << "a shell under marker " << shell.traits.marker << " names no face";
      continue;
    }
    const KvGeSurface& surface = *body.surfaces[size_t(k)];
    const double error = wrmeshcheck::chordalError(own, [&](const KvGePoint3d& p) {
                           return surface.closestPointTo(p);
                         }).worst();
    if (error > out.worst) {
      out.worst = error;
      out.worstFace = "face " + std::to_string(k);
    }
    // Faces meet on the very same points: no tolerance joins them.
    std::vector<int32_t> map;
    for (const KvGePoint3d& p : shell.vertices) {
      auto [it, added] =
          index.emplace(std::make_tuple(p.x, p.y, p.z), int32_t(out.joined.vertices.size()));
      if (added) out.joined.vertices.push_back(p);
      map.push_back(it->second);
    }
    for (const auto& t : own.triangles)
      out.joined.triangles.push_back({map[size_t(t[0])], map[size_t(t[1])], map[size_t(t[2])]});
  }
  return out;
}

struct SharedChordCase {
  const char* name;
  ChordDescribe describe;
  // The body's volume by its own formula.
  double volume;
  // The body's size, which the deviations are fractions of.
  double size;
};

}  // namespace

// The deviations step by 7 %, finer than the factor of two between the widths of a cell and its
// parent, so that somewhere in the sweep the cells beside each edge come out narrower than the
// edge's chords.
TEST(WrSharedEdgeChords, TrianglesBesideSharedEdgesStayWithinTheDeviationAndTheMeshStaysClosed) {
  HalfTorus wide{2.0, 0.5, {}};
  HalfTorus fat{3.0, 1.0, {}};
  kvbrepshapes::AcisBuilderShapes shapes;
  const double pi = kChordPi;
  // Around the equators the tube bends across the edge while the edge's chords bend along it;
  // on the hemisphere both directions bend at the equator as well.
  const std::vector<SharedChordCase> cases = {
      {"half torus 2 / 0.5", [&](KvIBrepBuilder& b) { wide.describe(b); }, pi * pi * 2.0 * 0.25,
       5.0},
      {"half torus 3 / 1", [&](KvIBrepBuilder& b) { fat.describe(b); }, pi * pi * 3.0 * 1.0, 8.0},
      {"hemisphere", [&](KvIBrepBuilder& b) { shapes.hemisphere(b); },
       2.0 / 3.0 * pi * 1.5 * 1.5 * 1.5, 3.0},
  };
  for (const SharedChordCase& c : cases) {
    ChordBody body(c.describe);
    ASSERT_TRUE(body.file) << c.name;
    for (int32_t step = 12; step <= 40; ++step) {
      const double deviation = c.size * 0.001 * std::pow(1.07, step);
      SCOPED_TRACE(std::string(c.name) + " at deviation " + std::to_string(deviation));
      const ChordRender result = renderViewDependent(body, deviation);
      ASSERT_EQ(result.shells, int32_t(body.surfaces.size()));
      EXPECT_LE(result.worst, deviation * (1.0 + 1e-6) + 1e-9) << result.worstFace;
      const wrmeshcheck::Watertightness closed = wrmeshcheck::checkWatertight(result.joined);
      EXPECT_TRUE(closed.watertight()) << closed.firstProblem;
      // Every chord stands inside the convex tube and sphere, within the deviation of it: the
      // volume lost is at most the surface's area times the deviation.
      const double volume = wrmeshcheck::volume(result.joined);
      const double area = wrmeshcheck::area(result.joined);
      EXPECT_LT(volume, c.volume);
      EXPECT_GT(volume, c.volume - 1.5 * area * deviation);
    }
  }
}

// The torus's cells are first cut into an odd number of pieces in each direction that bends,
// so its cell lines no longer fall where the ring's halvings would: the two faces must still take
// the very points the shared circles were cut into, each circle decided once for both.
TEST(WrSharedEdgeChords, BothFacesOfASharedEdgeTakeTheSamePointsWhereCellsAreCutInOddPieces) {
  HalfTorus fat{3.0, 1.0, {}};
  ChordBody body([&](KvIBrepBuilder& b) { fat.describe(b); });
  ASSERT_TRUE(body.file);
  for (const double deviation : {0.004, 0.011, 0.023, 0.05, 0.1}) {
    SCOPED_TRACE(deviation);
    wrDrawContext context;
    context.viewDependent = 1;
    context.deviation = deviation;
    wrtest::RecordingDraw draw;
    std::unique_ptr<wrRenderCache> cache;
    wrRenderBrep render(context, nullptr, &cache, nullptr);
    render.render(body.brep, &draw, false);
    ASSERT_EQ(draw.geometry.shells.size(), size_t(2));
    for (const double radius : {4.0, 2.0}) {
      std::set<std::tuple<double, double, double>> onCircle[2];
      for (size_t f = 0; f < 2; ++f)
        for (const KvGePoint3d& p : draw.geometry.shells[f].vertices)
          if (std::fabs(p.z) <= 1e-9 && std::fabs(std::hypot(p.x, p.y) - radius) <= 1e-9)
            onCircle[f].insert({p.x, p.y, p.z});
      EXPECT_GE(onCircle[0].size(), size_t(8)) << radius;
      EXPECT_EQ(onCircle[0], onCircle[1]) << radius;
    }
  }
}

// Where the torus's cells are cut into odd pieces its cell lines fall between the samples of the
// circles it shares with the ring: at no deviation may a corner of its cells on a circle stay
// in the mesh without the ring having it too.
TEST(WrSharedEdgeChords, EveryEdgeIsUsedTwiceWhateverTheTorusAndTheDeviation) {
  struct Tube {
    double major, minor;
  };
  const Tube tubes[] = {{3.0, 1.0}, {3.0, 0.7}, {4.0, 1.0}, {4.0, 0.7}};
  const double deviations[] = {0.002, 0.00215, 0.0023, 0.00245, 0.0026, 0.0031, 0.0043, 0.0062,
                               0.0095};
  for (const Tube& tube : tubes) {
    HalfTorus torus{tube.major, tube.minor, {}};
    ChordBody body([&](KvIBrepBuilder& b) { torus.describe(b); });
    ASSERT_TRUE(body.file);
    for (const double deviation : deviations) {
      SCOPED_TRACE("half torus " + std::to_string(tube.major) + " / " +
                   std::to_string(tube.minor) + " at deviation " + std::to_string(deviation));
      const ChordRender result = renderViewDependent(body, deviation);
      ASSERT_EQ(result.shells, 2);
      const wrmeshcheck::Watertightness closed = wrmeshcheck::checkWatertight(result.joined);
      EXPECT_TRUE(closed.watertight()) << closed.firstProblem;
      EXPECT_LE(result.worst, deviation * (1.0 + 1e-6) + 1e-9) << result.worstFace;
    }
  }
}

}  // namespace wrsharededgechordstest
