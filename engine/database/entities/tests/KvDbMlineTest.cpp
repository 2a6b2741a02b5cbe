#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbMline.h"
#include "KvDbMlineImpl.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiDrawObjectForExplode.h"

namespace kvdbmlinetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kHalfRoot2 = 0.70710678118654757;


class MlineTest : public KvDbAnnotationTest {
 protected:
  KvDbObjectId standardStyle() {
    const auto dictionary = KvDbDictionary::castByBuiltinClass(
        database->mlineStyleDictionaryId(false).openOrThrow().get());
    return dictionary->idFor(KvString(u"Standard"));
  }
  // A multiline of the Standard style (elements at 0.5 and -0.5, both angles 90 degrees).
  KvDbObjectId addMline(std::initializer_list<P> vertices, KvDbMline::Justification j,
                        double scale = 1.0, bool closed = false) {
    const KvDbMlinePtr mline = KvDbMline::createInstance();
    for (const P& p : vertices)
      mline->appendVertex(p);
    mline->putJustification(j);
    mline->putScale(scale);
    mline->putClosed(closed);
    const KvDbObjectId id = addToModel(mline.get());
    mline->putStyle(standardStyle());
    return id;
  }
  static KvDbMlinePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbMline::cast(id.openOrThrow(mode).get());
  }
};

TEST_F(MlineTest, IsTheBuiltInClassOfTypeFortySeven) {
  ASSERT_NE(KvDbMline::staticClass(), nullptr);
  EXPECT_EQ(KvDbMline::staticClass(), kvdbBuiltinClass(KvDbBuiltinType::kMline));
  EXPECT_EQ(KvDbMline::staticClass()->dxfClassName(), KvString(u"MLINE"));
}

TEST_F(MlineTest, DirectionsAndMitersFollowTheChain) {
  struct Case {
    const char* name;
    bool closed;
    std::vector<V> directions;
    std::vector<V> miters;
  };
  const Case cases[] = {
      {"open", false, {V(1, 0, 0), V(0, 1, 0), V(0, 1, 0)},
       {V(0, 1, 0), V(-kHalfRoot2, kHalfRoot2, 0), V(-1, 0, 0)}},
      {"closed", true, {V(1, 0, 0), V(0, 1, 0), V(-kHalfRoot2, -kHalfRoot2, 0)},
       {kvdbMlineMiterVector(V(-kHalfRoot2, -kHalfRoot2, 0), V(0, 0, 1), V(1, 0, 0)),
        V(-kHalfRoot2, kHalfRoot2, 0),
        kvdbMlineMiterVector(V(0, 1, 0), V(0, 0, 1), V(-kHalfRoot2, -kHalfRoot2, 0))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id =
        addMline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, KvDbMline::kZero, 1.0, c.closed);
    const KvDbMlinePtr mline = open(id);
    ASSERT_EQ(mline->vertexCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      expectVector(mline->directionAt(i), c.directions[size_t(i)]);
      expectVector(mline->miterAt(i), c.miters[size_t(i)]);
    }
  }
  // The closing corner's miter bisects it, on the left of the outgoing segment.
  expectVector(kvdbMlineMiterVector(V(1, 0, 0), V(0, 0, 1), V(0, 1, 0)),
               V(-kHalfRoot2, kHalfRoot2, 0));
}

TEST_F(MlineTest, DegenerateChainsStillGetDirections) {
  const KvDbMlinePtr single = open(addMline({P(2, 2, 0)}, KvDbMline::kTop));
  expectVector(single->directionAt(0), V(0, 1, 0));
  expectVector(single->miterAt(0), V(0, -1, 0));
  // Direction and miter are parallel: the flat miter divides by -0.001.
  EXPECT_NEAR(single->segmentParametersAt(0, 1)[0], -1000 * (-0.5 - 0.5), 1e-9);
  const KvDbMlinePtr repeated =
      open(addMline({P(0, 0, 0), P(5, 0, 0), P(5, 0, 0), P(5, 5, 0)}, KvDbMline::kZero));
  expectVector(repeated->directionAt(1), V(0, 1, 0));
  const KvDbMlinePtr same = open(addMline({P(1, 1, 0), P(1, 1, 0)}, KvDbMline::kZero));
  expectVector(same->directionAt(0), V(1, 0, 0));
  expectVector(same->directionAt(1), V(1, 0, 0));
}

// Default parameters: the element's distance from the chain along the miter, then 0.
TEST_F(MlineTest, DefaultParametersFollowJustificationAndScale) {
  struct Case {
    KvDbMline::Justification justification;
    double first, second;
  };
  for (const Case& c : {Case{KvDbMline::kTop, 0, -2}, Case{KvDbMline::kZero, 1, -1},
                        Case{KvDbMline::kBottom, 2, 0}}) {
    SCOPED_TRACE(int(c.justification));
    const KvDbMlinePtr mline =
        open(addMline({P(0, 0, 0), P(10, 0, 0), P(20, 0, 0)}, c.justification, 2.0));
    ASSERT_EQ(mline->lineRecordCount(1), 2);
    EXPECT_EQ(mline->segmentParametersAt(1, 0), (std::vector<double>{c.first, 0.0}));
    EXPECT_EQ(mline->segmentParametersAt(1, 1), (std::vector<double>{c.second, 0.0}));
  }
  const KvDbMlinePtr corner = open(addMline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, KvDbMline::kZero));
  EXPECT_NEAR(corner->segmentParametersAt(1, 0)[0], 0.5 / std::sin(M_PI / 4), 1e-12);
}

