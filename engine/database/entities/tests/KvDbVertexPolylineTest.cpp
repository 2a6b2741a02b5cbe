#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvBagFiler.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityOverrules.h"
#include "KvDbLine.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbSequenceEnd.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"
#include "KvGiOverrule.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbvertexpolylinetest {

namespace {

// Keeps every finding an audit reports.
class RecordingAudit : public KvDbAuditInfo {
 public:
  struct Finding {
    std::string value, validation, fix;
  };
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    findings.push_back({value.toAnsi(), validation.toAnsi(), fix.toAnsi()});
  }
  std::vector<Finding> findings;
};

class Polyline : public KvDbEntitiesTest {
 protected:
  template <class T>
  KvSmartPtr<T> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return T::cast(id.openOrThrow(mode).get());
  }

  // A resident 2D polyline with vertices at the points (z 0).
  KvDbObjectId add2d(std::initializer_list<KvGePoint3d> points, double startWidth = 0.0,
                     double endWidth = 0.0) {
    const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
    p->putDefaultStartWidth(startWidth);
    p->putDefaultEndWidth(endWidth);
    for (const KvGePoint3d& at : points) {
      const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
      v->putPosition(at);
      v->putStartWidth(startWidth);
      v->putEndWidth(endWidth);
      p->appendVertex(v.get());
    }
    return add(p.get());
  }

  static std::vector<KvDbObjectId> idsOf(const KvDbObjectIteratorPtr& it) {
    std::vector<KvDbObjectId> ids;
    for (; !it->done(); it->step(true, true))
      ids.push_back(it->objectId());
    return ids;
  }

  // A DXF text from group lines given as (code, value) pairs, ended by "0 EOF".
  static std::string dxf(const std::vector<std::pair<int, std::string>>& groups) {
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "\n" + value + "\n";
    return text + "0\nEOF\n";
  }

  // A polyline loaded from DXF text of the version.
  template <class T>
  KvSmartPtr<T> load(const std::string& text, KvDb::DwgVersion version,
                     KvDbAuditInfo* audit = nullptr) {
    loaded = loadDxf(database.get(), text, version, false, audit);
    return T::cast(loaded.get());
  }

  KvSmartPtr<KvDbObject> loaded;
};

// --- 2D vertex and polyline accessors ---------------------------------------------------------

TEST_F(Polyline, VertexKindsFollowTheFlagBits) {
  struct Case {
    uint8_t before;
    KvDb::Vertex2dType kind;
    uint8_t after;
  } cases[] = {
      {0x18, KvDb::k2dSplineFitVertex, 0x08},
      {0x00, KvDb::k2dSplineCtlVertex, 0x10},
      {0x12, KvDb::k2dCurveFitVertex, 0x03},
      {0x19, KvDb::k2dVertex, 0x00},
  };
  for (const Case& c : cases) {
    const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
    v->putVertexFlags(c.before);
    v->putVertexType(c.kind);
    EXPECT_EQ(v->fetchVertexFlags(), c.after);
    EXPECT_EQ(v->fetchVertexType(), c.kind);
  }
  const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
  v->putVertexFlags(0x18);
  EXPECT_EQ(v->fetchVertexType(), KvDb::k2dSplineCtlVertex);
  EXPECT_EQ(errorRaisedBy([&] { v->putVertexType(KvDb::Vertex2dType(4)); }), eInvalidInput);
  EXPECT_EQ(v->fetchVertexFlags(), 0x18);
}

TEST_F(Polyline, PolyTypeSetsFlagsAndSmoothType) {
  struct Case {
    int kind;
    uint16_t flags;
    int16_t smooth;
  } cases[] = {{1, 0x83, 0}, {2, 0x85, 5}, {3, 0x85, 6}, {0, 0x81, 6}, {7, 0x81, 6}};
  const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
  p->makeClosed();
  p->setPlinegenOn();
  for (const Case& c : cases) {
    p->putPolyType(KvDb::Poly2dType(c.kind));
    EXPECT_EQ(p->fetchFlags(), c.flags) << c.kind;
    EXPECT_EQ(p->fetchSmoothType(), c.smooth) << c.kind;
    if (c.kind <= 3) {
      EXPECT_EQ(p->fetchPolyType(), KvDb::Poly2dType(c.kind));
    }
  }
  // A spline fit with the Bezier smooth type reads as cubic.
  const KvDb2dPolylinePtr q = load<KvDb2dPolyline>(
      dxf({{0, "POLYLINE"}, {8, "0"}, {70, "4"}, {75, "8"}, {0, "SEQEND"}}), KvDb::kDwgAC1009);
  ASSERT_NE(q.get(), nullptr);
  EXPECT_EQ(q->fetchPolyType(), KvDb::k2dCubicSplinePoly);
}

TEST_F(Polyline, NormalIsStoredUnitAndZeroIsRefused) {
  const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
  p->putNormal(KvGeVector3d(0, 0, 5));
  EXPECT_EQ(p->fetchNormal().z, 1.0);
  EXPECT_EQ(errorRaisedBy([&] { p->putNormal(KvGeVector3d(0, 0, 0)); }), eInvalidInput);
}

TEST_F(Polyline, VertexPositionLiesAtTheElevation) {
  const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
  p->putElevation(3);
  const KvDb2dVertexPtr v = KvDb2dVertex::createInstance();
  v->putPosition(KvGePoint3d(1, 2, 9));
  const KvGePoint3d at = p->vertexPosition(*v);
  EXPECT_EQ(at.x, 1.0);
  EXPECT_EQ(at.y, 2.0);
  EXPECT_EQ(at.z, 3.0);
  p->putNormal(KvGeVector3d(0, 0, -1));
  EXPECT_NEAR(p->vertexPosition(*v).z, -3.0, 1e-12);
}

TEST_F(Polyline, AppendKeepsUnsetWidthsAndInsertGivesDefaults) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
  const KvDb2dPolylinePtr p = open<KvDb2dPolyline>(id, KvDb::openForWriting);
  p->putDefaultStartWidth(0.25);
  p->putDefaultEndWidth(0.75);
  p->putColorIndex(3, false);
  const KvDb2dVertexPtr appended = KvDb2dVertex::createInstance();
  appended->putStartWidth(-1);
  const KvDbObjectId a = p->appendVertex(appended.get());
  const KvDb2dVertexPtr inserted = KvDb2dVertex::createInstance();
  inserted->putStartWidth(-1);
  inserted->putEndWidth(-1);
  const KvDbObjectId first = idsOf(p->vertexIterator()).front();
  const KvDbObjectId b = p->insertVertexAt(first, inserted.get());
  EXPECT_EQ(open<KvDb2dVertex>(a)->fetchStartWidth(), -1.0);
  EXPECT_EQ(open<KvDb2dVertex>(b)->fetchStartWidth(), 0.25);
  EXPECT_EQ(open<KvDb2dVertex>(b)->fetchEndWidth(), 0.75);
  EXPECT_EQ(open<KvDb2dVertex>(b)->fetchColorIndex(), 3);
  const std::vector<KvDbObjectId> ids = idsOf(p->vertexIterator());
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[1], b);
  EXPECT_EQ(ids[3], a);
  EXPECT_EQ(p->vertexIndexOf(*open<KvDb2dVertex>(a)), 3);
  // A vertex of another kind is refused by the list.
  const KvDb3dPolylineVertexPtr other = KvDb3dPolylineVertex::createInstance();
  EXPECT_EQ(errorRaisedBy(
                [&] { p->insertVertexAt(first, reinterpret_cast<KvDb2dVertex*>(other.get())); }),
            eNotThatKindOfClass);
}

TEST_F(Polyline, ClosingAChangedPolylineGivesItASequenceEnd) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 1, 0}});
  const KvDb2dPolylinePtr p = open<KvDb2dPolyline>(id);
  const KvSmartPtr<KvDbSequenceEnd> end = p->openSequenceEnd(KvDb::openForReading);
  ASSERT_NE(end.get(), nullptr);
  EXPECT_EQ(end->ownerObjectId(), id);
  for (const KvDbObjectId& v : idsOf(p->vertexIterator()))
    EXPECT_EQ(v.openOrThrow()->ownerObjectId(), id);
}

// --- filing ------------------------------------------------------------------------------------

TEST_F(Polyline, DwgWidthsUseOneNegatedFieldWhenEqual) {
  struct Case {
    double start, end;
    std::vector<double> fields;
    double readStart, readEnd;
  } cases[] = {{2, 2, {-2}, 2, 2},
               {0, 0, {0, 0}, 0, 0},
               {-1, 3, {1, 3}, 1, 3},
               {1.5, 0.5, {1.5, 0.5}, 1.5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
    const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
    const KvDbObjectId vid = idsOf(open<KvDb2dPolyline>(id)->vertexIterator()).front();
    {
      const KvDb2dVertexPtr v = open<KvDb2dVertex>(vid, KvDb::openForWriting);
      v->putStartWidth(c.start);
      v->putEndWidth(c.end);
      v->putBulge(0.5);
    }
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1024}) {
      const KvArray<uint8_t> bytes = writeDwg(vid, version);
      const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
      KvStaticRxObject<KvDwgFileStream> in;
      skipCommonFields(in, vid, bytes, version, controller.get());
      EXPECT_EQ(in.readUInt8(), 0);
      in.readPoint3d();
      std::vector<double> fields;
      for (size_t i = 0; i < c.fields.size(); ++i)
        fields.push_back(in.readDouble());
      EXPECT_EQ(fields, c.fields);
      EXPECT_EQ(in.readDouble(), 0.5);
      const KvDbObjectId back = readDwg(KvDb2dVertex::staticClass(), bytes, version);
      EXPECT_EQ(open<KvDb2dVertex>(back)->fetchStartWidth(), c.readStart);
      EXPECT_EQ(open<KvDb2dVertex>(back)->fetchEndWidth(), c.readEnd);
    }
  }
}

TEST_F(Polyline, DxfPolylineGroupsLeaveDefaultsOut) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
  const Groups plain = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 0, "POLYLINE");
  const Groups head(plain.begin(), std::find(plain.begin(), plain.end(),
                                             std::pair<int, std::string>(0, "VERTEX")));
  EXPECT_FALSE(hasGroup(head, 70));
  EXPECT_FALSE(hasGroup(head, 40));
  EXPECT_FALSE(hasGroup(head, 41));
  EXPECT_EQ(groupValue(head, 66), "1");
  int vertices = 0, seqends = 0;
  for (const auto& g : plain) {
    vertices += g.first == 0 && g.second == "VERTEX";
    seqends += g.first == 0 && g.second == "SEQEND";
  }
  EXPECT_EQ(vertices, 2);
  EXPECT_EQ(seqends, 1);
}

TEST_F(Polyline, Release12AC1004WritesFlagsAndWidthsOnly) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}}, 0.5, 0.0);
  {
    const KvDb2dPolylinePtr p = open<KvDb2dPolyline>(id, KvDb::openForWriting);
    p->putElevation(2);
    p->putThickness(1);
    p->putNormal(KvGeVector3d(0, 0, -1));
    p->putPolyType(KvDb::k2dQuadSplinePoly);
  }
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1004), 0, "POLYLINE");
  const Groups head(groups.begin(), std::find(groups.begin(), groups.end(),
                                              std::pair<int, std::string>(0, "VERTEX")));
  std::vector<int> own;
  for (const auto& g : head)
    if (g.first == 66 || g.first == 10 || g.first == 39 || g.first == 70 || g.first == 40 ||
        g.first == 41 || g.first == 210 || g.first == 75)
      own.push_back(g.first);
  EXPECT_EQ(own, (std::vector<int>{66, 70, 40}));
}

