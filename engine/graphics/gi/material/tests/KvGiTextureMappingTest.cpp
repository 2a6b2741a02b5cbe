#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGiMappingIterators.h"
#include "KvGiTextureProjection.h"

namespace kvgitexturemappingtest {
namespace {

namespace proj = KvGiTextureProjection;
constexpr double kPi = 3.14159265358979323846;

// A point on the unit circle where the cylinder's u is the given value.
KvGePoint3d atU(double u, double z = 0.0) {
  return {std::cos(2.0 * kPi * u), std::sin(2.0 * kPi * u), z};
}

struct Matrices {
  KvGeMatrix3d point, normal, coordinate;
  KvGiProjectionContext context(int32_t slot) const { return {slot, point, normal, coordinate}; }
};

TEST(MappingIterators, AShellWalksItsLoopsWithHolesInTheFaceBeforeThem) {
  const int32_t faces[] = {4, 0, 1, 2, 3, -3, 4, 5, 6, 3, 7, 8, 9};
  std::vector<KvGePoint3d> points(10);
  std::vector<KvGePoint2d> tex(10);
  for (int i = 0; i < 10; ++i)
    points[size_t(i)] = {double(i), 0, 0};
  const KvGeVector3d faceNormals[] = {{0, 0, 1}, {1, 0, 0}};
  KvGiMappingIteratorShell it(points.data(), tex.data(), 13, faces);
  it.setNormals(nullptr, faceNormals, nullptr);
  EXPECT_TRUE(it.hasFaces());
  EXPECT_EQ(it.vertexCount(), 10);
  std::vector<int> indices, faceNumbers;
  for (it.restart(); !it.isDone(); it.next()) {
    indices.push_back(it.vertexIndex());
    faceNumbers.push_back(it.faceNumber());
    EXPECT_EQ(it.position(), &points[size_t(it.vertexIndex())]);
    EXPECT_EQ(it.texCoord(), &tex[size_t(it.vertexIndex())]);
    EXPECT_EQ(it.normal(), &faceNormals[it.faceNumber()]);
  }
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(faceNumbers, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));

