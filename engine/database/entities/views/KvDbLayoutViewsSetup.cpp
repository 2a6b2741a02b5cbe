#include "KvDbLayoutViewsSetup.h"

#include "KvAveModule.h"
#include "KvDbBuiltinClassTable.h"

#include <cmath>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayout.h"
#include "KvDbLayoutViews.h"
#include "KvDbObjectIterator.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbSheetViewport.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvGeExtents2d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGsInterfaces.h"
#include "KvGsLayoutHelper.h"
#include "KvGsLayoutHelperImpl.h"
#include "KvRxDynamicLinker.h"

// --- views of a layout on a device -------------------------------------------------------------

namespace {

constexpr double kZeroSize = 1e-10;

KvGiContextForDbDatabase* layoutContextOf(KvGiContext* context) {
  auto* own = dynamic_cast<KvGiContextForDbDatabase*>(context);
  if (!own) {
    const KvRxClass* c = context ? context->dynamicClass() : nullptr;
    throw KvError(KvRxObjectImpl<KvError_NotThatKindOfClassContext>::createObject(
        c ? c->className() : KvString(u"uninitialized class"),
        KvString(u"KvGiContextForDbDatabase")));
  }
  if (!own->database()) throw KvError(eNoDatabase);
  return own;
}

KvSmartPtr<KvDbLayout> openLayoutOrThrow(KvDbObjectId id) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow();
  return KvDbLayout::cast(object.get());
}

// A viewport gets a view only while its view and its frame have a size.
bool hasSize(KvDbObject* viewport) {
  const KvDbSheetViewport* sheet = kvdbQuerySheetViewport(viewport);
  const KvSmartPtr<KvAbstractViewPE> pe = KvAbstractViewPE::query(viewport);
  return sheet && pe && std::fabs(pe->fetchFieldHeight(viewport)) > kZeroSize &&
         std::fabs(sheet->fetchWidth()) > kZeroSize && std::fabs(sheet->fetchHeight()) > kZeroSize;
}

// The overall viewport of a paper layout that has none: on the sheet with the database's
// defaults, sized for the drawing's measurement and fitted to the extents.
KvDbObjectId makeOverallViewport(KvDbDatabase* database, const KvDbLayout* layout) {
  KvRxClass* viewportClass = kvdbBuiltinClass(KvDbBuiltinType::kViewport);
  if (!viewportClass) throw KvError(eNotInitializedYet);
  const KvSmartPtr<KvDbEntity> viewport =
      KvSmartPtr<KvDbEntity>::fromObject(viewportClass->newInstance().get());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      layout->spaceBlockId().openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId id = block->addEntity(viewport.get());
  viewport->applyDatabaseDefaults(database);
  KvDbSheetViewport* sheet = kvdbSheetViewportOf(viewport.get());
  const bool metric = database->fetchMEASUREMENT() != 0;
  sheet->putWidth(metric ? 205.6 : 8.4);
  sheet->putHeight(metric ? 156.0 : 6.4);
  sheet->putViewHeight(sheet->fetchHeight());
  kvdbFitViewToExtents(viewport.get());
  return id;
}

}  // namespace

KvRxObjectPtr kvdbRenderEnvironmentIterator(KvDbDatabase* database) {
  // A render module would list its lights and backgrounds; none ships with this program.
  return kvdbAveRenderEnvironment(database);
}

KvSmartPtr<KvGsModelLayoutHelper> kvdbSetupModelLayoutViews(KvGsDevice* device,
                                                            KvGiContext* context) {
  if (!device) throw KvError(eNullObjectPointer);
  KvGiContextForDbDatabase* ctx = layoutContextOf(context);
  KvDbDatabase* database = ctx->database();
  device->assignUserContext(context);
  const KvSmartPtr<KvDbBlockTableRecord> modelSpace = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      database->modelSpaceBlockId().openOrThrow().get());
  const KvDbObjectId layoutId = modelSpace->owningLayoutId();
  const KvSmartPtr<KvDbLayout> layout = openLayoutOrThrow(layoutId);
  const KvSmartPtr<KvGsModelLayoutHelper> helper = kvgsCreateModelLayoutHelper(device, layoutId);
  KvGsModel* model = helper->layoutGsModel();
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::fromObject(database->viewportTableId().openOrThrow().get());
  const bool plot = ctx->plotGenerationMode();
  bool lineweights = false;
  KvArray<uint8_t> pixels;
  if (!plot) {
    lineweights = database->fetchLWDISPLAY();
    kvdbBuildLineweightPixelTable(
        pixels, database->hostServices() ? database->hostServices()->fetchLWDISPSCALE() : 0.55);
  }
  const KvRxObjectPtr environment = kvdbRenderEnvironmentIterator(database);
  // Asked for its module's sake only: the views of this system ignore a render environment, so
  // none is handed to them.
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (!record || record->fetchName().compareIgnoringCase(u"*Active") != 0) continue;
    KvGsClientViewInfo info;
    ctx->prepareViewInfo(record->id().stub(), info);
    const KvSmartPtr<KvGsView> view = device->makeView(&info);
    if (!view) throw KvError(eNullPtr);
    helper->appendView(view.get());
    kvgsPutViewFrom(view.get(), record.get());
    view->addDrawable(modelSpace.get(), model);
    if (lineweights)
      view->assignLineweightPixels(pixels.length(), pixels.data());
    else
      view->assignLineweightToDcScale(0.0);
    view->showBorder(false);
    if (plot) {
      view->assignViewportCorners(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
      break;
    }
  }
  layout->ensureSunAndCameras();
  helper->activateViewportById(layout->mainViewportId());
  if (auto* impl = dynamic_cast<KvGsModelLayoutHelperImpl*>(helper.get())) impl->startTracking();
  return helper;
}