TEST_F(Polyline, Release12ElevationAndNormalGroups) {
  struct Case {
    std::vector<std::pair<int, std::string>> groups;
    double elevation;
    double normalZ;
  } cases[] = {
      {{{38, "4"}}, 4, 1},
      {{{38, "4"}, {30, "2"}}, 2, 1},
      {{{30, "2"}, {38, "4"}}, 2, 1},
      {{{210, "0"}, {220, "0"}, {230, "-1"}}, 0, -1},
      {{}, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::string>> groups = {{0, "POLYLINE"}, {8, "0"}, {66, "1"}};
    groups.insert(groups.end(), c.groups.begin(), c.groups.end());
    groups.push_back({0, "SEQEND"});
    const KvDb2dPolylinePtr p = load<KvDb2dPolyline>(dxf(groups), KvDb::kDwgAC1009);
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(p->fetchElevation(), c.elevation);
    EXPECT_EQ(p->fetchNormal().z, c.normalZ);
  }
}

TEST_F(Polyline, DxfSequenceRecordsBuildTheList) {
  // A POLYLINE straight followed by its SEQEND (any case) has no vertices and owns the end.
  for (const char* end : {"SEQEND", "seqend"}) {
    const KvDb2dPolylinePtr p = load<KvDb2dPolyline>(dxf({{0, "POLYLINE"},
                                                          {5, "A1"},
                                                          {100, "AcDbEntity"},
                                                          {8, "0"},
                                                          {100, "AcDb2dPolyline"},
                                                          {66, "1"},
                                                          {10, "5"},
                                                          {20, "6"},
                                                          {30, "7"},
                                                          {0, end},
                                                          {5, "A2"},
                                                          {100, "AcDbEntity"},
                                                          {8, "0"}}),
                                                     KvDb::kDwgAC1015);
    ASSERT_NE(p.get(), nullptr);
    EXPECT_TRUE(idsOf(p->vertexIterator()).empty());
    EXPECT_EQ(p->fetchElevation(), 7.0);
    const KvSmartPtr<KvDbSequenceEnd> seqend = p->openSequenceEnd(KvDb::openForReading);
    ASSERT_NE(seqend.get(), nullptr);
    EXPECT_EQ(seqend->ownerObjectId(), p->id());
  }
}

TEST_F(Polyline, VerticesWithoutWidthsTakeTheDefaults) {
  const KvDb2dPolylinePtr p = load<KvDb2dPolyline>(dxf({{0, "POLYLINE"},
                                                        {8, "0"},
                                                        {66, "1"},
                                                        {40, "0.5"},
                                                        {41, "1.0"},
                                                        {0, "VERTEX"},
                                                        {8, "0"},
                                                        {10, "1"},
                                                        {20, "2"},
                                                        {0, "VERTEX"},
                                                        {8, "0"},
                                                        {10, "3"},
                                                        {20, "4"},
                                                        {40, "2"},
                                                        {0, "SEQEND"},
                                                        {8, "0"}}),
                                                   KvDb::kDwgAC1009);
  ASSERT_NE(p.get(), nullptr);
  const std::vector<KvDbObjectId> ids = idsOf(p->vertexIterator());
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(open<KvDb2dVertex>(ids[0])->fetchStartWidth(), 0.5);
  EXPECT_EQ(open<KvDb2dVertex>(ids[0])->fetchEndWidth(), 1.0);
  EXPECT_EQ(open<KvDb2dVertex>(ids[1])->fetchStartWidth(), 2.0);
  EXPECT_EQ(open<KvDb2dVertex>(ids[1])->fetchEndWidth(), 1.0);
  EXPECT_EQ(open<KvDb2dVertex>(ids[1])->ownerObjectId(), p->id());
}

TEST_F(Polyline, TangentGroupIsDegrees) {
  const KvDb2dPolylinePtr p = load<KvDb2dPolyline>(dxf({{0, "POLYLINE"},
                                                        {8, "0"},
                                                        {66, "1"},
                                                        {0, "VERTEX"},
                                                        {8, "0"},
                                                        {10, "1"},
                                                        {20, "2"},
                                                        {50, "90"},
                                                        {70, "2"},
                                                        {0, "SEQEND"},
                                                        {8, "0"}}),
                                                   KvDb::kDwgAC1009);
  ASSERT_NE(p.get(), nullptr);
  const std::vector<KvDbObjectId> ids = idsOf(p->vertexIterator());
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NEAR(open<KvDb2dVertex>(ids[0])->fetchTangent(), std::numbers::pi / 2, 1e-12);
  EXPECT_TRUE(open<KvDb2dVertex>(ids[0])->fetchTangentUsed());
}

TEST_F(Polyline, StrayRecordsAreLeftOutAndReported) {
  RecordingAudit audit;
  const KvDb2dPolylinePtr p = load<KvDb2dPolyline>(dxf({{0, "POLYLINE"},
                                                        {8, "0"},
                                                        {66, "1"},
                                                        {0, "VERTEX"},
                                                        {8, "0"},
                                                        {10, "1"},
                                                        {20, "2"},
                                                        {0, "LINE"},
                                                        {8, "0"},
                                                        {10, "0"},
                                                        {20, "0"},
                                                        {11, "1"},
                                                        {21, "1"},
                                                        {0, "VERTEX"},
                                                        {8, "0"},
                                                        {10, "3"},
                                                        {20, "4"},
                                                        {0, "SEQEND"},
                                                        {8, "0"}}),
                                                   KvDb::kDwgAC1009, &audit);
  ASSERT_NE(p.get(), nullptr);
  EXPECT_EQ(idsOf(p->vertexIterator()).size(), 2u);
  ASSERT_EQ(audit.findings.size(), 1u);
  EXPECT_EQ(audit.findings[0].value.rfind("Invalid subentity type AcDbLine", 0), 0u);
  EXPECT_EQ(audit.findings[0].fix, "Removed");
  EXPECT_NE(p->openSequenceEnd(KvDb::openForReading).get(), nullptr);
}

TEST_F(Polyline, SectionEndBeforeSeqendEndsTheList) {
  RecordingAudit audit;
  const std::string text = dxf({{0, "POLYLINE"},
                                {8, "0"},
                                {66, "1"},
                                {0, "VERTEX"},
                                {8, "0"},
                                {10, "1"},
                                {20, "2"},
                                {0, "ENDSEC"}});
  const KvDb2dPolylinePtr p = load<KvDb2dPolyline>(text, KvDb::kDwgAC1009, &audit);
  ASSERT_NE(p.get(), nullptr);
  EXPECT_EQ(idsOf(p->vertexIterator()).size(), 1u);
  ASSERT_EQ(audit.findings.size(), 1u);
  EXPECT_EQ(audit.findings[0].value, "Entry object SEQEND");
}

TEST_F(Polyline, TruncatedSequenceFailsWithAnError) {
  const std::string text =
      "0\nPOLYLINE\n8\n0\n66\n1\n0\nVERTEX\n8\n0\n10\n1\n20\n2\n0\nSEQEND\n8\n0\n";
  // Cut the text so that the sequence runs into the end of the data.
  EXPECT_NE(errorRaisedBy([&] { load<KvDb2dPolyline>(text.substr(0, 40), KvDb::kDwgAC1009); }),
            eOk);
}

TEST_F(Polyline, IdentifierTravelsAsGroup91FromR2010Only) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
  open<KvDb2dVertex>(ids[0], KvDb::openForWriting)->putVertexIdentifier(42);
  auto count91 = [](const Groups& groups) {
    int n = 0;
    for (const auto& g : groups)
      n += g.first == 91;
    return n;
  };
  EXPECT_EQ(count91(dxfGroups(writeDxf(id, KvDb::kDwgAC1024))), 1);
  EXPECT_EQ(count91(dxfGroups(writeDxf(id, KvDb::kDwgAC1021))), 0);
  const KvDbObjectId back =
      readDwg(KvDb2dVertex::staticClass(), writeDwg(ids[0], KvDb::kDwgAC1024), KvDb::kDwgAC1024);
  EXPECT_EQ(open<KvDb2dVertex>(back)->fetchVertexIdentifier(), 42);
  const KvDbObjectId old =
      readDwg(KvDb2dVertex::staticClass(), writeDwg(ids[0], KvDb::kDwgAC1021), KvDb::kDwgAC1021);
  EXPECT_EQ(open<KvDb2dVertex>(old)->fetchVertexIdentifier(), 0);
}

// --- 3D polylines and meshes ------------------------------------------------------------------

TEST_F(Polyline, Vertex3dKindsFollowTheFlagBits) {
  const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
  EXPECT_EQ(v->fetchVertexFlags(), 32);
  v->putVertexFlags(8 + 32);
  EXPECT_EQ(v->fetchVertexType(), KvDb::k3dFitVertex);
  v->putVertexType(KvDb::k3dControlVertex);
  EXPECT_EQ(v->fetchVertexFlags(), 16 + 32);
  v->putVertexType(KvDb::k3dSimpleVertex);
  EXPECT_EQ(v->fetchVertexFlags(), 32);
  EXPECT_EQ(errorRaisedBy([&] { v->putVertexType(KvDb::Vertex3dType(3)); }), eInvalidInput);
  EXPECT_EQ(KvDbPolygonMeshVertex::createInstance()->fetchVertexFlags(), 64);
  EXPECT_EQ(KvDbPolyFaceMeshVertex::createInstance()->fetchVertexFlags(), 192);
}

