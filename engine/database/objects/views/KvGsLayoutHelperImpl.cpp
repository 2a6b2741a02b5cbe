#include "KvGsLayoutHelperImpl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbGeoData.h"
#include "KvDbGeoDataDrawables.h"
#include "KvDbGsLinkReactor.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayout.h"
#include "KvDbLayoutViews.h"
#include "KvDbObject.h"
#include "KvDbObjectIterator.h"
#include "KvDbSheetViewport.h"
#include "KvDbViewportTable.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiRasterImage.h"
#include "KvRxDictionary.h"
#include "KvGsFiler.h"
#include "KvGsModelCache.h"
#include "KvGsViewVisibility.h"
#include "KvRaise.h"
#include "ClippingBoundaryBuilder.h"

namespace {

constexpr double kZero = 1e-10;
constexpr int32_t kStateSection = 1;

[[noreturn]] void raiseNotThatKind(const KvRxObject* object, const char16_t* wanted) {
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  throw KvError(KvRxObjectImpl<KvError_NotThatKindOfClassContext>::createObject(
      c ? c->className() : KvString(u"uninitialized class"), KvString(wanted)));
}

KvGiContextForDbDatabase* dbContextOf(KvGiContext* context) {
  if (!context) return nullptr;
  auto* own = dynamic_cast<KvGiContextForDbDatabase*>(context);
  if (!own) raiseNotThatKind(context, u"KvGiContextForDbDatabase");
  return own;
}

KvSmartPtr<KvGiDrawable> openDrawableForModel(KvDbStub* id) {
  const KvSmartPtr<KvDbObject> object = KvDbObjectId(id).open();
  return KvSmartPtr<KvGiDrawable>(object.get());
}

KvSmartPtr<KvDbLayout> openLayout(KvDbObjectId id) {
  const KvSmartPtr<KvDbObject> object = id.open();
  if (!object) return {};
  KvSmartPtr<KvDbLayout> layout = KvDbLayout::query(object.get());
  if (!layout) raiseNotThatKind(object.get(), u"AcDbLayout");
  return layout;
}

const KvAbstractViewPE* viewProtocolOf(const KvRxObject* object) {
  const KvSmartPtr<KvAbstractViewPE> pe = KvAbstractViewPE::query(object);
  if (!pe) raiseNotThatKind(object, u"KvAbstractViewPE");
  // Protocol extensions are static objects: the pointer outlives the smart pointer.
  return pe.get();
}

const KvDbAbstractViewportData* viewportProtocolOf(const KvRxObject* object) {
  const KvSmartPtr<KvDbAbstractViewportData> pe = KvDbAbstractViewportData::query(object);
  if (!pe) raiseNotThatKind(object, u"KvDbAbstractViewportData");
  return pe.get();
}

KvGsViewVisibility* visibilityOf(KvGsView* view) { return dynamic_cast<KvGsViewVisibility*>(view); }

// The Gs view of a database object bound to a viewport, binding through the viewport protocol.
void bindObjectToView(KvDbObject* object, KvGsView* view) {
  viewportProtocolOf(object)->putGsView(object, visibilityOf(view));
}

KvGePoint3d onDevice(const KvGeMatrix3d& m, const KvGePoint3d& p) {
  KvGePoint3d q = p;
  q.applyMatrix(m);
  return q;
}

}  // namespace

// --- free functions --------------------------------------------------------------------------

void kvgsPutViewFrom(KvGsView* view, const KvRxObject* source) {
  if (!view || !source) throw KvError(eNullPtr);
  // A view that answers the view protocol (the root services give the graphics system's views
  // theirs) takes the whole view: rendering options, camera, lens, corners, clipping and
  // elevation. Without it the view gets the camera, lens and clipping.
  if (const KvSmartPtr<KvAbstractViewPE> own = KvAbstractViewPE::query(view)) {
    own->putViewFrom(view, source);
    return;
  }
  const KvAbstractViewPE* pe = viewProtocolOf(source);
  const KvGePoint3d target = pe->fetchViewTarget(source);
  view->placeCamera(target + pe->fetchViewDirection(source), target,
                    pe->fetchViewUpVector(source), pe->fetchFieldWidth(source),
                    pe->fetchFieldHeight(source), pe->fetchPerspective(source) ? 1 : 0);
  view->assignLensLength(pe->fetchLensLength(source));
  view->enableFrontClip(pe->fetchFrontClipOn(source));
  view->assignFrontClip(pe->fetchFrontClipDistance(source));
  view->enableBackClip(pe->fetchBackClipOn(source));
  view->assignBackClip(pe->fetchBackClipDistance(source));
}

double kvgsLineweightToDeviceScale(const KvGsView* view, const KvDbDatabase* database,
                                   const KvDbObject* layoutObject, bool plotGeneration) {
  if (!view || !database) throw KvError(eNullPtr);
  const KvGeMatrix3d m = view->worldToDeviceMatrix();
  const bool rotated = std::fabs(m.entry[0][1]) > kZero;
  double s = 0.01 * (rotated ? std::max(m.entry[1][0], m.entry[0][1])
                             : std::max(m.entry[0][0], m.entry[1][1]));
  if (database->fetchMEASUREMENT() == 0) s /= 25.4;
  const KvDbLayout* layout = dynamic_cast<const KvDbLayout*>(layoutObject);
  if (!layout) return s;
  if (plotGeneration && !layout->fetchLineweightsPlotted()) return 0.0;
  double k = 0;
  if (layout->fetchStandardScaleUsed()) {
    k = layout->fetchStandardScale();
  } else {
    double numerator = 0, denominator = 0;
    layout->fetchCustomScale(numerator, denominator);
    k = denominator != 0 ? numerator / denominator : 0;
  }
  if (std::fabs(k) <= kZero) k = 1;
  if (k < -kZero) k = -k;
  const KvGePoint3d a = onDevice(m, KvGePoint3d(0, 0, 0));
  const KvGePoint3d b = onDevice(m, KvGePoint3d(0, 1 / k, 0));
  double d = 0.01 * (rotated ? std::fabs(b.x - a.x) : std::fabs(b.y - a.y));
  if (layout->fetchPaperUnits() == 0) d /= 25.4;
  if (plotGeneration && std::fabs(d) > kZero && layout->fetchLineweightsScaled()) return k * d;
  return d;
}

// --- internal part ---------------------------------------------------------------------------

KvGsLayoutHelperInt::~KvGsLayoutHelperInt() {
  if (database) {
    database->removeReactor(this);
    detachDatabase();
  }
}

KvGiContextForDbDatabase* KvGsLayoutHelperInt::context() const {
  return device ? dbContextOf(device->userContext()) : nullptr;
}

void KvGsLayoutHelperInt::attachDevice(KvGsDevice* newDevice, KvDbObjectId newLayoutId) {
  if (!newDevice) throw KvError(eNullPtr);
  if (device.get() != newDevice) device = KvSmartPtr<KvGsDevice>(newDevice);
  layoutId = newLayoutId;
  KvGiContextForDbDatabase* ctx = dbContextOf(newDevice->userContext());
  if (!ctx) throw KvError(eNullPtr);
  if (database) database->removeReactor(this);
  database = ctx->database();
  if (!database) throw KvError(eNoDatabase);
  if (ctx->gsModelEnabled())
    gsModel = KvGsLayoutHelperIntCache::acquireModel(database, newDevice, ctx->plotGenerationMode(),
                                                     openDrawableForModel);
  database->addReactor(this);
}

void KvGsLayoutHelperInt::detachDatabase() {
  device = KvSmartPtr<KvGsDevice>();
  layoutId = KvDbObjectId();
  activeViewIndex = 0;
  if (gsModel && database) KvGsLayoutHelperIntCache::releaseModel(database, gsModel.get());
  database = nullptr;
  gsModel = KvSmartPtr<KvGsModel>();
  callback = nullptr;
}

