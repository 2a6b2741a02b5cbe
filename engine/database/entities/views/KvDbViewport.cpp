#include "KvDbViewport.h"

#include <cmath>

#include "KvDbAbstractViewportData.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLayoutImpl.h"
#include "KvDbStandardStyles.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewportImpl.h"
#include "KvDbViewportSun.h"
#include "KvDbVisualStyle.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiVisualStyleImpl.h"
#include "KvGsViewVisibility.h"
#include "KvRaise.h"

namespace {

constexpr double kMinSize = 1e-50;
constexpr double kMinSnap = 1e-13;
constexpr double kScaleSlack = 1e-10;
// The fill type of a polygon that is only ever outlined.
constexpr int32_t kFrameNeverFilled = 2;

KvDbViewportImpl* readable(const KvDbViewport* viewport) {
  viewport->requireOpenForRead();
  return KvDbViewportImpl::of(viewport);
}

KvDbViewportImpl* writable(KvDbViewport* viewport) {
  viewport->requireOpenForWrite();
  return KvDbViewportImpl::of(viewport);
}

// The ratios of paper to model units of the standard scale codes 2 to 34.
constexpr double kStandardRatios[] = {
    1.0,       1.0 / 2,   1.0 / 4,   1.0 / 5,   1.0 / 8,  1.0 / 10, 1.0 / 16, 1.0 / 20, 1.0 / 30,
    1.0 / 40,  1.0 / 50,  1.0 / 100, 2.0,       4.0,      8.0,      10.0,     100.0,    1.0 / 1536,
    1.0 / 768, 1.0 / 384, 1.0 / 192, 1.0 / 128, 1.0 / 96, 1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24,
    1.0 / 16,  1.0 / 12,  1.0 / 8,   1.0 / 4,   1.0 / 2,  1.0,
};
constexpr int16_t kFirstStandardCode = 2;
constexpr int16_t kLastStandardCode = 34;

// The layout the viewport's layout id names, open for read; null when there is none. An object
// of another class raises KvError_NotThatKindOfClass.
KvDbLayoutPtr openLayout(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return nullptr;
  KvDbObjectPtr object;
  if (id.openCore(object, mode) != eOk || !object) return nullptr;
  const KvDbLayoutPtr layout = KvDbLayout::query(object.get());
  if (!layout) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbLayout::staticClass());
  return layout;
}

KvDbObjectId wireframeStyleOf(KvDbDatabase* database, bool create) {
  return kvdbVisualStyleNamed(database, KvString(u"2dWireframe"), create);
}

}  // namespace

// ---- class ----------------------------------------------------------------------------------

KvDbViewportImpl::KvDbViewportImpl() { viewHeight = -1.0; }

KvDbViewportImpl* KvDbViewportImpl::of(const KvDbViewport* viewport) {
  return static_cast<KvDbViewportImpl*>(KvDbEntityImpl::of(viewport));
}

void KvDbViewportImpl::addFrozenLayers(const KvArray<KvDbObjectId>& ids) {
  for (const KvDbObjectId& id : ids) {
    int32_t at = 0;
    if (!frozenLayerIds.containsFrom(id, at)) frozenLayerIds.pushBack(id);
  }
}

KvRxClass* KvDbViewport::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

void KvDbViewport::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbViewport::pseudoConstructor,
                           KvDbEntity::staticClass());
}

void KvDbViewport::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbViewport::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbViewport::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbViewport::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbViewport(), kvAdopt);
}

KvSmartPtr<KvDbViewport> KvDbViewport::createInstance() {
  const KvRxObjectPtr object =
      kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbViewport");
  return KvSmartPtr<KvDbViewport>(static_cast<KvDbViewport*>(object.get()));
}

KvDbViewport::KvDbViewport() : KvDbEntity(new KvDbViewportImpl()) {}

KvDbViewport::~KvDbViewport() = default;

KvDbViewportImpl* KvDbViewport::viewportImpl() const { return KvDbViewportImpl::of(this); }

int16_t KvDbViewport::fileViewportId() const { return KvDbViewportImpl::of(this)->fileViewportId; }
int16_t KvDbViewport::fileStatus() const { return KvDbViewportImpl::of(this)->fileStatus; }

// ---- plain accessors ------------------------------------------------------------------------