// Moving a vertex turns the miters around it; only the vertices whose miter turned lose their
// own parameters for the defaults, the others keep theirs.
TEST_F(MlineTest, MovingAVertexRebuildsOnlyTheParametersWhoseMiterTurned) {
  const KvDbObjectId id =
      addMline({P(0, 0, 0), P(10, 0, 0), P(20, 0, 0), P(30, 0, 0)}, KvDbMline::kZero);
  const std::vector<double> own = {0.25, 0.0, 3.0};
  {
    const KvDbMlinePtr mline = open(id, KvDb::openForWriting);
    for (KvDbMlineVertex& vertex : mline->mlineImpl()->vertices_)
      for (KvDbMlineLine& line : vertex.lines)
        line.segmentParameters = own;
  }
  open(id, KvDb::openForWriting)->moveVertexAt(2, P(20, 10, 0));
  const KvDbMlinePtr mline = open(id);
  // Vertex 0 keeps its direction and start miter; 1 becomes a corner; the peak at 2 is
  // symmetric, so its miter stays upright; the last vertex takes the direction of the segment
  // before it, which turned.
  const bool keeps[] = {true, false, true, false};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(mline->lineRecordCount(i), 2);
    if (keeps[i]) {
      EXPECT_EQ(mline->segmentParametersAt(i, 0), own);
      EXPECT_EQ(mline->segmentParametersAt(i, 1), own);
      continue;
    }
    // The default: the element's offset over the sine of the angle between direction and miter.
    const double t = mline->directionAt(i).cross(mline->miterAt(i)).length();
    for (int32_t line = 0; line < 2; ++line) {
      const std::vector<double> p = mline->segmentParametersAt(i, line);
      ASSERT_EQ(p.size(), 2u);
      EXPECT_NEAR(p[0], (line == 0 ? 0.5 : -0.5) / t, 1e-12);
      EXPECT_EQ(p[1], 0.0);
    }
  }
}

TEST_F(MlineTest, MirroringMakesScaleAndParametersNegative) {
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0)}, KvDbMline::kZero);
  const KvGeMatrix3d mirror = KvGeMatrix3d::mirrorMatrix(KvGePlane(P(0, 0, 0), V(0, 1, 0)));
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformBy(mirror), eOk);
  const KvDbMlinePtr mline = open(id);
  EXPECT_EQ(mline->fetchScale(), -1.0);
  EXPECT_EQ(mline->segmentParametersAt(0, 0), (std::vector<double>{-0.5, -0.0}));
  KvSmartPtr<KvDbEntity> copy;
  const KvGeMatrix3d stretch = KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1));
  EXPECT_EQ(mline->copyTransformedBy(stretch, copy), eExplodeBeforeTransform);
  EXPECT_EQ(open(id, KvDb::openForWriting)->transformBy(stretch), eCannotScaleNonUniformly);
}

TEST_F(MlineTest, ComesBackEqualFromEveryDwgAndDxfVersion) {
  const KvDbObjectId id =
      addMline({P(0, 0, 1), P(10, 0, 1), P(10, 10, 1), P(0, 12, 1)}, KvDbMline::kTop, 2.5, true);
  open(id, KvDb::openForWriting)->putSuppressEndCaps(true);
  const KvDbMlinePtr x = open(id);
  auto expectSame = [&](const KvDbMline& y) {
    EXPECT_EQ(y.fetchScale(), x->fetchScale());
    EXPECT_EQ(y.fetchJustification(), x->fetchJustification());
    EXPECT_EQ(y.fetchFlags() & 0xE, x->fetchFlags() & 0xE);
    EXPECT_EQ(y.numberOfLines(), 2);
    expectVector(y.fetchNormal(), x->fetchNormal());
    ASSERT_EQ(y.vertexCount(), x->vertexCount());
    for (int32_t i = 0; i < x->vertexCount(); ++i) {
      EXPECT_EQ(y.vertexAt(i), x->vertexAt(i));
      expectVector(y.directionAt(i), x->directionAt(i));
      expectVector(y.miterAt(i), x->miterAt(i));
      ASSERT_EQ(y.lineRecordCount(i), 2);
      for (int32_t j = 0; j < 2; ++j) {
        const std::vector<double> a = y.segmentParametersAt(i, j);
        const std::vector<double> b = x->segmentParametersAt(i, j);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
          EXPECT_NEAR(a[k], b[k], 1e-12);
        EXPECT_EQ(y.areaFillParametersAt(i, j), x->areaFillParametersAt(i, j));
      }
    }
    const auto style = KvDbMlineStyle::query(y.fetchStyle().openOrThrow().get());
    ASSERT_NE(style.get(), nullptr);
    EXPECT_EQ(style->fetchName(), KvString(u"Standard"));
  };
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                   KvDb::kDwgAC1018, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = dwgBytes(id, version);
    const KvDbObjectId back = readDwg(KvDbMline::staticClass(), bytes, version);
    expectSame(*open(back));
    const KvArray<uint8_t> again = dwgBytes(back, version);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));
    for (bool binary : {false, true}) {
      KvSmartPtr<KvDbDatabase> db;
      const std::vector<KvDbObjectId> read = dxfRoundTrip(KvDbMline::staticClass(), version, binary, db);
      ASSERT_GE(read.size(), 1u);
      expectSame(*open(read.front()));
    }
  }
  KvSmartPtr<KvDbDatabase> db;
  EXPECT_TRUE(dxfRoundTrip(KvDbMline::staticClass(), KvDb::kDwgAC1009, false, db).empty());
}

