#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDbArc.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbIOModule.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSubentPath.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiPolylineImplForDbPolyline.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvTestSupport.h"

namespace kvdbpolylinetest {

namespace {

constexpr double kPi = std::numbers::pi;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

struct Vertex {
  double x, y;
  double bulge = 0.0;
};

class PolylineTest : public KvDbEntitiesTest {
 protected:
  static KvDbPolylinePtr polyline(const std::vector<Vertex>& vertices, bool closed = false) {
    KvDbPolylinePtr p = KvDbPolyline::createInstance();
    for (const Vertex& v : vertices)
      p->insertVertex(p->vertexCount(), KvGePoint2d(v.x, v.y), v.bulge);
    p->putClosed(closed);
    return p;
  }
  static KvDbPolylineImpl* impl(const KvDbPolyline* p) { return KvDbPolylineImpl::of(p); }
  static std::vector<double> bulges(const KvDbPolyline* p) {
    return {impl(p)->bulges_.begin(), impl(p)->bulges_.end()};
  }
  static std::vector<int32_t> ids(const KvDbPolyline* p) {
    return {impl(p)->ids_.begin(), impl(p)->ids_.end()};
  }
  static std::vector<std::pair<double, double>> widths(const KvDbPolyline* p) {
    std::vector<std::pair<double, double>> out;
    for (const KvDbPolylineWidths& w : impl(p)->widths_)
      out.emplace_back(w.start, w.end);
    return out;
  }
  static void expectNear(const KvGePoint3d& a, const KvGePoint3d& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
  }
  // An LWPOLYLINE record of ASCII DXF with the groups after the subclass marker.
  static std::string record(const std::string& groups) {
    return "  0\nLWPOLYLINE\n100\nAcDbEntity\n  8\n0\n100\nAcDbPolyline\n" + groups + "  0\nEOF\n";
  }
  KvDbPolylinePtr loaded(const std::string& groups, KvDbAuditInfo* audit = nullptr) {
    return KvDbPolyline::cast(
        loadDxf(database.get(), record(groups), KvDb::kDwgAC1024, false, audit).get());
  }
};

// --- data model ---------------------------------------------------------------------------------

TEST_F(PolylineTest, InsertingGrowsSideArraysOnlyForValuesOtherThanTheirDefault) {
  KvDbPolylinePtr p = polyline({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_TRUE(bulges(p.get()).empty());
  EXPECT_TRUE(ids(p.get()).empty());
  EXPECT_TRUE(widths(p.get()).empty());
  p->insertVertex(3, KvGePoint2d(3, 0), 0.5);
  EXPECT_EQ(bulges(p.get()), (std::vector<double>{0, 0, 0, 0.5}));
  // Below the straight threshold nothing is stored beyond the array, but inside it is.
  p->insertVertex(4, KvGePoint2d(4, 0), 5e-11);
  EXPECT_EQ(bulges(p.get()).size(), 4u);
  p->insertVertex(1, KvGePoint2d(0.5, 0), 5e-11);
  EXPECT_EQ(bulges(p.get()), (std::vector<double>{0, 5e-11, 0, 0, 0.5}));
  p->insertVertex(2, KvGePoint2d(0.7, 0), 0, -1, -1, 9);
  EXPECT_EQ(ids(p.get()), (std::vector<int32_t>{0, 0, 9}));

  // Appending at the count works, one beyond fails and changes nothing.
  const uint32_t count = p->vertexCount();
  EXPECT_EQ(errorRaisedBy([&] { p->insertVertex(count + 1, KvGePoint2d(9, 9), 1, 2, 3, 4); }),
            eInvalidIndex);
  EXPECT_EQ(p->vertexCount(), count);
  EXPECT_EQ(bulges(p.get()).size(), 6u);
  EXPECT_EQ(ids(p.get()).size(), 3u);
  EXPECT_TRUE(widths(p.get()).empty());
}

TEST_F(PolylineTest, WidthsPadWithTheConstantWidthAndNeverGoNegative) {
  KvDbPolylinePtr p = polyline({{0, 0}, {1, 0}});
  p->putConstantWidth(2);
  p->insertVertex(2, KvGePoint2d(2, 0), 0, -1, 3);
  EXPECT_EQ(widths(p.get()), (std::vector<std::pair<double, double>>{{2, 2}, {2, 2}, {0, 3}}));
  double s = 0, e = 0;
  p->fetchWidthsAt(2, s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 3);

  EXPECT_EQ(errorRaisedBy([&] { p->putConstantWidth(-0.1); }), eInvalidInput);
  EXPECT_EQ(p->fetchConstantWidth(), 2);
  EXPECT_EQ(widths(p.get()).size(), 3u);
  p->putConstantWidth(0.5);
  EXPECT_TRUE(widths(p.get()).empty());
  for (uint32_t i = 0; i < 3; ++i) {
    p->fetchWidthsAt(i, s, e);
    EXPECT_EQ(s, 0.5);
    EXPECT_EQ(e, 0.5);
  }
}

TEST_F(PolylineTest, SegmentKindsFollowVerticesBulgesAndClosure) {
  const struct {
    std::vector<Vertex> vertices;
    bool closed;
    uint32_t index;
    KvDbPolyline::SegmentKind kind;
  } kCases[] = {
      {{{0, 0}, {1, 0}}, false, 0, KvDbPolyline::lineSegment},
      {{{0, 0, 0.5}, {1, 0}}, false, 0, KvDbPolyline::arcSegment},
      {{{0, 0, 1e-11}, {1, 0}}, false, 0, KvDbPolyline::lineSegment},
      {{{0, 0}, {1, 0}}, false, 1, KvDbPolyline::singlePoint},
      {{{0, 0}, {1, 0, 0.3}}, true, 1, KvDbPolyline::arcSegment},
      {{{0, 0}, {1, 0}, {1, 1}}, true, 2, KvDbPolyline::lineSegment},
      {{{0, 0}}, true, 0, KvDbPolyline::singlePoint},
      {{{2, 2, 1}, {2, 2}}, false, 0, KvDbPolyline::coincidentVertices},
      {{{0, 0}, {1, 0}}, false, 2, KvDbPolyline::noSegment},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(polyline(c.vertices, c.closed)->segmentKindAt(c.index), c.kind);
  }
}

// The drawing format's arbitrary-axis rule, written out to check the world forms against.
KvGePoint3d polylineOcsToWorld(const KvGeVector3d& n, double x, double y, double z) {
  const KvGeVector3d ax = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64)
                              ? KvGeVector3d(0, 1, 0).cross(n).unitCopy()
                              : KvGeVector3d(0, 0, 1).cross(n).unitCopy();
  const KvGeVector3d ay = n.cross(ax).unitCopy();
  return KvGePoint3d(ax.x * x + ay.x * y + n.x * z, ax.y * x + ay.y * y + n.y * z,
                     ax.z * x + ay.z * y + n.z * z);
}

TEST_F(PolylineTest, SegmentGettersGiveChordsAndBulgeArcsInOcsAndWorld) {
  const struct {
    std::vector<Vertex> vertices;
    bool closed;
    KvGeVector3d normal;
    double elevation;
    uint32_t index;
    KvResult lineError;  // of the line getters
    KvResult arcError;   // of the arc getters
  } kCases[] = {
      {{{0, 0}, {4, 0}}, false, {0, 0, 1}, 0, 0, eOk, eInvalidInput},
      {{{0, 0, 1}, {4, 0}}, false, {0, 0, 1}, 2, 0, eOk, eOk},
      {{{1, 1, -0.4}, {4, 3}}, false, {0, 0, 1}, -1, 0, eOk, eOk},
      {{{1, 2, 0.7}, {-3, 5}}, false, {0, 0, -1}, 3, 0, eOk, eOk},
      {{{1, 2, -2.5}, {-3, 5}}, false, {0.6, 0, 0.8}, 1.5, 0, eOk, eOk},
      {{{0, 0}, {1, 0}, {2, 2, 0.3}}, true, {1, 1, 1}, 0.5, 2, eOk, eOk},
      {{{0, 0, 1}, {1, 0}}, false, {0, 0, 1}, 0, 1, eInvalidIndex, eInvalidIndex},
      {{{0, 0}, {1, 0}}, false, {0, 0, 1}, 0, 2, eInvalidIndex, eInvalidIndex},
      {{{0, 0, 5e-11}, {1, 0}}, false, {0, 0, 1}, 0, 0, eOk, eInvalidInput},
      {{{0, 0}, {1, 0}, {1, 1}}, false, {0, 0, 1}, 0, 1, eOk, eInvalidInput},
      {{{2, 2, 1}, {2, 2}}, false, {0, 0, 1}, 0, 0, eOk, eInvalidInput},
  };
  for (size_t k = 0; k < std::size(kCases); ++k) {
    const auto& c = kCases[k];
    SCOPED_TRACE(k);
    KvDbPolylinePtr p = polyline(c.vertices, c.closed);
    p->putNormal(c.normal);
    p->putElevation(c.elevation);
    const KvGeVector3d n = c.normal.unitCopy();
    const size_t j = c.index + 1 < c.vertices.size() ? c.index + 1 : 0;
    KvGeLineSeg2d line2;
    KvGeLineSeg3d line3;
    EXPECT_EQ(errorRaisedBy([&] { p->fetchLineSegment2dAt(c.index, line2); }), c.lineError);
    EXPECT_EQ(errorRaisedBy([&] { p->fetchLineSegment3dAt(c.index, line3); }), c.lineError);
    KvGeCircArc2d arc2;
    KvGeCircArc3d arc3;
    EXPECT_EQ(errorRaisedBy([&] { p->fetchArcSegment2dAt(c.index, arc2); }), c.arcError);
    EXPECT_EQ(errorRaisedBy([&] { p->fetchArcSegment3dAt(c.index, arc3); }), c.arcError);
    if (c.lineError != eOk) continue;
    const Vertex& a = c.vertices[c.index];
    const Vertex& b = c.vertices[j];
    const KvGePoint3d wa = polylineOcsToWorld(n, a.x, a.y, c.elevation);
    const KvGePoint3d wb = polylineOcsToWorld(n, b.x, b.y, c.elevation);
    KvGePoint2d ls, le;
    line2.pointAtStart(ls);
    line2.pointAtEnd(le);
    EXPECT_EQ(ls, KvGePoint2d(a.x, a.y));
    EXPECT_EQ(le, KvGePoint2d(b.x, b.y));
    expectNear(line3.startPoint(), wa);
    expectNear(line3.endPoint(), wb);
    if (c.arcError != eOk) continue;
    // The arc's middle lies off the chord's middle by the sagitta (bulge times half the chord),
    // to the right of the chord for a counter-clockwise arc.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double h = a.bulge * 0.5;
    const double mx = 0.5 * (a.x + b.x) + h * dy, my = 0.5 * (a.y + b.y) - h * dx;
    KvGePoint2d s2, e2;
    arc2.pointAtStart(s2);
    arc2.pointAtEnd(e2);
    const KvGePoint2d m2 = arc2.evalPoint(0.5 * (arc2.startAngle() + arc2.endAngle()));
    EXPECT_NEAR(s2.distanceTo(KvGePoint2d(a.x, a.y)), 0.0, 1e-9);
    EXPECT_NEAR(e2.distanceTo(KvGePoint2d(b.x, b.y)), 0.0, 1e-9);
    EXPECT_NEAR(m2.distanceTo(KvGePoint2d(mx, my)), 0.0, 1e-9);
    KvGePoint3d s3, e3;
    arc3.pointAtStart(s3);
    arc3.pointAtEnd(e3);
    expectNear(s3, wa);
    expectNear(e3, wb);
    expectNear(arc3.evalPoint(0.5 * (arc3.startAngle() + arc3.endAngle())),
               polylineOcsToWorld(n, mx, my, c.elevation));
    EXPECT_NEAR(arc3.radius(), arc2.radius(), 1e-12);
  }
}

TEST_F(PolylineTest, AccessorsCheckIndexesAndCarryVerticesToWorld) {
  KvDbPolylinePtr p = polyline({{1, 2}, {3, 4}});
  p->putNormal(KvGeVector3d(0, 0, -1));
  p->putElevation(3);
  expectNear(p->fetchPoint3dAt(0), KvGePoint3d(-1, 2, -3));
  EXPECT_EQ(errorRaisedBy([&] { p->fetchPoint2dAt(2); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { p->fetchBulgeAt(2); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { p->putNormal(KvGeVector3d(0, 0, 0)); }), eInvalidInput);

  // Resident and open for read only: every setter refuses.
  const KvDbObjectId id = add(p.get());
  p = nullptr;
  const KvDbPolylinePtr reader = KvDbPolyline::cast(id.openOrThrow().get());
  EXPECT_EQ(errorRaisedBy([&] { reader->putClosed(true); }), eNotOpenForWrite);
  EXPECT_EQ(errorRaisedBy([&] { reader->insertVertex(0, KvGePoint2d(0, 0)); }), eNotOpenForWrite);
}

TEST_F(PolylineTest, ClearVerticesKeepsTheFirstOnesWithTheirSideEntries) {
  KvDbPolylinePtr p =
      polyline({{0, 0, 0.1}, {1, 0, 0.2}, {2, 0, 0.3}, {3, 0, 0.4}, {4, 0, 0.5}}, true);
  p->putPlinegen(true);
  p->clearVertices(true, 2);
  EXPECT_EQ(p->vertexCount(), 2u);
  EXPECT_EQ(bulges(p.get()), (std::vector<double>{0.1, 0.2}));
  bool closed = true;
  p->curveIsClosed(closed);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(p->fetchPlinegen());
  p->clearVertices(true, 4);
  EXPECT_EQ(p->vertexCount(), 4u);
  EXPECT_EQ(p->fetchPoint2dAt(3), KvGePoint2d(0, 0));
  p->clearVertices();
  EXPECT_EQ(p->vertexCount(), 0u);
  EXPECT_TRUE(bulges(p.get()).empty());
}

TEST_F(PolylineTest, UndoGivesBackTheVerticesOfTheStep) {
  const KvDbObjectId id = add(polyline({{0, 0}, {5, 0, 0.5}}).get());
  database->startUndoStep();
  {
    const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
    p->insertVertex(2, KvGePoint2d(5, 5), 0, 1, 2, 7);
    p->putClosed(true);
  }
  database->undo();
  const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow().get());
  ASSERT_EQ(p->vertexCount(), 2u);
  EXPECT_EQ(p->fetchBulgeAt(1), 0.5);
  bool closed = true;
  p->curveIsClosed(closed);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(widths(p.get()).empty());
}

// --- DWG ----------------------------------------------------------------------------------------

TEST_F(PolylineTest, DwgRecordLayoutByVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool compressed;
    bool ids;
  } kCases[] = {
      {KvDb::kDwgAC1014, false, false},
      {KvDb::kDwgAC1015, true, false},
      {KvDb::kDwgAC1021, true, false},
      {KvDb::kDwgAC1024, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    KvDbPolylinePtr p = polyline({{1, 2, 0.5}, {3, 2}, {3, 7}}, true);
    p->putConstantWidth(0.5);
    impl(p.get())->putVertexIdAt(1, 42);
    const KvDbObjectId id = add(p.get());
    p = nullptr;
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    KvStaticRxObject<KvDwgFileStream> in;
    const auto controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, c.version, controller.get());
    const uint16_t flags = uint16_t(in.readInt16());
    EXPECT_EQ(flags, 0x200 | 0x4 | 0x10 | (c.ids ? 0x400 : 0));
    EXPECT_EQ(in.readDouble(), 0.5);
    EXPECT_EQ(in.readInt32(), 3);
    EXPECT_EQ(in.readInt32(), 3);  // bulges
    if (c.ids) {
      EXPECT_EQ(in.readInt32(), 3);
    }
    if (c.compressed) {
      EXPECT_EQ(in.readRawDouble(), 1);
      EXPECT_EQ(in.readRawDouble(), 2);
      EXPECT_EQ(in.readDoubleWithDefault(1), 3);
      EXPECT_EQ(in.readDoubleWithDefault(2), 2);
      EXPECT_EQ(in.readDoubleWithDefault(3), 3);
      EXPECT_EQ(in.readDoubleWithDefault(2), 7);
    } else {
      EXPECT_EQ(in.readPoint2d(), KvGePoint2d(1, 2));
      EXPECT_EQ(in.readPoint2d(), KvGePoint2d(3, 2));
      EXPECT_EQ(in.readPoint2d(), KvGePoint2d(3, 7));
    }
    EXPECT_EQ(in.readDouble(), 0.5);
    EXPECT_EQ(in.readDouble(), 0);
    EXPECT_EQ(in.readDouble(), 0);
    if (c.ids) {
      EXPECT_EQ(in.readInt32(), 0);
      EXPECT_EQ(in.readInt32(), 42);
      EXPECT_EQ(in.readInt32(), 0);
    }
    // Read back: identifiers survive only where the version files them.
    const KvDbObjectId back = readDwg(KvDbPolyline::staticClass(), bytes, c.version);
    const KvDbPolylinePtr q = KvDbPolyline::cast(back.openOrThrow().get());
    EXPECT_EQ(q->fetchVertexIdAt(1), c.ids ? 42 : 0);
    EXPECT_EQ(q->fetchConstantWidth(), 0.5);
  }
}

TEST_F(PolylineTest, DwgReadingRepairsShortPolylinesAndHugeBulges) {
  const struct {
    std::vector<Vertex> vertices;
    std::vector<KvGePoint2d> expected;
  } kCases[] = {
      {{}, {{0, 0}, {0, 0}}},
      {{{4, 5, 2e16}}, {{4, 5}, {4, 5}}},
  };
  for (const auto& c : kCases) {
    KvDbPolylinePtr p = polyline(c.vertices);
    if (!c.vertices.empty()) impl(p.get())->putBulgeAt(0, 2e16);
    const KvDbObjectId id = add(p.get());
    p = nullptr;
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
    const KvDbPolylinePtr q = KvDbPolyline::cast(
        readDwg(KvDbPolyline::staticClass(), bytes, KvDb::kDwgAC1032).openOrThrow().get());
    ASSERT_EQ(q->vertexCount(), c.expected.size());
    for (uint32_t i = 0; i < q->vertexCount(); ++i) {
      EXPECT_EQ(q->fetchPoint2dAt(i), c.expected[i]);
      EXPECT_EQ(q->fetchBulgeAt(i), 0);
    }
  }
}

TEST_F(PolylineTest, DwgCountBeyondTheRecordFailsWithoutHugeAllocation) {
  // A record whose vertex count says 0x7FFFFFFF but that holds one point.
  const KvDbObjectId id = add(polyline({{1, 1}, {2, 2}}).get());
  KvStaticRxObject<KvDwgFileStream> out;
  const auto controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1014, 0);
  out.setController(controller.get());
  out.setCurrentObject(id);
  KvArray<uint8_t> hostile;
  out.attachForWrite(hostile);
  KvDbEntity::cast(id.openOrThrow().get())->KvDbEntity::writeDwgFields(out);
  out.writeInt16(0);
  out.writeInt32(0x7FFFFFFF);
  out.writePoint2d(KvGePoint2d(1, 1));
  out.finishWrite();
  const KvDbObjectId target =
      database->addObject(KvDbPolyline::createInstance().get(), drawing->modelSpace);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(target);
  in.attachArrayForRead(hostile);
  const KvDbPolylinePtr p = KvDbPolyline::cast(target.openOrThrow(KvDb::openForWriting).get());
  EXPECT_NE(errorRaisedBy([&] { p->readDwgFields(in); }), eOk);
}

// --- DXF ----------------------------------------------------------------------------------------

TEST_F(PolylineTest, DxfWidthGroupsFollowTheUniformWidthRule) {
  const struct {
    std::vector<std::pair<double, double>> pairs;  // stored for the first vertices
    double constant;
    const char* group43;         // null: no group 43
    std::vector<double> starts;  // the 40 groups written, in order
  } kCases[] = {
      {{{1, 1}, {1, 1}, {1, 1}}, 0, "1.0", {}},
      {{{2, 2}}, 0, nullptr, {2, 0, 0}},
      {{}, 0.5, "0.5", {}},
      {{}, 0, "0.0", {}},
      {{{0.5, 0.5}}, 0.5, "0.5", {}},
      {{{1, 2}, {1, 2}, {1, 2}}, 0, nullptr, {1, 1, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.group43 ? c.group43 : "none");
    KvDbPolylinePtr p = polyline({{0, 0}, {1, 0}, {1, 1}});
    p->putConstantWidth(c.constant);
    for (size_t i = 0; i < c.pairs.size(); ++i)
      impl(p.get())->putWidthsAt(int32_t(i), c.pairs[i].first, c.pairs[i].second);
    const KvDbObjectId id = add(p.get());
    p = nullptr;
    const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbPolyline");
    EXPECT_EQ(hasGroup(groups, 43), c.group43 != nullptr);
    if (c.group43) {
      EXPECT_EQ(std::stod(groupValue(groups, 43)), std::stod(c.group43));
    }
    std::vector<double> starts;
    for (const auto& g : groups)
      if (g.first == 40) starts.push_back(std::stod(g.second));
    EXPECT_EQ(starts, c.starts);
  }
}

TEST_F(PolylineTest, DxfRoundTripRestoresWidthsAsConstantOrPerVertex) {
  KvDbPolylinePtr p = polyline({{0, 0}, {1, 0}, {1, 1}});
  for (int32_t i = 0; i < 3; ++i)
    impl(p.get())->putWidthsAt(i, 1, 1);
  const KvDbObjectId uniform = add(p.get());
  p = polyline({{0, 0}, {1, 0}, {1, 1}});
  impl(p.get())->putWidthsAt(0, 2, 2);
  const KvDbObjectId single = add(p.get());
  p = nullptr;

  const KvDbPolylinePtr a = KvDbPolyline::cast(
      loadDxf(database.get(), writeDxf(uniform, KvDb::kDwgAC1032), KvDb::kDwgAC1032).get());
  EXPECT_EQ(a->fetchConstantWidth(), 1);
  EXPECT_TRUE(widths(a.get()).empty());
  const KvDbPolylinePtr b = KvDbPolyline::cast(
      loadDxf(database.get(), writeDxf(single, KvDb::kDwgAC1032), KvDb::kDwgAC1032).get());
  EXPECT_EQ(widths(b.get()), (std::vector<std::pair<double, double>>{{2, 2}}));
}

// A file filer that keeps the values equal to their defaults.
class PolylineDefaultsFiler : public KvDbXrecDxfFiler {
 public:
  bool includesDefaults() const override { return true; }
};

// The groups a polyline leaves out at their defaults come out when the filer keeps defaults;
// values other than the defaults come out either way.
TEST_F(PolylineTest, DxfDefaultsComeOutWhenTheFilerKeepsThem) {
  const struct {
    bool defaults;     // the filer keeps defaults
    bool plainValues;  // elevation, thickness, bulges, identifiers and normal at their defaults
    std::vector<int> codes;
  } kCases[] = {
      {false, true, {90, 70, 43, 10, 10}},
      {true, true, {90, 70, 43, 38, 39, 10, 42, 91, 10, 42, 91, 210}},
      {false, false, {90, 70, 43, 38, 39, 10, 42, 91, 10, 42, 91, 210}},
      {true, false, {90, 70, 43, 38, 39, 10, 42, 91, 10, 42, 91, 210}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.defaults) + " " + std::to_string(c.plainValues));
    KvDbPolylinePtr p = KvDbPolyline::createInstance();
    const double b = c.plainValues ? 0.0 : 0.5;
    const int32_t id = c.plainValues ? 0 : 7;
    p->insertVertex(0, KvGePoint2d(0, 0), b, -1, -1, id);
    p->insertVertex(1, KvGePoint2d(1, 0), b, -1, -1, id);
    if (!c.plainValues) {
      p->putElevation(2);
      p->putThickness(3);
      p->putNormal(KvGeVector3d(0, 0, -1));
    }
    KvSmartPtr<KvDbXrecDxfFiler> filer =
        c.defaults ? KvSmartPtr<KvDbXrecDxfFiler>(new KvRxObjectImpl<PolylineDefaultsFiler>(),
                                                  kvAdopt)
                   : KvDbXrecDxfFiler::createForWrite(database.get(), KvDb::kDwgAC1032);
    impl(p.get())->writeDxfData(*filer);
    std::vector<int> codes;
    for (KvResBufPtr item = filer->takeChain(); item; item = item->nextInChain())
      codes.push_back(item->groupCode());
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(PolylineTest, DxfVertexIdentifiersOnlyFromRelease2010) {
  KvDbPolylinePtr p = polyline({{0, 0}, {1, 0}, {2, 0}});
  impl(p.get())->putVertexIdAt(1, 6);
  const KvDbObjectId id = add(p.get());
  p = nullptr;
  const struct {
    KvDb::DwgVersion version;
    std::vector<std::string> values;
  } kCases[] = {{KvDb::kDwgAC1021, {}}, {KvDb::kDwgAC1024, {"6"}}};
  for (const auto& c : kCases) {
    std::vector<std::string> values;
    for (const auto& g : dxfGroups(writeDxf(id, c.version), 100, "AcDbPolyline"))
      if (g.first == 91) values.push_back(g.second);
    EXPECT_EQ(values, c.values);
  }
  const KvDbPolylinePtr back = KvDbPolyline::cast(
      loadDxf(database.get(), writeDxf(id, KvDb::kDwgAC1024), KvDb::kDwgAC1024).get());
  EXPECT_EQ(ids(back.get()), (std::vector<int32_t>{0, 6}));
}

TEST_F(PolylineTest, DxfReadingEdgeCases) {
  const struct {
    const char* name;
    std::string groups;
    std::vector<KvGePoint2d> points;
    std::vector<double> bulges;
    std::vector<std::pair<double, double>> widths;
  } kCases[] = {
      {"bulge before the first vertex is ignored",
       " 90\n2\n 70\n0\n 42\n0.5\n 10\n0\n 20\n0\n 10\n1\n 20\n0\n",
       {{0, 0}, {1, 0}},
       {},
       {}},
      {"huge bulge is dropped",
       " 90\n2\n 70\n0\n 10\n0\n 20\n0\n 42\n2e16\n 10\n1\n 20\n0\n 42\n0.25\n",
       {{0, 0}, {1, 0}},
       {0, 0.25},
       {}},
      {"widths equal to the constant width store nothing",
       " 90\n2\n 70\n0\n 43\n0.5\n 10\n0\n 20\n0\n 40\n0.5\n 41\n0.5\n 10\n1\n 20\n0\n 40\n1\n "
       "41\n0.5\n",
       {{0, 0}, {1, 0}},
       {},
       {{0.5, 0.5}, {1, 0.5}}},
      {"one vertex is doubled", " 90\n1\n 70\n1\n 10\n3\n 20\n4\n", {{3, 4}, {3, 4}}, {}, {}},
      {"no vertex gives two at the origin", " 90\n0\n 70\n0\n", {{0, 0}, {0, 0}}, {}, {}},
      {"the count announced does not decide",
       " 90\n2000000000\n 70\n0\n 10\n1\n 20\n1\n 10\n2\n "
       "20\n2\n 10\n3\n 20\n3\n",
       {{1, 1}, {2, 2}, {3, 3}},
       {},
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbPolylinePtr p = loaded(c.groups);
    ASSERT_NE(p.get(), nullptr);
    ASSERT_EQ(p->vertexCount(), c.points.size());
    for (uint32_t i = 0; i < p->vertexCount(); ++i)
      EXPECT_EQ(p->fetchPoint2dAt(i), c.points[i]);
    EXPECT_EQ(bulges(p.get()), c.bulges);
    EXPECT_EQ(widths(p.get()), c.widths);
  }
}

TEST_F(PolylineTest, ReleaseThirteenDxfAndOlderLeaveThePolylineOut) {
  const KvDbObjectId id = add(polyline({{0, 0}, {1, 0}}).get());
  for (const KvDb::DwgVersion v : {KvDb::kDwgAC1009, KvDb::kDwgAC1012})
    EXPECT_TRUE(dxfGroups(writeDxf(id, v)).empty());
  EXPECT_FALSE(dxfGroups(writeDxf(id, KvDb::kDwgAC1014)).empty());
}

// --- conversion and audit -----------------------------------------------------------------------

class PolylineConversionTest : public PolylineTest {
 protected:
  KvDbObjectId withIds(int32_t count) {
    KvDbPolylinePtr p = KvDbPolyline::createInstance();
    for (int32_t i = 0; i < count; ++i)
      p->insertVertex(uint32_t(i), KvGePoint2d(i, 0), 0, -1, -1, i + 5);
    return add(p.get());
  }
  void downgrade(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
    impl(p.get())->downgradeForSave(p.get(), 0, version);
  }
  void upgrade(KvDbObjectId id) {
    const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
    impl(p.get())->upgradeAfterLoad(p.get(), 0, KvDb::kDwgAC1018);
  }
  // The 310 chunks of the round-trip record, or none without one.
  std::vector<KvArray<uint8_t>> chunks(KvDbObjectId id, bool& named) {
    std::vector<KvArray<uint8_t>> out;
    named = false;
    const KvDbObjectPtr o = id.openOrThrow();
    const KvSmartPtr<KvDbXrecord> x =
        kvdbExtensionRecord(o.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
    if (!x) return out;
    KvResBufPtr item = x->dataChain(database.get());
    named =
        item && item->groupCode() == 102 && item->stringValue() == KvString(u"VERTEXIDENTIFIER");
    for (item = item ? item->nextInChain() : item; item; item = item->nextInChain())
      if (item->groupCode() == 310) out.push_back(item->byteArrayValue());
    return out;
  }
  void storeRecord(KvDbObjectId id, const std::vector<int32_t>& words) {
    const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    const KvSmartPtr<KvDbXrecord> x =
        kvdbExtensionRecord(o.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
    KvArray<uint8_t> block;
    for (int32_t w : words)
      for (int i = 0; i < 4; ++i)
        block.pushBack(uint8_t(uint32_t(w) >> (8 * i)));
    KvResBufPtr head = KvResBuf::createWithString(102, KvString(u"VERTEXIDENTIFIER"));
    const KvResBufPtr chunk = KvResBuf::create(310);
    chunk->storeByteArray(block);
    head->linkNext(chunk.get());
    ASSERT_EQ(x->storeResBufChain(head.get(), database.get()), eOk);
  }
};

TEST_F(PolylineConversionTest, SavingForR14ToR2007KeepsIdentifiersInTheRoundTripRecord) {
  const KvDbObjectId id = withIds(3);
  downgrade(id, KvDb::kDwgAC1018);
  bool named = false;
  const auto saved = chunks(id, named);
  EXPECT_TRUE(named);
  ASSERT_EQ(saved.size(), 1u);
  const uint8_t expected[] = {4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_TRUE(
      std::equal(saved[0].begin(), saved[0].end(), std::begin(expected), std::end(expected)));

  // Loading takes them back, removes the record and the dictionary it leaves empty.
  {
    const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
    impl(p.get())->ids_.clear();
  }
  upgrade(id);
  const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow().get());
  EXPECT_EQ(ids(p.get()), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_TRUE(p->extensionDictionaryId().isNull());
}

TEST_F(PolylineConversionTest, NoRecordForR2010OrWithRoundTripOff) {
  const KvDbObjectId id = withIds(3);
  downgrade(id, KvDb::kDwgAC1024);
  bool named = false;
  EXPECT_TRUE(chunks(id, named).empty());
  host.assignSAVEROUNDTRIP(false);
  downgrade(id, KvDb::kDwgAC1018);
  EXPECT_TRUE(chunks(id, named).empty());
  EXPECT_FALSE(named);
}

TEST_F(PolylineConversionTest, LongBlocksAreCutIntoWholeChunksAndARest) {
  const struct {
    int32_t ids;
    std::vector<size_t> sizes;
  } kCases[] = {
      {30, {124}},
      {31, {127, 1}},
      {126, {127, 127, 127, 127, 0}},
      {200, {127, 127, 127, 127, 127, 127, 42}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ids);
    const KvDbObjectId id = withIds(c.ids);
    downgrade(id, KvDb::kDwgAC1021);
    bool named = false;
    std::vector<size_t> sizes;
    for (const auto& chunk : chunks(id, named))
      sizes.push_back(size_t(chunk.length()));
    EXPECT_EQ(sizes, c.sizes);
    {
      const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
      impl(p.get())->ids_.clear();
    }
    upgrade(id);
    const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow().get());
    ASSERT_EQ(ids(p.get()).size(), size_t(c.ids));
    EXPECT_EQ(ids(p.get()).back(), c.ids + 4);
  }
}

TEST_F(PolylineConversionTest, LoadingFitsTheStoredIdentifiersToTheVertices) {
  const struct {
    int32_t vertices;
    std::vector<int32_t> words;
    std::vector<int32_t> expected;
  } kCases[] = {
      {5, {4, 11, 12, 13}, {11, 12, 13, 0, 0}},
      {2, {4, 11, 12, 13}, {11, 12}},
      {3, {5, 11, 12, 13}, {8, 9, 10}},  // the count disagrees: identifiers stay as read
      {3, {}, {8, 9, 10}},
  };
  for (const auto& c : kCases) {
    const KvDbObjectId id = withIds(c.vertices);
    {
      const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
      for (int32_t i = 0; i < c.vertices; ++i)
        impl(p.get())->putVertexIdAt(i, 8 + i);
    }
    storeRecord(id, c.words);
    upgrade(id);
    const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow().get());
    EXPECT_EQ(ids(p.get()), c.expected);
    bool named = false;
    EXPECT_TRUE(chunks(id, named).empty());
    EXPECT_TRUE(p->extensionDictionaryId().isNull());
  }
}

TEST_F(PolylineConversionTest, SavingForReleaseThirteenPutsA2dPolylineInItsPlace) {
  const KvDbObjectId id = withIds(2);
  downgrade(id, KvDb::kDwgAC1012);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(id.openOrThrow()->isKindOf(KvDb2dPolyline::staticClass()));
}

// The I/O module's proxy making as a save for an old version meets it: each call is recorded,
// and a line stands in for the proxy entity the real module would make.
struct PolylineProxyCall {
  std::string className;
  KvDb::DwgVersion version;
  bool sketchData;
};
std::vector<PolylineProxyCall> polylineProxyCalls;

class PolylineRecordingIO : public KvDbIOModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void readDrawing(KvDbDatabase*, KvStreamBuf*, bool, KvAuditInfo*, const KvString&,
                   bool) override {}
  void writeDrawing(KvDbDatabase*, KvStreamBuf*, int32_t, KvDb::DwgVersion, bool,
                    int32_t) override {}
  KvSmartPtr<KvDbObject> makeProxyEntityForSave(KvDbEntity* entity, KvDb::DwgVersion version,
                                                int32_t) override {
    polylineProxyCalls.push_back({entity->dynamicClass()->className().toAnsi(), version,
                                  bool(entity->xDataFor(KvString(u"AcSynergySketch")))});
    return KvDbObjectPtr(KvDbLine::createInstance().get());
  }
};

TEST_F(PolylineConversionTest, SavingASketchPolylineForReleaseThirteenMakesAProxy) {
  static constexpr KvRxStaticModuleRecord kWithIO[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, KvRxStaticModule<PolylineRecordingIO>::entry},
      {nullptr, nullptr},
  };
  kvrxSetStaticModuleTable(kWithIO);
  database->ensureRegApp(KvString(u"AcSynergySketch"));
  database->ensureRegApp(KvString(u"OTHERAPP"));
  const struct {
    const char16_t* application;  // of the polyline's extended data, or none
    KvDb::DwgVersion version;
    KvRxClass* (*becomes)();
    bool proxied;
  } kCases[] = {
      {u"AcSynergySketch", KvDb::kDwgAC1009, [] { return KvDbLine::staticClass(); }, true},
      {u"AcSynergySketch", KvDb::kDwgAC1012, [] { return KvDbLine::staticClass(); }, true},
      {u"OTHERAPP", KvDb::kDwgAC1012, [] { return KvDb2dPolyline::staticClass(); }, false},
      {nullptr, KvDb::kDwgAC1009, [] { return KvDb2dPolyline::staticClass(); }, false},
      {u"AcSynergySketch", KvDb::kDwgAC1014, [] { return KvDbPolyline::staticClass(); }, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    polylineProxyCalls.clear();
    const KvDbObjectId id = withIds(2);
    if (c.application) {
      const KvDbPolylinePtr p = KvDbPolyline::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvResBufPtr xData = KvResBuf::createWithString(1001, KvString(c.application));
      xData->linkNext(KvResBuf::createWithString(1000, u"sketch").get());
      p->setXData(xData.get());
    }
    downgrade(id, c.version);
    EXPECT_TRUE(id.openOrThrow()->isKindOf(c.becomes()));
    ASSERT_EQ(polylineProxyCalls.size(), c.proxied ? 1u : 0u);
    if (!c.proxied) continue;
    EXPECT_EQ(polylineProxyCalls[0].className, "AcDbPolyline");
    EXPECT_EQ(polylineProxyCalls[0].version, c.version);
    EXPECT_TRUE(polylineProxyCalls[0].sketchData);
  }
  kvrxSetStaticModuleTable(kModules);
}

TEST_F(PolylineConversionTest, AuditAddsVerticesAndCutsLongSideArrays) {
  const std::string tooFew1 = "Has only 1 vertices|Not >= 2|1 vertices added";
  const std::string longBulges =
      "Has 1 vertices, but 2 bulges|num bulges > num vertices|Set num bulges to num vertices";
  const struct {
    std::vector<Vertex> vertices;
    int32_t bulges, widths, ids;
    // Without fixing, the later checks compare with the count as found.
    std::vector<std::string> fixing, checking;
  } kCases[] = {
      {{{3, 4}}, 0, 0, 0, {tooFew1}, {tooFew1}},
      {{},
       0,
       0,
       0,
       {"Has only 0 vertices|Not >= 2|2 vertices added"},
       {"Has only 0 vertices|Not >= 2|2 vertices added"}},
      {{{0, 0}, {1, 1}},
       3,
       4,
       5,
       {"Has 2 vertices, but 3 bulges|num bulges > num vertices|Set num bulges to num vertices",
        "Has 2 vertices, but 4 widths|num widths > num vertices|Set num widths to num vertices",
        "Has 2 vertices, but 5 vertex identifiers|num identifiers > num vertices|Set num "
        "identifiers to num vertices"},
       {"Has 2 vertices, but 3 bulges|num bulges > num vertices|Set num bulges to num vertices",
        "Has 2 vertices, but 4 widths|num widths > num vertices|Set num widths to num vertices",
        "Has 2 vertices, but 5 vertex identifiers|num identifiers > num vertices|Set num "
        "identifiers to num vertices"}},
      // The added vertex shifts the bulges stored beyond the list along with it.
      {{{0, 0}},
       2,
       0,
       0,
       {tooFew1,
        "Has 2 vertices, but 3 bulges|num bulges > num vertices|Set num bulges to num vertices"},
       {tooFew1, longBulges}},
      {{{0, 0}, {1, 1}}, 2, 2, 2, {}, {}},
  };
  for (const bool fixing : {false, true}) {
    for (const auto& c : kCases) {
      const std::vector<std::string>& reports = fixing ? c.fixing : c.checking;
      SCOPED_TRACE((fixing ? "fixing " : "checking ") +
                   (reports.empty() ? std::string("clean") : reports.back()));
      KvDbPolylinePtr p = polyline(c.vertices);
      for (int32_t i = 0; i < c.bulges; ++i)
        impl(p.get())->putBulgeAt(i, 0.1);
      for (int32_t i = 0; i < c.widths; ++i)
        impl(p.get())->putWidthsAt(i, 1, 1);
      for (int32_t i = 0; i < c.ids; ++i)
        impl(p.get())->putVertexIdAt(i, 3);
      const KvDbObjectId id = add(p.get());
      p = nullptr;
      RecordingAudit audit;
      audit.setFixErrors(fixing);
      id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
      EXPECT_EQ(audit.errors, reports);
      EXPECT_EQ(audit.numErrors(), int32_t(reports.size()));
      EXPECT_EQ(audit.numFixes(), fixing ? int32_t(reports.size()) : 0);
      const KvDbPolylinePtr q = KvDbPolyline::cast(id.openOrThrow().get());
      const size_t count = fixing ? 2u : c.vertices.size();
      EXPECT_EQ(q->vertexCount(), count);
      if (!fixing) continue;
      EXPECT_LE(bulges(q.get()).size(), count);
      EXPECT_LE(widths(q.get()).size(), count);
      EXPECT_LE(ids(q.get()).size(), count);
      if (c.vertices.size() == 1) {
        EXPECT_EQ(q->fetchPoint2dAt(1), q->fetchPoint2dAt(0));
      }
    }
  }
}

// --- curve operations ---------------------------------------------------------------------------

TEST_F(PolylineTest, SquareParametersDistancesAndArea) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    KvDbPolylinePtr p = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, closed);
    p->putElevation(2);
    double end = 0, value = 0;
    ASSERT_EQ(p->paramOfEnd(end), eOk);
    EXPECT_EQ(end, closed ? 4 : 3);
    KvGePoint3d point;
    ASSERT_EQ(p->pointFromParam(1.5, point), eOk);
    expectNear(point, KvGePoint3d(10, 5, 2));
    ASSERT_EQ(p->pointFromParam(end, point), eOk);
    expectNear(point, closed ? KvGePoint3d(0, 0, 2) : KvGePoint3d(0, 10, 2));
    ASSERT_EQ(p->distFromParam(3, value), eOk);
    EXPECT_NEAR(value, 30, 1e-12);
    ASSERT_EQ(p->paramFromDist(25, value), eOk);
    EXPECT_NEAR(value, 2.5, 1e-12);
    ASSERT_EQ(p->paramFromDist(30, value), eOk);
    EXPECT_NEAR(value, 3, 1e-12);
    EXPECT_EQ(p->paramFromDist(closed ? 40.5 : 30.5, value), eInvalidInput);
    ASSERT_EQ(p->areaOf(value), eOk);
    EXPECT_NEAR(value, 100, 1e-9);
    EXPECT_EQ(p->pointFromParam(end + 0.01, point), eInvalidInput);
    EXPECT_EQ(p->pointFromParam(-0.01, point), eInvalidInput);
    EXPECT_EQ(p->pointFromParam(std::nan(""), point), eInvalidInput);
    // A point 5e-7 off a segment is still found on it.
    ASSERT_EQ(p->paramFromPoint(KvGePoint3d(10.0000005, 7.5, 2), value), eOk);
    EXPECT_NEAR(value, 1.75, 1e-6);
    EXPECT_EQ(p->paramFromPoint(KvGePoint3d(5, 5, 2), value), eInvalidInput);
    KvGeVector3d d;
    ASSERT_EQ(p->firstDerivAtParam(2.5, d), eOk);
    EXPECT_TRUE(d.equalsComponentwiseByDefault(KvGeVector3d(-10, 0, 0)));
  }
  double end = 0;
  EXPECT_EQ(KvDbPolyline::createInstance()->paramOfEnd(end), eDegenerateGeometry);
}

TEST_F(PolylineTest, HalfCircleSegment) {
  KvDbPolylinePtr p = polyline({{0, 0, 1}, {2, 0}});
  KvGePoint3d point;
  ASSERT_EQ(p->pointFromParam(0.5, point), eOk);
  expectNear(point, KvGePoint3d(1, -1, 0));
  KvGeVector3d d;
  ASSERT_EQ(p->firstDerivAtParam(0, d), eOk);
  EXPECT_NEAR(d.length(), 1, 1e-12);
  EXPECT_NEAR(d.y, -1, 1e-12);
  ASSERT_EQ(p->secondDerivAtParam(0.5, d), eOk);
  EXPECT_TRUE(d.equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  double value = 0;
  ASSERT_EQ(p->distFromParam(1, value), eOk);
  EXPECT_NEAR(value, kPi, 1e-12);
  ASSERT_EQ(p->areaOf(value), eOk);
  EXPECT_NEAR(value, kPi / 2, 1e-12);
  ASSERT_EQ(p->paramFromPoint(KvGePoint3d(1 + std::sqrt(0.5), -std::sqrt(0.5), 0), value), eOk);
  EXPECT_NEAR(value, 0.75, 1e-9);
  EXPECT_FALSE(p->onSegmentAt(0, KvGePoint2d(1, 1), value));
  EXPECT_TRUE(p->onSegmentAt(0, KvGePoint2d(1, -1), value));
  EXPECT_NEAR(value, 0.5, 1e-9);
}

TEST_F(PolylineTest, ReversingMovesBulgesAndWidthsWithTheirSegments) {
  const struct {
    std::vector<double> before;
    int32_t vertices;
    bool closed;
    std::vector<double> after;
  } kCases[] = {
      {{0.1, 0.2, 0.3}, 4, false, {-0.3, -0.2, -0.1, 0}},
      {{0.5}, 5, false, {0, 0, 0, -0.5, 0}},
      {{0.1, 0.2, 0.3}, 3, true, {-0.2, -0.1, -0.3}},
  };
  for (const auto& c : kCases) {
    KvDbPolylinePtr p = KvDbPolyline::createInstance();
    for (int32_t i = 0; i < c.vertices; ++i)
      p->insertVertex(uint32_t(i), KvGePoint2d(i, i * i));
    for (size_t i = 0; i < c.before.size(); ++i)
      impl(p.get())->putBulgeAt(int32_t(i), c.before[i]);
    impl(p.get())->putWidthsAt(0, 1, 2);
    p->putClosed(c.closed);
    ASSERT_EQ(p->reverseDirection(), eOk);
    EXPECT_EQ(bulges(p.get()), c.after);
    EXPECT_EQ(p->fetchPoint2dAt(0),
              KvGePoint2d(c.vertices - 1, (c.vertices - 1) * (c.vertices - 1)));
    double s = 0, e = 0;
    p->fetchWidthsAt(uint32_t(c.vertices - 2), s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 1);
  }
}

// The point of the segment from a to b with the bulge at its middle, in the OCS: the chord's
// middle moved by the sagitta to the right of the chord for a counter-clockwise arc.
KvGePoint2d polylineSegmentMiddle(const Vertex& a, const Vertex& b) {
  const double h = a.bulge * 0.5;
  return KvGePoint2d(0.5 * (a.x + b.x) + h * (b.y - a.y), 0.5 * (a.y + b.y) - h * (b.x - a.x));
}

struct PolylineCurveCase {
  const char* name;
  std::vector<Vertex> vertices;
  bool closed;
  KvGeVector3d normal;
  double elevation;
};

const PolylineCurveCase kPolylineCurveCases[] = {
    {"lines", {{0, 0}, {4, 0}, {4, 3}}, false, {0, 0, 1}, 0},
    {"arcs both ways", {{0, 0, 1}, {2, 0, -0.5}, {5, 1, 0.2}, {6, 4}}, false, {0, 0, 1}, 2},
    {"flipped normal", {{1, 2, 0.7}, {-3, 5, -1.5}, {-4, 0}}, false, {0, 0, -1}, 3},
    {"tilted", {{1, 2, -2.5}, {-3, 5}, {0, 7, 0.4}, {2, 2}}, false, {0.6, 0, 0.8}, 1.5},
    {"closed with a repeated vertex", {{0, 0}, {1, 0, 0.3}, {1, 0}, {2, 2, -0.6}}, true,
     {1, 1, 1}, -0.5},
};

TEST_F(PolylineTest, GeometryCurveHoldsEachSegmentInWorld) {
  for (const PolylineCurveCase& c : kPolylineCurveCases) {
    SCOPED_TRACE(c.name);
    KvDbPolylinePtr p = polyline(c.vertices, c.closed);
    p->putNormal(c.normal);
    p->putElevation(c.elevation);
    const KvGeVector3d n = c.normal.unitCopy();
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(p->toGeCurve(curve), eOk);
    ASSERT_EQ(curve->kind(), kCompositeCrv3d);
    const KvGeCurve3dList& parts = static_cast<const KvGeCompositeCurve3d&>(*curve).curveList();
    size_t part = 0;
    const size_t count = c.vertices.size();
    for (size_t i = 0; i + 1 < count + (c.closed ? 1 : 0); ++i) {
      const Vertex& a = c.vertices[i];
      const Vertex& b = c.vertices[(i + 1) % count];
      if (a.x == b.x && a.y == b.y) continue;
      SCOPED_TRACE(i);
      ASSERT_LT(part, parts.size());
      const KvGeCurve3d& piece = *parts[part++];
      KvGePoint3d start, end;
      ASSERT_TRUE(piece.hasStartPoint(start));
      ASSERT_TRUE(piece.hasEndPoint(end));
      expectNear(start, polylineOcsToWorld(n, a.x, a.y, c.elevation));
      expectNear(end, polylineOcsToWorld(n, b.x, b.y, c.elevation));
      if (a.bulge == 0.0) {
        EXPECT_EQ(piece.kind(), kLineSeg3d);
        continue;
      }
      ASSERT_EQ(piece.kind(), kCircArc3d);
      const auto& arc = static_cast<const KvGeCircArc3d&>(piece);
      const KvGePoint2d m = polylineSegmentMiddle(a, b);
      expectNear(arc.evalPoint(0.5 * (arc.startAng() + arc.endAng())),
                 polylineOcsToWorld(n, m.x, m.y, c.elevation));
      // The angles count from the OCS x axis.
      const KvGePoint3d origin = polylineOcsToWorld(n, 0, 0, 0);
      const KvGePoint3d xAxis = polylineOcsToWorld(n, 1, 0, 0);
      EXPECT_TRUE(arc.refVec().equalsComponentwise(xAxis - origin, 1e-9));
    }
    EXPECT_EQ(part, parts.size());
  }
  std::unique_ptr<KvGeCurve3d> none;
  EXPECT_EQ(polyline({{1, 1}, {1, 1}, {1, 1}}, true)->toGeCurve(none), eDegenerateGeometry);
  EXPECT_EQ(none, nullptr);
}

TEST_F(PolylineTest, GeometryCurveComesBackAsTheSameWorldPolyline) {
  for (const PolylineCurveCase& c : kPolylineCurveCases) {
    if (c.closed) continue;
    SCOPED_TRACE(c.name);
    KvDbPolylinePtr p = polyline(c.vertices, false);
    p->putNormal(c.normal);
    p->putElevation(c.elevation);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(p->toGeCurve(curve), eOk);
    KvDbPolylinePtr back = polyline({{9, 9}, {8, 8}}, true);
    ASSERT_EQ(back->fromGeCurve(*curve, nullptr, kvgeDefaultTolerance), eOk);
    ASSERT_EQ(back->vertexCount(), p->vertexCount());
    bool closed = true;
    ASSERT_EQ(back->curveIsClosed(closed), eOk);
    EXPECT_FALSE(closed);
    // The same points along the way, whichever side the new normal faces.
    for (double t = 0.0; t <= c.vertices.size() - 1 + 1e-9; t += 0.25) {
      KvGePoint3d want, got;
      ASSERT_EQ(p->pointFromParam(t, want), eOk);
      ASSERT_EQ(back->pointFromParam(t, got), eOk);
      expectNear(got, want);
    }
    KvGe::ErrorCondition status = KvGe::kOk;
    EXPECT_TRUE(back->fetchNormal().parallelWithin(p->fetchNormal(), kvgeDefaultTolerance, status));
  }
  // A composite that starts with an arc turning clockwise about +Z: the same world points,
  // the normal along Z whichever way the plane reports its own, and the arc on its side.
  const KvGeCurve3dList clockwise = {
      std::make_shared<KvGeCircArc3d>(KvGePoint3d(1, 0, 5), KvGeVector3d(0, 0, -1),
                                      KvGeVector3d(-1, 0, 0), 1.0, 0.0, std::numbers::pi),
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d(2, 0, 5), KvGePoint3d(2, -3, 5)),
  };
  KvDbPolylinePtr turned = KvDbPolyline::createInstance();
  ASSERT_EQ(turned->fromGeCurve(KvGeCompositeCurve3d(clockwise), nullptr, kvgeDefaultTolerance),
            eOk);
  EXPECT_NEAR(std::fabs(turned->fetchNormal().z), 1.0, 1e-12);
  EXPECT_NEAR(turned->fetchElevation() * turned->fetchNormal().z, 5.0, 1e-12);
  ASSERT_EQ(turned->vertexCount(), 3u);
  const KvGePoint3d kWant[] = {{0, 0, 5}, {2, 0, 5}, {2, -3, 5}};
  for (uint32_t i = 0; i < 3; ++i)
    expectNear(turned->fetchPoint3dAt(i), kWant[i]);
  KvGePoint3d top;
  ASSERT_EQ(turned->pointFromParam(0.5, top), eOk);
  expectNear(top, KvGePoint3d(1, 1, 5));

  // A lone segment clears the polyline and is refused; a curve out of one plane changes nothing.
  KvDbPolylinePtr cleared = polyline({{0, 0}, {1, 1}}, true);
  EXPECT_EQ(cleared->fromGeCurve(KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)),
                                 nullptr, kvgeDefaultTolerance),
            eWrongObjectType);
  EXPECT_EQ(cleared->vertexCount(), 0u);
  bool closed = true;
  ASSERT_EQ(cleared->curveIsClosed(closed), eOk);
  EXPECT_FALSE(closed);
  const KvGeCurve3dList bent = {
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)),
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)),
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1, 1)),
  };
  KvDbPolylinePtr kept = polyline({{0, 0}, {1, 1}}, true);
  EXPECT_EQ(kept->fromGeCurve(KvGeCompositeCurve3d(bent), nullptr, kvgeDefaultTolerance),
            eNonPlanarEntity);
  EXPECT_EQ(kept->vertexCount(), 2u);
}

