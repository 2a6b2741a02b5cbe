#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <stdexcept>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbAttribute.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityOverrules.h"
#include "KvDbInvertedClip.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbMInsertBlock.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSpatialFilter.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbXline.h"
#include "KvDbXrefResolver.h"
#include "KvGeExtents3d.h"
#include "KvGePolygonClip.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiOverrule.h"
#include "KvRxDictionary.h"

namespace kvdbblockdrawingtest {

namespace {

void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

class NestingDraw;

// A clip boundary as it was pushed, with the number of primitives drawn before its push and
// before its pop.
struct PushedClip {
  KvGiClipBoundary boundary;
  KvGeMatrix3d modelToWorld;
  size_t from = 0, to = 0;
  // The inverted boundary handed along through the extended push; empty for a plain push.
  KvArray<KvGePoint2d> inverted;
};

// World geometry that draws a nested drawable in the same drawing, as a view does; it counts the
// nested drawings and can fail one on request.
class NestingGeometry : public KvRecordingWorldGeometry {
 public:
  NestingGeometry(KvRecordingGeometry& recorder, NestingDraw& draw)
      : KvRecordingWorldGeometry(recorder), draw_(draw) {}
  bool drawNested(const KvGiDrawable* drawable) override;
  void pushClipRegion(KvGiClipBoundary* boundary) override;
  void pushClipRegionEx(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override;
  void popClipRegion() override;

  std::vector<PushedClip> clips;
  std::vector<size_t> open;  // indexes into clips of the boundaries still pushed
  std::vector<KvDbObjectId> drawn;  // the database objects drawn as nested drawables, in order
  int nested = 0;
  int failAt = -1;  // the nested drawing (by count) that throws

 private:
  NestingDraw& draw_;
};

class NestingDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  explicit NestingDraw(int32_t kind = 2) : KvRecordingDrawOf(kind), world_(geometry_, *this) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }
  KvGiGeometry& anyGeometry() const override { return world_; }
  NestingGeometry& nesting() { return world_; }
  const std::vector<KvGeMatrix3d>& stack() const { return geometry_.stack; }