TEST_F(MlineTest, DxfWithoutStyleTakesStandardOnceTheFileIsRead) {
  addMline({P(0, 0, 0), P(10, 0, 0)}, KvDbMline::kZero);
  std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  const size_t at = dxf.find("AcDbMline");
  ASSERT_NE(at, std::string::npos);
  const size_t group = dxf.find("340", at);
  const size_t valueLine = dxf.find('\n', group) + 1;
  dxf.erase(group, dxf.find('\n', valueLine) + 1 - group);
  KvRecordingAudit audit;
  KvSmartPtr<KvDbDatabase> back = loadDxf(dxf, false, &audit);
  std::vector<KvDbMlinePtr> found;
  for (const KvDbObjectId& e : modelEntities(back.get()))
    if (const KvDbMlinePtr m = kindOf<KvDbMline>(e.openOrThrow().get())) found.push_back(m);
  ASSERT_EQ(found.size(), 1u);
  const auto style = KvDbMlineStyle::query(found[0]->fetchStyle().openOrThrow().get());
  ASSERT_NE(style.get(), nullptr);
  EXPECT_EQ(style->fetchName(), KvString(u"Standard"));
  EXPECT_EQ(std::count(audit.errors.begin(), audit.errors.end(),
                       std::string("MLineStyle Id (0)|Invalid|Standard")),
            1);
}

// Keeps the object's name with each finding, as a reader of the audit report sees it.
class NamingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    findings.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" +
                       validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> findings;
};

// A style in the drawing's dictionary, to be erased by the test.
KvDbObjectId addGoneStyle(KvDbDatabase* db) {
  const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
  style->putName(KvString(u"Gone"));
  const auto dictionary = KvDbDictionary::castByBuiltinClass(
      db->mlineStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get());
  return dictionary->store(KvString(u"Gone"), style.get());
}

TEST_F(MlineTest, DwgRecordWithoutStyleIsReportedByNameAndTakesStandard) {
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0)}, KvDbMline::kZero);
  open(id, KvDb::openForWriting)->mlineImpl()->style_ = KvDbObjectId();
  const KvArray<uint8_t> bytes = dwgBytes(id, KvDb::kDwgAC1015);
  NamingAudit audit;
  const KvDbObjectId back = readDwg(KvDbMline::staticClass(), bytes, KvDb::kDwgAC1015, &audit);
  EXPECT_EQ(open(back)->fetchStyle(), standardStyle());
  ASSERT_EQ(audit.findings.size(), 1u);
  const std::string name = "AcDbMline " + std::string(back.handleText().toAnsi());
  EXPECT_EQ(audit.findings[0], name + "|MLineStyle Id (0)|Invalid|Standard");
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
}

// The vertex flag tells whether vertices follow; it is written from the vertices, whatever the
// flags held.
TEST_F(MlineTest, VertexFlagIsWrittenOnlyWithVertices) {
  const struct {
    const char* name;
    std::vector<P> vertices;
    uint16_t held;
    uint16_t written;
  } cases[] = {{"no vertex, flag held", {}, 0x1 | 0x4, 0x4},
               {"two vertices, flag not held", {P(0, 0, 0), P(10, 0, 0)}, 0x8, 0x9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    {
      const KvDbMlinePtr mline = KvDbMline::createInstance();
      for (const P& p : c.vertices)
        mline->appendVertex(p);
      id = addToModel(mline.get());
      mline->putStyle(standardStyle());
      mline->mlineImpl()->flags_ = c.held;
    }
    EXPECT_EQ(open(dwgRoundTrip(id, KvDb::kDwgAC1018))->fetchFlags(), c.written);
    std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1018, false);
    dxf.erase(std::remove(dxf.begin(), dxf.end(), '\r'), dxf.end());
    // The last multiline of the file is this case's.
    const size_t at = dxf.rfind("\nAcDbMline\n");
    ASSERT_NE(at, std::string::npos);
    auto valueOf = [&](const char* code) {
      const size_t group = dxf.find(std::string("\n") + code + "\n", at);
      EXPECT_NE(group, std::string::npos) << code;
      return group == std::string::npos ? -1 : std::stoi(dxf.substr(group + 5));
    };
    EXPECT_EQ(valueOf(" 71"), c.written);
    EXPECT_EQ(valueOf(" 72"), int(c.vertices.size()));
    const std::string record = dxf.substr(at, dxf.find("\n  0\n", at) - at);
    EXPECT_EQ(record.find("\n 11\n") == std::string::npos, c.vertices.empty());
    open(id, KvDb::openForWriting)->setErased(true);
  }
}

TEST_F(MlineTest, DxfLeavesOutAMultilineWhoseStyleDoesNotOpenSayingTheStyleIsInvalid) {
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0)}, KvDbMline::kZero);
  const KvDbObjectId styleId = addGoneStyle(database.get());
  open(id, KvDb::openForWriting)->putStyle(styleId);
  styleId.openOrThrow(KvDb::openForWriting)->setErased(true);
  // The writer leaves an object that throws out of the file and tells the host why.
  host.warnings.clear();
  const std::string dxf = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  EXPECT_EQ(dxf.find("AcDbMline\r\n"), std::string::npos);
  const auto said = std::find_if(host.warnings.begin(), host.warnings.end(), [](const std::string& w) {
    return w.find("MLineStyle is invalid") != std::string::npos;
  });
  EXPECT_NE(said, host.warnings.end()) << ::testing::PrintToString(host.warnings);
}