TEST_F(Polyline, Polyline3dDwgCurveAndClosedBytes) {
  struct Case {
    uint8_t curve, closed;
    uint16_t flags;
    int16_t smooth;
    KvDb::Poly3dType kind;
    uint8_t curveOut, closedOut;
  } cases[] = {
      {2, 1, 5, 6, KvDb::k3dCubicSplinePoly, 2, 1},
      {3, 0, 4, 5, KvDb::k3dQuadSplinePoly, 1, 0},
      {0, 3, 3, 0, KvDb::k3dSimplePoly, 0, 1},
  };
  for (const Case& c : cases) {
    const KvDbObjectId scratch = add(KvDbTestEntity::create().get());
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(KvDb::kDwgAC1018, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(scratch);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    scratch.openOrThrow()->writeDwgFields(out);
    out.writeUInt8(c.curve);
    out.writeUInt8(c.closed);
    out.writeInt32(0);
    out.writeHardOwnerRef(KvDbObjectId());
    KvDbObjectImpl::of(scratch.openOrThrow().get())->writeXDataDwg(out);
    out.finishWrite();
    const KvDbObjectId id = readDwg(KvDb3dPolyline::staticClass(), bytes, KvDb::kDwgAC1018);
    const KvDb3dPolylinePtr p = open<KvDb3dPolyline>(id);
    EXPECT_EQ(p->fetchFlags(), c.flags);
    EXPECT_EQ(p->fetchSmoothType(), c.smooth);
    EXPECT_EQ(p->fetchPolyType(), c.kind);
    const KvArray<uint8_t> again = writeDwg(id, KvDb::kDwgAC1018);
    KvStaticRxObject<KvDwgFileStream> in;
    skipCommonFields(in, id, again, KvDb::kDwgAC1018, controller.get());
    EXPECT_EQ(in.readUInt8(), c.curveOut);
    EXPECT_EQ(in.readUInt8(), c.closedOut);
  }
}

TEST_F(Polyline, Polyline3dFlagsCarryBit8InEveryDxfVersion) {
  const KvDbObjectId id = [&] {
    const KvDb3dPolylinePtr p = KvDb3dPolyline::createInstance();
    const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
    v->putVertexFlags(0);
    p->appendVertex(v.get());
    p->makeClosed();
    return add(p.get());
  }();
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1009, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const Groups groups = dxfGroups(writeDxf(id, version));
    EXPECT_EQ(groupValue(groups, 70), "9");
    // The vertex's flags 0 are left out and read back as the class default.
    const Groups vertex = dxfGroups(writeDxf(id, version), 0, "VERTEX");
    const Groups own(vertex.begin(), std::find(vertex.begin(), vertex.end(),
                                               std::pair<int, std::string>(0, "SEQEND")));
    EXPECT_FALSE(hasGroup(own, 70));
  }
  const KvDb3dPolylinePtr back =
      load<KvDb3dPolyline>(writeDxf(id, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
  ASSERT_NE(back.get(), nullptr);
  const std::vector<KvDbObjectId> ids = idsOf(back->vertexIterator());
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(open<KvDb3dPolylineVertex>(ids[0])->fetchVertexFlags(), 32);
}

TEST_F(Polyline, Release12VertexElevationStandsInForAMissingZ) {
  struct Case {
    std::vector<std::pair<int, std::string>> groups;
    double z;
  } cases[] = {
      {{{10, "1"}, {20, "2"}, {38, "5"}}, 5},
      {{{10, "1"}, {20, "2"}, {38, "5"}, {30, "2"}}, 2},
      {{{10, "1"}, {20, "2"}, {30, "2"}, {38, "5"}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::string>> groups = {
        {0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "8"}, {0, "VERTEX"}, {8, "0"}, {70, "32"}};
    groups.insert(groups.end(), c.groups.begin(), c.groups.end());
    groups.insert(groups.end(), {{0, "SEQEND"}, {8, "0"}});
    const KvDb3dPolylinePtr p = load<KvDb3dPolyline>(dxf(groups), KvDb::kDwgAC1009);
    ASSERT_NE(p.get(), nullptr);
    const std::vector<KvDbObjectId> ids = idsOf(p->vertexIterator());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(open<KvDb3dPolylineVertex>(ids[0])->fetchPosition().z, c.z);
  }
}

TEST_F(Polyline, MeshVerticesBelowAC1005WriteA2dPosition) {
  const KvDbObjectId mesh = [&] {
    const KvDbPolygonMeshPtr m = KvDbPolygonMesh::createInstance();
    m->appendVertex(KvDbPolygonMeshVertex::createInstance().get());
    return add(m.get());
  }();
  const Groups groups = dxfGroups(writeDxf(mesh, KvDb::kDwgAC1004), 0, "VERTEX");
  EXPECT_TRUE(hasGroup(groups, 10));
  EXPECT_FALSE(hasGroup(groups, 30));
  const KvDbObjectId line = [&] {
    const KvDb3dPolylinePtr p = KvDb3dPolyline::createInstance();
    p->appendVertex(KvDb3dPolylineVertex::createInstance().get());
    return add(p.get());
  }();
  const Groups flat = dxfGroups(writeDxf(line, KvDb::kDwgAC1004), 0, "VERTEX");
  EXPECT_TRUE(hasGroup(flat, 30));
}

TEST_F(Polyline, PolygonMeshGroupsAndEditing) {
  const KvDbObjectId id = [&] {
    const KvDbPolygonMeshPtr m = KvDbPolygonMesh::createInstance();
    EXPECT_EQ(m->fetchFlags(), 16);
    m->putMVertexCount(3);
    m->putNVertexCount(4);
    for (int i = 0; i < 12; ++i)
      m->appendVertex(KvDbPolygonMeshVertex::createInstance().get());
    return add(m.get());
  }();
  Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015));
  EXPECT_EQ(groupValue(groups, 70), "16");
  EXPECT_EQ(groupValue(groups, 71), "3");
  EXPECT_EQ(groupValue(groups, 72), "4");
  EXPECT_FALSE(hasGroup(dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 0, "POLYLINE"), 73));
  {
    const KvDbPolygonMeshPtr w = open<KvDbPolygonMesh>(id, KvDb::openForWriting);
    w->makeMClosed();
    w->makeNClosed();
    KvGePlane plane;
    int32_t planarity = -1;
    EXPECT_EQ(w->fetchPlane(plane, planarity), eNonCoplanarGeometry);
    EXPECT_EQ(planarity, 0);
    const KvDbPolygonMeshVertexPtr fitted = KvDbPolygonMeshVertex::createInstance();
    w->appendVertex(fitted.get(), KvDb::k3dFitVertex);
    EXPECT_EQ(w->fetchFlags(), 1 + 16 + 32 + 4);
    const KvDbPolygonMeshVertexPtr bad = KvDbPolygonMeshVertex::createInstance();
    EXPECT_EQ(errorRaisedBy([&] { w->appendVertex(bad.get(), 3); }), eInvalidInput);
  }
  groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015));
  EXPECT_EQ(groupValue(groups, 70), "53");
  // Only fitted vertices may be erased.
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDbPolygonMesh>(id)->vertexIterator());
  ASSERT_EQ(ids.size(), 13u);
  EXPECT_EQ(open<KvDbPolygonMeshVertex>(ids[0], KvDb::openForWriting)->setErased(true),
            eCannotBeErasedByCaller);
  EXPECT_EQ(open<KvDbPolygonMeshVertex>(ids[12], KvDb::openForWriting)->setErased(true), eOk);
  {
    const KvDbPolygonMeshVertexPtr frame =
        open<KvDbPolygonMeshVertex>(ids[1], KvDb::openForWriting);
    frame->putVertexType(KvDb::k3dControlVertex);
    EXPECT_EQ(frame->setErased(true), eCannotBeErasedByCaller);
  }
  EXPECT_EQ(idsOf(open<KvDbPolygonMesh>(id)->vertexIterator()).size(), 12u);
}

TEST_F(Polyline, Release12MeshAtAC1004HasNoPositionGroup) {
  const KvDbObjectId id = add(KvDbPolygonMesh::createInstance().get());
  const Groups head = dxfGroups(writeDxf(id, KvDb::kDwgAC1004));
  const Groups own(head.begin(),
                   std::find(head.begin(), head.end(), std::pair<int, std::string>(0, "SEQEND")));
  EXPECT_FALSE(hasGroup(own, 10));
  EXPECT_TRUE(hasGroup(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)), 10));
}

KvDbObjectId addCube(KvDbDatabase* database, KvDbObjectId space) {
  const KvDbPolyFaceMeshPtr m = KvDbPolyFaceMesh::createInstance();
  for (int i = 0; i < 8; ++i) {
    const KvDbPolyFaceMeshVertexPtr v = KvDbPolyFaceMeshVertex::createInstance();
    v->putPosition(KvGePoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    m->appendVertex(v.get());
  }
  const int16_t faces[6][4] = {{1, 2, 4, 3}, {5, 6, 8, 7}, {1, 2, 6, 5},
                               {3, 4, 8, 7}, {1, 3, 7, 5}, {2, 4, 8, 0}};
  for (const auto& corners : faces) {
    const KvDbFaceRecordPtr f = KvDbFaceRecord::createInstance();
    for (int c = 0; c < 4; ++c)
      f->putVertexAt(c, corners[c]);
    m->appendFaceRecord(f.get());
  }
  return database->addObject(m.get(), space);
}

TEST_F(Polyline, PolyFaceMeshGroupsCountsAndFaces) {
  const KvDbObjectId id = addCube(database.get(), drawing->modelSpace);
  const std::string text = writeDxf(id, KvDb::kDwgAC1015);
  const Groups groups = dxfGroups(text);
  EXPECT_EQ(groupValue(groups, 70), "64");
  EXPECT_EQ(groupValue(groups, 71), "8");
  EXPECT_EQ(groupValue(groups, 72), "6");
  // The last face is a triangle: its record has 71 to 73 and no 74.
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDbPolyFaceMesh>(id)->vertexIterator());
  ASSERT_EQ(ids.size(), 14u);
  const Groups triangle = dxfGroups(writeDxf(ids[13], KvDb::kDwgAC1015));
  EXPECT_EQ(groupValue(triangle, 70), "128");
  EXPECT_TRUE(hasGroup(triangle, 73));
  EXPECT_FALSE(hasGroup(triangle, 74));
  {
    const KvDbFaceRecordPtr f = open<KvDbFaceRecord>(ids[13], KvDb::openForWriting);
    f->putVertexAt(2, 0);
  }
  const Groups r12 = dxfGroups(writeDxf(ids[13], KvDb::kDwgAC1009));
  EXPECT_TRUE(hasGroup(r12, 72));
  EXPECT_FALSE(hasGroup(r12, 73));
  EXPECT_FALSE(hasGroup(r12, 74));
  // Read back, the counts come from the records, not from groups 71 and 72.
  Groups edited = groups;
  for (auto& g : edited)
    if (g.first == 71) {
      g.second = "100";
      break;
    }
  const KvDbPolyFaceMeshPtr back = load<KvDbPolyFaceMesh>(dxf(edited), KvDb::kDwgAC1015);
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->fetchNumVertices(), 8);
  EXPECT_EQ(back->fetchNumFaces(), 6);
}

// A group of a result-buffer chain as text: points as "x,y,z", reals and 16-bit integers by value.
std::string groupText(const KvResBuf& group) {
  const int32_t code = group.groupCode();
  char value[96];
  if ((code >= 10 && code < 38) || (code >= 210 && code < 240)) {
    const KvGePoint3d p = group.point3dValue();
    std::snprintf(value, sizeof value, "%g,%g,%g", p.x, p.y, p.z);
  } else if (code >= 38 && code < 60) {
    std::snprintf(value, sizeof value, "%g", group.doubleValue());
  } else if (code >= 90 && code < 100) {
    std::snprintf(value, sizeof value, "%d", int(group.intValue()));
  } else {
    std::snprintf(value, sizeof value, "%d", int(group.int16Value()));
  }
  return std::to_string(code) + "=" + value;
}

