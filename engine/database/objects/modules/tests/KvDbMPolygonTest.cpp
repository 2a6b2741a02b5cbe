// The MPolygon: its DWG and DXF records (gradient fields by version, the repeated closing vertex,
// crossing loops of DXF 74, damaged loop records), the audit of an MPolygon without loops, loop
// editing with the crossing checks, directions, area and perimeter, nesting and the point
// queries, loops from entities, explode, edge entities and transformation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../../../entities/tests/KvDbEntitiesTestSupport.h"
#include "../../../entities/tests/KvDbRecordingDraw.h"
#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbFace.h"
#include "KvDbBlockReference.h"
#include "KvDbEllipse.h"
#include "KvDbFcf.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbLine.h"
#include "KvDbText.h"
#include "KvDbMText.h"
#include "KvDbMPolygon.h"
#include "KvDbMPolygonImpl.h"
#include "KvDbMPolygonModule.h"
#include "KvDbOleFrame.h"
#include "KvOleItemHandler.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiPolyline.h"

namespace kvdbmpolygontest {

namespace {

using Points = std::vector<KvGePoint2d>;

KvArray<KvGePoint2d> pts(const Points& points) {
  KvArray<KvGePoint2d> out;
  for (const KvGePoint2d& p : points)
    out.pushBack(p);
  return out;
}

KvArray<double> bulges(std::initializer_list<double> values) {
  KvArray<double> out;
  for (double v : values)
    out.pushBack(v);
  return out;
}

Points square(double x0, double y0, double side, bool clockwise = false) {
  Points p = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
  if (clockwise) p = {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
  return p;
}

class MPolygon : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbMPolygonModuleName), kvdbMPolygonModuleEntry),
              nullptr);
  }
  void TearDown() override {
    // The module holds the entities module (and through it the core) until the runtime stops,
    // which unloads it after the objects of its class are gone.
    KvDbEntitiesTest::TearDown();
  }
  static KvDbMPolygonPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbMPolygon::cast(id.openOrThrow(mode, true).get());
  }
  static KvDbMPolygonImpl* impl(KvDbObjectId id) {
    return KvDbMPolygonImpl::of(open(id).get());
  }
  // The loops as text: hatch loops, a bar, the crossing loops; vertices with their bulges.
  static std::string loopsText(KvDbObjectId id) {
    const KvDbMPolygonImpl* p = impl(id);
    const auto one = [](const KvDbHatchLoop& loop) {
      std::string out = "[";
      char buffer[64];
      for (int32_t i = 0; i < loop.vertices.length(); ++i) {
        std::snprintf(buffer, sizeof buffer, "(%g,%g,%g)", loop.vertices[i].x, loop.vertices[i].y,
                      i < loop.bulges.length() ? loop.bulges[i] : 0.0);
        out += buffer;
      }
      return out + "u" + std::to_string(loop.flagByte) + "]";
    };
    std::string out;
    for (const KvDbHatchLoop& loop : p->hatchLoops())
      out += one(loop);
    out += "|";
    for (const KvDbHatchLoop& loop : p->crossingLoops)
      out += one(loop);
    return out;
  }
  // An MPolygon of a 10 x 10 square with a clockwise 2 x 2 hole and a crossing triangle.
  KvDbObjectId addStandard() {
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    m->appendLoop(pts(square(0, 0, 10)), {});
    m->appendLoop(pts(square(4, 4, 2, true)), bulges({0, 0.5, 0, 0}));
    KvDbMPolygonImpl::of(m.get())->crossingLoops.push_back(
        KvDbMPolygonImpl::makeLoop(pts({{1, 1}, {3, 1}, {2, 3}}), {}));
    KvDbMPolygonImpl::of(m.get())->crossingLoops.back().flagByte = kvdbMPolygonLoopExtra;
    return add(m.get());
  }
  // Reads the groups (after the record's name) into the MPolygon through a DXF file filer.
  KvResult readGroups(KvDbMPolygon* m, const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return m->readDxfFields(*filer);
  }
  KvDbObjectId readBackDwg(KvDbObjectId id, KvDb::DwgVersion version) {
    return readDwg(KvDbMPolygon::staticClass(), writeDwg(id, version), version);
  }
};

TEST_F(MPolygon, DwgRecordKeepsEveryFieldAndHoldsGradientsFrom2004) {
  const KvDbObjectId id = addStandard();
  {
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    KvDbMPolygonImpl::of(m.get())->version = 2;
    KvArray<KvCmColor> colors;
    colors.pushBack(KvCmColor());
    colors.pushBack(KvCmColor());
    m->writableHatch()->setGradient(KvString(u"LINEAR"), colors, bulges({0.0, 1.0}));
  }
  struct Case {
    KvDb::DwgVersion version;
    bool gradient;
  };
  for (const Case& c : {Case{KvDb::kDwgAC1014, false}, Case{KvDb::kDwgAC1015, false},
                        Case{KvDb::kDwgAC1018, true}, Case{KvDb::kDwgAC1032, true}}) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId back = readBackDwg(id, c.version);
    EXPECT_EQ(loopsText(back), loopsText(id));
    EXPECT_EQ(impl(back)->version, 2u);
    EXPECT_EQ(impl(back)->crossingLoopsRead, 1);
    EXPECT_EQ(open(back)->readableHatch()->fetchGradientName() == KvString(u"LINEAR"), c.gradient);
  }
  // The 2000 record lacks exactly the gradient block.
  EXPECT_LT(writeDwg(id, KvDb::kDwgAC1015).length(), writeDwg(id, KvDb::kDwgAC1018).length());
}

TEST_F(MPolygon, PatternFieldsOnlyForPatternFills) {
  const KvDbObjectId id = addStandard();
  open(id, KvDb::openForWriting)->putPattern(0, KvString(u"_USER"));
  open(id, KvDb::openForWriting)->putPatternAngle(0.5);
  const Groups patterned = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbMPolygon");
  EXPECT_EQ(groupValue(patterned, 52), "28.64788975654116");
  EXPECT_FALSE(groupValue(patterned, 78).empty());
  const KvDbObjectId back = readBackDwg(id, KvDb::kDwgAC1032);
  EXPECT_DOUBLE_EQ(open(back)->fetchPatternAngle(), 0.5);
  EXPECT_EQ(open(back)->patternLineCount(), open(id)->patternLineCount());

  open(id, KvDb::openForWriting)->putPattern(1, KvString(u"SOLID"));
  const Groups solid = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbMPolygon");
  for (int code : {52, 41, 77, 78})
    EXPECT_EQ(groupValue(solid, code), "") << code;
  EXPECT_EQ(open(id)->patternLineCount(), 0);
}

TEST_F(MPolygon, RepeatedClosingVertexIsWrittenOnce) {
  KvDbObjectId id;
  {
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    KvDbHatchLoop loop;
    loop.typeFlags = kvdbMPolygonLoopType;
    loop.vertices = pts({{0, 0}, {4, 0}, {4, 4}, {0, 0}});
    KvDbMPolygonImpl::of(m.get())->hatchLoops().push_back(loop);
    id = add(m.get());
  }
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbMPolygon");
  EXPECT_EQ(groupValue(groups, 93), "3");
  int vertices = 0;
  for (const auto& [code, value] : groups)
    vertices += code == 10 ? 1 : 0;
  EXPECT_EQ(vertices, 1 + 3);  // the elevation point, then the three vertices
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvDbObjectId back = readBackDwg(id, version);
    EXPECT_EQ(loopsText(back), "[(0,0,0)(4,0,0)(4,4,0)u0]|");
  }
}

// The record of an MPolygon as a DXF text with the given loop groups.
std::string mpolygonDxf(const std::string& loops) {
  return "  0\nMPOLYGON\n  5\n2A\n100\nAcDbEntity\n  8\n0\n100\nAcDbMPolygon\n 70\n1\n 10\n0\n 20\n0\n"
         " 30\n2.5\n210\n0\n220\n0\n230\n1\n  2\nSOLID\n 71\n1\n" +
         loops + " 76\n1\n 11\n0\n 21\n0\n  0\nEOF\n";
}

TEST_F(MPolygon, Dxf74LoopsAreCrossingLoopsAndKeepTheirFlag) {
  const std::string text = mpolygonDxf(
      " 91\n1\n 92\n2\n 73\n0\n 72\n0\n 93\n3\n 10\n0\n 20\n0\n 10\n5\n 20\n0\n 10\n5\n 20\n5\n"
      " 99\n1\n 92\n2\n 73\n1\n 74\n1\n 72\n1\n 93\n2\n 10\n1\n 20\n1\n 42\n1\n 10\n3\n 20\n1\n"
      " 42\n1\n");
  KvDbObjectPtr object = loadDxf(database.get(), text, KvDb::kDwgAC1032);
  ASSERT_TRUE(object);
  KvDbObjectId id = object->id();
  if (id.isNull()) id = database->addObject(object.get(), drawing->modelSpace);
  object = nullptr;
  EXPECT_EQ(loopsText(id), "[(0,0,0)(5,0,0)(5,5,0)u0]|[(1,1,1)(3,1,1)u3]");
  EXPECT_DOUBLE_EQ(open(id)->fetchElevation(), 2.5);
  EXPECT_FALSE(open(id)->allLoopsFilled());
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 99, "1");
  EXPECT_EQ(groupValue(groups, 74), "1");
  EXPECT_EQ(groupValue(groups, 73), "1");
}

TEST_F(MPolygon, DamagedDxfLoopsAreABadSequence) {
  struct Case {
    const char* name;
    std::string loops;
  };
  const Case cases[] = {
      {"73 missing", " 92\n2\n 72\n0\n 93\n1\n 10\n0\n 20\n0\n"},
      {"count beyond the vertices", " 92\n2\n 73\n0\n 72\n0\n 93\n2000000000\n 10\n0\n 20\n0\n"},
      {"bulge missing", " 92\n2\n 73\n0\n 72\n1\n 93\n2\n 10\n0\n 20\n0\n 10\n1\n 20\n0\n"},
      {"negative count", " 92\n2\n 73\n0\n 72\n0\n 93\n-5\n"},
      {"pattern line cut short", " 78\n1\n 53\n0\n 43\n0\n 79\n0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    add(m.get());
    EXPECT_EQ(readGroups(m.get(), "100\nAcDbEntity\n  8\n0\n100\nAcDbMPolygon\n 70\n1\n" +
                                      c.loops + "  0\nEOF\n"),
              eBadDxfSequence);
  }
  // Without the subclass marker only the entity's groups are read.
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  add(m.get());
  EXPECT_EQ(readGroups(m.get(), "100\nAcDbEntity\n  8\n0\n  0\nEOF\n"), eOk);
  EXPECT_EQ(m->loopCount(), 0);
}

TEST_F(MPolygon, OverstatedDwgCountsEndInTheFilersError) {
  const KvDbObjectId id = addStandard();
  KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1015);
  // Cut the record in the middle of the loops: every count still promises more than is left.
  bytes.resize(bytes.length() * 2 / 3);
  EXPECT_THROW(readDwg(KvDbMPolygon::staticClass(), bytes, KvDb::kDwgAC1015), KvError);
}

TEST_F(MPolygon, AuditErasesAnMPolygonWithoutLoopsAndKeepsOneWithCrossingLoops) {
  const KvDbObjectId id = add(KvDbMPolygon::createInstance().get());
  struct Printing : KvDbAuditInfo {
    void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                        const KvString& defaultValue) override {
      lines.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" +
                      validation.toAnsi() + "|" + defaultValue.toAnsi());
    }
    std::vector<std::string> lines;
  };
  for (bool fixing : {false, true}) {
    Printing info;
    info.setFixErrors(fixing);
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    KvDbMPolygonImpl::of(m.get())->audit(m.get(), info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_NE(info.lines[0].find("No Closed Hatch Boundary Loops|Invalid|Removed"),
              std::string::npos)
        << info.lines[0];
    // An object the drawing has never saved leaves it altogether when erased.
    EXPECT_EQ(m->id().isNull() || m->isMarkedErased(), fixing);
  }
  // Crossing loops alone are still drawn: the MPolygon is reported and kept.
  const KvDbMPolygonPtr crossing = KvDbMPolygon::createInstance();
  KvDbMPolygonImpl::of(crossing.get())
      ->crossingLoops.push_back(KvDbMPolygonImpl::makeLoop(pts({{1, 1}, {3, 1}, {2, 3}}), {}));
  const KvDbObjectId crossingId = add(crossing.get());
  {
    Printing info;
    info.setFixErrors(true);
    const KvDbMPolygonPtr m = open(crossingId, KvDb::openForWriting);
    KvDbMPolygonImpl::of(m.get())->audit(m.get(), info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), 0);
    ASSERT_EQ(info.lines.size(), 1u);
    EXPECT_NE(info.lines[0].find("No Closed Hatch Boundary Loops|Invalid|Ignored"),
              std::string::npos)
        << info.lines[0];
    EXPECT_FALSE(m->isMarkedErased());
    EXPECT_EQ(m->loopCount(), 1);
  }
  // With loops, nothing is wrong.
  const KvDbObjectId sound = addStandard();
  KvDbAuditInfo info;
  info.setFixErrors(true);
  const KvDbMPolygonPtr m = open(sound, KvDb::openForWriting);
  KvDbMPolygonImpl::of(m.get())->audit(m.get(), info);
  EXPECT_EQ(info.numErrors(), 0);
  EXPECT_FALSE(m->isMarkedErased());
}

