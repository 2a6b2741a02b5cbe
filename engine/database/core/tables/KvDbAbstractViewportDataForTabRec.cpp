#include "KvDbAbstractViewportDataForTabRec.h"

#include <cmath>

#include "KvDbAbstractViewTableRecord.h"
#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbViewExtents.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbViewportTableRecordImpl.h"
#include "KvDbWriteUpgradeScope.h"
#include "KvError.h"
#include "KvGiToneOperatorParameters.h"

KV_RX_DEFINE_MEMBERS(KvDbAbstractViewportDataForAbstractViewTabRec, KvDbAbstractViewportData,
                     nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAbstractViewportDataForDbViewTabRec,
                     KvDbAbstractViewportDataForAbstractViewTabRec, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAbstractViewportDataForDbVpTabRec,
                     KvDbAbstractViewportDataForAbstractViewTabRec, nullptr)

namespace {

KvStaticRxObject<KvDbAbstractViewportDataForDbViewTabRec> gViewRecordData;
KvStaticRxObject<KvDbAbstractViewportDataForDbVpTabRec> gViewportRecordData;

using RecordPtr = KvSmartPtr<KvDbAbstractViewTableRecord>;

RecordPtr record(const KvRxObject* view) { return RecordPtr::fromObject(view); }

KvSmartPtr<KvDbViewportTableRecord> vport(const KvRxObject* view) {
  return KvSmartPtr<KvDbViewportTableRecord>::fromObject(view);
}

// The database of a VPORT record that does not keep its UCS: that one's values stand for it.
KvDbDatabase* ucsDatabase(const KvDbViewportTableRecord* r) {
  if (r->fetchUcsSavedWithViewport()) return nullptr;
  return r->owningDatabase();
}

}  // namespace

// ---- both record kinds -----------------------------------------------------------------------

KvGePoint3d KvDbAbstractViewportDataForAbstractViewTabRec::fetchViewTarget(
    const KvRxObject* view) const {
  const RecordPtr r = record(view);
  return kvdbViewCentre(r->fetchTarget(), r->fetchCenterPoint(), fetchViewUpVector(view),
                        fetchViewDirection(view));
}

KvGeVector3d KvDbAbstractViewportDataForAbstractViewTabRec::fetchViewDirection(
    const KvRxObject* view) const {
  const KvGeVector3d d = record(view)->fetchViewDirection();
  return d.length() > 1e-10 ? d : KvGeVector3d::kZAxis;
}