#define KV_VIEWPORT_FIELD(Type, fetch, put, field)                   \
  Type KvDbViewport::fetch() const { return readable(this)->field; } \
  void KvDbViewport::put(Type value) { writable(this)->field = value; }
#define KV_VIEWPORT_REF_FIELD(Type, fetch, put, field)               \
  Type KvDbViewport::fetch() const { return readable(this)->field; } \
  void KvDbViewport::put(const Type& value) { writable(this)->field = value; }

KV_VIEWPORT_REF_FIELD(KvGePoint3d, fetchCenterPoint, putCenterPoint, centerPoint)
KV_VIEWPORT_FIELD(KvDbObjectId, fetchVXRecordId, putVXRecordId, vxRecordId)
KV_VIEWPORT_REF_FIELD(KvGePoint2d, fetchViewCenter, putViewCenter, viewCenter)
KV_VIEWPORT_REF_FIELD(KvGePoint3d, fetchViewTarget, putViewTarget, target)
KV_VIEWPORT_REF_FIELD(KvGeVector3d, fetchViewDirection, putViewDirection, viewDirection)
KV_VIEWPORT_FIELD(double, fetchTwistAngle, putTwistAngle, twistAngle)
KV_VIEWPORT_FIELD(double, fetchLensLength, putLensLength, lensLength)
KV_VIEWPORT_FIELD(double, fetchFrontClipDistance, putFrontClipDistance, frontClipDistance)
KV_VIEWPORT_FIELD(double, fetchBackClipDistance, putBackClipDistance, backClipDistance)
KV_VIEWPORT_REF_FIELD(KvGePoint2d, fetchSnapBase, putSnapBase, snapBase)
KV_VIEWPORT_REF_FIELD(KvGeVector2d, fetchGridSpacing, putGridSpacing, gridSpacing)
KV_VIEWPORT_FIELD(double, fetchSnapAngle, putSnapAngle, snapAngle)
KV_VIEWPORT_FIELD(int16_t, fetchSnapIsoPair, putSnapIsoPair, snapIsoPair)
KV_VIEWPORT_FIELD(int16_t, fetchCircleZoomPercent, putCircleZoomPercent, circleZoomPercent)
KV_VIEWPORT_FIELD(int16_t, fetchGridMajor, putGridMajor, gridMajor)
KV_VIEWPORT_FIELD(KvDbObjectId, fetchVisualStyleId, putVisualStyleId, visualStyleId)
KV_VIEWPORT_FIELD(KvDbObjectId, fetchBackgroundId, putBackgroundId, backgroundId)
KV_VIEWPORT_FIELD(bool, fetchDefaultLightingOn, putDefaultLightingOn, defaultLightingOn)
KV_VIEWPORT_FIELD(uint8_t, fetchDefaultLightingType, putDefaultLightingType, defaultLightingType)
KV_VIEWPORT_FIELD(double, fetchBrightness, putBrightness, brightness)
KV_VIEWPORT_FIELD(double, fetchContrast, putContrast, contrast)
KV_VIEWPORT_REF_FIELD(KvCmColor, fetchAmbientLightColor, putAmbientLightColor, ambientLightColor)
KV_VIEWPORT_REF_FIELD(KvString, fetchPlotStyleSheet, putPlotStyleSheet, plotStyleSheet)
KV_VIEWPORT_FIELD(bool, fetchUcsSavedWithViewport, putUcsSavedWithViewport, ucsSavedWithViewport)

#undef KV_VIEWPORT_FIELD
#undef KV_VIEWPORT_REF_FIELD

double KvDbViewport::fetchWidth() const { return readable(this)->width; }
double KvDbViewport::fetchHeight() const { return readable(this)->height; }
double KvDbViewport::fetchViewHeight() const { return readable(this)->viewHeight; }

void KvDbViewport::putWidth(double width) {
  if (!(width >= kMinSize)) kvThrowError(eInvalidInput);
  writable(this)->width = width;
}

void KvDbViewport::putHeight(double height) {
  if (!(height >= kMinSize)) kvThrowError(eInvalidInput);
  writable(this)->height = height;
}

void KvDbViewport::putViewHeight(double height) {
  if (!(height >= kMinSize)) kvThrowError(eInvalidInput);
  writable(this)->viewHeight = height;
}