TEST_F(MPolygon, ClassRowAndItsRegistration) {
  const KvRxClass* c = KvDbMPolygon::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbMPolygon"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"MPOLYGON"));
  EXPECT_EQ(c->parentClass(), KvDbEntity::staticClass());
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 23);
  EXPECT_EQ(maintenance, 12);
  EXPECT_EQ(c->proxyBits(), 3071);
  EXPECT_EQ(c->customBits(), 387u);
  const std::string app = c->applicationName().toAnsi();
  const std::string head =
      "AcMPolygonObj15|Version(1.0.0.0) Product Desc:     Object enabler for the AcDbMPolygon "
      "entity|Company:          Autodesk,Inc.|WEB Address:      ";
  EXPECT_EQ(app.substr(0, head.size()), head);
  EXPECT_GT(app.size(), head.size());
  EXPECT_TRUE(KvDbMPolygon::createInstance()->isKindOf(KvDbEntity::staticClass()));

  const auto code = [](void (*operation)()) {
    try {
      operation();
    } catch (const KvError& e) {
      return int(e.resultCode());
    }
    return 0;
  };
  EXPECT_EQ(code(&KvDbMPolygon::registerClass), int(eExtendedError));
  EXPECT_EQ(code(&KvDbMPolygon::unregisterClass), 0);
  EXPECT_EQ(KvDbMPolygon::staticClass(), nullptr);
  EXPECT_EQ(code(&KvDbMPolygon::unregisterClass), int(eNotInitializedYet));
  EXPECT_EQ(code(&KvDbMPolygon::registerClass), 0);
  EXPECT_NE(KvDbMPolygon::staticClass(), nullptr);
}

TEST_F(MPolygon, AuditCountsMoreCrossingLoopsReadThanHatchLoops) {
  const KvDbObjectId id = addStandard();
  struct Case {
    int32_t read;
    bool fixing;
    int errors, fixes, after;
  };
  for (const Case& c : {Case{3, false, 1, 0, 3}, Case{3, true, 1, 1, 0}, Case{2, true, 0, 0, 2}}) {
    SCOPED_TRACE(c.read * 10 + c.fixing);
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    KvDbMPolygonImpl::of(m.get())->crossingLoopsRead = c.read;
    KvDbAuditInfo info;
    info.setFixErrors(c.fixing);
    KvDbMPolygonImpl::of(m.get())->audit(m.get(), info);
    EXPECT_EQ(info.numErrors(), c.errors);
    EXPECT_EQ(info.numFixes(), c.fixes);
    EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->crossingLoopsRead, c.after);
    EXPECT_FALSE(m->isMarkedErased());
  }
}

TEST_F(MPolygon, ReleaseTwelveAndOlderLoseTheMPolygon) {
  struct Case {
    KvDb::DwgVersion version;
    bool erased;
  };
  for (const Case& c : {Case{KvDb::kDwgAC1009, true}, Case{KvDb::kDwgAC1012, false},
                        Case{KvDb::kDwgAC1014, false}, Case{KvDb::kDwgAC1032, false}}) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addStandard();
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    KvDbMPolygonImpl::of(m.get())->downgradeForSave(m.get(), 0, c.version);
    EXPECT_EQ(m->id().isNull() || m->isMarkedErased(), c.erased);
  }
}

TEST_F(MPolygon, PatternSettersOfASolidFillAreRefused) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  add(m.get());
  ASSERT_EQ(m->putPattern(1, KvString(u"SOLID")), eOk);
  const auto code = [](const std::function<void()>& operation) {
    try {
      operation();
    } catch (const KvError& e) {
      return int(e.resultCode());
    }
    return 0;
  };
  EXPECT_EQ(code([&] { m->putPatternAngle(0.5); }), int(eNotApplicable));
  EXPECT_EQ(code([&] { m->putPatternScale(2.0); }), int(eNotApplicable));
  EXPECT_EQ(code([&] { m->putPatternSpacing(2.0); }), int(eInvalidInput));
  EXPECT_EQ(code([&] { m->putPatternDouble(true); }), int(eInvalidInput));
  ASSERT_EQ(m->putPattern(1, KvString(u"ANSI31")), eOk);
  EXPECT_EQ(code([&] { m->putPatternDouble(true); }), int(eInvalidInput));
  EXPECT_EQ(code([&] { m->putPatternScale(2.0); }), 0);
  EXPECT_DOUBLE_EQ(m->fetchPatternSpacing(), 2.0);
  ASSERT_EQ(m->putPattern(0, KvString(u"_USER")), eOk);
  EXPECT_EQ(code([&] { m->putPatternDouble(true); }), 0);
  EXPECT_TRUE(m->fetchPatternDouble());
  m->putNormal(KvGeVector3d(0, 0, 4));
  const KvGeVector3d normal = m->fetchNormal();
  EXPECT_DOUBLE_EQ(normal.x, 0);
  EXPECT_DOUBLE_EQ(normal.y, 0);
  EXPECT_DOUBLE_EQ(normal.z, 1);
}

TEST_F(MPolygon, DxfGroupsOfTheOwnColourFillColourStyleAndSeeds) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  add(m.get());
  ASSERT_EQ(readGroups(m.get(),
                       "100\nAcDbEntity\n  8\n0\n100\nAcDbMPolygon\n 70\n3\n  2\nANSI31\n 62\n5\n"
                       " 63\n4\n 75\n1\n 11\n1.5\n 21\n-2\n 98\n2\n 10\n1\n 20\n2\n 10\n3\n 20\n4\n"
                       "  0\nEOF\n"),
            eOk);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->version, 3u);
  EXPECT_EQ(m->fetchPatternName(), KvString(u"ANSI31"));
  EXPECT_EQ(m->colorValue().indexValue(), 5);
  EXPECT_EQ(m->fetchFillColor().indexValue(), 4);
  EXPECT_EQ(int(m->readableHatch()->fetchHatchStyle()), 1);
  EXPECT_EQ(m->readableHatch()->numSeedPoints(), 2);
  EXPECT_DOUBLE_EQ(m->fetchOffsetVector().x, 1.5);
  EXPECT_DOUBLE_EQ(m->fetchOffsetVector().y, -2);
}

TEST_F(MPolygon, DxfGradientGroupsFrom2004AndReadBack) {
  const KvDbObjectId id = addStandard();
  {
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    KvDbMPolygonImpl::of(m.get())->version = 2;
    KvArray<KvCmColor> colors;
    KvCmColor red, blue;
    red.setIndexColor(1);
    blue.setIndexColor(5);
    colors.pushBack(red);
    colors.pushBack(blue);
    m->writableHatch()->setGradient(KvString(u"LINEAR"), colors, bulges({0.0, 1.0}));
  }
  const Groups old = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbMPolygon");
  for (int code : {450, 451, 452, 453, 460, 461, 462, 463, 470})
    EXPECT_FALSE(hasGroup(old, code)) << code;
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const Groups groups = dxfGroups(text, 100, "AcDbMPolygon");
  EXPECT_EQ(groupValue(groups, 70), "2");
  EXPECT_EQ(groupValue(groups, 450), "1");
  EXPECT_EQ(groupValue(groups, 451), "0");
  EXPECT_EQ(groupValue(groups, 453), "2");
  EXPECT_EQ(groupValue(groups, 470), "LINEAR");

  KvDbObjectPtr object = loadDxf(database.get(), text, KvDb::kDwgAC1032);
  ASSERT_TRUE(object);
  KvDbObjectId back = object->id();
  if (back.isNull()) back = database->addObject(object.get(), drawing->modelSpace);
  object = nullptr;
  EXPECT_EQ(impl(back)->version, 2u);
  const KvDbHatchPtr hatch = open(back)->readableHatch();
  EXPECT_TRUE(hatch->isGradient());
  EXPECT_EQ(hatch->fetchGradientName(), KvString(u"LINEAR"));
  const KvDbHatchImpl* h = KvDbHatchImpl::of(hatch.get());
  ASSERT_EQ(h->gradientValues_.length(), 2);
  EXPECT_DOUBLE_EQ(h->gradientValues_[1], 1.0);
  ASSERT_EQ(h->gradientColors_.length(), 2);
  EXPECT_EQ(h->gradientColors_[1].indexValue(), 5);
  EXPECT_EQ(loopsText(back), loopsText(id));
}

TEST_F(MPolygon, DwgFillColourIsAnIndexBefore2004) {
  const KvDbObjectId id = addStandard();
  {
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    KvCmColor fill;
    fill.assignRgb(10, 20, 30);
    m->putFillColor(fill);
    m->putElevation(1.25);
  }
  struct Case {
    KvDb::DwgVersion version;
    bool rgb;
  };
  for (const Case& c : {Case{KvDb::kDwgAC1015, false}, Case{KvDb::kDwgAC1018, true},
                        Case{KvDb::kDwgAC1032, true}}) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId back = readBackDwg(id, c.version);
    const KvCmColor fill = open(back)->fetchFillColor();
    EXPECT_EQ(fill.isRgb(), c.rgb);
    if (c.rgb) EXPECT_EQ(int(fill.greenValue()), 20);
    EXPECT_DOUBLE_EQ(open(back)->fetchElevation(), 1.25);
  }
}

TEST_F(MPolygon, DxfReadReplacesHatchLoopsAndPatternLinesButAddsCrossingLoops) {
  const KvDbObjectId id = addStandard();
  const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
  ASSERT_EQ(readGroups(m.get(),
                       "100\nAcDbEntity\n  8\n0\n100\nAcDbMPolygon\n 70\n1\n210\n0\n220\n0\n230\n3\n"
                       "  2\n_USER\n 71\n0\n 91\n1\n 92\n2\n 73\n0\n 72\n0\n 93\n3\n 10\n0\n 20\n0\n"
                       " 10\n8\n 20\n0\n 10\n8\n 20\n8\n 76\n0\n 52\n90\n 41\n2\n 77\n1\n 47\n0.5\n"
                       " 78\n1\n 53\n45\n 43\n1\n 44\n2\n 45\n3\n 46\n4\n 79\n2\n 49\n0.5\n 49\n-0.25\n"
                       " 99\n1\n 92\n2\n 73\n0\n 74\n0\n 72\n0\n 93\n3\n 10\n1\n 20\n1\n 10\n2\n 20\n1\n"
                       " 10\n2\n 20\n2\n  0\nEOF\n"),
            eOk);
  EXPECT_EQ(loopsText(id),
            "[(0,0,0)(8,0,0)(8,8,0)u0]|[(1,1,0)(3,1,0)(2,3,0)u2][(1,1,0)(2,1,0)(2,2,0)u0]");
  EXPECT_DOUBLE_EQ(m->fetchNormal().z, 1.0);
  EXPECT_DOUBLE_EQ(m->fetchPatternAngle(), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(m->fetchPatternScale(), 2.0);
  EXPECT_TRUE(m->fetchPatternDouble());
  EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(m.get())->hatchData()->pixelSize_, 0.5);
  ASSERT_EQ(m->patternLineCount(), 1);
  double angle = 0, baseX = 0, baseY = 0, offsetX = 0, offsetY = 0;
  KvArray<double> dashes;
  m->fetchPatternLine(0, angle, baseX, baseY, offsetX, offsetY, dashes);
  EXPECT_DOUBLE_EQ(angle, std::numbers::pi / 4);
  EXPECT_DOUBLE_EQ(baseY, 2);
  EXPECT_DOUBLE_EQ(offsetY, 4);
  ASSERT_EQ(dashes.length(), 2);
  EXPECT_DOUBLE_EQ(dashes[1], -0.25);
}

