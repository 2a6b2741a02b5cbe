#include "KvDbAbstractViewportData.h"

#include <cmath>
#include <numbers>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbPlotDataKind.h"
#include "KvDbVisualStyleKind.h"
#include "KvDbWriteUpgradeScope.h"
#include "KvError.h"
#include "KvGsInterfaces.h"
#include "KvGsViewPlotShading.h"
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

// Shade plot modes and the render modes they plot with.
constexpr int32_t kShadePlotAsDisplayed = 0;
constexpr int32_t kShadePlotWireframe = 1;
constexpr int32_t kShadePlotHidden = 2;
constexpr int32_t kShadePlotRendered = 3;
constexpr int32_t kShadePlotVisualStyle = 4;
constexpr int32_t kShadePlotRenderPreset = 5;
constexpr int32_t kRenderWireframe = 1;
constexpr int32_t kRenderHiddenLine = 2;
constexpr int32_t kRenderGouraud = 4;

const KvDbPlotDataKind* plotDataOf(const KvRxObject* object) {
  const KvString name(u"KvDbAbstractPlotData");
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr entry = classes ? classes->lookup(name) : KvRxObjectPtr();
  const auto* protocol = dynamic_cast<const KvRxClass*>(entry.get());
  const KvRxObject* extension = protocol ? object->extensionFor(protocol) : nullptr;
  const auto* plot = dynamic_cast<const KvDbPlotDataKind*>(extension);
  if (!plot) throw KvError_NotThatKindOfClass(object->dynamicClass(), protocol);
  return plot;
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

bool KvDbAbstractViewportData::applyShadePlotToView(KvRxObject* gsView,
                                                    const KvRxObject* view) const {
  if (!dynamic_cast<KvGsView*>(gsView)) return false;
  const KvAbstractViewPEPtr target = KvAbstractViewPE::cast(gsView);
  if (!target->rendersForPlot(gsView)) return false;
  const KvRxObjectPtr settings = fetchPlotSettingsObject(view, false);
  if (!settings) return false;
  const KvDbPlotDataKind* plot = plotDataOf(settings.get());
  auto* shading = dynamic_cast<KvGsViewPlotShading*>(gsView);
  if (shading) {
    // 0 never plots transparency, 2 always does, anything else follows the plot data.
    int16_t override = 1;
    if (KvDbDatabase* database = databaseOf(view))
      if (KvDbHostAppServices* host = database->hostServices())
        override = host->fetchPLOTTRANSPARENCYOVERRIDE();
    shading->setPlotTransparency(override == 2 ||
                                 (override != 0 && plot->fetchPlotTransparency(settings.get())));
  }
  int32_t mode = plot->fetchShadePlotMode(settings.get());
  if (plot->fetchPlotHidden(settings.get())) mode = kShadePlotHidden;
  switch (mode) {
    case kShadePlotAsDisplayed:
      return false;
    case kShadePlotWireframe:
    case kShadePlotHidden: {
      const bool hidden = mode == kShadePlotHidden;
      if (shading && (hidden ? shading->supportsPlotHidden() : shading->supportsPlotWireframe())) {
        if (hidden) shading->setPlotHidden(true);
        else shading->setPlotWireframe(true);
      } else {
        target->putRenderMode(gsView, hidden ? kRenderHiddenLine : kRenderWireframe);
      }
      target->putVisualStyle(
          gsView, kvdbVisualStyleIdByName(view, KvString(hidden ? u"Hidden" : u"Wireframe")));
      break;
    }
    case kShadePlotRendered:
    case kShadePlotRenderPreset:
      target->putRenderMode(gsView, kRenderGouraud);
      target->putVisualStyle(gsView, kvdbVisualStyleIdByName(view, KvString(u"Gouraud")));
      break;
    case kShadePlotVisualStyle: {
      const KvDbObjectId style = plot->fetchShadePlotId(settings.get());
      target->putRenderMode(gsView, kvdbRenderModeOfVisualStyle(style));
      target->putVisualStyle(gsView, style);
      break;
    }
    default:
      break;
  }
  return true;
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
  // Refused before the drawing gains the application for a value that would not be stored.
  if (object && !object->isOpenForWrite()) throw KvError(eNotOpenForWrite);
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

KvDbObjectId kvdbVisualStyleIdByName(const KvRxObject* object, const KvString& name) {
  const KvDbObjectPtr dbObject = KvDbObject::cast(object);
  KvDbDatabase* database = dbObject->owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectPtr dictionaryObject = database->visualStyleDictionaryId(true).openOrThrow();
  const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryObject.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(dictionaryObject->dynamicClass(),
                                     KvDbDictionary::staticClass());
  return dictionary->idFor(name);
}

int32_t kvdbRenderModeOfVisualStyle(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return 0;
  const auto* style = dynamic_cast<const KvDbVisualStyleKind*>(object.get());
  if (!style) return 0;
  // Types: 0 Flat, 1 FlatWithEdges, 2 Gouraud, 4 2dWireframe, 5 Wireframe, 6 Hidden.
  switch (style->type()) {
    case 0: return 3;
    case 1: return 5;
    case 2: return 4;
    case 4: return 0;
    case 5: return 1;
    case 6: return 2;
    default: return 6;
  }
}
