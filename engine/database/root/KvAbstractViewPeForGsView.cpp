#include "KvAbstractViewPeForGsView.h"

#include <cmath>
#include <mutex>

#include "KvDbAbstractViewportData.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiDefaultContext.h"
#include "KvGiDrawable.h"
#include "KvGsViewRenderSettings.h"
#include "KvRaise.h"
#include "KvRuntimeInterfaces.h"

KV_RX_DEFINE_MEMBERS(KvAbstractViewPeForGsView, KvAbstractViewPE, nullptr)

namespace {

constexpr int32_t kLastRenderMode = 6;
constexpr int32_t kTwoDistantLights = 1;

const KvGsView& gsView(const KvRxObject* view) {
  const KvGsView* gs = dynamic_cast<const KvGsView*>(view);
  if (!gs) kvThrowError(eNotThatKindOfClass);
  return *gs;
}
KvGsView& gsView(KvRxObject* view) {
  return const_cast<KvGsView&>(gsView(static_cast<const KvRxObject*>(view)));
}
const KvGsViewRenderSettings* settingsOf(const KvRxObject* view) {
  return dynamic_cast<const KvGsViewRenderSettings*>(&gsView(view));
}
KvGsViewRenderSettings* settingsOf(KvRxObject* view) {
  return dynamic_cast<KvGsViewRenderSettings*>(&gsView(view));
}

// The object that the view's viewport stands for, opened through the view's drawing context.
KvSmartPtr<KvGiDrawable> viewportObject(const KvGsView& view) {
  KvGiContext* context = view.userContext();
  KvDbStub* id = view.clientViewInfo().viewportObjectId;
  if (!context || !id) return KvSmartPtr<KvGiDrawable>();
  return context->openDrawable(id);
}

}  // namespace

KvAbstractViewPeForGsView* kvdbAbstractViewForGsView() {
  static KvStaticRxObject<KvAbstractViewPeForGsView> extension;
  return &extension;
}

void kvdbAttachAbstractViewForGsView(bool attach) {
  static std::mutex lock;
  static bool attached = false;
  std::lock_guard<std::mutex> guard(lock);
  if (attach && !attached) {
    if (!KvAbstractViewPE::staticClass() || !KvGsView::staticClass()) return;
    KvAbstractViewPeForGsView::registerClass();
    KvGsView::staticClass()->addExtension(KvAbstractViewPE::staticClass(),
                                          kvdbAbstractViewForGsView());
    attached = true;
  } else if (!attach && attached) {
    attached = false;
    if (KvGsView::staticClass() && KvAbstractViewPE::staticClass())
      KvGsView::staticClass()->removeExtension(KvAbstractViewPE::staticClass());
    KvAbstractViewPeForGsView::unregisterClass();
  }
}

KvGePoint2d KvAbstractViewPeForGsView::fetchLowerLeftCorner(const KvRxObject* view) const {
  KvGePoint2d lowerLeft, upperRight;
  gsView(view).getViewportCorners(lowerLeft, upperRight);
  return lowerLeft;
}

KvGePoint2d KvAbstractViewPeForGsView::fetchUpperRightCorner(const KvRxObject* view) const {
  KvGePoint2d lowerLeft, upperRight;
  gsView(view).getViewportCorners(lowerLeft, upperRight);
  return upperRight;
}

void KvAbstractViewPeForGsView::putViewportCorners(KvRxObject* view, const KvGePoint2d& lowerLeft,
                                                   const KvGePoint2d& upperRight) const {
  gsView(view).assignViewportCorners(lowerLeft, upperRight);
}

KvGePoint3d KvAbstractViewPeForGsView::fetchViewTarget(const KvRxObject* view) const {
  return gsView(view).cameraTarget();
}

KvGeVector3d KvAbstractViewPeForGsView::fetchViewDirection(const KvRxObject* view) const {
  const KvGsView& gs = gsView(view);
  return gs.cameraPosition() - gs.cameraTarget();
}

KvGeVector3d KvAbstractViewPeForGsView::fetchViewUpVector(const KvRxObject* view) const {
  return gsView(view).cameraUp();
}