KvGeVector2d KvDbViewport::fetchSnapSpacing() const { return readable(this)->snapSpacing; }

void KvDbViewport::putSnapSpacing(const KvGeVector2d& spacing) {
  if (!(spacing.x >= kMinSnap) || !(spacing.y >= kMinSnap)) return;
  writable(this)->snapSpacing = spacing;
}

uint8_t KvDbViewport::fetchRenderMode() const { return readable(this)->renderMode; }
void KvDbViewport::putRenderMode(uint8_t mode) { writable(this)->putRenderMode(mode); }

KvDbObjectId KvDbViewport::fetchShadePlotId() const { return readable(this)->shadePlotId; }
int16_t KvDbViewport::fetchShadePlotMode() const { return readable(this)->shadePlotMode; }

void KvDbViewport::putShadePlotMode(int16_t mode) {
  KvDbViewportImpl* impl = writable(this);
  impl->shadePlotMode = mode;
  impl->putStatus(kHiddenLinePlot, mode == kHidden);
}

void KvDbViewport::putShadePlot(int16_t mode, KvDbObjectId id) {
  KvDbViewportImpl* impl = writable(this);
  impl->shadePlotMode = mode;
  impl->shadePlotId = id;
  impl->putStatus(kHiddenLinePlot, mode == kHidden);
}

KvDbObjectId KvDbViewport::fetchSun() const { return readable(this)->sunId; }

KvDbObjectId KvDbViewport::putSun(KvDbObject* sun) {
  KvDbViewportImpl* impl = readable(this);
  if (!impl->database_ || impl->id_.isNull()) kvThrowError(eNoDatabase);
  impl = writable(this);
  impl->sunId = impl->database_->addObject(sun, impl->id_);
  return impl->sunId;
}

bool KvDbViewport::plotsAsWireframe() const {
  const KvDbViewportImpl* impl = readable(this);
  KvDbObjectPtr object;
  // A shade-plot object that no longer opens (erased) plots as if none were named, not as an
  // error: a plot does not fail over a style that has gone.
  if (impl->shadePlotId.isNull() ||
      impl->shadePlotId.openCore(object, KvDb::openForReading) != eOk || !object)
    return impl->renderMode <= 1;
  if (kvrxCastToNamedClass(object.get(), KvString(u"AcDbRenderSettings"))) return false;
  const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::cast(object.get());
  const int32_t type = style->type();
  if (type == 4 || type == 5) return true;
  return style->faceStyle().fetchLightingModel() == 0 && style->edgeStyle().fetchEdgeModel() == 1;
}

KvDbObjectId KvDbViewport::fetchNamedUcsId() const { return readable(this)->namedUcsId; }

void KvDbViewport::fetchUcs(KvGePoint3d& origin, KvGeVector3d& xAxis, KvGeVector3d& yAxis) const {
  const KvDbViewportImpl* impl = readable(this);
  origin = impl->ucsOrigin;
  xAxis = impl->ucsXAxis;
  yAxis = impl->ucsYAxis;
}

void KvDbViewport::putUcs(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                          const KvGeVector3d& yAxis) {
  if (xAxis.length() <= kvgeDefaultTolerance.equalVector ||
      yAxis.length() <= kvgeDefaultTolerance.equalVector)
    kvThrowError(eInvalidInput);
  const KvGeVector3d x = xAxis.unitCopy();
  const KvGeVector3d y = yAxis.unitCopy();
  if (std::fabs(x.dotProduct(y)) > kvgeDefaultTolerance.equalVector) kvThrowError(eInvalidAxis);
  KvDbViewportImpl* impl = writable(this);
  impl->ucsOrigin = origin;
  impl->ucsXAxis = x;
  impl->ucsYAxis = y;
  impl->ucsOrthoType = 0;
  impl->ucsBaseId = KvDbObjectId();
  impl->namedUcsId = KvDbObjectId();
}

void KvDbViewport::putUcsByName(KvDbObjectId ucsId) {
  const KvSmartPtr<KvDbUCSTableRecord> ucs =
      KvSmartPtr<KvDbUCSTableRecord>::fromObject(ucsId.openOrThrow(KvDb::openForReading).get());
  putUcs(ucs->fetchOrigin(), ucs->fetchXAxis(), ucs->fetchYAxis());
  KvDbViewportImpl* impl = writable(this);
  impl->namedUcsId = ucsId;
  impl->ucsBaseId = KvDbObjectId();
}

