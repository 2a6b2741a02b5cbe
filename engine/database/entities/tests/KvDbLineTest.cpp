#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvTestSupport.h"

namespace kvdblinetest {

namespace {

class LineTest : public KvDbEntitiesTest {
 protected:
  KvSmartPtr<KvDbLine> line(const KvGePoint3d& start, const KvGePoint3d& end,
                            double thickness = 0.0,
                            const KvGeVector3d& normal = KvGeVector3d(0, 0, 1)) {
    KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putStartPoint(start);
    l->putEndPoint(end);
    l->putThickness(thickness);
    l->putNormal(normal);
    return l;
  }
};

TEST_F(LineTest, AnswersCurveQueriesAlongTheSegment) {
  const auto l = line(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0));
  double end = 0;
  ASSERT_EQ(l->paramOfEnd(end), eOk);
  EXPECT_DOUBLE_EQ(end, 5.0);
  const struct {
    double param;
    KvResult result;
    KvGePoint3d point;
  } kPoints[] = {
      {2.5, eOk, {1.5, 2, 0}},
      {0, eOk, {0, 0, 0}},
      {5, eOk, {3, 4, 0}},
      {6, eInvalidInput, {3.6, 4.8, 0}},
      {-1, eInvalidInput, {-0.6, -0.8, 0}},
  };
  for (const auto& c : kPoints) {
    SCOPED_TRACE(c.param);
    KvGePoint3d p;
    EXPECT_EQ(l->pointFromParam(c.param, p), c.result);
    EXPECT_TRUE(p.isEqualTo(c.point));
  }
  const struct {
    KvGePoint3d point;
    KvResult result;
    double param;
  } kParams[] = {
      {{1.5, 2, 0}, eOk, 2.5},
      {{1.5, 2, 0.001}, eInvalidInput, 0},
      {{3 + 0.6e-10, 4 + 0.8e-10, 0}, eOk, 5},  // within the slack: clamped to the end
      {{3.6, 4.8, 0}, eInvalidInput, 0},
  };
  for (const auto& c : kParams) {
    double t = 0;
    EXPECT_EQ(l->paramFromPoint(c.point, t), c.result);
    if (c.result == eOk) {
      EXPECT_DOUBLE_EQ(t, c.param);
    }
  }
  KvGeVector3d d;
  ASSERT_EQ(l->firstDerivAtParam(1.0, d), eOk);
  EXPECT_TRUE(d.equalsComponentwiseByDefault(KvGeVector3d(3, 4, 0)));
  double dist = 0;
  EXPECT_EQ(l->distFromPoint(KvGePoint3d(1.5, 2, 0), dist), eOk);
  EXPECT_DOUBLE_EQ(dist, 2.5);
  bool closed = true;
  EXPECT_EQ(l->curveIsClosed(closed), eOk);
  EXPECT_FALSE(closed);
  ASSERT_EQ(l->reverseDirection(), eOk);
  EXPECT_EQ(l->fetchStartPoint(), KvGePoint3d(3, 4, 0));
  EXPECT_EQ(l->fetchEndPoint(), KvGePoint3d(0, 0, 0));
}

TEST_F(LineTest, ZeroLengthLineIsDegenerate) {
  const auto l = line(KvGePoint3d(1, 1, 1), KvGePoint3d(1, 1, 1));
  KvGePoint3d p;
  double t = 0;
  EXPECT_EQ(l->pointFromParam(0.0, p), eDegenerateGeometry);
  EXPECT_EQ(l->paramFromPoint(KvGePoint3d(1, 1, 1), t), eDegenerateGeometry);
  double end = -1;
  EXPECT_EQ(l->paramOfEnd(end), eOk);
  EXPECT_EQ(end, 0.0);
}

TEST_F(LineTest, PlanarPartScalesThicknessAndChecksNormals) {
  auto l = line(KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0), 1.5);
  ASSERT_EQ(l->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
  EXPECT_DOUBLE_EQ(l->fetchThickness(), 3.0);
  EXPECT_TRUE(l->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(l->fetchEndPoint(), KvGePoint3d(4, 0, 0));
  // A mirror in z keeps the thickness's magnitude with the normal turned over.
  KvGeMatrix3d mirror;
  mirror.entry[2][2] = -1.0;
  ASSERT_EQ(l->transformBy(mirror), eOk);
  EXPECT_DOUBLE_EQ(l->fetchThickness(), 3.0);
  EXPECT_TRUE(l->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));
  // A matrix that collapses the normal zeroes the thickness and keeps the normal.
  KvGeMatrix3d flatten;
  flatten.entry[2][2] = 0.0;
  ASSERT_EQ(l->transformBy(flatten), eOk);
  EXPECT_EQ(l->fetchThickness(), 0.0);
  EXPECT_TRUE(l->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, -1)));

  const struct {
    KvGeVector3d given;
    KvResult result;
    KvGeVector3d stored;
  } kNormals[] = {
      {{0, 0, 1e-11}, eInvalidInput, {0, 0, -1}},
      {{0, 0, 5}, eOk, {0, 0, 1}},
      {{3, 0, 4}, eOk, {0.6, 0, 0.8}},
      {{0, 0, 0}, eInvalidInput, {0.6, 0, 0.8}},
  };
  for (const auto& c : kNormals) {
    EXPECT_EQ(errorRaisedBy([&] { l->putNormal(c.given); }), c.result);
    EXPECT_TRUE(l->fetchNormal().equalsComponentwiseByDefault(c.stored));
  }
}

