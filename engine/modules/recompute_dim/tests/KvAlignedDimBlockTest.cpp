// The block of aligned and rotated dimensions against the definition: extension lines, arrowhead
// tips, the dimension line, the text and the definition points, for a table of styles and text
// placements; the refill of a block in place; and a build that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "KvDbArrowheads.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimRecomputePEImpl.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDimRecomputor.h"
#include "KvRecomputorEngine.h"
#include "KvGeExtents3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvaligneddimblocktest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

bool near(const KvGePoint3d& a, const KvGePoint3d& b, double tol = kTol) {
  return a.distanceTo(b) <= tol;
}

std::string str(const KvGePoint3d& p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

template <class T>
std::vector<KvSmartPtr<T>> ofKind(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  std::vector<KvSmartPtr<T>> out;
  for (const auto& e : entities)
    if (auto t = KvSmartPtr<T>::queryFrom(e.get())) out.push_back(t);
  return out;
}

// A line from a to b, in either direction.
bool hasLine(const std::vector<KvSmartPtr<KvDbLine>>& lines, const KvGePoint3d& a,
             const KvGePoint3d& b) {
  for (const auto& l : lines)
    if ((near(l->fetchStartPoint(), a) && near(l->fetchEndPoint(), b)) ||
        (near(l->fetchStartPoint(), b) && near(l->fetchEndPoint(), a)))
      return true;
  return false;
}

// Where the dimension line ends, computed from the definition points alone: the feet of the
// two points on the line through the dimension-line point along the measured direction.
struct Expected {
  KvGePoint3d end1, end2;
  KvGeVector3d dir;  // from end 1 to end 2
};

Expected rotatedEnds(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& line,
                     double rotation) {
  KvGeVector3d u(std::cos(rotation), std::sin(rotation), 0.0);
  Expected e{line + u * ((p1 - line).dotProduct(u)), line + u * ((p2 - line).dotProduct(u)), u};
  if ((e.end2 - e.end1).dotProduct(u) < 0) e.dir = -u;
  return e;
}

Expected alignedEnds(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& line) {
  const KvGeVector3d u = (p2 - p1) * (1.0 / p1.distanceTo(p2));
  const KvGeVector3d n(-u.y, u.x, 0.0);
  const double offset = (line - p1).dotProduct(n);
  return {p1 + n * offset, p2 + n * offset, u};
}

struct Case {
  const char* name;
  bool aligned;
  KvGePoint3d p1, p2, line;
  double rotation;
  std::function<void(KvDbDimVarSet&)> style;
  // Further checks of the case on the block's entities and the expected ends.
  std::function<void(const std::vector<KvSmartPtr<KvDbEntity>>&, const Expected&)> check;
};

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

}  // namespace

class AlignedDimBlock : public KvRecomputeDimTest {};

