#include "KvDbAbstractViewportDataForDbViewport.h"

#include <cmath>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbObjectContext.h"
#include "KvDbViewExtents.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbWriteUpgradeScope.h"
#include "KvError.h"
#include "KvGiToneOperatorParameters.h"

KV_RX_DEFINE_MEMBERS(KvDbAbstractViewportDataForDbViewport, KvDbAbstractViewportData, nullptr)

namespace {

KvStaticRxObject<KvDbAbstractViewportDataForDbViewport> gViewportData;

KvDbViewportPtr viewportOf(const KvRxObject* view) { return KvDbViewport::cast(view); }

const KvDbViewportImpl* fields(const KvDbViewport* viewport) {
  viewport->requireOpenForRead();
  return viewport->viewportImpl();
}

// The viewport's own UCS while it keeps it (or has no database); else null, and the database's
// current UCS of paper space (overall viewport) or model space stands for it.
KvDbDatabase* ucsDatabase(const KvDbViewport* viewport) {
  if (viewport->fetchUcsSavedWithViewport()) return nullptr;
  return viewport->owningDatabase();
}

KvDbLayoutPtr openLayoutOrThrow(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow();
  KvDbLayoutPtr layout = KvDbLayout::query(object.get());
  if (!layout) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbLayout::staticClass());
  return layout;
}

}  // namespace

// Plain fields and status bits: a getter reads through the viewport's accessor, a setter writes
// through its setter inside a write-upgrade scope.
#define KV_VP_GET(Ret, Name, Expr)                                                        \
  Ret KvDbAbstractViewportDataForDbViewport::fetch##Name(const KvRxObject* view) const {  \
    const KvDbViewportPtr vp = viewportOf(view);                                          \
    return Expr;                                                                          \
  }
#define KV_VP_PUT(Param, Name, Stmt)                                                         \
  void KvDbAbstractViewportDataForDbViewport::put##Name(KvRxObject* view, Param value) const { \
    const KvDbWriteUpgradeScope scope(view);                                                 \
    const KvDbViewportPtr vp = viewportOf(view);                                             \
    Stmt;                                                                                    \
  }
#define KV_VP_BIT(Name, Get, Enable, Disable)  \
  KV_VP_GET(bool, Name, vp->Get())             \
  KV_VP_PUT(bool, Name, value ? vp->Enable() : vp->Disable())

void KvDbAbstractViewportDataForDbViewport::fetchToneOperatorParameters(
    const KvRxObject* view, KvGiToneOperatorParameters& parameters) const {
  viewportOf(view)->fetchToneOperatorParameters(parameters);
}

void KvDbAbstractViewportDataForDbViewport::putToneOperatorParameters(
    KvRxObject* view, const KvGiToneOperatorParameters& parameters) const {
  const KvDbWriteUpgradeScope scope(view);
  viewportOf(view)->putToneOperatorParameters(parameters);
}