TEST_F(LineTest, DwgAbove21StoresPointsCompactly) {
  const struct {
    KvDb::DwgVersion version;
    KvGePoint3d start, end;
  } kCases[] = {
      {KvDb::kDwgAC1015, {1, 2, 0}, {4, 2, 0}},
      {KvDb::kDwgAC1018, {1, 2, 3}, {4, 2, 3}},
      {KvDb::kDwgAC1032, {1, 2, 0}, {1, 2, 7}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(line(c.start, c.end, 0.5).get());
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    KvStaticRxObject<KvDwgFileStream> in;
    const auto controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, c.version, controller.get());
    const bool zZero = c.start.z == 0 && c.end.z == 0;
    EXPECT_EQ(in.readBool(), zZero);
    EXPECT_EQ(in.readRawDouble(), c.start.x);
    EXPECT_EQ(in.readDoubleWithDefault(c.start.x), c.end.x);
    EXPECT_EQ(in.readRawDouble(), c.start.y);
    EXPECT_EQ(in.readDoubleWithDefault(c.start.y), c.end.y);
    if (!zZero) {
      EXPECT_EQ(in.readRawDouble(), c.start.z);
      EXPECT_EQ(in.readDoubleWithDefault(c.start.z), c.end.z);
    }
    EXPECT_EQ(in.readThickness(), 0.5);
    EXPECT_TRUE(in.readExtrusion().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  }
}

TEST_F(LineTest, DwgUpTo21StoresTwoFullPoints) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014}) {
    const KvDbObjectId id = add(line(KvGePoint3d(1, 2, 0), KvGePoint3d(4, 2, 0)).get());
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    KvStaticRxObject<KvDwgFileStream> in;
    const auto controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, version, controller.get());
    EXPECT_EQ(in.readPoint3d(), KvGePoint3d(1, 2, 0));
    EXPECT_EQ(in.readPoint3d(), KvGePoint3d(4, 2, 0));
    EXPECT_EQ(in.readThickness(), 0.0);
  }
}