TEST_F(PolylineTest, CopyTransformedRefusesWhatOnlyAnExplodeCanFollow) {
  KvDbPolylinePtr p = polyline({{0, 0, 0.5}, {4, 0}, {4, 3}});
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(p->copyTransformed(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1)), copy),
            eExplodeBeforeTransform);
  EXPECT_EQ(copy, nullptr);
  ASSERT_EQ(p->copyTransformed(KvGeMatrix3d::uniformScaleMatrix(2), copy), eOk);
  const KvDbPolylinePtr moved = KvDbPolyline::cast(copy.get());
  ASSERT_TRUE(moved);
  expectNear(moved->fetchPoint3dAt(2), KvGePoint3d(8, 6, 0));
  expectNear(p->fetchPoint3dAt(2), KvGePoint3d(4, 3, 0));
}

TEST_F(PolylineTest, SelectionMarkersNameSegmentsAndVertices) {
  KvDbPolylinePtr p = polyline({{0, 0}, {4, 0, 1}, {6, 0}, {6, 5}});
  p->putNormal(KvGeVector3d(0, 0.6, 0.8));
  p->putElevation(2);
  const KvDbObjectId id = add(p.get());
  const struct {
    int32_t kind;
    intptr_t marker;
    KvResult result;
  } kMarkers[] = {
      {2, 1, eOk},           {3, 4, eOk},           {2, 4, eOk},          {2, 0, eInvalidInput},
      {3, 5, eInvalidInput}, {1, 1, eInvalidInput}, {4, 2, eInvalidInput},
  };
  for (const auto& c : kMarkers) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.marker));
    KvArray<KvDbFullSubentPath> paths;
    EXPECT_EQ(p->subentPathsAtMarkerDefault(c.kind, c.marker, KvGePoint3d(), KvGeMatrix3d(),
                                            paths, nullptr),
              c.result);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(id);
    path.subentId.type = c.kind;
    path.subentId.index = c.marker;
    KvArray<intptr_t> markers;
    EXPECT_EQ(p->markersAtSubentPathDefault(path, markers), c.result);
    if (c.result != eOk) {
      EXPECT_EQ(paths.length(), 0);
      EXPECT_EQ(markers.length(), 0);
      continue;
    }
    ASSERT_EQ(paths.length(), 1);
    EXPECT_EQ(paths[0].objectIds.length(), 1);
    EXPECT_EQ(paths[0].objectIds[0], id);
    EXPECT_EQ(paths[0].subentId.type, c.kind);
    EXPECT_EQ(paths[0].subentId.index, c.marker);
    ASSERT_EQ(markers.length(), 1);
    EXPECT_EQ(markers[0], c.marker);
  }

  // An edge path gives its segment as a line or an arc with the polyline's properties.
  const KvGeVector3d n = KvGeVector3d(0, 0.6, 0.8);
  const Vertex kVertices[] = {{0, 0}, {4, 0, 1}, {6, 0}};
  for (intptr_t m = 1; m <= 2; ++m) {
    SCOPED_TRACE(m);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(id);
    path.subentId.type = 2;
    path.subentId.index = m;
    const KvSmartPtr<KvDbEntity> piece = p->subentObjectDefault(path);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->layerObjectId(), p->layerObjectId());
    const Vertex& a = kVertices[m - 1];
    const Vertex& b = kVertices[m];
    const KvDbCurve* asCurve = KvDbCurve::cast(piece.get()).get();
    ASSERT_TRUE(asCurve);
    KvGePoint3d start, end;
    ASSERT_EQ(asCurve->pointOfStart(start), eOk);
    ASSERT_EQ(asCurve->pointOfEnd(end), eOk);
    expectNear(start, polylineOcsToWorld(n, a.x, a.y, 2));
    expectNear(end, polylineOcsToWorld(n, b.x, b.y, 2));
    if (a.bulge == 0.0) {
      EXPECT_TRUE(piece->isKindOf(KvDbLine::staticClass()));
      continue;
    }
    ASSERT_TRUE(piece->isKindOf(KvDbArc::staticClass()));
    std::unique_ptr<KvGeCurve3d> geometry;
    ASSERT_EQ(asCurve->toGeCurve(geometry), eOk);
    const auto& arc = static_cast<const KvGeCircArc3d&>(*geometry);
    const KvGePoint2d mid = polylineSegmentMiddle(a, b);
    expectNear(arc.evalPoint(0.5 * (arc.startAng() + arc.endAng())),
               polylineOcsToWorld(n, mid.x, mid.y, 2));
  }
  KvDbFullSubentPath vertexPath;
  vertexPath.objectIds.pushBack(id);
  vertexPath.subentId.type = 3;
  vertexPath.subentId.index = 1;
  EXPECT_EQ(p->subentObjectDefault(vertexPath), nullptr);
  KvDbFullSubentPath beyond = vertexPath;
  beyond.subentId.type = 2;
  beyond.subentId.index = 5;
  EXPECT_EQ(p->subentObjectDefault(beyond), nullptr);
  // The last vertex of an open polyline starts no segment.
  beyond.subentId.index = 4;
  EXPECT_EQ(errorRaisedBy([&] { p->subentObjectDefault(beyond); }), eInvalidIndex);
}