KV_VP_GET(double, LensLength, vp->fetchLensLength())
KV_VP_PUT(double, LensLength, vp->putLensLength(value))
KV_VP_GET(double, FrontClipDistance, vp->fetchFrontClipDistance())
KV_VP_PUT(double, FrontClipDistance, vp->putFrontClipDistance(value))
KV_VP_GET(double, BackClipDistance, vp->fetchBackClipDistance())
KV_VP_PUT(double, BackClipDistance, vp->putBackClipDistance(value))
KV_VP_GET(int32_t, RenderMode, vp->fetchRenderMode())
KV_VP_PUT(int32_t, RenderMode, vp->putRenderMode(uint8_t(value)))
KV_VP_GET(KvDbObjectId, VisualStyle, vp->fetchVisualStyleId())
KV_VP_PUT(KvDbObjectId, VisualStyle, vp->putVisualStyleId(value))
KV_VP_GET(KvDbObjectId, Background, vp->fetchBackgroundId())
KV_VP_PUT(KvDbObjectId, Background, vp->putBackgroundId(value))
KV_VP_GET(bool, DefaultLightingOn, vp->fetchDefaultLightingOn())
KV_VP_PUT(bool, DefaultLightingOn, vp->putDefaultLightingOn(value))
KV_VP_GET(int32_t, DefaultLightingType, vp->fetchDefaultLightingType())
KV_VP_PUT(int32_t, DefaultLightingType, vp->putDefaultLightingType(uint8_t(value)))
KV_VP_GET(bool, UcsSavedWithViewport, vp->fetchUcsSavedWithViewport())
KV_VP_PUT(bool, UcsSavedWithViewport, vp->putUcsSavedWithViewport(value))
KV_VP_GET(uint16_t, CircleSides, uint16_t(vp->fetchCircleZoomPercent()))
KV_VP_PUT(uint16_t, CircleSides, vp->putCircleZoomPercent(int16_t(value)))
KV_VP_GET(KvGeVector2d, GridIncrement, vp->fetchGridSpacing())
KV_VP_PUT(const KvGeVector2d&, GridIncrement, vp->putGridSpacing(value))
KV_VP_GET(bool, GridBoundToLimits, vp->fetchGridBoundToLimits())
KV_VP_PUT(bool, GridBoundToLimits, vp->putGridBoundToLimits(value))
KV_VP_GET(bool, GridAdaptive, vp->fetchGridAdaptive())
KV_VP_PUT(bool, GridAdaptive, vp->putGridAdaptive(value))
KV_VP_GET(bool, GridSubdivisionRestricted, vp->fetchGridSubdivisionRestricted())
KV_VP_PUT(bool, GridSubdivisionRestricted, vp->putGridSubdivisionRestricted(value))
KV_VP_GET(bool, GridFollow, vp->fetchGridFollow())
KV_VP_PUT(bool, GridFollow, vp->putGridFollow(value))
KV_VP_GET(uint16_t, GridMajor, uint16_t(vp->fetchGridMajor()))
KV_VP_PUT(uint16_t, GridMajor, vp->putGridMajor(int16_t(value)))
KV_VP_GET(double, SnapAngle, vp->fetchSnapAngle())
KV_VP_PUT(double, SnapAngle, vp->putSnapAngle(value))
KV_VP_GET(KvGePoint2d, SnapBase, vp->fetchSnapBase())
KV_VP_PUT(const KvGePoint2d&, SnapBase, vp->putSnapBase(value))
KV_VP_GET(KvGeVector2d, SnapIncrement, vp->fetchSnapSpacing())
KV_VP_PUT(const KvGeVector2d&, SnapIncrement, vp->putSnapSpacing(value))
KV_VP_GET(uint16_t, SnapIsoPair, uint16_t(vp->fetchSnapIsoPair()))
KV_VP_PUT(uint16_t, SnapIsoPair, vp->putSnapIsoPair(int16_t(value)))
KV_VP_GET(double, Brightness, vp->fetchBrightness())
KV_VP_PUT(double, Brightness, vp->putBrightness(value))
KV_VP_GET(double, Contrast, vp->fetchContrast())
KV_VP_PUT(double, Contrast, vp->putContrast(value))
KV_VP_GET(KvCmColor, AmbientLightColor, vp->fetchAmbientLightColor())
KV_VP_PUT(const KvCmColor&, AmbientLightColor, vp->putAmbientLightColor(value))
KV_VP_GET(KvDbObjectId, Sun, vp->fetchSun())
KV_VP_GET(double, ViewTwist, vp->fetchTwistAngle())
KV_VP_GET(double, FieldHeight, vp->fetchViewHeight())
KV_VP_GET(bool, Perspective, vp->fetchPerspective())
KV_VP_GET(KvGeVector2d, ViewOffset, KvGeVector2d(vp->fetchViewCenter().x, vp->fetchViewCenter().y))
KV_VP_BIT(FrontClipOn, fetchFrontClipOn, enableFrontClip, disableFrontClip)
KV_VP_BIT(BackClipOn, fetchBackClipOn, enableBackClip, disableBackClip)
KV_VP_BIT(FrontClipAtEye, fetchFrontClipAtEye, enableFrontClipAtEye, disableFrontClipAtEye)
KV_VP_BIT(UcsFollow, fetchUcsFollow, enableUcsFollow, disableUcsFollow)
KV_VP_BIT(GridOn, fetchGridOn, enableGrid, disableGrid)
KV_VP_BIT(UcsIconVisible, fetchUcsIconVisible, showUcsIcon, hideUcsIcon)
KV_VP_BIT(UcsIconAtOrigin, fetchUcsIconAtOrigin, enableUcsIconAtOrigin, disableUcsIconAtOrigin)
KV_VP_BIT(SnapOn, fetchSnapOn, enableSnap, disableSnap)
KV_VP_BIT(SnapIsometric, fetchSnapIsometric, enableIsometricSnap, disableIsometricSnap)

