#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbRegAppTable.h"
#include "KvDbSpline.h"
#include "KvDbSplineKnotRepair.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbsplinetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

KvArray<P> points(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

KvArray<double> values(std::initializer_list<double> list) {
  KvArray<double> a;
  for (double v : list)
    a.append(v);
  return a;
}

// The SPLINE record of ASCII DXF with the given spline groups.
std::string record(const std::string& groups) {
  return "  0\nSPLINE\n100\nAcDbEntity\n  8\n0\n100\nAcDbSpline\n" + groups + "  0\nEOF\n";
}

// A cubic control-point spline in the plane z = 0 over four points.
const char* const kPlanarControl =
    " 70\n8\n 71\n3\n 72\n8\n 73\n4\n 74\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n1\n 40\n1\n"
    " 40\n1\n 40\n1\n 10\n0\n 20\n0\n 30\n0\n 10\n1\n 20\n2\n 30\n0\n 10\n3\n 20\n2\n 30\n0\n"
    " 10\n4\n 20\n0\n 30\n0\n";

class SplineTest : public KvDbEntitiesTest {
 protected:
  // The application and block tables, so that extended data of new applications is kept and filed.
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
    ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  }
  KvSmartPtr<KvDbSpline> loadSpline(const std::string& groups,
                                    KvDb::DwgVersion version = KvDb::kDwgAC1015) {
    return KvDbSpline::cast(loadDxf(database.get(), record(groups), version).get());
  }
  // A spline with a control point at each of the given points (degree 3, clamped, uniform).
  static KvSmartPtr<KvDbSpline> controlSpline(const KvArray<P>& cps) {
    KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
    KvArray<double> knots = values({0, 0, 0, 0});
    for (int32_t i = 1; i <= cps.length() - 4; ++i)
      knots.append(i);
    for (int i = 0; i < 4; ++i)
      knots.append(cps.length() - 3);
    s->setNurbsData(3, false, false, false, cps, knots, KvArray<double>(), 1e-10, 1e-9);
    return s;
  }
  static KvSmartPtr<KvDbSpline> fitSpline(const KvArray<P>& fit) {
    KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
    s->setFitData(fit, 3, 1e-10, V(1, 0, 0), V(0, 1, 0));
    return s;
  }
  // The first values of the spline's DWG record after the common entity fields.
  std::vector<int32_t> leadingInts(KvDbObjectId id, KvDb::DwgVersion version, int count) {
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    KvStaticRxObject<KvDwgFileStream> in;
    skipCommonFields(in, id, bytes, version, controller.get());
    std::vector<int32_t> ints;
    for (int i = 0; i < count; ++i)
      ints.push_back(in.readInt32());
    return ints;
  }
  static KvResBufPtr xData(KvDbObjectId id, const char16_t* app) {
    return id.openOrThrow()->xDataFor(KvString(app));
  }
  static std::vector<int> int16Items(const KvResBufPtr& chain) {
    std::vector<int> items;
    for (KvResBufPtr at = chain ? chain->nextInChain() : KvResBufPtr(); at; at = at->nextInChain())
      items.push_back(at->int16Value());
    return items;
  }
};

TEST_F(SplineTest, NewSplineIsAFitCurveAlongTheXAxis) {
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
  EXPECT_EQ(s->splineType(), KvDbSpline::kFitPoints);
  ASSERT_EQ(s->numFitPoints(), 2);
  EXPECT_EQ(s->fitPointAt(1), P(1, 0, 0));
  EXPECT_EQ(s->degree(), 3);
  EXPECT_TRUE(s->isPlanar());
  KvGePoint3d end;
  ASSERT_EQ(s->pointOfEnd(end), eOk);
  EXPECT_EQ(end, P(1, 0, 0));
}