uint32_t KvDbViewport::fetchStatusFlags() const { return readable(this)->statusFlags; }

// ---- status bits ----------------------------------------------------------------------------

#define KV_VIEWPORT_BIT(fetch, enable, disable, bit)                          \
  bool KvDbViewport::fetch() const { return readable(this)->hasStatus(bit); } \
  void KvDbViewport::enable() { writable(this)->putStatus(bit, true); }       \
  void KvDbViewport::disable() { writable(this)->putStatus(bit, false); }
#define KV_VIEWPORT_INVERTED_BIT(fetch, enable, disable, bit)                  \
  bool KvDbViewport::fetch() const { return !readable(this)->hasStatus(bit); } \
  void KvDbViewport::enable() { writable(this)->putStatus(bit, false); }       \
  void KvDbViewport::disable() { writable(this)->putStatus(bit, true); }

KV_VIEWPORT_BIT(fetchPerspective, enablePerspective, disablePerspective, kPerspectiveView)
KV_VIEWPORT_BIT(fetchFrontClipOn, enableFrontClip, disableFrontClip, kFrontClipOn)
KV_VIEWPORT_BIT(fetchBackClipOn, enableBackClip, disableBackClip, kBackClipOn)
KV_VIEWPORT_INVERTED_BIT(fetchFrontClipAtEye, enableFrontClipAtEye, disableFrontClipAtEye,
                         kFrontClipNotAtEye)
KV_VIEWPORT_BIT(fetchUcsFollow, enableUcsFollow, disableUcsFollow, kUcsFollow)
KV_VIEWPORT_BIT(fetchUcsIconVisible, showUcsIcon, hideUcsIcon, kUcsIconVisible)
KV_VIEWPORT_BIT(fetchUcsIconAtOrigin, enableUcsIconAtOrigin, disableUcsIconAtOrigin,
                kUcsIconAtOrigin)
KV_VIEWPORT_BIT(fetchFastZoom, enableFastZoom, disableFastZoom, kFastZoom)
KV_VIEWPORT_BIT(fetchSnapOn, enableSnap, disableSnap, kSnapOn)
KV_VIEWPORT_BIT(fetchSnapIsometric, enableIsometricSnap, disableIsometricSnap, kIsometricSnap)
KV_VIEWPORT_BIT(fetchGridOn, enableGrid, disableGrid, kGridOn)
KV_VIEWPORT_BIT(fetchHiddenLinePlot, enableHiddenLinePlot, disableHiddenLinePlot, kHiddenLinePlot)
KV_VIEWPORT_BIT(fetchLocked, enableLocked, disableLocked, kDisplayLocked)

#undef KV_VIEWPORT_BIT
#undef KV_VIEWPORT_INVERTED_BIT

bool KvDbViewport::fetchGridBoundToLimits() const {
  return !readable(this)->hasStatus(kGridBeyondLimits);
}
void KvDbViewport::putGridBoundToLimits(bool bound) {
  writable(this)->putStatus(kGridBeyondLimits, !bound);
}
bool KvDbViewport::fetchGridAdaptive() const { return readable(this)->hasStatus(kAdaptiveGrid); }
void KvDbViewport::putGridAdaptive(bool adaptive) {
  writable(this)->putStatus(kAdaptiveGrid, adaptive);
}
bool KvDbViewport::fetchGridSubdivisionRestricted() const {
  return !readable(this)->hasStatus(kGridSubdivision);
}
void KvDbViewport::putGridSubdivisionRestricted(bool restricted) {
  writable(this)->putStatus(kGridSubdivision, !restricted);
}
bool KvDbViewport::fetchGridFollow() const {
  return readable(this)->hasStatus(kGridFollowsWorkplane);
}
void KvDbViewport::putGridFollow(bool follow) {
  writable(this)->putStatus(kGridFollowsWorkplane, follow);
}
bool KvDbViewport::fetchNonRectClipOn() const { return readable(this)->hasStatus(kNonRectClipOn); }
bool KvDbViewport::isOff() const { return readable(this)->hasStatus(kViewportOff); }

// ---- scales ---------------------------------------------------------------------------------