TEST_F(MlineTest, AuditGivesAMultilineWhoseStyleDoesNotOpenTheStandardStyle) {
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0)}, KvDbMline::kZero);
  const KvDbObjectId styleId = addGoneStyle(database.get());
  open(id, KvDb::openForWriting)->putStyle(styleId);
  styleId.openOrThrow(KvDb::openForWriting)->setErased(true);
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KvRecordingAudit audit;
    audit.setFixErrors(fixing);
    open(id, KvDb::openForWriting)->auditObject(audit);
    const std::string value = "MLineStyle Id " + std::string(styleId.handleText().toAnsi());
    // Fixed, the Standard style is there to hold the line count against: it has two elements,
    // the unopenable style none.
    std::vector<std::string> expected{value + "|Invalid|Standard"};
    if (fixing) expected.push_back("The number of elements in MLineStyle (0)|Invalid|Set to 2");
    EXPECT_EQ(audit.errors, expected);
    EXPECT_EQ(audit.numErrors(), int32_t(expected.size()));
    EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
    EXPECT_EQ(open(id)->fetchStyle(), fixing ? standardStyle() : styleId);
  }
}

TEST_F(MlineTest, AuditRepairsJustificationAndLineCount) {
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0)}, KvDbMline::kZero);
  {
    const KvDbMlinePtr mline = open(id, KvDb::openForWriting);
    mline->mlineImpl()->justification_ = 7;
    mline->mlineImpl()->lineCount_ = 3;
  }
  KvRecordingAudit audit;
  audit.setFixErrors(true);
  open(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(audit.errors,
            (std::vector<std::string>{"Justification (7)|Not 0..2|Set to 0",
                                      "The number of elements in MLineStyle (3)|Invalid|Set to 2"}));
  EXPECT_EQ(audit.numErrors(), 2);
  EXPECT_EQ(open(id)->fetchJustification(), KvDbMline::kTop);
  EXPECT_EQ(open(id)->numberOfLines(), 2);
}

TEST_F(MlineTest, DatabaseDefaultsReplaceOnlyDefaultValues) {
  database->assignCMLSCALE(4.0);
  database->assignCMLJUST(KvDbMline::kBottom);
  const struct {
    double scale;
    KvDbMline::Justification justification;
    double expectedScale;
    KvDbMline::Justification expectedJustification;
  } cases[] = {{3.0, KvDbMline::kTop, 3.0, KvDbMline::kTop},
               {1.0, KvDbMline::kZero, 4.0, KvDbMline::kBottom}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const KvDbMlinePtr mline = KvDbMline::createInstance();
    mline->putScale(c.scale);
    mline->putJustification(c.justification);
    addToModel(mline.get());
    mline->applyDatabaseDefaults();
    EXPECT_EQ(mline->fetchScale(), c.expectedScale);
    EXPECT_EQ(mline->fetchJustification(), c.expectedJustification);
    EXPECT_EQ(mline->fetchStyle(), database->fetchCMLSTYLE());
  }
}

// A style of its own: elements at the offsets, in the colours (index), flags as given.
class MlineDrawingTest : public MlineTest {
 protected:
  KvDbObjectId addStyle(const KvString& name,
                        const std::vector<std::pair<double, int16_t>>& elements, uint16_t flags) {
    const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
    style->putName(name);
    for (const auto& e : elements) {
      KvCmColor color;
      color.setIndexColor(e.second);
      style->insertElementByOffset(e.first, color, KvDbObjectId());
    }
    style->putFlags(flags);
    const auto dictionary = KvDbDictionary::castByBuiltinClass(
        database->mlineStyleDictionaryId(false).openOrThrow(KvDb::openForWriting).get());
    return dictionary->store(name, style.get());
  }
  KvDbObjectId addStyled(KvDbObjectId style, std::initializer_list<P> vertices, bool closed) {
    const KvDbMlinePtr mline = KvDbMline::createInstance();
    const KvDbObjectId id = addToModel(mline.get());
    mline->putStyle(style);
    mline->putJustification(KvDbMline::kZero);
    for (const P& p : vertices)
      mline->appendVertex(p);
    mline->putClosed(closed);
    return id;
  }
  static std::vector<KvRecordedPrimitive> draw(KvDbObjectId id, int32_t kind = 0) {
    KvRecordingWorldDraw draw(kind);
    draw.recordedTraits().sink->recordPolygons = true;
    open(id)->drawWorld(&draw);
    return draw.primitives();
  }
  static std::vector<intptr_t> markersOf(const std::vector<KvRecordedPrimitive>& primitives,
                                         const char* kind, int32_t arcType = -1) {
    std::vector<intptr_t> markers;
    for (const KvRecordedPrimitive& p : primitives)
      if (p.kind == kind && (arcType < 0 || p.arcType == arcType)) markers.push_back(p.marker);
    return markers;
  }
  static int16_t colorOf(const KvRecordedPrimitive& p) { return p.color.indexValue(); }
};

constexpr uint16_t kFill = KvDbMlineStyleImpl::kFillOn;
constexpr uint16_t kJoints = KvDbMlineStyleImpl::kShowJoints;
constexpr uint16_t kRound = KvDbMlineStyleImpl::kStartRoundCap | KvDbMlineStyleImpl::kEndRoundCap;
constexpr uint16_t kInner = KvDbMlineStyleImpl::kStartInnerArcs | KvDbMlineStyleImpl::kEndInnerArcs;