bool KvGsLayoutHelperInt::isTrackingChanges() const {
  if (!device || !device->userContext()) return true;
  return !dbContextOf(device->userContext())->changeTrackingDisabled();
}

bool KvGsLayoutHelperInt::findViewIndex(const KvGsView* view, uint32_t& index) const {
  if (!device) return false;
  for (int32_t i = 0; i < device->viewCount(); ++i)
    if (device->viewByIndex(i) == view) {
      index = uint32_t(i);
      return true;
    }
  return false;
}

bool KvGsLayoutHelperInt::findViewByViewportId(KvDbObjectId viewportId, uint32_t& index) const {
  if (!device) return false;
  for (int32_t i = 0; i < device->viewCount(); ++i)
    if (KvDbObjectId(device->viewByIndex(i)->clientViewInfo().viewportObjectId) == viewportId) {
      index = uint32_t(i);
      return true;
    }
  return false;
}

void KvGsLayoutHelperInt::invalidateDevice() const {
  if (device) device->invalidateAll();
}

void KvGsLayoutHelperInt::objectAdded(const KvDbDatabase*, const KvDbObject* object) {
  if (!object) return;
  if (gsModel) {
    if (KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(database))
      cache->model()->onAdded(const_cast<KvDbObject*>(object), object->ownerObjectId().stub());
  } else {
    invalidateDevice();
  }
}

void KvGsLayoutHelperInt::objectChanged(const KvDbDatabase*, const KvDbObject* object) {
  if (!object) return;
  if (callback) callback->onObjectModified(object);
  if (gsModel) {
    if (KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(database))
      cache->model()->onModified(const_cast<KvDbObject*>(object), object->ownerObjectId().stub());
  } else {
    invalidateDevice();
  }
}

void KvGsLayoutHelperInt::eraseChanged(const KvDbObject* object, bool erased) {
  if (!object) return;
  if (!erased && callback && isTrackingChanges()) {
    KvDbObject* mutableObject = const_cast<KvDbObject*>(object);
    if (kvdbQuerySheetViewport(mutableObject)) {
      const KvSmartPtr<KvDbAbstractViewportData> pe = KvDbAbstractViewportData::query(object);
      if (pe && !pe->fetchGsView(object)) callback->onMAXACTVPChanged(database);
    }
  }
  if (!gsModel) {
    invalidateDevice();
    return;
  }
  if (KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(database)) {
    KvDbObject* o = const_cast<KvDbObject*>(object);
    if (erased)
      cache->model()->onErased(o, object->ownerObjectId().stub());
    else
      cache->model()->onUnerased(o, object->ownerObjectId().stub());
  }
}

void KvGsLayoutHelperInt::objectEraseChanged(const KvDbDatabase*, const KvDbObject* object,
                                             bool erased) {
  eraseChanged(object, erased);
}
void KvGsLayoutHelperInt::objectErasedByUndo(const KvDbDatabase*, const KvDbObject* object) {
  eraseChanged(object, true);
}
void KvGsLayoutHelperInt::objectRestoredByUndo(const KvDbDatabase*, const KvDbObject* object) {
  eraseChanged(object, false);
}

void KvGsLayoutHelperInt::changedMAXACTVP(const KvDbDatabase* db) {
  if (callback) callback->onMAXACTVPChanged(db);
  invalidateDevice();
}

void KvGsLayoutHelperInt::databaseGoingAway(const KvDbDatabase*) {
  // The database drops its reactors itself after this notification. It does not free its
  // graphics node, so the model goes back to the cache while the database is still there: the
  // last helper's release takes the cache off the database and frees it.
  detachDatabase();
}

// --- geographic drawables ----------------------------------------------------------------------

KvGsGeoMapViews::KvGsGeoMapViews()
    : marker_(KvDbGeoDataMarker::createInstance()),
      chunks2d_(KvDbGeoDataChunks::createInstance()),
      chunks_(KvDbGeoDataChunks::createInstance()),
      providers_(KvDbGeoDataProvidersString::createInstance()) {}

KvGsGeoMapViews::~KvGsGeoMapViews() = default;

void KvGsGeoMapViews::placeMarker(KvDbDatabase* database, KvGsView* activeView,
                                  KvGsModel* model) {
  if (database && database->fetchGEOMARKERVISIBILITY() != 0 && activeView)
    marker_->attachToView(activeView, model);
  else
    marker_->detachFromView();
}

bool KvGsGeoMapViews::carries(const KvGsView* view) const {
  for (const auto& entry : views_)
    if (entry.first == view) return true;
  return false;
}

void KvGsGeoMapViews::eraseFrom(KvGsView* view, bool twoD, KvGsModel* model) {
  if (twoD)
    view->eraseDrawable(chunks2d_.get(), chunks2dModel_.get());
  else
    view->eraseDrawable(chunks_.get(), model);
  view->eraseDrawable(providers_.get(), providersModel_.get());
}

void KvGsGeoMapViews::forgetView(KvGsView* view, KvGsModel* model) {
  for (auto it = views_.begin(); it != views_.end(); ++it)
    if (it->first == view) {
      eraseFrom(view, it->second, model);
      views_.erase(it);
      return;
    }
}

void KvGsGeoMapViews::removeAll(KvGsModel* model) {
  for (const auto& entry : views_) eraseFrom(entry.first, entry.second, model);
  views_.clear();
}

void KvGsGeoMapViews::removeFromDeviceViews(KvGsDevice* device, KvGsModel* model) {
  for (int32_t i = 0; device && i < device->viewCount() && !views_.empty(); ++i)
    forgetView(device->viewByIndex(i), model);
  views_.clear();
}

void KvGsGeoMapViews::placeMap(KvDbDatabase* database, KvGsDevice* helper, KvGsDevice* device,
                               KvGsModel* model, const KvGsView* excludedA,
                               const KvGsView* excludedB) {
  KvDbObjectId geoData;
  const bool shown = database && kvdbGetGeoDataId(database, geoData) == eOk &&
                     !geoData.isNull() && kvdbGeoDataChunksExtension();
  if (!shown) {
    removeAll(model);
    return;
  }
  if (!providersModel_) {
    providersModel_ = helper->makeModel();
    if (providersModel_) providersModel_->assignRenderType(2);
  }
  if (!chunks2dModel_) {
    chunks2dModel_ = helper->makeModel();
    if (chunks2dModel_) chunks2dModel_->assignRenderType(-3);
  }
  std::vector<KvGsView*> left;
  for (const auto& entry : views_) left.push_back(entry.first);
  for (int32_t i = 0; i < device->viewCount(); ++i) {
    KvGsView* view = device->viewByIndex(i);
    left.erase(std::remove(left.begin(), left.end(), view), left.end());
    if (view == excludedA || view == excludedB) {
      forgetView(view, model);
      continue;
    }
    const bool twoD = view->renderModeQuery() == 0;
    auto found = std::find_if(views_.begin(), views_.end(),
                              [view](const auto& entry) { return entry.first == view; });
    if (found == views_.end()) {
      views_.emplace_back(view, twoD);
      if (twoD)
        view->addDrawable(chunks2d_.get(), chunks2dModel_.get());
      else
        view->addDrawable(chunks_.get(), model);
      view->addDrawable(providers_.get(), providersModel_.get());
    } else if (found->second != twoD) {
      if (found->second) {
        view->eraseDrawable(chunks2d_.get(), chunks2dModel_.get());
        view->addDrawable(chunks_.get(), model);
      } else {
        view->eraseDrawable(chunks_.get(), model);
        view->addDrawable(chunks2d_.get(), chunks2dModel_.get());
      }
      found->second = twoD;
    }
  }
  // Views that left the device without the helper's knowing are only forgotten: they may be
  // gone, so nothing is asked of them.
  for (KvGsView* view : left)
    views_.erase(std::remove_if(views_.begin(), views_.end(),
                                [view](const auto& entry) { return entry.first == view; }),
                 views_.end());
}