double KvDbViewport::fetchCustomScale() const {
  const KvDbViewportImpl* impl = readable(this);
  if (impl->height == 0.0) return 0.0;
  int heightExp = 0, viewExp = 0;
  std::frexp(impl->height, &heightExp);
  std::frexp(impl->viewHeight, &viewExp);
  // The guarded division: a quotient that would overflow saturates with its sign.
  if (impl->viewHeight == 0.0 || heightExp - viewExp >= 997)
    return std::copysign(1e300, impl->height) * (std::signbit(impl->viewHeight) ? -1.0 : 1.0);
  return impl->height / impl->viewHeight;
}

void KvDbViewport::putCustomScale(double scale) {
  if (!(scale > kScaleSlack)) kvThrowError(eInvalidInput);
  KvDbViewportImpl* impl = writable(this);
  impl->viewHeight = impl->height / scale;
}

int16_t KvDbViewport::fetchStandardScale() const {
  const KvDbViewportImpl* impl = readable(this);
  const double scale = impl->height / impl->viewHeight;
  // Codes 29 and 31 to 34 repeat the ratios of 8, 6, 4, 3 and 2: the first match wins.
  for (int16_t code = kFirstStandardCode; code <= 30; ++code) {
    if (code == 29) continue;
    if (std::fabs(scale - kStandardRatios[code - kFirstStandardCode]) <= kScaleSlack) return code;
  }
  return kCustomScale;
}

void KvDbViewport::putStandardScale(int16_t code) {
  KvDbViewportImpl* impl = writable(this);
  if (code == kCustomScale) return;
  if (code == kScaleToFit) {
    kvdbFitViewToExtents(this);
    return;
  }
  if (code < kFirstStandardCode || code > kLastStandardCode) kvThrowError(eInvalidInput);
  impl->viewHeight = impl->height / kStandardRatios[code - kFirstStandardCode];
}

// ---- frozen layers and clip entity ----------------------------------------------------------

bool KvDbViewport::isLayerFrozen(KvDbObjectId layerId) const {
  int32_t at = 0;
  return readable(this)->frozenLayerIds.containsFrom(layerId, at);
}

void KvDbViewport::fetchFrozenLayers(KvArray<KvDbObjectId>& ids) const {
  const KvDbViewportImpl* impl = readable(this);
  for (const KvDbObjectId& id : impl->frozenLayerIds)
    if (!id.isNull() && !id.objectErased()) ids.pushBack(id);
}

void KvDbViewport::addFrozenLayers(const KvArray<KvDbObjectId>& ids) {
  requireOpenForWrite(true, true);
  KvDbViewportImpl::of(this)->addFrozenLayers(ids);
}

void KvDbViewport::thawAllLayers() { writable(this)->frozenLayerIds.clear(); }

KvDbObjectId KvDbViewport::fetchClipEntityId() const { return readable(this)->clipEntityId; }

void KvDbViewport::putClipEntityId(KvDbObjectId id) {
  KvDbViewportImpl* impl = readable(this);
  if (id == impl->clipEntityId) return;
  requireOpenForWrite();
  const KvDbObjectId self = this->id();
  auto openEntity = [](KvDbObjectId entityId, KvDb::OpenMode mode) {
    KvDbObjectPtr object;
    if (entityId.openCore(object, mode, true) != eOk || !object) return KvDbEntityPtr();
    const KvDbEntityPtr entity = KvDbEntity::cast(object.get());
    if (!entity) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
    return entity;
  };
  if (!self.isNull()) {
    if (const KvDbEntityPtr old = openEntity(impl->clipEntityId, KvDb::openForWriting))
      old->detachPersistentReactor(self);
    if (KvDbEntityPtr clip = openEntity(id, KvDb::openForReading)) {
      if (!clip->hasPersistentReactor(self)) {
        clip = nullptr;
        openEntity(id, KvDb::openForWriting)->attachPersistentReactor(self);
      }
    }
  }
  impl->clipEntityId = id;
  impl->putStatus(kNonRectClipOn, !id.isNull());
}

void KvDbViewport::reactToEraseChanged(const KvDbObject* object, bool erased) {
  KvDbEntity::reactToEraseChanged(object, erased);
  onOtherErased(object, erased);
}

