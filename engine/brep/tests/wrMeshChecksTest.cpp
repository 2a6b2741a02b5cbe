// The mesh checks on hand-made meshes whose answers are known in closed form: an octahedron,
// a box, a corner tetrahedron with one face turned over, a box with a T-junction, an open strip
// and a triangulated torus; the quadrature rule and the patch areas of a sphere zone and of the
// trimmed NURBS test sheet.
#include "wrMeshChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvBrepBuilderShapes.h"

namespace wrmeshchecktest {
namespace {

using wrmeshcheck::Mesh;
constexpr double kMeshPi = std::numbers::pi;

// The six unit points on the axes, a triangle per octant wound outwards.
Mesh meshOctahedron() {
  Mesh m;
  m.vertices = {KvGePoint3d(1, 0, 0),  KvGePoint3d(-1, 0, 0), KvGePoint3d(0, 1, 0),
                KvGePoint3d(0, -1, 0), KvGePoint3d(0, 0, 1),  KvGePoint3d(0, 0, -1)};
  for (int sx : {0, 1})
    for (int sy : {0, 1})
      for (int sz : {0, 1}) {
        const int32_t x = sx, y = 2 + sy, z = 4 + sz;
        // An odd number of negative axes turns the octant's triangle over.
        if ((sx + sy + sz) % 2 == 0)
          m.triangles.push_back({x, y, z});
        else
          m.triangles.push_back({x, z, y});
      }
  return m;
}

// The box [0, a] x [0, b] x [0, c], two triangles per side, wound outwards.
Mesh meshBox(double a, double b, double c) {
  static const int32_t kSides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  Mesh m;
  for (int32_t i = 0; i < 8; ++i)
    m.vertices.emplace_back((i & 1) ? a : 0, (i & 2) ? b : 0, (i & 4) ? c : 0);
  for (const auto& q : kSides) {
    m.triangles.push_back({q[0], q[1], q[2]});
    m.triangles.push_back({q[0], q[2], q[3]});
  }
  return m;
}

// O, X, Y, Z of the unit corner, wound outwards; turned: the slanted face wound inwards.
Mesh meshCornerTetrahedron(bool turned) {
  Mesh m;
  m.vertices = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0),
                KvGePoint3d(0, 0, 1)};
  m.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}};
  m.triangles.push_back(turned ? std::array<int32_t, 3>{1, 3, 2} : std::array<int32_t, 3>{1, 2, 3});
  return m;
}

// A torus of radii R and r, n steps round the axis and m round the tube, wound outwards.
Mesh meshTorus(double R, double r, int32_t n, int32_t m) {
  Mesh t;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < m; ++j) {
      const double a = 2 * kMeshPi * i / n, b = 2 * kMeshPi * j / m;
      t.vertices.emplace_back((R + r * std::cos(b)) * std::cos(a),
                              (R + r * std::cos(b)) * std::sin(a), r * std::sin(b));
    }
  const auto at = [n, m](int32_t i, int32_t j) { return ((i + n) % n) * m + (j + m) % m; };
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < m; ++j) {
      t.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      t.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return t;
}

// Two rows of three points joined by four triangles: a disc with six boundary edges.
Mesh meshStrip() {
  Mesh m;
  for (int32_t i = 0; i < 3; ++i) {
    m.vertices.emplace_back(i, 0, 0);
    m.vertices.emplace_back(i, 1, 0);
  }
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
    m.triangles.push_back({a, c, d});
    m.triangles.push_back({a, d, b});
  }
  return m;
}

// The box with the midpoint of its top edge 4-5 put into the top only: the top's triangle on
// that edge is split in two at the midpoint, the front side still runs along the whole edge.
Mesh meshBoxWithTJunction(double a, double b, double c) {
  Mesh m = meshBox(a, b, c);
  const int32_t mid = int32_t(m.vertices.size());
  m.vertices.emplace_back(a / 2, 0, c);
  for (size_t i = 0; i < m.triangles.size(); ++i) {
    auto& t = m.triangles[i];
    if (t == std::array<int32_t, 3>{4, 5, 7}) {
      t = {4, mid, 7};
      m.triangles.push_back({mid, 5, 7});
      break;
    }
  }
  return m;
}

}  // namespace