  // Back across loop boundaries: the hole's first vertex to the outer loop's last, the second
  // face's first to the hole's last (face 0 again).
  const struct { int forward, index, face; } back[] = {{4, 3, 0}, {7, 6, 0}, {5, 4, 0}};
  for (const auto& c : back) {
    SCOPED_TRACE(c.forward);
    it.restart();
    for (int i = 0; i < c.forward; ++i)
      it.next();
    it.previous();
    EXPECT_EQ(it.vertexIndex(), c.index);
    EXPECT_EQ(it.faceNumber(), c.face);
    it.next();
    EXPECT_EQ(it.vertexIndex(), c.index + 1);
  }
}

TEST(MappingIterators, EmptyLoopsAreSteppedOverWhereverTheyStand) {
  const struct {
    const char* what;
    std::vector<int32_t> list;
    std::vector<int> indices, faces;
  } cases[] = {{"leading", {0, 3, 5, 6, 7}, {5, 6, 7}, {1, 1, 1}},
               {"between", {2, 1, 2, 0, -2, 3, 4}, {1, 2, 3, 4}, {0, 0, 0, 0}},
               {"trailing", {1, 9, 0}, {9}, {0}},
               {"only", {0, 0}, {}, {}},
               {"none", {}, {}, {}}};
  std::vector<KvGePoint3d> points(10);
  std::vector<KvGePoint2d> tex(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvGiMappingIteratorShell it(points.data(), tex.data(), int32_t(c.list.size()), c.list.data());
    std::vector<int> indices, faces;
    for (it.restart(); !it.isDone(); it.next()) {
      indices.push_back(it.vertexIndex());
      faces.push_back(it.faceNumber());
    }
    EXPECT_EQ(indices, c.indices);
    EXPECT_EQ(faces, c.faces);
    EXPECT_EQ(it.vertexCount(), int32_t(c.indices.size()));
  }
}

// What every form answers alike: no normal before a source is set, its count, the vertex it
// stands on, whether it walks faces, and a rebind that starts the walk over on the new arrays.
TEST(MappingIterators, EachFormCountsRebindsAndHasNoNormalUntilOneIsSet) {
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  KvGePoint2d tex[6];
  KvGePoint2d otherTex[6];
  const int32_t list[] = {3, 5, 2, 1};
  const int32_t shellList[] = {3, 5, 2, 1, -2, 0, 4};
  const int32_t otherList[] = {2, 3, 4, 0, 1, 5};
  const int32_t otherShell[] = {1, 3};
  KvGiMappingIteratorSimple simple(3, points, tex);
  KvGiMappingIteratorPoly poly(points, tex, 4, list);
  KvGiMappingIteratorTri tri(points, tex, 3, list);
  KvGiMappingIteratorShell shell(points, tex, 7, shellList);
  const struct {
    const char* what;
    KvGiMappingIterator* it;
    bool faces;
    int32_t count;
    std::vector<int> walk;
    int32_t simpleCount;
    const int32_t* newList;
    int32_t newListCount;
    int32_t newCount;
    int newFirst;
  } kCases[] = {
      {"simple", &simple, false, 3, {0, 1, 2}, 2, nullptr, 0, 2, 0},
      {"poly", &poly, false, 4, {3, 5, 2, 1}, 0, otherList, 6, 6, 2},
      {"tri", &tri, true, 3, {3, 5, 2}, 0, otherList, 6, 6, 2},
      {"shell", &shell, true, 5, {5, 2, 1, 0, 4}, 0, otherShell, 2, 1, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KvGiMappingIterator& it = *c.it;
    EXPECT_EQ(it.hasFaces(), c.faces);
    EXPECT_EQ(it.vertexCount(), c.count);
    std::vector<int> walked;
    for (it.restart(); !it.isDone(); it.next()) {
      EXPECT_EQ(it.normal(), nullptr);
      walked.push_back(it.vertexIndex());
    }
    EXPECT_EQ(walked, c.walk);
    it.rebind(c.simpleCount, points, otherTex, c.newListCount, c.newList);
    EXPECT_FALSE(it.isDone()) << "a rebind starts over";
    EXPECT_EQ(it.vertexCount(), c.newCount);
    EXPECT_EQ(it.vertexIndex(), c.newFirst);
    EXPECT_EQ(it.texCoord(), &otherTex[c.newFirst]);
    EXPECT_EQ(it.position(), &points[c.newFirst]);
    int steps = 1;
    while (it.next())
      ++steps;
    EXPECT_EQ(steps, c.newCount);
  }
}

TEST(MappingIterators, NormalsFollowTheirSourceInEachForm) {
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  KvGePoint2d tex[6];
  const KvGeVector3d single{0, 0, 1};
  const KvGeVector3d perTriangle[] = {{1, 0, 0}, {0, 1, 0}};
  const KvGeVector3d perVertex[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 0},
                                    {4, 1, 0}, {5, 1, 0}, {6, 1, 0}};

  KvGiMappingIteratorSimple simple(3, points, tex);
  simple.setNormals(&single, perTriangle, nullptr);
  int visited = 0;
  for (simple.restart(); !simple.isDone(); simple.next(), ++visited) {
    EXPECT_EQ(simple.normal(), &single);
    EXPECT_EQ(simple.texCoord(), &tex[visited]);
  }
  EXPECT_EQ(visited, 3);
  EXPECT_FALSE(simple.hasFaces());

  const int32_t triangles[] = {0, 1, 2, 3, 4, 5};
  KvGiMappingIteratorTri tri(points, tex, 6, triangles);
  tri.setNormals(&single, perTriangle, nullptr);
  std::vector<int> numbers;
  for (tri.restart(); !tri.isDone(); tri.next()) {
    numbers.push_back(tri.triangleNumber());
    EXPECT_EQ(tri.normal(), &perTriangle[tri.triangleNumber()]);
  }
  EXPECT_EQ(numbers, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  tri.restart();
  for (int i = 0; i < 3; ++i)
    tri.next();
  tri.previous();
  EXPECT_EQ(tri.triangleNumber(), 0);
  EXPECT_EQ(tri.vertexIndex(), 2);
  tri.setNormals(&single, perTriangle, perVertex);
  EXPECT_EQ(tri.normal(), &perVertex[2]);

  // The index list addresses coordinates by vertex, so a vertex named twice has one slot.
  const int32_t polygon[] = {4, 1, 4};
  KvGiMappingIteratorPoly poly(points, tex, 3, polygon);
  poly.setNormals(&single, perTriangle, perVertex);
  poly.restart();
  EXPECT_EQ(poly.normal(), &perVertex[4]);
  poly.next();
  poly.next();
  EXPECT_EQ(poly.texCoord(), &tex[4]);
  EXPECT_FALSE(poly.next());
  poly.setNormals(&single, perTriangle, nullptr);
  poly.restart();
  EXPECT_EQ(poly.normal(), &single);
}

// Whatever the form, a per-vertex normal comes first, then a per-face one where the form has
// faces, then the single normal; the forms without faces ignore a per-face source.
TEST(MappingIterators, NormalSourcesTakePrecedenceInTheSameOrderInEveryForm) {
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  KvGePoint2d tex[6];
  const KvGeVector3d single{0, 0, 1};
  const KvGeVector3d perFace[] = {{1, 0, 0}, {0, 1, 0}};
  const KvGeVector3d perVertex[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 0},
                                    {4, 1, 0}, {5, 1, 0}, {6, 1, 0}};
  const int32_t list[] = {3, 5, 2, 1};
  const int32_t triangles[] = {0, 1, 2, 3, 4, 5};
  const int32_t shellList[] = {3, 0, 1, 2, 3, 3, 4, 5};
  KvGiMappingIteratorSimple simple(3, points, tex);
  KvGiMappingIteratorPoly poly(points, tex, 4, list);
  KvGiMappingIteratorTri tri(points, tex, 6, triangles);
  KvGiMappingIteratorShell shell(points, tex, 8, shellList);
  const struct {
    const char* what;
    KvGiMappingIterator* it;
    int steps;       // from the start to the vertex probed
    int vertex;      // its index in the point array
    int face;        // its face, -1 for the forms without faces
  } forms[] = {{"simple", &simple, 2, 2, -1},
               {"poly", &poly, 1, 5, -1},
               {"tri", &tri, 4, 4, 1},
               {"shell", &shell, 4, 4, 1}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    const struct {
      bool single, perFace, perVertex;
    } sources[] = {{true, true, true}, {true, true, false}, {true, false, false},
                   {false, true, false}, {false, false, true}};
    for (const auto& src : sources) {
      f.it->setNormals(src.single ? &single : nullptr, src.perFace ? perFace : nullptr,
                       src.perVertex ? perVertex : nullptr);
      f.it->restart();
      for (int i = 0; i < f.steps; ++i)
        f.it->next();
      ASSERT_EQ(f.it->vertexIndex(), f.vertex);
      const KvGeVector3d* expected = src.single ? &single : nullptr;
      if (src.perFace && f.face >= 0) expected = &perFace[f.face];
      if (src.perVertex) expected = &perVertex[f.vertex];
      EXPECT_EQ(f.it->normal(), expected)
          << src.single << src.perFace << src.perVertex;
    }
  }
}

// A step back is the step forward undone, also inside a triangle and across one.
TEST(MappingIterators, PreviousUndoesNextInTheIndexedAndPlainForms) {
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  KvGePoint2d tex[6];
  const int32_t list[] = {3, 5, 2, 1};
  const int32_t triangles[] = {5, 4, 3, 2, 1, 0};
  KvGiMappingIteratorSimple simple(4, points, tex);
  KvGiMappingIteratorPoly poly(points, tex, 4, list);
  KvGiMappingIteratorTri tri(points, tex, 6, triangles);
  const struct {
    const char* what;
    KvGiMappingIterator* it;
    KvGiMappingIteratorTri* asTri;
    std::vector<int> expected;  // the vertex index at each position of the walk
  } forms[] = {{"simple", &simple, nullptr, {0, 1, 2, 3}},
               {"poly", &poly, nullptr, {3, 5, 2, 1}},
               {"tri", &tri, &tri, {5, 4, 3, 2, 1, 0}}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    const int last = int(f.expected.size()) - 1;
    f.it->restart();
    for (int i = 0; i < last; ++i)
      f.it->next();
    // Back to the first vertex, one position at a time; a triangle's number falls as its
    // first corner is left behind.
    for (int at = last; at > 0; --at) {
      f.it->previous();
      EXPECT_EQ(f.it->vertexIndex(), f.expected[size_t(at - 1)]) << at;
      EXPECT_EQ(f.it->texCoord(), &tex[f.expected[size_t(at - 1)]]) << at;
      if (f.asTri) EXPECT_EQ(f.asTri->triangleNumber(), (at - 1) / 3) << at;
    }
    // And forward again over the same positions.
    for (int at = 1; at <= last; ++at) {
      EXPECT_TRUE(f.it->next());
      EXPECT_EQ(f.it->vertexIndex(), f.expected[size_t(at)]) << at;
      if (f.asTri) EXPECT_EQ(f.asTri->triangleNumber(), at / 3) << at;
    }
    EXPECT_FALSE(f.it->next());
    EXPECT_TRUE(f.it->isDone());
  }
}

TEST(TextureProjection, EachSlotMapsAVertexAsItsFormulaSays) {
  const KvGeVector3d none{0, 0, 0};
  const struct {
    const char* what;
    int32_t slot;
    KvGePoint3d p;
    KvGeVector3d n;
    bool hasNormal;
    double u, v;
  } cases[] = {
      {"planar", proj::kPlanar, {3, 4, 5}, none, false, 3, 4},
      {"box, x leads z", proj::kBox, {0.1, 0.2, 0.3}, {0.5, 0.5, 0.2}, true, 0.2, 0.3},
      {"box, y leads", proj::kBox, {0.1, 0.2, 0.3}, {0.2, 0.5, 0.5}, true, 0.9, 0.3},
      {"box, tie x z", proj::kBox, {0.1, 0.2, 0.3}, {0.5, 0.2, 0.5}, true, 0.2, 0.3},
      {"box, -x", proj::kBox, {0.25, 0.25, 0.75}, {-1, 0, 0}, true, 0.75, 0.75},
      {"box, -y", proj::kBox, {0.3, 0.6, 0.4}, {0, -1, 0}, true, 0.3, 0.4},
      {"box, +z", proj::kBox, {0.3, 0.6, 0.4}, {0, 0.1, 1}, true, 0.3, 0.6},
      {"box, -z", proj::kBox, {0.25, 0.5, 0}, {0, 0, -1}, true, 0.75, 0.5},
      {"cylinder, +x", proj::kCylinderCapped, {1, 0, 3}, {1, 0, 0}, true, 0, 3},
      {"cylinder, +y", proj::kCylinderCapped, {0, 1, 0}, {0, 1, 0}, true, 0.25, 0},
      {"cylinder, -x", proj::kCylinderCapped, {-1, 0, 0}, {-1, 0, 0}, true, 0.5, 0},
      {"cylinder, axis", proj::kCylinderCapped, {0, 0, 2}, {1, 0, 0}, true, 0.5, 2},
      {"cylinder, cap", proj::kCylinderCapped, {2, 3, 4}, {0, 0, -1}, true, 2, 3},
      {"sphere, +pole", proj::kSphere, {0, 0, 1}, none, false, 0.5, 1},
      {"sphere, -pole", proj::kSphere, {0, 0, -1}, none, false, 0.5, 0},
      {"sphere, equator -y", proj::kSphere, {0, -1, 0}, none, false, 0.75, 0.5},
      {"normal aligned, +z", proj::kNormalAligned, {3, 4, 5}, {0, 0, 2}, true, 3, 4},
      {"normal aligned, zero", proj::kNormalAligned, {3, 4, 5}, none, true, 3, 4},
      {"normal aligned, -y", proj::kNormalAligned, {2, 0, 3}, {0, -1, 0}, true, 2, 3},
      {"normal aligned, +x", proj::kNormalAlignedFaceNormals, {0, 2, 3}, {1, 0, 0}, true, 2, 3},
      {"arc cylinder, +y", proj::kArcCylinder, {0, 2, 7}, none, false, kPi, 7},
      {"arc cylinder, -y", proj::kArcCylinder, {0, -2, 7}, none, false, kPi, 7},
      {"arc cylinder, axis", proj::kArcCylinder, {0, 0, 5}, none, false, 0, 5},
      {"arc cylinder, cap", proj::kArcCylinderCapped, {0, 2, 7}, {0, 0, -3}, true, 0, 2},
      {"arc cylinder, side", proj::kArcCylinderCapped, {0, 2, 7}, {1, 0, 0}, true, kPi, 7},
      {"arc sphere, +y", proj::kArcSphere, {0, 2, 0}, none, false, kPi / 2, kPi},
      {"arc sphere, pole", proj::kArcSphere, {0, 0, 3}, none, false, 1.5 * kPi, 3 * kPi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGePoint2d t = proj::projectVertex(c.slot, c.p, c.hasNormal ? &c.n : nullptr);
    EXPECT_NEAR(t.x, c.u, 1e-12);
    EXPECT_NEAR(t.y, c.v, 1e-12);
  }
  // Just below the positive x axis u is near 1, not near 0.
  bool onAxis = true;
  const KvGePoint2d below = proj::cylinderCoordinates({1, -1e-9, 0}, 1e-10, onAxis);
  EXPECT_FALSE(onAxis);
  EXPECT_GT(below.x, 0.999);
  proj::cylinderCoordinates({1e-11, -1e-11, 0}, 1e-10, onAxis);
  EXPECT_TRUE(onAxis);
}

TEST(TextureProjection, CodesAndFlagsBySlot) {
  const struct {
    int32_t code, slot;
    uint32_t flags;
  } cases[] = {{1, 0, 2},  {2, 1, 1},  {0, 1, 1},  {77, 1, 1}, {3, 2, 4}, {4, 3, 6},
               {50, 4, 0}, {51, 5, 1}, {52, 6, 2}, {53, 7, 0}, {54, 8, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(proj::slotOf(c.code), c.slot);
    EXPECT_EQ(proj::slotFlags(proj::slotOf(c.code)), c.flags);
  }
}

TEST(TextureProjection, TheSeamWalkKeepsAFaceContinuousAndFillsTheAxis) {
  const struct {
    const char* what;
    std::vector<KvGePoint3d> points;
    std::vector<double> u;
  } cases[] = {
      {"straddling quad", {atU(0.95), atU(0.98), atU(0.02), atU(0.05)}, {0.95, 0.98, 1.02, 1.05}},
      {"no seam", {atU(0.2), atU(0.3), atU(0.4)}, {0.2, 0.3, 0.4}},
      {"axis vertex", {atU(0.95), atU(0.05), {0, 0, 1}}, {0.95, 1.05, 1.0}},
      {"all on the axis", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, {0.5, 0.5, 0.5}},
  };
  Matrices m;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KvGePoint2d> tex(c.points.size());
    KvGiMappingIteratorSimple it(int32_t(c.points.size()), c.points.data(), tex.data());
    EXPECT_TRUE(proj::walkSeamed(m.context(proj::kCylinderCapped), it, true));
    for (size_t i = 0; i < tex.size(); ++i) {
      EXPECT_NEAR(tex[i].x, c.u[i], 1e-9) << i;
      EXPECT_NEAR(tex[i].y, c.points[i].z, 1e-12) << i;
    }
  }
  // The coordinate matrix applies after the seam decision: doubled u of the shifted quad.
  m.coordinate = KvGeMatrix3d::uniformScaleMatrix(2.0);
  const KvGePoint3d quad[] = {atU(0.95), atU(0.05)};
  KvGePoint2d tex[2];
  KvGiMappingIteratorSimple it(2, quad, tex);
  proj::walkSeamed(m.context(proj::kSphere), it, false);
  EXPECT_NEAR(tex[0].x, 1.9, 1e-9);
  EXPECT_NEAR(tex[1].x, 2.1, 1e-9);
  EXPECT_NEAR(tex[1].y, 1.0, 1e-9);  // the equator's v of 0.5, doubled
}

// The generic walk carries the normal by the normal matrix, the point by the point matrix and
// the result by the coordinate matrix, in that order.
TEST(TextureProjection, TheGenericWalkAppliesEachMatrixWhereItBelongs) {
  Matrices m;
  m.normal.entry[0][0] = -1.0;                           // +x normals face -x
  m.point = KvGeMatrix3d::translationMatrix({0, 0.5, 0});  // y moves by a half
  m.coordinate = KvGeMatrix3d::translationMatrix({10, 20, 0});
  const KvGePoint3d points[] = {{0.25, 0.0, 0.75}, {0.25, 0.25, 0.5}};
  const KvGeVector3d out{1, 0, 0};
  KvGePoint2d tex[2];
  KvGiMappingIteratorSimple it(2, points, tex);
  it.setNormals(&out, nullptr, nullptr);
  EXPECT_TRUE(proj::walkGeneric(m.context(proj::kBox), it));
  // The -x face: (1 - y, z) of the moved point, then shifted by (10, 20).
  EXPECT_NEAR(tex[0].x, 10.5, 1e-12);
  EXPECT_NEAR(tex[0].y, 20.75, 1e-12);
  EXPECT_NEAR(tex[1].x, 10.25, 1e-12);
  EXPECT_NEAR(tex[1].y, 20.5, 1e-12);
}

// Within a millionth of the face's size a vertex counts as on the axis, however far that is
// above the fixed tolerance of a single vertex.
TEST(TextureProjection, TheSeamToleranceGrowsWithTheFace) {
  Matrices m;
  const struct {
    const char* what;
    double scale;
    double axisU;
  } kCases[] = {{"large face: on the axis", 1000.0, 0.25},
                {"unit face: a vertex of its own", 1.0, 0.5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The third vertex sits 1e-5 off the axis on the -x side (u 0.5 of its own).
    const KvGePoint3d a = atU(0.2), b = atU(0.3);
    const KvGePoint3d points[] = {
        {c.scale * a.x, c.scale * a.y, 0}, {c.scale * b.x, c.scale * b.y, 0}, {-1e-5, 0, 0}};
    KvGePoint2d tex[3];
    KvGiMappingIteratorSimple it(3, points, tex);
    proj::walkSeamed(m.context(proj::kCylinderCapped), it, true);
    EXPECT_NEAR(tex[2].x, c.axisU, 1e-9);
  }
}

TEST(TextureProjection, TheCylinderWalkMapsACapFlatAndASideAroundTheAxis) {
  Matrices m;
  const KvGePoint3d points[] = {atU(0.95, 1), atU(0.05, 1), {0, 0, 1}};
  const KvGeVector3d up{0, 0, 1}, out{1, 0, 0};
  KvGePoint2d tex[3];
  KvGiMappingIteratorSimple it(3, points, tex);
  it.setNormals(&up, nullptr, nullptr);
  proj::walk(m.context(proj::kCylinderCapped), it);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(tex[i].x, points[i].x, 1e-12);
    EXPECT_NEAR(tex[i].y, points[i].y, 1e-12);
  }
  it.setNormals(&out, nullptr, nullptr);
  proj::walk(m.context(proj::kCylinderCapped), it);
  EXPECT_NEAR(tex[0].x, 0.95, 1e-9);
  EXPECT_NEAR(tex[1].x, 1.05, 1e-9);
  EXPECT_NEAR(tex[2].x, 1.0, 1e-9);
  EXPECT_NEAR(tex[2].y, 1.0, 1e-12);
  // The point matrix carries the vertices first: moved off the axis, the centre vertex is a
  // vertex of its own again.
  m.point = KvGeMatrix3d::translationMatrix({-1, 0, 0});
  proj::walk(m.context(proj::kCylinderCapped), it);
  EXPECT_NEAR(tex[2].x, 0.5, 1e-9);
}

TEST(TextureProjection, PolygonNormalsAreClockwiseForTheirUsersToNegate) {
  const struct {
    const char* what;
    std::vector<KvGePoint3d> points;
    KvGeVector3d negated;
  } cases[] = {
      {"ccw square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
      {"cw triangle", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"concave L in xz",
       {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2}},
       {0, -1, 0}},
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeVector3d n = -kvgiPolygonNormal(int32_t(c.points.size()), c.points.data());
    EXPECT_NEAR(n.x, c.negated.x, 1e-12);
    EXPECT_NEAR(n.y, c.negated.y, 1e-12);
    EXPECT_NEAR(n.z, c.negated.z, 1e-12);
    std::vector<KvGePoint2d> tex(c.points.size());
    std::vector<int32_t> reversed;
    for (size_t i = c.points.size(); i-- > 0;)
      reversed.push_back(int32_t(i));
    KvGiMappingIteratorPoly it(c.points.data(), tex.data(), int32_t(reversed.size()),
                               reversed.data());
    const KvGeVector3d walked = kvgiIteratorPolygonNormal(it, it.vertexCount());
    EXPECT_NEAR(walked.x, c.negated.x, 1e-12);
    EXPECT_NEAR(walked.y, c.negated.y, 1e-12);
    EXPECT_NEAR(walked.z, c.negated.z, 1e-12);
  }
}

}  // namespace
}  // namespace kvgitexturemappingtest
