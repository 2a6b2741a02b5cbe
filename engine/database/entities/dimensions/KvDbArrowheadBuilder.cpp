#include "KvDbArrowheadBuilder.h"

#include <algorithm>

#include "KvDbArc.h"
#include "KvDbBlockTable.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbEntity.h"
#include "KvDbKeyOrder.h"
#include "KvDbLine.h"
#include "KvDb2dPolyline.h"
#include "KvDbPolyline.h"
#include "KvDbSolid.h"
#include "KvError.h"
#include "KvGePoint3d.h"

namespace {

// ByBlock colour index and lineweight.
constexpr int16_t kColorByBlock = 0;
constexpr int32_t kLineWeightByBlock = -2;

// The standard's own values, kept as written (not 1/6, tan 15 degrees or 1/sqrt 3): blocks made
// here match the blocks other programs made from the same numbers.
constexpr double kClosedHalfWidth = 0.166667;
constexpr double kOpen30HalfWidth = 0.267949;
constexpr double kDatumHalfWidth = 0.57735;

constexpr double kIntegralRadius = 0.4541666700000001;
constexpr double kIntegralCenterX = 0.444888;
constexpr double kIntegralCenterY = 0.091335;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

struct Arrowhead {
  const KvChar* blockName;
  void (KvArrowheadBlockBuilder::*add)();  // null: the block stays empty
};

// Matched in this order; the first match wins.
const Arrowhead kArrowheads[] = {
    {u"_None", nullptr},
    {u"_Closed", &KvArrowheadBlockBuilder::addClosed},
    {u"_Dot", &KvArrowheadBlockBuilder::addDot},
    {u"_ClosedBlank", &KvArrowheadBlockBuilder::addClosedBlank},
    {u"_Oblique", &KvArrowheadBlockBuilder::addOblique},
    {u"_ArchTick", &KvArrowheadBlockBuilder::addArchTick},
    {u"_Open", &KvArrowheadBlockBuilder::addOpen},
    {u"_Origin", &KvArrowheadBlockBuilder::addOrigin},
    {u"_Origin2", &KvArrowheadBlockBuilder::addOrigin2},
    {u"_Open90", &KvArrowheadBlockBuilder::addOpen90},
    {u"_Open30", &KvArrowheadBlockBuilder::addOpen30},
    {u"_DotBlank", &KvArrowheadBlockBuilder::addDotBlank},
    {u"_DotSmall", &KvArrowheadBlockBuilder::addDotSmall},
    {u"_BoxFilled", &KvArrowheadBlockBuilder::addBoxFilled},
    {u"_BoxBlank", &KvArrowheadBlockBuilder::addBoxBlank},
    {u"_DatumFilled", &KvArrowheadBlockBuilder::addDatumFilled},
    {u"_DatumBlank", &KvArrowheadBlockBuilder::addDatumBlank},
    {u"_Integral", &KvArrowheadBlockBuilder::addIntegral},
    {u"_Small", &KvArrowheadBlockBuilder::addSmall},
};

bool accepts(const Arrowhead& arrowhead, const KvString& name) {
  const KvString blockName(arrowhead.blockName);
  return kvdbCompareKeys(name, blockName) == 0 ||
         kvdbCompareKeys(name, blockName.substring(1)) == 0;
}

}  // namespace

KvDbObjectId kvdbBuildStandardArrowheadBlock(KvDbDatabase* database, const KvChar* name) {
  if (!database) kvThrowError(eNoDatabase);
  if (!name) return KvDbObjectId();
  KvArrowheadBlockBuilder builder(database);
  return builder.buildByName(KvString(name));
}

KvArrowheadBlockBuilder::KvArrowheadBlockBuilder(KvDbDatabase* database)
    : database_(database), byBlockLinetype_(database->byBlockLinetypeId()) {}

KvDbObjectId KvArrowheadBlockBuilder::buildByName(const KvString& name) {
  for (const Arrowhead& arrowhead : kArrowheads) {
    if (!accepts(arrowhead, name)) continue;
    createBlockRecord(KvString(arrowhead.blockName));
    if (arrowhead.add) (this->*arrowhead.add)();
    return blockRecord_->id();
  }
  return KvDbObjectId();
}