// --- common implementation -------------------------------------------------------------------

template <class I>
KvGsLayoutHelperImpl<I>::~KvGsLayoutHelperImpl() {
  releaseCommon();
}

template <class I>
void KvGsLayoutHelperImpl<I>::releaseCommon() {
  if (released_) return;
  released_ = true;
  geo_.marker()->detachFromView();
  geo_.removeFromDeviceViews(int_.device.get(), int_.gsModel.get());
  // The reactors leave their objects while the database is still there to open them.
  if (int_.database) kvgsDropAllLinkReactors(linkReactors_);
  linkReactors_.clear();
}

// The device interface here ends with viewByIndex: it has no trailing object-returning and
// object-releasing pair that a helper would keep unforwarded.
#define KV_WRAPPED(expr, otherwise) (int_.device ? (int_.device->expr) : (otherwise))

template <class I>
KvSmartPtr<KvRxDictionary> KvGsLayoutHelperImpl<I>::deviceProperties() {
  return KV_WRAPPED(deviceProperties(), KvSmartPtr<KvRxDictionary>());
}
template <class I>
KvGiContext* KvGsLayoutHelperImpl<I>::userContext() const {
  return KV_WRAPPED(userContext(), nullptr);
}
template <class I>
void KvGsLayoutHelperImpl<I>::assignUserContext(KvGiContext* context) {
  if (int_.device) int_.device->assignUserContext(context);
}
template <class I>
void KvGsLayoutHelperImpl<I>::invalidateAll() {
  if (int_.device) int_.device->invalidateAll();
}
template <class I>
void KvGsLayoutHelperImpl<I>::invalidateRect(const KvGsDCRect& rect) {
  if (int_.device) int_.device->invalidateRect(rect);
}
template <class I>
bool KvGsLayoutHelperImpl<I>::isValid() const {
  return KV_WRAPPED(isValid(), false);
}
template <class I>
bool KvGsLayoutHelperImpl<I>::isUpToDate() const {
  return KV_WRAPPED(isUpToDate(), false);
}
template <class I>
void KvGsLayoutHelperImpl<I>::refresh() {
  if (int_.device) int_.device->refresh();
}
template <class I>
KvSmartPtr<KvGsModel> KvGsLayoutHelperImpl<I>::makeModel() {
  return KV_WRAPPED(makeModel(), KvSmartPtr<KvGsModel>());
}
template <class I>
bool KvGsLayoutHelperImpl<I>::acceptsModel(const KvGsModel* model) const {
  return KV_WRAPPED(acceptsModel(model), false);
}
template <class I>
bool KvGsLayoutHelperImpl<I>::supportsPartialUpdate() const {
  return KV_WRAPPED(supportsPartialUpdate(), false);
}
template <class I>
void KvGsLayoutHelperImpl<I>::assignLogicalPalette(const uint32_t* colors, int32_t count) {
  if (int_.device) int_.device->assignLogicalPalette(colors, count);
}
template <class I>
KvSmartPtr<KvGiRasterImage> KvGsLayoutHelperImpl<I>::snapshotImage(const KvGsDCRect& area) {
  return KV_WRAPPED(snapshotImage(area), KvSmartPtr<KvGiRasterImage>());
}
template <class I>
void KvGsLayoutHelperImpl<I>::regenerateAll() {
  if (int_.device) int_.device->regenerateAll();
}
template <class I>
bool KvGsLayoutHelperImpl<I>::isModelCompatible(const KvGsModel* model) const {
  return KV_WRAPPED(isModelCompatible(model), false);
}
template <class I>
void KvGsLayoutHelperImpl<I>::resize(const KvGsDCRect& rect) {
  if (int_.device) int_.device->resize(rect);
}
template <class I>
KvGsDCRect KvGsLayoutHelperImpl<I>::deviceRect() const {
  return KV_WRAPPED(deviceRect(), KvGsDCRect());
}
template <class I>
bool KvGsLayoutHelperImpl<I>::assignBackgroundColor(uint32_t color) {
  return KV_WRAPPED(assignBackgroundColor(color), false);
}
template <class I>
uint32_t KvGsLayoutHelperImpl<I>::backgroundColor() const {
  return KV_WRAPPED(backgroundColor(), 0u);
}
template <class I>
void KvGsLayoutHelperImpl<I>::assignPalette(const uint32_t* colors, int32_t count) {
  if (int_.device) int_.device->assignPalette(colors, count);
}
template <class I>
const uint32_t* KvGsLayoutHelperImpl<I>::currentPalette(int32_t& count) const {
  count = 0;
  return KV_WRAPPED(currentPalette(count), nullptr);
}
template <class I>
KvSmartPtr<KvGsView> KvGsLayoutHelperImpl<I>::makeView(const KvGsClientViewInfo* info) {
  return KV_WRAPPED(makeView(info), KvSmartPtr<KvGsView>());
}
template <class I>
void KvGsLayoutHelperImpl<I>::appendView(KvGsView* view) {
  if (int_.device) int_.device->appendView(view);
}
template <class I>
void KvGsLayoutHelperImpl<I>::insertViewAt(int32_t index, KvGsView* view) {
  if (int_.device) int_.device->insertViewAt(index, view);
}
template <class I>
bool KvGsLayoutHelperImpl<I>::dropViewAt(int32_t index) {
  return KV_WRAPPED(dropViewAt(index), false);
}
template <class I>
bool KvGsLayoutHelperImpl<I>::dropView(KvGsView* view) {
  return KV_WRAPPED(dropView(view), false);
}
template <class I>
void KvGsLayoutHelperImpl<I>::dropAllViews() {
  if (int_.device) int_.device->dropAllViews();
}
template <class I>
int32_t KvGsLayoutHelperImpl<I>::viewCount() const {
  return KV_WRAPPED(viewCount(), 0);
}
template <class I>
KvGsView* KvGsLayoutHelperImpl<I>::viewByIndex(int32_t index) const {
  if (!int_.device) throw KvError(eInvalidIndex);
  return int_.device->viewByIndex(index);
}

#undef KV_WRAPPED

template <class I>
KvSmartPtr<KvGsView> KvGsLayoutHelperImpl<I>::currentActiveView() const {
  if (!int_.device || int_.activeViewIndex >= uint32_t(int_.device->viewCount())) return {};
  return KvSmartPtr<KvGsView>(int_.device->viewByIndex(int32_t(int_.activeViewIndex)));
}

template <class I>
bool KvGsLayoutHelperImpl<I>::activateView(KvGsView* view) {
  uint32_t index = 0;
  if (!int_.findViewIndex(view, index)) throw KvError(eInvalidInput);
  int_.activeViewIndex = index;
  return true;
}

template <class I>
bool KvGsLayoutHelperImpl<I>::activateViewportById(KvDbObjectId viewportId) {
  uint32_t index = 0;
  if (!int_.findViewByViewportId(viewportId, index)) return false;
  int_.activeViewIndex = index;
  return true;
}

template <class I>
bool KvGsLayoutHelperImpl<I>::activateViewAtPointImpl(const KvGePoint2d& point, int32_t fallback,
                                                      int32_t skip) {
  if (!int_.device) return false;
  const KvGsDCPoint p{int32_t(std::lround(point.x)), int32_t(std::lround(point.y))};
  for (int32_t i = int_.device->viewCount() - 1; i >= 0; --i) {
    if (i == fallback || i == skip) continue;
    KvGsView* view = int_.device->viewByIndex(i);
    if (view->isViewVisible() && view->containsPoint(p)) return activateView(view);
  }
  if (fallback < 0 || fallback >= int_.device->viewCount()) return false;
  return activateView(int_.device->viewByIndex(fallback));
}

