#include "KvGiPointCloud.h"

#include <gtest/gtest.h>

#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgipointcloudtest {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

// An entry written out by hand: row r, column c, with a perspective row when w is set.
KvGeMatrix3d matrixOf(const double (&rows)[4][4]) {
  KvGeMatrix3d m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.entry[r][c] = rows[r][c];
  return m;
}

// The matrix's image of a point, computed here from the entries (division by w included).
P3 mapPoint(const double (&m)[4][4], const P3& p) {
  double out[4];
  for (int r = 0; r < 4; ++r) out[r] = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}
V3 mapVector(const double (&m)[4][4], const V3& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

void expectNear(const P3& a, const P3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(KvGiPointCloudTest, TheExtentsReceiverGrowsFromAnInvalidBox) {
  struct Case {
    std::vector<std::vector<P3>> batches;
    P3 lo, hi;
  } const cases[] = {
      {{}, {1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}},
      {{{}}, {1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}},
      {{{{1, -2, 3}}}, {1, -2, 3}, {1, -2, 3}},
      {{{{1, -2, 3}, {-4, 5, 3}}}, {-4, -2, 3}, {1, 5, 3}},
      // Batches add up; a point inside the box changes nothing.
      {{{{0, 0, 0}}, {{2, 2, -1}}, {{1, 1, 0}}}, {0, 0, -1}, {2, 2, 0}},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const Case& c = cases[k];
    KvStaticRxObject<KvGiPointCloudExtentsReceiver> receiver;
    for (const std::vector<P3>& batch : c.batches) {
      KvGiPointCloudComponents record;
      record.points = batch.empty() ? nullptr : batch.data();
      EXPECT_TRUE(receiver.addPoints(record, uint32_t(batch.size()), 0));
    }
    expectNear(receiver.extents.minPoint, c.lo);
    expectNear(receiver.extents.maxPoint, c.hi);
  }
}

TEST(KvGiPointCloudTest, TheTransformFilterMovesPointsAndTurnsNormalsIntoItsOwnArrays) {
  const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const double shifted[4][4] = {{1, 0, 0, 5}, {0, 1, 0, -2}, {0, 0, 1, 7}, {0, 0, 0, 1}};
  // A quarter turn about z, scaled by two, moved.
  const double turned[4][4] = {{0, -2, 0, 1}, {2, 0, 0, 2}, {0, 0, 2, 3}, {0, 0, 0, 1}};
  const double perspective[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.5, 1}};
  const double(*const matrices[])[4][4] = {&identity, &shifted, &turned, &perspective};

  const P3 points[] = {{1, 2, 3}, {-4, 0.5, 2}, {0, 0, 0}};
  const V3 normals[] = {{0, 0, 1}, {1, 1, 0}, {0.25, -1, 3}};
  const uint32_t transparencies[] = {7, 8, 9};
  for (const auto* m : matrices) {
    SCOPED_TRACE((*m)[0][1] * 100 + (*m)[0][3] * 10 + (*m)[3][2]);
    KvStaticRxObject<KvGiPointCloudXformFilter> filter;
    filter.transform = matrixOf(*m);
    for (bool withNormals : {true, false}) {
      KvGiPointCloudComponents record;
      record.points = points;
      record.normals = withNormals ? normals : nullptr;
      record.transparencies = transparencies;
      uint32_t count = 3;
      ASSERT_TRUE(filter.applyToPoints(record, count));
      EXPECT_EQ(count, 3u);
      EXPECT_EQ(record.transparencies, transparencies);
      ASSERT_NE(record.points, nullptr);
      EXPECT_NE(record.points, points) << "the filter's own array";
      for (int i = 0; i < 3; ++i) expectNear(record.points[i], mapPoint(*m, points[i]));
      if (!withNormals) {
        EXPECT_EQ(record.normals, nullptr);
        continue;
      }
      ASSERT_NE(record.normals, nullptr);
      EXPECT_NE(record.normals, normals);
      for (int i = 0; i < 3; ++i) {
        const V3 expected = mapVector(*m, normals[i]);
        EXPECT_NEAR(record.normals[i].x, expected.x, 1e-12);
        EXPECT_NEAR(record.normals[i].y, expected.y, 1e-12);
        EXPECT_NEAR(record.normals[i].z, expected.z, 1e-12);
      }
    }
  }
}

TEST(KvGiPointCloudTest, AnEmptyBatchLeavesNoArraysAndAnOddOneIsDropped) {
  KvStaticRxObject<KvGiPointCloudXformFilter> filter;
  const P3 point(1, 1, 1);
  const V3 normal(0, 0, 1);
  KvGiPointCloudComponents record;
  record.points = &point;
  record.normals = &normal;
  uint32_t count = 0;
  EXPECT_TRUE(filter.applyToPoints(record, count));
  EXPECT_EQ(record.points, nullptr);
  EXPECT_EQ(record.normals, nullptr);
  // Points promised but none given: nothing is read and the batch goes no further.
  KvGiPointCloudComponents missing;
  count = 4;
  EXPECT_FALSE(filter.applyToPoints(missing, count));
  EXPECT_EQ(missing.points, nullptr);
}

TEST(KvGiPointCloudTest, TheTransformFilterComposesTransformsAndBlocks) {
  KvStaticRxObject<KvGiPointCloudXformFilter> filter;
  filter.transform = KvGeMatrix3d::translationMatrix(V3(10, 0, 0));
  KvGeMatrix3d m;  // identity
  EXPECT_EQ(&filter.applyToTransform(m), &m);
  expectNear(P3(0, 0, 0).applyMatrix(m), P3(10, 0, 0));

  // The filter's transform acts after the one it is given.
  KvGeMatrix3d scale = KvGeMatrix3d::uniformScaleMatrix(2.0);
  filter.applyToTransform(scale);
  expectNear(P3(1, 1, 1).applyMatrix(scale), P3(12, 2, 2));

  KvGeBoundBlock3d block(P3(0, 0, 0), P3(1, 2, 3));
  EXPECT_TRUE(filter.filterBoundBlock(block));
  expectNear(block.lowerCorner(), P3(10, 0, 0));
  expectNear(block.upperCorner(), P3(11, 2, 3));
}

// Refuses every block it is asked about, and counts the questions.
struct Refusing : KvGiPointCloudFilter {
  mutable int asked = 0;
  bool applyToBoundBlock(KvGeBoundBlock3d&) const override {
    ++asked;
    return false;
  }
};

TEST(KvGiPointCloudTest, ABlockGoesThroughThePredecessorsFirstAndStopsAtARefusal) {
  KvSmartPtr<KvGiPointCloudXformFilter> first =
      KvRxObjectImpl<KvGiPointCloudXformFilter>::createObject();
  first->transform = KvGeMatrix3d::translationMatrix(V3(0, 0, 5));
  KvSmartPtr<KvGiPointCloudXformFilter> second =
      KvRxObjectImpl<KvGiPointCloudXformFilter>::createObject();
  second->transform = KvGeMatrix3d::uniformScaleMatrix(3.0);
  second->predecessor = first;
  KvGeBoundBlock3d block(P3(0, 0, 0), P3(1, 1, 1));
  ASSERT_TRUE(second->filterBoundBlock(block));
  // Moved first, then scaled: (0,0,5)-(1,1,6) times three.
  expectNear(block.lowerCorner(), P3(0, 0, 15));
  expectNear(block.upperCorner(), P3(3, 3, 18));

  KvSmartPtr<Refusing> refusing = KvRxObjectImpl<Refusing>::createObject();
  first->predecessor = refusing;
  KvGeBoundBlock3d other(P3(0, 0, 0), P3(1, 1, 1));
  EXPECT_FALSE(second->filterBoundBlock(other));
  EXPECT_EQ(refusing->asked, 1);
  // The filters after the refusal did nothing.
  expectNear(other.upperCorner(), P3(1, 1, 1));
  first->predecessor = nullptr;
}

TEST(KvGiPointCloudTest, TheReceiverAndFilterAreMadeByTheirClassesWhileTheModuleIsLoaded) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  KvRxObjectPtr receiver = KvGiPointCloudExtentsReceiver::staticClass()->newInstance();
  auto* extents = dynamic_cast<KvGiPointCloudExtentsReceiver*>(receiver.get());
  ASSERT_NE(extents, nullptr);
  EXPECT_EQ(receiver->referenceCount(), 1);
  EXPECT_TRUE(receiver->isKindOf(KvGiPointCloudReceiver::staticClass()));
  EXPECT_FALSE(extents->extents.isValidExtents());
  EXPECT_EQ(extents->filter.get(), nullptr);

  KvRxObjectPtr filter = KvGiPointCloudXformFilter::staticClass()->newInstance();
  auto* xform = dynamic_cast<KvGiPointCloudXformFilter*>(filter.get());
  ASSERT_NE(xform, nullptr);
  EXPECT_TRUE(filter->isKindOf(KvGiPointCloudFilter::staticClass()));
  EXPECT_EQ(xform->predecessor.get(), nullptr);
  const P3 p(3, 4, 5);
  KvGiPointCloudComponents record;
  record.points = &p;
  uint32_t count = 1;
  ASSERT_TRUE(xform->applyToPoints(record, count));
  expectNear(record.points[0], p);
}

}  // namespace kvgipointcloudtest
