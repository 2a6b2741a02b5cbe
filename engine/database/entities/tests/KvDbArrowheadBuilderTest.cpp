// The standard arrowhead blocks: each one made with the entities and values of the standard, the
// names it accepts, and the blocks made on demand through the database's arrowhead lookup.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbArc.h"
#include "KvDbArrowheadBuilder.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTableImpl.h"
#include "KvTestSupport.h"

namespace kvdbarrowheadbuildertest {

namespace {

// One entity of a block: its kind and the numbers that place it, in the order the standard
// gives them (line: start x, y, end x, y; circle: centre x, y, radius; arc: centre x, y, radius,
// start and end angle; solid: the four corners' x, y; polyline: constant width, 1 when closed,
// then x, y and bulge of each vertex).
struct Shape {
  char kind;
  std::vector<double> values;
};

class ArrowheadBlocks : public KvDbDimStyleTest {
 protected:
  void SetUp() override {
    KvDbDimStyleTest::SetUp();
    drawing = emptyDatabase();
    drawing->createDefaultObjects(0);
  }
  void TearDown() override {
    drawing = nullptr;
    KvDbDimStyleTest::TearDown();
  }

  int32_t blockCount() const {
    int32_t n = 0;
    const KvDbBlockTablePtr table =
        KvDbBlockTablePtr::fromObject(drawing->blockTableId().openOrThrow().get());
    for (auto it = table->newIterator(); !it->done(); it->step())
      ++n;
    return n;
  }

  // The block's entities in order; every one is checked for the ByBlock properties on the way.
  std::vector<Shape> shapesOf(KvDbObjectId block) const {
    std::vector<Shape> shapes;
    const KvDbBlockTableRecordPtr record =
        KvDbBlockTableRecordPtr::fromObject(block.openOrThrow().get());
    for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
         id = record->nextEntityId(id)) {
      const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(id.openOrThrow().get());
      EXPECT_EQ(entity->fetchColorIndex(), 0);
      EXPECT_EQ(entity->fetchLinetypeId(), drawing->byBlockLinetypeId());
      Shape shape{'?', {}};
      if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(entity.get())) {
        const KvGePoint3d a = line->fetchStartPoint(), b = line->fetchEndPoint();
        shape = {'L', {a.x, a.y, b.x, b.y}};
        EXPECT_EQ(a.z, 0.0);
        EXPECT_EQ(b.z, 0.0);
      } else if (const auto circle = KvSmartPtr<KvDbCircle>::queryFrom(entity.get())) {
        const KvGePoint3d c = circle->fetchCenter();
        shape = {'C', {c.x, c.y, circle->fetchRadius()}};
      } else if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(entity.get())) {
        const KvGePoint3d c = arc->fetchCenter();
        shape = {'A', {c.x, c.y, arc->fetchRadius(), arc->fetchStartAngle(), arc->fetchEndAngle()}};
      } else if (const auto polyline = KvSmartPtr<KvDbPolyline>::queryFrom(entity.get())) {
        bool closed = false;
        polyline->curveIsClosed(closed);
        shape = {'P', {polyline->fetchConstantWidth(), closed ? 1.0 : 0.0}};
        for (uint32_t i = 0; i < polyline->vertexCount(); ++i) {
          const KvGePoint2d p = polyline->fetchPoint2dAt(i);
          double startWidth = 0.0, endWidth = 0.0;
          polyline->fetchWidthsAt(i, startWidth, endWidth);
          // No vertex widths: the constant width governs every segment.
          EXPECT_EQ(startWidth, polyline->fetchConstantWidth());
          EXPECT_EQ(polyline->fetchVertexIdAt(i), 0);
          shape.values.insert(shape.values.end(), {p.x, p.y, polyline->fetchBulgeAt(i)});
        }
      } else if (const auto solid = KvSmartPtr<KvDbSolid>::queryFrom(entity.get())) {
        shape.kind = 'S';
        for (int32_t i = 0; i < 4; ++i) {
          shape.values.push_back(solid->pointAt(i).x);
          shape.values.push_back(solid->pointAt(i).y);
        }
      }
      // Filled shapes keep a new entity's lineweight; every outline is ByBlock.
      EXPECT_EQ(entity->fetchLineWeight(),
                shape.kind == 'S' || shape.kind == 'P' ? KvDbLine::createInstance()->fetchLineWeight() : -2)
          << shape.kind;
      shapes.push_back(shape);
    }
    return shapes;
  }

  KvSmartPtr<KvDbDatabase> drawing;
};