template <class I>
void KvGsLayoutHelperImpl<I>::relinkViewportsToViews() {
  if (!int_.database || !int_.device) return;
  for (int32_t i = 0; i < int_.device->viewCount(); ++i) {
    KvGsView* view = int_.device->viewByIndex(i);
    const KvSmartPtr<KvDbObject> object =
        KvDbObjectId(view->clientViewInfo().viewportObjectId).open();
    if (object) bindObjectToView(object.get(), view);
  }
}

template <class I>
bool KvGsLayoutHelperImpl<I>::canStoreDeviceState() const {
  return int_.device && int_.device->storeDeviceState(nullptr);
}

template <class I>
bool KvGsLayoutHelperImpl<I>::storeState(KvGsFiler* filer) {
  if (!filer) throw KvError(eNullPtr);
  if (filer->isWriteSection(kStateSection)) {
    filer->beginWriteSection(kStateSection);
    filer->writeDatabaseHash(int_.database);
    filer->writeId(int_.layoutId.stub());
    filer->writeUInt32(int_.activeViewIndex);
    filer->writeBool(isPaperKind());
    writeKindState(*filer);
    filer->endWriteSection(kStateSection);
  }
  return true;
}

template <class I>
bool KvGsLayoutHelperImpl<I>::restoreSection(KvGsFiler& filer, bool positioned) {
  bool apply = true;
  KvDbObjectId layout;
  uint32_t index = 0;
  if (positioned) {
    // The caller has read the header, the fingerprint and the layout handle.
    int_.activeViewIndex = filer.readUInt32();
  } else {
    apply = filer.checkDatabaseHash(int_.database);
    // Another database's layout and view index are read past, not taken over.
    layout = filer.readId();
    index = filer.readUInt32();
  }
  filer.readBool();
  // Nothing is taken over before the section has ended where it should: a section of the other
  // kind, or a damaged one, would otherwise leave values read from the wrong places.
  readKindState(filer);
  filer.readSectionEnd();
  foreignState_ = !apply;
  if (apply) {
    if (!positioned) {
      int_.layoutId = layout;
      int_.activeViewIndex = index;
    }
    applyKindState();
  }
  return true;
}

template <class I>
bool KvGsLayoutHelperImpl<I>::restoreState(KvGsFiler* filer) {
  if (!filer) throw KvError(eNullPtr);
  foreignState_ = false;
  const bool positioned = filer->currentSection() == kStateSection;
  if (!positioned) {
    // What is not this helper's section is left where it stands for the device behind it.
    const KvStreamBufPtr stream = filer->stream();
    const uint64_t before = stream ? stream->position() : 0;
    if (filer->readSection() != kStateSection) {
      if (stream) stream->moveTo(int64_t(before), KvStreamBuf::kBegin);
      return true;
    }
  }
  try {
    return restoreSection(*filer, positioned);
  } catch (const KvError& e) {
    if (e.resultCode() == eInvalidInput) return false;
    throw;
  }
}

template <class I>
bool KvGsLayoutHelperImpl<I>::storeDeviceState(KvGsFiler* filer) const {
  if (!filer) return canStoreDeviceState();
  // Once the database has gone, the layout and viewport ids the helper still holds name freed
  // objects, and there is no fingerprint to write: there is no state to save.
  if (!int_.database) return false;
  const_cast<KvGsLayoutHelperImpl<I>*>(this)->storeState(filer);
  // A device that could not store its part leaves a file that would not restore: the store
  // answers what the device answered.
  return !int_.device || int_.device->storeDeviceState(filer);
}

template <class I>
bool KvGsLayoutHelperImpl<I>::restoreDevicePart(KvGsFiler& filer) {
  if (!int_.device) return false;
  try {
    return int_.device->restoreDeviceState(&filer);
  } catch (const KvError& e) {
    // A device part without its end marks is damaged input, not a failure of the program.
    if (e.resultCode() == eInvalidInput) return false;
    throw;
  }
}

template <class I>
bool KvGsLayoutHelperImpl<I>::restoreDeviceState(KvGsFiler* filer) {
  if (!filer) return canStoreDeviceState();
  if (!int_.database) return false;
  if (!restoreState(filer)) return false;
  // The device's part of another drawing's state names that drawing's objects by handles, which
  // here would name unrelated objects of this one: it is not restored.
  if (foreignState_) return false;
  // The state is restored when the device's own part after the section is too.
  return restoreDevicePart(*filer);
}

template <class I>
bool KvGsLayoutHelperImpl<I>::saveDeviceStateToStream(KvStreamBuf* stream) {
  if (!stream || !int_.database) return false;
  const KvSmartPtr<KvGsFiler> filer = kvgsCreateGsFilerForDevice(stream, true, int_.database);
  if (!filer) return false;
  return storeDeviceState(filer.get());
}

template <class I>
bool KvGsLayoutHelperImpl<I>::loadDeviceStateFromStream(KvStreamBuf* stream) {
  if (!stream || !int_.database) return false;
  const KvSmartPtr<KvGsFiler> filer = kvgsCreateGsFilerForDevice(stream, false, int_.database);
  if (!filer) return false;
  try {
    if (filer->readSection() != kStateSection) return false;
    if (!filer->checkDatabaseHash(int_.database)) return false;
    filer->readId();
  } catch (const KvError& e) {
    if (e.resultCode() == eInvalidInput) return false;
    throw;
  }
  if (!restoreState(filer.get())) return false;
  return restoreDevicePart(*filer);
}

template class KvGsLayoutHelperImpl<KvGsModelLayoutHelper>;
template class KvGsLayoutHelperImpl<KvGsPaperLayoutHelper>;

// --- model-layout helper ---------------------------------------------------------------------

KvSmartPtr<KvGsModelLayoutHelperImpl> KvGsModelLayoutHelperImpl::createInstance() {
  return KvSmartPtr<KvGsModelLayoutHelperImpl>(
      KvRxObjectImpl<KvGsModelLayoutHelperImpl>::createObject());
}

KvGsModelLayoutHelperImpl::~KvGsModelLayoutHelperImpl() {
  if (int_.database && int_.isTrackingChanges()) kvgsDropAllLinkReactors(linkReactors_);
  releaseCommon();
}

void KvGsModelLayoutHelperImpl::update(KvGsDCRect* updatedArea) {
  if (!int_.device) return;
  KvDbDatabase* db = int_.database;
  // The geographic drawables need no context: they are placed before a wrong one stops the
  // update.
  geo_.placeMarker(db, currentActiveView().get(), int_.gsModel.get());
  geo_.placeMap(db, this, int_.device.get(), int_.gsModel.get(), nullptr, nullptr);
  KvGiContextForDbDatabase* ctx = dbContextOf(int_.device->userContext());
  if (!ctx) raiseNotThatKind(nullptr, u"KvGiContextForDbDatabase");
  if (db && !ctx->plotGenerationMode()) {
    const bool lw = db->fetchLWDISPLAY();
    const double scale = db->hostServices() ? db->hostServices()->fetchLWDISPSCALE() : 0.55;
    const bool byPlot = ctx->lineweightsScaledByPlot();
    if (lw != lastLineweightDisplay_ || std::fabs(scale - lastLineweightScale_) > kZero ||
        (lw && byPlot)) {
      const int32_t n = int_.device->viewCount();
      if (lw && byPlot) {
        const KvSmartPtr<KvDbLayout> layout = openLayout(int_.layoutId);
        for (int32_t i = 0; i < n; ++i) {
          KvGsView* view = int_.device->viewByIndex(i);
          view->assignLineweightToDcScale(
              kvgsLineweightToDeviceScale(view, db, layout.get(), false) * scale);
        }
      } else if (lw) {
        KvArray<uint8_t> table;
        kvdbBuildLineweightPixelTable(table, scale);
        for (int32_t i = 0; i < n; ++i)
          int_.device->viewByIndex(i)->assignLineweightPixels(table.length(), table.data());
      } else if (lastLineweightDisplay_) {
        for (int32_t i = 0; i < n; ++i) int_.device->viewByIndex(i)->assignLineweightToDcScale(0.0);
      }
      lastLineweightDisplay_ = lw;
      lastLineweightScale_ = scale;
    }
  }
  if (ctx->contextualColoursEnabled())
    for (int32_t i = 0; i < int_.device->viewCount(); ++i)
      ctx->updateContextualColours(int_.device->viewByIndex(i));
  if (int_.gsModel && db) int_.gsModel->enableLightsInBlocks(db->fetchLIGHTSINBLOCKS() != 0);
  int_.device->update(updatedArea);
}