TEST_F(MPolygon, LoopEditsRefuseCrossingsAndKeepTheCombinedOrder) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  EXPECT_EQ(m->appendLoop(pts(square(0, 0, 10)), {}), eOk);
  // Touching only at a shared vertex is no crossing; passing through an edge is.
  EXPECT_EQ(m->appendLoop(pts({{10, 10}, {12, 10}, {12, 12}}), {}), eOk);
  EXPECT_EQ(m->appendLoop(pts({{5, 5}, {15, 5}, {15, 6}}), {}), eAmbiguousInput);
  EXPECT_EQ(m->appendLoop(pts({{5, 5}, {15, 5}, {15, 6}}), {}, false), eOk);
  // A bow tie crosses itself.
  EXPECT_EQ(m->appendLoop(pts({{20, 0}, {22, 2}, {22, 0}, {20, 2}}), {}), eAmbiguousInput);
  EXPECT_EQ(m->loopCount(), 3);
  // An arc segment that bulges through the square's edge crosses it.
  EXPECT_EQ(m->appendLoop(pts({{12, 2}, {12, 8}}), bulges({1, 1})), eAmbiguousInput);

  // With crossing loops present, appends go to their end.
  KvDbMPolygonImpl::of(m.get())->crossingLoops.push_back(
      KvDbMPolygonImpl::makeLoop(pts({{30, 0}, {31, 0}, {31, 1}}), {}));
  EXPECT_EQ(m->appendLoop(pts({{40, 0}, {41, 0}, {41, 1}}), bulges({0.2})), eOk);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->crossingLoops.size(), 2u);
  KvArray<KvGePoint2d> v;
  KvArray<double> b;
  ASSERT_EQ(m->fetchLoop(4, v, b), eOk);
  // The closing vertex repeated, the short bulge list padded with zeros.
  EXPECT_EQ(v.length(), 4);
  EXPECT_EQ(b.length(), 4);
  EXPECT_DOUBLE_EQ(b[1], 0.0);
  EXPECT_EQ(m->fetchLoop(5, v, b), eInvalidInput);

  EXPECT_EQ(m->replaceLoop(m->loopCount(), pts(square(50, 50, 1)), {}), eInvalidIndex);
  EXPECT_EQ(m->replaceLoop(4, pts(square(50, 50, 1)), {}), eOk);
  ASSERT_EQ(m->fetchLoop(4, v, b), eOk);
  EXPECT_DOUBLE_EQ(v[0].x, 50.0);
  EXPECT_EQ(m->removeLoop(7), eInvalidIndex);
  EXPECT_EQ(m->removeLoop(0), eOk);
  EXPECT_EQ(m->loopCount(), 4);
}

TEST_F(MPolygon, ReplaceLoopsIsAllOrNothing) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 2)), {});
  m->appendLoop(pts(square(10, 0, 2)), {});
  const KvArray<KvGePoint2d> before0 = KvDbMPolygonImpl::of(m.get())->loopAt(0).vertices;
  KvArray<int32_t> indices;
  indices.pushBack(0);
  indices.pushBack(1);
  KvArray<int32_t> refused;
  // The second new loop crosses the first new one.
  const std::vector<KvArray<KvGePoint2d>> lists = {pts(square(20, 0, 4)), pts(square(21, 1, 4))};
  const std::vector<KvArray<double>> bulgeLists = {{}, {}};
  EXPECT_EQ(m->replaceLoops(indices, lists, bulgeLists, refused), eAmbiguousInput);
  ASSERT_EQ(refused.length(), 1);
  EXPECT_EQ(refused[0], 1);
  EXPECT_EQ(m->loopCount(), 2);
  EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(m.get())->loopAt(0).vertices[1].x, before0[1].x);
  EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(m.get())->loopAt(1).vertices[0].x, 10.0);

  // createLoops refuses an MPolygon that has loops without looking at the lists.
  EXPECT_EQ(m->createLoops(lists, bulgeLists, refused), eAmbiguousInput);

  // An index given twice is replaced once, by its first list.
  {
    KvArray<int32_t> twice;
    twice.pushBack(1);
    twice.pushBack(1);
    const std::vector<KvArray<KvGePoint2d>> two = {pts(square(40, 0, 2)), pts(square(50, 0, 2))};
    ASSERT_EQ(m->replaceLoops(twice, two, bulgeLists, refused), eOk);
    EXPECT_EQ(m->loopCount(), 2);
    EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(m.get())->loopAt(1).vertices[0].x, 40.0);
  }
  // A loop that cannot be made at all (no vertices) is refused like a crossing one.
  const std::string before = loopsText(add(m.get()));
  const KvDbObjectId id = m->id();
  const KvDbMPolygonPtr w = open(id, KvDb::openForWriting);
  const std::vector<KvArray<KvGePoint2d>> empty = {pts(square(20, 0, 4)), KvArray<KvGePoint2d>()};
  EXPECT_EQ(w->replaceLoops(indices, empty, bulgeLists, refused), eAmbiguousInput);
  ASSERT_EQ(refused.length(), 1);
  EXPECT_EQ(refused[0], 1);
  EXPECT_EQ(loopsText(id), before);
}

// The results of the loop edits for indices and lists out of range or out of shape; none of
// them changes a loop.
TEST_F(MPolygon, LoopEditsRefuseIndicesAndListsOutOfShape) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 2)), {});
  m->appendLoop(pts(square(10, 0, 2)), {});
  const KvDbObjectId id = add(m.get());
  const std::string before = loopsText(id);
  const auto one = [](int32_t i) {
    KvArray<int32_t> out;
    out.pushBack(i);
    return out;
  };
  const std::vector<KvArray<KvGePoint2d>> aLoop = {pts(square(20, 0, 2))};
  const std::vector<KvArray<double>> noBulges = {{}};
  const struct {
    const char* what;
    std::function<KvResult(KvDbMPolygon&, KvArray<int32_t>&)> edit;
    KvResult result;
  } cases[] = {
      {"insert past the end", [&](KvDbMPolygon& w, KvArray<int32_t>&) {
         return w.insertLoop(3, pts(square(20, 0, 2)), {});
       }, eInvalidIndex},
      {"insert before the start", [&](KvDbMPolygon& w, KvArray<int32_t>&) {
         return w.insertLoop(-1, pts(square(20, 0, 2)), {});
       }, eInvalidIndex},
      {"replace past the end", [&](KvDbMPolygon& w, KvArray<int32_t>&) {
         return w.replaceLoop(2, pts(square(20, 0, 2)), {});
       }, eInvalidIndex},
      {"remove past the end", [&](KvDbMPolygon& w, KvArray<int32_t>&) { return w.removeLoop(2); },
       eInvalidIndex},
      {"replace no loops", [&](KvDbMPolygon& w, KvArray<int32_t>& refused) {
         return w.replaceLoops(KvArray<int32_t>(), {}, {}, refused);
       }, eInvalidInput},
      {"replace with a list too short", [&](KvDbMPolygon& w, KvArray<int32_t>& refused) {
         return w.replaceLoops(one(0), aLoop, {}, refused);
       }, eInvalidInput},
      {"replace an index past the end", [&](KvDbMPolygon& w, KvArray<int32_t>& refused) {
         return w.replaceLoops(one(2), aLoop, noBulges, refused);
       }, eInvalidIndex},
      {"direction past the end", [&](KvDbMPolygon& w, KvArray<int32_t>&) {
         return w.putLoopDirection(2, kMPolygonClockwise);
       }, eInvalidInput},
      {"direction before the start", [&](KvDbMPolygon& w, KvArray<int32_t>&) {
         return w.putLoopDirection(-1, kMPolygonClockwise);
       }, eInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<int32_t> refused;
    refused.pushBack(99);
    EXPECT_EQ(c.edit(*open(id, KvDb::openForWriting), refused), c.result);
    EXPECT_EQ(loopsText(id), before);
  }
}

// Inserting at the end of all loops appends; at the end of the hatch loops, with crossing loops
// present, the loop joins the hatch loops.
TEST_F(MPolygon, InsertingAtTheBoundaryOfTheTwoLists) {
  const struct {
    const char* what;
    int32_t index;
    size_t hatch, crossing;
  } cases[] = {{"all loops' end", 3, 2, 2}, {"the hatch loops' end", 2, 3, 1},
               {"inside the crossing loops", 2 + 1, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    m->appendLoop(pts(square(0, 0, 2)), {});
    m->appendLoop(pts(square(10, 0, 2)), {});
    KvDbMPolygonImpl::of(m.get())->crossingLoops.push_back(
        KvDbMPolygonImpl::makeLoop(pts(square(30, 0, 2)), {}));
    ASSERT_EQ(m->insertLoop(c.index, pts(square(50, 0, 2)), {}), eOk);
    EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->hatchLoops().size(), c.hatch);
    EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->crossingLoops.size(), c.crossing);
    EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->loopAt(c.index).vertices[0].x, 50.0);
    EXPECT_FALSE(m->allLoopsFilled());
  }
}

// Creating all loops at once: every loop starts as a hatch loop; a loop without vertices or
// whose bulges do not match its vertices is refused, and then nothing is stored.
TEST_F(MPolygon, CreateLoopsRefusesMalformedLoopsAndStoresAllOrNothing) {
  const struct {
    const char* what;
    std::vector<KvArray<KvGePoint2d>> lists;
    std::vector<KvArray<double>> bulgeLists;
    bool refuseCrossing;
    KvResult result;
    std::vector<int32_t> refused;
    int32_t loops;
  } cases[] = {
      {"two loops", {pts(square(0, 0, 2)), pts(square(10, 0, 2))}, {{}, bulges({0, 0, 0, 0})},
       false, eInvalidInput, {0}, 0},
      {"matching bulges", {pts(square(0, 0, 2)), pts(square(10, 0, 2))},
       {bulges({0, 0, 0, 0}), bulges({0, 0, 0, 0})}, false, eOk, {}, 2},
      {"an empty loop", {pts(square(0, 0, 2)), KvArray<KvGePoint2d>()},
       {bulges({0, 0, 0, 0}), {}}, false, eInvalidInput, {1}, 0},
      {"an empty loop, refusing crossings", {pts(square(0, 0, 2)), KvArray<KvGePoint2d>()},
       {bulges({0, 0, 0, 0}), {}}, true, eAmbiguousInput, {1}, 0},
      {"crossing loops, refusing crossings", {pts(square(0, 0, 4)), pts(square(1, 1, 4))},
       {bulges({0, 0, 0, 0}), bulges({0, 0, 0, 0})}, true, eAmbiguousInput, {1}, 0},
      {"crossing loops, allowed", {pts(square(0, 0, 4)), pts(square(1, 1, 4))},
       {bulges({0, 0, 0, 0}), bulges({0, 0, 0, 0})}, false, eOk, {}, 2},
      {"no lists", {}, {}, false, eInvalidInput, {99}, 0},
      {"lists of other lengths", {pts(square(0, 0, 2))}, {}, false, eInvalidInput, {99}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    KvArray<int32_t> refused;
    refused.pushBack(99);
    EXPECT_EQ(m->createLoops(c.lists, c.bulgeLists, refused, c.refuseCrossing), c.result);
    EXPECT_EQ(std::vector<int32_t>(refused.begin(), refused.end()), c.refused);
    EXPECT_EQ(m->loopCount(), c.loops);
    EXPECT_TRUE(m->allLoopsFilled());
  }
}

// A loop edit drops the fill's evaluated pattern, so that the fill follows the loops; a
// direction change leaves it, since the filled area stays the same.
TEST_F(MPolygon, LoopEditsDropTheFillsPattern) {
  const struct {
    const char* what;
    std::function<void(KvDbMPolygon&)> edit;
    int sign;  // of the change of the number of pattern pieces
  } cases[] = {
      {"append", [](KvDbMPolygon& m) { m.appendLoop(pts(square(40, 0, 10)), {}); }, +1},
      {"insert", [](KvDbMPolygon& m) { m.insertLoop(0, pts(square(40, 0, 10)), {}); }, +1},
      {"replace", [](KvDbMPolygon& m) { m.replaceLoop(1, pts(square(20, 0, 20)), {}); }, +1},
      {"remove", [](KvDbMPolygon& m) { m.removeLoop(1); }, -1},
      {"direction", [](KvDbMPolygon& m) { m.putLoopDirection(1, kMPolygonClockwise); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    m->appendLoop(pts(square(0, 0, 10)), {});
    m->appendLoop(pts(square(20, 0, 10)), {});
    ASSERT_EQ(m->putPattern(KvDbHatch::kUserPattern, KvString(u"_USER")), eOk);
    m->putPatternSpacing(1.0);
    const KvDbObjectId id = add(m.get());
    const KvDbMPolygonPtr w = open(id, KvDb::openForWriting);
    const KvDbHatchPtr hatch = w->readableHatch();
    ASSERT_EQ(hatch->evaluate(false), eOk);
    const int32_t before = hatch->numHatchLines();
    ASSERT_GT(before, 0);
    c.edit(*w);
    const int32_t after = hatch->numHatchLines();
    EXPECT_EQ((after > before) - (after < before), c.sign) << before << " -> " << after;
  }
}

// The fill's pattern as the MPolygon answers it: its definition lines and its pieces, cut for
// the present loops; a solid fill has neither.
TEST_F(MPolygon, FillPatternLinesAndStrokes) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 10)), {});
  ASSERT_EQ(m->putPattern(KvDbHatch::kUserPattern, KvString(u"_USER")), eOk);
  m->putPatternAngle(std::numbers::pi / 2.0);
  m->putPatternSpacing(2.0);
  m->putPatternDouble(true);
  const KvDbObjectId id = add(m.get());
  const KvDbMPolygonPtr w = open(id, KvDb::openForWriting);
  // A double user pattern: two families of lines 2 apart, the first along the angle.
  ASSERT_EQ(w->patternLineCount(), 2);
  double angle = 0, baseX = 0, baseY = 0, offsetX = 0, offsetY = 0;
  KvArray<double> dashes;
  w->fetchPatternLine(0, angle, baseX, baseY, offsetX, offsetY, dashes);
  EXPECT_NEAR(angle, std::numbers::pi / 2.0, 1e-12);
  EXPECT_NEAR(std::hypot(offsetX, offsetY), 2.0, 1e-12);
  EXPECT_TRUE(dashes.isEmpty());
  EXPECT_THROW(w->fetchPatternLine(2, angle, baseX, baseY, offsetX, offsetY, dashes), KvError);
  ASSERT_EQ(w->computeFillStrokes(true), eOk);
  // Lines 2 apart across a 10 wide square, both ways: 4 or 6 pieces a family by the offset.
  const int32_t pieces = w->readableHatch()->numHatchLines();
  EXPECT_GE(pieces, 8);
  EXPECT_LE(pieces, 12);

  ASSERT_EQ(w->putPattern(KvDbHatch::kPreDefined, KvString(u"SOLID")), eOk);
  EXPECT_EQ(w->patternLineCount(), 0);
  EXPECT_THROW(w->fetchPatternLine(0, angle, baseX, baseY, offsetX, offsetY, dashes), KvError);
  ASSERT_EQ(w->computeFillStrokes(false), eOk);
  EXPECT_EQ(w->readableHatch()->numHatchLines(), 0);
}