KvSmartPtr<KvGsPaperLayoutHelper> kvdbSetupPaperLayoutViews(KvGsDevice* device,
                                                            KvDbObjectId layoutId,
                                                            KvGiContext* context) {
  if (!device) throw KvError(eNullObjectPointer);
  KvGiContextForDbDatabase* ctx = layoutContextOf(context);
  KvDbDatabase* database = ctx->database();
  device->assignUserContext(context);
  const KvSmartPtr<KvGsPaperLayoutHelper> helper = kvgsCreatePaperLayoutHelper(device, layoutId);
  auto* impl = dynamic_cast<KvGsPaperLayoutHelperImpl*>(helper.get());
  KvGsModel* model = helper->layoutGsModel();
  KvSmartPtr<KvDbLayout> layout = openLayoutOrThrow(layoutId);
  KvDbObjectId overallId = layout->paperViewportId();
  if (!database->isBeingUndone()) {
    if (overallId.isNull() || overallId.objectErased()) overallId = makeOverallViewport(database, layout.get());
    if (KvDbLayout::applyDefaultPaper(layout.get(), database)) {
      auto* validator = dynamic_cast<KvDbPlotSettingsValidator*>(
          database->hostServices() ? database->hostServices()->plotSettingsValidator() : nullptr);
      if (validator) {
        layout->upgradeToWrite();
        validator->changeStandardScaleType(layout.get(), 0);
        validator->changePlotType(layout.get(), 1);
        KvGeExtents2d box;
        KvDbLayout::paperCorners(layout.get(), box);
        database->assignPLIMMIN(box.minPoint);
        database->assignPLIMMAX(box.maxPoint);
      }
    }
  }
  layout->ensureSunAndCameras();
  const KvSmartPtr<KvDbObject> overall = overallId.openOrThrow(KvDb::openForReading, true);
  kvdbSheetViewportOf(overall.get());
  KvGsClientViewInfo info;
  ctx->prepareViewInfo(overallId.stub(), info);
  info.viewportFlags |= 0x2;
  const KvSmartPtr<KvGsView> paper = helper->makeView(&info);
  if (!paper) throw KvError(eNullPtr);
  helper->appendView(paper.get());
  helper->assignPaperView(paper.get());
  helper->refreshViewFromViewport(paper.get(), overall.get());
  paper->addDrawable(layout.get(), model);
  const KvSmartPtr<KvDbObject> block = layout->spaceBlockId().openOrThrow();
  paper->addDrawable(block.get(), model);
  KvDbObjectIteratorPtr it = layout->newActivationIterator();
  if (it) it->start();
  for (; it && !it->done(); it->step()) {
    const KvDbObjectId id = it->objectId();
    if (id == overallId) continue;
    const KvSmartPtr<KvDbObject> viewport = id.open();
    if (!viewport || !hasSize(viewport.get())) continue;
    const KvSmartPtr<KvGsView> view = helper->appendViewport(viewport.get());
    if (!kvdbQuerySheetViewport(viewport.get())->isDisplayed() && view->isViewVisible())
      view->hideView();
  }
  helper->activateViewportById(layout->mainViewportId());
  if (impl) impl->startTracking();
  return helper;
}

KvSmartPtr<KvGsLayoutHelper> kvdbSetupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                                  KvGiContext* context) {
  KvGiContextForDbDatabase* ctx = layoutContextOf(context);
  const KvSmartPtr<KvDbLayout> layout = openLayoutOrThrow(layoutId);
  if (layout->spaceBlockId() == ctx->database()->modelSpaceBlockId())
    return KvSmartPtr<KvGsLayoutHelper>(kvdbSetupModelLayoutViews(device, context).get());
  return KvSmartPtr<KvGsLayoutHelper>(kvdbSetupPaperLayoutViews(device, layoutId, context).get());
}

KvSmartPtr<KvGsLayoutHelper> kvdbSetupActiveLayoutViews(KvGsDevice* device, KvGiContext* context) {
  KvGiContextForDbDatabase* ctx = layoutContextOf(context);
  KvDbDatabase* database = ctx->database();
  if (database->fetchTILEMODE())
    return KvSmartPtr<KvGsLayoutHelper>(kvdbSetupModelLayoutViews(device, context).get());
  const KvSmartPtr<KvDbObject> block = database->paperSpaceBlockId().open();
  if (const auto* record = dynamic_cast<const KvDbBlockTableRecord*>(block.get()))
    return KvSmartPtr<KvGsLayoutHelper>(
        kvdbSetupPaperLayoutViews(device, record->owningLayoutId(), context).get());
  return KvSmartPtr<KvGsLayoutHelper>(KvGsLayoutHelper::cast(device).get());
}