// The in-memory form of a POLYLINE record holds every group of the kind after its subclass
// marker, the unused ones included, and a new object of the class reads its fields back from it.
TEST_F(Polyline, InMemoryFormCarriesEveryPolylineGroupAndReadsBack) {
  struct Case {
    const char16_t* marker;
    std::function<KvDbObjectId()> make;
    std::vector<std::string> groups;
    std::function<void(const KvDbEntity& original, const KvDbEntity& copy)> expectSame;
  };
  const Case cases[] = {
      {u"AcDb3dPolyline",
       [&] {
         const KvDb3dPolylinePtr p = KvDb3dPolyline::createInstance();
         p->makeClosed();
         p->polylineImpl()->flags_ |= KvDbPolylineFlags::kSplineFit;
         p->polylineImpl()->smoothType_ = 6;
         return add(p.get());
       },
       {"66=1", "10=0,0,0", "70=13", "40=0", "41=0", "210=0,0,1", "71=0", "72=0", "73=0", "74=0",
        "75=6"},
       [](const KvDbEntity& original, const KvDbEntity& copy) {
         const auto& a = static_cast<const KvDb3dPolyline&>(original);
         const auto& b = static_cast<const KvDb3dPolyline&>(copy);
         EXPECT_EQ(b.fetchPolyType(), KvDb::k3dCubicSplinePoly);
         EXPECT_EQ(b.fetchPolyType(), a.fetchPolyType());
         EXPECT_EQ(b.fetchSmoothType(), 6);
         EXPECT_EQ(b.fetchFlags() & KvDbPolylineFlags::kClosed, KvDbPolylineFlags::kClosed);
       }},
      {u"AcDbPolygonMesh",
       [&] {
         const KvDbPolygonMeshPtr m = KvDbPolygonMesh::createInstance();
         m->putMVertexCount(3);
         m->putNVertexCount(4);
         m->putMSurfaceDensity(7);
         m->putNSurfaceDensity(9);
         m->putPolyMeshType(KvDb::kQuadSurfaceMesh);
         m->makeNClosed();
         return add(m.get());
       },
       {"66=1", "10=0,0,0", "70=48", "40=0", "41=0", "210=0,0,1", "71=3", "72=4", "73=7", "74=9",
        "75=5"},
       [](const KvDbEntity& original, const KvDbEntity& copy) {
         const auto& a = static_cast<const KvDbPolygonMesh&>(original);
         const auto& b = static_cast<const KvDbPolygonMesh&>(copy);
         EXPECT_EQ(b.fetchMVertexCount(), a.fetchMVertexCount());
         EXPECT_EQ(b.fetchNVertexCount(), a.fetchNVertexCount());
         EXPECT_EQ(b.fetchMSurfaceDensity(), a.fetchMSurfaceDensity());
         EXPECT_EQ(b.fetchNSurfaceDensity(), a.fetchNSurfaceDensity());
         EXPECT_EQ(b.fetchPolyMeshType(), KvDb::kQuadSurfaceMesh);
         EXPECT_TRUE(b.isNClosed());
       }},
      // Defaults and all: the 2D polyline's groups after its elevation point.
      {u"AcDb2dPolyline",
       [&] {
         const KvDbObjectId id = add2d({{0, 0, 0}, {2, 1, 0}});
         open<KvDb2dPolyline>(id, KvDb::openForWriting)->putElevation(3);
         return id;
       },
       {"66=1", "10=0,0,3", "70=0", "40=0", "41=0", "71=0", "72=0", "73=0", "74=0", "210=0,0,1",
        "75=0"},
       [](const KvDbEntity& original, const KvDbEntity& copy) {
         const auto& a = static_cast<const KvDb2dPolyline&>(original);
         const auto& b = static_cast<const KvDb2dPolyline&>(copy);
         EXPECT_EQ(b.fetchElevation(), a.fetchElevation());
         EXPECT_EQ(b.fetchPolyType(), a.fetchPolyType());
       }},
      // The lightweight polyline hands on every vertex's widths, bulge and identifier, and its
      // elevation, thickness and normal, whatever their values.
      {u"AcDbPolyline",
       [&] {
         const KvDbPolylinePtr p = KvDbPolyline::createInstance();
         p->insertVertex(0, KvGePoint2d(0, 0), 0, 0, 0, 0);
         p->insertVertex(1, KvGePoint2d(2, 1), 0.5, 0, 0, 7);
         return add(p.get());
       },
       {"90=2", "70=0", "43=0", "38=0", "39=0", "10=0,0,0", "40=0", "41=0", "42=0", "91=0",
        "10=2,1,0", "40=0", "41=0", "42=0.5", "91=7", "210=0,0,1"},
       [](const KvDbEntity& original, const KvDbEntity& copy) {
         const auto& a = static_cast<const KvDbPolyline&>(original);
         const auto& b = static_cast<const KvDbPolyline&>(copy);
         ASSERT_EQ(b.vertexCount(), a.vertexCount());
         EXPECT_EQ(b.fetchPoint2dAt(1), a.fetchPoint2dAt(1));
         EXPECT_EQ(b.fetchBulgeAt(1), 0.5);
         EXPECT_EQ(b.fetchVertexIdAt(1), 7);
       }},
      // The counts are the list's: a copy without the records has none.
      {u"AcDbPolyFaceMesh",
       [&] { return addCube(database.get(), drawing->modelSpace); },
       {"66=1", "10=0,0,0", "70=64", "40=0", "41=0", "210=0,0,1", "71=8", "72=6", "73=0", "74=0",
        "75=0"},
       [](const KvDbEntity&, const KvDbEntity& copy) {
         const auto& b = static_cast<const KvDbPolyFaceMesh&>(copy);
         EXPECT_EQ(b.fetchNumVertices(), 0);
         EXPECT_EQ(b.fetchNumFaces(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.marker).toAnsi());
    const KvSmartPtr<KvDbEntity> original = KvDbEntity::cast(c.make().openOrThrow().get());
    const KvResBufPtr chain = kvdbObjectToResBufChain(original.get(), KvString());
    std::vector<std::string> groups;
    bool own = false;
    for (KvResBufPtr g = chain; g; g = g->nextInChain()) {
      if (g->groupCode() == 100) {
        own = g->stringValue() == KvString(c.marker);
        continue;
      }
      if (own) groups.push_back(groupText(*g));
    }
    EXPECT_EQ(groups, c.groups);
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    const KvSmartPtr<KvDbEntity> copy =
        KvDbEntity::cast(original->dynamicClass()->newInstance().get());
    ASSERT_NE(copy.get(), nullptr);
    ASSERT_EQ(copy->readDxf(*bag), eOk);
    EXPECT_EQ(bag->nextGroupCode(), -9999) << "groups left unread";
    c.expectSame(*original, *copy);
  }
}

TEST_F(Polyline, FaceRecordsKeepTheCountsThroughEraseAndOrder) {
  const KvDbObjectId id = addCube(database.get(), drawing->modelSpace);
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDbPolyFaceMesh>(id)->vertexIterator());
  // Inside a transaction an erased record stays, so that it can come back.
  database->startTransaction();
  {
    const KvDbFaceRecordPtr f = open<KvDbFaceRecord>(ids[8], KvDb::openForWriting);
    f->makeEdgeInvisibleAt(1);
    f->makeEdgeInvisibleAt(1);
    EXPECT_EQ(f->fetchVertexAt(1), -2);
    EXPECT_EQ(f->fetchVertexAt(0), 1);
    EXPECT_EQ(errorRaisedBy([&] { f->fetchVertexAt(4); }), eInvalidIndex);
    EXPECT_EQ(errorRaisedBy([&] { f->makeEdgeInvisibleAt(-1); }), eInvalidIndex);
    EXPECT_EQ(f->setErased(true), eOk);
  }
  EXPECT_EQ(open<KvDbPolyFaceMesh>(id)->fetchNumFaces(), 5);
  EXPECT_EQ(
      KvDbFaceRecord::cast(ids[8].openOrThrow(KvDb::openForWriting, true).get())->setErased(false),
      eOk);
  EXPECT_EQ(open<KvDbPolyFaceMesh>(id)->fetchNumFaces(), 6);
  database->endTransaction();
  // No vertex can go while faces use the pool, and none can come after a face.
  EXPECT_EQ(open<KvDbPolyFaceMeshVertex>(ids[0], KvDb::openForWriting)->setErased(true),
            eCannotBeErasedByCaller);
  EXPECT_EQ(open<KvDbPolyFaceMesh>(id)->fetchNumVertices(), 8);
  const KvDbPolyFaceMeshVertexPtr late = KvDbPolyFaceMeshVertex::createInstance();
  EXPECT_EQ(errorRaisedBy([&] {
              open<KvDbPolyFaceMesh>(id, KvDb::openForWriting)->appendVertex(late.get());
            }),
            eVertexAfterFace);
  KvGeExtents3d box;
  EXPECT_EQ(open<KvDbFaceRecord>(ids[9])->geometricExtents(box), eInvalidExtents);
}

// --- audit -------------------------------------------------------------------------------------

TEST_F(Polyline, AuditCompletesAPolylineOfOneVertex) {
  for (bool fixing : {true, false}) {
    const KvDbObjectId id = add2d({{3, 4, 0}});
    RecordingAudit audit;
    audit.setFixErrors(fixing);
    open<KvDb2dPolyline>(id, fixing ? KvDb::openForWriting : KvDb::openForReading)
        ->auditObject(audit);
    ASSERT_FALSE(audit.findings.empty());
    EXPECT_EQ(audit.findings.back().value, "Has only 1 vertices");
    EXPECT_EQ(audit.findings.back().validation, "Not >= 2");
    EXPECT_EQ(audit.findings.back().fix, "1 vertices added");
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
    const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
    ASSERT_EQ(ids.size(), fixing ? 2u : 1u);
    const KvGePoint3d last = open<KvDb2dVertex>(ids.back())->fetchPosition();
    EXPECT_EQ(last.x, 3.0);
    EXPECT_EQ(last.y, 4.0);
  }
}

TEST_F(Polyline, AuditMatchesVertexPropertiesAndSmoothType) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->putColorIndex(1, false);
  open<KvDb2dVertex>(ids[0], KvDb::openForWriting)->putColorIndex(256, false);
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->putColorIndex(1, false);
  open<KvDb2dVertex>(ids[1], KvDb::openForWriting)->putColorIndex(1, false);
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->polylineImpl()->smoothType_ = 7;
  RecordingAudit audit;
  audit.setFixErrors(true);
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->auditObject(audit);
  std::vector<std::string> values;
  for (const auto& f : audit.findings)
    values.push_back(f.value + " | " + f.validation + " | " + f.fix);
  EXPECT_EQ(values, (std::vector<std::string>{
                        "Color 256 doesn't match to owner | Should match to owner | Set to 1",
                        "Curves and smooth surface type (7) | Not 0, 5, 6, or 8 | Set to 0"}));
  EXPECT_EQ(audit.numErrors(), 2);
  EXPECT_EQ(audit.numFixes(), 2);
  EXPECT_EQ(open<KvDb2dVertex>(ids[0])->fetchColorIndex(), 1);
  EXPECT_EQ(open<KvDb2dPolyline>(id)->fetchSmoothType(), 0);
  // Smooth type 8 passes.
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->polylineImpl()->smoothType_ = 8;
  RecordingAudit again;
  again.setFixErrors(true);
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->auditObject(again);
  EXPECT_EQ(again.numErrors(), 0);
}