void KvDbViewport::onOtherErased(const KvDbObject* object, bool erasing) {
  if (!object || object->isBeingUndone()) return;
  if (object->id() != KvDbViewportImpl::of(this)->clipEntityId) return;
  if (isMarkedErased() != erasing) setErased(erasing);
}

// ---- on and off -----------------------------------------------------------------------------

void KvDbViewport::setOn() {
  if (!readable(this)->hasStatus(kViewportOff)) return;
  KvDbViewportImpl* impl = writable(this);
  impl->putStatus(kViewportOff, false);
  if (positionInLayout(true) < 1) impl->pendingLayoutUpdate = true;
  if (impl->gsView && !impl->gsView->isViewVisible()) impl->gsView->showView();
}

void KvDbViewport::setOff() {
  if (readable(this)->hasStatus(kViewportOff)) return;
  KvDbViewportImpl* impl = writable(this);
  impl->putStatus(kViewportOff, true);
  if (impl->gsView && impl->gsView->isViewVisible()) impl->gsView->hideView();
}

KvGsViewVisibility* KvDbViewport::fetchGsView() const { return readable(this)->gsView; }

void KvDbViewport::putGsView(KvGsViewVisibility* view) { readable(this)->gsView = view; }

// ---- place in the layout --------------------------------------------------------------------

KvDbObjectId KvDbViewport::layoutId() const {
  const KvDbObjectId owner = ownerObjectId();
  KvDbObjectPtr object;
  if (owner.isNull() || owner.openCore(object, KvDb::openForReading) != eOk || !object)
    return KvDbObjectId();
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  return block ? block->owningLayoutId() : KvDbObjectId();
}

bool KvDbViewport::isOverallPaperViewport() const {
  const KvDbViewportImpl* impl = readable(this);
  if (impl->id_.isNull()) return false;
  const KvDbObjectId owner = ownerObjectId();
  if (owner.isNull()) return false;
  if (impl->database_ && owner == impl->database_->modelSpaceBlockId()) return false;
  const KvDbLayoutPtr layout = openLayout(layoutId());
  return layout && layout->paperViewportId() == impl->id_;
}

int16_t KvDbViewport::positionInLayout(bool skipErased) const {
  const KvDbObjectId self = readable(this)->id_;
  const KvDbLayoutPtr layout = openLayout(layoutId());
  if (!layout || self.isNull()) return -1;
  const KvArray<KvDbObjectId>& list =
      KvDbLayoutImpl::of(layout.get())->syncViewportLists()->viewportIds;
  int32_t position = 0;
  for (const KvDbObjectId& id : list) {
    if (skipErased && (id.isNull() || id.objectErased())) continue;
    ++position;
    if (id == self) {
      if (!skipErased && isMarkedErased()) return -1;
      return position > INT16_MAX ? int16_t(-1) : int16_t(position);
    }
  }
  return -1;
}

bool KvDbViewport::isDisplayed() const {
  if (readable(this)->hasStatus(kViewportOff)) return false;
  return positionInLayout(true) >= 1;
}

int16_t KvDbViewport::viewportNumber() const {
  const int16_t position = positionInLayout(false);
  if (readable(this)->hasStatus(kViewportOff) && position != -1 && position != 1) return -1;
  return position;
}

int16_t KvDbViewport::activeNumber() const {
  if (!isDisplayed()) return 0;
  const KvDbLayoutPtr layout = openLayout(layoutId());
  if (!layout) return 0;
  const KvDbLayoutImpl* lists = KvDbLayoutImpl::of(layout.get())->syncViewportLists();
  if (lists->viewportIds.isEmpty()) return 0;
  KvDbDatabase* database = readable(this)->database_;
  const int32_t limit = database ? database->fetchMAXACTVP() : 64;
  const KvDbObjectId self = readable(this)->id_;
  int32_t counter = 1;
  if (limit < 1) return -1;
  for (const KvDbObjectId& id : lists->activationOrder) {
    if (id.isNull() || id.objectErased()) continue;
    bool displayed = false;
    if (id == self) {
      displayed = true;
    } else {
      KvDbObjectPtr object;
      if (id.openCore(object, KvDb::openForReading) != eOk || !object) continue;
      const KvDbViewportPtr other = KvDbViewport::cast(object.get());
      if (!other) kvrxThrowNotThatKindOfClass(object->dynamicClass(), staticClass());
      displayed = other->isDisplayed();
    }
    if (displayed) {
      if (id == self) return int16_t(counter);
      ++counter;
    }
    if (counter > limit) break;
  }
  return -1;
}

