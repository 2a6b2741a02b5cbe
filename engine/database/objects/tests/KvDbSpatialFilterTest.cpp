// The clip boundary of block references: its fields through DWG and DXF files and the in-memory
// copy, the order of its DXF groups, its boundary extents and the boundary it hands to drawing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KvDbObjectsFilingTest.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSpatialIndex.h"
#include "KvError.h"
#include "KvGiClipBoundary.h"
#include "KvTestSupport.h"

namespace kvdbspatialfiltertest {

namespace {

struct FilterCase {
  const char* name;
  std::vector<KvGePoint2d> points;
  std::optional<double> front, back;
  bool enabled;
  // Boundary extents: low and high z.
  double lowZ, highZ;
};

const FilterCase kFilters[] = {
    {"rectangle", {{-1, -2}, {3, 4}}, std::nullopt, std::nullopt, true, -1e300, 1e300},
    {"planes", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, 5.0, -2.0, false, -2.0, 5.0},
    {"front only", {{0, 0}, {1, 1}, {2, 0}}, 7.5, std::nullopt, true, -1e300, 7.5},
};

class SpatialFilter : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addFilter(const FilterCase& c) {
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
    const KvDbObjectId id = database->addObject(filter.get());
    KvArray<KvGePoint2d> points;
    for (const KvGePoint2d& p : c.points)
      points.pushBack(p);
    filter->putDefinition(points, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 2, 3),
                          c.front ? &*c.front : nullptr, c.back ? &*c.back : nullptr, c.enabled);
    filter->putTransforms(KvGeMatrix3d::translationMatrix({-10, -20, 0}),
                          KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1)) *
                              KvGeMatrix3d::translationMatrix({0, 0, -4}));
    return id;
  }
  static void expectSame(const FilterCase& c, KvDbObjectId id) {
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::cast(id.openOrThrow().get());
    KvArray<KvGePoint2d> points;
    KvGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = false;
    filter->definition(points, normal, elevation, front, back, enabled);
    ASSERT_EQ(points.length(), int32_t(c.points.size()));
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_TRUE(points[int32_t(i)].isEqualTo(c.points[i])) << i;
    EXPECT_EQ(normal.z, 1.0);
    EXPECT_EQ(normal.x, 0.0);
    EXPECT_NEAR(elevation, 4.0, 1e-12);
    EXPECT_EQ(front, c.front.value_or(1e300));
    EXPECT_EQ(back, c.back.value_or(1e300));
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_TRUE(
        filter->inverseBlockTransform().isEqualTo(KvGeMatrix3d::translationMatrix({-10, -20, 0})));
    // Both matrices whole, whichever 40 groups the clipping planes put before them.
    EXPECT_TRUE(filter->clipSpaceTransform().isEqualTo(
        KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1)) *
        KvGeMatrix3d::translationMatrix({0, 0, -4})));
    const KvGeExtents3d box = filter->boundaryExtents();
    EXPECT_EQ(box.minPoint.z, c.lowZ);
    EXPECT_EQ(box.maxPoint.z, c.highZ);
  }
};

TEST_F(SpatialFilter, EveryFieldComesBackThroughDwgAndDxf) {
  for (const FilterCase& c : kFilters) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addFilter(c);
    expectSame(c, id);
    // Block iteration through the filter goes through the spatial index.
    ASSERT_NE(KvDbSpatialIndex::staticClass(), nullptr);
    EXPECT_EQ(KvDbSpatialFilter::cast(id.openOrThrow().get())->indexClass(),
              KvDbSpatialIndex::staticClass());
    for (KvDb::DwgVersion version : dwgVersions()) {
      SCOPED_TRACE(int(version));
      expectSame(c, readDwg(KvDbSpatialFilter::staticClass(), writeDwg(id, version), version));
      const KvDbObjectId read = database->addObject(KvDbSpatialFilter::createInstance().get());
      ASSERT_EQ(readDxfInto(read, writeDxf(id, version), version), eOk);
      expectSame(c, read);
    }
    const KvSmartPtr<KvDbObject> binary =
        loadDxf(writeDxf(id, KvDb::kDwgAC1032, true), KvDb::kDwgAC1032, true,
                KvDbSpatialFilter::staticClass());
    ASSERT_TRUE(KvDbSpatialFilter::query(binary.get()));
    expectSame(c, binary->id());
  }
}