void KvArrowheadBlockBuilder::createBlockRecord(const KvString& blockName) {
  const KvDbBlockTablePtr table = KvDbBlockTablePtr::fromObject(
      database_->blockTableId().openOrThrow(KvDb::openForWriting).get());
  blockRecord_ = KvDbBlockTableRecord::createInstance();
  blockRecord_->putName(blockName);
  table->addRecord(blockRecord_.get());
  blockRecord_->openBlockBegin(KvDb::openForWriting);
  blockRecord_->openBlockEnd(KvDb::openForWriting);
}

// --- entities -----------------------------------------------------------------------------------

void KvArrowheadBlockBuilder::append(KvDbEntity* entity, bool byBlockLineweight) {
  if (byBlockLineweight) entity->putLineWeight(kLineWeightByBlock, true);
  entity->putLinetypeId(byBlockLinetype_, true);
  entity->putColorIndex(kColorByBlock, true);
  blockRecord_->addEntity(entity);
}

void KvArrowheadBlockBuilder::addLine(const KvGePoint3d& from, const KvGePoint3d& to) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(from);
  line->putEndPoint(to);
  append(line.get(), true);
}

void KvArrowheadBlockBuilder::addCircle(const KvGePoint3d& center, double radius) {
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter(center);
  circle->putRadius(radius);
  append(circle.get(), true);
}

void KvArrowheadBlockBuilder::addArc(const KvGePoint3d& center, double radius, double startAngle,
                                     double endAngle) {
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putCenter(center);
  arc->putRadius(radius);
  arc->putStartAngle(startAngle);
  arc->putEndAngle(endAngle);
  append(arc.get(), true);
}

void KvArrowheadBlockBuilder::addSolid(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                       const KvGePoint3d& p2, const KvGePoint3d& p3) {
  const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
  solid->putPointAt(0, p0);
  solid->putPointAt(1, p1);
  solid->putPointAt(2, p2);
  solid->putPointAt(3, p3);
  // Filled shapes keep the lineweight a new entity has.
  append(solid.get(), false);
}

void KvArrowheadBlockBuilder::addTracedPolyline(const KvGePoint2d& first, const KvGePoint2d& second,
                                                double bulge, double width, bool closed) {
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  polyline->insertVertex(0, first, bulge, -1.0, -1.0, 0);
  polyline->insertVertex(1, second, bulge, -1.0, -1.0, 0);
  polyline->putConstantWidth(width);
  polyline->putClosed(closed);
  // A read converts the drawing to the current version: its origin is the version it was read
  // from, or the one it says it is in while it is being read.
  const KvDb::DwgVersion origin =
      std::min(database_->fileVersion(), kvdbLoadedFileVersion(database_));
  if (origin > KvDb::kDwgAC1009) {
    append(polyline.get(), false);
    return;
  }
  // A drawing of Release 12 or older keeps the form its files hold: a 2D polyline with the same
  // vertices, bulges and width, which its DWG and its DXF both carry as they are.
  polyline->putLinetypeId(byBlockLinetype_, true);
  polyline->putColorIndex(kColorByBlock, true);
  const KvSmartPtr<KvDb2dPolyline> heavy = KvDb2dPolyline::createInstance();
  const KvResult converted = polyline->convertToPolyline2d(heavy.get(), false);
  if (converted != eOk) kvThrowError(converted);
  append(heavy.get(), false);
}

// --- the arrowheads -----------------------------------------------------------------------------

void KvArrowheadBlockBuilder::addClosed() {
  addClosedBlank();
  addLine(pt(0, 0), pt(-1, 0));
}