constexpr double kC = 0.166667;
constexpr double kT = 0.267949;
constexpr double kD = 0.57735;
constexpr double kR = 0.4541666700000001;

TEST_F(ArrowheadBlocks, EveryDrawableArrowheadHasTheStandardEntities) {
  const struct {
    const KvChar* name;
    std::vector<Shape> shapes;
  } cases[] = {
      {u"_None", {}},
      {u"_Closed",
       {{'L', {-1, kC, 0, 0}},
        {'L', {0, 0, -1, -kC}},
        {'L', {-1, kC, -1, -kC}},
        {'L', {0, 0, -1, 0}}}},
      {u"_Dot", {{'P', {0.5, 1, -0.25, 0, 1, 0.25, 0, 1}}, {'L', {-0.5, 0, -1, 0}}}},
      {u"_ArchTick", {{'P', {0.15, 0, -0.5, -0.5, 0, 0.5, 0.5, 0}}}},
      {u"_DotSmall", {{'P', {0.5, 1, -0.0625, 0, 1, 0.0625, 0, 1}}}},
      {u"_ClosedBlank", {{'L', {-1, kC, 0, 0}}, {'L', {0, 0, -1, -kC}}, {'L', {-1, kC, -1, -kC}}}},
      {u"_Oblique", {{'L', {-0.5, -0.5, 0.5, 0.5}}}},
      {u"_Open", {{'L', {-1, kC, 0, 0}}, {'L', {-1, -kC, 0, 0}}, {'L', {0, 0, -1, 0}}}},
      {u"_Origin", {{'C', {0, 0, 0.5}}, {'L', {0, 0, -1, 0}}}},
      {u"_Origin2", {{'C', {0, 0, 0.5}}, {'C', {0, 0, 0.25}}, {'L', {-0.5, 0, -1, 0}}}},
      {u"_Open90", {{'L', {-0.5, 0.5, 0, 0}}, {'L', {0, 0, -0.5, -0.5}}, {'L', {0, 0, -1, 0}}}},
      {u"_Open30", {{'L', {-1, kT, 0, 0}}, {'L', {0, 0, -1, -kT}}, {'L', {0, 0, -1, 0}}}},
      {u"_DotBlank", {{'C', {0, 0, 0.5}}, {'L', {-0.5, 0, -1, 0}}}},
      {u"_BoxFilled",
       {{'S', {-0.5, 0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5}}, {'L', {-0.5, 0, -1, 0}}}},
      {u"_BoxBlank",
       {{'L', {-0.5, -0.5, 0.5, -0.5}},
        {'L', {0.5, -0.5, 0.5, 0.5}},
        {'L', {0.5, 0.5, -0.5, 0.5}},
        {'L', {-0.5, 0.5, -0.5, -0.5}},
        {'L', {-0.5, 0, -1, 0}}}},
      {u"_DatumFilled", {{'S', {0, kD, -1, 0, 0, -kD, 0, -kD}}}},
      {u"_DatumBlank", {{'L', {0, kD, -1, 0}}, {'L', {-1, 0, 0, -kD}}, {'L', {0, -kD, 0, kD}}}},
      {u"_Integral",
       {{'A', {0.444888, -0.091335, kR, 1.780235837034216, 2.9321531433504737}},
        {'A', {-0.444888, 0.091335, kR, 4.921828490624009, 6.073745796940266}}}},
      {u"_Small", {{'C', {0, 0, 0.25}}}},
  };
  for (const auto& c : cases) {
    const std::string name = KvString(c.name).toAnsi();
    SCOPED_TRACE(name);
    const KvDbObjectId block = kvdbBuildStandardArrowheadBlock(drawing.get(), c.name);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(kvdbRecordNameOf(block), KvString(c.name));
    const KvDbBlockTableRecordPtr record =
        KvDbBlockTableRecordPtr::fromObject(block.openOrThrow().get());
    EXPECT_FALSE(record->blockBeginId().isNull());
    EXPECT_FALSE(record->blockEndId().isNull());
    EXPECT_EQ(record->fetchOrigin(), KvGePoint3d(0, 0, 0));
    const std::vector<Shape> shapes = shapesOf(block);
    ASSERT_EQ(shapes.size(), c.shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
      EXPECT_EQ(shapes[i].kind, c.shapes[i].kind) << i;
      ASSERT_EQ(shapes[i].values.size(), c.shapes[i].values.size()) << i;
      for (size_t k = 0; k < shapes[i].values.size(); ++k)
        EXPECT_DOUBLE_EQ(shapes[i].values[k], c.shapes[i].values[k]) << i << "," << k;
    }
  }
}