double KvAbstractViewPeForGsView::fetchFieldWidth(const KvRxObject* view) const {
  return gsView(view).viewFieldWidth();
}

double KvAbstractViewPeForGsView::fetchFieldHeight(const KvRxObject* view) const {
  return gsView(view).viewFieldHeight();
}

bool KvAbstractViewPeForGsView::fetchPerspective(const KvRxObject* view) const {
  return gsView(view).isPerspectiveView();
}

KvGeVector2d KvAbstractViewPeForGsView::fetchViewOffset(const KvRxObject* view) const {
  gsView(view);
  return KvGeVector2d(0.0, 0.0);
}

bool KvAbstractViewPeForGsView::hasViewOffset(const KvRxObject* view) const {
  gsView(view);
  return false;
}

double KvAbstractViewPeForGsView::fetchViewTwist(const KvRxObject* view) const {
  return kvdbViewTwist(fetchViewUpVector(view), fetchViewDirection(view));
}

void KvAbstractViewPeForGsView::putViewFrom(KvRxObject* view, const KvRxObject* source) const {
  gsView(view);
  copyViewFrom(view, source);
  const KvAbstractViewPEPtr from = KvAbstractViewPE::query(source);
  if (from && from->fetchFrontClipOn(source) && from->fetchFrontClipAtEye(source))
    putFrontClipDistance(view, from->fetchViewDirection(source).length());
}

void KvAbstractViewPeForGsView::putView(KvRxObject* view, const KvGePoint3d& target,
                                        const KvGeVector3d& direction, const KvGeVector3d& upVector,
                                        double fieldWidth, double fieldHeight, bool perspective,
                                        const KvGeVector2d&) const {
  KvGsView& gs = gsView(view);
  double length = direction.length();
  if (length <= 1e-7) length = 1.0;
  const KvGeVector3d toTarget(target.x, target.y, target.z);
  const double distance = std::fabs(direction.dotProduct(toTarget)) / length;
  // A camera as near to its target as rounding at the target's distance from the origin would
  // have no direction left: it stands at least 1e-7 of that distance away.
  const KvGePoint3d position = distance > 1.0 && length / distance <= 1e-7
                                   ? target + direction * (1e-7 * distance / length)
                                   : target + direction;
  gs.placeCamera(position, target, upVector, fieldWidth, fieldHeight, perspective ? 1 : 0);
}

void KvAbstractViewPeForGsView::putLensLength(KvRxObject* view, double length) const {
  gsView(view).assignLensLength(length);
}

double KvAbstractViewPeForGsView::fetchLensLength(const KvRxObject* view) const {
  return gsView(view).currentLensLength();
}

bool KvAbstractViewPeForGsView::fetchFrontClipOn(const KvRxObject* view) const {
  return gsView(view).hasFrontClip();
}

void KvAbstractViewPeForGsView::putFrontClipOn(KvRxObject* view, bool on) const {
  gsView(view).enableFrontClip(on);
}

bool KvAbstractViewPeForGsView::fetchBackClipOn(const KvRxObject* view) const {
  return gsView(view).hasBackClip();
}

void KvAbstractViewPeForGsView::putBackClipOn(KvRxObject* view, bool on) const {
  gsView(view).enableBackClip(on);
}

double KvAbstractViewPeForGsView::fetchFrontClipDistance(const KvRxObject* view) const {
  return gsView(view).frontClip();
}

void KvAbstractViewPeForGsView::putFrontClipDistance(KvRxObject* view, double distance) const {
  gsView(view).assignFrontClip(distance);
}

double KvAbstractViewPeForGsView::fetchBackClipDistance(const KvRxObject* view) const {
  return gsView(view).backClip();
}

void KvAbstractViewPeForGsView::putBackClipDistance(KvRxObject* view, double distance) const {
  gsView(view).assignBackClip(distance);
}

void KvAbstractViewPeForGsView::putRenderMode(KvRxObject* view, int32_t mode) const {
  KvGsView& gs = gsView(view);
  if (mode >= 0 && mode <= kLastRenderMode) gs.assignMode(mode);
}