TEST_F(SplineTest, DwgRecordCarriesTheScenarioOfItsVersion) {
  const KvDbObjectId fit = add(fitSpline(points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}})).get());
  const KvDbObjectId control =
      add(controlSpline(points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}})).get());
  const struct {
    KvDbObjectId id;
    KvDb::DwgVersion version;
    std::vector<int32_t> leading;  // scenario, [flags, parameterisation,] degree
  } kCases[] = {
      {fit, KvDb::kDwgAC1015, {2, 3}},       {fit, KvDb::kDwgAC1024, {2, 3}},
      {fit, KvDb::kDwgAC1027, {1, 9, 0, 3}}, {fit, KvDb::kDwgAC1032, {1, 9, 0, 3}},
      {control, KvDb::kDwgAC1024, {1, 3}},   {control, KvDb::kDwgAC1027, {1, 0, 15, 3}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    EXPECT_EQ(leadingInts(c.id, c.version, int(c.leading.size())), c.leading);
  }
}

TEST_F(SplineTest, SquareRootChordSurvivesAnOlderDwgThroughExtendedData) {
  // Type fit points with square-root chord knots: DXF holds the control data only.
  const KvSmartPtr<KvDbSpline> loaded =
      loadSpline(std::string(kPlanarControl).replace(0, 6, " 70\n1096\n"));
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_EQ(loaded->splineType(), KvDbSpline::kFitPoints);
  EXPECT_EQ(loaded->knotParameterization(), 1);
  EXPECT_EQ(loaded->numFitPoints(), 2);
  const KvDbObjectId id = loaded->id();
  const KvDb::DwgVersion version = KvDb::kDwgAC1024;
  {
    const KvSmartPtr<KvDbObject> s = id.openOrThrow(KvDb::openForWriting);
    KvDbEntityImpl::of(KvDbEntity::cast(s.get()).get())->downgradeForSave(s.get(), 0, version);
  }
  EXPECT_EQ(int16Items(xData(id, u"ACAD_SPLINE_DATA")), (std::vector<int>{100, 0, 101, 0, 102, 1}));
  EXPECT_EQ(xData(id, u"ACAD_SPLINE_DATA2").get(), nullptr);
  EXPECT_EQ(leadingInts(id, version, 1), std::vector<int32_t>{1});

  const KvDbObjectId back = readDwg(KvDbSpline::staticClass(), writeDwg(id, version), version);
  {
    // Read as the record holds it: control points, and no knot parameterisation of its own.
    const KvSmartPtr<KvDbSpline> read =
        KvDbSpline::cast(back.openOrThrow(KvDb::openForWriting).get());
    EXPECT_EQ(read->splineType(), KvDbSpline::kControlPoints);
    EXPECT_EQ(read->knotParameterization(), 15);
    // The stand-in application table of the test drawing does not travel through the record's
    // handles, so the extended data is carried over as a file would hold it.
    read->setXData(xData(id, u"ACAD_SPLINE_DATA").get());
  }
  {
    const KvSmartPtr<KvDbObject> o = back.openOrThrow(KvDb::openForWriting);
    KvDbEntityImpl::of(KvDbEntity::cast(o.get()).get())->upgradeAfterLoad(o.get(), 0, version);
  }
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::cast(back.openOrThrow().get());
  EXPECT_EQ(s->splineType(), KvDbSpline::kFitPoints);
  EXPECT_EQ(s->knotParameterization(), 1);
  EXPECT_EQ(s->numFitPoints(), 2);
  EXPECT_EQ(xData(back, u"ACAD_SPLINE_DATA").get(), nullptr);

  // A chord fit spline is written with its fit data and needs no record.
  const KvDbObjectId chord = add(fitSpline(points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}})).get());
  const KvSmartPtr<KvDbObject> c = chord.openOrThrow(KvDb::openForWriting);
  KvDbEntityImpl::of(KvDbEntity::cast(c.get()).get())->downgradeForSave(c.get(), 0, version);
  EXPECT_EQ(c->xDataFor(KvString(u"ACAD_SPLINE_DATA")).get(), nullptr);
}