// ---- geometry -------------------------------------------------------------------------------

KvResult KvDbViewport::geometricExtents(KvGeExtents3d& extents) const {
  const KvDbViewportImpl* impl = readable(this);
  // The sheet's own viewport stays out of the extents of the sheet it frames.
  if (isOverallPaperViewport()) {
    KvDbObjectPtr owner;
    if (ownerObjectId().openCore(owner, KvDb::openForReading) == eOk && owner) {
      if (!KvDbBlockTableRecord::query(owner.get()))
        kvrxThrowNotThatKindOfClass(owner->dynamicClass(), KvDbBlockTableRecord::staticClass());
      if (KvDbBlockTableRecordImpl::of(owner.get())->statusWord_ & KvDbBlockStatus::kExtents)
        return eNullExtents;
    }
  }
  const double w = impl->width / 2.0, h = impl->height / 2.0;
  const KvGePoint3d& c = impl->centerPoint;
  extents = KvGeExtents3d(KvGePoint3d(c.x - w, c.y - h, c.z), KvGePoint3d(c.x + w, c.y + h, c.z));
  const bool ordered = extents.minPoint.x <= extents.maxPoint.x &&
                       extents.minPoint.y <= extents.maxPoint.y &&
                       extents.minPoint.z <= extents.maxPoint.z;
  return ordered ? eOk : eNullExtents;
}

KvResult KvDbViewport::transformBy(const KvGeMatrix3d& matrix) {
  const KvDbViewportImpl* impl = readable(this);
  const KvGePoint3d center = matrix * impl->centerPoint;
  KvGeVector3d across(impl->width, 0.0, 0.0), up(0.0, impl->height, 0.0);
  across.applyMatrix(matrix);
  up.applyMatrix(matrix);
  const double width = across.length(), height = up.length();
  if (width <= 1e-10 || height <= 1e-10) return eInvalidInput;
  KvDbViewportImpl* w = writable(this);
  w->centerPoint = center;
  w->width = width;
  w->height = height;
  transformXData(matrix);
  return eOk;
}

bool KvDbViewport::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  if (impl->hasStatus(kNonRectClipOn) && impl->clipEntityId.canLoad()) return true;
  if (isOverallPaperViewport()) return true;
  // The frame is a thin continuous outline whatever the viewport's own properties say.
  KvDbDatabase* database = nullptr;
  if (const KvGiContext* context = worldDraw->drawContext()) database = context->database();
  if (!database) database = impl->database_;
  KvGiSubEntityTraits& traits = worldDraw->traits();
  traits.assignLineType(database ? database->continuousLinetypeId().stub() : nullptr);
  traits.assignLineWeight(0);
  traits.assignFillType(kFrameNeverFilled);
  const KvGePoint3d& c = impl->centerPoint;
  const double w = impl->width / 2.0, h = impl->height / 2.0;
  const KvGePoint3d corners[4] = {{c.x - w, c.y - h, 0.0},
                                  {c.x - w, c.y + h, 0.0},
                                  {c.x + w, c.y + h, 0.0},
                                  {c.x + w, c.y - h, 0.0}};
  worldDraw->worldGeometry().emitPolygon(4, corners);
  return true;
}

// ---- life cycle -----------------------------------------------------------------------------

KvResult KvDbViewport::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk) return base;
  onApplyDatabaseDefaults(database);
  return eOk;
}

void KvDbViewport::onApplyDatabaseDefaults(KvDbDatabase* database) {
  KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  KvDbDatabase* db = database ? database : impl->database_;
  if (!db) kvThrowError(eNoDatabase);
  const double spacing = db->fetchMEASUREMENT() != 0 ? 10.0 : 0.5;
  impl->snapSpacing = KvGeVector2d(spacing, spacing);
  impl->gridSpacing = KvGeVector2d(spacing, spacing);
  if (impl->visualStyleId.isNull()) impl->visualStyleId = wireframeStyleOf(db, true);
}

