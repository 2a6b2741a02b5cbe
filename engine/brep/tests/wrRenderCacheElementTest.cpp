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

TEST(WrRenderCacheElement, ANewElementAndItsTrimmedCopy) {
  wrRenderCacheElement e;
  EXPECT_EQ(e.visible, 1);
  EXPECT_EQ(e.faceMarker, -1);
  EXPECT_EQ(e.repaired, 0);
  EXPECT_EQ(e.mapper, nullptr);
  EXPECT_EQ(e.triangles.width(), 0);
  EXPECT_EQ(e.edgeFlags.packing(), 0);
  for (int i = 0; i < 10; ++i) e.vertices.pushBack(KvGePoint3d(i, 0, 0));
  e.mapper = std::make_shared<KvGiMapper>();
  EXPECT_GT(e.vertices.physicalLength(), 10);
  e.trimCapacity();
  EXPECT_EQ(e.vertices.physicalLength(), 10);
  const wrRenderCacheElement copy = e;
  EXPECT_EQ(copy.vertices.data(), e.vertices.data()) << "a copy shares the buffers";
  EXPECT_EQ(copy.mapper.get(), e.mapper.get());
  EXPECT_EQ(e.mapper.use_count(), 2);
}

}  // namespace wrrendercacheelementtest