bool near(const P& a, const P& b) { return a.distanceTo(b) < 1e-9; }

// A style edited after the multiline was made: the drawing takes the style's element count and
// rebuilds the parameters, so every element of the style is drawn.
TEST_F(MlineDrawingTest, DrawingFollowsAStyleThatGainedAnElement) {
  const KvDbObjectId style = addStyle(KvString(u"Growing"), {{0.5, 1}, {-0.5, 5}}, 0);
  const KvDbObjectId id = addStyled(style, {P(0, 0, 0), P(10, 0, 0)}, false);
  ASSERT_EQ(open(id)->numberOfLines(), 2);
  {
    const KvDbMlineStylePtr grown =
        KvDbMlineStyle::cast(style.openOrThrow(KvDb::openForWriting).get());
    KvCmColor green;
    green.setIndexColor(3);
    grown->insertElementByOffset(0.0, green, KvDbObjectId());
  }
  const auto primitives = draw(id);
  std::vector<std::pair<intptr_t, int16_t>> lines;
  std::vector<double> ys;
  for (const KvRecordedPrimitive& p : primitives) {
    if (p.kind != "polyline") continue;
    lines.emplace_back(p.marker, colorOf(p));
    ys.push_back(p.points.front().y);
  }
  EXPECT_EQ(lines, (std::vector<std::pair<intptr_t, int16_t>>{{1, 1}, {2, 3}, {3, 5}}));
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_NEAR(ys[0], 0.5, 1e-12);
  EXPECT_NEAR(ys[1], 0.0, 1e-12);
  EXPECT_NEAR(ys[2], -0.5, 1e-12);
  EXPECT_EQ(open(id)->numberOfLines(), 3);
}

// Fill between the outer elements, half discs at the round ends, cap arcs split at the tip
// where the two elements differ in colour, and one polyline per element.
TEST_F(MlineDrawingTest, AStraightFilledMultilineWithRoundCapsDrawsEveryPart) {
  const KvDbObjectId style = addStyle(KvString(u"RedBlue"), {{0.5, 1}, {-0.5, 5}}, kFill | kRound);
  const auto primitives = draw(addStyled(style, {P(0, 0, 0), P(10, 0, 0)}, false));

  std::vector<const KvRecordedPrimitive*> polygons, filledArcs, capArcs, lines;
  for (const KvRecordedPrimitive& p : primitives) {
    if (p.kind == "polygon") polygons.push_back(&p);
    if (p.kind == "arc") (p.arcType == 1 ? filledArcs : capArcs).push_back(&p);
    if (p.kind == "polyline") lines.push_back(&p);
  }
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->marker, -48);
  EXPECT_EQ(polygons[0]->fillType, 1);
  ASSERT_EQ(polygons[0]->points.size(), 4u);
  const P corners[] = {P(0, 0.5, 0), P(10, 0.5, 0), P(10, -0.5, 0), P(0, -0.5, 0)};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(near(polygons[0]->points[i], corners[i])) << i;

  ASSERT_EQ(filledArcs.size(), 2u);
  for (const KvRecordedPrimitive* arc : filledArcs) {
    EXPECT_EQ(arc->marker, -48);
    EXPECT_NEAR(arc->radius, 0.5, 1e-12);
    EXPECT_NEAR(arc->sweep, M_PI, 1e-12);
  }
  // The start disc turns from the element at +y round the back (-x) of the start.
  EXPECT_TRUE(near(filledArcs[0]->points[0], P(0, 0, 0)));
  EXPECT_TRUE(near(filledArcs[0]->points[1], P(0, 0.5, 0)));
  EXPECT_TRUE(near(filledArcs[1]->points[0], P(10, 0, 0)));
  EXPECT_TRUE(near(filledArcs[1]->points[1], P(10, -0.5, 0)));

  // Two halves at each end, from the tip, each in the colour of the element it meets.
  ASSERT_EQ(capArcs.size(), 4u);
  const intptr_t markers[] = {-1, -1, -32, -32};
  const int16_t colors[] = {1, 5, 1, 5};
  const P tips[] = {P(-0.5, 0, 0), P(-0.5, 0, 0), P(10.5, 0, 0), P(10.5, 0, 0)};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(capArcs[i]->marker, markers[i]);
    EXPECT_EQ(colorOf(*capArcs[i]), colors[i]);
    EXPECT_NEAR(capArcs[i]->sweep, M_PI / 2, 1e-12);
    EXPECT_TRUE(near(capArcs[i]->points[1], tips[i]));
  }

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->marker, 1);
  EXPECT_EQ(colorOf(*lines[0]), 1);
  EXPECT_EQ(lines[1]->marker, 2);
  EXPECT_EQ(colorOf(*lines[1]), 5);
  ASSERT_EQ(lines[0]->points.size(), 2u);
  EXPECT_TRUE(near(lines[0]->points[0], P(0, 0.5, 0)));
  EXPECT_TRUE(near(lines[0]->points[1], P(10, 0.5, 0)));
  EXPECT_TRUE(near(lines[1]->points[1], P(10, -0.5, 0)));
}

