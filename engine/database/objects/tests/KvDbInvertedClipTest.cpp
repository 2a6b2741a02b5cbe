// Inverted clip boundaries: the outside polygon with its slit, and the round-trip record that
// carries the inverted boundary through files of versions without it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvDbExtensionRecords.h"
#include "KvDbInvertedClip.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbXrecord.h"
#include "KvGePolygonClip.h"
#include "KvResBuf.h"

namespace kvdbinvertedcliptest {

namespace {

KvArray<KvGePoint2d> points(std::initializer_list<KvGePoint2d> list) {
  KvArray<KvGePoint2d> out;
  for (const KvGePoint2d& p : list)
    out.pushBack(p);
  return out;
}

double area(const KvArray<KvGePoint2d>& p) {
  double twice = 0;
  for (int32_t i = 0; i < p.length(); ++i)
    twice += p[i].x * p[(i + 1) % p.length()].y - p[i].y * p[(i + 1) % p.length()].x;
  return std::fabs(twice) / 2;
}

bool holds(const KvArray<KvGePoint2d>& polygon, const KvGePoint2d& p) {
  for (const KvGePoint2d& q : polygon)
    if (q.distanceTo(p) <= 1e-10) return true;
  return false;
}

TEST(InvertedClipPolygon, BoundaryOfNPointsGivesNPlusSevenAroundTheRectangle) {
  const struct {
    const char* name;
    KvArray<KvGePoint2d> boundary;
    int32_t points;     // n + 7, a rectangle of two corners counting 4
    double inner;       // the boundary's area
  } kCases[] = {
      {"two corners", points({{2, 3}, {5, 6}}), 11, 9},
      {"corners given upper right first", points({{5, 6}, {2, 3}}), 11, 9},
      {"triangle", points({{3, 3}, {7, 3}, {5, 7}}), 10, 8},
      {"pentagon near the left", points({{1, 4}, {3, 2}, {6, 3}, {6, 6}, {3, 7}}), 12, 0},
  };
  const KvGePoint2d low(0, 0), high(10, 10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGePoint2d> polygon;
    ASSERT_TRUE(kvdbInvertedClipPolygon(c.boundary, low, high, polygon));
    EXPECT_EQ(polygon.length(), c.points);
    for (const KvGePoint2d& corner :
         {KvGePoint2d(0, 0), KvGePoint2d(0, 10), KvGePoint2d(10, 10), KvGePoint2d(10, 0)})
      EXPECT_TRUE(holds(polygon, corner));
    for (const KvGePoint2d& p : c.boundary)
      if (c.boundary.length() > 2) EXPECT_TRUE(holds(polygon, p));
    EXPECT_FALSE(kvgePolygonSelfIntersects2d(polygon.data(), polygon.length(), 1e-10));
    // The inside is the rectangle less the boundary (the slit takes next to nothing).
    const double inner = c.inner > 0 ? c.inner : area(c.boundary);
    EXPECT_NEAR(area(polygon), 100 - inner, 1e-3);
    // The slit's two sides leave the rectangle at two points of one side.
    int32_t onSide = 0;
    for (int32_t i = 0; i < polygon.length(); ++i) {
      const KvGePoint2d& p = polygon[i];
      const bool corner = (p.x == 0 || p.x == 10) && (p.y == 0 || p.y == 10);
      if (!corner && (p.x == 0 || p.x == 10 || p.y == 0 || p.y == 10)) ++onSide;
    }
    EXPECT_EQ(onSide, 2);
  }
}

// The slit leaves the rectangle between the foot and the foot moved by 0.00004 along the side.
TEST(InvertedClipPolygon, FootAndItsShiftedCopyLieOneOffsetApart) {
  KvArray<KvGePoint2d> polygon;
  ASSERT_TRUE(kvdbInvertedClipPolygon(points({{2, 3}, {5, 6}}), {0, 0}, {10, 10}, polygon));
  std::vector<KvGePoint2d> feet;
  for (const KvGePoint2d& p : polygon)
    if (p.x == 0 && p.y != 0 && p.y != 10) feet.push_back(p);
  ASSERT_EQ(feet.size(), 2u);
  EXPECT_NEAR(feet[0].distanceTo(feet[1]), kvdbInvertedClipSlitHalfWidth, 1e-12);
}

class InvertedClipRecord : public KvDbObjectsFilingTest {
 protected:
  KvSmartPtr<KvDbObject> holder() {
    const KvSmartPtr<KvDbObject> object =
        KvDbObject::cast(KvDbXrecord::staticClass()->newInstance().get());
    database->addObject(object.get());
    return object;
  }
};

TEST_F(InvertedClipRecord, RestoresTheBoundaryOnlyWhenTheFileKeptTheOutsidePolygon) {
  const KvArray<KvGePoint2d> inverted = points({{2, 3}, {5, 6}});
  KvArray<KvGePoint2d> outside;
  ASSERT_TRUE(kvdbInvertedClipPolygon(inverted, {0, 0}, {10, 10}, outside));
  KvArray<KvGePoint2d> edited = outside;
  edited.writableAt(0) = KvGePoint2d(2.5, 3);
  KvArray<KvGePoint2d> longer = outside;
  longer.pushBack(KvGePoint2d(1, 1));
  const struct {
    const char* name;
    const KvArray<KvGePoint2d>* stored;
    bool restored;
  } kCases[] = {
      {"as written", &outside, true},
      {"boundary edited elsewhere", &edited, false},
      {"more points in the file", &longer, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbObject> object = holder();
    ASSERT_TRUE(kvdbSaveInvertedClipRoundTrip(object.get(), KvDb::kDwgAC1018, inverted, outside));
    EXPECT_FALSE(object->extensionDictionaryId().isNull());
    KvArray<KvGePoint2d> back;
    EXPECT_EQ(kvdbRestoreInvertedClipRoundTrip(object.get(), *c.stored, back), c.restored);
    if (c.restored) {
      ASSERT_EQ(back.length(), 2);
      EXPECT_TRUE(back[0].isEqualTo(inverted[0]) && back[1].isEqualTo(inverted[1]));
    }
    // The record goes in every case, and the dictionary it leaves empty with it.
    EXPECT_TRUE(object->extensionDictionaryId().isNull());
    EXPECT_FALSE(kvdbRestoreInvertedClipRoundTrip(object.get(), *c.stored, back));
  }
}

TEST_F(InvertedClipRecord, RecordWithoutCompareSectionRestoresUnlessRequired) {
  for (const KvDbInvertedClipCompare compare :
       {KvDbInvertedClipCompare::kOptional, KvDbInvertedClipCompare::kRequired}) {
    const KvSmartPtr<KvDbObject> object = holder();
    const KvSmartPtr<KvDbXrecord> record =
        object->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    const KvResBufPtr chain = KvResBuf::createWithString(102, u"ACAD_INVERTEDCLIP_ROUNDTRIP");
    chain->linkNext(KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 0)).get())
        ->linkNext(KvResBuf::createWithPoint3d(10, KvGePoint3d(3, 4, 0)).get());
    record->storeResBufChain(chain.get(), database.get());
    KvArray<KvGePoint2d> back;
    const bool restored =
        kvdbRestoreInvertedClipRoundTrip(object.get(), points({{0, 0}}), back, compare);
    EXPECT_EQ(restored, compare == KvDbInvertedClipCompare::kOptional);
    EXPECT_EQ(back.length(), restored ? 2 : 0);
  }
}

TEST_F(InvertedClipRecord, TooFewPointsWriteNothing) {
  const KvSmartPtr<KvDbObject> object = holder();
  EXPECT_FALSE(kvdbSaveInvertedClipRoundTrip(object.get(), KvDb::kDwgAC1018, points({{1, 1}}),
                                             points({{0, 0}, {1, 0}, {1, 1}})));
  EXPECT_FALSE(kvdbSaveInvertedClipRoundTrip(object.get(), KvDb::kDwgAC1018,
                                             points({{1, 1}, {2, 2}}), points({{0, 0}, {1, 0}})));
  EXPECT_TRUE(object->extensionDictionaryId().isNull());
}

// Records that do not start with their marker, or name no inverted boundary, restore nothing,
// and go all the same.
TEST_F(InvertedClipRecord, RecordsWithoutAMarkerOrABoundaryRestoreNothing) {
  const KvArray<KvGePoint2d> stored = points({{0, 0}, {4, 0}, {0, 4}});
  const struct {
    const char* name;
    const char16_t* marker;
    bool boundary;
    bool restored;
  } kCases[] = {
      {"well formed", u"ACAD_INVERTEDCLIP_ROUNDTRIP", true, true},
      {"another marker", u"ACAD_OTHER_ROUNDTRIP", true, false},
      {"no boundary points", u"ACAD_INVERTEDCLIP_ROUNDTRIP", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbObject> object = holder();
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, c.marker));
    if (c.boundary) {
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 1, 0)));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d(2, 2, 0)));
    }
    tail = kvdbAppendItem(head, tail,
                          KvResBuf::createWithString(102, u"ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE"));
    for (const KvGePoint2d& p : stored)
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d(p.x, p.y, 0)));
    object->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1)
        ->storeResBufChain(head.get(), database.get());
    KvArray<KvGePoint2d> back;
    EXPECT_EQ(kvdbRestoreInvertedClipRoundTrip(object.get(), stored, back), c.restored);
    EXPECT_EQ(back.length(), c.restored ? 2 : 0);
    EXPECT_TRUE(object->extensionDictionaryId().isNull());
  }
}

}  // namespace

}  // namespace kvdbinvertedcliptest