void KvDbViewport::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbViewportImpl* impl = KvDbViewportImpl::of(this);
  KvDbDatabase* database = impl->database_;
  if (!database || impl->id_.isNull() || database->isLoading()) return;
  const KvDbObjectId owner = ownerObjectId();
  if (owner.isNull() || owner == database->modelSpaceBlockId()) return;
  const bool firstClose = impl->hasState(KvDbObjectState::kNew);
  const bool restored = isBeingUndone() && !isMarkedErased();
  if (firstClose || restored || (isChanged() && impl->pendingLayoutUpdate)) {
    // Closing must not fail: a block whose layout link is damaged (the layout audit reports
    // it) leaves the viewport out of the lists until they are rebuilt from the block.
    try {
      KvDbLayout::registerViewport(this);
    } catch (const KvError&) {
    }
    impl->pendingLayoutUpdate = false;
  }
  // The active viewport of the current paper space holds the drawing's UCS: the overall one the
  // paper-space UCS, a floating one the model-space UCS. Any other viewport of it gets its sun
  // when it is made. A close must not fail: what cannot be opened on the way leaves the database
  // and the sun as they were.
  if (testState0x20000Or0x80() && !isBeingUndone() && !database->fetchTILEMODE() &&
      owner == database->paperSpaceBlockId()) {
    try {
      if (activeNumber() == 1) {
        if (positionInLayout(true) == 1)
          applyOverallViewportToDatabase(this);
        else
          applyViewportUcsToDatabase(this, false);
      } else if (firstClose) {
        kvdbEnsureViewportSun(this);
      }
    } catch (const KvError&) {
    }
  }
  // A clip entity shares the viewport's erased state.
  if (eraseStateChangedSinceOpen() && !isBeingUndone() && !impl->clipEntityId.isNull()) {
    KvDbObjectPtr clip;
    const bool erased = isMarkedErased();
    if (impl->clipEntityId.openCore(clip, KvDb::openForWriting, !erased) == eOk && clip &&
        clip->isMarkedErased() != erased)
      clip->setErased(erased);
  }
  // The dictionary is not made while closing: a drawing without one keeps no style.
  if (firstClose && impl->visualStyleId.isNull())
    impl->visualStyleId = wireframeStyleOf(database, false);
}

// ---- the layout's side ----------------------------------------------------------------------

void KvDbLayout::registerViewport(KvDbObject* object) {
  const KvDbViewportPtr viewport = KvDbViewport::cast(object);
  if (!viewport) return;
  const KvDbLayoutPtr layout = openLayout(viewport->layoutId(), KvDb::openForWriting);
  if (!layout) return;
  layout->requireOpenForWrite();
  KvDbLayoutImpl* impl = KvDbLayoutImpl::of(layout.get());
  const KvDbObjectId self = viewport->id();
  if (!impl->viewportIds.isEmpty() && !impl->activationOrder.isEmpty()) {
    // A new floating viewport follows the UCS the way the active floating one does; a viewport
    // that is itself that entry answers for itself and keeps its own setting.
    const int32_t from = impl->activationOrder[0] == impl->viewportIds[0] ? 1 : 0;
    for (int32_t i = from; i < impl->activationOrder.length(); ++i) {
      const KvDbObjectId id = impl->activationOrder[i];
      KvDbObjectPtr entry;
      if (id.openCore(entry, KvDb::openForReading, true) != eOk || !entry) continue;
      const KvDbViewportPtr active = KvDbViewport::cast(entry.get());
      if (!active) continue;
      if (KvDbViewportImpl::of(active.get())->hasStatus(KvDbViewport::kUcsFollow))
        KvDbViewportImpl::of(viewport.get())->putStatus(KvDbViewport::kUcsFollow, true);
      break;
    }
  }
  if (impl->viewportIds.length() != impl->activationOrder.length()) {
    impl->syncViewportLists();
    return;
  }
  int32_t at = 0;
  if (impl->viewportIds.containsFrom(self, at)) return;
  impl->viewportIds.pushBack(self);
  if (impl->activationOrder.isEmpty()) {
    impl->activationOrder.pushBack(self);
    return;
  }
  const KvDbObjectId active = impl->activationOrder[0];
  impl->activationOrder = impl->viewportIds;
  if (active != impl->activationOrder[0] && impl->activationOrder.containsFrom(active, at)) {
    impl->activationOrder.removeAt(at);
    impl->activationOrder.insertAtIndex(0, active);
  }
}
