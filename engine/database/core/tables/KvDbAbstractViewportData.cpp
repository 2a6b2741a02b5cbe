#include "KvDbAbstractViewportData.h"

#include <cmath>
#include <numbers>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbObject.h"
#include "KvDbWriteUpgradeScope.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvDbAbstractViewportData, KvAbstractViewPE, nullptr)

namespace {

constexpr const KvChar* kViewCubeApplication = u"ACAD_NAV_VCDISPLAY";
constexpr int16_t kViewCubeDefault = 3;
constexpr int32_t kXDataInteger = 1070;

KvDbDatabase* databaseOf(const KvRxObject* object) {
  const KvDbObjectPtr dbObject = KvDbObjectPtr::queryFrom(object);
  return dbObject ? dbObject->owningDatabase() : nullptr;
}

}  // namespace

void KvDbAbstractViewportData::putViewFrom(KvRxObject* view, const KvRxObject* source) const {
  const KvDbWriteUpgradeScope scope(view);
  copyViewFrom(view, source);
}

void KvDbAbstractViewportData::putUcsFrom(KvRxObject* view, const KvRxObject* source) const {
  const KvAbstractViewPEPtr from = KvAbstractViewPE::cast(source);
  if (!from->hasUcs(source)) return;
  KvDbDatabase* database = databaseOf(source);
  if (!database) database = databaseOf(view);
  if (const int32_t type = from->fetchOrthoUcsType(source, database); type > 0) {
    putOrthoUcs(view, type, database);
  } else if (const KvDbObjectId named = from->fetchUcsName(source);
             !named.isNull() && !named.objectErased()) {
    putUcsByName(view, named);
  } else {
    KvGePoint3d origin;
    KvGeVector3d xAxis(0.0, 0.0, 0.0);
    KvGeVector3d yAxis(0.0, 0.0, 0.0);
    from->fetchUcs(source, origin, xAxis, yAxis);
    putUcs(view, origin, xAxis, yAxis);
  }
  putElevation(view, from->fetchElevation(source));
}

bool KvDbAbstractViewportData::applyShadePlotToView(KvRxObject*, const KvRxObject*) const {
  // Only a graphics-system view drawing for a plot takes a shade plot, and none does so yet.
  return false;
}