#undef KV_VP_BIT
#undef KV_VP_PUT
#undef KV_VP_GET

// ---- corners and the derived view ---------------------------------------------------------------

KvGePoint2d KvDbAbstractViewportDataForDbViewport::fetchLowerLeftCorner(
    const KvRxObject* view) const {
  viewportOf(view);
  return KvGePoint2d(0.0, 0.0);
}

KvGePoint2d KvDbAbstractViewportDataForDbViewport::fetchUpperRightCorner(
    const KvRxObject* view) const {
  viewportOf(view);
  return KvGePoint2d(1.0, 1.0);
}

void KvDbAbstractViewportDataForDbViewport::putViewportCorners(KvRxObject*, const KvGePoint2d&,
                                                               const KvGePoint2d&) const {}

bool KvDbAbstractViewportDataForDbViewport::hasViewportCorners(const KvRxObject*) const {
  return false;
}

bool KvDbAbstractViewportDataForDbViewport::hasViewOffset(const KvRxObject* view) const {
  viewportOf(view);
  return true;
}

KvGePoint3d KvDbAbstractViewportDataForDbViewport::fetchViewTarget(const KvRxObject* view) const {
  const KvDbViewportPtr vp = viewportOf(view);
  return kvdbViewCentre(vp->fetchViewTarget(), vp->fetchViewCenter(), fetchViewUpVector(view),
                        fetchViewDirection(view));
}

KvGeVector3d KvDbAbstractViewportDataForDbViewport::fetchViewDirection(
    const KvRxObject* view) const {
  const KvGeVector3d d = viewportOf(view)->fetchViewDirection();
  return d.length() > 1e-10 ? d : KvGeVector3d::kZAxis;
}

KvGeVector3d KvDbAbstractViewportDataForDbViewport::fetchViewUpVector(
    const KvRxObject* view) const {
  return kvdbViewUpVector(fetchViewDirection(view), viewportOf(view)->fetchTwistAngle());
}

double KvDbAbstractViewportDataForDbViewport::fetchFieldWidth(const KvRxObject* view) const {
  const KvDbViewportPtr vp = viewportOf(view);
  const double height = vp->fetchHeight();
  if (std::fabs(height) <= 1e-10) return 0.0;
  return vp->fetchViewHeight() * vp->fetchWidth() / height;
}

void KvDbAbstractViewportDataForDbViewport::putView(
    KvRxObject* view, const KvGePoint3d& target, const KvGeVector3d& direction,
    const KvGeVector3d& upVector, double fieldWidth, double fieldHeight, bool perspective,
    const KvGeVector2d& viewOffset) const {
  const KvDbWriteUpgradeScope scope(view);
  const KvDbViewportPtr vp = viewportOf(view);
  vp->putViewDirection(direction);
  const KvGeVector3d x = upVector.cross(direction).unitCopy();
  if (vp->viewportNumber() == 1) {
    // The paper-space view keeps its target at the origin and says where it looks by its centre.
    vp->putViewTarget(KvGePoint3d());
    vp->putViewCenter(KvGePoint2d(x.dotProduct(target.asVector()),
                                  upVector.dotProduct(target.asVector())));
    vp->putCenterPoint(KvGePoint3d());
  } else if (std::fabs(viewOffset.x) > 1e-10 || std::fabs(viewOffset.y) > 1e-10) {
    vp->putViewTarget(target - x.times(viewOffset.x) - upVector.times(viewOffset.y));
    vp->putViewCenter(KvGePoint2d(viewOffset.x, viewOffset.y));
  } else {
    vp->putViewTarget(target);
    vp->putViewCenter(KvGePoint2d(0.0, 0.0));
  }
  const bool overall = vp->isOverallPaperViewport();
  double h = fieldHeight;
  if (!overall) {
    // The view keeps the viewport's paper shape: a relatively wider field makes it higher.
    const double w = vp->fetchWidth();
    const double p = vp->fetchHeight();
    const auto some = [](double v) { return std::fabs(v) > 1e-10; };
    if (some(h) && some(w) && some(p)) {
      if (fieldWidth / h > w / p) h = fieldWidth * p / w;
    } else if (!some(h) && some(fieldWidth) && some(w) && some(p)) {
      h = p / w * fieldWidth;
    }
  }
  vp->putViewHeight(h);
  if (perspective) vp->enablePerspective();
  else vp->disablePerspective();
  vp->putTwistAngle(kvdbViewTwist(upVector, direction));
  if (overall) {
    vp->putWidth(fieldWidth);
    vp->putHeight(fieldHeight);
  }
}