// Joints at interior vertices, square caps at the ends, and no cap arcs when closed.
TEST_F(MlineDrawingTest, JointAndCapMarkersFollowTheStyle) {
  constexpr uint16_t kStartSquare = KvDbMlineStyleImpl::kStartSquareCap;
  struct Case {
    const char* name;
    std::vector<std::pair<double, int16_t>> elements;
    uint16_t flags;
    bool closed;
    std::vector<intptr_t> jointMarkers;
    std::vector<intptr_t> arcMarkers;
  };
  const std::vector<std::pair<double, int16_t>> two = {{0.5, 1}, {-0.5, 1}};
  const std::vector<std::pair<double, int16_t>> three = {{1, 1}, {0, 1}, {-1, 1}};
  const std::vector<std::pair<double, int16_t>> four = {{1.5, 1}, {0.5, 1}, {-0.5, 1}, {-1.5, 1}};
  const Case cases[] = {
      {"closed square, joints", two, kJoints, true, {33, 34, 35, 36}, {}},
      {"open, joints", two, kJoints, false, {34, 35}, {}},
      {"open, joints and start square", two, kJoints | kStartSquare, false, {33, 34, 35}, {}},
      {"four elements, inner arcs", four, kInner, false, {}, {-2, -33}},
      {"four elements, inner and round", four, kInner | kRound, false, {}, {-1, -2, -32, -33}},
      {"three elements, inner arcs only", three, kInner, false, {}, {}},
      {"closed with round caps", two, kRound, true, {}, {}},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Case" + std::to_string(n++);
    const KvDbObjectId style =
        addStyle(KvString(name.c_str(), kvCodePageUtf8), c.elements, c.flags);
    const KvDbObjectId id =
        addStyled(style, {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0)}, c.closed);
    const auto primitives = draw(id);
    std::vector<intptr_t> joints;
    for (const KvRecordedPrimitive& p : primitives)
      if (p.kind == "polyline" && p.marker >= 33) joints.push_back(p.marker);
    EXPECT_EQ(joints, c.jointMarkers);
    EXPECT_EQ(markersOf(primitives, "arc", 0), c.arcMarkers);
  }
}