TEST_F(ArrowheadBlocks, IntegralArcsArePointSymmetricAboutTheOrigin) {
  const KvDbObjectId block = kvdbBuildStandardArrowheadBlock(drawing.get(), u"Integral");
  const KvDbBlockTableRecordPtr record =
      KvDbBlockTableRecordPtr::fromObject(block.openOrThrow().get());
  KvGePoint3d ends[4];
  int32_t n = 0;
  for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
       id = record->nextEntityId(id)) {
    const auto arc = KvSmartPtr<KvDbArc>::fromObject(id.openOrThrow().get());
    ASSERT_EQ(arc->pointOfStart(ends[n]), eOk);
    ASSERT_EQ(arc->pointOfEnd(ends[n + 1]), eOk);
    n += 2;
  }
  ASSERT_EQ(n, 4);
  EXPECT_NEAR(ends[0].x, 0.350461, 1e-6);
  EXPECT_NEAR(ends[0].y, 0.352907, 1e-6);
  EXPECT_NEAR(ends[1].x, 0.000646, 1e-6);
  EXPECT_NEAR(ends[1].y, 0.003092, 1e-6);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(ends[i].x, -ends[i + 2].x, 1e-12);
    EXPECT_NEAR(ends[i].y, -ends[i + 2].y, 1e-12);
  }
}