// Markers name the drawn segments: the curve's first, then the spline frame's while SPLFRAME is
// on; the edge of a marker is the LINE between its ends.
TEST_F(Polyline, A3dPolylinesMarkersNameItsDrawnSegments) {
  using P = KvGePoint3d;
  const auto add3d = [&](const std::vector<std::pair<P, KvDb::Vertex3dType>>& vertices, bool closed,
                         bool splineFit) {
    const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
    for (const auto& v : vertices) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
      vertex->putPosition(v.first);
      vertex->putVertexType(v.second);
      p->appendVertex(vertex.get());
    }
    if (closed) p->makeClosed();
    if (splineFit) {
      p->polylineImpl()->flags_ |= 0x04;
      p->polylineImpl()->smoothType_ = 6;
    }
    return p;
  };
  std::vector<std::pair<P, KvDb::Vertex3dType>> plain, fitted;
  for (int i = 0; i < 4; ++i)
    plain.emplace_back(P(i, i * i, 0), KvDb::k3dSimpleVertex);
  for (int i = 0; i < 4; ++i)
    fitted.emplace_back(P(10 * i, 50, 0), KvDb::k3dControlVertex);
  for (int i = 0; i < 10; ++i)
    fitted.emplace_back(P(3 * i, 40, 1), KvDb::k3dFitVertex);
  const struct {
    const char* what;
    const std::vector<std::pair<P, KvDb::Vertex3dType>>& vertices;
    bool closed, splineFit, frameShown;
    intptr_t marker;
    KvResult result;
    P from, to;
  } cases[] = {
      {"open, last edge", plain, false, false, false, 3, eOk, P(2, 4, 0), P(3, 9, 0)},
      {"open, past the end", plain, false, false, false, 4, eInvalidInput, P(), P()},
      {"closed, the closing edge", plain, true, false, false, 4, eOk, P(3, 9, 0), P(0, 0, 0)},
      {"spline fit, a curve edge", fitted, false, true, true, 9, eOk, P(24, 40, 1), P(27, 40, 1)},
      {"spline fit, a frame edge", fitted, false, true, true, 11, eOk, P(10, 50, 0), P(20, 50, 0)},
      {"spline fit, frame hidden", fitted, false, true, false, 10, eInvalidInput, P(), P()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.SPLFRAME = c.frameShown;
    const auto polyline = add3d(c.vertices, c.closed, c.splineFit);
    add(polyline.get());
    KvArray<KvDbFullSubentPath> paths;
    ASSERT_EQ(polyline->subentPathsAtMarker(2, c.marker, P(), KvGeMatrix3d(), paths), c.result);
    if (c.result != eOk) {
      EXPECT_TRUE(paths.isEmpty());
      continue;
    }
    ASSERT_EQ(paths.length(), 1);
    EXPECT_EQ(paths[0].subentId.index, c.marker);
    KvArray<intptr_t> markers;
    ASSERT_EQ(polyline->markersAtSubentPath(paths[0], markers), eOk);
    ASSERT_EQ(markers.length(), 1);
    EXPECT_EQ(markers[0], c.marker);
    const auto edge = KvSmartPtr<KvDbLine>::queryFrom(polyline->subentObject(paths[0]).get());
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->fetchStartPoint().isEqualTo(c.from));
    EXPECT_TRUE(edge->fetchEndPoint().isEqualTo(c.to));
  }
  // Kinds other than edges and vertices, and a spline-fit polyline outside a drawing.
  const auto loose = add3d(fitted, false, true);
  KvArray<KvDbFullSubentPath> paths;
  EXPECT_EQ(loose->subentPathsAtMarker(2, 1, P(), KvGeMatrix3d(), paths), eNotApplicable);
  add(loose.get());
  EXPECT_EQ(loose->subentPathsAtMarker(1, 1, P(), KvGeMatrix3d(), paths), eInvalidInput);
  EXPECT_EQ(loose->subentPathsAtMarker(3, 0, P(), KvGeMatrix3d(), paths), eInvalidInput);
}

TEST_F(Polyline, A3dPolylineAuditAddsMissingVerticesAndClearsAFitOnPlainVertices) {
  using P = KvGePoint3d;
  const struct {
    const char* what;
    std::vector<P> points;
    bool splineFit;
    std::vector<std::string> findings;
    std::vector<P> after;
  } cases[] = {
      {"one vertex",
       {P(1, 2, 3)},
       false,
       {"Has only 1 vertices | Not >= 2 | 1 vertices added"},
       {P(1, 2, 3), P(1, 2, 3)}},
      {"no vertex",
       {},
       false,
       {"Has only 0 vertices | Not >= 2 | 2 vertices added"},
       {P(0, 0, 0), P(0, 0, 0)}},
      {"fit flag on plain vertices",
       {P(0, 0, 0), P(1, 1, 1)},
       true,
       {"Fit type | Invalid | Set to k3dSimplePoly"},
       {P(0, 0, 0), P(1, 1, 1)}},
      {"sound", {P(0, 0, 0), P(1, 1, 1)}, false, {}, {P(0, 0, 0), P(1, 1, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
    for (const P& at : c.points) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
      vertex->putPosition(at);
      p->appendVertex(vertex.get());
    }
    if (c.splineFit) {
      p->polylineImpl()->flags_ |= 0x04;
      p->polylineImpl()->smoothType_ = 5;
    }
    const KvDbObjectId id = add(p.get());
    p->downgradeToRead();
    RecordingAudit audit;
    audit.setFixErrors(true);
    open<KvDb3dPolyline>(id, KvDb::openForWriting)->auditObject(audit);
    std::vector<std::string> values;
    for (const auto& f : audit.findings)
      values.push_back(f.value + " | " + f.validation + " | " + f.fix);
    EXPECT_EQ(values, c.findings);
    EXPECT_EQ(audit.numFixes(), int(c.findings.size()));
    const auto fixed = open<KvDb3dPolyline>(id);
    EXPECT_EQ(fixed->fetchPolyType(), KvDb::k3dSimplePoly);
    std::vector<P> after;
    for (KvDbObjectIteratorPtr it = fixed->vertexIterator(); !it->done(); it->step())
      after.push_back(KvDb3dPolylineVertex::cast(it->entity().get())->fetchPosition());
    ASSERT_EQ(after.size(), c.after.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_TRUE(after[i].isEqualTo(c.after[i])) << i;
  }
}

// A polyface mesh of a square's four vertices and the face records given.
KvDbObjectId addFaces(KvDbDatabase* database, KvDbObjectId space,
                      const std::vector<std::array<int16_t, 4>>& faces) {
  const KvDbPolyFaceMeshPtr m = KvDbPolyFaceMesh::createInstance();
  for (int i = 0; i < 4; ++i) {
    const KvDbPolyFaceMeshVertexPtr v = KvDbPolyFaceMeshVertex::createInstance();
    v->putPosition(KvGePoint3d(i & 1, (i >> 1) & 1, 0));
    m->appendVertex(v.get());
  }
  for (const auto& corners : faces) {
    const KvDbFaceRecordPtr f = KvDbFaceRecord::createInstance();
    for (int c = 0; c < 4; ++c)
      f->putVertexAt(c, corners[size_t(c)]);
    m->appendFaceRecord(f.get());
  }
  return database->addObject(m.get(), space);
}

TEST_F(Polyline, APolyfaceMeshAuditRemovesFacesOfMissingVerticesAndMendsItsCounts) {
  const struct {
    const char* what;
    std::vector<std::array<int16_t, 4>> faces;
    int16_t faceCount;  // what the mesh says before the audit; -1 as counted
    std::vector<std::string> findings;
    bool meshErased;
    int16_t facesAfter;
    // A vertex coloured unlike the mesh, which a polyline's vertex may not be.
    bool colouredVertex = false;
  } cases[] = {
      {"a face naming vertex 9 of 4, the only one",
       {{1, 2, 3, 9}},
       -1,
       {"Invalid vertex index | Removed", "Polyface Mesh has no valid faces | Invalid | Removed"},
       true,
       0},
      // The erased record takes itself off the count: nothing left to mend.
      {"one bad face of two",
       {{1, 2, 3, 4}, {1, -5, 2, 0}},
       -1,
       {"Invalid vertex index | Removed"},
       false,
       1},
      {"a face count the records do not have",
       {{1, 2, 4, 3}},
       7,
       {"Polyface Mesh face's number | Invalid | Updated"},
       false,
       1},
      {"sound", {{1, 2, 4, 3}}, -1, {}, false, 1},
      {"a vertex of a colour of its own", {{1, 2, 4, 3}}, -1, {}, false, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addFaces(database.get(), drawing->modelSpace, c.faces);
    if (c.faceCount >= 0)
      open<KvDbPolyFaceMesh>(id, KvDb::openForWriting)->meshImpl()->faceCount_ = c.faceCount;
    if (c.colouredVertex) {
      const KvDbObjectIteratorPtr it = open<KvDbPolyFaceMesh>(id)->vertexIterator();
      KvDbEntity::cast(it->entity(KvDb::openForWriting).get())->putColorIndex(3);
    }
    RecordingAudit audit;
    audit.setFixErrors(true);
    open<KvDbPolyFaceMesh>(id, KvDb::openForWriting)->auditObject(audit);
    std::vector<std::string> values;
    for (const auto& f : audit.findings) {
      // The record's own description leads the first finding; what follows is fixed text.
      const std::string value =
          f.value.rfind("Entry object ", 0) == 0 ? std::string() : f.value + " | ";
      values.push_back(value + f.validation + " | " + f.fix);
    }
    EXPECT_EQ(values, c.findings);
    EXPECT_EQ(audit.numFixes(), int(c.findings.size()));
    EXPECT_EQ(id.objectErased(), c.meshErased);
    if (!c.meshErased) {
      const auto mesh = open<KvDbPolyFaceMesh>(id);
      EXPECT_EQ(mesh->fetchNumFaces(), c.facesAfter);
      EXPECT_EQ(mesh->fetchNumVertices(), 4);
    }
  }
}

// The findings take their texts from the host's message table, by number.
TEST_F(Polyline, AuditTextsAreTheHostsNumberedMessages) {
  const struct {
    const char* what;
    std::function<KvDbObjectId()> make;
    std::vector<std::string> findings;
  } cases[] = {
      {"2D polyline of one vertex, smooth type 7",
       [&] {
         const KvDbObjectId id = add2d({{3, 4, 0}});
         open<KvDb2dPolyline>(id, KvDb::openForWriting)->polylineImpl()->smoothType_ = 7;
         return id;
       },
       {"#724|#549|#552", "#718|#544|#719"}},
      {"2D polyline whose vertex has a colour of its own",
       [&] {
         const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
         const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
         open<KvDb2dVertex>(ids[0], KvDb::openForWriting)->putColorIndex(3, false);
         return id;
       },
       {"#722|#723|#552"}},
      {"3D polyline of one plain vertex marked spline-fit",
       [&] {
         const KvDb3dPolylinePtr p = KvDb3dPolyline::createInstance();
         const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
         p->appendVertex(v.get());
         p->polylineImpl()->flags_ |= KvDbPolylineFlags::kSplineFit;
         return add(p.get());
       },
       {"#734|#546|#553", "#718|#544|#719"}},
      {"polyface mesh whose face names a missing vertex",
       [&] { return addFaces(database.get(), drawing->modelSpace, {{1, 2, 9, 3}}); },
       {"#735|#741|#565", "#742|#546|#565"}},
      {"polyface mesh with a face count the records do not have",
       [&] {
         const KvDbObjectId id = addFaces(database.get(), drawing->modelSpace, {{1, 2, 4, 3}});
         open<KvDbPolyFaceMesh>(id, KvDb::openForWriting)->meshImpl()->faceCount_ = 7;
         return id;
       },
       {"#745|#546|#566"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = c.make();
    RecordingAudit audit;
    audit.setFixErrors(true);
    host.numberedMessages = true;
    id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
    host.numberedMessages = false;
    std::vector<std::string> findings;
    for (const auto& f : audit.findings)
      findings.push_back(f.value + "|" + f.validation + "|" + f.fix);
    EXPECT_EQ(findings, c.findings);
  }
}

TEST_F(Polyline, APolyfaceMeshMarkerIsFourTimesTheIndexPlusTheKind) {
  const KvDbObjectId id = addFaces(database.get(), drawing->modelSpace, {{1, 2, 4, 3}});
  const auto mesh = open<KvDbPolyFaceMesh>(id);
  const struct {
    int32_t kind;
    intptr_t marker;
    KvResult result;
    intptr_t index;
  } cases[] = {
      {2, 10, eOk, 2},
      {1, 5, eOk, 1},
      {3, 19, eOk, 4},
      {2, 8, eInvalidInput, 0},
      {2, 4, eInvalidInput, 0},
      {2, 9, eWrongSubentityType, 0},
      {4, 12 + 4, eInvalidInput, 0},
      {2, 22, eInvalidInput, 0},
      {1, 9, eInvalidInput, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.marker));
    KvArray<KvDbFullSubentPath> paths;
    ASSERT_EQ(mesh->subentPathsAtMarker(c.kind, c.marker, KvGePoint3d(), KvGeMatrix3d(), paths),
              c.result);
    if (c.result != eOk) continue;
    ASSERT_EQ(paths.length(), 1);
    EXPECT_EQ(paths[0].subentId.index, c.index);
    KvArray<intptr_t> markers;
    ASSERT_EQ(mesh->markersAtSubentPath(paths[0], markers), eOk);
    EXPECT_EQ(markers[0], c.marker);
  }
  KvDbFullSubentPath other;
  other.subentId.type = 5;
  other.subentId.index = 1;
  KvArray<intptr_t> markers;
  EXPECT_EQ(mesh->markersAtSubentPath(other, markers), eWrongSubentityType);
}

TEST_F(Polyline, AuditRecreatesAMissingSequenceEnd) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->polylineImpl()->setSequenceEndId(KvDbObjectId());
  RecordingAudit audit;
  audit.setFixErrors(true);
  open<KvDb2dPolyline>(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_NE(open<KvDb2dPolyline>(id)->openSequenceEnd(KvDb::openForReading).get(), nullptr);
}

// --- transformation ---------------------------------------------------------------------------

TEST_F(Polyline, TransformMirrorsBulgesAndScalesWidths) {
  const KvDbObjectId id = add2d({{1, 0, 0}, {2, 0, 0}}, 0.5, 0.5);
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
  open<KvDb2dVertex>(ids[0], KvDb::openForWriting)->putBulge(0.5);
  const KvGeMatrix3d mirror = KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1));
  ASSERT_EQ(open<KvDb2dPolyline>(id, KvDb::openForWriting)->transformBy(mirror), eOk);
  EXPECT_EQ(open<KvDb2dVertex>(ids[0])->fetchBulge(), -0.5);
  ASSERT_EQ(open<KvDb2dPolyline>(id, KvDb::openForWriting)
                ->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 2, 2))),
            eOk);
  EXPECT_EQ(open<KvDb2dVertex>(ids[0])->fetchStartWidth(), 1.0);
  EXPECT_EQ(open<KvDb2dVertex>(ids[1])->fetchEndWidth(), 1.0);
  KvGePoint3d start;
  ASSERT_EQ(open<KvDb2dPolyline>(id)->pointOfStart(start), eOk);
  EXPECT_NEAR(start.x, -2.0, 1e-9);
  EXPECT_NEAR(start.y, 0.0, 1e-9);
  EXPECT_EQ(open<KvDb2dPolyline>(id, KvDb::openForWriting)
                ->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
            eCannotScaleNonUniformly);
}