TEST_F(SpatialFilter, InvertedTravelsOnlyThroughTheInMemoryCopy) {
  const KvDbObjectId id = addFilter(kFilters[0]);
  KvDbSpatialFilter::cast(id.openOrThrow(KvDb::openForWriting).get())->putInverted(true);
  EXPECT_TRUE(KvDbSpatialFilter::cast(
                  copyThroughDwg(id, KvDbSpatialFilter::staticClass()).openOrThrow().get())
                  ->isInverted());
  const KvDbObjectId fromFile =
      readDwg(KvDbSpatialFilter::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_FALSE(KvDbSpatialFilter::cast(fromFile.openOrThrow().get())->isInverted());
  for (const auto& [code, value] : dxfGroups(writeDxf(id, KvDb::kDwgAC1032)))
    EXPECT_NE(code, 290);
}

TEST_F(SpatialFilter, DxfGroupsFollowTheClippingPlanes) {
  const struct {
    const FilterCase& filter;
    std::vector<int> head;  // the groups after the subclass marker, up to the transforms
  } kCases[] = {
      {kFilters[0], {70, 10, 10, 210, 11, 71, 72, 73, 40}},
      {kFilters[1], {70, 10, 10, 10, 10, 210, 11, 71, 72, 40, 73, 41, 40}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.filter.name);
    const Groups groups = subclassGroups(dxfGroups(writeDxf(addFilter(c.filter), KvDb::kDwgAC1032)),
                                         "AcDbSpatialFilter");
    // The leading group of every value (10 stands for 10/20, 210 for 210/220/230, ...).
    std::vector<int> codes;
    size_t i = 1;
    for (; i < groups.size() && codes.size() < c.head.size(); ++i) {
      const int code = groups[i].first;
      if ((code >= 20 && code < 40) || (code >= 220 && code < 240)) continue;
      codes.push_back(code);
    }
    EXPECT_EQ(codes, c.head);
    // Both transforms, three rows of four values each.
    size_t forties = 1;
    for (; i < groups.size() && groups[i].first == 40; ++i)
      ++forties;
    EXPECT_EQ(forties, 24u);
  }
  // A point beyond the count is refused.
  const KvDbObjectId read = database->addObject(KvDbSpatialFilter::createInstance().get());
  const Groups bad = {{0, "SPATIAL_FILTER"},
                      {100, "AcDbFilter"},
                      {100, "AcDbSpatialFilter"},
                      {70, "1"},
                      {10, "0"},
                      {20, "0"},
                      {10, "1"},
                      {20, "1"}};
  EXPECT_EQ(errorRaisedBy([&] { readDxfInto(read, dxfText(bad), KvDb::kDwgAC1032); }),
            eInvalidIndex);
}

TEST_F(SpatialFilter, TheBoundaryFrameFollowsXclipframe) {
  const KvDbObjectId id = addFilter(kFilters[1]);
  const struct {
    int16_t frame;
    bool plotting, drawn;
  } kCases[] = {{0, false, false}, {1, false, true}, {1, true, true},
                {2, false, true},  {2, true, false}, {0, true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.frame * 2 + int(c.plotting));
    database->assignXCLIPFRAME(c.frame);
    KvGiClipBoundary boundary;
    bool enabled = true;
    KvDbSpatialFilter::cast(id.openOrThrow().get())->clipBoundary(boundary, enabled, c.plotting);
    EXPECT_EQ(boundary.drawBoundary, c.drawn);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(boundary.points.length(), 4);
    EXPECT_TRUE(boundary.clipFront && boundary.clipBack);
    EXPECT_EQ(boundary.frontClipZ, 5.0);
  }
  // Fewer than two points have no extents.
  const KvDbObjectId lone = addFilter({"lone", {{1, 1}}, std::nullopt, std::nullopt, true, 0, 0});
  EXPECT_EQ(
      errorRaisedBy([&] { KvDbSpatialFilter::cast(lone.openOrThrow().get())->boundaryExtents(); }),
      eNotInitializedYet);
}

}  // namespace

}  // namespace kvdbspatialfiltertest