// A fill of one loop is judged dense by its dash pieces against the line limit itself, where a
// hatch of the same loop allows ten times the limit. Lines 1 apart dashed 0.5 on, 0.5 off give
// 10 lines across a 10 x 10 box, estimated at 10 pieces each: 100 against a limit of 60, scaled
// by the part of its box the loop covers (all of the square, half of the triangle).
TEST_F(MPolygon, ItsFillGivesUpDashesOverTheLineLimitWhereAHatchLaysThem) {
  const struct {
    const char* what;
    Points loop;
    bool filled;
  } cases[] = {
      {"square", square(0.5, 0.5, 10), true},
      {"triangle", {{0.5, 0.5}, {10.5, 0.5}, {0.5, 10.5}}, false},
  };
  host.setHatchElementLimit(60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvHatchPatternLine dashed;
    dashed.offset = KvGeVector2d(0.0, 1.0);
    dashed.dashes.pushBack(0.5);
    dashed.dashes.pushBack(-0.5);

    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, pts(c.loop), {});
    KvDbHatchImpl::of(h.get())->patternLines_.clear();
    KvDbHatchImpl::of(h.get())->patternLines_.pushBack(dashed);
    add(h.get());
    ASSERT_EQ(h->evaluate(true), eOk);
    const int32_t hatchPieces = h->numHatchLines();
    EXPECT_GT(hatchPieces, 0);

    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    m->appendLoop(pts(c.loop), {});
    ASSERT_EQ(m->putPattern(KvDbHatch::kUserPattern, KvString(u"_USER")), eOk);
    KvDbHatchImpl* fill = KvDbMPolygonImpl::of(m.get())->hatchData();
    fill->patternLines_.clear();
    fill->patternLines_.pushBack(dashed);
    const KvDbMPolygonPtr w = open(add(m.get()), KvDb::openForWriting);
    EXPECT_EQ(w->computeFillStrokes(true), c.filled ? eHatchTooDense : eOk);
    EXPECT_EQ(fill->evaluationCache_.shellRequested, c.filled);
    EXPECT_EQ(fill->evaluationCache_.fillShell != nullptr, c.filled);
    EXPECT_EQ(fill->evaluationCache_.hatchLineStarts.length(), c.filled ? 0 : hatchPieces);
  }
  host.setHatchElementLimit(100000);
}

TEST_F(MPolygon, DirectionsAreaAndPerimeter) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 10)), {});
  m->appendLoop(pts(square(4, 4, 2, true)), {});
  MPolygonLoopDirection d = kMPolygonUnoriented;
  ASSERT_EQ(m->fetchLoopDirection(1, d), eOk);
  EXPECT_EQ(d, kMPolygonClockwise);
  double area = 0.0;
  ASSERT_EQ(m->computeArea(area), eOk);
  EXPECT_DOUBLE_EQ(area, 96.0);
  EXPECT_DOUBLE_EQ(m->computePerimeter(), 48.0);
  // The hatch finds the hole by nesting, whatever the loops' directions.
  double hatchArea = -1.0;
  ASSERT_EQ(m->computeArea(hatchArea, true), eOk);
  EXPECT_NEAR(hatchArea, 96.0, 1e-9);
  // Turning the hole counter-clockwise adds it instead.
  ASSERT_EQ(m->putLoopDirection(1, kMPolygonCounterClockwise), eOk);
  ASSERT_EQ(m->computeArea(area), eOk);
  EXPECT_DOUBLE_EQ(area, 104.0);
  ASSERT_EQ(m->computeArea(hatchArea, true), eOk);
  EXPECT_NEAR(hatchArea, 96.0, 1e-9);
  // An unoriented loop counts in neither.
  ASSERT_EQ(m->putLoopDirection(1, kMPolygonUnoriented), eOk);
  ASSERT_EQ(m->fetchLoopDirection(1, d), eOk);
  EXPECT_EQ(d, kMPolygonUnoriented);
  ASSERT_EQ(m->computeArea(area), eOk);
  EXPECT_DOUBLE_EQ(area, 100.0);
  EXPECT_DOUBLE_EQ(m->computePerimeter(), 40.0);
  EXPECT_EQ(m->fetchLoopDirection(2, d), eInvalidInput);
  EXPECT_EQ(m->fetchLoopDirection(-1, d), eInvalidInput);
  // A circle of two half circles: area and perimeter of the circle.
  const KvDbMPolygonPtr c = KvDbMPolygon::createInstance();
  c->appendLoop(pts({{2, 0}, {-2, 0}}), bulges({1, 1}));
  ASSERT_EQ(c->computeArea(area), eOk);
  EXPECT_NEAR(area, 4.0 * std::numbers::pi, 1e-12);
  ASSERT_EQ(c->computeArea(hatchArea, true), eOk);
  EXPECT_NEAR(hatchArea, 4.0 * std::numbers::pi, 1e-9);
  EXPECT_NEAR(c->computePerimeter(), 4.0 * std::numbers::pi, 1e-12);
}

// What the loop edits take from the loops they meet: the left-out loop of a replacement, the
// crossing loops of an append or insertion, a crossing loop removed from its own list, and the
// loop record the append makes of its lists.
TEST_F(MPolygon, LoopEditsAgainstBothListsAndTheRecordsTheyMake) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  ASSERT_EQ(m->appendLoop(pts(square(0, 0, 10)), {}), eOk);
  KvDbMPolygonImpl::of(m.get())->crossingLoops.push_back(
      KvDbMPolygonImpl::makeLoop(pts(square(20, 0, 4)), {}));
  // A crossing loop is tested too, by append and by insertion.
  EXPECT_EQ(m->appendLoop(pts(square(22, 2, 4)), {}), eAmbiguousInput);
  EXPECT_EQ(m->insertLoop(0, pts(square(22, 2, 4)), {}), eAmbiguousInput);
  EXPECT_EQ(m->insertLoop(0, pts(square(5, 5, 10)), {}), eAmbiguousInput);
  EXPECT_EQ(m->loopCount(), 2);
  // A replacement is not tested against the loop it replaces.
  EXPECT_EQ(m->replaceLoop(0, pts(square(1, 1, 10)), {}), eOk);
  EXPECT_EQ(m->replaceLoop(1, pts(square(21, 1, 4)), {}), eOk);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->hatchLoops().size(), 1u);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->crossingLoops.size(), 1u);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->loopAt(1).vertices[0].x, 21.0);
  // Removing a crossing loop takes it from the crossing list.
  EXPECT_EQ(m->removeLoop(1), eOk);
  EXPECT_TRUE(m->allLoopsFilled());
  EXPECT_EQ(m->loopCount(), 1);

  // The record: a repeated closing vertex dropped, a long bulge list cut to the vertices.
  ASSERT_EQ(m->appendLoop(pts({{30, 0}, {32, 0}, {32, 2}, {30, 0}}), bulges({0.5, 0, 0, 0, 0.25})),
            eOk);
  const KvDbHatchLoop& record = KvDbMPolygonImpl::of(m.get())->loopAt(1);
  EXPECT_EQ(record.vertices.length(), 3);
  EXPECT_EQ(record.bulges.length(), 3);
  EXPECT_DOUBLE_EQ(record.bulges[0], 0.5);
  EXPECT_TRUE(record.closed);
  EXPECT_EQ(int(record.flagByte), 0);

  // Read out, every vertex is moved by the offset vector.
  KvDbMPolygonImpl::of(m.get())->offsetVector = KvGeVector2d(1, 2);
  KvArray<KvGePoint2d> v;
  KvArray<double> b;
  ASSERT_EQ(m->fetchLoop(1, v, b), eOk);
  ASSERT_EQ(v.length(), 4);
  EXPECT_DOUBLE_EQ(v[1].x, 33.0);
  EXPECT_DOUBLE_EQ(v[1].y, 2.0);
  EXPECT_DOUBLE_EQ(v[3].x, 31.0);
  EXPECT_DOUBLE_EQ(v[3].y, 2.0);
  // A loop without vertices cannot be read out.
  KvDbMPolygonImpl::of(m.get())->crossingLoops.push_back(KvDbHatchLoop());
  EXPECT_THROW(m->fetchLoop(2, v, b), KvError);
}

// A direction change reverses the loop keeping its first vertex, with the bulges reversed and
// negated; a loop of no area counts as clockwise.
TEST_F(MPolygon, DirectionChangeReversesTheChainAboutItsFirstVertex) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  ASSERT_EQ(m->appendLoop(pts(square(4, 4, 2, true)), bulges({0.1, 0.5, 0, 0.2}), false), eOk);
  ASSERT_EQ(m->putLoopDirection(0, kMPolygonClockwise), eOk);
  EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(m.get())->loopAt(0).vertices[1].y, 6.0);
  ASSERT_EQ(m->putLoopDirection(0, kMPolygonCounterClockwise), eOk);
  const KvDbHatchLoop& loop = KvDbMPolygonImpl::of(m.get())->loopAt(0);
  const Points expected = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
  const double expectedBulges[] = {-0.2, 0, -0.5, -0.1};
  ASSERT_EQ(loop.vertices.length(), 4);
  ASSERT_EQ(loop.bulges.length(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(loop.vertices[i].x, expected[size_t(i)].x) << i;
    EXPECT_DOUBLE_EQ(loop.vertices[i].y, expected[size_t(i)].y) << i;
    EXPECT_DOUBLE_EQ(loop.bulges[i], expectedBulges[i]) << i;
  }
  // An unoriented loop asked for a direction is oriented again.
  ASSERT_EQ(m->putLoopDirection(0, kMPolygonUnoriented), eOk);
  ASSERT_EQ(m->putLoopDirection(0, kMPolygonClockwise), eOk);
  MPolygonLoopDirection d = kMPolygonUnoriented;
  ASSERT_EQ(m->fetchLoopDirection(0, d), eOk);
  EXPECT_EQ(d, kMPolygonClockwise);

  const KvDbMPolygonPtr flat = KvDbMPolygon::createInstance();
  ASSERT_EQ(flat->appendLoop(pts({{0, 0}, {1, 0}, {2, 0}}), {}, false), eOk);
  ASSERT_EQ(flat->fetchLoopDirection(0, d), eOk);
  EXPECT_EQ(d, kMPolygonClockwise);
}

