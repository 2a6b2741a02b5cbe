// What a layout does when it becomes current: the header follows it, a paper layout gets its
// overall viewport and a paper size, and the TILEMODE notifications a switch owed go out when the
// layout is closed.
#include <cmath>

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbSheetViewport.h"
#include "KvDbTileMode.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvGePoint2d.h"
#include "KvRaise.h"

namespace {

constexpr double kZeroTolerance = 1e-10;
// The overall viewport is a little larger than the sheet's limits, so that its frame stays
// outside the paper.
constexpr double kOverallViewportGrowth = 1.058;

struct DefaultPaper {
  double width, height;
  double left, bottom, right, top;
  const KvChar* mediaName;
  KvGePoint2d limMin, limMax;
};

// Millimetres, as every page-setup length. The imperial right and top margins are 6.35001.
constexpr DefaultPaper kMetricPaper{210.0, 297.0, 7.5, 20.0, 7.5, 20.0,
                                    u"ISO_A4_(210.00_x_297.00_MM)", KvGePoint2d(-20.0, -7.5),
                                    KvGePoint2d(277.0, 202.5)};
constexpr DefaultPaper kImperialPaper{215.9, 279.4, 6.35, 6.35, 6.35001, 6.35001,
                                      u"Letter_(8.50_x_11.00_Inches)", KvGePoint2d(-0.25, -0.25),
                                      KvGePoint2d(10.75, 8.25)};

bool isZero(double value) { return std::fabs(value) <= kZeroTolerance; }

// The viewport entity's class lives in the entities library: where it is not loaded, stand-ins
// for viewports are passed over and no viewport is made.
KvDbSheetViewport* sheetViewport(KvDbObject* object) { return kvdbQuerySheetViewport(object); }

// Model space shows the viewport table's "*Active" record, made when missing, whose UCS becomes
// the drawing's.
void activateModel(KvDbDatabase* database) {
  const KvDbObjectId tableId = database->viewportTableId();
  if (tableId.isNull()) return;
  const KvSmartPtr<KvDbViewportTable> table =
      KvSmartPtr<KvDbViewportTable>::fromObject(tableId.openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId activeId = table->activeViewportId();
  KvSmartPtr<KvDbViewportTableRecord> active;
  if (activeId.isNull()) {
    table->upgradeToWrite();
    active = KvDbViewportTableRecord::createInstance();
    active->putName(KvString(u"*Active"));
    table->addRecord(active.get());
  } else {
    active = KvSmartPtr<KvDbViewportTableRecord>::fromObject(
        activeId.openOrThrow(KvDb::openForReading).get());
  }
  KvDbViewportTableRecord::applyUcsToDrawing(active.get(), true);
}

// A paper layout without viewports gets its overall viewport: on layer "0" with the database's
// defaults, sized from the paper.
KvDbObjectPtr makeOverallViewport(KvDbDatabase* database, KvDbLayout* layout) {
  KvRxClass* viewportClass = kvdbBuiltinClass(KvDbBuiltinType::kViewport);
  if (!viewportClass) {
    KvDbLayout::applyDefaultPaper(layout, database);
    return KvDbObjectPtr();
  }
  const KvSmartPtr<KvDbEntity> viewport = KvSmartPtr<KvDbEntity>::fromObject(
      viewportClass->newInstance().get());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      layout->spaceBlockId().openOrThrow(KvDb::openForWriting).get());
  block->addEntity(viewport.get());
  viewport->applyDatabaseDefaults(database);
  viewport->setLayerByName(KvString(u"0"));
  if (!KvDbLayout::applyDefaultPaper(layout, database)) {
    // A layout that has its paper already brings its own limits: the header's belong to the
    // layout left, and the next switch would store them over this layout's.
    const KvDbLayoutImpl* impl = layout->layoutImpl();
    database->assignPLIMMIN(impl->limMin);
    database->assignPLIMMAX(impl->limMax);
  }
  KvDbLayout::sizeOverallViewport(layout, database, viewport.get());
  return KvDbObjectPtr(viewport.get());
}

void activatePaper(KvDbDatabase* database, KvDbLayout* layout) {
  KvDbLayoutImpl* impl = layout->layoutImpl();
  database->assignPSLTSCALE((impl->layoutControlFlags & KvDbLayoutControlFlags::kPsltscale) != 0);
  database->assignPLIMCHECK((impl->layoutControlFlags & KvDbLayoutControlFlags::kLimCheck) != 0);
  database->assignPINSBASE(impl->insertionBase);

  impl->syncViewportLists();
  const KvArray<KvDbObjectId> viewports = layout->viewportIdArray();
  KvDbObjectPtr overall;
  if (!viewports.isEmpty() || database->isBeingUndone()) {
    if (!viewports.isEmpty()) overall = viewports[0].openOrThrow(KvDb::openForReading);
    const bool madePaper = KvDbLayout::applyDefaultPaper(layout, database);
    if (!madePaper) {
      database->assignPLIMMIN(impl->limMin);
      database->assignPLIMMAX(impl->limMax);
    } else if (overall) {
      // The default paper lies a quarter turn round, so the plot origin's x runs along the
      // sheet's y and its y along the sheet's x: the limits become the paper's corners as the
      // sheet is drawn.
      database->assignPLIMMIN(KvGePoint2d(impl->limMin.x - impl->plotOrigin.y,
                                          impl->limMin.y - impl->plotOrigin.x));
      database->assignPLIMMAX(KvGePoint2d(impl->limMax.x - impl->plotOrigin.y,
                                          impl->limMax.y - impl->plotOrigin.x));
    }
  } else {
    overall = makeOverallViewport(database, layout);
  }
  database->assignPEXTMIN(impl->extMin);
  database->assignPEXTMAX(impl->extMax);
  if (KvDbSheetViewport* sheet = overall ? sheetViewport(overall.get()) : nullptr)
    sheet->applyAsOverallViewport();

  // The lists may have grown by the viewport just made.
  impl->syncViewportLists();
  if (layout->viewportIdArray().length() < 2) return;
  const KvDbObjectIteratorPtr active = layout->newActivationIterator();
  active->start();
  if (active->done()) return;
  const KvDbObjectPtr viewport = active->objectId().openOrThrow(KvDb::openForReading);
  if (KvDbSheetViewport* sheet = sheetViewport(viewport.get())) sheet->applyAsActiveViewport(true);
}

}  // namespace

