#include "KvGiProgressiveMeshImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshGenerator.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"
#include "KvString.h"

namespace kvgiprogressivemeshtest {
namespace {

struct Shell {
  std::string name;
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  int32_t triangles = 0;     // after quadrilaterals are split
  int32_t eulerNumber = 0;   // V - E + F of the surface
};

Shell tetrahedron() {
  return {"tetrahedron",
          {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
          {3, 0, 2, 1, 3, 0, 1, 3, 3, 1, 2, 3, 3, 0, 3, 2},
          4,
          2};
}

// An n x n grid of squares, each cut into two triangles: a disc.
Shell subdividedSquare(int n) {
  Shell s{"square" + std::to_string(n), {}, {}, 2 * n * n, 1};
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) s.vertices.emplace_back(i, j, 0);
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s.faces.insert(s.faces.end(), {3, at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.faces.insert(s.faces.end(), {3, at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return s;
}

// Six quadrilaterals, outward.
Shell cube() {
  return {"cube",
          {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
          {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7},
          12,
          2};
}

using Triangle = std::array<std::tuple<double, double, double>, 3>;

// Each triangle as its corner positions, rotated to start at the smallest: orientation kept.
std::multiset<Triangle> trianglesOf(const std::vector<KvGePoint3d>& v,
                                    const std::vector<int32_t>& faces, bool splitQuads) {
  std::multiset<Triangle> out;
  auto add = [&](int32_t a, int32_t b, int32_t c) {
    Triangle t{std::make_tuple(v[a].x, v[a].y, v[a].z), std::make_tuple(v[b].x, v[b].y, v[b].z),
               std::make_tuple(v[c].x, v[c].y, v[c].z)};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.insert(t);
  };
  for (size_t i = 0; i < faces.size(); i += size_t(faces[i]) + 1) {
    if (faces[i] == 3) add(faces[i + 1], faces[i + 2], faces[i + 3]);
    if (faces[i] == 4 && splitQuads) {
      add(faces[i + 1], faces[i + 2], faces[i + 3]);
      add(faces[i + 1], faces[i + 3], faces[i + 4]);
    }
  }
  return out;
}

// Checks that a level is an oriented surface: no directed edge twice, no face on a repeated
// vertex, no vertex outside the list; returns V - E + F.
int32_t checkSurface(const std::vector<KvGePoint3d>& v, const std::vector<int32_t>& faces) {
  std::set<std::pair<int32_t, int32_t>> directed;
  std::set<std::pair<int32_t, int32_t>> undirected;
  std::set<int32_t> used;
  int32_t faceCount = 0;
  for (size_t i = 0; i < faces.size(); i += 4) {
    EXPECT_EQ(faces[i], 3);
    const int32_t c[3] = {faces[i + 1], faces[i + 2], faces[i + 3]};
    EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) << "face " << i / 4;
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(c[k] >= 0 && size_t(c[k]) < v.size());
      EXPECT_TRUE(directed.insert({c[k], c[(k + 1) % 3]}).second)
          << "directed edge " << c[k] << "-" << c[(k + 1) % 3] << " twice";
      undirected.insert({std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])});
      used.insert(c[k]);
    }
    ++faceCount;
  }
  EXPECT_EQ(used.size(), v.size()) << "every vertex of a level lies on a face";
  return int32_t(v.size()) - int32_t(undirected.size()) + faceCount;
}

class ProgressiveMeshTest : public ::testing::TestWithParam<Shell> {
 protected:
  static KvGiProgressiveMeshExPtr newMesh() {
    KvRxClass* c = static_cast<KvRxClass*>(
        kvrxClassDictionary()->lookup(KvString(u"KvGiProgressiveMeshEx")).get());
    if (!c) return KvGiProgressiveMeshExPtr();
    return KvGiProgressiveMeshEx::cast(c->newInstance().get());
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_P(ProgressiveMeshTest, EveryLevelIsASurfaceAndTheFinestIsTheShell) {
  const Shell& s = GetParam();
  KvGiProgressiveMeshExPtr mesh = newMesh();
  ASSERT_FALSE(mesh.isNull());
  EXPECT_EQ(mesh->referenceCount(), 1);
  mesh->setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
                 s.faces.data());
  ASSERT_TRUE(mesh->generate(nullptr, nullptr, nullptr));
  ASSERT_TRUE(mesh->hasProgressiveMesh());
  const uint32_t levels = mesh->levelCount();
  const uint32_t base = mesh->vertexCount();
  EXPECT_EQ(mesh->currentLevel(), 0u);
  if (s.triangles == 4) {
    // Every collapse of a tetrahedron leaves two faces back to back: it is its own base.
    EXPECT_EQ(levels, 0u);
    EXPECT_FALSE(mesh->setLevel(1));
    std::vector<KvGePoint3d> v;
    std::vector<int32_t> f;
    ASSERT_TRUE(mesh->shell(v, f));
    EXPECT_EQ(trianglesOf(v, f, false), trianglesOf(s.vertices, s.faces, true));
    return;
  }
  ASSERT_GT(levels, 0u) << "the shell simplifies";
  EXPECT_EQ(base + levels, s.vertices.size()) << "each split adds one vertex";
  EXPECT_LT(mesh->faceCount(), uint32_t(s.triangles));

  std::map<uint32_t, std::pair<std::vector<KvGePoint3d>, std::vector<int32_t>>> seen;
  for (uint32_t level = 0; level <= levels; ++level) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(mesh->setLevel(level));
    EXPECT_EQ(mesh->currentLevel(), level);
    EXPECT_EQ(mesh->vertexCount(), base + level);
    std::vector<KvGePoint3d> v;
    std::vector<int32_t> f;
    ASSERT_TRUE(mesh->shell(v, f));
    EXPECT_EQ(f.size(), 4u * mesh->faceCount());
    EXPECT_EQ(checkSurface(v, f), s.eulerNumber);
    seen[level] = {v, f};
  }
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> f;
  mesh->shell(v, f);
  EXPECT_EQ(mesh->faceCount(), uint32_t(s.triangles));
  EXPECT_EQ(trianglesOf(v, f, false), trianglesOf(s.vertices, s.faces, true))
      << "the finest level is the shell, corner for corner";

  // Down to the base in one step and up again in uneven ones: every level as before.
  ASSERT_TRUE(mesh->setLevel(0));
  for (uint32_t level : {levels / 2, levels, levels / 3, levels + 5}) {
    const uint32_t expect = std::min(level, levels);
    ASSERT_TRUE(mesh->setLevel(level));
    mesh->shell(v, f);
    EXPECT_EQ(f, seen[expect].second) << "level " << expect;
    ASSERT_EQ(v.size(), seen[expect].first.size());
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_TRUE(v[i].isEqualTo(seen[expect].first[i])) << "level " << expect << " vertex " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, ProgressiveMeshTest,
                         ::testing::Values(tetrahedron(), subdividedSquare(1), subdividedSquare(4),
                                           cube()),
                         [](const ::testing::TestParamInfo<Shell>& info) {
                           return info.param.name;
                         });

class ProgressiveMeshExTest : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ProgressiveMeshExTest, AHeldShellAnswersUntilAMeshIsBuilt) {
  KvGiProgressiveMeshExPtr mesh = KvGiProgressiveMeshEx::cast(
      KvGiProgressiveMeshEx::staticClass()->newInstance().get());
  ASSERT_FALSE(mesh.isNull());
  EXPECT_EQ(mesh->levelCount(), 1u);
  EXPECT_EQ(mesh->currentLevel(), 0u);
  EXPECT_FALSE(mesh->setLevel(0));
  EXPECT_FALSE(mesh->isValid());
  EXPECT_FALSE(mesh->generate(nullptr, nullptr, nullptr)) << "nothing to build from";

  const Shell c = cube();
  EXPECT_EQ(mesh->setShell(int32_t(c.vertices.size()), c.vertices.data(), int32_t(c.faces.size()),
                           c.faces.data()),
            kKvGiShellQuadsSplit);
  EXPECT_TRUE(mesh->isValid());
  EXPECT_EQ(mesh->faceCount(), 6u) << "the shell's own faces";
  EXPECT_EQ(mesh->vertexCount(), 8u);
  EXPECT_TRUE(mesh->extents().isEqualTo(KvGeExtents3d({0, 0, 0}, {1, 1, 1})));

  mesh->setRejectMask(kKvGiShellQuadsSplit);
  EXPECT_FALSE(mesh->generate(nullptr, nullptr, nullptr));
  EXPECT_FALSE(mesh->hasProgressiveMesh());
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> f;
  EXPECT_TRUE(mesh->shell(v, f));
  EXPECT_EQ(f, c.faces) << "a refused shell stays";

  mesh->setRejectMask(0);
  ASSERT_TRUE(mesh->generate(nullptr, nullptr, nullptr));
  EXPECT_TRUE(mesh->hasProgressiveMesh());
  ASSERT_TRUE(mesh->setLevel(mesh->levelCount()));
  EXPECT_EQ(mesh->faceCount(), 12u) << "now the progressive mesh answers";
  EXPECT_TRUE(mesh->extents().isEqualTo(KvGeExtents3d({0, 0, 0}, {1, 1, 1})));
  EXPECT_EQ(mesh->progressiveMesh()->levelCount(), mesh->levelCount());

  mesh->setProgressiveMesh(KvGiProgressiveMeshPtr());
  EXPECT_FALSE(mesh->isValid()) << "the shell went when the mesh was built";
}

TEST_F(ProgressiveMeshExTest, BothStatesTravelThroughTheOuterRecord) {
  auto fresh = [] {
    return KvGiProgressiveMeshEx::cast(KvGiProgressiveMeshEx::staticClass()->newInstance().get());
  };
  const Shell c = cube();
  KvGiProgressiveMeshExPtr plain = fresh();
  plain->setShell(int32_t(c.vertices.size()), c.vertices.data(), int32_t(c.faces.size()),
                  c.faces.data());
  KvGiProgressiveMeshExPtr built = fresh();
  built->setShell(int32_t(c.vertices.size()), c.vertices.data(), int32_t(c.faces.size()),
                  c.faces.data());
  ASSERT_TRUE(built->generate(nullptr, nullptr, nullptr));
  built->setLevel(2);
  for (const KvGiProgressiveMeshExPtr& source : {plain, built}) {
    SCOPED_TRACE(source->hasProgressiveMesh() ? "progressive" : "plain");
    KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
    ASSERT_TRUE(source->write(s.get(), nullptr, 1));
    s->toStart();
    KvGiProgressiveMeshExPtr back = fresh();
    ASSERT_TRUE(back->read(s.get(), nullptr, 1));
    EXPECT_EQ(s->position(), s->size());
    EXPECT_EQ(back->hasProgressiveMesh(), source->hasProgressiveMesh());
    ASSERT_EQ(back->levelCount(), source->levelCount());
    for (uint32_t level = 0; level <= source->levelCount(); ++level) {
      source->setLevel(level);
      back->setLevel(level);
      std::vector<KvGePoint3d> va, vb;
      std::vector<int32_t> fa, fb;
      source->shell(va, fa);
      back->shell(vb, fb);
      EXPECT_EQ(fa, fb) << "level " << level;
      ASSERT_EQ(va.size(), vb.size());
      for (size_t i = 0; i < va.size(); ++i) EXPECT_TRUE(va[i].isEqualTo(vb[i])) << i;
    }
  }
  // A vertex-normal array that has neither no entry nor one per vertex is refused.
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  plain->write(s.get(), nullptr, 1);
  const uint64_t size = s->size();
  s->moveTo(int64_t(size) - 4 * 7, KvStreamBuf::kBegin);
  const uint8_t one[4] = {1, 0, 0, 0};
  s->writeBytes(one, 4);
  const uint8_t normal[24] = {};
  s->moveTo(0, KvStreamBuf::kEnd);
  s->writeBytes(normal, 24);
  s->toStart();
  EXPECT_EQ(errorRaisedBy([&] { fresh()->read(s.get(), nullptr, 1); }), eInvalidInput);
}

struct Refused {
  const char* name;
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  uint8_t report;
};

TEST_F(ProgressiveMeshExTest, DegenerateShellsBuildNoMesh) {
  const std::vector<KvGePoint3d> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const std::vector<KvGePoint3d> bowTie = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  const Refused cases[] = {
      {"collinear corners", line, {3, 0, 1, 2}, kKvGiShellDegenerateNormal},
      {"repeated vertex", line, {3, 0, 1, 1}, kKvGiShellRepeatedVertex},
      {"missing vertex", line, {3, 0, 1, 7}, kKvGiShellBadFace},
      {"list cut inside a face", line, {3, 0, 1}, kKvGiShellBadFace},
      {"two triangles on one corner", bowTie, {3, 0, 1, 2, 3, 0, 3, 4}, 0},
      {"back to back", bowTie, {3, 0, 1, 2, 3, 0, 2, 1}, 0},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiProgressiveMeshExPtr mesh = KvGiProgressiveMeshEx::cast(
        KvGiProgressiveMeshEx::staticClass()->newInstance().get());
    EXPECT_EQ(mesh->setShell(int32_t(c.vertices.size()), c.vertices.data(), int32_t(c.faces.size()),
                             c.faces.data()),
              c.report);
    EXPECT_FALSE(mesh->generate(nullptr, nullptr, nullptr));
    EXPECT_FALSE(mesh->hasProgressiveMesh());
    EXPECT_TRUE(mesh->isValid()) << "the shell is kept";
  }
}

TEST(ProgressiveMeshGenerator, TheFaceListWalkTakesWhatItCanAndReportsTheRest) {
  const std::vector<KvGePoint3d> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  struct Case {
    std::vector<int32_t> faces;
    uint8_t report;
    std::vector<std::vector<int32_t>> triangles;  // by face id, vertex ids from 1
  };
  const Case cases[] = {
      {{4, 0, 1, 2, 3}, kKvGiShellQuadsSplit, {{1, 2, 3}, {1, 3, 4}}},
      {{3, 0, 1, 1}, kKvGiShellRepeatedVertex, {}},
      {{5, 0, 1, 2, 3, 4, 3, 0, 1, 2}, kKvGiShellBadFace, {{1, 2, 3}}},
      {{-3, 0, 1, 2, 3, 0, 1, 2}, kKvGiShellBadFace, {{1, 2, 3}}},
      {{3, 0, 1, 2, 3, 0, 1, 3}, kKvGiShellDirectedEdgeInUse, {{1, 2, 3}}},
      {{3, 0, 1, 2, 3, 2, 1, 4}, 0, {{1, 2, 3}, {3, 2, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.faces));
    KvGiProgressiveMeshGeneratorImpl g;
    EXPECT_EQ(g.setShell(int32_t(v.size()), v.data(), int32_t(c.faces.size()), c.faces.data()),
              c.report);
    std::vector<std::vector<int32_t>> got;
    for (const auto& f : g.fullMesh()->faces()) {
      std::vector<int32_t> ids;
      for (const KvGiFullMesh::Vertex* x : KvGiFullMesh::faceVertices(f.second.get()))
        ids.push_back(x->id);
      got.push_back(ids);
    }
    EXPECT_EQ(got, c.triangles);
  }
}

TEST(ProgressiveMeshLevels, ScreenSizesMapToLevelsThroughSquaresOrSquareRoots) {
  auto core = std::make_unique<KvGiProgressiveMeshCore>();
  for (int i = 0; i < 100; ++i) core->appendSplit(std::make_unique<KvGiVertexSplit>());
  const KvGiProgressiveMeshPtr held = KvGiProgressiveMeshImpl::createFor(std::move(core));
  KvGiProgressiveMesh& mesh = *held;
  ASSERT_EQ(mesh.levelCount(), 100u);
  EXPECT_EQ(mesh.lodRange(), std::make_pair(10u, 519u));
  struct Case {
    double size;
    uint32_t squares, roots;
  };
  for (const Case& c : {Case{5, 0, 0}, Case{600, 100, 100}, Case{264.5, 24, 65},
                        Case{10, 0, 0}, Case{519, 99, 99}}) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(mesh.levelForSize(false, c.size), c.squares);
    EXPECT_EQ(mesh.levelForSize(true, c.size), c.roots);
  }
  mesh.setLodRange(50, 50);
  EXPECT_EQ(mesh.levelForSize(false, 50), 100u) << "an empty range shows the finest level";
}

}  // namespace
}  // namespace kvgiprogressivemeshtest