TEST_F(SplineTest, PeriodicSplineGetsBothRecordsAndKeepsExistingOnes) {
  // Closed clamped control polygon: periodic (70 bit 2) survives reading.
  const std::string closed =
      " 70\n11\n 71\n3\n 72\n9\n 73\n5\n 74\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n1\n 40\n2\n"
      " 40\n2\n 40\n2\n 40\n2\n 10\n0\n 20\n0\n 30\n0\n 10\n2\n 20\n0\n 30\n0\n 10\n2\n 20\n2\n"
      " 30\n0\n 10\n0\n 20\n2\n 30\n0\n 10\n0\n 20\n0\n 30\n0\n";
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    const KvDbObjectId id = loadSpline(closed)->id();
    const KvSmartPtr<KvDbObject> s = id.openOrThrow(KvDb::openForWriting);
    if (existing) {
      database->ensureRegApp(KvString(u"ACAD_SPLINE_DATA"));
      const KvResBufPtr mine = KvResBuf::createWithString(1001, u"ACAD_SPLINE_DATA");
      mine->linkNext(KvResBuf::createWithInt16(1070, 7).get());
      s->setXData(mine.get());
    }
    KvDbEntityImpl::of(KvDbEntity::cast(s.get()).get())
        ->downgradeForSave(s.get(), 0, KvDb::kDwgAC1024);
    EXPECT_EQ(int16Items(s->xDataFor(KvString(u"ACAD_SPLINE_DATA"))),
              (existing ? std::vector<int>{7} : std::vector<int>{100, 1, 101, 0, 102, 15}));
    EXPECT_EQ(int16Items(s->xDataFor(KvString(u"ACAD_SPLINE_DATA2"))),
              (std::vector<int>{103, 1, 104, 15}));
  }
}

// A DXF spline marked periodic (70 bit 2) whose control polygon stays open is read as not
// periodic: an older DWG then carries no periodic record for it.
TEST_F(SplineTest, APeriodicMarkOnAnOpenControlPolygonIsDropped) {
  std::string open = kPlanarControl;
  open.replace(open.find(" 70\n8\n"), 7, " 70\n10\n");
  const KvDbObjectId id = loadSpline(open)->id();
  const KvSmartPtr<KvDbObject> s = id.openOrThrow(KvDb::openForWriting);
  KvDbEntityImpl::of(KvDbEntity::cast(s.get()).get())
      ->downgradeForSave(s.get(), 0, KvDb::kDwgAC1024);
  EXPECT_EQ(s->xDataFor(KvString(u"ACAD_SPLINE_DATA2")).get(), nullptr);
  EXPECT_EQ(s->xDataFor(KvString(u"ACAD_SPLINE_DATA")).get(), nullptr);
}

