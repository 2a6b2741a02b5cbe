// The clip boundary of block references: its fields through DWG and DXF files and the in-memory
// copy, the order of its DXF groups, its boundary extents and the boundary it hands to drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSpatialIndex.h"
#include "KvError.h"
#include "KvGiClipBoundary.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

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

// What drawing receives: the transforms as they are unless they cannot place anything.
TEST_F(SpatialFilter, ClipBoundaryHandsOverOnlyUsableTransforms) {
  KvGeMatrix3d zeroColumn;
  zeroColumn.entry[0][1] = zeroColumn.entry[1][1] = zeroColumn.entry[2][1] = 0.0;
  KvGeMatrix3d parallel;  // the third column along the first
  parallel.entry[0][2] = 2.0;
  parallel.entry[2][2] = 0.0;
  const KvGeMatrix3d turned = KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1)) *
                              KvGeMatrix3d::translationMatrix({0, 0, -4});
  KvGeMatrix3d shifted;
  shifted.entry[0][3] = 9.0;
  const struct {
    const char* what;
    KvGeMatrix3d inverseBlock, clipSpace;
    KvGeMatrix3d handedInverseBlock, handedClipSpace;
  } cases[] = {
      {"both usable", shifted, turned, shifted, turned},
      {"zero column in the clip space", shifted, zeroColumn, shifted, KvGeMatrix3d()},
      {"parallel columns in the clip space", shifted, parallel, shifted, KvGeMatrix3d()},
      {"zero column in the block transform", zeroColumn, turned, KvGeMatrix3d(), turned},
      {"parallel columns in the block transform", parallel, turned, KvGeMatrix3d(), turned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addFilter(kFilters[1]);
    KvDbSpatialFilter::cast(id.openOrThrow(KvDb::openForWriting).get())
        ->putTransforms(c.inverseBlock, c.clipSpace);
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::cast(id.openOrThrow().get());
    KvGiClipBoundary boundary;
    bool enabled = true;
    filter->clipBoundary(boundary, enabled, false);
    EXPECT_TRUE(boundary.clipSpaceTransform.isEqualTo(c.handedClipSpace));
    EXPECT_TRUE(boundary.inverseBlockTransform.isEqualTo(c.handedInverseBlock));
    // The stored transforms stay as they were given.
    EXPECT_TRUE(filter->clipSpaceTransform().isEqualTo(c.clipSpace));
    EXPECT_EQ(boundary.origin, KvGePoint3d(1, 2, 3));
    EXPECT_EQ(boundary.backClipZ, -2.0);
  }
}