void KvGsModelLayoutHelperImpl::appendView(KvGsView* view) {
  if (!int_.device) return;
  int_.device->appendView(view);
  if (int_.isTrackingChanges() && int_.database) kvgsEnsureLinkReactor(linkReactors_, view, nullptr);
}

void KvGsModelLayoutHelperImpl::insertViewAt(int32_t index, KvGsView* view) {
  if (!int_.device) return;
  int_.device->insertViewAt(index, view);
  if (int_.isTrackingChanges() && int_.database) kvgsEnsureLinkReactor(linkReactors_, view, nullptr);
}

bool KvGsModelLayoutHelperImpl::dropViewAt(int32_t index) {
  if (!int_.device) return false;
  if (index >= 0 && index < int_.device->viewCount())
    geo_.forgetView(int_.device->viewByIndex(index), int_.gsModel.get());
  if (int_.isTrackingChanges() && index >= 0 && index < int_.device->viewCount())
    kvgsDropLinkReactor(linkReactors_, int_.device->viewByIndex(index));
  return int_.device->dropViewAt(index);
}

bool KvGsModelLayoutHelperImpl::dropView(KvGsView* view) {
  if (!int_.device) return false;
  if (geo_.carries(view)) geo_.forgetView(view, int_.gsModel.get());
  if (int_.isTrackingChanges()) kvgsDropLinkReactor(linkReactors_, view);
  return int_.device->dropView(view);
}

void KvGsModelLayoutHelperImpl::dropAllViews() {
  if (!int_.device) return;
  geo_.removeAll(int_.gsModel.get());
  if (int_.isTrackingChanges()) {
    kvgsDropAllLinkReactors(linkReactors_);
    int_.callback = nullptr;
  }
  int_.device->dropAllViews();
}

bool KvGsModelLayoutHelperImpl::activateViewAtPoint(const KvGePoint2d& point) {
  return activateViewAtPointImpl(point, -1, -1);
}

bool KvGsModelLayoutHelperImpl::onObjectModified(const KvDbObject* object) {
  if (!object || object->id() != viewportTableId_) return false;
  return syncActiveViewport(object);
}

void KvGsModelLayoutHelperImpl::startTracking() {
  if (!int_.isTrackingChanges() || !int_.database) return;
  kvgsAttachLinkReactorsToAllViews(this, linkReactors_, nullptr);
  viewportTableId_ = int_.database->viewportTableId();
  int_.callback = this;
}

bool KvGsModelLayoutHelperImpl::syncActiveViewport(const KvDbObject* viewportTable) {
  if (!int_.isTrackingChanges()) return false;
  const auto* table = dynamic_cast<const KvDbViewportTable*>(viewportTable);
  if (!table) return false;
  const KvSmartPtr<KvGsView> active = currentActiveView();
  const KvDbObjectId shown =
      active ? KvDbObjectId(active->clientViewInfo().viewportObjectId) : KvDbObjectId();
  const KvDbObjectId wanted = table->activeViewportId();
  if (shown == wanted) return false;
  uint32_t index = 0;
  if (int_.findViewByViewportId(wanted, index)) int_.activeViewIndex = index;
  return true;
}

void KvGsModelLayoutHelperImpl::writeKindState(KvGsFiler& filer) const {
  filer.writeBool(lastLineweightDisplay_);
  filer.writeDouble(lastLineweightScale_);
  filer.writeId(viewportTableId_.stub());
}

void KvGsModelLayoutHelperImpl::readKindState(KvGsFiler& filer) {
  read_.display = filer.readBool();
  read_.scale = filer.readDouble();
  read_.table = filer.readId();
}

void KvGsModelLayoutHelperImpl::applyKindState() {
  lastLineweightDisplay_ = read_.display;
  lastLineweightScale_ = read_.scale;
  viewportTableId_ = read_.table;
}

KvSmartPtr<KvGsModelLayoutHelper> kvgsCreateModelLayoutHelper(KvGsDevice* device,
                                                              KvDbObjectId layoutId) {
  const KvSmartPtr<KvGsModelLayoutHelperImpl> helper = KvGsModelLayoutHelperImpl::createInstance();
  helper->internal().attachDevice(device, layoutId);
  return KvSmartPtr<KvGsModelLayoutHelper>(helper.get());
}

// --- paper-layout helper ---------------------------------------------------------------------

KvSmartPtr<KvGsPaperLayoutHelperImpl> KvGsPaperLayoutHelperImpl::createInstance() {
  return KvSmartPtr<KvGsPaperLayoutHelperImpl>(
      KvRxObjectImpl<KvGsPaperLayoutHelperImpl>::createObject());
}

KvSmartPtr<KvGsPaperLayoutHelper> kvgsCreatePaperLayoutHelper(KvGsDevice* device,
                                                              KvDbObjectId layoutId) {
  const KvSmartPtr<KvGsPaperLayoutHelperImpl> helper = KvGsPaperLayoutHelperImpl::createInstance();
  helper->internal().attachDevice(device, layoutId);
  return KvSmartPtr<KvGsPaperLayoutHelper>(helper.get());
}

KvGsPaperLayoutHelperImpl::~KvGsPaperLayoutHelperImpl() {
  if (int_.database && int_.isTrackingChanges()) {
    kvgsDropAllLinkReactors(linkReactors_);
    int_.callback = nullptr;
  }
  if (overlayView_ && int_.database) {
    const KvSmartPtr<KvDbObject> overall = overallViewport().open();
    if (overall && viewportProtocolOf(overall.get())->fetchGsView(overall.get()) ==
                       visibilityOf(overlayView_.get()))
      bindObjectToView(overall.get(), nullptr);
  }
  releaseCommon();
}

void KvGsPaperLayoutHelperImpl::requestReevaluation() { displayLimits_.requestReevaluation(); }

KvSmartPtr<KvGsView> KvGsPaperLayoutHelperImpl::paperView() const {
  if (!int_.device || paperViewIndex_ >= uint32_t(int_.device->viewCount())) return {};
  return KvSmartPtr<KvGsView>(int_.device->viewByIndex(int32_t(paperViewIndex_)));
}

void KvGsPaperLayoutHelperImpl::assignPaperView(KvGsView* view) {
  uint32_t index = 0;
  if (!int_.findViewIndex(view, index)) throw KvError(eInvalidInput);
  paperViewIndex_ = index;
}

KvDbObjectId KvGsPaperLayoutHelperImpl::overallViewport() const {
  const KvSmartPtr<KvGsView> paper = paperView();
  return paper ? KvDbObjectId(paper->clientViewInfo().viewportObjectId) : KvDbObjectId();
}

int32_t KvGsPaperLayoutHelperImpl::overlayIndex() const {
  uint32_t index = 0;
  return overlayView_ && int_.findViewIndex(overlayView_.get(), index) ? int32_t(index) : -1;
}