TEST_F(MPolygon, NestingOrientationAndPointQueries) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  // Outer square, inner square and a triangle inside that, all counter-clockwise, and a
  // separate square beside them.
  m->appendLoop(pts(square(0, 0, 10)), {});
  m->appendLoop(pts(square(2, 2, 6)), {});
  m->appendLoop(pts({{4, 4}, {6, 4}, {5, 6}}), {});
  m->appendLoop(pts(square(20, 0, 2)), {});
  EXPECT_EQ(m->fetchParentLoop(0), -1);
  EXPECT_EQ(m->fetchParentLoop(1), 0);
  EXPECT_EQ(m->fetchParentLoop(2), 1);
  EXPECT_EQ(m->fetchParentLoop(3), -1);
  EXPECT_EQ(m->fetchParentLoop(4), -2);
  KvArray<int32_t> nested;
  ASSERT_EQ(m->fetchNestedLoops(0, nested), eOk);
  ASSERT_EQ(nested.length(), 2);
  EXPECT_EQ(nested[0], 1);
  EXPECT_EQ(nested[1], 2);
  nested.clear();
  ASSERT_EQ(m->fetchNestedLoops(3, nested), eOk);
  EXPECT_TRUE(nested.isEmpty());

  KvArray<int32_t> at;
  // On the inner square's edge: that loop only.
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(2, 5, 0), at, 1e-9), 1);
  EXPECT_EQ(at[0], 1);
  // Inside the outer and inner squares but outside the triangle: the inner square.
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(3, 3, 0), at, 1e-9), 1);
  EXPECT_EQ(at[0], 1);
  // Level with the triangle's apex but left of it: inside the inner square, not the triangle.
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(3, 6, 0), at, 1e-9), 1);
  EXPECT_EQ(at[0], 1);
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(15, 5, 0), at, 1e-9), 0);
  EXPECT_TRUE(m->isPointOnLoop(KvGePoint3d(5, 4, 0), 2, 1e-9));
  EXPECT_FALSE(m->isPointOnLoop(KvGePoint3d(5, 4, 0), 1, 1e-9));
  EXPECT_EQ(m->loopNearPoint(KvGePoint3d(21, -1, 0)), 3);
  EXPECT_EQ(m->loopNearPoint(KvGePoint3d(50, 50, 0)), -1);

  ASSERT_EQ(m->orientLoops(), eOk);
  MPolygonLoopDirection d;
  const MPolygonLoopDirection expected[] = {kMPolygonCounterClockwise, kMPolygonClockwise,
                                            kMPolygonCounterClockwise, kMPolygonCounterClockwise};
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(m->fetchLoopDirection(i, d), eOk);
    EXPECT_EQ(d, expected[i]) << i;
  }
  double area = 0.0;
  m->computeArea(area);
  EXPECT_DOUBLE_EQ(area, 100.0 - 36.0 + 2.0 + 4.0);
}

// Containment follows an arc exactly, not chords of it: points just inside and just outside a
// half circle, at angles between any chords a drawing would take, and level with its ends.
TEST_F(MPolygon, PointsInsideArcsAreInsideTheArcItself) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  // A half disk below the x axis: (0,0) to (2,0) along the arc through (1,-1), back straight.
  ASSERT_EQ(m->appendLoop(pts({{0, 0}, {2, 0}}), bulges({1, 0})), eOk);
  const auto at = [](double radius, double angle) {
    return KvGePoint3d(1.0 + radius * std::cos(angle), radius * std::sin(angle), 0.0);
  };
  const double between = 1.5 * std::numbers::pi + std::numbers::pi / 128.0;
  const struct {
    const char* what;
    KvGePoint3d point;
    bool inside;
  } cases[] = {
      {"just inside the arc", at(0.99995, between), true},
      {"just outside the arc", at(1.00005, between), false},
      {"inside, near the arc's start", at(0.99995, std::numbers::pi + 0.003), true},
      {"inside, level with the lowest point", KvGePoint3d(1.0, -0.9999, 0.0), true},
      {"below the lowest point", KvGePoint3d(1.0, -1.0001, 0.0), false},
      {"above the chord", KvGePoint3d(1.0, 0.1, 0.0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<int32_t> found;
    EXPECT_EQ(m->loopsAtPoint(c.point, found, 1e-9), c.inside ? 1 : 0);
  }
  // A ray through a vertex crosses the chain there once: a square with a vertex in the middle
  // of its right side holds the point level with that vertex; a point left of a triangle,
  // level with a point beyond one of its edges' lines, lies outside it.
  const KvDbMPolygonPtr square5 = KvDbMPolygon::createInstance();
  ASSERT_EQ(square5->appendLoop(pts({{0, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}}), {}), eOk);
  KvArray<int32_t> found;
  EXPECT_EQ(square5->loopsAtPoint(KvGePoint3d(2, 2, 0), found, 1e-9), 1);
  const KvDbMPolygonPtr triangle = KvDbMPolygon::createInstance();
  ASSERT_EQ(triangle->appendLoop(pts({{0, 0}, {4, 0}, {2, 3}}), {}), eOk);
  EXPECT_EQ(triangle->loopsAtPoint(KvGePoint3d(-1, 2, 0), found, 1e-9), 0);
  EXPECT_EQ(triangle->loopsAtPoint(KvGePoint3d(2, 1, 0), found, 1e-9), 1);
}

// The loop nearest to a point is sought in the host's pick box, a square about the point: a
// corner of a loop lies in it when both its offsets are within the half side, however far the
// diagonal is.
TEST_F(MPolygon, LoopNearPointSearchesTheHostsPickBox) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 10)), {});
  m->appendLoop(pts(square(30, 0, 10)), {});
  const KvDbObjectId id = add(m.get());
  const struct {
    int16_t pickBox;
    KvGePoint3d point;
    int32_t loop;
  } cases[] = {
      // 2.5 beyond the corner (10, 10) both ways: 3.54 away, inside the 3-unit box.
      {3, KvGePoint3d(12.5, 12.5, 0), 0},
      {3, KvGePoint3d(12.5, 13.5, 0), -1},
      {2, KvGePoint3d(12.5, 12.5, 0), -1},
      // Halfway between the two squares: each is 10 away; the first keeps a tie.
      {12, KvGePoint3d(20, 5, 0), 0},
      {12, KvGePoint3d(21, 5, 0), 1},
      {9, KvGePoint3d(20, 5, 0), -1},
      // An arc-free edge met square on.
      {1, KvGePoint3d(29.5, 5, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pickBox) + " " + std::to_string(c.point.x) + "," +
                 std::to_string(c.point.y));
    host.assignPICKBOX(c.pickBox);
    EXPECT_EQ(open(id)->loopNearPoint(c.point), c.loop);
  }
  host.assignPICKBOX(3);
}

// Without loops there is no tree: the tree operations refuse with their codes, and the nesting
// queries refuse indices out of range.
TEST_F(MPolygon, TreeOperationsRefuseAnMPolygonWithoutLoops) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  MPolygonLoopTreeNode* root = reinterpret_cast<MPolygonLoopTreeNode*>(1);
  EXPECT_EQ(m->buildLoopTree(root), eInvalidInput);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(m->orientLoops(), eInvalidInput);
  EXPECT_EQ(m->separateMisorientedLoops(), eInvalidInput);
  KvArray<int32_t> nested;
  EXPECT_EQ(m->fetchNestedLoops(0, nested), eInvalidInput);
  EXPECT_EQ(m->fetchParentLoop(0), -2);
  EXPECT_EQ(m->fetchParentLoop(-1), -2);
  m->appendLoop(pts(square(0, 0, 10)), {});
  EXPECT_EQ(m->fetchNestedLoops(1, nested), eInvalidInput);
  EXPECT_EQ(m->fetchNestedLoops(-1, nested), eInvalidInput);
  ASSERT_EQ(m->buildLoopTree(root), eOk);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->loopIndex, -1);
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_EQ(root->children[0]->loopIndex, 0);
  KvDbMPolygon::deleteLoopTree(root);
}

TEST_F(MPolygon, MisorientedAndCrossingLoopsMoveBetweenTheLists) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 10)), {});
  m->appendLoop(pts(square(2, 2, 4)), {});
  ASSERT_EQ(m->separateMisorientedLoops(), eOk);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->hatchLoops().size(), 1u);
  EXPECT_EQ(KvDbMPolygonImpl::of(m.get())->crossingLoops.size(), 1u);

  const KvDbMPolygonPtr c = KvDbMPolygon::createInstance();
  c->appendLoop(pts(square(0, 0, 10)), {});
  c->appendLoop(pts(square(8, 2, 4)), {}, false);
  ASSERT_EQ(c->orientLoops(), eOk);
  EXPECT_EQ(KvDbMPolygonImpl::of(c.get())->crossingLoops.size(), 1u);
  // Once it no longer crosses, the next orientation takes it back.
  ASSERT_EQ(c->replaceLoop(1, pts(square(2, 2, 4)), {}, false), eOk);
  ASSERT_EQ(c->orientLoops(), eOk);
  EXPECT_TRUE(c->allLoopsFilled());
  EXPECT_EQ(c->loopCount(), 2);
}

// Nested loops come depth first; misoriented loops take their children along as misoriented;
// a crossing loop that no longer crosses goes back among the hatch loops at its depth.
TEST_F(MPolygon, NestingOrderSeparationAndReturnByDepth) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 20)), {});
  m->appendLoop(pts(square(2, 2, 6)), {});
  m->appendLoop(pts(square(12, 2, 6)), {});
  m->appendLoop(pts({{4, 4}, {6, 4}, {5, 6}}), {});
  KvArray<int32_t> nested;
  ASSERT_EQ(m->fetchNestedLoops(0, nested), eOk);
  ASSERT_EQ(nested.length(), 3);
  EXPECT_EQ(nested[0], 1);
  EXPECT_EQ(nested[1], 3);
  EXPECT_EQ(nested[2], 2);

  // Three nested squares drawn the same way: the middle one is misoriented, and the innermost,
  // expected as the middle one was, is too.
  const KvDbMPolygonPtr three = KvDbMPolygon::createInstance();
  three->appendLoop(pts(square(0, 0, 10)), {});
  three->appendLoop(pts(square(2, 2, 6)), {});
  three->appendLoop(pts(square(4, 4, 2)), {});
  ASSERT_EQ(three->separateMisorientedLoops(), eOk);
  ASSERT_EQ(KvDbMPolygonImpl::of(three.get())->hatchLoops().size(), 1u);
  ASSERT_EQ(KvDbMPolygonImpl::of(three.get())->crossingLoops.size(), 2u);
  EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(three.get())->crossingLoops[0].vertices[0].x, 2.0);
  EXPECT_DOUBLE_EQ(KvDbMPolygonImpl::of(three.get())->crossingLoops[1].vertices[0].x, 4.0);

  // Back among the hatch loops at the position of its depth, before a loop beside the outer one.
  const KvDbMPolygonPtr back = KvDbMPolygon::createInstance();
  back->appendLoop(pts(square(0, 0, 10)), {});
  back->appendLoop(pts(square(30, 0, 2)), {});
  KvDbMPolygonImpl::of(back.get())->crossingLoops.push_back(
      KvDbMPolygonImpl::makeLoop(pts(square(2, 2, 4)), {}));
  KvDbMPolygonImpl::of(back.get())->crossingLoops.back().typeFlags = 0;
  ASSERT_EQ(back->orientLoops(), eOk);
  ASSERT_TRUE(back->allLoopsFilled());
  const KvDbHatchLoop& returned = KvDbMPolygonImpl::of(back.get())->loopAt(1);
  EXPECT_DOUBLE_EQ(returned.vertices[0].x, 2.0);
  EXPECT_EQ(returned.typeFlags, int32_t(kvdbMPolygonLoopType));
}

// The point queries work in loop coordinates, find every loop a point lies on, and search a
// loose MPolygon's pick box of 3.
TEST_F(MPolygon, PointQueriesInLoopCoordinatesAndOnSharedEdges) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->appendLoop(pts(square(0, 0, 10)), {});
  m->appendLoop(pts(square(10, 0, 10)), {}, false);
  KvArray<int32_t> at;
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(10, 5, 0), at, 1e-9), 2);
  ASSERT_EQ(at.length(), 2);
  EXPECT_EQ(at[0], 0);
  EXPECT_EQ(at[1], 1);
  EXPECT_FALSE(m->isPointOnLoop(KvGePoint3d(10, 5, 0), 2, 1e-9));
  EXPECT_FALSE(m->isPointOnLoop(KvGePoint3d(10, 5, 0), -1, 1e-9));
  KvDbMPolygonImpl::of(m.get())->offsetVector = KvGeVector2d(100, 0);
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(105, 5, 0), at, 1e-9), 1);
  EXPECT_EQ(at[0], 0);
  EXPECT_TRUE(m->isPointOnLoop(KvGePoint3d(100, 5, 0), 0, 1e-9));
  EXPECT_EQ(m->loopsAtPoint(KvGePoint3d(5, 5, 0), at, 1e-9), 0);
  KvDbMPolygonImpl::of(m.get())->offsetVector = KvGeVector2d(0, 0);
  host.assignPICKBOX(1);
  EXPECT_EQ(m->loopNearPoint(KvGePoint3d(-2.5, 5, 0)), 0);
  EXPECT_EQ(m->loopNearPoint(KvGePoint3d(-3.5, 5, 0)), -1);
  host.assignPICKBOX(3);
}

TEST_F(MPolygon, LoopsFromCirclesHonourTheirNormal) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putRadius(2.0);
  ASSERT_EQ(m->appendLoopFromCircle(circle.get()), eOk);
  const KvSmartPtr<KvDbCircle> turned = KvDbCircle::createInstance();
  turned->putCenter(KvGePoint3d(10, 0, 0));
  turned->putRadius(1.0);
  turned->putNormal(KvGeVector3d(0, 0, -1));
  ASSERT_EQ(m->appendLoopFromCircle(turned.get()), eOk);
  const KvSmartPtr<KvDbCircle> tilted = KvDbCircle::createInstance();
  tilted->putRadius(1.0);
  tilted->putNormal(KvGeVector3d(1, 0, 0));
  EXPECT_EQ(m->appendLoopFromCircle(tilted.get()), eInvalidInput);
  const KvDbObjectId id = add(m.get());
  EXPECT_EQ(loopsText(id), "[(2,0,1)(-2,0,1)u0][(11,0,-1)(9,0,-1)u0]|");
  MPolygonLoopDirection d;
  open(id)->fetchLoopDirection(1, d);
  EXPECT_EQ(d, kMPolygonClockwise);
}