// An inverted filter hands drawing its outside polygon, here the one a file gave, never its
// boundary.
TEST_F(SpatialFilter, ClipBoundaryOfAnInvertedFilterIsItsOutsidePolygon) {
  const Groups head = {{0, "SPATIAL_FILTER"},
                       {100, "AcDbFilter"},
                       {100, "AcDbSpatialFilter"},
                       {70, "2"},
                       {10, "1"},
                       {20, "1"},
                       {10, "2"},
                       {20, "2"}};
  const Groups outside = {{170, "3"}, {12, "0"}, {22, "0"}, {12, "9"},
                          {22, "0"},  {12, "0"}, {22, "9"}};
  const struct {
    const char* what;
    bool inverted, withOutside;
    std::vector<KvGePoint2d> handed;
  } cases[] = {
      {"plain", false, false, {{1, 1}, {2, 2}}},
      {"plain with an outside polygon kept", false, true, {{1, 1}, {2, 2}}},
      {"inverted", true, true, {{0, 0}, {9, 0}, {0, 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Groups groups = head;
    groups.push_back({290, c.inverted ? "1" : "0"});
    if (c.withOutside) groups.insert(groups.end(), outside.begin(), outside.end());
    const KvDbObjectId id = database->addObject(KvDbSpatialFilter::createInstance().get());
    ASSERT_EQ(readDxfInto(id, dxfText(groups), KvDb::kDwgAC1032), eOk);
    KvGiClipBoundary boundary;
    bool enabled = false;
    KvDbSpatialFilter::cast(id.openOrThrow().get())->clipBoundary(boundary, enabled, false);
    ASSERT_EQ(boundary.points.length(), int32_t(c.handed.size()));
    for (size_t i = 0; i < c.handed.size(); ++i)
      EXPECT_TRUE(boundary.points[int32_t(i)].isEqualTo(c.handed[i])) << i;
    EXPECT_TRUE(enabled);
  }
}

// In a drawing that several threads share, every accessor waits for the filter's lock of the
// drawing's pool: they fill caches that drawing threads share.
TEST_F(SpatialFilter, AccessorsWaitForTheFiltersPoolLock) {
  const KvDbObjectId id = addFilter(kFilters[1]);
  const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::cast(id.openOrThrow().get());
  const struct {
    const char* what;
    std::function<void()> call;
  } kAccessors[] = {
      {"definition",
       [&] {
         KvArray<KvGePoint2d> points;
         KvGeVector3d normal;
         double elevation = 0, front = 0, back = 0;
         bool enabled = false;
         filter->definition(points, normal, elevation, front, back, enabled);
       }},
      {"enabled", [&] { filter->isEnabled(); }},
      {"inverted", [&] { filter->isInverted(); }},
      {"clip boundary",
       [&] {
         KvGiClipBoundary boundary;
         bool enabled = false;
         filter->clipBoundary(boundary, enabled, false);
       }},
      {"boundary extents", [&] { filter->boundaryExtents(); }},
      {"outside polygon", [&] { filter->invertedPolygon(); }},
  };
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  for (const auto& c : kAccessors) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> done{false};
    KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
    ASSERT_TRUE(pool);
    KvMutexPoolLock held(id.stub(), pool);
    ASSERT_TRUE(held.isLocked());
    std::thread caller([&] {
      c.call();
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    held.unlock();
    caller.join();
    EXPECT_TRUE(done.load());
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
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

TEST_F(SpatialFilter, RegistersItsClassAndStartsEnabledWithoutABoundary) {
  KvRxClass* c = KvDbSpatialFilter::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbSpatialFilter"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"SPATIAL_FILTER"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbFilter::staticClass());
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 20);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->customBits(), 0x180u);
  EXPECT_EQ(errorRaisedBy([] { KvDbSpatialFilter::registerClass(); }), eExtendedError);

  const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
  database->addObject(filter.get());
  const KvRxObjectPtr own(filter->extensionFor(KvDbSpatialFilter::staticClass()), kvAdopt);
  EXPECT_EQ(own.get(), filter.get());
  KvArray<KvGePoint2d> points;
  KvGeVector3d normal(1, 1, 1);
  double elevation = 7, front = 0, back = 0;
  bool enabled = false;
  filter->definition(points, normal, elevation, front, back, enabled);
  EXPECT_EQ(points.length(), 0);
  EXPECT_EQ(normal.x, 0.0);
  EXPECT_EQ(normal.y, 0.0);
  EXPECT_EQ(normal.z, 0.0);
  EXPECT_EQ(elevation, 0.0);
  EXPECT_EQ(front, 1e300);
  EXPECT_EQ(back, 1e300);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(filter->isEnabled());
  EXPECT_FALSE(filter->isInverted());
  EXPECT_TRUE(filter->clipSpaceTransform().isEqualTo(KvGeMatrix3d()));
  EXPECT_TRUE(filter->inverseBlockTransform().isEqualTo(KvGeMatrix3d()));
  KvGiClipBoundary boundary;
  EXPECT_EQ(errorRaisedBy([&] { filter->clipBoundary(boundary, enabled, false); }), eOk);
  EXPECT_FALSE(boundary.clipFront);
  EXPECT_FALSE(boundary.clipBack);
}

// The box of the clip points in the boundary's own plane; two points span their rectangle.
TEST_F(SpatialFilter, BoundaryExtentsSpanTheClipPoints) {
  const struct {
    const FilterCase& filter;
    KvGePoint2d low, high;
  } cases[] = {{kFilters[0], {-1, -2}, {3, 4}},
               {kFilters[1], {0, 0}, {5, 5}},
               {kFilters[2], {0, 0}, {2, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.name);
    const KvGeExtents3d box =
        KvDbSpatialFilter::cast(addFilter(c.filter).openOrThrow().get())->boundaryExtents();
    EXPECT_EQ(box.minPoint.x, c.low.x);
    EXPECT_EQ(box.minPoint.y, c.low.y);
    EXPECT_EQ(box.maxPoint.x, c.high.x);
    EXPECT_EQ(box.maxPoint.y, c.high.y);
  }
}

// Point groups must fall within the count announced before them, clip points and outside
// polygon alike.
TEST_F(SpatialFilter, DxfPointsOutsideTheirCountAreRefused) {
  const Groups head = {{0, "SPATIAL_FILTER"}, {100, "AcDbFilter"}, {100, "AcDbSpatialFilter"}};
  const struct {
    const char* what;
    Groups groups;
    KvResult error;
  } cases[] = {
      {"a clip point before its count", {{10, "0"}, {20, "0"}, {70, "1"}}, eInvalidIndex},
      {"an outside point before its count",
       {{70, "2"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}, {12, "0"}, {22, "0"}},
       eInvalidIndex},
      {"an outside point beyond its count",
       {{70, "1"}, {10, "0"}, {20, "0"}, {170, "1"}, {12, "0"}, {22, "0"}, {12, "1"}, {22, "1"}},
       eInvalidIndex},
      {"every point within its count",
       {{70, "1"}, {10, "0"}, {20, "0"}, {170, "1"}, {12, "0"}, {22, "0"}},
       eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Groups groups = head;
    groups.insert(groups.end(), c.groups.begin(), c.groups.end());
    const KvDbObjectId read = database->addObject(KvDbSpatialFilter::createInstance().get());
    EXPECT_EQ(errorRaisedBy([&] { readDxfInto(read, dxfText(groups), KvDb::kDwgAC1032); }),
              c.error);
  }
}

// A copy carries the outside polygon of an inverted filter with its flag, in both forms.
TEST_F(SpatialFilter, CopiesCarryTheOutsidePolygon) {
  const Groups groups = {{0, "SPATIAL_FILTER"},
                         {100, "AcDbFilter"},
                         {100, "AcDbSpatialFilter"},
                         {70, "2"},
                         {10, "1"},
                         {20, "1"},
                         {10, "2"},
                         {20, "2"},
                         {290, "1"},
                         {170, "3"},
                         {12, "0"},
                         {22, "0"},
                         {12, "9"},
                         {22, "0"},
                         {12, "0"},
                         {22, "9"}};
  const KvDbObjectId id = database->addObject(KvDbSpatialFilter::createInstance().get());
  ASSERT_EQ(readDxfInto(id, dxfText(groups), KvDb::kDwgAC1032), eOk);
  const std::vector<KvGePoint2d> outside = {{0, 0}, {9, 0}, {0, 9}};
  const KvDbObjectId copy = copyThroughDwg(id, KvDbSpatialFilter::staticClass());
  const KvDbSpatialFilterPtr copied = KvDbSpatialFilter::cast(copy.openOrThrow().get());
  EXPECT_TRUE(copied->isInverted());
  const KvArray<KvGePoint2d> polygon = copied->invertedPolygon();
  ASSERT_EQ(polygon.length(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(polygon[i].isEqualTo(outside[size_t(i)])) << i;

  const KvResBufPtr chain =
      kvdbObjectToResBufChain(KvDbSpatialFilter::cast(id.openOrThrow().get()).get(), KvString());
  bool flag = false;
  int32_t count = -1;
  std::vector<KvGePoint2d> points;
  for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
    if (b->groupCode() == 290) flag = b->boolValue();
    if (b->groupCode() == 170) count = b->int16Value();
    if (b->groupCode() == 12) points.emplace_back(b->point3dValue().x, b->point3dValue().y);
  }
  EXPECT_TRUE(flag);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(points.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(points[i].isEqualTo(outside[i])) << i;
}

// An inverted filter before and after a save of an older version: the file holds the outside
// polygon as the boundary, the record the inverted boundary, and the load turns it back.
TEST_F(SpatialFilter, InvertedFiltersTravelThroughFilesAsTheirOutsidePolygon) {
  KvTestHostAppServices host;
  auto* const ownHost = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  const std::vector<KvGePoint2d> boundary = {{1, 1}, {2, 2}};
  const std::vector<KvGePoint2d> outside = {{0, 0}, {9, 0}, {0, 9}};
  const auto samePoints = [](const KvArray<KvGePoint2d>& got,
                             const std::vector<KvGePoint2d>& expected) {
    if (got.length() != int32_t(expected.size())) return false;
    for (size_t i = 0; i < expected.size(); ++i)
      if (!got[int32_t(i)].isEqualTo(expected[i])) return false;
    return true;
  };
  const auto newFilter = [&](bool inverted) {
    const Groups groups = {{0, "SPATIAL_FILTER"},
                           {100, "AcDbFilter"},
                           {100, "AcDbSpatialFilter"},
                           {70, "2"},
                           {10, "1"},
                           {20, "1"},
                           {10, "2"},
                           {20, "2"},
                           {290, inverted ? "1" : "0"},
                           {170, "3"},
                           {12, "0"},
                           {22, "0"},
                           {12, "9"},
                           {22, "0"},
                           {12, "0"},
                           {22, "9"}};
    const KvDbObjectId id = database->addObject(KvDbSpatialFilter::createInstance().get());
    EXPECT_EQ(readDxfInto(id, dxfText(groups), KvDb::kDwgAC1032), eOk);
    return id;
  };
  const auto pointsOf = [](const KvDbSpatialFilter& f) {
    KvArray<KvGePoint2d> points;
    KvGeVector3d normal;
    double elevation = 0, front = 0, back = 0;
    bool enabled = false;
    f.definition(points, normal, elevation, front, back, enabled);
    return points;
  };
  const struct {
    const char* what;
    bool inverted, roundTrip;
    KvDb::DwgVersion version;
    bool converted;
  } cases[] = {
      {"inverted, 2004", true, true, KvDb::kDwgAC1018, true},
      {"inverted, 2018", true, true, KvDb::kDwgAC1032, true},
      {"inverted, Release 12", true, true, KvDb::kDwgAC1009, false},
      {"inverted without round trip", true, false, KvDb::kDwgAC1018, false},
      {"not inverted", false, true, KvDb::kDwgAC1018, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = newFilter(c.inverted);
    {
      const auto f = KvDbSpatialFilter::cast(id.openOrThrow(KvDb::openForWriting).get());
      KvDbObjectImpl::of(f.get())->downgradeForSave(f.get(), 0, c.version);
      EXPECT_TRUE(samePoints(pointsOf(*f), c.converted ? outside : boundary));
      EXPECT_EQ(f->extensionDictionaryId().isNull(), !c.converted);
    }
    if (!c.converted) continue;
    // A load of what was written restores the inverted boundary and drops the record.
    const auto f = KvDbSpatialFilter::cast(id.openOrThrow(KvDb::openForWriting).get());
    f->putInverted(false);
    KvDbObjectImpl::of(f.get())->upgradeAfterLoad(f.get(), 0, c.version);
    EXPECT_TRUE(f->isInverted());
    EXPECT_TRUE(samePoints(pointsOf(*f), boundary));
    EXPECT_TRUE(samePoints(f->invertedPolygon(), outside));
    EXPECT_TRUE(f->extensionDictionaryId().isNull());
  }

  // Another program changed the boundary: the load keeps it, not inverted, and drops the record.
  host.assignSAVEROUNDTRIP(true);
  const KvDbObjectId id = newFilter(true);
  const auto f = KvDbSpatialFilter::cast(id.openOrThrow(KvDb::openForWriting).get());
  KvDbObjectImpl::of(f.get())->downgradeForSave(f.get(), 0, KvDb::kDwgAC1018);
  KvArray<KvGePoint2d> changed;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(8, 0), KvGePoint2d(0, 8)})
    changed.pushBack(p);
  f->putDefinition(changed, KvGeVector3d(0, 0, 1), KvGePoint3d(), nullptr, nullptr, true);
  f->putInverted(false);
  KvDbObjectImpl::of(f.get())->upgradeAfterLoad(f.get(), 0, KvDb::kDwgAC1018);
  EXPECT_FALSE(f->isInverted());
  EXPECT_TRUE(samePoints(pointsOf(*f), {{0, 0}, {8, 0}, {0, 8}}));
  EXPECT_TRUE(f->extensionDictionaryId().isNull());
  database->databaseImpl()->hostServices_ = ownHost;
}

}  // namespace

}  // namespace kvdbspatialfiltertest