TEST_F(Polyline, TransformMovesOnlyLiveVerticesOf3dPolylines) {
  const KvDbObjectId id = [&] {
    const KvDb3dPolylinePtr p = KvDb3dPolyline::createInstance();
    for (int i = 0; i < 3; ++i) {
      const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
      v->putPosition(KvGePoint3d(i, 0, 0));
      p->appendVertex(v.get());
    }
    return add(p.get());
  }();
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDb3dPolyline>(id)->vertexIterator());
  ASSERT_EQ(open<KvDb3dPolylineVertex>(ids[1], KvDb::openForWriting)->setErased(true), eOk);
  ASSERT_EQ(open<KvDb3dPolyline>(id, KvDb::openForWriting)
                ->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5))),
            eOk);
  EXPECT_EQ(open<KvDb3dPolylineVertex>(ids[0])->fetchPosition().z, 5.0);
  EXPECT_EQ(open<KvDb3dPolylineVertex>(ids[2])->fetchPosition().z, 5.0);
  EXPECT_EQ(idsOf(open<KvDb3dPolyline>(id)->vertexIterator()).size(), 2u);
  double end = 0;
  ASSERT_EQ(open<KvDb3dPolyline>(id)->paramOfEnd(end), eOk);
  EXPECT_EQ(end, 1.0);
  KvGePoint3d mid;
  ASSERT_EQ(open<KvDb3dPolyline>(id)->pointFromParam(0.5, mid), eOk);
  EXPECT_EQ(mid.x, 1.0);
}

// A 2D vertex moved on its own, through the entity's public transform, takes the matrix as it
// does inside its polyline; a copy transformed leaves the vertex as it was.
TEST_F(Polyline, A2dVertexTakesThePublicTransformOfTheEntity) {
  const double halfPi = std::numbers::pi / 2;
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    KvResult result;
    KvGePoint3d position;
    double startWidth, endWidth, bulge, tangent;
  } kCases[] = {
      {"mirror in x", KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1)), eOk, {-1, 2, 0}, 1, 3,
       -0.5, std::numbers::pi},
      {"scale by 2", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 2, 2)), eOk, {2, 4, 0}, 2, 6, 0.5, 0},
      {"quarter turn", KvGeMatrix3d::rotationMatrix(halfPi, KvGeVector3d(0, 0, 1)), eOk,
       {-2, 1, 0}, 1, 3, 0.5, halfPi},
      {"non-uniform scale", KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1)),
       eCannotScaleNonUniformly, {1, 2, 0}, 1, 3, 0.5, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add2d({{1, 2, 0}, {5, 2, 0}});
    const KvDbObjectId vertexId = idsOf(open<KvDb2dPolyline>(id)->vertexIterator())[0];
    {
      const KvDb2dVertexPtr v = open<KvDb2dVertex>(vertexId, KvDb::openForWriting);
      v->putStartWidth(1);
      v->putEndWidth(3);
      v->putBulge(0.5);
      v->putTangent(0);
      v->putVertexFlags(uint8_t(v->fetchVertexFlags() | KvDb2dVertexFlags::kTangentUsed));
    }
    const auto expectState = [&](const KvDb2dVertex& v, const KvGePoint3d& at, double start,
                                 double end, double bulge, double tangent) {
      EXPECT_NEAR(v.fetchPosition().distanceTo(at), 0.0, 1e-9);
      EXPECT_NEAR(v.fetchStartWidth(), start, 1e-12);
      EXPECT_NEAR(v.fetchEndWidth(), end, 1e-12);
      EXPECT_NEAR(v.fetchBulge(), bulge, 1e-12);
      // Angles compare on the circle: pi and -pi are one direction.
      EXPECT_NEAR(std::cos(v.fetchTangent()), std::cos(tangent), 1e-9);
      EXPECT_NEAR(std::sin(v.fetchTangent()), std::sin(tangent), 1e-9);
    };

    KvSmartPtr<KvDbEntity> copy;
    EXPECT_EQ(open<KvDb2dVertex>(vertexId)->transformedCopy(c.matrix, copy), c.result);
    if (c.result == eOk) {
      const KvDb2dVertexPtr moved = KvDb2dVertex::cast(copy.get());
      ASSERT_TRUE(moved);
      expectState(*moved, c.position, c.startWidth, c.endWidth, c.bulge, c.tangent);
    }
    expectState(*open<KvDb2dVertex>(vertexId), {1, 2, 0}, 1, 3, 0.5, 0);

    EXPECT_EQ(open<KvDb2dVertex>(vertexId, KvDb::openForWriting)->transformEntity(c.matrix),
              c.result);
    expectState(*open<KvDb2dVertex>(vertexId), c.position, c.startWidth, c.endWidth, c.bulge,
                c.tangent);
  }
}

// Records the vertices a transform overrule is handed, leaving them where they are.
class VertexTransformRecorder : public KvDbTransformOverrule {
 public:
  bool isApplicable(const KvRxObject*) const override { return true; }
  KvResult transformBy(KvDbEntity* entity, const KvGeMatrix3d& matrix) override {
    handed.push_back(entity->id());
    matrices.push_back(matrix);
    return eOk;
  }
  std::vector<KvDbObjectId> handed;
  std::vector<KvGeMatrix3d> matrices;
};

// The 3D polyline and both meshes move their vertices through the vertices' public transform,
// so that a transform overrule registered for a vertex class takes each live vertex in turn.
TEST_F(Polyline, PolylinesAndMeshesHandEachLiveVertexToItsTransformOverrule) {
  const auto make3d = [&] {
    const KvDb3dPolylinePtr p = KvDb3dPolyline::createInstance();
    for (int i = 0; i < 3; ++i) {
      const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
      v->putPosition(KvGePoint3d(i, 0, 0));
      p->appendVertex(v.get());
    }
    return add(p.get());
  };
  const auto makeGrid = [&] {
    const KvDbPolygonMeshPtr m = KvDbPolygonMesh::createInstance();
    m->putMVertexCount(2);
    m->putNVertexCount(2);
    for (int i = 0; i < 4; ++i) {
      const KvDbPolygonMeshVertexPtr v = KvDbPolygonMeshVertex::createInstance();
      v->putPosition(KvGePoint3d(i / 2, i % 2, 0));
      // Only a fitted vertex of a mesh may be erased.
      m->appendVertex(v.get(), i == 1 ? 2 : 0);
    }
    return add(m.get());
  };
  const auto makeFaces = [&] {
    const KvDbPolyFaceMeshPtr m = KvDbPolyFaceMesh::createInstance();
    for (int i = 0; i < 3; ++i) {
      const KvDbPolyFaceMeshVertexPtr v = KvDbPolyFaceMeshVertex::createInstance();
      v->putPosition(KvGePoint3d(i, i == 2 ? 1 : 0, 0));
      m->appendVertex(v.get());
    }
    return add(m.get());
  };
  const struct {
    const char* name;
    std::function<KvDbObjectId()> make;
    KvRxClass* vertexClass;
  } kCases[] = {
      {"3D polyline", make3d, KvDb3dPolylineVertex::staticClass()},
      {"polygon mesh", makeGrid, KvDbPolygonMeshVertex::staticClass()},
      {"polyface mesh", makeFaces, KvDbPolyFaceMeshVertex::staticClass()},
  };
  const KvGeMatrix3d lift = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = c.make();
    std::vector<KvDbObjectId> vertices;
    for (const KvDbObjectId& v : idsOf(KvPolylineBaseImpl::of(open<KvDbEntity>(id).get())
                                           ->newIterator(true, true)))
      if (KvDbVertex::cast(v.openOrThrow().get())) vertices.push_back(v);
    ASSERT_GE(vertices.size(), 3u);
    ASSERT_EQ(open<KvDbEntity>(vertices[1], KvDb::openForWriting)->setErased(true), eOk);
    std::vector<KvDbObjectId> live = vertices;
    live.erase(live.begin() + 1);

    KvStaticRxObject<VertexTransformRecorder> recorder;
    ASSERT_TRUE(kvrxAddOverrule(c.vertexClass, KvDbOverruleKind::kTransform, &recorder));
    {
      KvRxOverrulingScope on;
      EXPECT_EQ(open<KvDbEntity>(id, KvDb::openForWriting)->transformEntity(lift), eOk);
    }
    EXPECT_TRUE(kvrxRemoveOverrule(c.vertexClass, KvDbOverruleKind::kTransform, &recorder));
    EXPECT_EQ(recorder.handed, live);
    for (const KvGeMatrix3d& m : recorder.matrices)
      EXPECT_TRUE(m.isEqualTo(lift));
    // The overrule took the work: nothing moved.
    const auto heightOf = [](KvDbObjectId v) {
      const KvDbVertexPtr vertex = KvDbVertex::cast(v.openOrThrow().get());
      return KvDbVertexImpl::of(vertex.get())->position_.z;
    };
    for (const KvDbObjectId& v : live)
      EXPECT_EQ(heightOf(v), 0.0);

    // Without overruling the vertices' own transform moves them.
    EXPECT_EQ(open<KvDbEntity>(id, KvDb::openForWriting)->transformEntity(lift), eOk);
    for (const KvDbObjectId& v : live)
      EXPECT_EQ(heightOf(v), 5.0);
  }
}