TEST_F(AlignedDimBlock, RebuildsTheBlockFromTheDefinitionPoints) {
  const KvGePoint3d a(0, 0, 0), b(10, 0, 0), over(3, 5, 0);
  auto textOf = [](const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
    const auto texts = ofKind<KvDbMText>(entities);
    return texts.empty() ? KvSmartPtr<KvDbMText>() : texts.front();
  };
  const Case cases[] = {
      {"rotated, defaults", false, a, b, over, 0.0, [](auto&) {},
       [&](const auto& entities, const Expected& e) {
         const auto text = textOf(entities);
         ASSERT_TRUE(text);
         EXPECT_TRUE(near(text->fetchLocation(), (e.end1 + (e.end2 - e.end1) * 0.5)))
             << str(text->fetchLocation());
         // The line breaks at the text: two pieces from the arrowheads' bases.
         const auto lines = ofKind<KvDbLine>(entities);
         int onLine = 0;
         for (const auto& l : lines) {
           if (std::fabs(l->fetchStartPoint().y - 5) < kTol &&
               std::fabs(l->fetchEndPoint().y - 5) < kTol)
             ++onLine;
         }
         EXPECT_EQ(onLine, 2);
       }},
      {"rotated, DIMSCALE 2", false, a, b, over, 0.0, [](auto& v) { v.dimscale = 2.0; }, nullptr},
      {"rotated along y", false, pt(0, 0), pt(0, 10), pt(5, 3), kPi / 2, [](auto&) {}, nullptr},
      {"rotated, slanted points", false, pt(1, 2), pt(9, 7), pt(4, 12), 0.0, [](auto&) {}, nullptr},
      {"aligned, sloped", true, pt(0, 0), pt(8, 6), pt(1, 6), 0.0, [](auto&) {},
       [](const auto& entities, const Expected& e) {
         // DIMTIH on: the text inside reads horizontally.
         const auto texts = ofKind<KvDbMText>(entities);
         ASSERT_EQ(texts.size(), 1u);
         EXPECT_NEAR(texts[0]->fetchDirection().x, 1.0, kTol);
         EXPECT_NEAR(texts[0]->fetchDirection().y, 0.0, kTol);
         (void)e;
       }},
      {"aligned, sloped, DIMTIH off", true, pt(0, 0), pt(8, 6), pt(1, 6), 0.0,
       [](auto& v) { v.dimtih = 0; },
       [](const auto& entities, const Expected& e) {
         const auto texts = ofKind<KvDbMText>(entities);
         ASSERT_EQ(texts.size(), 1u);
         EXPECT_NEAR(texts[0]->fetchDirection().x, e.dir.x, kTol);
         EXPECT_NEAR(texts[0]->fetchDirection().y, e.dir.y, kTol);
       }},
      {"DIMTAD 1: text above an unbroken line", false, a, b, over, 0.0,
       [](auto& v) { v.dimtad = 1; },
       [&](const auto& entities, const Expected&) {
         const auto text = textOf(entities);
         ASSERT_TRUE(text);
         EXPECT_GT(text->fetchLocation().y, 5.0);
         EXPECT_NEAR(text->fetchLocation().x, 5.0, kTol);
         EXPECT_TRUE(hasLine(ofKind<KvDbLine>(entities), pt(0.18, 5), pt(9.82, 5)));
       }},
      {"DIMSE1 and DIMSE2: no extension lines", false, a, b, over, 0.0,
       [](auto& v) { v.dimse1 = 1; v.dimse2 = 1; },
       [](const auto& entities, const Expected&) {
         for (const auto& l : ofKind<KvDbLine>(entities))
           EXPECT_GT(std::fabs(l->fetchEndPoint().x - l->fetchStartPoint().x), kTol);
       }},
      {"DIMSD1: first half and arrowhead suppressed", false, a, b, over, 0.0,
       [](auto& v) { v.dimsd1 = 1; },
       [](const auto& entities, const Expected&) {
         EXPECT_EQ(ofKind<KvDbSolid>(entities).size(), 1u);
         for (const auto& l : ofKind<KvDbLine>(entities)) {
           if (std::fabs(l->fetchStartPoint().y - 5) < kTol &&
               std::fabs(l->fetchEndPoint().y - 5) < kTol) {
             EXPECT_GT(std::min(l->fetchStartPoint().x, l->fetchEndPoint().x), 4.0);
           }
         }
       }},
      {"ticks", false, a, b, over, 0.0, [](auto& v) { v.dimtsz = 0.1; },
       [](const auto& entities, const Expected& e) {
         EXPECT_TRUE(ofKind<KvDbSolid>(entities).empty());
         const double h = 0.1 / std::cos(kPi / 4);
         const KvGeVector3d d(std::cos(kPi / 4), std::sin(kPi / 4), 0);
         const auto lines = ofKind<KvDbLine>(entities);
         EXPECT_TRUE(hasLine(lines, e.end1 + d * h, e.end1 - d * h));
         EXPECT_TRUE(hasLine(lines, e.end2 + d * h, e.end2 - d * h));
       }},
      {"short line, DIMTIX keeps the text inside", false, a, pt(0.3, 0), over, 0.0,
       [](auto& v) { v.dimtix = 1; },
       [&](const auto& entities, const Expected&) {
         const auto text = textOf(entities);
         ASSERT_TRUE(text);
         EXPECT_NEAR(text->fetchLocation().x, 0.15, kTol);
       }},
      {"short line, text outside beyond the second line", false, a, pt(0.3, 0), over, 0.0,
       [](auto&) {},
       [&](const auto& entities, const Expected&) {
         const auto text = textOf(entities);
         ASSERT_TRUE(text);
         EXPECT_GT(text->fetchLocation().x, 0.3 + 0.18);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id =
        c.aligned ? addAligned(c.p1, c.p2, c.line) : addRotated(c.p1, c.p2, c.line, c.rotation);
    try {
      override(id, [&](KvDbDimVarSet& v) {
        v.dimdec = 2;
        v.dimtolj = 0;
        c.style(v);
      });
    } catch (const KvError& e) {
      FAIL() << e.fullText().toAnsi();
    }
    rebuild(id);
    const Expected e = c.aligned ? alignedEnds(c.p1, c.p2, c.line)
                                 : rotatedEnds(c.p1, c.p2, c.line, c.rotation);
    const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::createInstance();
    KvDbDimension::cast(id.openOrThrow().get())->fetchEffectiveStyle(*record);
    const KvDbDimVarSet& v = record->storedDimVars();
    const double s = v.dimscale;
    const auto entities = blockEntities(id);
    ASSERT_GE(entities.size(), 3u);
    const auto lines = ofKind<KvDbLine>(entities);

    // Extension lines: DIMEXO from the definition point, DIMEXE past the dimension line.
    for (const auto& [origin, end, suppressed] :
         {std::tuple{c.p1, e.end1, v.dimse1 != 0}, std::tuple{c.p2, e.end2, v.dimse2 != 0}}) {
      if (suppressed || origin.distanceTo(end) < kTol) continue;
      const KvGeVector3d u = (end - origin) * (1.0 / origin.distanceTo(end));
      EXPECT_TRUE(hasLine(lines, origin + u * (v.dimexo * s), end + u * (v.dimexe * s)))
          << "extension line from " << str(origin);
    }
    // Arrowheads: solid triangles whose tips lie at the ends of the dimension line, DIMASZ long.
    if (v.dimtsz == 0.0) {
      for (const auto& solid : ofKind<KvDbSolid>(entities)) {
        const KvGePoint3d tip = solid->pointAt(2);
        EXPECT_TRUE(near(tip, e.end1) || near(tip, e.end2)) << str(tip);
        const KvGePoint3d base = solid->pointAt(0) + (solid->pointAt(1) - solid->pointAt(0)) * 0.5;
        EXPECT_NEAR(base.distanceTo(tip), v.dimasz * s, kTol);
      }
      if (!v.dimsd1 && !v.dimsd2) { EXPECT_EQ(ofKind<KvDbSolid>(entities).size(), 2u); }
    }
    // The text reads the formatted measurement.
    const auto texts = ofKind<KvDbMText>(entities);
    ASSERT_EQ(texts.size(), 1u);
    const double measured = c.aligned ? c.p1.distanceTo(c.p2)
                                      : std::fabs((c.p2 - c.p1).dotProduct(e.dir));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f", measured);
    EXPECT_EQ(std::string(texts[0]->fetchContents().toAnsi()), expected);
    EXPECT_NEAR(KvDbDimension::cast(id.openOrThrow().get())->fetchMeasurement(), measured, kTol);
    // The last three entities are the definition points on "Defpoints".
    for (size_t k = 0; k < 3; ++k) {
      const auto point = KvSmartPtr<KvDbPoint>::queryFrom(entities[entities.size() - 3 + k].get());
      ASSERT_TRUE(point);
      EXPECT_EQ(std::string(point->fetchLayerName().toAnsi()), "Defpoints");
      EXPECT_EQ(point->fetchColorIndex(), 0);
      const KvGePoint3d want[] = {c.p1, c.p2, e.end2};
      EXPECT_TRUE(near(point->fetchPosition(), want[k])) << k << ": " << str(point->fetchPosition());
    }
    if (c.check) c.check(entities, e);
  }
}

// Definition points on the dimension line itself (a chain of dimensions along a baseline) with
// no offset and no extension leave nothing for an extension line to span: the block carries
// none there, and the extension-line linetype lands on no other entity.
TEST_F(AlignedDimBlock, ExtensionLinesOfNoLengthAreLeftOut) {
  struct LengthCase {
    double exo, exe;
    size_t extensionLines;  // lines across the dimension line at x = 0 and x = 10
    double length;          // the length each of them has
  };
  const LengthCase cases[] = {
      {0.0, 0.0, 0, 0.0},
      {0.0625, 0.0, 2, 0.0625},
      {0.0, 0.18, 2, 0.18},
      {0.0625, 0.18, 2, 0.1175},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "DIMEXO " << c.exo << ", DIMEXE " << c.exe);
    const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(3, 0), 0.0);
    const KvDbObjectId dashed = database->continuousLinetypeId();
    override(id, [&](KvDbDimVarSet& v) {
      v.dimexo = c.exo;
      v.dimexe = c.exe;
      v.dimltex1 = dashed;
      v.dimltex2 = dashed;
      v.dimtad = 1;
    });
    rebuild(id);
    const auto entities = blockEntities(id);
    size_t across = 0;
    for (const auto& line : ofKind<KvDbLine>(entities)) {
      const KvGePoint3d a = line->fetchStartPoint(), b = line->fetchEndPoint();
      EXPECT_GT(a.distanceTo(b), 1e-10) << str(a);
      const bool atAnEnd = (std::fabs(a.x) < kTol && std::fabs(b.x) < kTol) ||
                           (std::fabs(a.x - 10) < kTol && std::fabs(b.x - 10) < kTol);
      if (atAnEnd) {
        ++across;
        EXPECT_NEAR(a.distanceTo(b), c.length, kTol);
        EXPECT_EQ(line->fetchLinetypeId(), dashed);
      } else {
        // The dimension line takes the dimension's own linetype, never the extension lines'.
        EXPECT_NE(line->fetchLinetypeId(), dashed) << str(a) << " - " << str(b);
      }
    }
    EXPECT_EQ(across, c.extensionLines);
  }
}