int32_t KvAbstractViewPeForGsView::fetchRenderMode(const KvRxObject* view) const {
  const int32_t mode = gsView(view).mode();
  return mode >= 1 && mode <= kLastRenderMode ? mode : 0;
}

void KvAbstractViewPeForGsView::putVisualStyle(KvRxObject* view, KvDbObjectId id) const {
  if (KvGsViewRenderSettings* settings = settingsOf(view)) settings->assignVisualStyle(id.stub());
}

KvDbObjectId KvAbstractViewPeForGsView::fetchVisualStyle(const KvRxObject* view) const {
  const KvGsViewRenderSettings* settings = settingsOf(view);
  return settings ? KvDbObjectId(settings->visualStyle()) : KvDbObjectId();
}

void KvAbstractViewPeForGsView::putBackground(KvRxObject* view, KvDbObjectId id) const {
  if (KvGsViewRenderSettings* settings = settingsOf(view)) settings->assignBackground(id.stub());
}

KvDbObjectId KvAbstractViewPeForGsView::fetchBackground(const KvRxObject* view) const {
  const KvGsViewRenderSettings* settings = settingsOf(view);
  return settings ? KvDbObjectId(settings->background()) : KvDbObjectId();
}

bool KvAbstractViewPeForGsView::fetchDefaultLightingOn(const KvRxObject* view) const {
  const KvGsViewRenderSettings* settings = settingsOf(view);
  return settings ? settings->isDefaultLightingOn() : true;
}

void KvAbstractViewPeForGsView::putDefaultLightingOn(KvRxObject* view, bool on) const {
  if (KvGsViewRenderSettings* settings = settingsOf(view))
    settings->enableDefaultLighting(on, settings->defaultLightingType());
}

int32_t KvAbstractViewPeForGsView::fetchDefaultLightingType(const KvRxObject* view) const {
  const KvGsViewRenderSettings* settings = settingsOf(view);
  const int32_t type = settings ? settings->defaultLightingType() : kTwoDistantLights;
  return type == 0 || type == 2 ? type : kTwoDistantLights;
}

void KvAbstractViewPeForGsView::putDefaultLightingType(KvRxObject* view, int32_t type) const {
  if (KvGsViewRenderSettings* settings = settingsOf(view))
    settings->enableDefaultLighting(settings->isDefaultLightingOn(),
                                    type == 0 || type == 2 ? type : kTwoDistantLights);
}

void KvAbstractViewPeForGsView::fetchFrozenLayers(const KvRxObject* view,
                                                  KvArray<KvDbObjectId>& ids) const {
  gsView(view);
  ids.clear();
}

void KvAbstractViewPeForGsView::putFrozenLayers(KvRxObject* view,
                                                const KvArray<KvDbObjectId>& ids) const {
  KvGsView& gs = gsView(view);
  gs.thawAllLayers();
  for (const KvDbObjectId& id : ids)
    if (!id.isNull()) gs.addFrozenLayer(id.stub());
}

void KvAbstractViewPeForGsView::fetchUcs(const KvRxObject* view, KvGePoint3d& origin,
                                         KvGeVector3d& xAxis, KvGeVector3d& yAxis) const {
  gsView(view);
  origin = KvGePoint3d(0.0, 0.0, 0.0);
  xAxis = KvGeVector3d(1.0, 0.0, 0.0);
  yAxis = KvGeVector3d(0.0, 1.0, 0.0);
}

bool KvAbstractViewPeForGsView::fetchViewExtents(const KvRxObject* view,
                                                 KvGeExtents3d& extents) const {
  const KvGsViewRenderSettings* settings = settingsOf(view);
  return settings && settings->viewExtents(extents);
}

bool KvAbstractViewPeForGsView::extendViewExtents(const KvRxObject* view, KvGeExtents3d& extents,
                                                  bool additionsOnly, bool valid,
                                                  const KvGeMatrix3d*) const {
  const KvGsView& gs = gsView(view);
  bool have = additionsOnly ? valid : fetchViewExtents(view, extents);
  if (const KvSmartPtr<KvGiDrawable> object = viewportObject(gs)) {
    if (const KvAbstractViewPEPtr other = KvAbstractViewPE::query(object.get())) {
      const KvGeMatrix3d worldToEye = gs.worldToEyeMatrix();
      have = other->extendViewExtents(object.get(), extents, true, have, &worldToEye);
    }
  }
  return have;
}