TEST_F(PolylineTest, TransformMirrorsScalesAndRefusesNonUniformScaling) {
  KvDbPolylinePtr p = polyline({{1, 2, 0.5}, {3, 4, -0.25}});
  impl(p.get())->putWidthsAt(0, 1, 2);
  p->putConstantWidth(0.5);
  impl(p.get())->putWidthsAt(1, 1, 2);
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1;
  ASSERT_EQ(p->transformBy(mirror), eOk);
  EXPECT_TRUE(p->fetchNormal().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_EQ(p->fetchPoint2dAt(0), KvGePoint2d(-1, 2));
  EXPECT_EQ(p->fetchBulgeAt(0), -0.5);
  EXPECT_EQ(p->fetchBulgeAt(1), 0.25);

  ASSERT_EQ(p->transformBy(KvGeMatrix3d::uniformScaleMatrix(2)), eOk);
  EXPECT_EQ(p->fetchConstantWidth(), 1);
  double s = 0, e = 0;
  p->fetchWidthsAt(1, s, e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(p->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1))),
            eCannotScaleNonUniformly);
  EXPECT_EQ(p->fetchPoint2dAt(0), KvGePoint2d(-2, 4));

  // Moving along Z lifts the elevation; the plane follows.
  ASSERT_EQ(p->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 3))), eOk);
  EXPECT_EQ(p->fetchElevation(), 3);
  KvGePlane plane;
  int32_t planarity = 0;
  ASSERT_EQ(p->planeOf(plane, planarity), eOk);
  EXPECT_EQ(planarity, 1);
}