// The multiline's flag 0x8000 takes joints and caps out of its explode only; the extents of a
// single vertex are the line across its element points.
TEST_F(MlineDrawingTest, TheNoJointsFlagActsOnlyOnTheExplode) {
  const KvDbObjectId style = addStyle(KvString(u"Jointed"), {{0.5, 1}, {-0.5, 1}},
                                      kJoints | kRound | KvDbMlineStyleImpl::kStartSquareCap);
  const struct {
    const char* name;
    int32_t kind;
    bool flag;
    std::vector<intptr_t> jointMarkers;
    std::vector<intptr_t> arcMarkers;
  } kCases[] = {
      {"display, flag off", 0, false, {33, 34}, {-1, -32}},
      {"display, flag on", 0, true, {33, 34}, {-1, -32}},
      {"explode, flag off", KvGiDrawObjectForExplode::kExplodeKind, false, {33, 34}, {-1, -32}},
      {"explode, flag on", KvGiDrawObjectForExplode::kExplodeKind, true, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addStyled(style, {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, false);
    if (c.flag) open(id, KvDb::openForWriting)->mlineImpl()->flags_ |= 0x8000;
    const auto primitives = draw(id, c.kind);
    std::vector<intptr_t> joints;
    for (const KvRecordedPrimitive& p : primitives)
      if (p.kind == "polyline" && p.marker >= 33) joints.push_back(p.marker);
    EXPECT_EQ(joints, c.jointMarkers);
    // Same-coloured elements close each cap with one arc.
    EXPECT_EQ(markersOf(primitives, "arc", 0), c.arcMarkers);
  }

  const KvDbObjectId single = addStyled(style, {P(3, 4, 0)}, false);
  std::vector<const KvRecordedPrimitive*> across;
  const auto primitives = draw(single, 7);
  for (const KvRecordedPrimitive& p : primitives)
    if (p.kind == "polyline" && p.marker == -48) across.push_back(&p);
  ASSERT_EQ(across.size(), 1u);
  ASSERT_EQ(across[0]->points.size(), 2u);
  // From the first element's point to the last's, each on the miter at its first parameter.
  const KvDbMlinePtr mline = open(single);
  for (int32_t line = 0; line < 2; ++line) {
    const P expected = P(3, 4, 0) + mline->miterAt(0) * mline->segmentParametersAt(0, line)[0];
    EXPECT_TRUE(near(across[0]->points[size_t(line)], expected)) << line;
  }
  // Drawn for display, an unfilled multiline has nothing with the fill's marker.
  for (const KvRecordedPrimitive& p : draw(single, 0))
    EXPECT_NE(p.marker, -48) << p.kind;
}

// Dashes: (p0, 0, 2, 3, 5) draws 0..2 and 3..5 and leaves the pen up; the next vertex starts
// the element afresh.
TEST_F(MlineDrawingTest, SegmentParametersBreakTheElementIntoDashes) {
  const KvDbObjectId style = addStyle(KvString(u"Single"), {{0.0, 1}, {0.0, 1}}, 0);
  const KvDbObjectId id = addStyled(style, {P(0, 0, 0), P(10, 0, 0), P(20, 0, 0)}, false);
  {
    const KvDbMlinePtr mline = open(id, KvDb::openForWriting);
    mline->mlineImpl()->vertices_[0].lines[0].segmentParameters = {0, 0, 2, 3, 5};
  }
  std::vector<std::vector<P>> element;
  for (const KvRecordedPrimitive& p : draw(id))
    if (p.kind == "polyline" && p.marker == 1) element.push_back(p.points);
  // Each finished dash is a polyline of its own; the marker is set once, so every polyline of
  // element 0 carries it.
  ASSERT_EQ(element.size(), 3u);
  EXPECT_TRUE(near(element[0][0], P(0, 0, 0)) && near(element[0][1], P(2, 0, 0)));
  EXPECT_TRUE(near(element[1][0], P(3, 0, 0)) && near(element[1][1], P(5, 0, 0)));
  ASSERT_EQ(element[2].size(), 2u);
  EXPECT_TRUE(near(element[2][0], P(10, 0, 0)) && near(element[2][1], P(20, 0, 0)));
}

// The explode: no fill, every element segment its own LINE, cap arcs as ARCs on the circle.
TEST_F(MlineDrawingTest, ExplodeGivesLinesAndArcsWithoutFill) {
  const KvDbObjectId style = addStyle(KvString(u"Exploded"), {{0.5, 1}, {-0.5, 5}}, kFill | kRound);
  const KvDbObjectId id = addStyled(style, {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, false);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(open(id)->explodeEntity(pieces), eOk);
  int32_t lineCount = 0;
  std::vector<KvSmartPtr<KvDbArc>> arcs;
  for (int32_t i = 0; i < pieces.length(); ++i) {
    if (const auto line = kindOf<KvDbLine>(pieces[i].get())) {
      ++lineCount;
      const double length = line->fetchStartPoint().distanceTo(line->fetchEndPoint());
      EXPECT_GT(length, 1.0);
    } else if (const auto arc = kindOf<KvDbArc>(pieces[i].get())) {
      arcs.push_back(arc);
    } else {
      ADD_FAILURE() << "unexpected piece " << pieces[i]->dynamicClass()->className().toAnsi();
    }
  }
  EXPECT_EQ(lineCount, 4);
  ASSERT_EQ(arcs.size(), 4u);
  for (const auto& arc : arcs) {
    const bool start = arc->fetchCenter().isEqualTo(P(0, 0, 0));
    EXPECT_TRUE(start || arc->fetchCenter().isEqualTo(P(10, 10, 0)));
    EXPECT_NEAR(arc->fetchRadius(), 0.5, 1e-12);
    double s = 0, e = 0;
    ASSERT_EQ(arc->paramOfStart(s), eOk);
    ASSERT_EQ(arc->paramOfEnd(e), eOk);
    for (int32_t k = 0; k <= 4; ++k) {
      KvGePoint3d q;
      ASSERT_EQ(arc->pointFromParam(s + (e - s) * k / 4.0, q), eOk);
      // Start caps lie behind the start (x <= 0); end caps beyond the end (y >= 10).
      if (start)
        EXPECT_LE(q.x, 1e-9);
      else
        EXPECT_GE(q.y, 10 - 1e-9);
    }
  }
}

TEST_F(MlineDrawingTest, SelectionMarkersMapToFaceAndEdgePaths) {
  const KvDbObjectId style = addStyle(KvString(u"Marked"), {{0.5, 1}, {-0.5, 5}}, 0);
  const KvDbMlinePtr mline = open(addStyled(style, {P(0, 0, 0), P(10, 0, 0)}, false));
  KvArray<KvDbFullSubentPath> paths;
  ASSERT_EQ(mline->subentPathsAtMarker(2, 1, P(), KvGeMatrix3d(), paths), eOk);
  ASSERT_EQ(paths.length(), 1);
  EXPECT_EQ(paths[0].subentId.index, 49);
  EXPECT_EQ(paths[0].objectIds[0], mline->id());
  EXPECT_EQ(mline->subentPathsAtMarker(1, -48, P(), KvGeMatrix3d(), paths), eOk);
  EXPECT_EQ(paths[1].subentId.index, 1);
  EXPECT_EQ(mline->subentPathsAtMarker(1, 0, P(), KvGeMatrix3d(), paths), eInvalidInput);
  EXPECT_EQ(mline->subentPathsAtMarker(2, 3, P(), KvGeMatrix3d(), paths), eInvalidIndex);
  EXPECT_EQ(mline->subentPathsAtMarker(3, 1, P(), KvGeMatrix3d(), paths), eWrongSubentityType);
  EXPECT_EQ(paths.length(), 2);

  KvDbFullSubentPath edge;
  edge.subentId.type = 2;
  edge.subentId.index = 81;
  KvArray<intptr_t> markers;
  ASSERT_EQ(mline->markersAtSubentPath(edge, markers), eOk);
  ASSERT_EQ(markers.length(), 1);
  EXPECT_EQ(markers[0], 33);
  edge.subentId.index = 200;
  EXPECT_EQ(mline->markersAtSubentPath(edge, markers), eInvalidInput);
}

// Release 12: the multiline's explode, in a block the save writes in its place.
TEST_F(MlineTest, Release12SaveReplacesTheMultilineByItsLines) {
  {
    const auto style =
        KvDbMlineStyle::query(standardStyle().openOrThrow(KvDb::openForWriting).get());
    style->putFlags(KvDbMlineStyleImpl::kShowJoints | KvDbMlineStyleImpl::kStartRoundCap);
  }
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, KvDbMline::kZero);
  KvSmartPtr<KvDbObject> replacement;
  KvDbObjectId replacementId;
  bool keep = false;
  open(id)->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId, keep);
  const auto insert = KvDbBlockReference::cast(replacement.get());
  ASSERT_NE(insert.get(), nullptr);
  const auto block = KvDbBlockTableRecord::query(insert->blockRecordId().openOrThrow().get());
  std::vector<std::pair<P, P>> lines;
  std::vector<KvSmartPtr<KvDbArc>> arcs;
  for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
       e = block->nextEntityId(e)) {
    const KvDbObjectPtr entity = e.openOrThrow();
    if (const auto line = kindOf<KvDbLine>(entity.get()))
      lines.emplace_back(line->fetchStartPoint(), line->fetchEndPoint());
    else if (const auto arc = kindOf<KvDbArc>(entity.get()))
      arcs.push_back(arc);
    else
      ADD_FAILURE() << "a kind Release 12 does not need: "
                    << entity->dynamicClass()->className().toAnsi();
  }
  // The joint at the corner, then every element segment on its own.
  const std::pair<P, P> expected[] = {{P(9.5, 0.5, 0), P(10.5, -0.5, 0)},
                                      {P(0, 0.5, 0), P(9.5, 0.5, 0)},
                                      {P(9.5, 0.5, 0), P(9.5, 10, 0)},
                                      {P(0, -0.5, 0), P(10.5, -0.5, 0)},
                                      {P(10.5, -0.5, 0), P(10.5, 10, 0)}};
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(near(lines[i].first, expected[i].first));
    EXPECT_TRUE(near(lines[i].second, expected[i].second));
  }
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_TRUE(arcs[0]->fetchCenter().isEqualTo(P(0, 0, 0)));
  EXPECT_NEAR(arcs[0]->fetchRadius(), 0.5, 1e-12);
  KvGePoint3d a, b, m;
  double s = 0, e = 0;
  arcs[0]->pointOfStart(a);
  arcs[0]->pointOfEnd(b);
  arcs[0]->paramOfStart(s);
  arcs[0]->paramOfEnd(e);
  arcs[0]->pointFromParam((s + e) / 2, m);
  EXPECT_TRUE((near(a, P(0, 0.5, 0)) && near(b, P(0, -0.5, 0))) ||
              (near(a, P(0, -0.5, 0)) && near(b, P(0, 0.5, 0))));
  EXPECT_TRUE(near(m, P(-0.5, 0, 0)));
}