TEST(WrMeshChecks, AreaAndVolumeOfClosedMeshesMatchTheirSolids) {
  const double sqrt3 = std::sqrt(3.0);
  const struct {
    const char* name;
    Mesh mesh;
    double area, volume;
  } cases[] = {
      // Eight equilateral triangles of side sqrt 2; two pyramids over a square of area 2.
      {"octahedron", meshOctahedron(), 8 * sqrt3 / 4 * 2, 2 * (2.0 * 1.0 / 3)},
      {"box", meshBox(2, 3, 4), 2 * (2 * 3 + 3 * 4 + 4 * 2), 2 * 3 * 4},
      // Three right triangles of legs 1 and the slanted equilateral one of side sqrt 2.
      {"corner tetrahedron", meshCornerTetrahedron(false), 1.5 + sqrt3 / 2, 1.0 / 6},
      // The slanted face is the only one off the origin: turning it turns the volume's sign.
      {"tetrahedron, one face turned", meshCornerTetrahedron(true), 1.5 + sqrt3 / 2, -1.0 / 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(wrmeshcheck::area(c.mesh), c.area, 1e-12);
    EXPECT_NEAR(wrmeshcheck::volume(c.mesh), c.volume, 1e-12);
    // Wound the other way round, the volume changes sign and the area stays.
    Mesh inside = c.mesh;
    for (auto& t : inside.triangles)
      std::swap(t[1], t[2]);
    EXPECT_NEAR(wrmeshcheck::volume(inside), -c.volume, 1e-12);
    EXPECT_NEAR(wrmeshcheck::area(inside), c.area, 1e-12);
    // Moved away from the origin, a closed mesh keeps its volume.
    Mesh moved = c.mesh;
    for (KvGePoint3d& p : moved.vertices)
      p = KvGePoint3d(p.x + 5, p.y - 7, p.z + 11);
    if (std::string(c.name) != "tetrahedron, one face turned")
      EXPECT_NEAR(wrmeshcheck::volume(moved), c.volume, 1e-9);
  }
}

TEST(WrMeshChecks, WatertightnessAndEulerCharacteristicTellTheMeshesApart) {
  const struct {
    const char* name;
    Mesh mesh;
    bool watertight;
    int32_t boundary, sameDirection, tJunctions, euler;
  } cases[] = {
      {"octahedron", meshOctahedron(), true, 0, 0, 0, 2},
      {"box", meshBox(2, 3, 4), true, 0, 0, 0, 2},
      {"torus", meshTorus(2, 0.5, 12, 8), true, 0, 0, 0, 0},
      // Its three edges off the origin are each used twice the same way round.
      {"tetrahedron, one face turned", meshCornerTetrahedron(true), false, 0, 3, 0, 2},
      // Edge 4-5 and its two halves are each used once; the midpoint lies inside 4-5. The
      // split opens a slit between them: 9 vertices, 21 edges and 13 triangles make a disc.
      {"box with a T-junction", meshBoxWithTJunction(2, 3, 4), false, 3, 0, 1, 1},
      {"open strip", meshStrip(), false, 6, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const wrmeshcheck::Watertightness w = wrmeshcheck::checkWatertight(c.mesh);
    EXPECT_EQ(w.watertight(), c.watertight) << w.firstProblem;
    EXPECT_EQ(w.boundaryEdges, c.boundary);
    EXPECT_EQ(w.sameDirectionEdges, c.sameDirection);
    EXPECT_EQ(w.tJunctions, c.tJunctions);
    EXPECT_EQ(w.overusedEdges, 0);
    EXPECT_EQ(w.badTriangles, 0);
    EXPECT_EQ(w.watertight(), w.firstProblem.empty());
    EXPECT_EQ(wrmeshcheck::eulerCharacteristic(c.mesh), c.euler);
  }
  // The T-junction changes neither area nor volume: only the watertightness check sees it.
  EXPECT_NEAR(wrmeshcheck::area(meshBoxWithTJunction(2, 3, 4)), 52.0, 1e-12);
  EXPECT_NEAR(wrmeshcheck::volume(meshBoxWithTJunction(2, 3, 4)), 24.0, 1e-12);
}

TEST(WrMeshChecks, AnEdgeUsedThreeTimesAndBadIndicesAreReported) {
  Mesh fin = meshBox(1, 1, 1);
  // A fin on edge 0-1 makes it used three times; its far vertex is new.
  fin.vertices.emplace_back(0.5, -1, -1);
  fin.triangles.push_back({0, 1, 8});
  wrmeshcheck::Watertightness w = wrmeshcheck::checkWatertight(fin);
  EXPECT_EQ(w.overusedEdges, 1);
  EXPECT_EQ(w.boundaryEdges, 2);
  EXPECT_FALSE(w.watertight());

  Mesh bad = meshBox(1, 1, 1);
  bad.triangles.push_back({0, 0, 1});
  bad.triangles.push_back({0, 1, 99});
  w = wrmeshcheck::checkWatertight(bad);
  EXPECT_EQ(w.badTriangles, 2);
  EXPECT_FALSE(w.watertight());
}

TEST(WrMeshChecks, DegenerateTrianglesAreFoundByIndexAreaAndFiniteness) {
  Mesh m;
  m.vertices = {KvGePoint3d(0, 0, 0),
                KvGePoint3d(2, 0, 0),
                KvGePoint3d(0, 1, 0),
                KvGePoint3d(1, 0, 0),
                KvGePoint3d(std::numeric_limits<double>::quiet_NaN(), 0, 0),
                KvGePoint3d(0, 1e-7, 0),
                KvGePoint3d(1e300, 0, 0),
                KvGePoint3d(0, 1e300, 0)};
  m.triangles = {
      {0, 1, 2},   // sound
      {0, 0, 1},   // a repeated vertex
      {0, 1, 3},   // on one line
      {0, 2, 4},   // a corner that is no number
      {0, 1, 99},  // a missing vertex
      {0, 1, 5},   // area 1e-7, below the tolerance given
      {0, 6, 7},   // an area beyond the doubles
  };
  EXPECT_EQ(wrmeshcheck::degenerateTriangles(m, 1e-6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(wrmeshcheck::degenerateTriangles(m, 1e-8), (std::vector<int32_t>{1, 2, 3, 4, 6}));
}

TEST(WrMeshChecks, ChordalErrorOfInscribedMeshes) {
  // The octahedron in the unit sphere: a face's centroid (1, 1, 1) / 3 and an edge's midpoint
  // (1, 1, 0) / 2 lie 1 - 1 / sqrt 3 and 1 - 1 / sqrt 2 inside.
  const auto toSphere = [](const KvGePoint3d& p) {
    const double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return KvGePoint3d(p.x / l, p.y / l, p.z / l);
  };
  const wrmeshcheck::ChordalError octa = wrmeshcheck::chordalError(meshOctahedron(), toSphere);
  EXPECT_NEAR(octa.centroid, 1 - 1 / std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(octa.midpoint, 1 - 1 / std::sqrt(2.0), 1e-12);

  // On a torus grid the midpoint of a step round the tube lies exactly the tube's sagitta
  // inside; nothing lies further off than both sagittas together.
  const double R = 2.0, r = 0.5;
  const int32_t n = 24, m = 12;
  const auto toTorus = [R, r](const KvGePoint3d& p) {
    const double rho = std::hypot(p.x, p.y);
    const KvGePoint3d centre(p.x / rho * R, p.y / rho * R, 0);
    const double d = p.distanceTo(centre);
    return KvGePoint3d(centre.x + (p.x - centre.x) * r / d, centre.y + (p.y - centre.y) * r / d,
                       (p.z - centre.z) * r / d);
  };
  const wrmeshcheck::ChordalError torus = wrmeshcheck::chordalError(meshTorus(R, r, n, m), toTorus);
  const double tube = r * (1 - std::cos(kMeshPi / m));
  const double ring = (R + r) * (1 - std::cos(kMeshPi / n));
  EXPECT_GE(torus.midpoint, tube - 1e-12);
  EXPECT_LE(torus.worst(), tube + ring);
  EXPECT_GT(torus.centroid, 0.0);
}

TEST(WrMeshChecks, VertexNormalsAgainstTheWindingAreCounted) {
  Mesh m = meshOctahedron();
  for (const KvGePoint3d& p : m.vertices)
    m.normals.emplace_back(p.x, p.y, p.z);
  EXPECT_EQ(wrmeshcheck::normalsAgainstWinding(m), 0);
  std::swap(m.triangles[2][1], m.triangles[2][2]);
  std::swap(m.triangles[5][1], m.triangles[5][2]);
  EXPECT_EQ(wrmeshcheck::normalsAgainstWinding(m), 2);
  for (KvGeVector3d& n : m.normals)
    n = -n;
  EXPECT_EQ(wrmeshcheck::normalsAgainstWinding(m), 6);
}

TEST(WrMeshChecks, GaussRuleIntegratesPolynomialsUpToItsDegree) {
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    std::vector<double> x, w;
    wrmeshcheck::gaussLegendre(n, x, w);
    ASSERT_EQ(x.size(), size_t(n));
    for (int32_t k = 0; k <= 2 * n; ++k) {
      double sum = 0.0;
      for (size_t i = 0; i < x.size(); ++i)
        sum += w[i] * std::pow(x[i], k);
      const double exact = k % 2 == 0 ? 2.0 / (k + 1) : 0.0;
      // Exact up to degree 2n - 1; x^2n is where an n-point rule first fails.
      if (k < 2 * n)
        EXPECT_NEAR(sum, exact, 1e-13) << "degree " << k;
      else
        EXPECT_GT(std::fabs(sum - exact), 1e-6) << "degree " << k;
    }
  }
}

TEST(WrMeshChecks, PatchAreasOfASphereZoneAndOfTheTrimmedSheet) {
  // A sphere of radius 1.7 by latitude u and longitude v: |Su x Sv| = R^2 cos u, so the zone
  // between two latitudes has the area 2 pi R^2 (sin b - sin a) of Archimedes.
  const double R = 1.7, a = -0.4, b = 1.1;
  const wrmeshcheck::SurfaceDerivatives sphere = [R](double u, double v, wrmeshcheck::Vec& su,
                                                     wrmeshcheck::Vec& sv) {
    su = {-R * std::sin(u) * std::cos(v), -R * std::sin(u) * std::sin(v), R * std::cos(u)};
    sv = {-R * std::cos(u) * std::sin(v), R * std::cos(u) * std::cos(v), 0.0};
  };
  EXPECT_NEAR(wrmeshcheck::patchArea(sphere, {{a, b, 0, 2 * kMeshPi}}),
              2 * kMeshPi * R * R * (std::sin(b) - std::sin(a)), 1e-11);
  // Split in two, the domain gives the same area.
  EXPECT_NEAR(wrmeshcheck::patchArea(sphere, {{a, 0.3, 0, 2 * kMeshPi}, {0.3, b, 0, 2 * kMeshPi}}),
              2 * kMeshPi * R * R * (std::sin(b) - std::sin(a)), 1e-11);

  // The trimmed bicubic sheet against the area of a fine grid of its points, which approaches
  // the surface's area from below.
  kvbrepshapes::AcisBuilderTrimmedNurbs sheet;
  const KvGeSurface& s = *sheet.surface;
  const double gauss = wrmeshcheck::patchArea(wrmeshcheck::derivativesOf(s),
                                              {{sheet.u0, sheet.u1, sheet.v0, sheet.v1}});
  Mesh grid;
  const int32_t k = 160;
  for (int32_t i = 0; i <= k; ++i)
    for (int32_t j = 0; j <= k; ++j)
      grid.vertices.push_back(s.evalPoint(KvGePoint2d(sheet.u0 + (sheet.u1 - sheet.u0) * i / k,
                                                      sheet.v0 + (sheet.v1 - sheet.v0) * j / k)));
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < k; ++j) {
      const int32_t p = i * (k + 1) + j;
      grid.triangles.push_back({p, p + k + 1, p + k + 2});
      grid.triangles.push_back({p, p + k + 2, p + 1});
    }
  const double polyhedral = wrmeshcheck::area(grid);
  EXPECT_LT(polyhedral, gauss);
  EXPECT_NEAR(polyhedral, gauss, 1e-4 * gauss);
  // The sheet is curved: its area exceeds that of its domain's image on the xy plane.
  EXPECT_GT(gauss, 1.05 * 3 * (sheet.u1 - sheet.u0) * 3 * (sheet.v1 - sheet.v0));
}

TEST(WrMeshChecks, ShellFaceListsBecomeMeshes) {
  const Mesh box = meshBox(2, 3, 4);
  std::vector<int32_t> list;
  for (const auto& t : box.triangles)
    list.insert(list.end(), {3, t[0], t[1], t[2]});
  Mesh read;
  ASSERT_TRUE(wrmeshcheck::fromShellFaceList(box.vertices.data(), int32_t(box.vertices.size()),
                                             list.data(), int32_t(list.size()), read));
  EXPECT_EQ(read.triangles, box.triangles);
  EXPECT_NEAR(wrmeshcheck::volume(read), 24.0, 1e-12);

  // An entry that is no triangle, and a list that ends inside one, stop the reading.
  const struct {
    const char* name;
    std::vector<int32_t> list;
    size_t triangles;
  } broken[] = {
      {"a quadrilateral", {3, 0, 1, 2, 4, 0, 1, 2, 3}, 1},
      {"cut short", {3, 0, 1, 2, 3, 0, 1}, 1},
      {"a count of zero", {0, 3, 0, 1, 2}, 0},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(wrmeshcheck::fromShellFaceList(box.vertices.data(), int32_t(box.vertices.size()),
                                                c.list.data(), int32_t(c.list.size()), read));
    EXPECT_EQ(read.triangles.size(), c.triangles);
  }
}

}  // namespace wrmeshchecktest