// A lightweight polyline's vertices and bulges, taken into the plane: one turned over with an
// elevation mirrors x there.
TEST_F(MPolygon, LoopsFromPolylinesTakeTheirVerticesIntoThePlane) {
  const auto lw = [&](const Points& points, double bulge, const KvGeVector3d& normal,
                      double elevation) {
    const KvDbPolylinePtr p = KvDbPolyline::createInstance();
    for (size_t i = 0; i < points.size(); ++i)
      p->insertVertex(uint32_t(i), points[i], i == 1 ? bulge : 0.0);
    p->putNormal(normal);
    p->putElevation(elevation);
    p->putClosed(true);
    return p;
  };
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  ASSERT_EQ(m->appendLoopFromPolyline(
                lw(square(0, 0, 10), 0.5, KvGeVector3d(0, 0, 1), 0.0).get()),
            eOk);
  ASSERT_EQ(m->appendLoopFromPolyline(
                lw({{-20, 0}, {-22, 0}, {-22, 2}}, 0.0, KvGeVector3d(0, 0, -1), 3.0).get()),
            eOk);
  EXPECT_EQ(m->appendLoopFromPolyline(lw({{5, 5}, {15, 5}, {15, 6}}, 0.0, KvGeVector3d(0, 0, 1),
                                         0.0).get()),
            eAmbiguousInput);
  EXPECT_EQ(m->appendLoopFromPolyline(nullptr), eNullObjectPointer);
  const KvDbObjectId id = add(m.get());
  EXPECT_EQ(loopsText(id), "[(0,0,0)(10,0,0.5)(10,10,0)(0,10,0)u0][(20,0,0)(22,0,0)(22,2,0)u0]|");
}

TEST_F(MPolygon, LoopsFrom2dPolylinesTakeTheirVerticesIntoThePlane) {
  // Vertices as (x, y, bulge); a polyline turned over with an elevation mirrors x in the plane.
  const auto add2d = [&](std::initializer_list<std::array<double, 3>> vertices,
                         const KvGeVector3d& normal, double elevation) {
    const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
    p->putNormal(normal);
    p->putElevation(elevation);
    for (const auto& v : vertices) {
      const KvDb2dVertexPtr vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(KvGePoint3d(v[0], v[1], 0.0));
      vertex->putBulge(v[2]);
      p->appendVertex(vertex.get());
    }
    p->makeClosed();
    return add(p.get());
  };
  const KvDbObjectId flat = add2d({{0, 0, 0}, {10, 0, 0}, {10, 10, 1}, {0, 10, 0}},
                                  KvGeVector3d(0, 0, 1), 0.0);
  const KvDbObjectId turned =
      add2d({{-20, 0, 0}, {-22, 0, 0}, {-22, 2, 0}}, KvGeVector3d(0, 0, -1), 3.0);
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  ASSERT_EQ(m->appendLoopFrom2dPolyline(
                KvSmartPtr<KvDb2dPolyline>::queryFrom(flat.openOrThrow().get()).get()),
            eOk);
  ASSERT_EQ(m->appendLoopFrom2dPolyline(
                KvSmartPtr<KvDb2dPolyline>::queryFrom(turned.openOrThrow().get()).get()),
            eOk);
  // A loop that crosses the first is refused, and taken without the check.
  const KvDbObjectId crossing = add2d({{5, 5, 0}, {15, 5, 0}, {15, 6, 0}}, KvGeVector3d(0, 0, 1), 0.0);
  const auto crossingLine = KvSmartPtr<KvDb2dPolyline>::queryFrom(crossing.openOrThrow().get());
  EXPECT_EQ(m->appendLoopFrom2dPolyline(crossingLine.get()), eAmbiguousInput);
  EXPECT_EQ(m->appendLoopFrom2dPolyline(nullptr), eNullObjectPointer);
  const KvDbObjectId id = add(m.get());
  EXPECT_EQ(loopsText(id), "[(0,0,0)(10,0,0)(10,10,1)(0,10,0)u0][(20,0,0)(22,0,0)(22,2,0)u0]|");
}

TEST_F(MPolygon, LoopsFromEntitiesAreAllOrNothing) {
  const auto polyline = [&](const Points& points, bool closed) {
    const KvDbPolylinePtr p = KvDbPolyline::createInstance();
    for (size_t i = 0; i < points.size(); ++i)
      p->insertVertex(uint32_t(i), points[i]);
    p->putClosed(closed);
    return add(p.get());
  };
  KvArray<KvDbObjectId> ids;
  ids.pushBack(polyline(square(0, 0, 10), true));
  ids.pushBack(polyline(square(2, 2, 6), true));
  ids.pushBack(polyline(square(4, 4, 2), true));
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  KvArray<int32_t> refused;
  ASSERT_EQ(m->createLoopsFromEntities(ids, refused), eOk);
  EXPECT_EQ(m->loopCount(), 3);
  EXPECT_EQ(m->createLoopsFromEntities(ids, refused), eAmbiguousInput);

  ids.pushBack(polyline(square(30, 0, 2), false));
  for (bool refuseCrossing : {false, true}) {
    const KvDbMPolygonPtr n = KvDbMPolygon::createInstance();
    EXPECT_EQ(n->createLoopsFromEntities(ids, refused, refuseCrossing),
              refuseCrossing ? eAmbiguousInput : eInvalidInput);
    ASSERT_EQ(refused.length(), 1);
    EXPECT_EQ(refused[0], 3);
    EXPECT_EQ(n->loopCount(), 0);
  }
  // A bulge on a segment of no length is kept as 0.
  {
    const KvDbPolylinePtr p = KvDbPolyline::createInstance();
    p->insertVertex(0, KvGePoint2d(0, 0), 0.5);
    p->insertVertex(1, KvGePoint2d(0, 0), 0.0);
    p->insertVertex(2, KvGePoint2d(4, 0), 0.25);
    p->insertVertex(3, KvGePoint2d(4, 4), 0.0);
    p->putClosed(true);
    KvArray<KvDbObjectId> one;
    one.pushBack(add(p.get()));
    const KvDbObjectId id = add(KvDbMPolygon::createInstance().get());
    ASSERT_EQ(open(id, KvDb::openForWriting)->createLoopsFromEntities(one, refused), eOk);
    EXPECT_EQ(loopsText(id), "[(0,0,0)(0,0,0)(4,0,0.25)(4,4,0)u0]|");
  }
  // Two crossing squares are refused with the flag.
  KvArray<KvDbObjectId> crossing;
  crossing.pushBack(polyline(square(0, 0, 4), true));
  crossing.pushBack(polyline(square(2, 2, 4), true));
  const KvDbMPolygonPtr n = KvDbMPolygon::createInstance();
  EXPECT_EQ(n->createLoopsFromEntities(crossing, refused), eAmbiguousInput);
  EXPECT_EQ(n->loopCount(), 0);
  // Two that share only a corner are accepted with it.
  KvArray<KvDbObjectId> touching;
  touching.pushBack(polyline(square(0, 0, 4), true));
  touching.pushBack(polyline(square(4, 4, 4), true));
  const KvDbMPolygonPtr t = KvDbMPolygon::createInstance();
  EXPECT_EQ(t->createLoopsFromEntities(touching, refused), eOk);
  EXPECT_EQ(t->loopCount(), 2);
}