TEST_F(PolylineTest, ExplodeGivesOneLineOrArcPerSegment) {
  const struct {
    std::vector<Vertex> vertices;
    bool closed;
    std::vector<const char*> classes;
  } kCases[] = {
      {{{0, 0}, {1, 0}, {1, 1}}, true, {"AcDbLine", "AcDbLine", "AcDbLine"}},
      {{{0, 0}, {1, 0}, {1, 1}}, false, {"AcDbLine", "AcDbLine"}},
      {{{4, 4}}, false, {"AcDbLine"}},
      {{{0, 0, 5e-7}, {1, 0, 0.5}, {2, 0}}, false, {"AcDbLine", "AcDbArc"}},
  };
  for (const auto& c : kCases) {
    KvDbPolylinePtr p = polyline(c.vertices, c.closed);
    p->putColorIndex(3);
    KvArray<KvSmartPtr<KvDbEntity>> parts;
    ASSERT_EQ(p->explode(parts), eOk);
    ASSERT_EQ(size_t(parts.length()), c.classes.size());
    for (int32_t i = 0; i < parts.length(); ++i) {
      EXPECT_EQ(parts[i]->dynamicClass()->className(), KvString(c.classes[i], kvCodePageUtf8));
      EXPECT_EQ(parts[i]->fetchColorIndex(), 3);
    }
  }
  KvArray<KvSmartPtr<KvDbEntity>> none;
  EXPECT_EQ(KvDbPolyline::createInstance()->explode(none), eDegenerateGeometry);
  EXPECT_EQ(none.length(), 0);
}

