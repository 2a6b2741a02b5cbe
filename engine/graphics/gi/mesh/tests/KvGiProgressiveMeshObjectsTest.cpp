// The progressive mesh and the shell holder as runtime objects: defaults without a core, level
// selection from a view, the held shell with its attributes, and the shell holder's record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshImpl.h"
#include "KvGiViewport.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvgimeshobjectstest {
namespace {

// An n x n grid of unit squares, each cut in two: (n + 1)^2 vertices, 2 n^2 faces.
struct GridShell {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
};
GridShell gridShell(int n, double width = 1.0, double height = 1.0) {
  GridShell s;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      s.vertices.emplace_back(width * i / n, height * j / n, 0.0);
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s.faces.insert(s.faces.end(), {3, at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.faces.insert(s.faces.end(), {3, at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return s;
}

// A cube of six quadrilaterals, outward.
GridShell cubeShell() {
  return {
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7}};
}

// Exact equality of vectors or points, entry by entry.
template <typename T>
bool sameTriples(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

KvSmartPtr<KvGiProgressiveMeshExImpl> newHolder() {
  return KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
}

// A view that logs what the mesh asks of it; pixels per unit and the reference point are set by
// the test.
class LoggingViewport : public KvGiViewport {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvGeVector3d viewDirection() const override { return {0, 0, 1}; }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(0, 0);
    upperRight = KvGePoint2d(100, 100);
  }
  void pixelsPerUnit(const KvGePoint3d& point, KvGePoint2d& pixels,
                     bool withPerspective) const override {
    asked.push_back({point, withPerspective});
    startedAt.push_back(pixels);
    pixels = density;
  }
  bool isPerspective() const override { return perspective; }
  KvGePoint3d referencePoint() const override { return reference; }

  KvGePoint2d density{1, 1};
  KvGePoint3d reference{0, 0, 0};
  bool perspective = false;
  mutable std::vector<std::pair<KvGePoint3d, bool>> asked;
  mutable std::vector<KvGePoint2d> startedAt;
};

class FixedSelector : public KvGiProgressiveMeshLevelSelector {
 public:
  explicit FixedSelector(int32_t level) : level_(level) {}
  int32_t selectLevel(KvGiProgressiveMesh* mesh, const KvGiViewport* view,
                      void* argument) override {
    calls.push_back({mesh, view, argument});
    return level_;
  }
  struct Call {
    KvGiProgressiveMesh* mesh;
    const KvGiViewport* view;
    void* argument;
  };
  std::vector<Call> calls;

 private:
  int32_t level_;
};

// Material handles: identifier x becomes handle x + 2^40, so that both halves of the handle
// matter when it is turned back.
constexpr uint64_t kHandleOffset = uint64_t(1) << 40;
class OffsetHandles : public KvGiMeshHandleSource {
 public:
  uint64_t handleOf(uint64_t material) override {
    asked.push_back(material);
    return material + kHandleOffset;
  }
  std::vector<uint64_t> asked;
};
class OffsetResolver : public KvGiMeshHandleResolver {
 public:
  uint64_t materialOf(uint32_t low, uint32_t high) override {
    return (uint64_t(high) << 32 | low) - kHandleOffset;
  }
};

class MeshObjectsTest : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(MeshObjectsTest, ObjectsWithoutAMeshAnswerTheirDefaults) {
  const KvGiProgressiveMeshPtr empty = KvGiProgressiveMeshImpl::createFor(nullptr);
  LoggingViewport view;
  std::vector<KvGePoint3d> v;
  std::vector<int32_t> f;
  KvGiMeshVertexAttributes va;
  KvGiMeshFaceAttributes fa;
  std::vector<uint8_t> bytes;
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(64);
  EXPECT_FALSE(empty->shell(v, f));
  EXPECT_EQ(empty->vertexData(va, 7), 0);
  EXPECT_EQ(empty->faceData(fa, 7), 0);
  EXPECT_EQ(empty->edgeData(bytes, 1), 0);
  EXPECT_EQ(empty->levelCount(), 0u);
  EXPECT_EQ(empty->currentLevel(), 0u);
  EXPECT_FALSE(empty->setLevel(0));
  EXPECT_EQ(empty->selectLevel(1, &view, nullptr), -1);
  EXPECT_EQ(empty->faceCount(), 0u);
  EXPECT_EQ(empty->vertexCount(), 0u);
  EXPECT_FALSE(empty->extents().isValidExtents());
  EXPECT_FALSE(empty->write(s.get(), nullptr, 1));
  EXPECT_EQ(s->size(), 0u) << "nothing written";
  EXPECT_FALSE(empty->isStreamed());
  EXPECT_EQ(empty->memoryUsage(), 0u);
  EXPECT_EQ(empty->vertexDataFlags() | empty->faceDataFlags() | empty->edgeDataFlags(), 0);
  EXPECT_EQ(empty->lodRange(), std::make_pair(10u, 519u));
  EXPECT_EQ(empty->levelSelector(), nullptr);

  KvGiProgressiveMeshExPtr holder =
      KvGiProgressiveMeshEx::cast(KvGiProgressiveMeshEx::staticClass()->newInstance().get());
  ASSERT_FALSE(holder.isNull());
  EXPECT_EQ(holder->levelCount(), 1u);
  EXPECT_EQ(holder->currentLevel(), 0u);
  EXPECT_FALSE(holder->setLevel(0));
  EXPECT_FALSE(holder->isValid());
  EXPECT_FALSE(holder->shell(v, f));
  EXPECT_EQ(holder->vertexData(va, 7), 0);
  EXPECT_EQ(holder->faceData(fa, 7), 0);
  EXPECT_EQ(holder->edgeData(bytes, 1), 0);
  EXPECT_FALSE(holder->extents().isValidExtents());
  EXPECT_TRUE(holder->progressiveMesh().isNull());
  EXPECT_EQ(holder->memoryUsage(), 4u + 76u) << "an empty shell: the fixed part of the estimate";
}

TEST_F(MeshObjectsTest, TheViewsScaleOfTheBoxChoosesTheLevel) {
  // A 3 x 4 grid: its box diagonal is 5.
  const GridShell g = gridShell(4, 3.0, 4.0);
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  holder->setShell(int32_t(g.vertices.size()), g.vertices.data(), int32_t(g.faces.size()),
                   g.faces.data());
  ASSERT_TRUE(holder->generate(nullptr, nullptr, nullptr));
  KvGiProgressiveMeshPtr mesh = holder->progressiveMesh();
  const uint32_t n = mesh->levelCount();
  ASSERT_GT(n, 3u);
  // With the range 0..64 a size s on screen stands for the level n s^2 / 64^2 through squares
  // and n sqrt(s) / 8 through square roots, rounded down: the fractions below are exact.
  mesh->setLodRange(0, 64);
  struct Case {
    const char* name;
    int32_t mode;
    double pixelsX, pixelsY;  // times 5, the size on screen
    bool perspective;
    uint32_t size;
  };
  const Case cases[] = {
      {"squares, x the larger density", 1, 6.4, 1.0, false, 32},
      {"squares, y the larger, perspective", 3, 0.5, 3.2, true, 16},
      {"square roots", 2, 3.2, 2.0, false, 16},
      {"square roots, perspective", 2, 0.0, 7.2, true, 36},
      {"beyond the range", 1, 20.0, 0.0, false, 100},
      {"below the range", 2, -1.0, -2.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingViewport view;
    view.density = KvGePoint2d(c.pixelsX, c.pixelsY);
    view.perspective = c.perspective;
    view.reference = KvGePoint3d(3, 4, 5);
    uint32_t expected = 0;
    if (c.size > 64)
      expected = n;
    else if (c.mode == 2)
      expected = n * uint32_t(std::lround(std::sqrt(double(c.size)))) / 8;
    else
      expected = n * c.size * c.size / 4096;
    mesh->setLevel(n / 2 + 1);
    EXPECT_EQ(mesh->selectLevel(c.mode, &view, nullptr), int32_t(expected));
    EXPECT_EQ(mesh->currentLevel(), expected) << "the level chosen is set";
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_TRUE(view.asked[0].first.isEqualTo(KvGePoint3d(3, 4, 5)))
        << "measured at the view's reference point";
    EXPECT_EQ(view.asked[0].second, c.perspective);
    EXPECT_TRUE(view.startedAt[0].isEqualTo(KvGePoint2d(0, 0)));
  }
  EXPECT_EQ(mesh->selectLevel(1, nullptr, nullptr), -1) << "no view";
}

TEST_F(MeshObjectsTest, ALevelSelectorIsAskedInModeZero) {
  const GridShell g = gridShell(3);
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  holder->setShell(int32_t(g.vertices.size()), g.vertices.data(), int32_t(g.faces.size()),
                   g.faces.data());
  ASSERT_TRUE(holder->generate(nullptr, nullptr, nullptr));
  KvGiProgressiveMeshPtr mesh = holder->progressiveMesh();
  const uint32_t n = mesh->levelCount();
  ASSERT_GT(n, 2u);
  LoggingViewport view;
  int argument = 0;
  EXPECT_EQ(mesh->selectLevel(0, &view, &argument), -1) << "no selector";

  struct Case {
    int32_t answer;
    int32_t result;
    uint32_t levelAfter;
  };
  const Case cases[] = {
      {2, 2, 2},
      {-1, -1, 2},  // taken as unsigned: beyond the finest, refused, the level stays
      {int32_t(n), int32_t(n), n},
      {int32_t(n) + 1, -1, n},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FixedSelector selector(c.answer);
    mesh->setLevelSelector(&selector);
    EXPECT_EQ(mesh->levelSelector(), &selector);
    EXPECT_EQ(mesh->selectLevel(0, &view, &argument), c.result);
    EXPECT_EQ(mesh->currentLevel(), c.levelAfter);
    ASSERT_EQ(selector.calls.size(), 1u);
    EXPECT_EQ(selector.calls[0].mesh, mesh.get());
    EXPECT_EQ(selector.calls[0].view, &view);
    EXPECT_EQ(selector.calls[0].argument, &argument);
    EXPECT_TRUE(view.asked.empty()) << "mode 0 does not measure the view";
  }
  mesh->setLevelSelector(nullptr);
}

TEST_F(MeshObjectsTest, TheHeldShellCountsItsFacesAndEdges) {
  const std::vector<KvGePoint3d> v = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, -1}, {1, 1, 4}};
  struct Case {
    const char* name;
    std::vector<int32_t> faces;
    uint32_t faceCount;
    int32_t edgeCount;
  };
  const Case cases[] = {
      {"a triangle and a quadrilateral", {3, 0, 1, 2, 4, 0, 1, 2, 3}, 2, 7},
      {"a hole loop stepped over", {4, 0, 1, 2, 3, -3, 0, 1, 4, 3, 1, 2, 4}, 2, 7},
      {"empty entries", {0, 3, 0, 1, 2, 0}, 1, 3},
      {"a face cut short", {3, 0, 1, 2, 5, 0, 1}, 1, 3},
      {"a pentagon", {5, 0, 1, 2, 3, 4}, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
    holder->setShell(int32_t(v.size()), v.data(), int32_t(c.faces.size()), c.faces.data());
    EXPECT_EQ(holder->faceCount(), c.faceCount);
    EXPECT_EQ(holder->shellData().edgeCount, c.edgeCount);
    EXPECT_EQ(holder->vertexCount(), 5u);
    EXPECT_TRUE(holder->extents().isEqualTo(KvGeExtents3d({0, 0, -1}, {2, 3, 4})));
    std::vector<KvGePoint3d> vo;
    std::vector<int32_t> fo;
    EXPECT_TRUE(holder->shell(vo, fo));
    EXPECT_EQ(fo, c.faces) << "the face list is kept as given";
    // 24 bytes a vertex, one unit a face-list entry, and the fixed part.
    EXPECT_EQ(holder->memoryUsage(), 24u * 5 + (c.faces.size() + 4) + 76);
  }
}

// The attributes of a quadrilateral shell, kept because the reject mask refuses its split.
struct HeldAttributes {
  std::vector<KvGeVector3d> vertexNormals;
  std::vector<KvCmEntityColor> vertexColors;
  std::vector<KvGePoint3d> vertexMappings;
  std::vector<KvCmEntityColor> faceColors;
  std::vector<KvGeVector3d> faceNormals;
  std::vector<KvGiObjectId> faceMaterials;
  std::vector<uint8_t> edgeValues;
  std::vector<int16_t> faceIndices;
};

HeldAttributes cubeAttributes() {
  HeldAttributes a;
  for (int i = 0; i < 8; ++i) {
    a.vertexNormals.emplace_back(i, 1, -i);
    a.vertexColors.emplace_back(0xC2000000u | uint32_t(i * 0x010203));
    a.vertexMappings.emplace_back(0.5 * i, 1.0 - 0.1 * i, 0);
  }
  for (int i = 0; i < 6; ++i) {
    a.faceColors.emplace_back(0xC3000000u | uint32_t(i + 1));
    a.faceNormals.emplace_back(0, i, 1);
    // Material identifiers are opaque to the mesh; any distinct non-null values serve.
    a.faceMaterials.push_back(i == 2 ? nullptr
                                     : reinterpret_cast<KvGiObjectId>(uintptr_t(64 * (i + 1))));
    a.faceIndices.push_back(int16_t(i + 1));
  }
  for (int i = 0; i < 24; ++i)
    a.edgeValues.push_back(uint8_t(i % 3 == 0 ? 0 : i));
  return a;
}

void generateHeld(KvGiProgressiveMeshExImpl& holder, const HeldAttributes& a, uint8_t mask) {
  const GridShell c = cubeShell();
  holder.setShell(int32_t(c.vertices.size()), c.vertices.data(), int32_t(c.faces.size()),
                  c.faces.data());
  holder.setRejectMask(mask);
  KvGiVertexData vd;
  vd.normals = a.vertexNormals.data();
  vd.trueColors = a.vertexColors.data();
  vd.mappingCoords = a.vertexMappings.data();
  KvGiFaceData fd;
  fd.colors = a.faceIndices.data();
  fd.trueColors = a.faceColors.data();
  fd.normals = a.faceNormals.data();
  fd.materials = a.faceMaterials.data();
  KvGiEdgeData ed;
  ed.setVisibility(a.edgeValues.data());
  holder.generate(&vd, &fd, &ed);
}

std::vector<uint64_t> materialIds(const std::vector<KvGiObjectId>& m) {
  std::vector<uint64_t> out;
  for (KvGiObjectId id : m)
    out.push_back(reinterpret_cast<uintptr_t>(id));
  return out;
}

TEST_F(MeshObjectsTest, ARefusedShellKeepsItsAttributesAndAnswersWithThem) {
  const HeldAttributes a = cubeAttributes();
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  generateHeld(*holder, a, kKvGiShellQuadsSplit);
  ASSERT_FALSE(holder->hasProgressiveMesh()) << "the reject mask refuses the split quadrilaterals";
  struct Case {
    uint8_t requested;
    uint8_t vertexBits, faceBits, edgeBits;
  };
  for (const Case& c : {Case{7, 7, 7, 1}, Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{2, 2, 2, 0},
                        Case{4, 4, 4, 0}, Case{6, 6, 6, 0}}) {
    SCOPED_TRACE(int(c.requested));
    KvGiMeshVertexAttributes va;
    KvGiMeshFaceAttributes fa;
    std::vector<uint8_t> edges;
    EXPECT_EQ(holder->vertexData(va, c.requested), c.vertexBits);
    EXPECT_EQ(holder->faceData(fa, c.requested), c.faceBits);
    EXPECT_EQ(holder->edgeData(edges, c.requested), c.edgeBits);
    EXPECT_EQ(va.normals.empty(), !(c.vertexBits & 1));
    EXPECT_EQ(va.colors.empty(), !(c.vertexBits & 2));
    EXPECT_EQ(va.mappings.empty(), !(c.vertexBits & 4));
    if (c.vertexBits & 1) EXPECT_TRUE(sameTriples(va.normals, a.vertexNormals));
    if (c.vertexBits & 2) EXPECT_EQ(va.colors, a.vertexColors);
    if (c.vertexBits & 4) EXPECT_TRUE(sameTriples(va.mappings, a.vertexMappings));
    if (c.faceBits & 1) EXPECT_EQ(fa.materials, materialIds(a.faceMaterials));
    if (c.faceBits & 2) EXPECT_EQ(fa.colors, a.faceColors) << "the true colours, not the indices";
    if (c.faceBits & 4) EXPECT_TRUE(sameTriples(fa.normals, a.faceNormals));
    EXPECT_EQ(fa.materials.empty(), !(c.faceBits & 1));
    if (c.edgeBits) EXPECT_EQ(edges, a.edgeValues);
    EXPECT_EQ(edges.empty(), c.edgeBits == 0);
  }
  // The attributes count in the estimate: 24 per normal and mapping coordinate, 4 per colour
  // and material, 1 per edge value.
  const uint64_t shellOnly = 24u * 8 + (30 + 4) + 76;
  EXPECT_EQ(holder->memoryUsage(), shellOnly + 24u * (8 + 8 + 6) + 4u * (8 + 6 + 6) + 24);
}

TEST_F(MeshObjectsTest, AMeshBuiltFromSplitQuadrilateralsCarriesNoFaceOrEdgeData) {
  const HeldAttributes a = cubeAttributes();
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  generateHeld(*holder, a, 0);
  ASSERT_TRUE(holder->hasProgressiveMesh());
  EXPECT_TRUE(holder->shellData().vertices.empty()) << "the shell goes once the mesh is held";
  EXPECT_TRUE(holder->shellData().faceColors.empty());
  const KvGiProgressiveMeshPtr mesh = holder->progressiveMesh();
  EXPECT_EQ(mesh->faceDataFlags(), kKvGiFaceNormals) << "face normals only";
  EXPECT_EQ(mesh->edgeDataFlags(), 0);
  EXPECT_EQ(mesh->vertexDataFlags(), 7) << "vertex data does not depend on the faces";
  KvGiMeshFaceAttributes fa;
  EXPECT_EQ(holder->faceData(fa, kKvGiFaceColors | kKvGiFaceMaterials), 0);
  std::vector<uint8_t> edges;
  EXPECT_EQ(holder->edgeData(edges, 1), 0);
}

void putLe(std::vector<uint8_t>& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}
void putLeDouble(std::vector<uint8_t>& out, double d) {
  uint64_t raw = 0;
  std::memcpy(&raw, &d, 8);
  putLe(out, raw, 8);
}

std::vector<uint8_t> bytesOf(KvMemoryStream& s) {
  std::vector<uint8_t> out(size_t(s.size()));
  s.toStart();
  if (!out.empty()) s.readBytes(out.data(), uint32_t(out.size()));
  return out;
}

TEST_F(MeshObjectsTest, TheShellRecordHoldsEveryAttributeArray) {
  const HeldAttributes a = cubeAttributes();
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  generateHeld(*holder, a, kKvGiShellQuadsSplit);
  ASSERT_FALSE(holder->hasProgressiveMesh());
  OffsetHandles handles;
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  ASSERT_TRUE(holder->write(s.get(), &handles, 1));

  // The same record laid out by hand from the table of fields.
  const GridShell c = cubeShell();
  std::vector<uint8_t> expected;
  putLe(expected, 0, 2);
  putLe(expected, 8, 4);
  for (const KvGePoint3d& p : c.vertices)
    for (double x : {p.x, p.y, p.z})
      putLeDouble(expected, x);
  putLe(expected, c.faces.size(), 4);
  for (int32_t x : c.faces)
    putLe(expected, uint32_t(x), 4);
  putLe(expected, 8, 4);
  for (const KvGeVector3d& n : a.vertexNormals)
    for (double x : {n.x, n.y, n.z})
      putLeDouble(expected, x);
  putLe(expected, 8, 4);
  for (KvCmEntityColor col : a.vertexColors)
    putLe(expected, col.color(), 4);
  putLe(expected, 8, 4);
  for (const KvGePoint3d& p : a.vertexMappings)
    for (double x : {p.x, p.y, p.z})
      putLeDouble(expected, x);
  putLe(expected, 6, 4);
  for (const KvGeVector3d& n : a.faceNormals)
    for (double x : {n.x, n.y, n.z})
      putLeDouble(expected, x);
  putLe(expected, 6, 4);
  for (KvCmEntityColor col : a.faceColors)
    putLe(expected, col.color(), 4);
  putLe(expected, 6, 4);
  for (uint64_t m : materialIds(a.faceMaterials))
    putLe(expected, m ? m + kHandleOffset : 0, 8);
  putLe(expected, 24, 4);
  for (uint8_t e : a.edgeValues)
    putLe(expected, e, 2);
  EXPECT_EQ(bytesOf(*s), expected);
  EXPECT_EQ(handles.asked.size(), 5u) << "material 0 needs no handle";

  // Read back with a resolver: every array as it was.
  OffsetResolver resolver;
  s->toStart();
  KvSmartPtr<KvGiProgressiveMeshExImpl> back = newHolder();
  ASSERT_TRUE(back->read(s.get(), &resolver, 1));
  EXPECT_EQ(s->position(), s->size());
  const KvGiProgressiveMeshExImpl::ShellData& d = back->shellData();
  EXPECT_EQ(d.faceList, c.faces);
  EXPECT_TRUE(sameTriples(d.vertexNormals, a.vertexNormals));
  EXPECT_EQ(d.vertexColors, a.vertexColors);
  EXPECT_TRUE(sameTriples(d.vertexMappings, a.vertexMappings));
  EXPECT_TRUE(sameTriples(d.faceNormals, a.faceNormals));
  EXPECT_EQ(d.faceColors, a.faceColors);
  EXPECT_EQ(d.faceMaterials, materialIds(a.faceMaterials));
  EXPECT_EQ(d.edgeValues, a.edgeValues);
  EXPECT_EQ(d.faceCount, 6);
  EXPECT_EQ(d.edgeCount, 24);
  EXPECT_EQ(d.vertexAttributeCount, 8);
  EXPECT_EQ(d.faceAttributeCount, 6);
  EXPECT_EQ(d.edgeValueCount, 24);
  EXPECT_TRUE(back->extents().isEqualTo(KvGeExtents3d({0, 0, 0}, {1, 1, 1})));
  KvSmartPtr<KvMemoryStream> again = KvMemoryStream::createNew(4096);
  back->write(again.get(), &handles, 1);
  EXPECT_EQ(bytesOf(*again), expected) << "written again byte for byte";

  // Without a resolver the handles are read and dropped; without a handle source none is
  // written, even though the shell has materials.
  s->toStart();
  ASSERT_TRUE(back->read(s.get(), nullptr, 1));
  EXPECT_EQ(s->position(), s->size());
  EXPECT_TRUE(back->shellData().faceMaterials.empty());
  EXPECT_EQ(back->shellData().faceColors, a.faceColors);
  KvSmartPtr<KvMemoryStream> plain = KvMemoryStream::createNew(4096);
  holder->write(plain.get(), nullptr, 0);
  const std::vector<uint8_t> noHandles = bytesOf(*plain);
  const size_t materialsAt = expected.size() - (4 + 2 * 24) - (4 + 8 * 6);
  ASSERT_EQ(noHandles.size(), expected.size() - 8 * 6);
  EXPECT_EQ(
      std::vector<uint8_t>(noHandles.begin() + materialsAt, noHandles.begin() + materialsAt + 4),
      std::vector<uint8_t>(4, 0))
      << "a material count of 0";
}

TEST_F(MeshObjectsTest, AFaultyShellRecordFailsWholeAndLeavesNoShell) {
  const HeldAttributes a = cubeAttributes();
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  generateHeld(*holder, a, kKvGiShellQuadsSplit);
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  OffsetHandles handles;
  holder->write(s.get(), &handles, 1);
  const std::vector<uint8_t> good = bytesOf(*s);
  // Offsets of the fields, from the layout.
  const size_t vertexNormalCount = 2 + 4 + 24 * 8 + 4 + 4 * 30;
  const size_t vertexColorsAt = vertexNormalCount + 4 + 24 * 8 + 4;
  const size_t faceColorCount = vertexColorsAt + 4 * 8 + 4 + 24 * 8 + 4 + 24 * 6;
  struct Case {
    const char* name;
    size_t at;  // where to change (or cut, for bytes 0)
    std::vector<uint8_t> bytes;
    KvResult error;
  };
  const Case cases[] = {
      {"cut inside the vertices", 2 + 4 + 100, {}, eEndOfFile},
      {"cut inside the edge values", good.size() - 3, {}, eEndOfFile},
      {"a vertex count beyond the stream", 2, {0xFF, 0xFF, 0xFF, 0x0F}, eEndOfFile},
      {"vertex normals that do not fit the vertices",
       vertexNormalCount,
       {7, 0, 0, 0},
       eInvalidInput},
      {"face colours that do not fit the faces", faceColorCount, {5, 0, 0, 0}, eInvalidInput},
      {"an unknown colour method", vertexColorsAt + 3, {0x17}, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    if (c.bytes.empty())
      bad.resize(c.at);
    else
      std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
    KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(bad.data(), uint32_t(bad.size()));
    in->toStart();
    KvSmartPtr<KvGiProgressiveMeshExImpl> back = newHolder();
    generateHeld(*back, a, kKvGiShellQuadsSplit);
    ASSERT_TRUE(back->isValid());
    OffsetResolver resolver;
    EXPECT_EQ(errorRaisedBy([&] { back->read(in.get(), &resolver, 1); }), c.error);
    EXPECT_FALSE(back->isValid()) << "no shell, not half of one";
    EXPECT_TRUE(back->shellData().vertexNormals.empty());
    EXPECT_TRUE(back->shellData().faceList.empty());
  }
}

TEST_F(MeshObjectsTest, NegativeVersionsAndNullStreamsAreRefusedBeforeAnythingChanges) {
  const GridShell g = gridShell(2);
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  holder->setShell(int32_t(g.vertices.size()), g.vertices.data(), int32_t(g.faces.size()),
                   g.faces.data());
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  EXPECT_FALSE(holder->write(s.get(), nullptr, -1));
  EXPECT_EQ(s->size(), 0u);
  EXPECT_FALSE(holder->write(nullptr, nullptr, 1));
  ASSERT_TRUE(holder->write(s.get(), nullptr, 1));
  s->toStart();
  EXPECT_FALSE(holder->read(s.get(), nullptr, -2));
  EXPECT_EQ(s->position(), 0u) << "nothing read";
  EXPECT_FALSE(holder->read(nullptr, nullptr, 1));
  EXPECT_TRUE(holder->isValid()) << "the shell is kept";
  EXPECT_EQ(holder->shellData().faceList, g.faces);

  ASSERT_TRUE(holder->generate(nullptr, nullptr, nullptr));
  KvGiProgressiveMeshPtr mesh = holder->progressiveMesh();
  KvSmartPtr<KvMemoryStream> m = KvMemoryStream::createNew(4096);
  EXPECT_FALSE(mesh->write(m.get(), nullptr, -1));
  EXPECT_FALSE(holder->write(m.get(), nullptr, -1));
  EXPECT_EQ(m->size(), 0u);
}

TEST_F(MeshObjectsTest, AShellReadInReplacesAHeldMesh) {
  const GridShell big = gridShell(3);
  const GridShell small = gridShell(1);
  KvSmartPtr<KvGiProgressiveMeshExImpl> plain = newHolder();
  plain->setShell(int32_t(small.vertices.size()), small.vertices.data(),
                  int32_t(small.faces.size()), small.faces.data());
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(4096);
  ASSERT_TRUE(plain->write(s.get(), nullptr, 1));

  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  holder->setShell(int32_t(big.vertices.size()), big.vertices.data(), int32_t(big.faces.size()),
                   big.faces.data());
  ASSERT_TRUE(holder->generate(nullptr, nullptr, nullptr));
  s->toStart();
  ASSERT_TRUE(holder->read(s.get(), nullptr, 1));
  EXPECT_FALSE(holder->hasProgressiveMesh());
  EXPECT_EQ(holder->vertexCount(), 4u) << "the shell read answers, not the mesh held before";
  EXPECT_EQ(holder->levelCount(), 1u);

  // setShell, by contrast, keeps the mesh until a generation replaces it.
  ASSERT_TRUE(holder->generate(nullptr, nullptr, nullptr));
  const uint32_t meshVertices = holder->vertexCount();
  holder->setShell(int32_t(big.vertices.size()), big.vertices.data(), int32_t(big.faces.size()),
                   big.faces.data());
  EXPECT_TRUE(holder->hasProgressiveMesh());
  EXPECT_EQ(holder->vertexCount(), meshVertices);
}

TEST_F(MeshObjectsTest, AStreamedReadWithoutASplitReaderReadsTheWholeMesh) {
  const GridShell g = gridShell(3);
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder = newHolder();
  holder->setShell(int32_t(g.vertices.size()), g.vertices.data(), int32_t(g.faces.size()),
                   g.faces.data());
  ASSERT_TRUE(holder->generate(nullptr, nullptr, nullptr));
  for (int32_t version : {0, 1}) {
    SCOPED_TRACE(version);
    KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(1 << 16);
    ASSERT_TRUE(holder->write(s.get(), nullptr, version));
    s->toStart();
    KvSmartPtr<KvGiProgressiveMeshExImpl> back = newHolder();
    ASSERT_TRUE(back->readStreamed(s.get(), nullptr, nullptr, version));
    EXPECT_EQ(s->position(), s->size());
    ASSERT_TRUE(back->hasProgressiveMesh());
    EXPECT_FALSE(back->progressiveMesh()->isStreamed());
    ASSERT_EQ(back->levelCount(), holder->levelCount());
    for (uint32_t level = 0; level <= holder->levelCount(); ++level) {
      holder->setLevel(level);
      back->setLevel(level);
      std::vector<KvGePoint3d> va, vb;
      std::vector<int32_t> fa, fb;
      holder->shell(va, fa);
      back->shell(vb, fb);
      EXPECT_EQ(fa, fb) << "level " << level;
      ASSERT_EQ(va.size(), vb.size());
      for (size_t i = 0; i < va.size(); ++i)
        EXPECT_TRUE(va[i].isEqualTo(vb[i]));
    }
  }
}

}  // namespace
}  // namespace kvgimeshobjectstest