TEST_F(AlignedDimBlock, ArrowheadBlocksAreInsertedAtTheTipsTurnedAlongTheLine) {
  const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(3, 5), 0.0);
  const KvDbObjectId closed = kvdbArrowBlockId(KvString(u"_Closed"), database.get());
  ASSERT_FALSE(closed.isNull());
  override(id, [&](KvDbDimVarSet& v) { v.dimblk = closed; v.dimscale = 2.0; });
  rebuild(id);
  const auto references = ofKind<KvDbBlockReference>(blockEntities(id));
  ASSERT_EQ(references.size(), 2u);
  // The block points along +X from its origin; the arrow at end 1 points left into the line.
  EXPECT_TRUE(near(references[0]->fetchPosition(), pt(0, 5)));
  EXPECT_NEAR(references[0]->fetchRotation(), kPi, kTol);
  EXPECT_TRUE(near(references[1]->fetchPosition(), pt(10, 5)));
  EXPECT_NEAR(references[1]->fetchRotation(), 0.0, kTol);
  EXPECT_NEAR(references[0]->fetchScaleFactors()[0], 0.36, kTol);
  EXPECT_EQ(references[0]->blockRecordId(), closed);
}

TEST_F(AlignedDimBlock, UserTextPositionInEachMoveMode) {
  struct MoveCase {
    int16_t mode;
    double lineY;     // where the dimension line ends up
    bool leader;      // two untagged leader lines are drawn
  };
  for (const MoveCase& m : {MoveCase{0, 8.0, false}, MoveCase{1, 5.0, true}, MoveCase{2, 5.0, false}}) {
    SCOPED_TRACE(m.mode);
    const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(3, 5), 0.0);
    override(id, [&](KvDbDimVarSet& v) { v.dimtmove = m.mode; v.dimdec = 2; v.dimtolj = 0; });
    {
      const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      d->putTextPosition(KvGePoint3d(5, 8, 0));
      d->useSetTextPosition();
    }
    rebuild(id);
    const auto entities = blockEntities(id);
    const auto lines = ofKind<KvDbLine>(entities);
    // The extension lines reach DIMEXE past the dimension line wherever it lies.
    EXPECT_TRUE(hasLine(lines, pt(0, 0.0625), pt(0, m.lineY + 0.18)));
    EXPECT_TRUE(hasLine(lines, pt(10, 0.0625), pt(10, m.lineY + 0.18)));
    const auto texts = ofKind<KvDbMText>(entities);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0]->fetchContents().toAnsi()), "10.00");
    EXPECT_GT(texts[0]->fetchLocation().y, 6.0);
    const auto d = KvDbRotatedDimension::cast(id.openOrThrow().get());
    EXPECT_NEAR(d->fetchDimLinePoint().y, m.lineY, kTol);
    EXPECT_EQ(hasLine(lines, texts[0]->fetchLocation(), texts[0]->fetchLocation()), false);
    // A leader ends at the middle of the dimension line.
    int leaderLines = 0;
    for (const auto& l : lines) {
      if (near(l->fetchStartPoint(), pt(5, 5)) || near(l->fetchEndPoint(), pt(5, 5))) ++leaderLines;
    }
    EXPECT_EQ(leaderLines > 0, m.leader);
  }
}