// A world draw that keeps the fill type and fill plane in force when the polyline is emitted.
class LwPolylineDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  LwPolylineDraw() : KvRecordingDrawOf(2), emits_(*this) {}
  KvGiWorldGeometry& worldGeometry() const override { return emits_; }
  KvGiSubEntityTraits& traits() const override { return fill_; }

  struct Traits : KvRecordingTraits {
    void assignFillType(int32_t type) override { fillType = type; }
    void assignFillPlane(const KvGeVector3d* normal) override {
      hasPlane = normal != nullptr;
      if (normal) plane = *normal;
    }
    int32_t fillType = 0;
    bool hasPlane = false;
    KvGeVector3d plane;
  };
  struct Emitted {
    int32_t fillType;
    bool hasPlane;
    KvGeVector3d plane;
    int32_t vertices;
    uint32_t from, count;
  };
  struct Geometry : KvRecordingWorldGeometry {
    explicit Geometry(LwPolylineDraw& draw) : KvRecordingWorldGeometry(draw.geometry_), draw_(draw) {}
    void emitLwPolyline(const KvGiPolyline& polyline, uint32_t from, uint32_t count) override {
      emitted.push_back({draw_.fill_.fillType, draw_.fill_.hasPlane, draw_.fill_.plane,
                         polyline.vertexCount(), from, count});
    }
    std::vector<Emitted> emitted;
    LwPolylineDraw& draw_;
  };
  mutable Traits fill_;
  mutable Geometry emits_;
};