// --- curve queries ------------------------------------------------------------------------------

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) { return (a - b).length() < 1e-9; }

TEST_F(Polyline, TwoDimensionalCurveMeasuresLinesAndArcs) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  const KvDb2dPolylinePtr open2d = open<KvDb2dPolyline>(id);
  double value = 0;
  ASSERT_EQ(open2d->paramOfEnd(value), eOk);
  EXPECT_EQ(value, 2.0);
  KvGePoint3d point;
  ASSERT_EQ(open2d->pointFromParam(1.5, point), eOk);
  EXPECT_TRUE(point.isEqualTo(KvGePoint3d(10, 5, 0)));
  ASSERT_EQ(open2d->distFromParam(1.5, value), eOk);
  EXPECT_NEAR(value, 15.0, 1e-12);
  ASSERT_EQ(open2d->paramFromDist(15.0, value), eOk);
  EXPECT_NEAR(value, 1.5, 1e-12);
  ASSERT_EQ(open2d->paramFromPoint(KvGePoint3d(10, 5, 0), value), eOk);
  EXPECT_NEAR(value, 1.5, 1e-12);
  // A shared vertex belongs to the earlier segment.
  ASSERT_EQ(open2d->paramFromPoint(KvGePoint3d(10, 0, 0), value), eOk);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(open2d->paramFromPoint(KvGePoint3d(5, 1, 0), value), eInvalidInput);
  EXPECT_EQ(open2d->paramFromDist(20.5, value), eInvalidInput);
  EXPECT_EQ(open2d->distFromParam(-0.5, value), eInvalidInput);
  // The end parameter takes the derivative of the last segment at its end.
  KvGeVector3d deriv;
  ASSERT_EQ(open2d->firstDerivAtParam(2.0, deriv), eOk);
  EXPECT_TRUE(sameVector(deriv, KvGeVector3d(0, 10, 0)));
  EXPECT_EQ(open2d->firstDerivAtParam(2.5, deriv), eInvalidInput);
  ASSERT_EQ(open2d->secondDerivAtParam(0.5, deriv), eOk);
  EXPECT_TRUE(sameVector(deriv, KvGeVector3d(0, 0, 0)));

  open<KvDb2dPolyline>(id, KvDb::openForWriting)->makeClosed();
  const KvDb2dPolylinePtr closed = open<KvDb2dPolyline>(id);
  ASSERT_EQ(closed->paramOfEnd(value), eOk);
  EXPECT_EQ(value, 3.0);
  ASSERT_EQ(closed->pointOfEnd(point), eOk);
  EXPECT_TRUE(point.isEqualTo(KvGePoint3d(0, 0, 0)));
  ASSERT_EQ(closed->distFromParam(3.0, value), eOk);
  EXPECT_NEAR(value, 20.0 + 10.0 * std::sqrt(2.0), 1e-12);
  ASSERT_EQ(closed->firstDerivAtParam(2.5, deriv), eOk);
  EXPECT_TRUE(sameVector(deriv, KvGeVector3d(-10, -10, 0)));
}

TEST_F(Polyline, TwoDimensionalHalfCircleSegment) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {2, 0, 0}});
  open<KvDb2dVertex>(idsOf(open<KvDb2dPolyline>(id)->vertexIterator())[0], KvDb::openForWriting)
      ->putBulge(1.0);
  const KvDb2dPolylinePtr polyline = open<KvDb2dPolyline>(id);
  double value = 0;
  ASSERT_EQ(polyline->distFromParam(1.0, value), eOk);
  EXPECT_NEAR(value, std::numbers::pi, 1e-12);
  KvGePoint3d point;
  ASSERT_EQ(polyline->pointFromParam(0.5, point), eOk);
  EXPECT_TRUE(point.isEqualTo(KvGePoint3d(1, -1, 0), KvGeTolerance{1e-9, 1e-9}));
  ASSERT_EQ(polyline->paramFromDist(std::numbers::pi / 2, value), eOk);
  EXPECT_NEAR(value, 0.5, 1e-12);
  ASSERT_EQ(polyline->paramFromPoint(KvGePoint3d(1, -1, 0), value), eOk);
  EXPECT_NEAR(value, 0.5, 1e-9);
  EXPECT_EQ(polyline->paramFromPoint(KvGePoint3d(1, 1, 0), value), eInvalidInput);
  // Counter-clockwise at the bottom of the circle: along +X, the radius long; the second
  // derivative points back to the centre.
  KvGeVector3d deriv;
  ASSERT_EQ(polyline->firstDerivAtParam(0.5, deriv), eOk);
  EXPECT_TRUE(sameVector(deriv, KvGeVector3d(1, 0, 0)));
  ASSERT_EQ(polyline->secondDerivAtParam(0.5, deriv), eOk);
  EXPECT_TRUE(sameVector(deriv, KvGeVector3d(0, 1, 0)));
}

TEST_F(Polyline, TwoDimensionalParametersComeBackFromTheirWorldPoints) {
  // Clockwise and counter-clockwise arcs and a line, in a plane facing down at an elevation.
  const KvDbObjectId id = add2d({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {1, 5, 0}});
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
  open<KvDb2dVertex>(ids[0], KvDb::openForWriting)->putBulge(0.4);
  open<KvDb2dVertex>(ids[2], KvDb::openForWriting)->putBulge(-1.7);
  {
    const KvDb2dPolylinePtr p = open<KvDb2dPolyline>(id, KvDb::openForWriting);
    p->putNormal(KvGeVector3d(0, 0.6, -0.8));
    p->putElevation(7.0);
    p->makeClosed();
  }
  const KvDb2dPolylinePtr polyline = open<KvDb2dPolyline>(id);
  double total = 0, end = 0;
  ASSERT_EQ(polyline->paramOfEnd(end), eOk);
  ASSERT_EQ(end, 4.0);
  ASSERT_EQ(polyline->distFromParam(end, total), eOk);
  for (const double param : {0.0, 0.25, 0.5, 1.0, 1.75, 2.5, 2.99, 3.5}) {
    SCOPED_TRACE(param);
    KvGePoint3d point;
    ASSERT_EQ(polyline->pointFromParam(param, point), eOk);
    double back = -1, dist = 0, again = -1;
    ASSERT_EQ(polyline->paramFromPoint(point, back), eOk);
    EXPECT_NEAR(back, param, 1e-9);
    ASSERT_EQ(polyline->distFromParam(param, dist), eOk);
    EXPECT_LE(dist, total);
    ASSERT_EQ(polyline->paramFromDist(dist, again), eOk);
    EXPECT_NEAR(again, param, 1e-9);
  }
  // The start vertex lies on the plane of the normal at the elevation.
  KvGePoint3d start;
  ASSERT_EQ(polyline->pointOfStart(start), eOk);
  EXPECT_NEAR(start.asVector().dotProduct(KvGeVector3d(0, 0.6, -0.8)), 7.0, 1e-12);
}

TEST_F(Polyline, EmptyAndSingleVertexCurves) {
  const KvDbObjectId empty2d = add2d({});
  const KvDbObjectId single2d = add2d({{1, 2, 0}});
  double value = 0;
  KvGePoint3d point;
  EXPECT_EQ(open<KvDb2dPolyline>(empty2d)->paramOfEnd(value), eDegenerateGeometry);
  EXPECT_EQ(open<KvDb2dPolyline>(empty2d)->pointOfStart(point), eDegenerateGeometry);
  EXPECT_EQ(open<KvDb2dPolyline>(empty2d)->pointFromParam(0.0, point), eInvalidInput);
  EXPECT_EQ(open<KvDb2dPolyline>(empty2d)->distFromParam(0.0, value), eDegenerateGeometry);
  EXPECT_EQ(open<KvDb2dPolyline>(empty2d)->paramFromPoint(point, value), eInvalidInput);
  EXPECT_EQ(open<KvDb2dPolyline>(single2d)->paramOfEnd(value), eDegenerateGeometry);
  ASSERT_EQ(open<KvDb2dPolyline>(single2d)->pointOfEnd(point), eOk);
  EXPECT_TRUE(point.isEqualTo(KvGePoint3d(1, 2, 0)));
  EXPECT_EQ(open<KvDb2dPolyline>(single2d)->paramFromDist(0.0, value), eInvalidInput);
  KvGeVector3d deriv;
  EXPECT_EQ(open<KvDb2dPolyline>(single2d)->firstDerivAtParam(0.0, deriv), eInvalidInput);

  const KvDb3dPolylinePtr empty3d = KvDb3dPolyline::createInstance();
  const KvDbObjectId id3d = add(empty3d.get());
  EXPECT_EQ(open<KvDb3dPolyline>(id3d)->paramFromPoint(point, value), eNullExtents);
  EXPECT_EQ(open<KvDb3dPolyline>(id3d)->firstDerivAtParam(0.0, deriv), eNullExtents);
  EXPECT_EQ(open<KvDb3dPolyline>(id3d)->distFromParam(0.0, value), eDegenerateGeometry);
  EXPECT_EQ(open<KvDb3dPolyline>(id3d)->pointOfStart(point), eDegenerateGeometry);
}

TEST_F(Polyline, ThreeDimensionalCurveMeasuresItsChords) {
  const KvDb3dPolylinePtr made = KvDb3dPolyline::createInstance();
  for (const KvGePoint3d& at : {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0), KvGePoint3d(3, 4, 12)}) {
    const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
    v->putPosition(at);
    made->appendVertex(v.get());
  }
  const KvDbObjectId id = add(made.get());
  const KvDb3dPolylinePtr polyline = open<KvDb3dPolyline>(id);
  double value = 0;
  ASSERT_EQ(polyline->distFromParam(1.5, value), eOk);
  EXPECT_NEAR(value, 11.0, 1e-12);
  ASSERT_EQ(polyline->paramFromDist(11.0, value), eOk);
  EXPECT_NEAR(value, 1.5, 1e-12);
  ASSERT_EQ(polyline->paramFromPoint(KvGePoint3d(3, 4, 6), value), eOk);
  EXPECT_NEAR(value, 1.5, 1e-12);
  EXPECT_EQ(polyline->paramFromDist(17.5, value), eInvalidInput);
  const struct {
    double param;
    KvResult result;
    KvGeVector3d deriv;
  } derivs[] = {
      {0.5, eOk, {3, 4, 0}},
      {1.2, eOk, {0, 0, 12}},
      {2.0, eOk, {0, 0, 12}},
      {2.5, eInvalidInput, {}},
      {-0.1, eInvalidInput, {}},
  };
  for (const auto& row : derivs) {
    SCOPED_TRACE(row.param);
    KvGeVector3d deriv;
    ASSERT_EQ(polyline->firstDerivAtParam(row.param, deriv), row.result);
    if (row.result == eOk) {
      EXPECT_TRUE(sameVector(deriv, row.deriv));
    }
  }
  KvGeVector3d bend(1, 1, 1);
  ASSERT_EQ(polyline->secondDerivAtParam(0.5, bend), eOk);
  EXPECT_TRUE(sameVector(bend, KvGeVector3d(0, 0, 0)));

  open<KvDb3dPolyline>(id, KvDb::openForWriting)->makeClosed();
  KvGeVector3d closing;
  ASSERT_EQ(open<KvDb3dPolyline>(id)->firstDerivAtParam(3.0, closing), eOk);
  EXPECT_TRUE(sameVector(closing, KvGeVector3d(-3, -4, -12)));
  ASSERT_EQ(open<KvDb3dPolyline>(id)->distFromParam(3.0, value), eOk);
  EXPECT_NEAR(value, 30.0, 1e-12);
}