void KvGsPaperLayoutHelperImpl::appendView(KvGsView* view) {
  if (!int_.device) return;
  int_.device->appendView(view);
  while (int32_t(viewRecords_.size()) < int_.device->viewCount()) viewRecords_.emplace_back();
  if (!displayLimits_.isInitial() && !viewRecords_.empty())
    viewRecords_.back().state |= KvGsViewportDisplayLimits::kPriority;
  requestReevaluation();
  // Views added before startTracking get their reactors there, all at once.
  if (int_.isTrackingChanges() && int_.callback) kvgsEnsureLinkReactor(linkReactors_, view, this);
}

void KvGsPaperLayoutHelperImpl::insertViewAt(int32_t index, KvGsView* view) {
  if (!int_.device) return;
  int_.device->insertViewAt(index, view);
  ViewRecord record;
  if (!displayLimits_.isInitial()) record.state |= KvGsViewportDisplayLimits::kPriority;
  viewRecords_.insert(viewRecords_.begin() + std::min(index, int32_t(viewRecords_.size())),
                      std::move(record));
  // The paper index follows its view, so that an insertion before it does not make a viewport
  // view the sheet.
  if (index <= int32_t(paperViewIndex_) && int32_t(viewRecords_.size()) > 1) ++paperViewIndex_;
  requestReevaluation();
  if (int_.isTrackingChanges() && int_.callback) kvgsEnsureLinkReactor(linkReactors_, view, this);
}

bool KvGsPaperLayoutHelperImpl::dropViewAt(int32_t index) {
  if (!int_.device) return false;
  if (index >= 0 && index < int_.device->viewCount())
    geo_.forgetView(int_.device->viewByIndex(index), int_.gsModel.get());
  if (int_.isTrackingChanges() && index >= 0 && index < int_.device->viewCount())
    kvgsDropLinkReactor(linkReactors_, int_.device->viewByIndex(index));
  const bool dropped = int_.device->dropViewAt(index);
  if (dropped && index < int32_t(viewRecords_.size())) {
    if (!(viewRecords_[index].state & KvGsViewportDisplayLimits::kBeyondLimit))
      requestReevaluation();
    viewRecords_.erase(viewRecords_.begin() + index);
    // As on insertion: the paper index keeps naming the paper view.
    if (index < int32_t(paperViewIndex_)) --paperViewIndex_;
  }
  return dropped;
}

bool KvGsPaperLayoutHelperImpl::dropView(KvGsView* view) {
  uint32_t index = 0;
  if (!int_.findViewIndex(view, index)) return false;
  return dropViewAt(int32_t(index));
}

void KvGsPaperLayoutHelperImpl::dropAllViews() {
  if (!int_.device) return;
  geo_.removeAll(int_.gsModel.get());
  if (int_.isTrackingChanges()) {
    kvgsDropAllLinkReactors(linkReactors_);
    int_.callback = nullptr;
  }
  int_.device->dropAllViews();
  viewRecords_.clear();
  requestReevaluation();
}

bool KvGsPaperLayoutHelperImpl::activateViewAtPoint(const KvGePoint2d& point) {
  return activateViewAtPointImpl(point, int32_t(paperViewIndex_), overlayIndex());
}

void KvGsPaperLayoutHelperImpl::placeScreenRect(KvGsView* view, const ViewRecord& record,
                                                const KvGeMatrix3d& toDevice) {
  const KvGePoint3d a = onDevice(toDevice, KvGePoint3d(record.lowerLeft.x, record.lowerLeft.y, 0));
  const KvGePoint3d b =
      onDevice(toDevice, KvGePoint3d(record.upperRight.x, record.upperRight.y, 0));
  view->assignScreenRect(KvGsDCRectDouble{a.x, a.y, b.x, b.y});
}

void KvGsPaperLayoutHelperImpl::resize(const KvGsDCRect& rect) {
  if (!int_.device) return;
  int_.device->resize(rect);
  if (int_.device->viewCount() <= 1) return;
  const KvSmartPtr<KvGsView> paper = paperView();
  if (!paper) return;
  const KvGeMatrix3d m = paper->worldToDeviceMatrix();
  for (int32_t i = 0; i < int_.device->viewCount() && i < int32_t(viewRecords_.size()); ++i) {
    KvGsView* view = int_.device->viewByIndex(i);
    if (view == paper.get() || view == overlayView_.get()) continue;
    placeScreenRect(view, viewRecords_[i], m);
  }
}

void KvGsPaperLayoutHelperImpl::setViewportClipContours(uint32_t index, int32_t count,
                                                        const KvArray<int32_t>& counts,
                                                        const KvArray<KvGePoint3d>& points) {
  if (!int_.device || index >= uint32_t(int_.device->viewCount()) ||
      index >= uint32_t(int32_t(viewRecords_.size())))
    return;
  ViewRecord& record = viewRecords_[size_t(index)];
  record.contourCount = count;
  record.contourCounts.clear();
  record.contourPoints.clear();
  if (count == 0) return;
  int64_t total = 0;
  for (int32_t i = 0; i < count && i < counts.length(); ++i) {
    record.contourCounts.pushBack(counts[i]);
    total += counts[i];
  }
  for (int64_t i = 0; i < total && i < points.length(); ++i)
    record.contourPoints.pushBack(points[int32_t(i)]);
}

void KvGsPaperLayoutHelperImpl::refreshViewFromViewport(KvGsView* view,
                                                        const KvDbObject* viewportObject) {
  uint32_t index = 0;
  if (!int_.findViewIndex(view, index)) throw KvError(eInvalidInput);
  if (!viewportObject) return;
  KvDbObject* object = const_cast<KvDbObject*>(viewportObject);
  KvDbSheetViewport* viewport = kvdbSheetViewportOf(object);
  kvgsPutViewFrom(view, object);
  viewport->applyPlanViewTo(view);
  const KvAbstractViewPE* pe = viewProtocolOf(object);
  KvArray<KvDbObjectId> frozen;
  pe->fetchFrozenLayers(object, frozen);
  view->thawAllLayers();
  for (const KvDbObjectId& layer : frozen) view->addFrozenLayer(layer.stub());

  while (int32_t(viewRecords_.size()) < int_.device->viewCount()) viewRecords_.emplace_back();
  ViewRecord& record = viewRecords_[size_t(index)];
  const KvGePoint3d c = viewport->fetchCenterPoint();
  const double w = viewport->fetchWidth(), h = viewport->fetchHeight();
  record.lowerLeft = KvGePoint2d(c.x - w / 2, c.y - h / 2);
  record.upperRight = KvGePoint2d(c.x + w / 2, c.y + h / 2);

  if (object->id() == overallViewport()) return;
  bool keepRectangle = true;
  if (viewport->fetchNonRectClipOn()) {
    const KvDbObjectId clipId = viewport->fetchClipEntityId();
    bool clipFrozen = false;
    if (clipId.canLoad()) {
      if (const KvSmartPtr<KvDbObject> clip = clipId.open())
        if (const auto* entity = dynamic_cast<const KvDbEntity*>(clip.get()))
          if (const KvSmartPtr<KvDbObject> layer = entity->layerObjectId().open())
            if (const auto* record = dynamic_cast<const KvDbLayerTableRecord*>(layer.get()))
              clipFrozen = record->isFrozen();
    }
    bool ownLayerFrozen = false;
    if (const KvSmartPtr<KvDbObject> overall = overallViewport().open()) {
      KvArray<KvDbObjectId> overallFrozen;
      viewProtocolOf(overall.get())->fetchFrozenLayers(overall.get(), overallFrozen);
      const auto* entity = dynamic_cast<const KvDbEntity*>(object);
      const KvDbObjectId ownLayer = entity ? entity->layerObjectId() : KvDbObjectId();
      for (const KvDbObjectId& id : overallFrozen)
        if (id == ownLayer) ownLayerFrozen = true;
    }
    if (!clipFrozen && !ownLayerFrozen) {
      record.state |= 0x100;
      record.clipEntityId = clipId;
      keepRectangle = false;
    }
  }
  if (keepRectangle) setViewportClipContours(index, 0, {}, {});
  const bool displayed = viewport->isDisplayed();
  uint32_t& s = viewRecords_[size_t(index)].state;
  s = displayed ? (s & ~KvGsViewportDisplayLimits::kNotDisplayed)
                : (s | KvGsViewportDisplayLimits::kNotDisplayed);
  if (view->isViewVisible() != displayed)
    s |= KvGsViewportDisplayLimits::kCompareVisibility;
  else
    s &= ~KvGsViewportDisplayLimits::kCompareVisibility;
  if (!(s & KvGsViewportDisplayLimits::kOnceEligible))
    s = displayed ? (s | KvGsViewportDisplayLimits::kShown)
                  : (s & ~KvGsViewportDisplayLimits::kShown);
}