KvGeVector3d KvDbAbstractViewportDataForAbstractViewTabRec::fetchViewUpVector(
    const KvRxObject* view) const {
  return kvdbViewUpVector(fetchViewDirection(view), record(view)->fetchViewTwist());
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchFieldWidth(
    const KvRxObject* view) const {
  return record(view)->fetchViewWidth();
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchFieldHeight(
    const KvRxObject* view) const {
  return record(view)->fetchViewHeight();
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchPerspective(
    const KvRxObject* view) const {
  return record(view)->fetchPerspective();
}

KvGeVector2d KvDbAbstractViewportDataForAbstractViewTabRec::fetchViewOffset(
    const KvRxObject* view) const {
  const KvGePoint2d c = record(view)->fetchCenterPoint();
  return KvGeVector2d(c.x, c.y);
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::hasViewOffset(const KvRxObject* view) const {
  record(view);
  return true;
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchViewTwist(
    const KvRxObject* view) const {
  return record(view)->fetchViewTwist();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putView(
    KvRxObject* view, const KvGePoint3d& target, const KvGeVector3d& direction,
    const KvGeVector3d& upVector, double fieldWidth, double fieldHeight, bool perspective,
    const KvGeVector2d& viewOffset) const {
  const KvDbWriteUpgradeScope scope(view);
  const RecordPtr r = record(view);
  r->putViewDirection(direction);
  KvGeVector3d x = upVector.cross(direction);
  if (std::fabs(viewOffset.x) > 1e-10 || std::fabs(viewOffset.y) > 1e-10) {
    x.makeUnit();
    r->putTarget(target - x.times(viewOffset.x) - upVector.times(viewOffset.y));
    r->putCenterPoint(KvGePoint2d(viewOffset.x, viewOffset.y));
  } else {
    r->putTarget(target);
    r->putCenterPoint(KvGePoint2d(0.0, 0.0));
  }
  double w = fieldWidth;
  double h = fieldHeight;
  const double oldWidth = r->fetchViewWidth();
  const double oldHeight = r->fetchViewHeight();
  const bool noWidth = std::fabs(w) <= 1e-10;
  const bool noHeight = std::fabs(h) <= 1e-10;
  // A missing side follows the record's current aspect.
  if (noWidth != noHeight && std::fabs(oldWidth) > 1e-10 && std::fabs(oldHeight) > 1e-10) {
    if (noWidth) w = h * oldWidth / oldHeight;
    else h = w * oldHeight / oldWidth;
  }
  r->putViewHeight(h);
  r->putViewWidth(w);
  r->putPerspective(perspective);
  r->putViewTwist(kvdbViewTwist(upVector, direction));
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putLensLength(KvRxObject* view,
                                                                  double length) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putLensLength(length);
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchLensLength(
    const KvRxObject* view) const {
  return record(view)->fetchLensLength();
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchFrontClipOn(
    const KvRxObject* view) const {
  return record(view)->fetchFrontClipping();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putFrontClipOn(KvRxObject* view,
                                                                   bool on) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putFrontClipping(on);
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchBackClipOn(
    const KvRxObject* view) const {
  return record(view)->fetchBackClipping();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putBackClipOn(KvRxObject* view,
                                                                  bool on) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putBackClipping(on);
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchFrontClipAtEye(
    const KvRxObject* view) const {
  return record(view)->fetchFrontClipAtEye();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putFrontClipAtEye(KvRxObject* view,
                                                                      bool atEye) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putFrontClipAtEye(atEye);
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchFrontClipDistance(
    const KvRxObject* view) const {
  return record(view)->fetchFrontClipDistance();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putFrontClipDistance(KvRxObject* view,
                                                                         double distance) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putFrontClipDistance(distance);
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchBackClipDistance(
    const KvRxObject* view) const {
  return record(view)->fetchBackClipDistance();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putBackClipDistance(KvRxObject* view,
                                                                        double distance) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putBackClipDistance(distance);
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putRenderMode(KvRxObject* view,
                                                                  int32_t mode) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putRenderMode(uint8_t(mode));
}

int32_t KvDbAbstractViewportDataForAbstractViewTabRec::fetchRenderMode(
    const KvRxObject* view) const {
  return record(view)->fetchRenderMode();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putVisualStyle(KvRxObject* view,
                                                                   KvDbObjectId id) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putVisualStyleId(id);
}

KvDbObjectId KvDbAbstractViewportDataForAbstractViewTabRec::fetchVisualStyle(
    const KvRxObject* view) const {
  return record(view)->fetchVisualStyleId();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putBackground(KvRxObject* view,
                                                                  KvDbObjectId id) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putBackgroundId(id);
}

KvDbObjectId KvDbAbstractViewportDataForAbstractViewTabRec::fetchBackground(
    const KvRxObject* view) const {
  return record(view)->fetchBackgroundId();
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchDefaultLightingOn(
    const KvRxObject* view) const {
  return record(view)->fetchDefaultLightingOn();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putDefaultLightingOn(KvRxObject* view,
                                                                         bool on) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putDefaultLightingOn(on);
}

int32_t KvDbAbstractViewportDataForAbstractViewTabRec::fetchDefaultLightingType(
    const KvRxObject* view) const {
  return record(view)->fetchDefaultLightingType();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putDefaultLightingType(KvRxObject* view,
                                                                           int32_t type) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putDefaultLightingType(uint8_t(type));
}

void KvDbAbstractViewportDataForAbstractViewTabRec::fetchFrozenLayers(
    const KvRxObject*, KvArray<KvDbObjectId>&) const {}

void KvDbAbstractViewportDataForAbstractViewTabRec::putFrozenLayers(
    KvRxObject*, const KvArray<KvDbObjectId>&) const {}

int32_t KvDbAbstractViewportDataForAbstractViewTabRec::fetchOrthoUcsType(
    const KvRxObject* view, KvDbDatabase* database) const {
  int32_t type = 0;
  return record(view)->fetchOrthographicUcsType(type, database) ? type : 0;
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putUcs(KvRxObject* view,
                                                           const KvGePoint3d& origin,
                                                           const KvGeVector3d& xAxis,
                                                           const KvGeVector3d& yAxis) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putUcs(origin, xAxis, yAxis);
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::putUcsByName(KvRxObject* view,
                                                                 KvDbObjectId ucsId) const {
  record(view)->putNamedUcs(ucsId);
  return true;
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::putOrthoUcs(KvRxObject* view, int32_t type,
                                                                KvDbDatabase* database) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putOrthographicUcs(type, database);
  return true;
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putElevation(KvRxObject* view,
                                                                 double elevation) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putElevation(elevation);
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::extendViewExtents(
    const KvRxObject* view, KvGeExtents3d& extents, bool additionsOnly, bool valid,
    const KvGeMatrix3d*) const {
  // A record adds nothing of its own to what its view shows.
  if (additionsOnly) return valid;
  return fetchViewExtents(view, extents);
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::rendersForPlot(const KvRxObject*) const {
  return false;
}

KvDbObjectId KvDbAbstractViewportDataForAbstractViewTabRec::fetchAnnotationScale(
    const KvRxObject*) const {
  return KvDbObjectId();
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchBrightness(
    const KvRxObject* view) const {
  return record(view)->fetchBrightness();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putBrightness(KvRxObject* view,
                                                                  double brightness) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putBrightness(brightness);
}

void KvDbAbstractViewportDataForAbstractViewTabRec::fetchToneOperatorParameters(
    const KvRxObject* view, KvGiToneOperatorParameters& parameters) const {
  record(view)->fetchToneOperatorParameters(parameters);
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putToneOperatorParameters(
    KvRxObject* view, const KvGiToneOperatorParameters& parameters) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putToneOperatorParameters(parameters);
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchContrast(
    const KvRxObject* view) const {
  return record(view)->fetchContrast();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putContrast(KvRxObject* view,
                                                                double contrast) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putContrast(contrast);
}

KvCmColor KvDbAbstractViewportDataForAbstractViewTabRec::fetchAmbientLightColor(
    const KvRxObject* view) const {
  return record(view)->fetchAmbientColor();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putAmbientLightColor(
    KvRxObject* view, const KvCmColor& color) const {
  const KvDbWriteUpgradeScope scope(view);
  record(view)->putAmbientColor(color);
}

KvDbObjectId KvDbAbstractViewportDataForAbstractViewTabRec::fetchSun(
    const KvRxObject* view) const {
  return record(view)->fetchSunId();
}

KvDbObjectId KvDbAbstractViewportDataForAbstractViewTabRec::putSun(KvRxObject* view,
                                                                   KvDbObject* sun) const {
  const KvDbWriteUpgradeScope scope(view);
  KvDbObject* checked = kvdbSunOfRegisteredClass(sun);
  const RecordPtr r = record(view);
  if (!r->owningDatabase()) throw KvError(eNoDatabase);
  if (checked && !checked->hasId()) return r->attachSun(checked);
  if (checked && checked->owningDatabase() != r->owningDatabase()) throw KvError(eWrongDatabase);
  // Nothing to add: the record keeps no sun.
  r->requireOpenForWrite();
  KvDbAbstractViewTableRecordImpl::of(r.get())->sunId = KvDbObjectId();
  return KvDbObjectId();
}

// ---- as a named view ------------------------------------------------------------------------------

KvGePoint2d KvDbAbstractViewportDataForAbstractViewTabRec::fetchLowerLeftCorner(
    const KvRxObject* view) const {
  // Still asked for its class, so that a wrong object raises as everywhere else.
  record(view);
  return KvGePoint2d(0.0, 0.0);
}

KvGePoint2d KvDbAbstractViewportDataForAbstractViewTabRec::fetchUpperRightCorner(
    const KvRxObject* view) const {
  // Still asked for its class, so that a wrong object raises as everywhere else.
  record(view);
  return KvGePoint2d(1.0, 1.0);
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putViewportCorners(KvRxObject*, const KvGePoint2d&,
                                                                 const KvGePoint2d&) const {}

bool KvDbAbstractViewportDataForAbstractViewTabRec::hasViewportCorners(const KvRxObject*) const {
  return false;
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::hasUcs(const KvRxObject* view) const {
  return KvSmartPtr<KvDbViewTableRecord>::fromObject(view)->fetchUcsAssociated();
}

KvDbObjectId KvDbAbstractViewportDataForAbstractViewTabRec::fetchUcsName(const KvRxObject* view) const {
  return record(view)->fetchNamedUcsId();
}

void KvDbAbstractViewportDataForAbstractViewTabRec::fetchUcs(const KvRxObject* view,
                                                       KvGePoint3d& origin, KvGeVector3d& xAxis,
                                                       KvGeVector3d& yAxis) const {
  record(view)->fetchUcs(origin, xAxis, yAxis);
}

double KvDbAbstractViewportDataForAbstractViewTabRec::fetchElevation(const KvRxObject* view) const {
  return record(view)->fetchElevation();
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchViewExtents(const KvRxObject*,
                                                               KvGeExtents3d&) const {
  return false;
}

KvRxObjectPtr KvDbAbstractViewportDataForAbstractViewTabRec::fetchPlotSettingsObject(const KvRxObject*,
                                                                               bool) const {
  return KvRxObjectPtr();
}

bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchUcsSavedWithViewport(
    const KvRxObject* view) const {
  return hasUcs(view);
}

void KvDbAbstractViewportDataForAbstractViewTabRec::putUcsSavedWithViewport(KvRxObject* view,
                                                                      bool saved) const {
  if (!saved) KvSmartPtr<KvDbViewTableRecord>::fromObject(view)->disassociateUcs();
}

// The VPORT-only settings: constants, and setters that keep nothing.
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchUcsFollow(const KvRxObject*) const {
  return false;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putUcsFollow(KvRxObject*, bool) const {}
uint16_t KvDbAbstractViewportDataForAbstractViewTabRec::fetchCircleSides(const KvRxObject*) const {
  return 100;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putCircleSides(KvRxObject*, uint16_t) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridOn(const KvRxObject*) const {
  return false;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridOn(KvRxObject*, bool) const {}
KvGeVector2d KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridIncrement(
    const KvRxObject*) const {
  return KvGeVector2d(0.0, 0.0);
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridIncrement(KvRxObject*,
                                                               const KvGeVector2d&) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridBoundToLimits(const KvRxObject*) const {
  return true;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridBoundToLimits(KvRxObject*, bool) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridAdaptive(const KvRxObject*) const {
  return true;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridAdaptive(KvRxObject*, bool) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridSubdivisionRestricted(
    const KvRxObject*) const {
  return true;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridSubdivisionRestricted(KvRxObject*,
                                                                           bool) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridFollow(const KvRxObject*) const {
  return false;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridFollow(KvRxObject*, bool) const {}
uint16_t KvDbAbstractViewportDataForAbstractViewTabRec::fetchGridMajor(const KvRxObject*) const {
  return 5;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGridMajor(KvRxObject*, uint16_t) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchUcsIconVisible(const KvRxObject*) const {
  return true;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putUcsIconVisible(KvRxObject*, bool) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchUcsIconAtOrigin(const KvRxObject*) const {
  return true;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putUcsIconAtOrigin(KvRxObject*, bool) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchSnapOn(const KvRxObject*) const {
  return false;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putSnapOn(KvRxObject*, bool) const {}
bool KvDbAbstractViewportDataForAbstractViewTabRec::fetchSnapIsometric(const KvRxObject*) const {
  return false;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putSnapIsometric(KvRxObject*, bool) const {}
double KvDbAbstractViewportDataForAbstractViewTabRec::fetchSnapAngle(const KvRxObject*) const {
  return 0.0;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putSnapAngle(KvRxObject*, double) const {}
KvGePoint2d KvDbAbstractViewportDataForAbstractViewTabRec::fetchSnapBase(const KvRxObject*) const {
  return KvGePoint2d(0.0, 0.0);
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putSnapBase(KvRxObject*, const KvGePoint2d&) const {}
KvGeVector2d KvDbAbstractViewportDataForAbstractViewTabRec::fetchSnapIncrement(
    const KvRxObject*) const {
  return KvGeVector2d(1.0, 1.0);
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putSnapIncrement(KvRxObject*,
                                                               const KvGeVector2d&) const {}
uint16_t KvDbAbstractViewportDataForAbstractViewTabRec::fetchSnapIsoPair(const KvRxObject*) const {
  return 0;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putSnapIsoPair(KvRxObject*, uint16_t) const {}
KvGsViewVisibility* KvDbAbstractViewportDataForAbstractViewTabRec::fetchGsView(
    const KvRxObject*) const {
  return nullptr;
}
void KvDbAbstractViewportDataForAbstractViewTabRec::putGsView(KvRxObject*, KvGsViewVisibility*) const {}

// ---- VPORT records -----------------------------------------------------------------------------

KvGePoint2d KvDbAbstractViewportDataForDbVpTabRec::fetchLowerLeftCorner(
    const KvRxObject* view) const {
  return vport(view)->fetchLowerLeftCorner();
}

KvGePoint2d KvDbAbstractViewportDataForDbVpTabRec::fetchUpperRightCorner(
    const KvRxObject* view) const {
  return vport(view)->fetchUpperRightCorner();
}

void KvDbAbstractViewportDataForDbVpTabRec::putViewportCorners(
    KvRxObject* view, const KvGePoint2d& lowerLeft, const KvGePoint2d& upperRight) const {
  const auto r = vport(view);
  const auto inUnitRange = [](const KvGePoint2d& p) {
    return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
  };
  // Both are checked first, so that a bad upper corner does not leave a moved lower one.
  if (!inUnitRange(lowerLeft) || !inUnitRange(upperRight)) throw KvError(eInvalidInput);
  r->putLowerLeftCorner(lowerLeft);
  r->putUpperRightCorner(upperRight);
}

bool KvDbAbstractViewportDataForDbVpTabRec::hasViewportCorners(const KvRxObject* view) const {
  vport(view);
  return true;
}

bool KvDbAbstractViewportDataForDbVpTabRec::hasUcs(const KvRxObject* view) const {
  vport(view);
  return true;
}

KvDbObjectId KvDbAbstractViewportDataForDbVpTabRec::fetchUcsName(const KvRxObject* view) const {
  const auto r = vport(view);
  if (KvDbDatabase* database = ucsDatabase(r.get())) return database->fetchUCSNAME();
  return r->fetchNamedUcsId();
}

void KvDbAbstractViewportDataForDbVpTabRec::fetchUcs(const KvRxObject* view, KvGePoint3d& origin,
                                                     KvGeVector3d& xAxis,
                                                     KvGeVector3d& yAxis) const {
  const auto r = vport(view);
  if (KvDbDatabase* database = ucsDatabase(r.get())) {
    origin = database->fetchUCSORG();
    xAxis = database->fetchUCSXDIR();
    yAxis = database->fetchUCSYDIR();
    return;
  }
  r->fetchUcs(origin, xAxis, yAxis);
}

double KvDbAbstractViewportDataForDbVpTabRec::fetchElevation(const KvRxObject* view) const {
  const auto r = vport(view);
  if (KvDbDatabase* database = ucsDatabase(r.get())) return database->fetchELEVATION();
  return r->fetchElevation();
}

bool KvDbAbstractViewportDataForDbVpTabRec::fetchViewExtents(const KvRxObject* view,
                                                             KvGeExtents3d& extents) const {
  const auto r = vport(view);
  KvDbDatabase* database = r->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  KvGeMatrix3d worldToEye;
  if (kvdbViewExtentsThroughGsView(view, extents, worldToEye, database->modelSpaceBlockId()))
    return true;
  const KvGePoint2d low = database->fetchLIMMIN();
  const KvGePoint2d high = database->fetchLIMMAX();
  extents = kvdbTransformedBox(
      KvGeExtents3d(KvGePoint3d(low.x, low.y, 0.0), KvGePoint3d(high.x, high.y, 0.0)), worldToEye);
  return !(std::fabs(low.x - high.x) <= 1e-10 && std::fabs(low.y - high.y) <= 1e-10);
}

KvRxObjectPtr KvDbAbstractViewportDataForDbVpTabRec::fetchPlotSettingsObject(
    const KvRxObject* view, bool forWrite) const {
  KvDbDatabase* database = vport(view)->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectPtr blockObject = database->modelSpaceBlockId().openOrThrow();
  const auto block = KvDbBlockTableRecord::query(blockObject.get());
  if (!block)
    throw KvError_NotThatKindOfClass(blockObject->dynamicClass(),
                                     KvDbBlockTableRecord::staticClass());
  return block->owningLayoutId().openOrThrow(forWrite ? KvDb::openForWriting
                                                      : KvDb::openForReading);
}

bool KvDbAbstractViewportDataForDbVpTabRec::fetchUcsSavedWithViewport(
    const KvRxObject* view) const {
  return vport(view)->fetchUcsSavedWithViewport();
}
void KvDbAbstractViewportDataForDbVpTabRec::putUcsSavedWithViewport(KvRxObject* view,
                                                                    bool saved) const {
  vport(view)->putUcsSavedWithViewport(saved);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchUcsFollow(const KvRxObject* view) const {
  return vport(view)->fetchUcsFollow();
}
void KvDbAbstractViewportDataForDbVpTabRec::putUcsFollow(KvRxObject* view, bool on) const {
  vport(view)->putUcsFollow(on);
}
uint16_t KvDbAbstractViewportDataForDbVpTabRec::fetchCircleSides(const KvRxObject* view) const {
  return uint16_t(vport(view)->fetchCircleSides());
}
void KvDbAbstractViewportDataForDbVpTabRec::putCircleSides(KvRxObject* view,
                                                           uint16_t sides) const {
  vport(view)->putCircleSides(int16_t(sides));
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchGridOn(const KvRxObject* view) const {
  return vport(view)->fetchGridOn();
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridOn(KvRxObject* view, bool on) const {
  vport(view)->putGridOn(on);
}
KvGeVector2d KvDbAbstractViewportDataForDbVpTabRec::fetchGridIncrement(
    const KvRxObject* view) const {
  const KvGePoint2d p = vport(view)->fetchGridIncrements();
  return KvGeVector2d(p.x, p.y);
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridIncrement(KvRxObject* view,
                                                             const KvGeVector2d& increment) const {
  vport(view)->putGridIncrements(KvGePoint2d(increment.x, increment.y));
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchGridBoundToLimits(const KvRxObject* view) const {
  return vport(view)->fetchGridWithinLimits();
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridBoundToLimits(KvRxObject* view,
                                                                 bool bound) const {
  vport(view)->putGridWithinLimits(bound);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchGridAdaptive(const KvRxObject* view) const {
  return vport(view)->fetchGridAdaptive();
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridAdaptive(KvRxObject* view,
                                                            bool adaptive) const {
  vport(view)->putGridAdaptive(adaptive);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchGridSubdivisionRestricted(
    const KvRxObject* view) const {
  return vport(view)->fetchGridSubdivisionLimited();
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridSubdivisionRestricted(KvRxObject* view,
                                                                         bool restricted) const {
  vport(view)->putGridSubdivisionLimited(restricted);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchGridFollow(const KvRxObject* view) const {
  return vport(view)->fetchGridFollowsUcs();
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridFollow(KvRxObject* view, bool follow) const {
  vport(view)->putGridFollowsUcs(follow);
}
uint16_t KvDbAbstractViewportDataForDbVpTabRec::fetchGridMajor(const KvRxObject* view) const {
  return uint16_t(vport(view)->fetchGridMajor());
}
void KvDbAbstractViewportDataForDbVpTabRec::putGridMajor(KvRxObject* view, uint16_t major) const {
  vport(view)->putGridMajor(int16_t(major));
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchUcsIconVisible(const KvRxObject* view) const {
  return vport(view)->fetchIconOn();
}
void KvDbAbstractViewportDataForDbVpTabRec::putUcsIconVisible(KvRxObject* view,
                                                              bool visible) const {
  vport(view)->putIconOn(visible);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchUcsIconAtOrigin(const KvRxObject* view) const {
  return vport(view)->fetchIconAtOrigin();
}
void KvDbAbstractViewportDataForDbVpTabRec::putUcsIconAtOrigin(KvRxObject* view,
                                                               bool atOrigin) const {
  vport(view)->putIconAtOrigin(atOrigin);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchSnapOn(const KvRxObject* view) const {
  return vport(view)->fetchSnapOn();
}
void KvDbAbstractViewportDataForDbVpTabRec::putSnapOn(KvRxObject* view, bool on) const {
  vport(view)->putSnapOn(on);
}
bool KvDbAbstractViewportDataForDbVpTabRec::fetchSnapIsometric(const KvRxObject* view) const {
  return vport(view)->fetchIsometricSnap();
}
void KvDbAbstractViewportDataForDbVpTabRec::putSnapIsometric(KvRxObject* view,
                                                             bool isometric) const {
  vport(view)->putIsometricSnap(isometric);
}
double KvDbAbstractViewportDataForDbVpTabRec::fetchSnapAngle(const KvRxObject* view) const {
  return vport(view)->fetchSnapAngle();
}
void KvDbAbstractViewportDataForDbVpTabRec::putSnapAngle(KvRxObject* view, double angle) const {
  vport(view)->putSnapAngle(angle);
}
KvGePoint2d KvDbAbstractViewportDataForDbVpTabRec::fetchSnapBase(const KvRxObject* view) const {
  return vport(view)->fetchSnapBase();
}
void KvDbAbstractViewportDataForDbVpTabRec::putSnapBase(KvRxObject* view,
                                                        const KvGePoint2d& base) const {
  vport(view)->putSnapBase(base);
}
KvGeVector2d KvDbAbstractViewportDataForDbVpTabRec::fetchSnapIncrement(
    const KvRxObject* view) const {
  const KvGePoint2d p = vport(view)->fetchSnapIncrements();
  return KvGeVector2d(p.x, p.y);
}
void KvDbAbstractViewportDataForDbVpTabRec::putSnapIncrement(KvRxObject* view,
                                                             const KvGeVector2d& increment) const {
  vport(view)->putSnapIncrements(KvGePoint2d(increment.x, increment.y));
}
uint16_t KvDbAbstractViewportDataForDbVpTabRec::fetchSnapIsoPair(const KvRxObject* view) const {
  return uint16_t(vport(view)->fetchSnapIsoPair());
}
void KvDbAbstractViewportDataForDbVpTabRec::putSnapIsoPair(KvRxObject* view,
                                                           uint16_t pair) const {
  vport(view)->putSnapIsoPair(int16_t(pair));
}
KvGsViewVisibility* KvDbAbstractViewportDataForDbVpTabRec::fetchGsView(
    const KvRxObject* view) const {
  const auto r = vport(view);
  r->requireOpenForRead();
  return KvDbViewportTableRecordImpl::of(r.get())->gsView;
}
void KvDbAbstractViewportDataForDbVpTabRec::putGsView(KvRxObject* view,
                                                      KvGsViewVisibility* gsView) const {
  const auto r = vport(view);
  r->requireOpenForRead();
  KvDbViewportTableRecordImpl::of(r.get())->gsView = gsView;
}

// ---- registration ------------------------------------------------------------------------------

void kvdbRegisterViewRecordViewportData() {
  KvDbAbstractViewportDataForAbstractViewTabRec::registerClass();
  try {
    KvDbAbstractViewportDataForDbViewTabRec::registerClass();
    try {
      KvDbAbstractViewportDataForDbVpTabRec::registerClass();
    } catch (...) {
      KvDbAbstractViewportDataForDbViewTabRec::unregisterClass();
      throw;
    }
  } catch (...) {
    KvDbAbstractViewportDataForAbstractViewTabRec::unregisterClass();
    throw;
  }
  for (const KvRxClass* protocol :
       {KvAbstractViewPE::staticClass(), KvDbAbstractViewportData::staticClass()}) {
    kvdbBuiltinClass(KvDbBuiltinType::kViewTableRecord)->addExtension(protocol, &gViewRecordData);
    kvdbBuiltinClass(KvDbBuiltinType::kViewportTableRecord)
        ->addExtension(protocol, &gViewportRecordData);
  }
}

void kvdbUnregisterViewRecordViewportData() {
  for (const KvRxClass* protocol :
       {KvAbstractViewPE::staticClass(), KvDbAbstractViewportData::staticClass()}) {
    if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kViewTableRecord))
      c->removeExtension(protocol);
    if (KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kViewportTableRecord))
      c->removeExtension(protocol);
  }
  KvDbAbstractViewportDataForDbVpTabRec::unregisterClass();
  KvDbAbstractViewportDataForDbViewTabRec::unregisterClass();
  KvDbAbstractViewportDataForAbstractViewTabRec::unregisterClass();
}
