// One face's mesh record: index widths by the largest value, edge kinds packed two bits or one,
// the shell face list, triangle normals seeded past degenerate triangles, removal of triangles
// with their normals, edge values and neighbours, and the trimming of capacity.
#include "wrRenderCacheElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvError.h"

namespace wrrendercacheelementtest {

namespace {

KvArray<uint8_t> cacheBytes(std::initializer_list<uint8_t> values) { return KvArray<uint8_t>(values); }

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return std::fabs(a.x - b.x) <= 1e-12 && std::fabs(a.y - b.y) <= 1e-12 &&
         std::fabs(a.z - b.z) <= 1e-12;
}

}  // namespace

TEST(WrIndexBuffer, TheWidthFollowsTheLargestValue) {
  const struct {
    uint32_t largest;
    int32_t width;
  } rows[] = {{0, 3}, {254, 3}, {255, 2}, {65534, 2}, {65535, 1}, {4000000, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.largest);
    wrIndexBuffer buffer;
    buffer.setWidthAndCount(5, row.largest);
    EXPECT_EQ(buffer.width(), row.width);
    EXPECT_EQ(buffer.count(), 5u);
    buffer.setAt(4, row.largest);
    EXPECT_EQ(buffer.at(4), row.largest);
    EXPECT_EQ(buffer.at(0), 0u) << "new entries are zero";
    buffer.setAt(1, 0x12345678u);
    const uint32_t mask = row.width == 3 ? 0xFFu : row.width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    EXPECT_EQ(buffer.at(1), 0x12345678u & mask) << "truncated to the entry size";
    EXPECT_THROW(buffer.at(5), KvError);
    EXPECT_THROW(buffer.setAt(5, 1), KvError);
  }
  wrIndexBuffer none;
  EXPECT_EQ(none.count(), 0u);
  EXPECT_EQ(none.at(3), 0u) << "a buffer without width holds nothing and answers 0";
}

TEST(WrIndexBuffer, AssignmentNeedsTheSameCountAndTheFaceListTakesWholeTriangles) {
  wrIndexBuffer buffer;
  buffer.setWidthAndCount(6, 3);
  buffer.assignFrom(KvArray<int32_t>{0, 1, 2});
  EXPECT_EQ(buffer.at(1), 0u) << "another length leaves the buffer as it was";
  buffer.assignFrom(KvArray<int32_t>{0, 1, 2, 2, 1, 3});
  KvArray<int32_t> faces;
  buffer.toShellFaceList(faces);
  EXPECT_EQ(faces, (KvArray<int32_t>{3, 0, 1, 2, 3, 2, 1, 3}));
  wrIndexBuffer partial;
  partial.setWidthAndCount(7, 3);
  partial.toShellFaceList(faces);
  EXPECT_EQ(faces.length(), 8) << "a trailing incomplete triple is not written";
}