// A damaged DXF file may give a vertex fewer line records than the multiline's number of lines;
// nothing recomputes while a file loads, so the DWG record must still hold exactly that many
// records per vertex for a reader to find the next vertex where it is.
TEST_F(MlineTest, DwgRecordKeepsItsShapeWhenAVertexMissesLineRecords) {
  addMline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, KvDbMline::kZero);
  const std::string written = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  std::vector<std::string> lines;
  for (size_t at = 0; at < written.size();) {
    const size_t end = written.find('\n', at);
    lines.push_back(written.substr(at, end - at));
    at = end == std::string::npos ? written.size() : end + 1;
  }
  const auto code = [&](size_t pair) {
    std::string c = lines[2 * pair];
    c.erase(std::remove_if(c.begin(), c.end(), [](char ch) { return ch == ' ' || ch == '\r'; }),
            c.end());
    return c;
  };
  const struct {
    const char* name;
    int32_t vertex;  // the vertex whose line records the file loses
    bool dropBoth;
  } cases[] = {{"first vertex misses one record", 0, false},
               {"middle vertex misses one record", 1, false},
               {"last vertex misses both records", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> edited = lines;
    size_t pair = 0;
    while (2 * pair + 1 < lines.size() && lines[2 * pair + 1].find("AcDbMline") == std::string::npos)
      ++pair;
    int32_t vertex = -1;
    std::vector<size_t> dropped;
    for (; 2 * pair + 1 < lines.size(); ++pair) {
      if (code(pair) == "0") break;
      if (code(pair) == "11") ++vertex;
      if (vertex != c.vertex || (code(pair) != "74" && code(pair) != "75")) continue;
      if (!c.dropBoth && code(pair) == "74" && !dropped.empty()) break;
      const size_t count = size_t(std::stoi(lines[2 * pair + 1]));
      for (size_t k = 0; k <= count; ++k) dropped.push_back(pair + k);
      pair += count;
    }
    ASSERT_FALSE(dropped.empty());
    std::string damaged;
    for (size_t q = 0; 2 * q + 1 < edited.size(); ++q)
      if (std::find(dropped.begin(), dropped.end(), q) == dropped.end())
        damaged += edited[2 * q] + "\n" + edited[2 * q + 1] + "\n";
    damaged += "\n";
    KvSmartPtr<KvDbDatabase> back = loadDxf(damaged, false);
    KvDbObjectId loaded;
    for (const KvDbObjectId& e : modelEntities(back.get()))
      if (kindOf<KvDbMline>(e.openOrThrow().get())) loaded = e;
    ASSERT_FALSE(loaded.isNull());
    const KvDbMlinePtr source = open(loaded);
    ASSERT_EQ(source->numberOfLines(), 2);
    EXPECT_LT(source->lineRecordCount(c.vertex), 2);
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(int(version));
      const KvDbMlinePtr copy =
          open(readDwg(KvDbMline::staticClass(), dwgBytes(loaded, version), version));
      ASSERT_EQ(copy->vertexCount(), source->vertexCount());
      for (int32_t i = 0; i < source->vertexCount(); ++i) {
        EXPECT_EQ(copy->vertexAt(i), source->vertexAt(i)) << i;
        expectVector(copy->miterAt(i), source->miterAt(i));
        EXPECT_EQ(copy->lineRecordCount(i), 2) << i;
        // The records the file did give come through unchanged.
        for (int32_t j = 0; j < source->lineRecordCount(i); ++j)
          EXPECT_EQ(copy->segmentParametersAt(i, j), source->segmentParametersAt(i, j));
      }
    }
  }
}

}  // namespace

}  // namespace kvdbmlinetest
