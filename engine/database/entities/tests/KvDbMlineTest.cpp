#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbMline.h"
#include "KvDbMlineImpl.h"
#include "KvDbMlineStyle.h"
#include "KvDbMlineStyleImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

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
  EXPECT_EQ(KvDbMline::staticClass(), kvdbBuiltinClass(47));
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
  for (const auto& [scale, expected] : {std::pair{3.0, 3.0}, std::pair{1.0, 4.0}}) {
    const KvDbMlinePtr mline = KvDbMline::createInstance();
    mline->putScale(scale);
    addToModel(mline.get());
    mline->applyDatabaseDefaults();
    EXPECT_EQ(mline->fetchScale(), expected);
    EXPECT_EQ(mline->fetchStyle(), database->fetchCMLSTYLE());
  }
}

// Release 12: the element lines through the element points, and the joints and caps the style
// asks for, in an inserted block.
TEST_F(MlineTest, Release12SaveReplacesTheMultilineByItsLines) {
  {
    const auto style =
        KvDbMlineStyle::query(standardStyle().openOrThrow(KvDb::openForWriting).get());
    style->putFlags(KvDbMlineStyleImpl::kShowJoints | KvDbMlineStyleImpl::kStartRoundCap);
  }
  const KvDbObjectId id = addMline({P(0, 0, 0), P(10, 0, 0), P(10, 10, 0)}, KvDbMline::kZero);
  KvSmartPtr<KvDbObject> replacement;
  KvDbObjectId replacementId;
  bool keep = true;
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
    if (const auto arc = kindOf<KvDbArc>(entity.get())) arcs.push_back(arc);
  }
  // One joint at the corner, then two segments for each element.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].first.isEqualTo(P(10 - 0.5, 0.5, 0)));
  EXPECT_TRUE(lines[0].second.isEqualTo(P(10.5, -0.5, 0)));
  EXPECT_TRUE(lines[1].first.isEqualTo(P(0, 0.5, 0)));
  EXPECT_TRUE(lines[2].second.isEqualTo(P(9.5, 10, 0)));
  EXPECT_TRUE(lines[3].first.isEqualTo(P(0, -0.5, 0)));
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_TRUE(arcs[0]->fetchCenter().isEqualTo(P(0, 0, 0)));
  EXPECT_NEAR(arcs[0]->fetchRadius(), 0.5, 1e-12);
  EXPECT_NEAR(arcs[0]->fetchStartAngle(), M_PI / 2, 1e-12);
  EXPECT_NEAR(arcs[0]->fetchEndAngle(), 3 * M_PI / 2, 1e-12);
}

}  // namespace

}  // namespace kvdbmlinetest