// Closed 2D and 3D polylines (spline frame and control points left out) and the four-edged frames
// of 3D faces and viewports become loops; open polylines and frames with a collapsed edge are
// refused.
TEST_F(MPolygon, LoopsFromEntitiesTakeOldPolylinesFacesAndViewports) {
  const auto old2d = [&](std::initializer_list<std::array<double, 4>> vertices, bool closed) {
    const KvDb2dPolylinePtr p = KvDb2dPolyline::createInstance();
    for (const auto& v : vertices) {
      const KvDb2dVertexPtr vertex = KvDb2dVertex::createInstance();
      vertex->putPosition(KvGePoint3d(v[0], v[1], 0.0));
      vertex->putBulge(v[2]);
      vertex->putVertexFlags(uint8_t(v[3]));
      p->appendVertex(vertex.get());
    }
    if (closed) p->makeClosed();
    return add(p.get());
  };
  const auto face = [&](const Points& corners) {
    const KvSmartPtr<KvDbFace> f = KvDbFace::createInstance();
    for (int32_t i = 0; i < 4; ++i)
      f->setVertexAt(i, KvGePoint3d(corners[size_t(i)].x, corners[size_t(i)].y, 0.0));
    return add(f.get());
  };
  const auto old3d = [&](const std::vector<std::pair<KvGePoint3d, bool>>& corners, bool closed) {
    const KvSmartPtr<KvDb3dPolyline> p = KvDb3dPolyline::createInstance();
    for (const auto& [at, control] : corners) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
      vertex->putPosition(at);
      if (control) vertex->putVertexType(KvDb::k3dControlVertex);
      p->appendVertex(vertex.get());
    }
    if (closed) p->makeClosed();
    return add(p.get());
  };
  const auto viewport = [&](double x, double y, double w, double h) {
    const KvSmartPtr<KvDbViewport> v = KvDbViewport::createInstance();
    v->putCenterPoint(KvGePoint3d(x, y, 0.0));
    v->putWidth(w);
    v->putHeight(h);
    return add(v.get());
  };
  const struct {
    const char* what;
    KvDbObjectId id;
    const char* loops;  // null: refused
  } cases[] = {
      {"closed 2D polyline", old2d({{0, 0, 0, 0}, {4, 0, 0.5, 0}, {4, 4, 0, 0}}, true),
       "[(0,0,0)(4,0,0.5)(4,4,0)u0]|"},
      {"spline frame points left out",
       old2d({{0, 0, 0, 0}, {9, 9, 0, 16}, {4, 0, 0, 0}, {4, 4, 0, 0}}, true),
       "[(0,0,0)(4,0,0)(4,4,0)u0]|"},
      {"open 2D polyline", old2d({{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 4, 0, 0}}, false), nullptr},
      // Vertices that all coincide leave no segment, and so no loop.
      {"2D polyline of one point", old2d({{1, 1, 0, 0}, {1, 1, 0, 0}}, true), nullptr},
      {"2D polyline of one vertex", old2d({{1, 1, 0, 0}}, true), nullptr},
      {"3D face", face({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), "[(0,0,0)(4,0,0)(4,4,0)(0,4,0)u0]|"},
      {"three-cornered 3D face", face({{0, 0}, {4, 0}, {4, 4}, {4, 4}}), nullptr},
      {"viewport", viewport(20, 20, 4, 2), "[(18,19,0)(22,19,0)(22,21,0)(18,21,0)u0]|"},
      // Corners above the plane fall onto it; a control point and a repeated corner drop out.
      {"closed 3D polyline",
       old3d({{{0, 0, 5}, false}, {{7, 7, 0}, true}, {{3, 0, 1}, false}, {{3, 0, 1}, false},
              {{3, 3, 0}, false}},
             true),
       "[(0,0,0)(3,0,0)(3,3,0)u0]|"},
      {"open 3D polyline", old3d({{{0, 0, 0}, false}, {{3, 0, 0}, false}, {{3, 3, 0}, false}}, false),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvDbObjectId> ids;
    ids.pushBack(c.id);
    KvArray<int32_t> refused;
    const KvDbObjectId id = add(KvDbMPolygon::createInstance().get());
    const KvResult result = open(id, KvDb::openForWriting)->createLoopsFromEntities(ids, refused);
    if (c.loops) {
      EXPECT_EQ(result, eOk);
      EXPECT_TRUE(refused.isEmpty());
      EXPECT_EQ(loopsText(id), c.loops);
    } else {
      // Refused with the crossing check on, as by default.
      EXPECT_EQ(result, eAmbiguousInput);
      ASSERT_EQ(refused.length(), 1);
      EXPECT_EQ(refused[0], 0);
      EXPECT_EQ(open(id)->loopCount(), 0);
    }
  }
}

// What each kind of entity gives the loops, or that it is refused: circles and round full
// ellipses are two half circles, texts, block references, open curves and null ids nothing.
TEST_F(MPolygon, LoopsFromEntitiesByKind) {
  const auto ellipse = [&](double ratio, double end) {
    const KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
    e->putEllipse(KvGePoint3d(5, 5, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 0, 0), ratio, 0.0,
                  end);
    return add(e.get());
  };
  const auto circle = [&] {
    const KvSmartPtr<KvDbCircle> c = KvDbCircle::createInstance();
    c->putRadius(2.0);
    return add(c.get());
  };
  const auto text = [&] {
    const KvSmartPtr<KvDbText> t = KvDbText::createInstance();
    t->putTextString(KvString(u"A"));
    return add(t.get());
  };
  const auto mtext = [&] {
    const KvSmartPtr<KvDbMText> t = KvDbMText::createInstance();
    t->putContents(KvString(u"A"));
    return add(t.get());
  };
  const auto line = [&] {
    const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putEndPoint(KvGePoint3d(4, 0, 0));
    return add(l.get());
  };
  const double turn = 2.0 * std::numbers::pi;
  const struct {
    const char* what;
    KvDbObjectId id;
    const char* loops;  // null: refused
  } cases[] = {
      {"circle", circle(), "[(2,0,1)(-2,0,1)u0]|"},
      {"round full ellipse", ellipse(1.0, turn), "[(8,5,1)(2,5,1)u0]|"},
      {"ellipse of ratio 0.5", ellipse(0.5, turn), nullptr},
      {"round part of an ellipse", ellipse(1.0, 1.0), nullptr},
      {"TEXT", text(), nullptr},
      {"MText", mtext(), nullptr},
      {"block reference", add(KvDbBlockReference::createInstance().get()), nullptr},
      {"line", line(), nullptr},
      {"null id", KvDbObjectId(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool refuseCrossing : {false, true}) {
      KvArray<KvDbObjectId> ids;
      ids.pushBack(c.id);
      KvArray<int32_t> refused;
      const KvDbObjectId id = add(KvDbMPolygon::createInstance().get());
      const KvResult result =
          open(id, KvDb::openForWriting)->createLoopsFromEntities(ids, refused, refuseCrossing);
      if (c.loops) {
        EXPECT_EQ(result, eOk);
        EXPECT_EQ(loopsText(id), c.loops);
      } else {
        EXPECT_EQ(result, refuseCrossing ? eAmbiguousInput : eInvalidInput);
        ASSERT_EQ(refused.length(), 1);
        EXPECT_EQ(refused[0], 0);
        EXPECT_EQ(open(id)->loopCount(), 0);
      }
    }
  }
  // No ids at all is malformed.
  KvArray<int32_t> refused;
  EXPECT_EQ(KvDbMPolygon::createInstance()->createLoopsFromEntities({}, refused), eInvalidInput);
}

// The frames of an OLE object and of a tolerance of one row give a hatch four edges, and make
// loops; a tolerance whose rows differ in width steps its outline and is refused.
TEST_F(MPolygon, LoopsFromEntitiesTakeOleFramesAndOneRowTolerances) {
  // Frames keep their item through the handler class the root services register.
  const bool registered = KvOleItemHandler::staticClass() != nullptr;
  if (!registered) {
    KvOleItemHandler::registerClass();
    KvOleItemHandlerBase::registerClass();
  }
  struct Unregister {
    bool owned;
    ~Unregister() {
      if (!owned) return;
      KvOleItemHandlerBase::unregisterClass();
      KvOleItemHandler::unregisterClass();
    }
  } unregister{!registered};
  const auto ole = [&](double x, double y, double w, double h) {
    const KvSmartPtr<KvDbOle2Frame> f = KvDbOle2Frame::createInstance();
    f->setPosition({KvGePoint3d(x, y + h, 0), KvGePoint3d(x + w, y + h, 0), KvGePoint3d(x, y, 0),
                    KvGePoint3d(x + w, y, 0)});
    return add(f.get());
  };
  const auto tolerance = [&](const KvChar* text) {
    const KvDbFcfPtr f = KvDbFcf::createInstance();
    f->setText(KvString(text));
    f->setLocation(KvGePoint3d(0, 0, 0));
    const KvDbObjectId id = add(f.get());
    KvDbFcf::cast(id.openOrThrow(KvDb::openForWriting).get())->applyDatabaseDefaults();
    return id;
  };
  const struct {
    const char* what;
    KvDbObjectId id;
    size_t vertices;  // 0: refused
  } cases[] = {
      {"OLE frame", ole(1, 2, 4, 3), 4},
      {"tolerance of one box", tolerance(u"A"), 4},
      {"tolerance of three boxes in a row", tolerance(u"A%%vB%%vC"), 4},
      {"tolerance of rows of different widths", tolerance(u"A%%vB%%vC\nD"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<KvDbObjectId> ids;
    ids.pushBack(c.id);
    KvArray<int32_t> refused;
    const KvDbObjectId id = add(KvDbMPolygon::createInstance().get());
    const KvResult result = open(id, KvDb::openForWriting)->createLoopsFromEntities(ids, refused);
    if (c.vertices) {
      ASSERT_EQ(result, eOk);
      ASSERT_EQ(open(id)->loopCount(), 1);
      EXPECT_EQ(size_t(impl(id)->loopAt(0).vertices.length()), c.vertices);
    } else {
      EXPECT_EQ(result, eAmbiguousInput);
      EXPECT_EQ(refused.length(), 1);
    }
  }
  // The OLE frame's corners in the ring order of the hatch's outline.
  KvArray<KvDbObjectId> ids;
  ids.pushBack(cases[0].id);
  KvArray<int32_t> refused;
  const KvDbObjectId id = add(KvDbMPolygon::createInstance().get());
  ASSERT_EQ(open(id, KvDb::openForWriting)->createLoopsFromEntities(ids, refused), eOk);
  EXPECT_EQ(loopsText(id), "[(1,2,0)(1,5,0)(5,5,0)(5,2,0)u0]|");
}

TEST_F(MPolygon, ClosedSplinesBecomeArcsTurningTheirOwnWay) {
  // A circle of radius 3 as an exact rational quadratic spline, run either way round.
  const double w = std::sqrt(0.5);
  const KvGePoint3d corners[] = {{3, 0, 0},  {3, 3, 0},   {0, 3, 0},  {-3, 3, 0}, {-3, 0, 0},
                                 {-3, -3, 0}, {0, -3, 0}, {3, -3, 0}, {3, 0, 0}};
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise);
    KvArray<KvGePoint3d> controls;
    KvArray<double> weights;
    for (int i = 0; i < 9; ++i) {
      controls.pushBack(corners[clockwise ? 8 - i : i]);
      weights.pushBack(i % 2 == 0 ? 1.0 : w);
    }
    KvArray<double> knots;
    for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0, 4.0, 4.0, 4.0})
      knots.pushBack(k);
    KvArray<KvDbObjectId> ids;
    {
      const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
      ASSERT_EQ(
          spline->setNurbsData(2, true, true, false, controls, knots, weights, 1e-10, 1e-10), eOk);
      ids.pushBack(add(spline.get()));
    }
    const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
    KvArray<int32_t> refused;
    ASSERT_EQ(m->createLoopsFromEntities(ids, refused), eOk);
    double area = 0.0;
    ASSERT_EQ(m->computeArea(area), eOk);
    // Arcs that turn with the curve and sit on their own interval give the circle exactly.
    EXPECT_NEAR(area, (clockwise ? -9.0 : 9.0) * std::numbers::pi, 1e-7);
    EXPECT_NEAR(m->computePerimeter(), 6.0 * std::numbers::pi, 1e-7);
  }
}

// A boundary handed to the lightweight-polyline primitive: its vertices, bulges and plane, and
// the part of it asked for.
struct DrawnBoundary {
  std::vector<KvGePoint2d> vertices;
  std::vector<double> bulges;
  bool closed = false;
  KvGeVector3d normal;
  double elevation = 0.0;
  uint32_t first = 0, count = 0;
  uint32_t color = 0;  // the traits' colour when it was drawn
};

// World geometry that keeps every drawable handed to it to draw nested, and the boundaries.
class NestingWorldGeometry : public KvRecordingWorldGeometry {
 public:
  explicit NestingWorldGeometry(KvRecordingGeometry& recorded)
      : KvRecordingWorldGeometry(recorded), recorded_(recorded) {}
  bool drawNested(const KvGiDrawable* drawable) override {
    nested.push_back(drawable);
    nestedColors.push_back(recorded_.color.color());
    return true;
  }
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t count) override {
    DrawnBoundary b;
    for (int32_t i = 0; i < polyline.vertexCount(); ++i) {
      KvGePoint2d p;
      polyline.point2dAt(i, p);
      b.vertices.push_back(p);
      b.bulges.push_back(polyline.bulgeAt(i));
    }
    b.closed = polyline.isClosedChain();
    b.normal = polyline.normal();
    b.elevation = polyline.elevation();
    b.first = first;
    b.count = count;
    b.color = recorded_.color.color();
    boundaries.push_back(b);
  }
  std::vector<const KvGiDrawable*> nested;
  std::vector<uint32_t> nestedColors;  // the traits' colour as each was handed over
  std::vector<DrawnBoundary> boundaries;

 private:
  KvRecordingGeometry& recorded_;
};

class NestingWorldDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  explicit NestingWorldDraw(int32_t kind) : KvRecordingDrawOf(kind), world_(geometry_) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }
  const std::vector<const KvGiDrawable*>& nested() const { return world_.nested; }
  const std::vector<DrawnBoundary>& boundaries() const { return world_.boundaries; }
  const std::vector<uint32_t>& nestedColors() const { return world_.nestedColors; }

 private:
  mutable NestingWorldGeometry world_;
};

// The fill is the MPolygon's hatch, drawn nested before the boundaries; an extents pass draws
// only the boundaries. Both passes draw the same boundaries.
TEST_F(MPolygon, DrawingHandsItsHatchOverAsTheFillBesideTheBoundaries) {
  const KvDbObjectId id = addStandard();
  const KvGiDrawable* hatch = impl(id)->hatch.get();
  const struct {
    int32_t regenKind;
    bool filled;
  } cases[] = {{2, true}, {7, false}};
  std::vector<size_t> boundaryCounts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regenKind);
    NestingWorldDraw draw(c.regenKind);
    EXPECT_TRUE(open(id)->onDrawWorld(&draw));
    const std::vector<const KvGiDrawable*> fill =
        c.filled ? std::vector<const KvGiDrawable*>{hatch} : std::vector<const KvGiDrawable*>{};
    EXPECT_EQ(draw.nested(), fill);
    // Each loop a whole closed lightweight polyline in the MPolygon's plane, the vertices with
    // the offset vector added.
    ASSERT_EQ(draw.boundaries().size(), 3u);
    const size_t counts[] = {4, 4, 3};
    for (size_t i = 0; i < 3; ++i) {
      const DrawnBoundary& b = draw.boundaries()[i];
      EXPECT_EQ(b.vertices.size(), counts[i]);
      EXPECT_TRUE(b.closed);
      EXPECT_EQ(b.first, 0u);
      EXPECT_EQ(b.count, 0u);
      EXPECT_DOUBLE_EQ(b.normal.z, 1.0);
    }
    EXPECT_DOUBLE_EQ(draw.boundaries()[1].bulges[1], 0.5);
    EXPECT_DOUBLE_EQ(draw.boundaries()[1].vertices[0].x, 4.0);
    boundaryCounts.push_back(draw.boundaries().size());
  }
  EXPECT_EQ(boundaryCounts[0], boundaryCounts[1]);
}

// The fill is handed over in the fill colour, the boundaries are made in the MPolygon's own.
TEST_F(MPolygon, FillAndBoundariesAreDrawnInTheirOwnColours) {
  const KvDbObjectId id = addStandard();
  KvCmColor fill, own;
  fill.assignRgb(10, 20, 30);
  own.setIndexColor(3);
  {
    const KvDbMPolygonPtr m = open(id, KvDb::openForWriting);
    m->putFillColor(fill);
    m->setColorValue(own, false);
  }
  NestingWorldDraw draw(2);
  EXPECT_TRUE(open(id)->onDrawWorld(&draw));
  ASSERT_EQ(draw.nestedColors().size(), 1u);
  EXPECT_EQ(draw.nestedColors()[0], fill.entityColor().color());
  ASSERT_EQ(draw.boundaries().size(), 3u);
  for (const DrawnBoundary& b : draw.boundaries())
    EXPECT_EQ(b.color, own.entityColor().color());
}

// A drawing at a fixed deviation, so that the boundaries drawn are kept between drawings.
class DeviationNestingDraw : public NestingWorldDraw {
 public:
  using NestingWorldDraw::NestingWorldDraw;
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.01; }
};

// A drawing at a given deviation.
class FineNestingDraw : public NestingWorldDraw {
 public:
  FineNestingDraw(int32_t kind, double deviation) : NestingWorldDraw(kind), deviation_(deviation) {}
  double deviationFor(int32_t, const KvGePoint3d&) const override { return deviation_; }

 private:
  double deviation_;
};

// The boundaries are kept for the deviation they were made at: a drawing as coarse or coarser
// draws the kept ones, a finer one makes them anew.
TEST_F(MPolygon, KeptBoundariesServeDrawingsUntilAFinerOne) {
  const KvDbObjectId id = addStandard();
  const auto first = [&] { return impl(id)->boundaryCache.empty() ? nullptr : impl(id)->boundaryCache[0].get(); };
  FineNestingDraw d1(2, 0.01);
  open(id)->onDrawWorld(&d1);
  const KvDbPolyline* made = first();
  ASSERT_NE(made, nullptr);
  EXPECT_DOUBLE_EQ(impl(id)->cacheDeviation, 0.01);
  const struct {
    double deviation;
    bool kept;
  } cases[] = {{0.01, true}, {0.02, true}, {0.005, false}, {0.005, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviation);
    FineNestingDraw d(2, c.deviation);
    open(id)->onDrawWorld(&d);
    EXPECT_EQ(d.boundaries().size(), 3u);
    EXPECT_EQ(first() == made, c.kept);
    made = first();
  }
  EXPECT_DOUBLE_EQ(impl(id)->cacheDeviation, 0.005);
}