TEST_F(SplineTest, DxfFlagsAndFitGroups) {
  const std::string open3d =
      " 70\n0\n 71\n3\n 72\n8\n 73\n4\n 74\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n1\n 40\n1\n"
      " 40\n1\n 40\n1\n 10\n0\n 20\n0\n 30\n0\n 10\n1\n 20\n2\n 30\n1\n 10\n3\n 20\n2\n 30\n0\n"
      " 10\n4\n 20\n0\n 30\n3\n";
  const std::string closedPlanar =
      " 70\n0\n 71\n2\n 72\n7\n 73\n4\n 74\n0\n 40\n0\n 40\n0\n 40\n0\n 40\n1\n 40\n2\n 40\n2\n"
      " 40\n2\n 10\n0\n 20\n0\n 30\n0\n 10\n4\n 20\n0\n 30\n0\n 10\n2\n 20\n3\n 30\n0\n"
      " 10\n0\n 20\n0\n 30\n0\n";
  const std::string uniformFit = std::string(kPlanarControl).replace(0, 6, " 70\n1160\n");
  const struct {
    const char* name;
    std::string groups;
    int flags;
    bool fitGroups;
  } kCases[] = {
      {"open, not planar", open3d, 0, true},
      {"closed, planar", closedPlanar, 1 + 2 + 8, true},
      {"fit points, uniform", uniformFit, 1024 + 128 + 8, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = loadSpline(c.groups)->id();
    const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbSpline");
    EXPECT_EQ(groupValue(groups, 70), std::to_string(c.flags));
    for (int code : {44, 12, 13, 11})
      if (!c.fitGroups) {
        EXPECT_FALSE(hasGroup(groups, code)) << code;
      }
  }
  // Read back, the uniform spline builds its fit data from the control points.
  const KvSmartPtr<KvDbSpline> s = loadSpline(uniformFit);
  EXPECT_EQ(s->knotParameterization(), 2);
  EXPECT_EQ(s->numFitPoints(), 2);
  EXPECT_EQ(s->fitPointAt(1), P(4, 0, 0));
}

TEST_F(SplineTest, RepeatedFitPointsComeBackAsOne) {
  const std::string groups =
      " 70\n1064\n 71\n3\n 74\n4\n 11\n0\n 21\n0\n 31\n0\n 11\n1\n 21\n1\n 31\n0\n"
      " 11\n1\n 21\n1\n 31\n0\n 11\n2\n 21\n0\n 31\n0\n";
  const KvSmartPtr<KvDbSpline> s = loadSpline(groups);
  ASSERT_EQ(s->numFitPoints(), 3);
  EXPECT_EQ(s->fitPointAt(2), P(2, 0, 0));
  // The curve is interpolated through them.
  KvGePoint3d end;
  ASSERT_EQ(s->pointOfEnd(end), eOk);
  EXPECT_EQ(end, P(2, 0, 0));
  EXPECT_EQ(s->numControlPoints(), 5);
}

TEST_F(SplineTest, FitPointsTooFarApartInADwgRecordEraseTheSpline) {
  const KvDbObjectId id = add(KvDbSpline::createInstance().get());
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1015, 0);
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    KvDbEntity::cast(id.openOrThrow().get())->KvDbEntity::writeDwgFields(out);
    out.writeInt32(2);
    out.writeInt32(3);
    out.writeDouble(1e-10);
    out.writeVector3d(V());
    out.writeVector3d(V());
    out.writeInt32(2);
    out.writePoint3d(P(0, 0, 0));
    out.writePoint3d(P(2e16, 0, 0));
    out.finishWrite();
  }
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  host.warnings.clear();
  KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get())->readDwgFields(in);
  EXPECT_EQ(host.warnings.size(), 1u);
  EXPECT_TRUE(id.objectErased());
}