// ---- frozen layers and UCS ---------------------------------------------------------------------

void KvDbAbstractViewportDataForDbViewport::fetchFrozenLayers(const KvRxObject* view,
                                                              KvArray<KvDbObjectId>& ids) const {
  KvArray<KvDbObjectId> live;
  viewportOf(view)->fetchFrozenLayers(live);
  ids = live;
}

void KvDbAbstractViewportDataForDbViewport::putFrozenLayers(
    KvRxObject* view, const KvArray<KvDbObjectId>& ids) const {
  const KvDbWriteUpgradeScope scope(view);
  const KvDbViewportPtr vp = viewportOf(view);
  vp->thawAllLayers();
  vp->addFrozenLayers(ids);
}

bool KvDbAbstractViewportDataForDbViewport::hasUcs(const KvRxObject* view) const {
  viewportOf(view);
  return true;
}

int32_t KvDbAbstractViewportDataForDbViewport::fetchOrthoUcsType(const KvRxObject* view,
                                                                 KvDbDatabase* database) const {
  const KvDbViewportPtr vp = viewportOf(view);
  if (!vp->fetchUcsSavedWithViewport()) return 0;
  int32_t type = 0;
  return vp->isUcsOrthographic(type, database) ? type : 0;
}

void KvDbAbstractViewportDataForDbViewport::putUcs(KvRxObject* view, const KvGePoint3d& origin,
                                                   const KvGeVector3d& xAxis,
                                                   const KvGeVector3d& yAxis) const {
  const KvDbWriteUpgradeScope scope(view);
  viewportOf(view)->putUcs(origin, xAxis, yAxis);
}

bool KvDbAbstractViewportDataForDbViewport::putUcsByName(KvRxObject* view,
                                                         KvDbObjectId ucsId) const {
  const KvDbWriteUpgradeScope scope(view);
  viewportOf(view)->putUcsByName(ucsId);
  return true;
}

bool KvDbAbstractViewportDataForDbViewport::putOrthoUcs(KvRxObject* view, int32_t type,
                                                        KvDbDatabase* database) const {
  const KvDbWriteUpgradeScope scope(view);
  viewportOf(view)->putOrthoUcs(type, database);
  return true;
}

KvDbObjectId KvDbAbstractViewportDataForDbViewport::fetchUcsName(const KvRxObject* view) const {
  const KvDbViewportPtr vp = viewportOf(view);
  if (KvDbDatabase* database = ucsDatabase(vp.get()))
    return vp->isOverallPaperViewport() ? database->fetchPUCSNAME() : database->fetchUCSNAME();
  return vp->fetchNamedUcsId();
}

void KvDbAbstractViewportDataForDbViewport::fetchUcs(const KvRxObject* view, KvGePoint3d& origin,
                                                     KvGeVector3d& xAxis,
                                                     KvGeVector3d& yAxis) const {
  const KvDbViewportPtr vp = viewportOf(view);
  KvDbDatabase* database = ucsDatabase(vp.get());
  if (!database) {
    vp->fetchUcs(origin, xAxis, yAxis);
  } else if (vp->isOverallPaperViewport()) {
    origin = database->fetchPUCSORG();
    xAxis = database->fetchPUCSXDIR();
    yAxis = database->fetchPUCSYDIR();
  } else {
    origin = database->fetchUCSORG();
    xAxis = database->fetchUCSXDIR();
    yAxis = database->fetchUCSYDIR();
  }
}

double KvDbAbstractViewportDataForDbViewport::fetchElevation(const KvRxObject* view) const {
  const KvDbViewportPtr vp = viewportOf(view);
  if (KvDbDatabase* database = ucsDatabase(vp.get()))
    return vp->isOverallPaperViewport() ? database->fetchPELEVATION() : database->fetchELEVATION();
  return fields(vp.get())->elevation;
}