// POLYDISPLAY 0 draws the fill and every boundary, 1 the fill alone (an extents pass the filled
// loops' boundaries), 2 the boundaries alone; the kept boundaries follow the setting.
TEST_F(MPolygon, PolyDisplayChoosesBetweenFillAndBoundaries) {
  // The drawing's dictionaries, where the variable lives.
  if (database->namedObjectsDictionaryId().isNull())
    database->databaseImpl()->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
  const auto setPolyDisplay = [&](int display) {
    KvDbDictionaryVar::cast(
        database->variableDictionaryEntry(KvString(u"POLYDISPLAY"), KvDb::openForWriting).get())
        ->setValueText(KvString(std::to_string(display).c_str(), kvCodePageUtf8));
  };
  // The boundary primitives of all three loops and of the two filled ones, drawn afresh.
  size_t all = 0, filledOnly = 0;
  {
    setPolyDisplay(0);
    DeviationNestingDraw draw(2);
    open(addStandard())->onDrawWorld(&draw);
    all = draw.boundaries().size();
    setPolyDisplay(1);
    DeviationNestingDraw extents(7);
    open(addStandard())->onDrawWorld(&extents);
    filledOnly = extents.boundaries().size();
  }
  ASSERT_GT(filledOnly, 0u);
  ASSERT_GT(all, filledOnly);
  const struct {
    const char* what;
    std::vector<std::pair<int, int32_t>> draws;  // POLYDISPLAY and regeneration kind, in turn
    bool filled;                                  // by the last drawing
    size_t boundaries;
  } cases[] = {
      {"0", {{0, 2}}, true, all},
      {"2", {{2, 2}}, false, all},
      {"1", {{1, 2}}, true, 0},
      {"1, extents", {{1, 7}}, false, filledOnly},
      {"1 extents, then 0", {{1, 7}, {0, 2}}, true, all},
      {"0, then 1 extents", {{0, 2}, {1, 7}}, false, filledOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addStandard();
    const KvGiDrawable* hatch = impl(id)->hatch.get();
    std::unique_ptr<DeviationNestingDraw> draw;
    for (const auto& [display, kind] : c.draws) {
      setPolyDisplay(display);
      draw = std::make_unique<DeviationNestingDraw>(kind);
      EXPECT_TRUE(open(id)->onDrawWorld(draw.get()));
    }
    EXPECT_EQ(draw->nested(), c.filled ? std::vector<const KvGiDrawable*>{hatch}
                                       : std::vector<const KvGiDrawable*>{});
    EXPECT_EQ(draw->boundaries().size(), c.boundaries);
  }
}

// A drawing context over a drawing of the test.
class DrawingContext : public KvGiDummyContext<KvGiContext> {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvDbDatabase* database() const override { return drawing; }
  KvDbDatabase* drawing = nullptr;
};

class ContextNestingDraw : public NestingWorldDraw {
 public:
  ContextNestingDraw(int32_t kind, KvGiContext* context)
      : NestingWorldDraw(kind), context_(context) {}
  KvGiContext* drawContext() const override { return context_; }

 private:
  KvGiContext* context_;
};

// POLYDISPLAY is the shown drawing's: an MPolygon of no drawing (as one of a referenced drawing
// is not of the drawing shown) follows the setting of the drawing context.
TEST_F(MPolygon, PolyDisplayIsTheDrawingContexts) {
  if (database->namedObjectsDictionaryId().isNull())
    database->databaseImpl()->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
  KvDbDictionaryVar::cast(
      database->variableDictionaryEntry(KvString(u"POLYDISPLAY"), KvDb::openForWriting).get())
      ->setValueText(KvString(u"2"));
  const KvDbMPolygonPtr loose = KvDbMPolygon::createInstance();
  loose->appendLoop(pts(square(0, 0, 10)), {});
  DrawingContext context;
  const struct {
    KvDbDatabase* shown;
    bool filled;
  } cases[] = {{nullptr, true}, {database.get(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filled);
    context.drawing = c.shown;
    ContextNestingDraw draw(2, &context);
    EXPECT_TRUE(loose->onDrawWorld(&draw));
    EXPECT_EQ(draw.nested().size(), c.filled ? 1u : 0u);
    EXPECT_EQ(draw.boundaries().size(), 1u);
  }
}

TEST_F(MPolygon, ExplodeGivesOneClosedPolylinePerLoop) {
  const KvDbObjectId id = addStandard();
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(open(id)->explodeDefault(pieces), eOk);
  ASSERT_EQ(pieces.length(), 3);
  const uint32_t counts[] = {4, 4, 3};
  for (int32_t i = 0; i < 3; ++i) {
    const KvDbPolylinePtr p = KvDbPolyline::cast(pieces[i].get());
    bool closed = false;
    p->curveIsClosed(closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(p->vertexCount(), counts[i]);
  }
  EXPECT_DOUBLE_EQ(KvDbPolyline::cast(pieces[1].get())->fetchBulgeAt(1), 0.5);
}

// Each exploded polyline lies in the MPolygon's plane and takes its common properties.
TEST_F(MPolygon, ExplodedPolylinesTakeThePlaneAndTheProperties) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->putNormal(KvGeVector3d(0, 0, -1));
  m->putElevation(2.5);
  m->appendLoop(pts(square(0, 0, 10)), {});
  m->appendLoop(pts(square(20, 0, 2)), {}, false);
  m->putColorIndex(3);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(m->explodeDefault(pieces), eOk);
  ASSERT_EQ(pieces.length(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const KvDbPolylinePtr p = KvDbPolyline::cast(pieces[i].get());
    EXPECT_EQ(p->fetchColorIndex(), 3);
    EXPECT_DOUBLE_EQ(p->fetchNormal().z, -1.0);
    EXPECT_DOUBLE_EQ(p->fetchElevation(), 2.5);
  }
  // Without loops, nothing.
  KvArray<KvDbObjectPtr> none;
  EXPECT_EQ(KvDbMPolygon::createInstance()->explodeDefault(none), eOk);
  EXPECT_EQ(none.length(), 0);
}

// In a plane turned over (normal (0, 0, -1)) an arc edge becomes an arc about the plane's
// normal, or about its opposite when the arc runs clockwise in the plane; its ends are where the
// plane puts the edge's vertices, and the edge takes the MPolygon's properties.
TEST_F(MPolygon, ArcEdgesOfATurnedPlaneTurnWithTheirSense) {
  const KvDbMPolygonPtr m = KvDbMPolygon::createInstance();
  m->putNormal(KvGeVector3d(0, 0, -1));
  m->putElevation(2.0);
  // A half circle each way round: bulge 1 counter-clockwise, -1 clockwise in the plane.
  m->appendLoop(pts({{0, 0}, {2, 0}}), bulges({1, 0}), false);
  m->appendLoop(pts({{10, 0}, {12, 0}}), bulges({-1, 0}), false);
  m->putColorIndex(3);
  const KvGeMatrix3d toWorld = KvDbMPolygonImpl::of(m.get())->planeToWorld();
  const struct {
    intptr_t marker;
    double normalZ;
    KvGePoint2d from, to;
  } cases[] = {{1, -1.0, {0, 0}, {2, 0}}, {3, 1.0, {10, 0}, {12, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    const KvSmartPtr<KvDbArc> arc =
        KvSmartPtr<KvDbArc>::queryFrom(m->entityForSubentity(2, c.marker).get());
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->fetchNormal().z, c.normalZ, 1e-12);
    EXPECT_NEAR(arc->fetchRadius(), 1.0, 1e-12);
    KvGePoint3d start, end;
    ASSERT_EQ(arc->pointOfStart(start), eOk);
    ASSERT_EQ(arc->pointOfEnd(end), eOk);
    EXPECT_TRUE(start.isEqualTo(toWorld * KvGePoint3d(c.from.x, c.from.y, 0)));
    EXPECT_TRUE(end.isEqualTo(toWorld * KvGePoint3d(c.to.x, c.to.y, 0)));
    EXPECT_EQ(arc->fetchColorIndex(), 3);
  }
  EXPECT_FALSE(m->entityForSubentity(2, 0));
}

TEST_F(MPolygon, EdgesBecomeLinesAndArcs) {
  const KvDbObjectId id = addStandard();
  const KvDbMPolygonPtr m = open(id);
  // Marker 5 is the first segment of the second loop; 12 lies beyond the last segment.
  const KvSmartPtr<KvDbLine> line = KvSmartPtr<KvDbLine>::queryFrom(m->entityForSubentity(2, 5).get());
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->fetchStartPoint().isEqualTo(KvGePoint3d(4, 4, 0)));
  EXPECT_TRUE(line->fetchEndPoint().isEqualTo(KvGePoint3d(4, 6, 0)));
  const KvSmartPtr<KvDbArc> arc = KvSmartPtr<KvDbArc>::queryFrom(m->entityForSubentity(2, 6).get());
  ASSERT_TRUE(arc);
  // A bulge of 0.5 over a chord of 2: radius 1.25.
  EXPECT_NEAR(arc->fetchRadius(), 1.25, 1e-12);
  EXPECT_FALSE(m->entityForSubentity(2, 12));
  EXPECT_FALSE(m->entityForSubentity(1, 5));
  // Edges lie where the drawing and the explode put them: with the offset vector added.
  KvDbMPolygonImpl::of(m.get())->offsetVector = KvGeVector2d(2, 1);
  const KvSmartPtr<KvDbLine> moved =
      KvSmartPtr<KvDbLine>::queryFrom(m->entityForSubentity(2, 5).get());
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->fetchStartPoint().isEqualTo(KvGePoint3d(6, 5, 0)));
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(m->explodeDefault(pieces), eOk);
  EXPECT_TRUE(KvDbPolyline::cast(pieces[1].get())->fetchPoint2dAt(0).isEqualTo(KvGePoint2d(6, 5)));
}

TEST_F(MPolygon, TransformationMovesCrossingLoopsEvenWhenMirrored) {
  const KvDbObjectId id = addStandard();
  ASSERT_EQ(open(id, KvDb::openForWriting)
                ->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0))),
            eOk);
  EXPECT_DOUBLE_EQ(impl(id)->crossingLoops[0].vertices[0].x, 101.0);
  EXPECT_DOUBLE_EQ(impl(id)->hatchLoops()[0].vertices[0].x, 100.0);
  // A mirror about the plane x = 100 takes the crossing loop along and flips its bulges.
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  mirror.entry[0][3] = 200.0;
  KvDbMPolygonImpl::of(open(id).get())->crossingLoops[0].bulges = bulges({0.25, 0, 0});
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformByMatrix(mirror), eOk);
  // Wherever the new plane puts them, the loop's world points are the mirrored ones.
  const KvGeMatrix3d toWorld = impl(id)->planeToWorld();
  const KvGePoint2d v0 = impl(id)->crossingLoops[0].vertices[0];
  const KvGePoint3d world = toWorld * KvGePoint3d(v0.x, v0.y, 0);
  EXPECT_NEAR(world.x, 99.0, 1e-9);
  EXPECT_NEAR(world.y, 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(impl(id)->crossingLoops[0].bulges[0], -0.25);
}

// With an offset vector, every loop's vertex plus the offset lands where the matrix takes it,
// the crossing loops' as the hatch loops'.
TEST_F(MPolygon, TransformationTakesTheOffsetVectorAlong) {
  const KvDbObjectId id = addStandard();
  KvDbMPolygonImpl::of(open(id, KvDb::openForWriting).get())->offsetVector = KvGeVector2d(1, 2);
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2.0, KvGeVector3d(0, 0, 1));
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformByMatrix(turn), eOk);
  const KvGeMatrix3d toWorld = impl(id)->planeToWorld();
  const struct {
    int32_t loop;
    KvGePoint3d world;  // of vertex 0: (0,0) + (1,2) and (1,1) + (1,2), turned a quarter
  } cases[] = {{0, KvGePoint3d(-2, 1, 0)}, {2, KvGePoint3d(-3, 2, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    KvArray<KvGePoint2d> v;
    KvArray<double> b;
    ASSERT_EQ(open(id)->fetchLoop(c.loop, v, b), eOk);
    const KvGePoint3d world = toWorld * KvGePoint3d(v[0].x, v[0].y, 0);
    EXPECT_NEAR(world.x, c.world.x, 1e-9);
    EXPECT_NEAR(world.y, c.world.y, 1e-9);
  }
}

}  // namespace

}  // namespace kvdbmpolygontest