TEST_F(AlignedDimBlock, RefillReusesTheHandlesOfTheOldEntitiesInOrder) {
  auto lineAt = [](double y) {
    const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putStartPoint(pt(0, y));
    l->putEndPoint(pt(1, y));
    return KvSmartPtr<KvDbEntity>(l.get());
  };
  for (const size_t fresh : {size_t(4), size_t(6)}) {
    SCOPED_TRACE(fresh);
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*D"));
    KvDbBlockTablePtr::fromObject(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
    std::vector<KvDbObjectId> old;
    for (int i = 0; i < 5; ++i) old.push_back(block->addEntity(lineAt(i).get()));
    std::vector<KvDbHandle> handles;
    for (const auto& id : old) handles.push_back(id.handleValue());
    KvDbEntityArray entities;
    for (size_t i = 0; i < fresh; ++i) entities.push_back(lineAt(100.0 + double(i)));
    kvRefillDimBlock(block.get(), entities);
    std::vector<KvDbObjectId> now;
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id))
      if (!id.objectErased()) now.push_back(id);
    ASSERT_EQ(now.size(), fresh);
    for (size_t i = 0; i < fresh; ++i) {
      const auto line = KvDbLine::cast(now[i].openOrThrow().get());
      EXPECT_EQ(line->fetchStartPoint().y, 100.0 + double(i));
      if (i < 5) { EXPECT_EQ(now[i].handleValue(), handles[i]); }
    }
    if (fresh == 4) { EXPECT_TRUE(old[4].objectErased()); }
  }
}