void KvDbAbstractViewportDataForDbViewport::putElevation(KvRxObject* view,
                                                         double elevation) const {
  const KvDbWriteUpgradeScope scope(view);
  const KvDbViewportPtr vp = viewportOf(view);
  vp->requireOpenForWrite();
  vp->viewportImpl()->elevation = elevation;
}

// ---- extents -----------------------------------------------------------------------------------

bool kvdbViewportViewExtents(const KvRxObject* view, KvGeExtents3d& extents,
                             KvGeMatrix3d& worldToEye) {
  const KvDbViewportPtr vp = viewportOf(view);
  KvDbDatabase* database = vp->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectId block =
      vp->isOverallPaperViewport() ? database->paperSpaceBlockId() : database->modelSpaceBlockId();
  return kvdbViewExtentsThroughGsView(view, extents, worldToEye, block);
}

void kvdbLayoutExtentsFallback(const KvRxObject* view, KvGeExtents3d& extents,
                               const KvGeMatrix3d& worldToEye) {
  const KvDbViewportPtr vp = viewportOf(view);
  KvDbObjectId layoutId;
  if (vp->isOverallPaperViewport()) {
    layoutId = vp->layoutId();
  } else {
    KvDbDatabase* database = vp->owningDatabase();
    if (!database) throw KvError(eNoDatabase);
    const KvDbObjectPtr blockObject = database->modelSpaceBlockId().openOrThrow();
    const auto block = KvDbBlockTableRecord::query(blockObject.get());
    if (!block)
      throw KvError_NotThatKindOfClass(blockObject->dynamicClass(),
                                       KvDbBlockTableRecord::staticClass());
    layoutId = block->owningLayoutId();
  }
  const KvDbLayoutPtr layout = openLayoutOrThrow(layoutId);
  // The layout's stored extents, not its geometric ones (the limits, for the model layout): a new
  // sheet's overall viewport is fitted through this fallback, and the limits would fit it to the
  // sheet's paper instead of to what the drawing holds.
  const KvGeExtents3d stored(layout->fetchExtMin(), layout->fetchExtMax());
  if (!stored.isValidExtents()) return;
  extents = kvdbTransformedBox(stored, worldToEye);
}

void kvdbAddPaperViewportFrames(const KvAbstractViewPE* extension, const KvRxObject* view,
                                KvGeExtents3d& extents, bool& started,
                                const KvGeMatrix3d* worldToEye) {
  const KvDbViewportPtr overall = KvDbViewportPtr::queryFrom(view);
  if (!overall || !overall->isOverallPaperViewport()) return;
  KvDbObjectPtr layoutObject;
  if (overall->layoutId().openCore(layoutObject, KvDb::openForReading) != eOk) return;
  const KvDbLayoutPtr layout = KvDbLayout::query(layoutObject.get());
  if (!layout) return;
  const KvArray<KvDbObjectId> ids = layout->viewportIdArray();
  if (ids.length() < 2) return;
  const KvGeMatrix3d m = worldToEye ? *worldToEye : extension->fetchWorldToEye(view);
  for (const KvDbObjectId& id : ids) {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) != eOk) continue;
    const KvDbViewportPtr vp = KvDbViewportPtr::queryFrom(object.get());
    if (!vp || vp.get() == overall.get() || id == overall->id()) continue;
    if (vp->fetchVisibility() == 1 && !vp->isDisplayed()) continue;
    const KvGePoint3d c = vp->fetchCenterPoint();
    const double a = vp->fetchWidth() / 2;
    const double b = vp->fetchHeight() / 2;
    const KvGePoint3d corners[4] = {{c.x - a, c.y - b, c.z},
                                    {c.x - a, c.y + b, c.z},
                                    {c.x + a, c.y - b, c.z},
                                    {c.x + a, c.y + b, c.z}};
    for (const KvGePoint3d& corner : corners) {
      const KvGePoint3d p = m * corner;
      if (started) {
        extents.include(p);
      } else {
        extents = KvGeExtents3d(p, p);
        started = true;
      }
    }
  }
}