KvSmartPtr<KvGsView> KvGsPaperLayoutHelperImpl::appendViewport(const KvDbObject* viewport) {
  return insertViewportView(viewport, -1);
}

KvSmartPtr<KvGsView> KvGsPaperLayoutHelperImpl::insertViewportView(const KvDbObject* viewport,
                                                                   int32_t index) {
  if (!viewport || !int_.device) throw KvError(eNullPtr);
  KvGiContextForDbDatabase* ctx = int_.context();
  if (!ctx) raiseNotThatKind(nullptr, u"KvGiContextForDbDatabase");
  KvGsClientViewInfo info;
  ctx->prepareViewInfo(viewport->id().stub(), info);
  info.viewportFlags |= 0x1;
  // The device makes views without a per-view layer visibility choice: every view here follows
  // the frozen layers it is given.
  const KvSmartPtr<KvGsView> view = makeView(&info);
  if (!view) throw KvError(eNullPtr);
  view->assignBackgroundMode(0);
  if (index < 0)
    appendView(view.get());
  else
    insertViewAt(index, view.get());
  refreshViewFromViewport(view.get(), viewport);
  const KvSmartPtr<KvDbObject> modelSpace = ctx->database()->modelSpaceBlockId().openOrThrow();
  view->addDrawable(modelSpace.get(), int_.gsModel.get());
  activateView(view.get());
  return view;
}

void KvGsPaperLayoutHelperImpl::bindOverallViewport(KvGsView* view) {
  const KvSmartPtr<KvDbObject> overall = overallViewport().openOrThrow();
  kvdbSheetViewportOf(overall.get());
  bindObjectToView(overall.get(), view);
}

void KvGsPaperLayoutHelperImpl::createOverlayView(KvGsView* paper, const KvDbObject* layoutObject,
                                                  bool addPaperBlock) {
  KvGiContextForDbDatabase* ctx = int_.context();
  const auto* layout = static_cast<const KvDbLayout*>(layoutObject);
  KvGsClientViewInfo info;
  ctx->prepareViewInfo(layout->paperViewportId().stub(), info);
  info.viewportFlags = 0xe;
  info.viewportId = paper->clientViewInfo().viewportId;
  overlayView_ = makeView(&info);
  if (!overlayView_) throw KvError(eNullPtr);
  overlayView_->assignBackgroundMode(0);
  if (addPaperBlock) {
    const KvSmartPtr<KvDbObject> block = layout->spaceBlockId().openOrThrow();
    overlayView_->addDrawable(block.get(), int_.gsModel.get());
  }
}

void KvGsPaperLayoutHelperImpl::placeViewportViews(KvGsView* paper, bool linetypeScaling,
                                                   double lineweightScale) {
  KvGiContextForDbDatabase* ctx = int_.context();
  const KvGeMatrix3d m = paper->worldToDeviceMatrix();
  const int32_t n = int_.device->viewCount();
  displayLimits_.prepare(n, ctx->plotGenerationMode(), int_.device->sizeDouble(), lastMaxActvp_);
  for (int32_t i = 0; i < n; ++i) {
    KvGsView* view = int_.device->viewByIndex(i);
    if (ctx->contextualColoursEnabled()) ctx->updateContextualColours(view);
    if (view == paper || view == overlayView_.get()) continue;
    // A view put on the device behind the helper's back has no place on the sheet to take.
    if (i >= int32_t(viewRecords_.size())) throw KvError(eInvalidIndex);
    ViewRecord& record = viewRecords_[i];
    placeScreenRect(view, record, m);
    displayLimits_.registerView(i, view, &record.state);
    const double w = record.upperRight.x - record.lowerLeft.x;
    view->assignLinetypeScaleMultiplier(
        std::fabs(w) > kZero && linetypeScaling ? view->viewFieldWidth() / w : 1.0);
    if (record.state & 0x100) {
      // A clip id of another class (only a damaged file holds one) is drawn as what it is, not
      // refused: an update does not fail over one viewport's clip.
      ClippingBoundaryBuilder builder;
      builder.bindContext(ctx);
      builder.bindDeviationView(paper, false);
      if (builder.buildFromEntity(record.clipEntityId.stub()))
        setViewportClipContours(uint32_t(i), builder.contourCount, builder.contourCounts,
                                builder.contourPoints);
      else
        setViewportClipContours(uint32_t(i), 0, {}, {});
      viewRecords_[i].state &= ~0x100u;
    }
    const ViewRecord& placed = viewRecords_[i];
    if (placed.contourCount > 0) {
      KvArray<KvGsDCPointDouble> dc;
      for (const KvGePoint3d& p : placed.contourPoints) {
        const KvGePoint3d q = onDevice(m, p);
        dc.pushBack(KvGsDCPointDouble{q.x, q.y});
      }
      view->assignClipRegion(placed.contourCounts, dc);
    }
    view->assignLineweightToDcScale(lineweightScale);
  }
  displayLimits_.evaluate();
}

void KvGsPaperLayoutHelperImpl::update(KvGsDCRect* updatedArea) {
  if (!int_.device) return;
  const int32_t v = int_.device->viewCount();
  const KvSmartPtr<KvDbLayout> layout = openLayout(int_.layoutId);
  const bool psltscale = layout ? layout->fetchPsltscale() : true;
  if (v == 0) {
    int_.device->update(updatedArea);
    return;
  }
  // Views over a layout that no longer opens have no paper block to draw: refused, not guessed.
  if (!layout) throw KvError(eNullObjectId);
  {
    const KvSmartPtr<KvGsView> active = currentActiveView();
    const KvSmartPtr<KvGsView> paperOfSheet = paperView();
    const bool onViewport = active && active != paperOfSheet && active.get() != overlayView_.get();
    geo_.placeMarker(int_.database, onViewport ? active.get() : nullptr, int_.gsModel.get());
    geo_.placeMap(int_.database, this, int_.device.get(), int_.gsModel.get(), paperOfSheet.get(),
                  overlayView_.get());
  }
  const KvSmartPtr<KvDbObject> paperBlock = layout->spaceBlockId().openOrThrow();
  KvGiContextForDbDatabase* ctx = dbContextOf(int_.device->userContext());
  if (!ctx) raiseNotThatKind(nullptr, u"KvGiContextForDbDatabase");
  KvDbDatabase* db = int_.database;
  const KvSmartPtr<KvGsView> paper = paperView();
  if (!paper) throw KvError(eInvalidIndex);
  double lineweight = 0.0;
  if (db && (db->fetchLWDISPLAY() || ctx->plotGenerationMode()))
    lineweight = kvgsLineweightToDeviceScale(paper.get(), db, layout.get(), ctx->plotGenerationMode());
  paper->assignLineweightToDcScale(lineweight);
  paper->assignLinetypeScaleMultiplier(1.0);
  paper->assignBackgroundMode(1);

  const bool first = layout->fetchViewportsPlottedFirst();
  const bool kept = ctx->paperOverlayViewKept();
  const bool during = ctx->paperOverlayDuringUpdate();
  KvGsModel* model = int_.gsModel.get();
  if (v > 1) {
    const bool rebuild = (kept && !first && !overlayView_) || (first && during) ||
                         (!during && first != lastViewportsPlottedFirst_);
    if (rebuild) {
      bool fresh = false;
      if (!overlayView_) {
        createOverlayView(paper.get(), layout.get(), first);
        fresh = true;
      }
      if (!kept && first) {
        paper->eraseDrawable(paperBlock.get(), model);
        if (overlayIndex() < 0) appendView(overlayView_.get());
        bindOverallViewport(overlayView_.get());
      } else if (!kept && !first) {
        paper->addDrawable(paperBlock.get(), model);
        dropView(overlayView_.get());
        bindOverallViewport(paper.get());
      } else if (kept && first) {
        paper->eraseDrawable(paperBlock.get(), model);
        if (fresh) {
          appendView(overlayView_.get());
          bindOverallViewport(overlayView_.get());
        }
      } else {
        if (fresh) {
          appendView(overlayView_.get());
          bindOverallViewport(overlayView_.get());
        } else {
          overlayView_->eraseDrawable(paperBlock.get(), model);
        }
      }
    } else {
      if (first)
        paper->eraseDrawable(paperBlock.get(), model);
      else if (kept && overlayView_)
        overlayView_->eraseDrawable(paperBlock.get(), model);
      const KvSmartPtr<KvDbObject> overall = overallViewport().openOrThrow();
      if (!viewportProtocolOf(overall.get())->fetchGsView(overall.get()))
        bindObjectToView(overall.get(), !first && !kept ? paper.get() : overlayView_.get());
    }
    lastViewportsPlottedFirst_ = first;
    if ((first || kept) && overlayView_) paper->copySettingsTo(overlayView_.get());
    placeViewportViews(paper.get(), psltscale, lineweight);
  }
  if (model && db) model->enableLightsInBlocks(db->fetchLIGHTSINBLOCKS() != 0);
  int_.device->update(updatedArea);
  if (v > 1) {
    if (lastViewportsPlottedFirst_) {
      paper->addDrawable(paperBlock.get(), model);
      if (during && overlayView_) {
        dropView(overlayView_.get());
        bindOverallViewport(paper.get());
      }
    } else if (kept && overlayView_) {
      overlayView_->addDrawable(paperBlock.get(), model);
    }
  }
}