TEST_F(Polyline, ClosedSplineFit3dPolylineStartsAtItsFirstFittedVertex) {
  const KvDb3dPolylinePtr made = KvDb3dPolyline::createInstance();
  const struct {
    KvGePoint3d at;
    KvDb::Vertex3dType kind;
  } vertices[] = {{{0, 0, 0}, KvDb::k3dControlVertex},
                  {{1, 0, 0}, KvDb::k3dFitVertex},
                  {{2, 0, 0}, KvDb::k3dFitVertex},
                  {{3, 0, 0}, KvDb::k3dControlVertex}};
  for (const auto& vertex : vertices) {
    const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
    v->putPosition(vertex.at);
    v->putVertexType(vertex.kind);
    made->appendVertex(v.get());
  }
  made->polylineImpl()->flags_ |= KvDbPolylineFlags::kSplineFit;
  made->polylineImpl()->smoothType_ = 6;
  ASSERT_EQ(made->fetchPolyType(), KvDb::k3dCubicSplinePoly);
  const KvDbObjectId id = add(made.get());
  KvGePoint3d point;
  // Open: the start is the first vertex whatever its kind, the end the last fitted one.
  ASSERT_EQ(open<KvDb3dPolyline>(id)->pointOfStart(point), eOk);
  EXPECT_EQ(point.x, 0.0);
  ASSERT_EQ(open<KvDb3dPolyline>(id)->pointOfEnd(point), eOk);
  EXPECT_EQ(point.x, 2.0);
  open<KvDb3dPolyline>(id, KvDb::openForWriting)->makeClosed();
  ASSERT_EQ(open<KvDb3dPolyline>(id)->pointOfStart(point), eOk);
  EXPECT_EQ(point.x, 1.0);
  ASSERT_EQ(open<KvDb3dPolyline>(id)->pointOfEnd(point), eOk);
  EXPECT_EQ(point.x, 1.0);
}

TEST_F(Polyline, AVertexEdgePathIsTheOwnersEdgeStartingThere) {
  const struct {
    int erased;  // index of a vertex erased first, or -1
    int picked;  // index of the vertex asked
    KvGePoint3d start, end;
  } kCases[] = {
      {-1, 3, {3, 9, 0}, {4, 16, 0}},
      {-1, 0, {0, 0, 0}, {1, 1, 0}},
      {1, 4, {4, 16, 0}, {5, 25, 0}},
      {2, 1, {1, 1, 0}, {3, 9, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.picked);
    const KvDbObjectId id =
        add2d({{0, 0, 0}, {1, 1, 0}, {2, 4, 0}, {3, 9, 0}, {4, 16, 0}, {5, 25, 0}});
    const std::vector<KvDbObjectId> vertices = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
    if (c.erased >= 0)
      vertices[size_t(c.erased)].openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvDb2dVertexPtr vertex = open<KvDb2dVertex>(vertices[size_t(c.picked)]);
    KvDbFullSubentPath path;
    path.objectIds.pushBack(id);
    path.subentId.type = 2;
    path.subentId.index = 99;  // replaced by the vertex's own place
    const KvSmartPtr<KvDbEntity> edge = vertex->subentObject(path);
    ASSERT_TRUE(edge);
    const KvSmartPtr<KvDbLine> line = KvDbLine::cast(edge.get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fetchStartPoint(), c.start);
    EXPECT_EQ(line->fetchEndPoint(), c.end);
    path.subentId.type = 3;
    EXPECT_EQ(vertex->subentObject(path), nullptr);
  }
}

TEST_F(Polyline, VertexExtentsAreItsPosition) {
  const KvDb3dPolylineVertexPtr v = KvDb3dPolylineVertex::createInstance();
  v->putPosition(KvGePoint3d(1, -2, 3));
  KvGeExtents3d box;
  ASSERT_EQ(v->geometricExtents(box), eOk);
  EXPECT_EQ(box.minPoint.y, -2.0);
  EXPECT_EQ(box.maxPoint.z, 3.0);
}

}  // namespace

namespace {

TEST_F(Polyline, IdentifierTravelsInARoundTripRecordBeforeR2010) {
  const KvDbObjectId id = add2d({{0, 0, 0}, {1, 0, 0}});
  const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(id)->vertexIterator());
  open<KvDb2dVertex>(ids[0], KvDb::openForWriting)->putVertexIdentifier(42);
  for (const KvDbObjectId& vid : ids) {
    const KvDb2dVertexPtr v = open<KvDb2dVertex>(vid, KvDb::openForWriting);
    v->vertexImpl()->downgradeForSave(v.get(), 1, KvDb::kDwgAC1021);
  }
  // Only the vertex with an identifier gets the record.
  EXPECT_TRUE(open<KvDb2dVertex>(ids[1])->extensionDictionaryId().isNull());
  ASSERT_FALSE(open<KvDb2dVertex>(ids[0])->extensionDictionaryId().isNull());
  {
    const KvDb2dVertexPtr v = open<KvDb2dVertex>(ids[0], KvDb::openForWriting);
    v->putVertexIdentifier(0);
    v->vertexImpl()->upgradeAfterLoad(v.get(), 1, KvDb::kDwgAC1021);
  }
  EXPECT_EQ(open<KvDb2dVertex>(ids[0])->fetchVertexIdentifier(), 42);
  EXPECT_TRUE(open<KvDb2dVertex>(ids[0])->extensionDictionaryId().isNull());
}

}  // namespace

// --- conversion to the lightweight polyline --------------------------------------------------

// A conversion that cannot be made says why and leaves both polylines as they were.
TEST_F(Polyline, ConversionsThatCannotBeMadeReturnTheirCodeAndChangeNothing) {
  database->ensureRegApp(KvString(u"OTHER"));
  const struct {
    const char* name;
    bool toTwoD;          // else from the 2D polyline
    bool residentLight;   // the lightweight polyline is in the database
    bool vertexXData;     // a vertex of the 2D polyline carries extended data
    KvResult result;
  } cases[] = {
      {"to 2D, identity asked of a polyline without id", true, false, false, eIllegalReplacement},
      {"from 2D, identity asked into a resident polyline", false, true, false, eAlreadyInDb},
      {"from 2D, a vertex with extended data", false, false, true, eNotApplicable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId twoD = add2d({{0, 0, 0}, {2, 1, 0}, {4, 0, 0}});
    if (c.vertexXData) {
      const std::vector<KvDbObjectId> ids = idsOf(open<KvDb2dPolyline>(twoD)->vertexIterator());
      const KvResBufPtr xData = KvResBuf::createWithString(1001, KvString(u"OTHER"));
      xData->linkNext(KvResBuf::createWithString(1000, u"kept").get());
      open<KvDb2dVertex>(ids[1], KvDb::openForWriting)->setXData(xData.get());
    }
    const KvDbPolylinePtr light = KvDbPolyline::createInstance();
    light->insertVertex(0, KvGePoint2d(7, 7), 0.5, 0, 0, 0);
    light->insertVertex(1, KvGePoint2d(8, 8), 0, 0, 0, 0);
    if (c.residentLight) add(light.get());
    const KvDb2dPolylinePtr source = open<KvDb2dPolyline>(twoD, KvDb::openForWriting);
    if (c.toTwoD) {
      const KvDb2dPolylinePtr target = KvDb2dPolyline::createInstance();
      EXPECT_EQ(light->convertToPolyline2d(target.get(), true), c.result);
      EXPECT_TRUE(target->vertexIterator()->done());
    } else {
      EXPECT_EQ(light->convertFromPolyline2d(source.get(), true), c.result);
      EXPECT_EQ(source->id(), twoD);
    }
    ASSERT_EQ(light->vertexCount(), 2u);
    EXPECT_EQ(light->fetchPoint2dAt(0), KvGePoint2d(7, 7));
    EXPECT_EQ(light->fetchBulgeAt(0), 0.5);
  }
}

TEST_F(Polyline, ConversionToTheLightweightPolylineKeepsWidthsAsCompactlyAsTheyAllow) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> widths;  // per vertex
    KvDb::Poly2dType kind;
    KvResult result;
    double constant;
    std::vector<std::pair<double, double>> stored;
  } cases[] = {
      {"equal widths", {{0.3, 0.3}, {0.3, 0.3}}, KvDb::k2dSimplePoly, eOk, 0.3, {}},
      {"one pair differs",
       {{0.3, 0.3}, {0.3, 0.4}},
       KvDb::k2dSimplePoly,
       eOk,
       0.0,
       {{0.3, 0.3}, {0.3, 0.4}}},
      {"cubic spline", {{0, 0}, {0, 0}}, KvDb::k2dCubicSplinePoly, eNotApplicable, 0.0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add2d({{0, 0, 0}, {2, 1, 0}});
    {
      const KvDb2dPolylinePtr p = open<KvDb2dPolyline>(id, KvDb::openForWriting);
      size_t i = 0;
      for (KvDbObjectIteratorPtr it = p->vertexIterator(); !it->done(); it->step(), ++i) {
        const KvDb2dVertexPtr v = KvDb2dVertex::cast(it->entity(KvDb::openForWriting).get());
        v->putStartWidth(c.widths[i].first);
        v->putEndWidth(c.widths[i].second);
      }
      if (c.kind != KvDb::k2dSimplePoly) p->putPolyType(c.kind);
    }
    const KvDb2dPolylinePtr source = open<KvDb2dPolyline>(id, KvDb::openForWriting);
    const KvDbPolylinePtr target = KvDbPolyline::createInstance();
    EXPECT_EQ(target->convertFromPolyline2d(source.get(), true), c.result);
    if (c.result != eOk) {
      EXPECT_EQ(target->vertexCount(), 0u);
      continue;
    }
    ASSERT_EQ(target->vertexCount(), 2u);
    EXPECT_EQ(target->fetchPoint2dAt(1), KvGePoint2d(2, 1));
    EXPECT_DOUBLE_EQ(target->fetchConstantWidth(), c.constant);
    std::vector<std::pair<double, double>> stored;
    for (const KvDbPolylineWidths& w : KvDbPolylineImpl::of(target.get())->widths_)
      stored.emplace_back(w.start, w.end);
    EXPECT_EQ(stored, c.stored);
    // The identity went along: the id opens the lightweight polyline now.
    EXPECT_EQ(target->id(), id);
  }
}

}  // namespace kvdbvertexpolylinetest