KvGeMatrix3d KvAbstractViewPeForGsView::fetchWorldToEye(const KvRxObject* view) const {
  return gsView(view).worldToEyeMatrix();
}

bool KvAbstractViewPeForGsView::rendersForPlot(const KvRxObject* view) const {
  const KvGiContext* context = gsView(view).userContext();
  return context && context->isPlotOutput();
}

bool KvAbstractViewPeForGsView::applyShadePlotToView(KvRxObject* target,
                                                     const KvRxObject* source) const {
  if (!dynamic_cast<KvGsView*>(target) || !source || dynamic_cast<const KvGsView*>(source))
    return false;
  const KvAbstractViewPEPtr from = KvAbstractViewPE::query(source);
  return from && from.get() != this && from->applyShadePlotToView(target, source);
}

KvDbObjectId KvAbstractViewPeForGsView::translateVisualStyleId(const KvRxObject* view,
                                                               KvDbObjectId id) const {
  const KvGsView& gs = gsView(view);
  if (id.isNull()) return KvDbObjectId();
  if (const KvSmartPtr<KvGiDrawable> object = viewportObject(gs))
    if (const KvAbstractViewPEPtr other = KvAbstractViewPE::query(object.get()))
      return other->translateVisualStyleId(object.get(), id);
  const KvGiContext* context = gs.userContext();
  return context && context->database() && kvdbDatabaseForId(id) == context->database()
             ? id
             : KvDbObjectId();
}

// What a Gs view does not keep is answered as none, but only for a Gs view: any other object is
// refused as every other operation refuses it.
bool KvAbstractViewPeForGsView::hasViewportCorners(const KvRxObject* view) const {
  gsView(view);
  return true;
}

bool KvAbstractViewPeForGsView::fetchFrontClipAtEye(const KvRxObject* view) const {
  gsView(view);
  return false;
}

void KvAbstractViewPeForGsView::putFrontClipAtEye(KvRxObject* view, bool) const { gsView(view); }

bool KvAbstractViewPeForGsView::hasUcs(const KvRxObject* view) const {
  gsView(view);
  return false;
}

int32_t KvAbstractViewPeForGsView::fetchOrthoUcsType(const KvRxObject* view,
                                                     KvDbDatabase*) const {
  gsView(view);
  return 0;
}

void KvAbstractViewPeForGsView::putUcsFrom(KvRxObject* view, const KvRxObject*) const {
  gsView(view);
}

void KvAbstractViewPeForGsView::putUcs(KvRxObject* view, const KvGePoint3d&, const KvGeVector3d&,
                                       const KvGeVector3d&) const {
  gsView(view);
}

bool KvAbstractViewPeForGsView::putUcsByName(KvRxObject* view, KvDbObjectId) const {
  gsView(view);
  return false;
}

bool KvAbstractViewPeForGsView::putOrthoUcs(KvRxObject* view, int32_t, KvDbDatabase*) const {
  gsView(view);
  return false;
}

KvDbObjectId KvAbstractViewPeForGsView::fetchUcsName(const KvRxObject* view) const {
  gsView(view);
  return KvDbObjectId();
}

double KvAbstractViewPeForGsView::fetchElevation(const KvRxObject* view) const {
  gsView(view);
  return 0.0;
}

void KvAbstractViewPeForGsView::putElevation(KvRxObject* view, double) const { gsView(view); }

KvRxObjectPtr KvAbstractViewPeForGsView::fetchPlotSettingsObject(const KvRxObject* view,
                                                                 bool) const {
  gsView(view);
  return KvRxObjectPtr();
}

KvDbObjectId KvAbstractViewPeForGsView::fetchAnnotationScale(const KvRxObject* view) const {
  gsView(view);
  return KvDbObjectId();
}