// Records written bit by bit as a file would hold them. From 2013 on the scenario field carries
// nothing: the flags and the parameterisation say whether fit or control data follow. A fit
// point repeated right after itself comes back once, in every version.
TEST_F(SplineTest, DwgRecordFieldsReadAsTheFileHoldsThem) {
  enum class Data { fit, control };
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    int32_t scenario, flags, parameterisation;
    Data data;
    std::vector<P> points;  // fit points or control points
    KvDbSpline::SplineType type;
    int32_t fitCount, controlCount;
  } kCases[] = {
      {"2013, scenario 7, fit flags", KvDb::kDwgAC1027, 7, 9, 0, Data::fit,
       {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}, KvDbSpline::kFitPoints, 3, 5},
      {"2013, scenario 2, control flags", KvDb::kDwgAC1027, 2, 0, 15, Data::control,
       {P(0, 0, 0), P(1, 2, 0), P(3, 2, 0), P(4, 0, 0)}, KvDbSpline::kControlPoints, 0, 4},
      {"2018, scenario 0, fit flags", KvDb::kDwgAC1032, 0, 9, 0, Data::fit,
       {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}, KvDbSpline::kFitPoints, 3, 5},
      {"2000, repeated fit point", KvDb::kDwgAC1015, 2, 0, 0, Data::fit,
       {P(0, 0, 0), P(1, 1, 0), P(1, 1, 0), P(2, 0, 0)}, KvDbSpline::kFitPoints, 3, 5},
      {"2013, repeated fit point", KvDb::kDwgAC1027, 1, 9, 0, Data::fit,
       {P(0, 0, 0), P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(2, 0, 0)}, KvDbSpline::kFitPoints, 3,
       5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add(KvDbSpline::createInstance().get());
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(c.version, 0);
    KvArray<uint8_t> bytes;
    {
      KvStaticRxObject<KvDwgFileStream> out;
      out.setController(controller.get());
      out.setCurrentObject(id);
      out.attachForWrite(bytes);
      KvDbEntity::cast(id.openOrThrow().get())->KvDbEntity::writeDwgFields(out);
      out.writeInt32(c.scenario);
      if (c.version > KvDb::kDwgAC1024) {
        out.writeInt32(c.flags);
        out.writeInt32(c.parameterisation);
      }
      out.writeInt32(3);
      const int32_t n = int32_t(c.points.size());
      if (c.data == Data::fit) {
        out.writeDouble(1e-10);
        out.writeVector3d(V());
        out.writeVector3d(V());
        out.writeInt32(n);
        for (const P& p : c.points)
          out.writePoint3d(p);
      } else {
        out.writeBool(false);
        out.writeBool(false);
        out.writeBool(false);
        out.writeDouble(1e-10);
        out.writeDouble(1e-10);
        out.writeInt32(n + 4);
        out.writeInt32(n);
        out.writeBool(false);
        // Clamped and uniform: four zeros, the inner knots 1 .. n - 4, four times n - 3.
        for (int32_t k = 0; k < n + 4; ++k)
          out.writeDouble(k < 4 ? 0.0 : k >= n ? double(n - 3) : double(k - 3));
        for (const P& p : c.points)
          out.writePoint3d(p);
      }
      out.finishWrite();
    }
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    {
      const KvSmartPtr<KvDbSpline> s = KvDbSpline::cast(id.openOrThrow(KvDb::openForWriting).get());
      s->readDwgFields(in);
    }
    ASSERT_FALSE(id.objectErased());
    const KvSmartPtr<KvDbSpline> s = KvDbSpline::cast(id.openOrThrow().get());
    EXPECT_EQ(s->splineType(), c.type);
    EXPECT_EQ(s->numFitPoints(), c.fitCount);
    EXPECT_EQ(s->numControlPoints(), c.controlCount);
    // The curve runs from the first point given to the last, whatever came in between.
    KvGePoint3d start, end;
    ASSERT_EQ(s->pointOfStart(start), eOk);
    ASSERT_EQ(s->pointOfEnd(end), eOk);
    EXPECT_TRUE(start.isEqualTo(c.points.front()));
    EXPECT_TRUE(end.isEqualTo(c.points.back()));
    if (c.fitCount == 3) EXPECT_EQ(s->fitPointAt(1), P(1, 1, 0));
  }
}

TEST_F(SplineTest, AuditRemovesASplineWhoseControlPointsCoincide) {
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
  s->setNurbsData(1, false, false, false, points({{1, 1, 1}, {1, 1, 1}}), values({0, 0, 1, 1}),
                  KvArray<double>(), 1e-10, 1e-9);
  const KvDbObjectId id = add(s.get());
  const KvDbObjectId good =
      add(controlSpline(points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}})).get());
  RecordingAudit audit;
  audit.setFixErrors(true);
  good.openOrThrow(KvDb::openForWriting)->auditObject(audit);
  EXPECT_TRUE(audit.errors.empty());
  id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_EQ(audit.errors[0], "Control points of spline are coincident|Invalid|Removed");
  EXPECT_EQ(audit.numFixes(), 1);
  EXPECT_TRUE(id.objectErased());
}

TEST_F(SplineTest, PlaneOfFollowsTheShape) {
  const struct {
    const char* name;
    KvArray<P> fit;
    KvResult result;
    int32_t planarity;
  } kCases[] = {
      {"straight", points({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}), eDegenerateGeometry, 2},
      {"tilted plane", points({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 1}}), eOk, 1},
      {"twisted", points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}), eNonCoplanarGeometry, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
    s->setFitData(c.fit, 3, 1e-10, V(), V());
    KvGePlane plane;
    int32_t planarity = -1;
    EXPECT_EQ(s->planeOf(plane, planarity), c.result);
    EXPECT_EQ(planarity, c.planarity);
    if (c.result == eOk) {
      const V n = plane.unitNormal();
      EXPECT_NEAR(std::fabs(n.dotProduct(V(-1, -1, 1).unitCopy())), 1.0, 1e-12);
    }
  }
}