bool KvDbAbstractViewportDataForDbViewport::fetchViewExtents(const KvRxObject* view,
                                                             KvGeExtents3d& extents) const {
  KvGeMatrix3d worldToEye;
  if (!kvdbViewportViewExtents(view, extents, worldToEye))
    kvdbLayoutExtentsFallback(view, extents, worldToEye);
  return true;
}

bool KvDbAbstractViewportDataForDbViewport::extendViewExtents(
    const KvRxObject* view, KvGeExtents3d& extents, bool additionsOnly, bool valid,
    const KvGeMatrix3d* worldToEye) const {
  if (additionsOnly) {
    kvdbAddPaperViewportFrames(this, view, extents, valid, worldToEye);
    return valid;
  }
  KvGeMatrix3d m;
  bool found = kvdbViewportViewExtents(view, extents, m);
  kvdbAddPaperViewportFrames(this, view, extents, found, nullptr);
  if (!found) kvdbLayoutExtentsFallback(view, extents, m);
  return true;
}

// ---- the rest ----------------------------------------------------------------------------------

bool KvDbAbstractViewportDataForDbViewport::rendersForPlot(const KvRxObject*) const {
  return false;
}

KvRxObjectPtr KvDbAbstractViewportDataForDbViewport::fetchPlotSettingsObject(
    const KvRxObject* view, bool forWrite) const {
  const KvDbViewportPtr vp = viewportOf(view);
  KvDbObjectPtr ownerObject;
  if (vp->ownerObjectId().openCore(ownerObject, KvDb::openForReading) != eOk) return KvRxObjectPtr();
  const auto owner = KvDbBlockTableRecord::query(ownerObject.get());
  if (!owner) return KvRxObjectPtr();
  // A floating viewport plots by its own settings.
  if (vp->viewportNumber() != 1) return KvRxObjectPtr(vp.get());
  return owner->owningLayoutId().openOrThrow(forWrite ? KvDb::openForWriting
                                                      : KvDb::openForReading);
}

KvDbObjectId KvDbAbstractViewportDataForDbViewport::fetchAnnotationScale(
    const KvRxObject* view) const {
  const KvSmartPtr<KvDbObjectContext> scale = viewportOf(view)->annotationScaleFromXrecord();
  return scale ? scale->uniqueIdentifier() : KvDbObjectId();
}

KvDbObjectId KvDbAbstractViewportDataForDbViewport::putSun(KvRxObject* view,
                                                           KvDbObject* sun) const {
  const KvDbWriteUpgradeScope scope(view);
  KvDbObject* checked = kvdbSunOfRegisteredClass(sun);
  const KvDbViewportPtr vp = viewportOf(view);
  if (!vp->owningDatabase()) throw KvError(eNoDatabase);
  if (checked && !checked->hasId()) return vp->putSun(checked);
  if (checked && checked->owningDatabase() != vp->owningDatabase()) throw KvError(eWrongDatabase);
  vp->requireOpenForWrite();
  vp->viewportImpl()->sunId = KvDbObjectId();
  return KvDbObjectId();
}

KvGsViewVisibility* KvDbAbstractViewportDataForDbViewport::fetchGsView(
    const KvRxObject* view) const {
  return viewportOf(view)->fetchGsView();
}

void KvDbAbstractViewportDataForDbViewport::putGsView(KvRxObject* view,
                                                      KvGsViewVisibility* gsView) const {
  viewportOf(view)->putGsView(gsView);
}

// ---- registration ------------------------------------------------------------------------------

void kvdbRegisterViewportViewportData() {
  // Registered by the entities module, which holds the viewport, after the core has registered
  // the record implementations: the core cannot name the viewport entity.
  KvDbAbstractViewportDataForDbViewport::registerClass();
  for (const KvRxClass* protocol :
       {KvAbstractViewPE::staticClass(), KvDbAbstractViewportData::staticClass()})
    KvDbViewport::staticClass()->addExtension(protocol, &gViewportData);
}

void kvdbUnregisterViewportViewportData() {
  if (KvRxClass* c = KvDbViewport::staticClass()) {
    c->removeExtension(KvAbstractViewPE::staticClass());
    c->removeExtension(KvDbAbstractViewportData::staticClass());
  }
  KvDbAbstractViewportDataForDbViewport::unregisterClass();
}