TEST_F(PolylineTest, DrawingFillsByTheDrawingsFillModeInThePolylinesPlane) {
  KvDbPolylinePtr p = polyline({{0, 0}, {4, 0}, {4, 3}});
  p->putNormal(KvGeVector3d(0, 1, 0));
  add(p.get());
  KvGiContextForDbDatabase context;
  context.attachDatabase(database.get(), false);
  const struct {
    const char* name;
    bool withDatabase;
    bool fillMode;
    int32_t fillType;
  } cases[] = {{"no database", false, false, 1},
               {"FILLMODE on", true, true, 1},
               {"FILLMODE off", true, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignFILLMODE(c.fillMode);
    LwPolylineDraw draw;
    if (c.withDatabase) draw.context = &context;
    EXPECT_TRUE(p->drawWorld(&draw));
    ASSERT_EQ(draw.emits_.emitted.size(), 1u);
    const auto& e = draw.emits_.emitted[0];
    EXPECT_EQ(e.fillType, c.fillType);
    EXPECT_TRUE(e.hasPlane);
    EXPECT_TRUE(e.plane.equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
    EXPECT_EQ(e.vertices, 3);
    EXPECT_EQ(e.from, 0u);
    EXPECT_EQ(e.count, 0u);
    // The plane is the polyline's only while it is drawn.
    EXPECT_FALSE(draw.fill_.hasPlane);
  }
  database->assignFILLMODE(true);
}

// The graphics interface asks for the widths of a vertex: its pair, or the constant width
// beyond the stored pairs; an index past the vertices is refused.
TEST_F(PolylineTest, TheDrawnViewAnswersWidthsWithinTheVertices) {
  KvDbPolylinePtr p = polyline({{0, 0}, {4, 0}, {4, 3}});
  p->putConstantWidth(0.25);
  impl(p.get())->putWidthsAt(0, 1.0, 2.0);
  const KvStaticRxObject<KvGiPolylineImplForDbPolyline> view(p.get());
  const struct {
    int32_t index;
    KvResult result;
    double start, end;
  } cases[] = {{0, eOk, 1.0, 2.0}, {2, eOk, 0.25, 0.25}, {3, eInvalidIndex, 0, 0},
               {-1, eInvalidIndex, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    double start = -9, end = -9;
    EXPECT_EQ(errorRaisedBy([&] { view.widthsAt(c.index, start, end); }), c.result);
    if (c.result != eOk) continue;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(PolylineTest, ExplodeThroughGraphicsGivesTheDrawnPieces) {
  KvDbPolylinePtr p = polyline({{0, 0}, {4, 0, -1}, {6, 0}, {6, 3}});
  p->putNormal(KvGeVector3d(0, 0, -1));
  p->putElevation(2);
  p->putColorIndex(5);
  const KvGeVector3d n(0, 0, -1);
  const Vertex kVertices[] = {{0, 0}, {4, 0, -1}, {6, 0}, {6, 3}};
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(p->explodeThroughGraphics(pieces), eOk);
  ASSERT_EQ(pieces.length(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Vertex& a = kVertices[i];
    const Vertex& b = kVertices[i + 1];
    const KvSmartPtr<KvDbCurve> piece = KvDbCurve::cast(pieces[i].get());
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->fetchColorIndex(), 5);
    EXPECT_TRUE(piece->isKindOf(a.bulge == 0.0 ? KvDbLine::staticClass() : KvDbArc::staticClass()));
    // The pieces run as they like; their ends are the segment's.
    KvGePoint3d s, e;
    ASSERT_EQ(piece->pointOfStart(s), eOk);
    ASSERT_EQ(piece->pointOfEnd(e), eOk);
    const KvGePoint3d wa = polylineOcsToWorld(n, a.x, a.y, 2);
    const KvGePoint3d wb = polylineOcsToWorld(n, b.x, b.y, 2);
    const bool forward = s.distanceTo(wa) < 1e-9;
    expectNear(forward ? s : e, wa);
    expectNear(forward ? e : s, wb);
    if (a.bulge == 0.0) continue;
    double mid = 0.0, end = 0.0, start = 0.0;
    ASSERT_EQ(piece->paramOfStart(start), eOk);
    ASSERT_EQ(piece->paramOfEnd(end), eOk);
    mid = 0.5 * (start + end);
    KvGePoint3d m;
    ASSERT_EQ(piece->pointFromParam(mid, m), eOk);
    const KvGePoint2d want = polylineSegmentMiddle(a, b);
    expectNear(m, polylineOcsToWorld(n, want.x, want.y, 2));
  }
}

TEST_F(PolylineTest, ExplodedClockwiseArcRunsCounterClockwiseFromItsEnd) {
  KvDbPolylinePtr p = polyline({{0, 0, -1}, {2, 0}});
  p->putElevation(1.5);
  p->putThickness(0.25);
  KvArray<KvSmartPtr<KvDbEntity>> parts;
  ASSERT_EQ(p->explode(parts), eOk);
  ASSERT_EQ(parts.length(), 1);
  const KvSmartPtr<KvDbArc> arc = KvDbArc::cast(parts[0].get());
  ASSERT_NE(arc.get(), nullptr);
  expectNear(arc->fetchCenter(), KvGePoint3d(1, 0, 1.5));
  EXPECT_NEAR(arc->fetchRadius(), 1, 1e-12);
  EXPECT_NEAR(arc->fetchStartAngle(), 0, 1e-12);
  EXPECT_NEAR(arc->fetchEndAngle(), kPi, 1e-12);
  EXPECT_EQ(arc->fetchThickness(), 0.25);
}

}  // namespace

}  // namespace kvdbpolylinetest