 private:
  mutable NestingGeometry world_;
};

void NestingGeometry::pushClipRegion(KvGiClipBoundary* boundary) {
  open.push_back(clips.size());
  clips.push_back({*boundary, modelToWorldMatrix(), draw_.primitives().size(), 0, {}});
}

void NestingGeometry::pushClipRegionEx(KvGiClipBoundary* boundary,
                                       KvGiAbstractClipBoundary* extended) {
  pushClipRegion(boundary);
  ASSERT_NE(extended, nullptr);
  ASSERT_EQ(extended->clipKind(), KvGiAbstractClipBoundary::kInverted);
  clips.back().inverted = static_cast<KvGiInvertedClipBoundary*>(extended)->invertedPolygon;
}

void NestingGeometry::popClipRegion() {
  clips[open.back()].to = draw_.primitives().size();
  open.pop_back();
}

bool NestingGeometry::drawNested(const KvGiDrawable* drawable) {
  if (++nested == failAt) throw std::runtime_error("drawing failed");
  if (const KvDbObjectPtr object = KvDbObject::cast(drawable)) drawn.push_back(object->id());
  drawable->applyTraits(&draw_.traits());
  drawable->drawWorld(&draw_);
  return true;
}

class BlockDrawing : public KvDbEntitiesTest {
 protected:
  KvDbObjectId addBlock(const KvChar* name, const KvGePoint3d& origin) {
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    if (ids.blockTable.isNull())
      ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    record->putOrigin(origin);
    return KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  void addLine(KvDbObjectId block, const KvGePoint3d& from, const KvGePoint3d& to) {
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(from);
    line->putEndPoint(to);
    KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  template <class T = KvDbBlockReference>
  KvDbObjectId addReference(KvDbObjectId block, KvDbObjectId into, const KvGePoint3d& position,
                            double scale) {
    const auto reference = T::createInstance();
    reference->putBlockRecordId(block);
    reference->putPosition(position);
    reference->putScaleFactors(scale, scale, scale);
    if (into.isNull()) return add(reference.get());
    return KvDbBlockTableRecord::query(into.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(reference.get());
  }
  static KvDbBlockTableRecordPtr openBlock(KvDbObjectId id) {
    return KvDbBlockTableRecord::query(id.openOrThrow().get());
  }
  static std::vector<KvRecordedPrimitive> lines(NestingDraw& draw) {
    std::vector<KvRecordedPrimitive> found;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polyline") found.push_back(p);
    return found;
  }
};

TEST_F(BlockDrawing, BlockExtentsAreRelativeToTheOrigin) {
  const struct {
    KvGePoint3d origin;
    bool withLine;
    KvResult result;
    KvGePoint3d low, high;
  } kCases[] = {
      {{10, 0, 0}, true, eOk, {0, 0, 0}, {10, 5, 0}},
      {{0, 0, 0}, true, eOk, {10, 0, 0}, {20, 5, 0}},
      {{10, 0, 0}, false, eInvalidExtents, {1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n);
    const std::u16string name = u"B" + std::u16string(1, char16_t(u'0' + n++));
    const KvDbObjectId block = addBlock(name.c_str(), c.origin);
    if (c.withLine) addLine(block, {10, 0, 0}, {20, 5, 0});
    KvGeExtents3d box({-7, -7, -7}, {7, 7, 7});
    EXPECT_EQ(openBlock(block)->geometricExtents(box), c.result);
    expectPoint(box.minPoint, c.low);
    expectPoint(box.maxPoint, c.high);
    // The guard of the measurement is gone afterwards: a second measurement answers the same.
    KvGeExtents3d again;
    EXPECT_EQ(openBlock(block)->geometricExtents(again), c.result);
  }
}

TEST_F(BlockDrawing, LayerFiltersLeaveOutEntitiesOnFrozenOrOffLayers) {
  const KvDbObjectId frozen = [&] {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"Frozen"));
    layer->putFrozen(true);
    return KvDbSymbolTable::cast(drawing->layerTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }();
  const KvDbObjectId block = addBlock(u"LAYERS", KvGePoint3d::kOrigin);
  addLine(block, {0, 0, 0}, {1, 1, 0});
  {
    const auto line = KvDbLine::createInstance();
    line->putStartPoint({5, 5, 0});
    line->putEndPoint({6, 6, 0});
    ASSERT_EQ(line->putLayerId(frozen), eOk);
    KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  const struct {
    uint32_t filter;
    KvGePoint3d high;
  } kCases[] = {{0, {6, 6, 0}}, {1, {1, 1, 0}}, {2, {6, 6, 0}}, {3, {1, 1, 0}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.filter);
    const KvDbBlockTableRecordPtr record = openBlock(block);
    KvGeExtents3d box;
    EXPECT_EQ(record->blockImpl()->geometricExtents(record.get(), box, c.filter), eOk);
    expectPoint(box.minPoint, {0, 0, 0});
    expectPoint(box.maxPoint, c.high);
  }
}

TEST_F(BlockDrawing, AReferenceToItsOwnBlockDrawsTheBlockOnce) {
  const KvDbObjectId block = addBlock(u"SELF", KvGePoint3d::kOrigin);
  addLine(block, {0, 0, 0}, {1, 0, 0});
  addReference(block, block, {5, 0, 0}, 1.0);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    NestingDraw draw;
    EXPECT_TRUE(openBlock(block)->drawWorld(&draw));
    ASSERT_EQ(lines(draw).size(), 1u);
    expectPoint(lines(draw)[0].points.back(), {1, 0, 0});
    // The line and the reference, whose block is not entered again.
    EXPECT_EQ(draw.nesting().nested, 3);
    EXPECT_TRUE(draw.stack().empty());
  }
}

TEST_F(BlockDrawing, AFailedDrawingLeavesTheBlockDrawableAndTheTransformsPopped) {
  const KvDbObjectId block = addBlock(u"INNER", KvGePoint3d::kOrigin);
  addLine(block, {0, 0, 0}, {1, 0, 0});
  const KvDbObjectId reference = addReference(block, KvDbObjectId(), {5, 0, 0}, 1.0);
  {
    NestingDraw draw;
    draw.nesting().failAt = 2;  // the block's line, drawn inside the reference
    EXPECT_THROW(KvDbBlockReference::cast(reference.openOrThrow().get())->drawWorld(&draw),
                 std::runtime_error);
    EXPECT_TRUE(draw.stack().empty());
  }
  NestingDraw draw;
  EXPECT_TRUE(KvDbBlockReference::cast(reference.openOrThrow().get())->drawWorld(&draw));
  ASSERT_EQ(lines(draw).size(), 1u);
  expectPoint(lines(draw)[0].points.front(), {5, 0, 0});
}

TEST_F(BlockDrawing, ReferenceExtentsPlaceTheBlockByItsInsertion) {
  const KvDbObjectId block = addBlock(u"DOOR", {10, 0, 0});
  addLine(block, {10, 0, 0}, {20, 5, 0});
  const struct {
    KvGePoint3d position;
    double scale;
    KvGePoint3d low, high;
  } kCases[] = {
      {{0, 0, 0}, 1.0, {0, 0, 0}, {10, 5, 0}},
      {{100, 0, 0}, 2.0, {100, 0, 0}, {120, 10, 0}},
  };
  for (const auto& c : kCases) {
    const KvDbObjectId id = addReference(block, KvDbObjectId(), c.position, c.scale);
    KvGeExtents3d box;
    EXPECT_EQ(KvDbBlockReference::cast(id.openOrThrow().get())->computeExtents(box), eOk);
    expectPoint(box.minPoint, c.low);
    expectPoint(box.maxPoint, c.high);
  }
  const KvDbObjectId empty = addBlock(u"EMPTY", KvGePoint3d::kOrigin);
  KvGeExtents3d box;
  EXPECT_EQ(KvDbBlockReference::cast(
                addReference(empty, KvDbObjectId(), {1, 1, 0}, 1.0).openOrThrow().get())
                ->geometricExtents(box),
            eInvalidExtents);
  EXPECT_FALSE(box.isValidExtents());
}

TEST_F(BlockDrawing, MultipleInsertDrawsEveryCellAtTheWorldSpacing) {
  const KvDbObjectId block = addBlock(u"POST", KvGePoint3d::kOrigin);
  addLine(block, {0, 0, 0}, {1, 0, 0});
  const struct {
    int16_t rows, columns;
    double rowSpacing, columnSpacing, scale;
    std::vector<KvGePoint3d> starts;
  } kCases[] = {
      {1, 3, 0.0, 10.0, 2.0, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}},
      {2, 2, 4.0, 3.0, 1.0, {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {3, 4, 0}}},
      // Counts below 1 draw one cell.
      {0, -2, 5.0, 5.0, 1.0, {{0, 0, 0}}},
  };
  for (const auto& c : kCases) {
    const KvDbObjectId id =
        addReference<KvDbMInsertBlock>(block, KvDbObjectId(), {0, 0, 0}, c.scale);
    {
      const auto grid = KvDbMInsertBlock::cast(id.openOrThrow(KvDb::openForWriting).get());
      grid->putRowCount(c.rows);
      grid->putColumnCount(c.columns);
      grid->putRowSpacing(c.rowSpacing);
      grid->putColumnSpacing(c.columnSpacing);
    }
    NestingDraw draw;
    EXPECT_TRUE(KvDbMInsertBlock::cast(id.openOrThrow().get())->drawWorld(&draw));
    const std::vector<KvRecordedPrimitive> drawn = lines(draw);
    ASSERT_EQ(drawn.size(), c.starts.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      expectPoint(drawn[i].points.front(), c.starts[i]);
      expectPoint(drawn[i].points.back(), c.starts[i] + KvGeVector3d(c.scale, 0, 0));
    }
    EXPECT_TRUE(draw.stack().empty());
  }
}

TEST_F(BlockDrawing, MultipleInsertWithTheLargestCountsDrawsABoundedNumberOfCells) {
  const KvDbObjectId block = addBlock(u"DOT", KvGePoint3d::kOrigin);
  const KvDbObjectId id = addReference<KvDbMInsertBlock>(block, KvDbObjectId(), {0, 0, 0}, 1.0);
  {
    const auto grid = KvDbMInsertBlock::cast(id.openOrThrow(KvDb::openForWriting).get());
    grid->putRowCount(32767);
    grid->putColumnCount(32767);
    grid->putRowSpacing(1.0);
    grid->putColumnSpacing(1.0);
  }
  NestingDraw draw;
  EXPECT_TRUE(KvDbMInsertBlock::cast(id.openOrThrow().get())->drawWorld(&draw));
  EXPECT_GT(draw.nesting().nested, 0);
  EXPECT_LE(draw.nesting().nested, 1 << 16);
  // The counts stay as the file gave them.
  EXPECT_EQ(KvDbMInsertBlock::cast(id.openOrThrow().get())->fetchRowCount(), 32767);
}

// Explodes a reference into a copy of its block's first line moved by the position, and into a
// reference to the block itself when asked: what a block that inserts itself gives.
class ExplodingOverrule : public KvDbTransformOverrule {
 public:
  KvResult explode(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& pieces) override {
    const auto reference = KvDbBlockReference::cast(entity);
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(reference->fetchPosition());
    line->putEndPoint(reference->fetchPosition() + KvGeVector3d(1, 2, 0));
    pieces.append(KvDbObjectPtr(line.get()));
    if (withSelf) {
      const auto self = KvDbBlockReference::createInstance();
      self->putBlockRecordId(reference->blockRecordId());
      self->putPosition(reference->fetchPosition() + KvGeVector3d(50, 0, 0));
      pieces.append(KvDbObjectPtr(self.get()));
    }
    ++calls;
    return eOk;
  }
  bool withSelf = false;
  int calls = 0;
};

TEST_F(BlockDrawing, ExplodedExtentsMeasureThePiecesAndStopAtABlockMetAgain) {
  const KvDbObjectId block = addBlock(u"LOOP", KvGePoint3d::kOrigin);
  const KvDbObjectId id = addReference(block, KvDbObjectId(), {3, 0, 0}, 1.0);
  KvStaticRxObject<ExplodingOverrule> overrule;
  ASSERT_TRUE(
      kvrxAddOverrule(KvDbBlockReference::staticClass(), KvDbOverruleKind::kTransform, &overrule));
  KvRxOverrulingScope on;
  const struct {
    bool withSelf;
    KvGeMatrix3d matrix;
    KvGePoint3d low, high;
    int calls;
  } kCases[] = {
      {false, KvGeMatrix3d(), {3, 0, 0}, {4, 2, 0}, 1},
      {false, KvGeMatrix3d::translationMatrix({0, 0, 7}), {3, 0, 7}, {4, 2, 7}, 1},
      // The nested reference to the same block is exploded no further.
      {true, KvGeMatrix3d(), {3, 0, 0}, {4, 2, 0}, 1},
  };
  for (const auto& c : kCases) {
    overrule.withSelf = c.withSelf;
    overrule.calls = 0;
    KvGeExtents3d box;
    EXPECT_EQ(KvDbBlockReference::cast(id.openOrThrow().get())->explodedExtents(box, c.matrix),
              eOk);
    expectPoint(box.minPoint, c.low);
    expectPoint(box.maxPoint, c.high);
    EXPECT_EQ(overrule.calls, c.calls);
  }
  EXPECT_TRUE(kvrxRemoveOverrule(KvDbBlockReference::staticClass(), KvDbOverruleKind::kTransform,
                                 &overrule));
  // Without an explode the reference gives no pieces to measure.
  KvGeExtents3d box;
  EXPECT_EQ(KvDbBlockReference::cast(id.openOrThrow().get())->explodedExtents(box, KvGeMatrix3d()),
            eInvalidExtents);
}

// Registers the filter classes for a test when no objects module has; removes them after.
struct FilterClasses {
  FilterClasses() : own(!KvDbSpatialFilter::staticClass()) {
    if (!own) return;
    KvDbFilter::registerClass();
    KvDbSpatialFilter::registerClass();
  }
  ~FilterClasses() {
    if (!own) return;
    KvDbSpatialFilter::unregisterClass();
    KvDbFilter::unregisterClass();
  }
  bool own;
};

// A reference clipped by a rectangle around the first of two lines: the boundary is pushed with
// the block drawn inside it, and mapped back from the block, the first line lies inside it and
// the second outside. A disabled filter draws without a boundary; an inverted one hands over its
// outside polygon, which keeps the second line and not the first, with the rectangle beside it.
TEST_F(BlockDrawing, ASpatialFilterClipsTheBlockToItsRectangle) {
  FilterClasses classes;
  const KvDbObjectId block = addBlock(u"CLIPPED", KvGePoint3d::kOrigin);
  addLine(block, {0, 0, 0}, {10, 0, 0});
  addLine(block, {20, 0, 0}, {30, 0, 0});
  const struct {
    bool enabled, inverted;
    bool pushed;
  } kCases[] = {{true, false, true}, {false, false, false}, {true, true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.enabled) * 2 + int(c.inverted));
    const KvDbObjectId id = addReference(block, KvDbObjectId(), {100, 50, 0}, 2.0);
    {
      const auto reference = KvDbBlockReference::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
      // The rectangle in the reference's world at clip time, around the first line only.
      KvArray<KvGePoint2d> corners;
      corners.pushBack(KvGePoint2d(99, 49));
      corners.pushBack(KvGePoint2d(121, 51));
      filter->putDefinition(corners, KvGeVector3d(0, 0, 1), KvGePoint3d::kOrigin, nullptr, nullptr,
                            c.enabled);
      filter->putTransforms(reference->insertTransform().inverted(), KvGeMatrix3d());
      filter->putInverted(c.inverted);
      reference->ensureExtensionDictionary();
      const auto extensions = KvDbDictionary::cast(
          reference->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      const auto filters = KvDbDictionary::createInstance();
      extensions->store(KvString(u"ACAD_FILTER"), filters.get());
      filters->store(KvString(u"SPATIAL"), filter.get());
    }
    NestingDraw draw;
    EXPECT_TRUE(KvDbBlockReference::cast(id.openOrThrow().get())->drawWorld(&draw));
    ASSERT_EQ(lines(draw).size(), 2u);
    EXPECT_TRUE(draw.nesting().open.empty());
    if (!c.pushed) {
      EXPECT_TRUE(draw.nesting().clips.empty());
      continue;
    }
    ASSERT_EQ(draw.nesting().clips.size(), 1u);
    const PushedClip& clip = draw.nesting().clips[0];
    EXPECT_EQ(clip.from, 0u);
    EXPECT_EQ(clip.to, draw.primitives().size());
    ASSERT_EQ(clip.boundary.points.length(), c.inverted ? 11 : 2);
    // The inverted boundary itself travels beside its outside polygon: the filter's rectangle.
    ASSERT_EQ(clip.inverted.length(), c.inverted ? 2 : 0);
    if (c.inverted) {
      EXPECT_EQ(clip.inverted[0], KvGePoint2d(99, 49));
      EXPECT_EQ(clip.inverted[1], KvGePoint2d(121, 51));
    }
    // Seen or not, the frame is handed over as displayed (a hidden one as selection geometry).
    EXPECT_TRUE(clip.boundary.drawBoundary);
    // From world back into the block, then through the filter's transforms into clip space.
    const KvGeMatrix3d toClip = clip.boundary.clipSpaceTransform *
                                clip.boundary.inverseBlockTransform.inverted() *
                                clip.modelToWorld.inverted();
    const KvGePoint2d low = clip.boundary.points[0], high = clip.boundary.points[1];
    const auto inside = [&](const KvGePoint3d& world) {
      const KvGePoint3d p = toClip * world;
      if (c.inverted)
        return kvgePointInPolygon2d(KvGePoint2d(p.x, p.y), clip.boundary.points.data(),
                                    clip.boundary.points.length());
      return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y;
    };
    const std::vector<KvRecordedPrimitive> drawn = lines(draw);
    const size_t kept = c.inverted ? 1 : 0;
    EXPECT_TRUE(inside(drawn[kept].points.front()) && inside(drawn[kept].points.back()));
    EXPECT_FALSE(inside(drawn[1 - kept].points.front()) || inside(drawn[1 - kept].points.back()));
  }
}

// What a reference with one attribute draws by regeneration kind: the block and then the
// attribute; drawing for explosion leaves the attribute to the exploded pieces; an annotative
// reference waits for the viewport pass, except when drawn for extents.
// What an inverted clip keeps reaches as far as its content: a ray or an infinite line in the
// block makes the rectangle around the boundary enclose everything.
TEST_F(BlockDrawing, ClippedContentExtentsGrowWithoutBoundForRaysAndInfiniteLines) {
  FilterClasses classes;
  enum Extra { kNothing, kRay, kXline };
  const struct {
    const char16_t* block;
    Extra extra;
    double grow;  // on each side of x; the content runs from 0 to 10
  } kCases[] = {{u"FINITE", kNothing, 0.5}, {u"WITHRAY", kRay, 1e10}, {u"WITHXLINE", kXline, 1e10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.block).toAnsi());
    const KvDbObjectId block = addBlock(c.block, KvGePoint3d::kOrigin);
    addLine(block, {0, 0, 0}, {10, 0, 0});
    if (c.extra != kNothing) {
      KvDbEntityPtr unbounded;
      if (c.extra == kRay) {
        const auto ray = KvDbRay::createInstance();
        ray->putBasePoint({5, 0, 0});
        ray->putDirection({0, 1, 0});
        unbounded = ray;
      } else {
        const auto xline = KvDbXline::createInstance();
        xline->putBasePoint({5, 0, 0});
        xline->putDirection({0, 1, 0});
        unbounded = xline;
      }
      KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
          ->addEntity(unbounded.get());
    }
    const KvDbObjectId id = addReference(block, KvDbObjectId(), KvGePoint3d::kOrigin, 1.0);
    KvDbObjectId filterId;
    {
      const auto reference = KvDbBlockReference::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
      KvArray<KvGePoint2d> corners;
      corners.pushBack(KvGePoint2d(2, -1));
      corners.pushBack(KvGePoint2d(6, 1));
      // Measured as the outside polygon measures it: with the filter off.
      filter->putDefinition(corners, KvGeVector3d(0, 0, 1), KvGePoint3d::kOrigin, nullptr, nullptr,
                            false);
      reference->ensureExtensionDictionary();
      const auto extensions = KvDbDictionary::cast(
          reference->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      const auto filters = KvDbDictionary::createInstance();
      extensions->store(KvString(u"ACAD_FILTER"), filters.get());
      filterId = filters->store(KvString(u"SPATIAL"), filter.get());
    }
    KvGeExtents3d box;
    ASSERT_TRUE(kvdbClippedContentExtents(KvDbEntity::cast(id.openOrThrow().get()).get(), box));
    EXPECT_DOUBLE_EQ(box.minPoint.x, 0 - c.grow);
    EXPECT_DOUBLE_EQ(box.maxPoint.x, 10 + c.grow);
    // The boundary reaches from -1 to 1 in y: 5 % of 2 on each side when bounded.
    EXPECT_DOUBLE_EQ(box.maxPoint.y, c.extra == kNothing ? 1.1 : 1 + 1e10);
    // The outside polygon runs around that rectangle.
    {
      const auto filter = KvDbSpatialFilter::cast(filterId.openOrThrow(KvDb::openForWriting).get());
      filter->putEnabled(true);
      filter->putInverted(true);
    }
    const KvArray<KvGePoint2d> outside =
        KvDbSpatialFilter::cast(filterId.openOrThrow().get())->invertedPolygon();
    ASSERT_EQ(outside.length(), 11);
    double farthest = 0;
    for (const KvGePoint2d& p : outside)
      farthest = std::max(farthest, p.x);
    EXPECT_DOUBLE_EQ(farthest, 10 + c.grow);
  }
}

// A reference is annotative when its block is, whatever its own extended data says: it waits
// for the viewport pass below the extents kind, except when drawn for explosion, which places it
// by the current annotation scale and leaves out its attributes.
TEST_F(BlockDrawing, AttributesFollowTheBlockUnlessDrawnForExplosionOrPerViewport) {
  const KvDbObjectId plain = addBlock(u"TAGGED", KvGePoint3d::kOrigin);
  addLine(plain, {0, 0, 0}, {10, 0, 0});
  const KvDbObjectId annotative = addBlock(u"TAGGEDANNO", KvGePoint3d::kOrigin);
  addLine(annotative, {0, 0, 0}, {10, 0, 0});
  kvdbWriteAnnotativeXData(
      KvDbBlockTableRecord::query(annotative.openOrThrow(KvDb::openForWriting).get()).get(), true);
  const struct {
    int32_t kind;
    bool annotativeBlock;
    bool annotativeReference;  // the reference's own extended data
    bool complete;             // drawWorld's answer
    size_t lines;
    bool attribute;
  } kCases[] = {
      {2, false, false, true, 1, true},  {5, false, false, true, 1, false},
      {2, true, false, false, 0, false}, {4, true, false, false, 0, false},
      {7, true, false, true, 1, true},   {5, true, false, true, 1, false},
      {2, false, true, true, 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.annotativeBlock ? " annotative block" : "") +
                 (c.annotativeReference ? " annotative data" : ""));
    const KvDbObjectId id =
        addReference(c.annotativeBlock ? annotative : plain, KvDbObjectId(), KvGePoint3d::kOrigin,
                     1.0);
    KvDbObjectId attribute;
    {
      const auto reference = KvDbBlockReference::cast(id.openOrThrow(KvDb::openForWriting).get());
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NUMBER"));
      a->putHeight(1.0);
      a->putTextString(KvString(u"12"));
      attribute = reference->appendAttribute(a.get());
      if (c.annotativeReference) kvdbWriteAnnotativeXData(reference.get(), true);
    }
    NestingDraw draw(c.kind);
    EXPECT_EQ(KvDbBlockReference::cast(id.openOrThrow().get())->drawWorld(&draw), c.complete);
    EXPECT_EQ(lines(draw).size(), c.lines);
    const std::vector<KvDbObjectId>& drawn = draw.nesting().drawn;
    const auto at = std::find(drawn.begin(), drawn.end(), attribute);
    EXPECT_EQ(at != drawn.end(), c.attribute);
    // The attribute comes after the block and its line.
    if (at != drawn.end()) {
      EXPECT_EQ(at - drawn.begin(), 2);
    }
  }
}

// A reference to an external reference whose file was not found stands for its block by the
// block's first live entity, for display, hide, render and extents, and draws nothing otherwise;
// its extents are what it draws.
TEST_F(BlockDrawing, AnExternalReferenceNotFoundDrawsOnlyItsFirstEntity) {
  const KvDbObjectId block = addBlock(u"SITE", KvGePoint3d::kOrigin);
  addLine(block, {0, 0, 0}, {1, 0, 0});  // erased below: the first live one is the next
  addLine(block, {0, 0, 0}, {5, 2, 0});
  addLine(block, {0, 0, 0}, {50, 50, 0});
  {
    const auto record = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    KvDbBlockTableRecordImpl* impl = KvDbBlockTableRecordImpl::of(record.get());
    impl->putFlagBits(uint8_t(impl->flagBits() | KvDbBlockFlags::kExternalReference));
    impl->statusWord_ |= KvDbBlockStatus::kFileNotFound;
    const KvDbObjectId first = record->nextEntityId(KvDbObjectId());
    first.openOrThrow(KvDb::openForWriting)->setErased(true);
    EXPECT_EQ(record->xrefStatus(), KvDb::kXrfFileNotFound);
  }
  const KvDbObjectId id = addReference(block, KvDbObjectId(), {100, 0, 0}, 2.0);
  for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(kind);
    NestingDraw draw(kind);
    EXPECT_TRUE(KvDbBlockReference::cast(id.openOrThrow().get())->drawWorld(&draw));
    const std::vector<KvRecordedPrimitive> drawn = lines(draw);
    const bool shown = kind == 2 || kind == 3 || kind == 4 || kind == 7;
    ASSERT_EQ(drawn.size(), shown ? 1u : 0u);
    if (!shown) continue;
    // Placed by the reference: (0,0)-(5,2) doubled and moved to x 100.
    expectPoint(drawn[0].points.front(), {100, 0, 0});
    expectPoint(drawn[0].points.back(), {110, 4, 0});
  }
  KvGeExtents3d box;
  ASSERT_EQ(KvDbBlockReference::cast(id.openOrThrow().get())->geometricExtents(box), eOk);
  expectPoint(box.minPoint, {100, 0, 0});
  expectPoint(box.maxPoint, {110, 4, 0});
}

// Stands in for the external-reference module: notes each block it is asked to resolve.
std::vector<KvDbObjectId> gResolvedBlocks;

class RecordingXrefResolver : public KvDbXrefResolver {
 public:
  KvResult resolveBlock(KvDbBlockTableRecord* block) override {
    gResolvedBlocks.push_back(block->id());
    return eOk;
  }
  void dropLayerStates(KvDbDatabase*, KvDbDatabase*) override {}
};

KvRxObjectPtr makeRecordingXrefResolver() {
  return KvRxObjectImpl<RecordingXrefResolver>::createObject();
}

// Both kinds of reference resolve an external reference that was not resolved yet before they
// draw it; one already tried is left as it is.
TEST_F(BlockDrawing, ReferencesResolveTheirExternalBlockBeforeDrawingIt) {
  KvRxClassDescription d;
  d.name = KvString(kvdbXrefResolverClass);
  d.parent = KvRxObject::staticClass();
  d.constructor = &makeRecordingXrefResolver;
  KvRxClass* resolverClass = kvrxRegisterClass(d);
  struct Unregister {
    KvRxClass* c;
    ~Unregister() { kvrxUnregisterClass(c); }
  } unregister{resolverClass};
  const struct {
    const char* what;
    bool multipleInsert;
    bool triedBefore;  // reported "file not found" by an earlier attempt
    size_t resolved;
  } kCases[] = {
      {"block reference", false, false, 1},
      {"multiple insert", true, false, 1},
      {"multiple insert, tried before", true, true, 0},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = u"PLAN" + std::u16string(1, char16_t(u'A' + n++));
    const KvDbObjectId block = addBlock(name.c_str(), KvGePoint3d::kOrigin);
    addLine(block, {0, 0, 0}, {1, 0, 0});
    {
      const auto record =
          KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
      KvDbBlockTableRecordImpl* impl = KvDbBlockTableRecordImpl::of(record.get());
      record->putPathName(KvString(u"plan.dwg"));
      impl->putFlagBits(uint8_t(impl->flagBits() | KvDbBlockFlags::kExternalReference));
      if (c.triedBefore) impl->statusWord_ |= KvDbBlockStatus::kFileNotFound;
    }
    const KvDbObjectId id = c.multipleInsert
                                ? addReference<KvDbMInsertBlock>(block, KvDbObjectId(), {}, 1.0)
                                : addReference(block, KvDbObjectId(), {}, 1.0);
    gResolvedBlocks.clear();
    NestingDraw draw(2);
    EXPECT_TRUE(KvDbBlockReference::cast(id.openOrThrow().get())->drawWorld(&draw));
    ASSERT_EQ(gResolvedBlocks.size(), c.resolved);
    if (c.resolved) EXPECT_EQ(gResolvedBlocks[0], block);
  }
}

TEST_F(BlockDrawing, PaperOrientationWithoutViewportTurnsTheBlockBackToTheWorldXAxis) {
  const double angles[] = {0.0, 0.5, 2.0, 4.0};
  for (double angle : angles) {
    const KvGeMatrix3d insertion = KvGeMatrix3d::translationMatrix({5, 6, 0}) *
                                   KvGeMatrix3d::rotationMatrix(angle, KvGeVector3d(0, 0, 1));
    const KvGeMatrix3d turned = kvdbPaperOrientationMatrix(nullptr, insertion) * insertion;
    const KvGeVector3d x = KvGeMatrix3d::transformVector(turned, KvGeVector3d(1, 0, 0));
    EXPECT_NEAR(x.x, 1.0, 1e-9) << angle;
    EXPECT_NEAR(x.y, 0.0, 1e-9) << angle;
    // The insertion point stays where it is.
    expectPoint(turned * KvGePoint3d::kOrigin, {5, 6, 0});
  }
}

}  // namespace

}  // namespace kvdbblockdrawingtest