TEST_F(SplineTest, FitDataFarOutIsRefusedBeforeAnythingChanges) {
  const KvSmartPtr<KvDbSpline> s = fitSpline(points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
  for (const KvArray<P>& bad :
       {points({{0, 0, 0}, {2e31, 0, 0}}), points({{0, 0, 0}, {1e16, 0, 0}, {-1e16, 0, 0}})}) {
    EXPECT_EQ(errorRaisedBy([&] { s->setFitData(bad, 3, 1e-10, V(), V()); }),
              eGeneralModelingFailure);
    EXPECT_EQ(s->numFitPoints(), 3);
  }
}

TEST_F(SplineTest, CurveQueriesAnswerOnTheCurve) {
  const KvSmartPtr<KvDbSpline> s =
      controlSpline(points({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {6, 1, 0}}));
  double start = -1, end = -1;
  ASSERT_EQ(s->paramOfStart(start), eOk);
  ASSERT_EQ(s->paramOfEnd(end), eOk);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, 2.0);
  KvGePoint3d p;
  EXPECT_EQ(s->pointFromParam(-1e-11, p), eOk);
  EXPECT_EQ(s->pointFromParam(-1e-9, p), eInvalidInput);
  EXPECT_EQ(s->pointFromParam(2.0, p), eOk);
  EXPECT_EQ(p, P(6, 1, 0));
  KvGeVector3d d;
  EXPECT_EQ(s->firstDerivAtParam(2.1, d), eInvalidInput);
  ASSERT_EQ(s->firstDerivAtParam(0.0, d), eOk);
  // A clamped cubic leaves its start along the first leg of the polygon.
  EXPECT_NEAR(d.x * 2 - d.y, 0.0, 1e-12);
  const P before = [&] {
    KvGePoint3d q;
    s->pointFromParam(0.5, q);
    return q;
  }();
  ASSERT_EQ(s->reverseDirection(), eOk);
  s->pointFromParam(1.5, p);
  EXPECT_TRUE(p.isEqualTo(before));
}

// The extents are the curve's own box, not the box of its control points, which the curve
// does not reach: a cubic arch over (0, 0), (1, 3), (3, 3), (4, 0) rises to 2.25, not 3.
TEST_F(SplineTest, ExtentsHoldTheCurveNotItsControlPoints) {
  const KvDbObjectId id =
      add(controlSpline(points({{0, 0, 0}, {1, 3, 0}, {3, 3, 1}, {4, 0, 0}})).get());
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::cast(id.openOrThrow().get());
  KvGeExtents3d box;
  ASSERT_EQ(s->geometricExtents(box), eOk);
  EXPECT_NEAR(box.minPoint.x, 0.0, 1e-9);
  EXPECT_NEAR(box.minPoint.y, 0.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.x, 4.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.y, 2.25, 0.01);
  EXPECT_NEAR(box.maxPoint.z, 4.0 / 9.0, 0.01);
}

// Release 12 has no spline: its Release 12 explode, at the host's deviation of 0, gives a 2D
// polyline of eight points to each span between control points, evenly along the parameter.
TEST_F(SplineTest, Release12SaveReplacesTheSplineByItsSampledPolyline) {
  const KvDbObjectId id =
      add(controlSpline(points({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {6, 1, 0}})).get());
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::cast(id.openOrThrow().get());
  KvSmartPtr<KvDbObject> replacement;
  KvDbObjectId replacementId;
  bool keep = false;
  s->replacementForSave(KvDb::kDwgAC1015, 0, replacement, replacementId, keep);
  EXPECT_EQ(replacement.get(), nullptr);
  ASSERT_EQ(errorRaisedBy([&] {
              s->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId, keep);
            }),
            eOk);
  const auto polyline = KvSmartPtr<KvDb2dPolyline>::queryFrom(replacement.get());
  ASSERT_NE(polyline.get(), nullptr);
  EXPECT_TRUE(keep) << "the spline's extended data goes with it";
  std::vector<KvGePoint3d> vertices;
  for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step())
    vertices.push_back(KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get())->fetchPosition());
  constexpr size_t kCount = 8 * 4 + 1;
  ASSERT_EQ(vertices.size(), kCount);
  double start = 0, end = 0;
  s->paramOfStart(start);
  s->paramOfEnd(end);
  for (size_t i = 0; i < kCount; ++i) {
    KvGePoint3d on;
    s->pointFromParam(start + (end - start) * double(i) / double(kCount - 1), on);
    EXPECT_LT(vertices[i].distanceTo(on), 1e-9) << i;
  }
}