bool KvGsPaperLayoutHelperImpl::onObjectModified(const KvDbObject* object) {
  if (!object || object->id() != int_.layoutId) return false;
  return syncViewsWithLayout(object, true);
}

void KvGsPaperLayoutHelperImpl::onMAXACTVPChanged(const KvDbDatabase*) {
  refreshMaxActiveViewports();
  if (const KvSmartPtr<KvDbLayout> layout = openLayout(int_.layoutId))
    syncViewsWithLayout(layout.get(), false);
}

void KvGsPaperLayoutHelperImpl::onViewportChanged() {
  refreshMaxActiveViewports();
  if (const KvSmartPtr<KvDbLayout> layout = openLayout(int_.layoutId))
    syncViewsWithLayout(layout.get(), false);
}

void KvGsPaperLayoutHelperImpl::startTracking() {
  if (!int_.isTrackingChanges() || !int_.database) return;
  kvgsAttachLinkReactorsToAllViews(this, linkReactors_, this);
  int_.callback = this;
  recordViewportIds();
}

void KvGsPaperLayoutHelperImpl::recordViewportIds() {
  const KvSmartPtr<KvDbLayout> layout = openLayout(int_.layoutId);
  knownViewportIds_.clear();
  for (int32_t i = 0; i < viewCount(); ++i)
    knownViewportIds_.pushBack(KvDbObjectId(viewByIndex(i)->clientViewInfo().viewportObjectId));
  if (layout) lastMainViewportId_ = layout->mainViewportId();
  if (int_.database) lastMaxActvp_ = int_.database->fetchMAXACTVP();
}

bool KvGsPaperLayoutHelperImpl::refreshMaxActiveViewports() {
  if (!int_.isTrackingChanges() || !int_.database) return false;
  if (!openLayout(int_.layoutId)) return false;
  const int32_t value = int_.database->fetchMAXACTVP();
  const bool changed = value != lastMaxActvp_;
  lastMaxActvp_ = value;
  return changed;
}

bool KvGsPaperLayoutHelperImpl::syncViewsWithLayout(const KvDbObject* layoutObject,
                                                    bool newViewportsPossible) {
  if (!int_.isTrackingChanges() || !int_.device) return false;
  const auto* layout = dynamic_cast<const KvDbLayout*>(layoutObject);
  if (!layout) raiseNotThatKind(layoutObject, u"AcDbLayout");
  const int32_t insertAt = overlayIndex();
  const KvDbObjectId overall = overallViewport();
  bool result = false;
  int32_t taken = 0;
  KvDbObjectIteratorPtr it = layout->newActivationIterator();
  if (it) it->start();
  for (; it && !it->done(); it->step()) {
    const KvDbObjectId id = it->objectId();
    if (id == overall || knownViewportIds_.contains(id)) continue;
    const KvSmartPtr<KvDbObject> object = id.open();
    if (!object) continue;
    KvDbSheetViewport* viewport = kvdbSheetViewportOf(object.get());
    const KvAbstractViewPE* pe = viewProtocolOf(object.get());
    if (!(std::fabs(pe->fetchFieldHeight(object.get())) > kZero &&
          std::fabs(viewport->fetchWidth()) > kZero && std::fabs(viewport->fetchHeight()) > kZero))
      continue;
    const KvSmartPtr<KvGsView> active = currentActiveView();
    KvSmartPtr<KvGsView> view;
    if (!viewportProtocolOf(object.get())->fetchGsView(object.get()))
      view = insertAt >= 0 ? insertViewportView(object.get(), insertAt) : appendViewport(object.get());
    // Only a view made here is hidden: a view already bound to the viewport is its binder's.
    if (view && !viewport->isDisplayed() && view->isViewVisible()) view->hideView();
    knownViewportIds_.pushBack(id);
    if (active) activateView(active.get());
    ++taken;
    result = true;
  }
  if (taken > 0 || newViewportsPossible) refreshMaxActiveViewports();
  const KvDbObjectId main = layout->mainViewportId();
  if (main != lastMainViewportId_) {
    uint32_t index = 0;
    if (int_.findViewByViewportId(main, index)) int_.activeViewIndex = index;
    lastMainViewportId_ = main;
    result = true;
  }
  return result;
}

void KvGsPaperLayoutHelperImpl::saveViewStates(KvArray<int32_t>& states) const {
  states.clear();
  for (const ViewRecord& record : viewRecords_) states.pushBack(int32_t(record.state));
}

void KvGsPaperLayoutHelperImpl::restoreViewStates(const KvArray<int32_t>& states) {
  for (int32_t i = 0; i < states.length() && i < int32_t(viewRecords_.size()); ++i) {
    const uint32_t shown = viewRecords_[i].state & KvGsViewportDisplayLimits::kShown;
    viewRecords_[i].state = (uint32_t(states[i]) & ~uint32_t(KvGsViewportDisplayLimits::kShown)) | shown;
  }
}

void KvGsPaperLayoutHelperImpl::writeKindState(KvGsFiler& filer) const {
  filer.writeId(lastMainViewportId_.stub());
  filer.writeInt32(lastMaxActvp_);
  filer.writeUInt32(paperViewIndex_);
}

void KvGsPaperLayoutHelperImpl::readKindState(KvGsFiler& filer) {
  read_.mainViewport = filer.readId();
  read_.maxActvp = filer.readInt32();
  read_.paperViewIndex = filer.readUInt32();
}

void KvGsPaperLayoutHelperImpl::applyKindState() {
  lastMainViewportId_ = read_.mainViewport;
  lastMaxActvp_ = read_.maxActvp;
  paperViewIndex_ = read_.paperViewIndex;
}