TEST_F(LineTest, DxfWritesThicknessAndNormalOnlyWhenNotDefault) {
  const struct {
    double thickness;
    KvGeVector3d normal;
    bool has39, has210;
  } kCases[] = {
      {0, {0, 0, 1}, false, false},
      {2, {0, 0, 1}, true, false},
      {0, {0, 0, -1}, false, true},
      {1, {0, 1, 0}, true, true},
  };
  for (const auto& c : kCases) {
    const KvDbObjectId id =
        add(line(KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6), c.thickness, c.normal).get());
    const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbLine");
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(hasGroup(g, 39), c.has39);
    EXPECT_EQ(hasGroup(g, 210), c.has210);
    EXPECT_EQ(groupValue(g, 10), "1.0");
    EXPECT_EQ(groupValue(g, 31), "6.0");
    if (c.has210) {
      EXPECT_EQ(std::stod(groupValue(g, 230)), c.normal.z);
    }
  }
}

TEST_F(LineTest, ReleaseNineDxfKeepsOnlyXAndY) {
  const KvDbObjectId id =
      add(line(KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6), 0, KvGeVector3d(0, 0, -1)).get());
  const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
  EXPECT_TRUE(hasGroup(g, 10));
  EXPECT_TRUE(hasGroup(g, 21));
  EXPECT_FALSE(hasGroup(g, 30));
  EXPECT_FALSE(hasGroup(g, 31));
  EXPECT_FALSE(hasGroup(g, 210));
  const KvDbObjectId id12 =
      add(line(KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6), 0, KvGeVector3d(0, 0, -1)).get());
  const Groups g12 = dxfGroups(writeDxf(id12, KvDb::kDwgAC1009));
  EXPECT_EQ(groupValue(g12, 31), "6.0");
  EXPECT_EQ(groupValue(g12, 230), "-1.0");
}

// The oldest files hold 2D points: a height both ends share goes as the elevation, which their
// readers give back to both ends; ends at different heights have none to share.
TEST_F(LineTest, ReleaseNineDxfCarriesASharedHeightAsTheElevation) {
  const struct {
    KvGePoint3d start, end;
    const char* elevation;  // null: no group 38
  } kCases[] = {{{1, 2, 3}, {4, 5, 3}, "3.0"},
                {{1, 2, 0}, {4, 5, 0}, nullptr},
                {{1, 2, 3}, {4, 5, 6}, nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.end.z);
    const KvDbObjectId id = add(line(c.start, c.end, 0, KvGeVector3d(0, 0, 1)).get());
    const Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
    EXPECT_EQ(hasGroup(g, 38), c.elevation != nullptr);
    if (c.elevation) EXPECT_EQ(groupValue(g, 38), c.elevation);
  }
}

TEST_F(LineTest, ReleaseTwelveDxfElevationStandsInForMissingZ) {
  const struct {
    const char* groups;
    KvGePoint3d start, end;
  } kCases[] = {
      {" 38\n5.0\n 10\n1.0\n 20\n2.0\n 11\n3.0\n 21\n4.0\n", {1, 2, 5}, {3, 4, 5}},
      {" 38\n5.0\n 10\n1.0\n 20\n2.0\n 30\n9.0\n 11\n3.0\n 21\n4.0\n", {1, 2, 9}, {3, 4, 0}},
      {" 10\n1.0\n 20\n2.0\n 30\n9.0\n 11\n3.0\n 21\n4.0\n 31\n8.0\n", {1, 2, 9}, {3, 4, 8}},
  };
  for (const auto& c : kCases) {
    const std::string text = std::string("  0\nLINE\n  8\nWalls\n") + c.groups + "  0\nEOF\n";
    const auto l = KvDbLine::cast(loadDxf(database.get(), text, KvDb::kDwgAC1009).get());
    ASSERT_NE(l.get(), nullptr);
    EXPECT_EQ(l->fetchStartPoint(), c.start);
    EXPECT_EQ(l->fetchEndPoint(), c.end);
    EXPECT_EQ(l->layerObjectId(), drawing->walls);
  }
}

}  // namespace

}  // namespace kvdblinetest