// A circle of radius 0.25 traced with width 0.5, and a tail from its edge.
void KvArrowheadBlockBuilder::addDot() {
  addTracedPolyline(KvGePoint2d(-0.25, 0.0), KvGePoint2d(0.25, 0.0), 1.0, 0.5, true);
  addLine(pt(-0.5, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addClosedBlank() {
  addLine(pt(-1, kClosedHalfWidth), pt(0, 0));
  addLine(pt(0, 0), pt(-1, -kClosedHalfWidth));
  addLine(pt(-1, kClosedHalfWidth), pt(-1, -kClosedHalfWidth));
}

void KvArrowheadBlockBuilder::addOblique() { addLine(pt(-0.5, -0.5), pt(0.5, 0.5)); }

// An open two-vertex polyline of width 0.15 from (-0.5, -0.5) to (0.5, 0.5).
void KvArrowheadBlockBuilder::addArchTick() {
  addTracedPolyline(KvGePoint2d(-0.5, -0.5), KvGePoint2d(0.5, 0.5), 0.0, 0.15, false);
}

void KvArrowheadBlockBuilder::addOpen() {
  addLine(pt(-1, kClosedHalfWidth), pt(0, 0));
  addLine(pt(-1, -kClosedHalfWidth), pt(0, 0));
  addLine(pt(0, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addOrigin() {
  addCircle(pt(0, 0), 0.5);
  addLine(pt(0, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addOrigin2() {
  addCircle(pt(0, 0), 0.5);
  addCircle(pt(0, 0), 0.25);
  addLine(pt(-0.5, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addOpen90() {
  addLine(pt(-0.5, 0.5), pt(0, 0));
  addLine(pt(0, 0), pt(-0.5, -0.5));
  addLine(pt(0, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addOpen30() {
  addLine(pt(-1, kOpen30HalfWidth), pt(0, 0));
  addLine(pt(0, 0), pt(-1, -kOpen30HalfWidth));
  addLine(pt(0, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addDotBlank() {
  addCircle(pt(0, 0), 0.5);
  addLine(pt(-0.5, 0), pt(-1, 0));
}

// A circle of radius 0.0625 traced with width 0.5.
void KvArrowheadBlockBuilder::addDotSmall() {
  addTracedPolyline(KvGePoint2d(-0.0625, 0.0), KvGePoint2d(0.0625, 0.0), 1.0, 0.5, true);
}

void KvArrowheadBlockBuilder::addBoxFilled() {
  addSolid(pt(-0.5, 0.5), pt(0.5, 0.5), pt(-0.5, -0.5), pt(0.5, -0.5));
  addLine(pt(-0.5, 0), pt(-1, 0));
}

void KvArrowheadBlockBuilder::addBoxBlank() {
  addLine(pt(-0.5, -0.5), pt(0.5, -0.5));
  addLine(pt(0.5, -0.5), pt(0.5, 0.5));
  addLine(pt(0.5, 0.5), pt(-0.5, 0.5));
  addLine(pt(-0.5, 0.5), pt(-0.5, -0.5));
  addLine(pt(-0.5, 0), pt(-1, 0));
}

// A triangle: the last two corners of the solid coincide.
void KvArrowheadBlockBuilder::addDatumFilled() {
  addSolid(pt(0, kDatumHalfWidth), pt(-1, 0), pt(0, -kDatumHalfWidth), pt(0, -kDatumHalfWidth));
}

void KvArrowheadBlockBuilder::addDatumBlank() {
  addLine(pt(0, kDatumHalfWidth), pt(-1, 0));
  addLine(pt(-1, 0), pt(0, -kDatumHalfWidth));
  addLine(pt(0, -kDatumHalfWidth), pt(0, kDatumHalfWidth));
}

// Two arcs, point-symmetric about the origin, spanning 102 to 168 and 282 to 348 degrees.
void KvArrowheadBlockBuilder::addIntegral() {
  addArc(pt(kIntegralCenterX, -kIntegralCenterY), kIntegralRadius, 1.780235837034216,
         2.9321531433504737);
  addArc(pt(-kIntegralCenterX, kIntegralCenterY), kIntegralRadius, 4.921828490624009,
         6.073745796940266);
}

void KvArrowheadBlockBuilder::addSmall() { addCircle(pt(0, 0), 0.25); }