TEST(SplineKnotRepair, MovesSurplusKnotsApart) {
  const struct {
    const char* name;
    int32_t degree;
    int32_t points;
    int32_t weights;
    std::vector<double> knots;
    std::vector<double> expected;
  } kCases[] = {
      {"clamped cubic Bezier", 3, 4, 0, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"surplus start knot", 2, 4, 0, {0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 0.5, 1, 1, 1}},
      {"interior run of degree + 2",
       2,
       7,
       0,
       {0, 0, 0, 1, 1, 1, 1, 2, 2, 2},
       {0, 0, 0, 1, 1, 1 + 1e-9, 1 + 2e-9, 2, 2, 2}},
      {"weights of another count", 2, 4, 3, {0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1}},
      {"unclamped", 2, 4, 0, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvArray<P> cps;
    for (int i = 0; i < c.points; ++i)
      cps.append(P(i, 0, 0));
    KvArray<double> w;
    for (int i = 0; i < c.weights; ++i)
      w.append(1.0);
    KvArray<double> k;
    for (double v : c.knots)
      k.append(v);
    KvGeKnotSequence knots(k, 1e-10);
    EXPECT_EQ(kvdbRepairSplineKnots(c.degree, cps, knots, w), eOk);
    ASSERT_EQ(knots.length(), int32_t(c.expected.size()));
    for (int i = 0; i < knots.length(); ++i)
      EXPECT_NEAR(knots[i], c.expected[size_t(i)], 1e-15) << i;
  }
}

}  // namespace

namespace {

// Copies go through the copy filer: both kinds of spline come back with their data.
TEST_F(SplineTest, CopiesKeepDefinitionAndFitData) {
  const KvSmartPtr<KvDbSpline> sources[] = {
      fitSpline(points({{0, 0, 0}, {1, 2, 0}, {3, 1, 1}})),
      controlSpline(points({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {6, 1, 0}})),
  };
  for (const KvSmartPtr<KvDbSpline>& source : sources) {
    const KvDbObjectId from = add(source.get());
    const KvDbObjectId to = add(KvDbSpline::createInstance().get());
    const KvSmartPtr<KvDbSpline> copy =
        KvDbSpline::cast(to.openOrThrow(KvDb::openForWriting).get());
    copy->assignFrom(from.openOrThrow().get());
    const KvSmartPtr<KvDbSpline> original = KvDbSpline::cast(from.openOrThrow().get());
    EXPECT_EQ(copy->splineType(), original->splineType());
    // A control-point spline's parameterisation is filed as custom (15) whatever it held.
    if (original->splineType() == KvDbSpline::kFitPoints) {
      EXPECT_EQ(copy->knotParameterization(), original->knotParameterization());
    }
    ASSERT_EQ(copy->numFitPoints(), original->numFitPoints());
    for (int32_t i = 0; i < copy->numFitPoints(); ++i)
      EXPECT_EQ(copy->fitPointAt(i), original->fitPointAt(i));
    ASSERT_EQ(copy->numControlPoints(), original->numControlPoints());
    for (int32_t i = 0; i < copy->numControlPoints(); ++i)
      EXPECT_TRUE(copy->controlPointAt(i).isEqualTo(original->controlPointAt(i)));
  }
}

}  // namespace

}  // namespace kvdbsplinetest