TEST(WrPackedFlags, TwoBitsWhenACreaseIsAmongThemElseOne) {
  wrPackedFlags flags;
  flags.pack(cacheBytes({1, 0, 2}));
  EXPECT_EQ(flags.packing(), 1);
  EXPECT_EQ(flags.bytes(), cacheBytes({0b100001}));
  flags.pack(cacheBytes({1, 0, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(flags.packing(), 2);
  EXPECT_EQ(flags.bytes(), cacheBytes({0x0D, 0x01}));
  flags.pack(cacheBytes({0, 1, 0, 0, 1, 2}));
  EXPECT_EQ(flags.packing(), 1) << "the last value being the only 2";
  KvArray<uint8_t> out;
  flags.unpack(out);
  EXPECT_EQ(out, cacheBytes({0, 1, 0, 0, 1, 2, 0, 0}));
  flags.pack(cacheBytes({1, 0, 1}));
  flags.unpack(out);
  EXPECT_EQ(out.length(), 8) << "one byte of one-bit values gives eight";
  EXPECT_EQ(flags.at(2), 1);
  EXPECT_THROW(flags.at(8), KvError);
  EXPECT_THROW(flags.at(8), KvError);
  // Only the low bits are kept: 2 bits with a crease among the values, else 1.
  flags.pack(cacheBytes({4, 3}));
  EXPECT_EQ(flags.packing(), 2);
  EXPECT_EQ(flags.bytes(), cacheBytes({0x02}));
  flags.pack(cacheBytes({2, 7}));
  EXPECT_EQ(flags.packing(), 1);
  EXPECT_EQ(flags.bytes(), cacheBytes({0x0E}));
  EXPECT_EQ(flags.at(1), 3);
  EXPECT_THROW(flags.at(4), KvError) << "past the one byte of two-bit values";
  wrPackedFlags empty;
  empty.unpack(out);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_EQ(empty.at(100), 0);
}

// A degenerate first triangle takes the next usable one's normal, a degenerate one later the last
// usable normal before it; only degenerate triangles give zero vectors; a second call changes
// nothing.
TEST(WrRenderCacheElement, TriangleNormalsPassOverDegenerateTriangles) {
  wrRenderCacheElement e;
  e.vertices = KvArray<KvGePoint3d>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  e.triangles.setWidthAndCount(12, 4);
  e.triangles.assignFrom(KvArray<int32_t>{0, 1, 4, 0, 1, 2, 1, 4, 0, 0, 1, 3});
  e.computeTriangleNormals(false);
  ASSERT_EQ(e.triangleNormals.length(), 4);
  EXPECT_TRUE(sameVector(e.triangleNormals[0], KvGeVector3d(0, 0, 1))) << "seeded by the second";
  EXPECT_TRUE(sameVector(e.triangleNormals[1], KvGeVector3d(0, 0, 1)));
  EXPECT_TRUE(sameVector(e.triangleNormals[2], KvGeVector3d(0, 0, 1))) << "the last usable one";
  EXPECT_TRUE(sameVector(e.triangleNormals[3], KvGeVector3d(0, -1, 0)));
  e.vertices.pushBack(KvGePoint3d(9, 9, 9));
  e.computeTriangleNormals(true);
  EXPECT_TRUE(sameVector(e.triangleNormals[3], KvGeVector3d(0, -1, 0))) << "normals are kept";

  wrRenderCacheElement reversed = e;
  reversed.triangleNormals.clear();
  reversed.computeTriangleNormals(true);
  EXPECT_TRUE(sameVector(reversed.triangleNormals[1], KvGeVector3d(0, 0, -1)));

  // Distinct corners on one line: no normal, so it seeds nothing and takes the next one's.
  wrRenderCacheElement straight;
  straight.vertices = KvArray<KvGePoint3d>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  straight.triangles.setWidthAndCount(6, 4);
  straight.triangles.assignFrom(KvArray<int32_t>{0, 1, 2, 0, 1, 3});
  straight.computeTriangleNormals(false);
  ASSERT_EQ(straight.triangleNormals.length(), 2);
  EXPECT_TRUE(sameVector(straight.triangleNormals[0], KvGeVector3d(0, 0, 1)));
  EXPECT_TRUE(sameVector(straight.triangleNormals[1], KvGeVector3d(0, 0, 1)));

  wrRenderCacheElement degenerate;
  degenerate.vertices = KvArray<KvGePoint3d>{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  degenerate.triangles.setWidthAndCount(3, 2);
  degenerate.triangles.assignFrom(KvArray<int32_t>{0, 1, 2});
  degenerate.computeTriangleNormals(false);
  ASSERT_EQ(degenerate.triangleNormals.length(), 1);
  EXPECT_TRUE(sameVector(degenerate.triangleNormals[0], KvGeVector3d(0, 0, 0)));
}

// Removing the triangles at 2 and 5 takes the ones that stood there before the call, with their
// normals and edge values; neighbours of a removed triangle become 0 and higher ones shift down.
TEST(WrRenderCacheElement, RemovedTrianglesTakeTheirNormalsValuesAndNeighbours) {
  wrRenderCacheElement e;
  const int32_t n = 7;
  KvArray<int32_t> indices, links;
  KvArray<uint8_t> values;
  for (int32_t t = 0; t < n; ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      indices.pushBack(3 * t + k);
      values.pushBack(uint8_t(t));
    }
    e.triangleNormals.pushBack(KvGeVector3d(t, 0, 0));
    // Each triangle's first edge faces the next triangle, its second the one before.
    links.pushBack(t + 1 < n ? t + 2 : 0);
    links.pushBack(t > 0 ? t : 0);
    links.pushBack(0);
  }
  e.triangles.setWidthAndCount(uint32_t(3 * n), uint32_t(3 * n));
  e.triangles.assignFrom(indices);
  e.neighbours.setWidthAndCount(uint32_t(3 * n), uint32_t(3 * n));
  e.neighbours.assignFrom(links);
  e.removeTriangles(KvArray<uint32_t>{2, 5}, values, true);
  ASSERT_EQ(e.triangles.count(), 15u);
  const int32_t kept[] = {0, 1, 3, 4, 6};
  for (int32_t t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(e.triangles.at(uint32_t(3 * t)), uint32_t(3 * kept[t]));
    EXPECT_EQ(e.triangleNormals[t].x, double(kept[t]));
    EXPECT_EQ(values[3 * t], uint8_t(kept[t]));
  }
  ASSERT_EQ(values.length(), 15);
  // Triangle 1 faced 2 (removed): 0. Triangle 3 (now 2) faced 4 (now 3) and 2 (removed).
  EXPECT_EQ(e.neighbours.at(3), 0u);
  EXPECT_EQ(e.neighbours.at(6), 4u);
  EXPECT_EQ(e.neighbours.at(7), 0u);
  EXPECT_EQ(e.neighbours.at(9), 0u) << "4 (now 3) faced 5, removed";

  wrRenderCacheElement planar;
  planar.triangles.setWidthAndCount(6, 5);
  planar.setSingleNormal(KvGeVector3d(0, 0, 1));
  planar.setSingleNormal(KvGeVector3d(1, 0, 0));
  EXPECT_EQ(planar.triangleNormals.length(), 1);
  EXPECT_TRUE(sameVector(planar.triangleNormals[0], KvGeVector3d(0, 0, 1)))
      << "an entry present stays";
  KvArray<uint8_t> none = cacheBytes({1, 1, 1, 0, 0, 0});
  planar.removeTriangles(KvArray<uint32_t>{0}, none, false);
  EXPECT_EQ(planar.triangleNormals.length(), 1) << "a single shared normal stays";
  EXPECT_EQ(planar.triangles.count(), 3u);
  EXPECT_EQ(none.length(), 3);
}

// A mesh of n triangles with distinct indices, normals, edge values and neighbour links (each
// edge facing a triangle a stride away, some facing none), the normals and values possibly
// shorter than the mesh.
struct LinkedMesh {
  wrRenderCacheElement element;
  KvArray<uint8_t> values;
};

LinkedMesh linkedMesh(int32_t n, int32_t normals, int32_t valueTriangles) {
  LinkedMesh mesh;
  KvArray<int32_t> indices, links;
  for (int32_t t = 0; t < n; ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      indices.pushBack(3 * t + k);
      const int32_t other = (t + 7 * k + 1) % n;
      links.pushBack((t + k) % 5 == 0 ? 0 : other + 1);
    }
    if (t < normals) mesh.element.triangleNormals.pushBack(KvGeVector3d(t, 0, 0));
    if (t < valueTriangles)
      for (int32_t k = 0; k < 3; ++k) mesh.values.pushBack(uint8_t(t * 3 + k));
  }
  mesh.element.triangles.setWidthAndCount(uint32_t(3 * n), uint32_t(3 * n));
  mesh.element.triangles.assignFrom(indices);
  mesh.element.neighbours.setWidthAndCount(uint32_t(3 * n), uint32_t(n));
  mesh.element.neighbours.assignFrom(links);
  return mesh;
}

// The removal one triangle at a time, each from the already shortened mesh: the result the
// one-pass removal must give.
void removeOneAtATime(LinkedMesh& mesh, const std::vector<uint32_t>& sorted) {
  wrRenderCacheElement& e = mesh.element;
  const int32_t normalsOnEntry = e.triangleNormals.length();
  for (size_t i = 0; i < sorted.size(); ++i) {
    const uint32_t d = sorted[i] - uint32_t(i);
    e.triangles.removeEntries(3 * d, 3);
    if (normalsOnEntry != 1 && int32_t(d) < e.triangleNormals.length())
      e.triangleNormals.removeAt(int32_t(d));
    if (int32_t(3 * d + 3) <= mesh.values.length())
      mesh.values.eraseRange(int32_t(3 * d), int32_t(3 * d + 3));
    e.neighbours.removeEntries(3 * d, 3);
    for (uint32_t k = 0; k < e.neighbours.count(); ++k) {
      const uint32_t link = e.neighbours.at(k);
      if (link == d + 1)
        e.neighbours.setAt(k, 0);
      else if (link != 0 && link - 1 > d)
        e.neighbours.setAt(k, link - 1);
    }
  }
}

// Many triangles removed at once (the fans at a sphere's poles) give what removing them one at a
// time gives, whatever the index width and however many normals and edge values travel along.
TEST(WrRenderCacheElement, ManyRemovedTrianglesMatchRemovingThemOneAtATime) {
  const struct {
    int32_t triangles, normals, valueTriangles, stride, offset;
  } rows[] = {
      {9, 9, 9, 2, 0},          // 8-bit entries, every other triangle
      {9, 1, 9, 1, 0},          // every triangle, a single shared normal
      {120, 120, 120, 3, 1},    // 16-bit entries
      {120, 50, 80, 1, 60},     // normals and values shorter than the mesh
      {30000, 30000, 30000, 40, 5},  // 32-bit entries, hundreds removed
      {30000, 30000, 30000, 1, 29000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.triangles << " triangles, stride " << row.stride);
    std::vector<uint32_t> sorted;
    KvArray<uint32_t> list;
    for (int32_t t = row.offset; t < row.triangles; t += row.stride) {
      sorted.push_back(uint32_t(t));
      list.pushBack(uint32_t(t));
    }
    LinkedMesh expected = linkedMesh(row.triangles, row.normals, row.valueTriangles);
    if (row.triangles <= 200) removeOneAtATime(expected, sorted);
    LinkedMesh actual = linkedMesh(row.triangles, row.normals, row.valueTriangles);
    actual.element.removeTriangles(list, actual.values, true);
    const uint32_t left = uint32_t(row.triangles) - uint32_t(sorted.size());
    ASSERT_EQ(actual.element.triangles.count(), 3 * left);
    ASSERT_EQ(actual.element.neighbours.count(), 3 * left);
    // The kept triangles in order, each with its own normal and values.
    std::vector<int32_t> kept;
    for (int32_t t = 0, next = 0; t < row.triangles; ++t) {
      if (next < int32_t(sorted.size()) && sorted[size_t(next)] == uint32_t(t)) {
        ++next;
        continue;
      }
      kept.push_back(t);
    }
    std::vector<uint32_t> newIndex(size_t(row.triangles), 0);
    for (size_t i = 0; i < kept.size(); ++i) newIndex[size_t(kept[i])] = uint32_t(i + 1);
    for (size_t i = 0; i < kept.size(); ++i) {
      const int32_t t = kept[i];
      ASSERT_EQ(actual.element.triangles.at(uint32_t(3 * i + 2)), uint32_t(3 * t + 2));
      if (row.normals != 1 && int32_t(i) < actual.element.triangleNormals.length())
        ASSERT_EQ(actual.element.triangleNormals[int32_t(i)].x, double(kept[i]));
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t other = (t + 7 * k + 1) % row.triangles;
        const uint32_t link = (t + k) % 5 == 0 ? 0u : newIndex[size_t(other)];
        ASSERT_EQ(actual.element.neighbours.at(uint32_t(3 * i + k)), link) << t << " edge " << k;
      }
    }
    if (row.normals == 1) EXPECT_EQ(actual.element.triangleNormals.length(), 1);
    if (row.triangles > 200) continue;
    ASSERT_EQ(actual.element.triangleNormals.length(), expected.element.triangleNormals.length());
    ASSERT_TRUE(actual.values == expected.values);
    for (uint32_t k = 0; k < expected.element.neighbours.count(); ++k)
      ASSERT_EQ(actual.element.neighbours.at(k), expected.element.neighbours.at(k)) << k;
  }
}

// A list out of order, repeated or past the mesh is refused before anything is removed: removed
// one at a time it would take triangles that were never listed.
TEST(WrRenderCacheElement, ARemovalListOutOfOrderLeavesTheMeshWhole) {
  const std::vector<std::vector<uint32_t>> lists = {{5, 2}, {3, 3}, {1, 9}, {12}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.front());
    LinkedMesh mesh = linkedMesh(9, 9, 9);
    KvArray<uint32_t> indices;
    for (uint32_t t : list) indices.pushBack(t);
    try {
      mesh.element.removeTriangles(indices, mesh.values, true);
      ADD_FAILURE() << "the list was taken";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eInvalidIndex);
    }
    EXPECT_EQ(mesh.element.triangles.count(), 27u);
    EXPECT_EQ(mesh.element.neighbours.count(), 27u);
    EXPECT_EQ(mesh.element.triangleNormals.length(), 9);
    EXPECT_EQ(mesh.values.length(), 27);
  }
}