KvDbObjectId KvDbAbstractViewportData::translateVisualStyleId(const KvRxObject* view,
                                                              KvDbObjectId id) const {
  if (id.isNull()) return KvDbObjectId();
  const KvDbObjectPtr object = KvDbObject::cast(view);
  KvDbDatabase* own = object->owningDatabase();
  KvDbDatabase* other = id.owningDatabase();
  if (other == own) return id;
  if (!other || !own) return KvDbObjectId();
  KvDbObjectPtr style;
  if (id.openCore(style, KvDb::openForReading) != eOk ||
      !kvrxCastToNamedClass(style.get(), KvString(u"AcDbVisualStyle")))
    return KvDbObjectId();
  KvDbObjectPtr owner;
  if (style->ownerObjectId().openCore(owner, KvDb::openForReading) != eOk) return KvDbObjectId();
  const auto ownerDictionary = KvSmartPtr<KvDbDictionary>::queryFrom(owner.get());
  if (!ownerDictionary) return KvDbObjectId();
  const KvString name = ownerDictionary->keyOfId(id);
  const KvDbObjectId dictionaryId = own->visualStyleDictionaryId(false);
  KvDbObjectPtr dictionaryObject;
  if (dictionaryId.openCore(dictionaryObject, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryObject.get());
  return dictionary ? dictionary->idFor(name) : KvDbObjectId();
}

void KvDbAbstractViewportData::putViewportSettingsFrom(KvRxObject* view,
                                                       const KvRxObject* source) const {
  const KvDbAbstractViewportDataPtr from = KvDbAbstractViewportData::cast(source);
  putUcsSavedWithViewport(view, from->fetchUcsSavedWithViewport(source));
  putUcsFollow(view, from->fetchUcsFollow(source));
  putUcsIconVisible(view, from->fetchUcsIconVisible(source));
  putUcsIconAtOrigin(view, from->fetchUcsIconAtOrigin(source));
  putCircleSides(view, from->fetchCircleSides(source));
  putSnapOn(view, from->fetchSnapOn(source));
  putSnapIsometric(view, from->fetchSnapIsometric(source));
  putSnapAngle(view, from->fetchSnapAngle(source));
  putSnapBase(view, from->fetchSnapBase(source));
  putSnapIncrement(view, from->fetchSnapIncrement(source));
  putSnapIsoPair(view, from->fetchSnapIsoPair(source));
  putGridOn(view, from->fetchGridOn(source));
  putGridIncrement(view, from->fetchGridIncrement(source));
  putGridBoundToLimits(view, from->fetchGridBoundToLimits(source));
  putGridAdaptive(view, from->fetchGridAdaptive(source));
  putGridSubdivisionRestricted(view, from->fetchGridSubdivisionRestricted(source));
  putGridFollow(view, from->fetchGridFollow(source));
  putGridMajor(view, from->fetchGridMajor(source));
  putBrightness(view, from->fetchBrightness(source));
  putContrast(view, from->fetchContrast(source));
  putAmbientLightColor(view, from->fetchAmbientLightColor(source));
}

int16_t KvDbAbstractViewportData::fetchViewCubeDisplay(const KvRxObject* view) const {
  const KvDbObjectPtr object = KvDbObject::cast(view);
  const KvResBufPtr chain = object->xDataFor(KvString(kViewCubeApplication));
  if (!chain) return kViewCubeDefault;
  const KvResBufPtr value = chain->nextInChain();
  return value && value->groupCode() == kXDataInteger ? value->int16Value() : kViewCubeDefault;
}

KvResult KvDbAbstractViewportData::putViewCubeDisplay(KvRxObject* view, int16_t value) const {
  if (uint16_t(value) > 3) return eOutOfRange;
  const KvDbObjectPtr object = KvDbObject::cast(view);
  KvResBufPtr chain = object->xDataFor(KvString(kViewCubeApplication));
  const KvResBufPtr existing = chain ? chain->nextInChain() : KvResBufPtr();
  if (existing && existing->groupCode() == kXDataInteger) {
    existing->storeInt16(value);
  } else {
    if (!chain) {
      if (KvDbDatabase* database = object->owningDatabase())
        database->ensureRegApp(KvString(kViewCubeApplication));
      chain = KvResBuf::createWithString(1001, kViewCubeApplication);
    }
    // Whatever followed the application name is no value of ours.
    chain->linkNext(KvResBuf::createWithInt16(kXDataInteger, value).get());
  }
  object->setXData(chain.get());
  return eOk;
}

void kvdbFitViewToExtents(KvRxObject* object) {
  const KvDbAbstractViewportDataPtr data = KvDbAbstractViewportData::cast(object);
  data->fitToExtents(object, nullptr, 1.02);
}

void kvdbFitTurnedViewToExtents(KvRxObject* object) {
  try {
    kvdbFitViewToExtents(object);
  } catch (const KvError&) {
  }
}

KvDbObject* kvdbSunOfRegisteredClass(KvDbObject* sun) {
  const KvString name(u"AcDbSun");
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes || !classes->lookup(name)) throw KvError(name + KvString(u" class not registered"));
  return kvrxCastToNamedClass(sun, name) ? sun : nullptr;
}

KvGeVector3d kvdbViewUpVector(const KvGeVector3d& direction, double twist) {
  KvGeVector3d up = KvGeMatrix3d::ocsToWcsMatrix(direction).axisY();
  if (std::fabs(twist) > 1e-10) up.turnBy(twist, direction.times(-1.0));
  return up;
}

double kvdbViewTwist(const KvGeVector3d& upVector, const KvGeVector3d& direction) {
  const KvGeVector3d x = upVector.cross(direction);
  const KvGeVector3d perpendicular = direction.anyPerpendicular();
  if (x.length() < 1e-10 || perpendicular.length() < 1e-10) return 0.0;
  const double angle = x.angleBetween(perpendicular);
  return x.cross(perpendicular).dotProduct(direction) < -1e-10 ? 2 * std::numbers::pi - angle : angle;
}

KvGePoint3d kvdbViewCentre(const KvGePoint3d& target, const KvGePoint2d& viewCenter,
                           const KvGeVector3d& upVector, const KvGeVector3d& direction) {
  if (std::fabs(viewCenter.x) <= 1e-10 && std::fabs(viewCenter.y) <= 1e-10) return target;
  KvGeVector3d x = upVector.cross(direction);
  x.makeUnit();
  return target + x.times(viewCenter.x) + upVector.times(viewCenter.y);
}