TEST_F(ArrowheadBlocks, NamesMatchWholeWithoutRegardToCase) {
  const struct {
    const KvChar* name;
    const KvChar* block;  // null: nothing is made
  } cases[] = {
      {u"Closed", u"_Closed"}, {u"cLoSeD", u"_Closed"}, {u"_CLOSED", u"_Closed"},
      {u"Dot ", nullptr},      {u"ClosedX", nullptr},   {u"Clos", nullptr},
      {u"", nullptr},          {u"__Closed", nullptr},  {u"None", u"_None"},
      {u"open30", u"_Open30"}, {u"OPEN", u"_Open"},     {u"_boxblank", u"_BoxBlank"},
      {u"Door", nullptr},      {u".", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    db->createDefaultObjects(0);
    drawing = db;
    const int32_t before = blockCount();
    const KvDbObjectId block = kvdbBuildStandardArrowheadBlock(db.get(), c.name);
    if (!c.block) {
      EXPECT_TRUE(block.isNull());
      EXPECT_EQ(blockCount(), before);
      continue;
    }
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(kvdbRecordNameOf(block), KvString(c.block));
    EXPECT_EQ(blockCount(), before + 1);
  }
}

TEST_F(ArrowheadBlocks, TracedPolylineArrowheadsAreMadeUnderTheirStandardNames) {
  for (const auto& [asked, made] : {std::pair{u"Dot", u"_Dot"}, std::pair{u"archtick", u"_ArchTick"},
                                     std::pair{u"_DOTSMALL", u"_DotSmall"}}) {
    SCOPED_TRACE(KvString(asked).toAnsi());
    const int32_t before = blockCount();
    const KvDbObjectId block = kvdbBuildStandardArrowheadBlock(drawing.get(), asked);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(kvdbRecordNameOf(block), KvString(made));
    EXPECT_EQ(blockCount(), before + 1);
  }
  EXPECT_EQ(errorRaisedBy([] { kvdbBuildStandardArrowheadBlock(nullptr, u"Closed"); }),
            eNoDatabase);
}

TEST_F(ArrowheadBlocks, LookupMakesAMissingStandardBlockOnceThroughTheModule) {
  const int32_t before = blockCount();
  const KvDbObjectId made = kvdbArrowBlockId(KvString(u"Open30"), drawing.get());
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(kvdbRecordNameOf(made), KvString(u"_Open30"));
  EXPECT_EQ(kvdbArrowBlockId(KvString(u"_open30"), drawing.get()), made);
  EXPECT_EQ(kvdbArrowBlockId(KvString(u"OPEN30"), drawing.get()), made);
  EXPECT_EQ(blockCount(), before + 1);
  EXPECT_EQ(shapesOf(made).size(), 3u);
  // Neither in the table nor standard: nothing is made.
  EXPECT_TRUE(kvdbArrowBlockId(KvString(u"Window"), drawing.get()).isNull());
  EXPECT_EQ(blockCount(), before + 1);
}

TEST_F(ArrowheadBlocks, DimensionStyleBlockNamesOfAReleaseTwelveFileMakeMissingArrowheads) {
  KvDbDimVarSet vars;
  vars.dimblk = kvdbArrowBlockId(KvString(u"ClosedBlank"), drawing.get());
  vars.dimblk1 = kvdbArrowBlockId(KvString(u"Origin2"), drawing.get());
  vars.dimblk2 = kvdbArrowBlockId(KvString(u"Small"), drawing.get());
  vars.dimsah = 1;
  addStyle(drawing.get(), u"Arrows", vars);
  const std::string bytes = saveDxf(drawing.get(), KvDb::kDwgAC1009, false);
  // The file names the arrowheads but holds none of their blocks any more.
  std::string stripped = bytes;
  const std::string eol = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string group0 = eol + "  0" + eol;
  for (const std::string block : {"_ClosedBlank", "_Origin2", "_Small"}) {
    for (size_t at = stripped.find(group0 + "BLOCK" + eol); at != std::string::npos;
         at = stripped.find(group0 + "BLOCK" + eol, at + 1)) {
      const size_t end = stripped.find(group0 + "ENDBLK" + eol, at);
      ASSERT_NE(end, std::string::npos);
      if (stripped.substr(at, end - at).find(eol + "  2" + eol + block + eol) == std::string::npos)
        continue;
      const size_t next = stripped.find(group0, end + group0.size());
      stripped.erase(at, next - at);
      break;
    }
  }
  ASSERT_EQ(stripped.find("_ClosedBlank"), std::string::npos);
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(stripped, false);
  const KvDbObjectId style = recordOf(loaded->dimStyleTableId(), u"Arrows");
  ASSERT_FALSE(style.isNull());
  const KvDbDimVarSet back = varsOf(style);
  EXPECT_EQ(kvdbRecordNameOf(back.dimblk), KvString(u"_ClosedBlank"));
  EXPECT_EQ(kvdbRecordNameOf(back.dimblk1), KvString(u"_Origin2"));
  EXPECT_EQ(kvdbRecordNameOf(back.dimblk2), KvString(u"_Small"));
  drawing = loaded;
  EXPECT_EQ(shapesOf(back.dimblk).size(), 3u);
}

}  // namespace

}  // namespace kvdbarrowheadbuildertest