TEST_F(AlignedDimBlock, AFailedBuildLeavesTheBlockAndReportsAWarning) {
  const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(3, 5), 0.0);
  rebuild(id);
  const auto before = blockEntities(id);
  ASSERT_FALSE(before.empty());
  std::vector<KvDbHandle> handles;
  for (const auto& e : before) handles.push_back(e->id().handleValue());
  // A text style that is erased cannot be opened: the text of the block cannot be made.
  KvDbObjectId styleId;
  {
    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    style->putName(KvString(u"Gone"));
    styleId =
        KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(style.get());
  }
  override(id, [&](KvDbDimVarSet& v) { v.dimtxsty = styleId; v.dimasz = 0.5; });
  styleId.openOrThrow(KvDb::openForWriting)->setErased(true);
  const double measurementBefore = KvDbDimension::cast(id.openOrThrow().get())->fetchMeasurement();
  host.warnings.clear();
  rebuild(id);
  const auto after = blockEntities(id);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) { EXPECT_EQ(after[i]->id().handleValue(), handles[i]); }
  EXPECT_EQ(KvDbDimension::cast(id.openOrThrow().get())->fetchMeasurement(), measurementBefore);
  EXPECT_FALSE(host.warnings.empty());
  // The block transform is the identity after every successful rebuild.
  const KvGeMatrix3d transform = KvDbDimension::cast(id.openOrThrow().get())->fetchBlockTransform();
  EXPECT_TRUE(transform.isEqualTo(KvGeMatrix3d::kIdentity));
}

// The arrowheads that take no room on the dimension line, by the name of their block: an
// external-reference prefix, a bound prefix and a leading underscore do not count, nor does case.
TEST_F(AlignedDimBlock, ArrowheadsThatTakeNoRoomAreKnownByTheirBlocksName) {
  const struct {
    const KvChar* name;
    bool noSpace;
  } cases[] = {
      {u"_Oblique", true},        {u"_ArchTick", true},      {u"_DotSmall", true},
      {u"_Integral", true},       {u"_Small", true},         {u"_None", true},
      {u"Site|_archtick", true},  {u"Site$0$_OBLIQUE", true}, {u"Oblique", true},
      {u"_Closed", false},        {u"_Dot", false},          {u"_ObliqueWide", false},
      {u"Site|Oblique$", false},
  };
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::fromObject(
      database->blockTableId().openOrThrow(KvDb::openForWriting).get());
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(c.name));
    const KvDbObjectId id = table->addRecord(block.get());
    EXPECT_EQ(kvIsNoSpaceArrowhead(id), c.noSpace);
  }
  // No block is the default closed arrow, which takes its length.
  EXPECT_FALSE(kvIsNoSpaceArrowhead(KvDbObjectId()));

  // On the line (text above it, so that the line is unbroken): a no-space arrowhead leaves the
  // line between the tips whole, any other cuts it back by the arrow's length at each end.
  const KvDbObjectId dimension = addRotated(pt(0, 0), pt(20, 0), pt(10, 5), 0.0);
  for (const KvChar* name : {u"_Oblique", u"_Closed"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    const KvDbObjectId arrow = kvdbArrowBlockId(KvString(name), database.get());
    ASSERT_FALSE(arrow.isNull());
    override(dimension, [&](KvDbDimVarSet& v) { v.dimblk = arrow; v.dimtsz = 0.0; v.dimtad = 1; });
    rebuild(dimension);
    const double a = kvIsNoSpaceArrowhead(arrow) ? 0.0 : database->fetchDIMASZ();
    EXPECT_TRUE(hasLine(ofKind<KvDbLine>(blockEntities(dimension)), pt(a, 5), pt(20 - a, 5)));
  }
}