TEST(WrRenderCacheElement, ANewElementAndItsTrimmedCopy) {
  wrRenderCacheElement e;
  EXPECT_EQ(e.visible, 1);
  EXPECT_EQ(e.faceMarker, -1);
  EXPECT_EQ(e.repaired, 0);
  EXPECT_EQ(e.mapper, nullptr);
  EXPECT_EQ(e.triangles.width(), 0);
  EXPECT_EQ(e.edgeFlags.packing(), 0);
  // Every array grows by its whole length at a time.
  EXPECT_EQ(e.triangleNormals.growLength(), -100);
  EXPECT_EQ(e.vertices.growLength(), -100);
  EXPECT_EQ(e.vertexNormals.growLength(), -100);
  EXPECT_EQ(e.edgeMarkers.growLength(), -100);
  for (int i = 0; i < 10; ++i) {
    e.vertices.pushBack(KvGePoint3d(i, 0, 0));
    e.vertexNormals.pushBack(KvGeVector3d(0, 0, 1));
    e.triangleNormals.pushBack(KvGeVector3d(0, 0, 1));
  }
  KvArray<uint8_t> edgeValues;
  edgeValues.resize(400, uint8_t(2));
  e.edgeFlags.pack(edgeValues);
  edgeValues.resize(30);
  e.edgeFlags.pack(edgeValues);
  e.mapper = std::make_shared<KvGiMapper>();
  EXPECT_GT(e.vertices.physicalLength(), 10);
  e.trimCapacity();
  EXPECT_EQ(e.vertices.physicalLength(), 10);
  EXPECT_EQ(e.vertexNormals.physicalLength(), 10);
  EXPECT_EQ(e.triangleNormals.physicalLength(), 10);
  EXPECT_EQ(e.edgeFlags.bytes().physicalLength(), e.edgeFlags.bytes().length());
  const wrRenderCacheElement copy = e;
  EXPECT_EQ(copy.vertices.data(), e.vertices.data()) << "a copy shares the buffers";
  EXPECT_EQ(copy.mapper.get(), e.mapper.get());
  EXPECT_EQ(e.mapper.use_count(), 2);
}

}  // namespace wrrendercacheelementtest