void KvDbLayoutImpl::activate(KvDbLayout* self) {
  KvDbDatabase* database = database_;
  if (!database) kvThrowError(eNoDatabase);
  if (isModelLayout())
    activateModel(database);
  else
    activatePaper(database, self);
}

bool KvDbLayout::applyDefaultPaper(KvDbLayout* layout, KvDbDatabase* database) {
  KvDbLayoutImpl* impl = layout->layoutImpl();
  if (!isZero(impl->paperHeight) && !isZero(impl->paperWidth)) return false;
  if (!layout->isOpenForWrite()) layout->upgradeToWrite();
  layout->requireOpenForWrite();
  const bool metric = database->fetchMEASUREMENT() == 1;
  const DefaultPaper& paper = metric ? kMetricPaper : kImperialPaper;
  impl->plotType = KvDbPlotSettings::kLayout;
  impl->plotRotation = 1;
  impl->deviceName = KvString(kvdbNoneDeviceName);
  if (metric) impl->paperUnits = 1;
  impl->paperWidth = paper.width;
  impl->paperHeight = paper.height;
  impl->leftMargin = paper.left;
  impl->bottomMargin = paper.bottom;
  impl->rightMargin = paper.right;
  impl->topMargin = paper.top;
  impl->mediaName = KvString(paper.mediaName);
  database->assignPLIMMIN(paper.limMin);
  database->assignPLIMMAX(paper.limMax);
  return true;
}

void KvDbLayout::sizeOverallViewport(KvDbLayout* layout, KvDbDatabase* database,
                                     KvDbObject* viewport) {
  const KvGePoint2d limMin = database->fetchPLIMMIN();
  const KvGePoint2d limMax = database->fetchPLIMMAX();
  double w = limMax.x - limMin.x;
  double h = limMax.y - limMin.y;
  if (isZero(w) || isZero(h)) {
    const KvDbLayoutImpl* impl = layout->layoutImpl();
    w = impl->paperWidth;
    h = impl->paperHeight;
  }
  KvDbSheetViewport* sheet = kvdbSheetViewportOf(viewport);
  const KvGePoint3d centre(limMin.x + w / 2.0, limMin.y + h / 2.0, 0.0);
  sheet->putCenterPoint(centre);
  sheet->putViewCenter(KvGePoint2d(centre.x, centre.y));
  sheet->putWidth(w * kOverallViewportGrowth);
  sheet->putHeight(h * kOverallViewportGrowth);
  sheet->putViewHeight(h * kOverallViewportGrowth);
  viewport->downgradeToRead();
}

void KvDbLayout::beforeClose() {
  KvDbPlotSettings::beforeClose();
  KvDbLayoutImpl* impl = layoutImpl();
  if ((impl->runtimeFlags & KvDbLayoutRuntimeFlags::kTileModeChangePending) == 0) return;
  impl->runtimeFlags = int16_t(impl->runtimeFlags & ~KvDbLayoutRuntimeFlags::kTileModeChangePending);
  if (KvDbDatabase* database = impl->database_) kvdbAnnounceTileModeChanged(database);
}