// Lines that never meet (an oblique angle at a multiple of pi turns the extension lines onto
// the measured direction) leave the point where it is; lines that cross meet where they cross.
// Such dimensions of either kind build a block of finite points with the measurement's text.
TEST_F(AlignedDimBlock, ObliqueAnglesAtMultiplesOfPiBuildFiniteBlocks) {
  const double r = std::sqrt(0.5);
  const struct {
    KvGePoint3d a, b;
    KvGeVector3d u, v;
    KvGePoint3d meet;
  } lines[] = {
      {pt(0, 0), pt(5, 3), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), pt(5, 0)},
      {pt(1, 2), pt(4, 1), KvGeVector3d(r, r, 0), KvGeVector3d(r, -r, 0), pt(2, 3)},
      {pt(1, 2), pt(4, 6), KvGeVector3d(r, r, 0), KvGeVector3d(-r, -r, 0), pt(1, 2)},
      {pt(1, 2), pt(1, 5), KvGeVector3d(2, 0, 0), KvGeVector3d(-1, -1e-12, 0), pt(1, 2)},
  };
  for (const auto& l : lines)
    EXPECT_TRUE(near(kvIntersectPlaneLines(l.a, l.b, l.u, l.v), l.meet))
        << str(l.a) << " " << str(l.b) << " gave " << str(kvIntersectPlaneLines(l.a, l.b, l.u, l.v));

  for (const bool aligned : {true, false})
    for (const double oblique : {kPi, -kPi, 2.0 * kPi}) {
      SCOPED_TRACE(std::string(aligned ? "aligned " : "rotated ") + std::to_string(oblique));
      const KvDbObjectId id = aligned ? addAligned(pt(0, 0), pt(12, 0), pt(6, 4))
                                      : addRotated(pt(0, 0), pt(12, 0), pt(6, 4), 0.0);
      {
        const KvSmartPtr<KvDbEntity> d = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
        if (aligned)
          KvDbAlignedDimension::cast(d.get())->putOblique(oblique);
        else
          KvDbRotatedDimension::cast(d.get())->putOblique(oblique);
      }
      rebuild(id);
      const std::vector<KvSmartPtr<KvDbEntity>> entities = blockEntities(id);
      const auto lines = ofKind<KvDbLine>(entities);
      ASSERT_FALSE(lines.empty());
      for (const auto& line : lines)
        for (const KvGePoint3d& p : {line->fetchStartPoint(), line->fetchEndPoint()})
          EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << str(p);
      const auto texts = ofKind<KvDbMText>(entities);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_NE(texts[0]->fetchContents().toAnsi(), std::string());
      const KvGePoint3d at = texts[0]->fetchLocation();
      EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << str(at);
      EXPECT_NEAR(KvDbDimension::cast(id.openOrThrow().get())->fetchMeasurement(), 12.0, kTol);
      // The definition points close the block, the two measured ones unmoved.
      ASSERT_GE(entities.size(), 3u);
      for (size_t k = 0; k < 2; ++k) {
        const auto point = KvSmartPtr<KvDbPoint>::queryFrom(entities[entities.size() - 3 + k].get());
        ASSERT_TRUE(point);
        EXPECT_TRUE(near(point->fetchPosition(), k == 0 ? pt(0, 0) : pt(12, 0)))
            << k << ": " << str(point->fetchPosition());
      }
      const auto last = KvSmartPtr<KvDbPoint>::queryFrom(entities.back().get());
      ASSERT_TRUE(last);
      const KvGePoint3d d = last->fetchPosition();
      EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << str(d);
    }
}

}  // namespace kvaligneddimblocktest
