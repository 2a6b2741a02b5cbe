#include "KvDbLight.h"

#include <algorithm>
#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbLightGlyph.h"
#include "KvDbSceneObjectSupport.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiLightTraits.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRaise.h"

namespace {

const KvChar kLightMarker[] = u"AcDbLight";
const KvChar kListMarker[] = u"AcDbLightList";
const KvChar kPhotometricKey[] = u"ADSK_XREC_PHOTOMETRICLIGHTINFO";

constexpr int32_t kRegenStandardFirst = 2;
constexpr int32_t kRegenStandardLast = 4;
constexpr int32_t kRegenExtents = 7;
constexpr uint32_t kLightTraitFlags = 0x1800;

bool isMapSize(int32_t size) { return size >= 64 && size <= 4096 && (size & (size - 1)) == 0; }

KvRxClass* gLightClass = nullptr;
KvRxClass* gListClass = nullptr;

// The photometric values in their DWG block order, after the web file name.
template <class V, class Int16, class Real>
void photometricBlock(V& v, Int16&& int16, Real&& real) {
  int16(v.intensityMethod);
  real(v.photometricIntensity);
  real(v.illuminanceDistance);
  int16(v.lampColorType);
  real(v.colorTemperature);
  int16(v.lampColorPreset);
  for (auto& r : v.webRotation)
    real(r);
  int16(v.shadow.extendedLightShape);
  real(v.shadow.extendedLightLength);
  real(v.shadow.extendedLightWidth);
  real(v.shadow.extendedLightRadius);
}

// The lamp's colour by its colour type: 0 a colour temperature, 1 a preset, else the custom one.
KvGiLampColor lampColorOf(const KvDbLightValues& v) {
  if (v.lampColorType == 0) return kvdbKelvinToRgb(v.colorTemperature);
  if (v.lampColorType == 1) return kvdbLampPresetRgb(v.lampColorPreset, v.customLampColor);
  return v.customLampColor;
}

}  // namespace

KvDbLightValues::KvDbLightValues() {
  color.assignRgb(255, 255, 255);
  shadow.shadowType = KvGiShadowParameters::kShadowsRayTraced;
}

class KvDbLightImpl : public KvDbEntityImpl {
 public:
  static KvDbLightImpl* of(const KvDbLight* light) {
    return static_cast<KvDbLightImpl*>(KvDbEntityImpl::of(light));
  }
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void writePhotometricXrecord(KvDbObject* self, KvDb::DwgVersion version);
  void readPhotometricXrecord(KvDbObject* self);
  void writePhotometricDwg(KvDbDwgFiler& filer) const;
  void readPhotometricDwg(KvDbDwgFiler& filer);
  void writePhotometricDxf(KvDbDxfFiler& filer) const;
  void readPhotometricDxf(KvDbDxfFiler& filer);

  // The web file read once for the traits and the glyph; a light with another file name reads
  // that file, so a renamed file never keeps the old distribution. Without a database there is
  // no file search: nothing is tried and the state stays as it is.
  bool ensureWebData(KvDbDatabase* database) const {
    if (webState != 0 && webStateFile == values.webFileName) return webState == 1;
    if (!database) return false;
    webStateFile = values.webFileName;
    webState = !values.webFileName.isEmpty() &&
                       webData.loadFromFile(values.webFileName, database->hostServices(), database)
                   ? 1
                   : 2;
    return webState == 1;
  }

  // Whether highlighting changes the glyph: the glyph's highlighted extras exist for this
  // light under the drawing's lighting units.
  bool glyphTracksHighlight(int32_t lightingUnits) const {
    switch (values.lightType) {
      case KvDbLightValues::kDistantLight:
        return false;
      case KvDbLightValues::kSpotLight:
        return true;
      case KvDbLightValues::kPointLight:
      case KvDbLightValues::kWebLight:
        if (values.hasTarget) return true;
        break;
      default:
        break;
    }
    return (values.useAttenuationLimits && lightingUnits == 0) ||
           (values.intensityMethod == 2 && lightingUnits != 0);
  }

  KvDbLightValues values;
  mutable bool highlighted = false;
  // 0 not tried, 1 loaded, 2 missing or bad; for the file webStateFile.
  mutable int32_t webState = 0;
  mutable KvString webStateFile;
  mutable KvDbLightWebData webData;
};

void KvDbLightImpl::writePhotometricXrecord(KvDbObject* self, KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1009) return;
  const KvDbLightValues& v = values;
  if (!self->extensionDictionaryId().isNull())
    kvdbRemoveExtensionRecord(self, KvString(kPhotometricKey));
  if (!v.hasPhotometricData) return;
  KvResBufPtr head, tail;
  const auto add = [&](const KvResBufPtr& item) { tail = kvdbAppendItem(head, tail, item); };
  const auto int16 = [&](int code, int32_t value) {
    add(KvResBuf::createWithInt16(code, int16_t(value)));
  };
  const auto real = [&](int code, double value) { add(KvResBuf::createWithReal(code, value)); };
  if (!v.webFileName.isEmpty())
    add(KvResBuf::createWithString(300, v.webFileName));
  else
    add(KvResBuf::createWithBool(290, false));
  int16(70, v.intensityMethod);
  real(40, v.photometricIntensity);
  real(41, v.illuminanceDistance);
  int16(71, v.lampColorType);
  real(42, v.colorTemperature);
  int16(72, v.lampColorPreset);
  real(43, v.webRotation[0]);
  real(44, v.webRotation[1]);
  real(45, v.webRotation[2]);
  int16(73, v.shadow.extendedLightShape);
  real(46, v.shadow.extendedLightLength);
  real(47, v.shadow.extendedLightWidth);
  real(48, v.shadow.extendedLightRadius);
  int16(74, v.shadow.shadowSamples);
  int16(75, v.shadow.shapeVisibility ? 1 : 0);
  int16(76, v.hasTarget ? 1 : 0);
  real(49, v.reservedValue);
  real(50, v.reservedAngle1);
  real(51, v.reservedAngle2);
  real(53, v.planDirectionY);
  real(54, v.planDirectionNegatedX);
  real(55, v.reservedAngle3);
  if (v.glyphDisplay != 0) int16(77, v.glyphDisplay);
  if (const KvSmartPtr<KvDbXrecord> record =
          kvdbExtensionRecord(self, KvString(kPhotometricKey), true))
    record->storeResBufChain(head.get(), self->owningDatabase());
}

void KvDbLightImpl::readPhotometricXrecord(KvDbObject* self) {
  if (self->extensionDictionaryId().isNull()) return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kPhotometricKey), false);
  if (record) {
    KvDbLightValues& v = values;
    v.hasPhotometricData = true;
    for (KvResBufPtr item = record->dataChain(self->owningDatabase()); item;
         item = item->nextInChain()) {
      switch (item->groupCode()) {
        case 40: v.photometricIntensity = item->doubleValue(); break;
        case 41: v.illuminanceDistance = item->doubleValue(); break;
        case 42: v.colorTemperature = item->doubleValue(); break;
        case 43: v.webRotation[0] = item->doubleValue(); break;
        case 44: v.webRotation[1] = item->doubleValue(); break;
        case 45: v.webRotation[2] = item->doubleValue(); break;
        case 46: v.shadow.extendedLightLength = item->doubleValue(); break;
        case 47: v.shadow.extendedLightWidth = item->doubleValue(); break;
        case 48: v.shadow.extendedLightRadius = item->doubleValue(); break;
        case 49: v.reservedValue = item->doubleValue(); break;
        case 50: v.reservedAngle1 = item->doubleValue(); break;
        case 51: v.reservedAngle2 = item->doubleValue(); break;
        case 53: v.planDirectionY = item->doubleValue(); break;
        case 54: v.planDirectionNegatedX = item->doubleValue(); break;
        case 55: v.reservedAngle3 = item->doubleValue(); break;
        case 70: v.intensityMethod = item->int16Value(); break;
        case 71: v.lampColorType = item->int16Value(); break;
        case 72: v.lampColorPreset = item->int16Value(); break;
        case 73: v.shadow.extendedLightShape = item->int16Value(); break;
        case 74: v.shadow.shadowSamples = uint16_t(item->int16Value()); break;
        case 75: v.shadow.shapeVisibility = item->int16Value() != 0; break;
        case 76: v.hasTarget = item->int16Value() != 0; break;
        case 77: v.glyphDisplay = item->int16Value(); break;
        case 290: v.webFileName = KvString(); break;
        case 300: v.webFileName = item->stringValue(); break;
        default: break;
      }
    }
    kvdbRemoveExtensionRecord(self, KvString(kPhotometricKey));
  }
  if (!self->extensionDictionaryId().isNull()) self->dropEmptyExtensionDictionary();
}

void KvDbLightImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                     KvDb::DwgVersion version) {
  // Once per save: the extended data below must not be appended twice.
  if (KvDbStub* stub = id_.stub(); stub && stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  writePhotometricXrecord(self, version);
  KvDbEntityImpl::downgradeForSave(self, format, version);
  // DXF files of Release 13 and 14 have no LIGHT records, whichever kind of DXF they are.
  if (version <= KvDb::kDwgAC1009 ||
      (version <= KvDb::kDwgAC1014 && format != kFileTypeDwg)) {
    self->setErased(true);
    return;
  }
  if (version <= KvDb::kDwgAC1018) kvdbAppendSavedByObjectVersion(self);
}

void KvDbLightImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (version <= KvDb::kDwgAC1018 && self->xDataFor(KvString(u"ACAD"))) {
    self->requireOpenForWrite(false, true);
    kvdbRemoveSavedByObjectVersion(self);
  }
  if (!self->extensionDictionaryId().isNull()) {
    self->requireOpenForWrite(false, true);
    readPhotometricXrecord(self);
  }
}

void KvDbLightImpl::writePhotometricDwg(KvDbDwgFiler& filer) const {
  const KvDbLightValues& v = values;
  filer.writeBool(!v.webFileName.isEmpty());
  if (!v.webFileName.isEmpty()) filer.writeString(v.webFileName);
  photometricBlock(
      v, [&](int32_t x) { filer.writeInt16(int16_t(x)); }, [&](double x) { filer.writeDouble(x); });
  filer.writeInt16(int16_t(v.shadow.shadowSamples));
  filer.writeInt16(v.shadow.shapeVisibility ? 1 : 0);
  filer.writeInt16(v.hasTarget ? 1 : 0);
  for (const double x : {v.reservedValue, v.reservedAngle1, v.reservedAngle2, v.planDirectionY,
                         v.planDirectionNegatedX, v.reservedAngle3})
    filer.writeDouble(x);
  filer.writeInt16(int16_t(v.glyphDisplay));
}

void KvDbLightImpl::readPhotometricDwg(KvDbDwgFiler& filer) {
  KvDbLightValues& v = values;
  v.webFileName = filer.readBool() ? filer.readString() : KvString();
  photometricBlock(
      v, [&](int32_t& x) { x = filer.readInt16(); }, [&](double& x) { x = filer.readDouble(); });
  v.shadow.shadowSamples = uint16_t(filer.readInt16());
  v.shadow.shapeVisibility = filer.readInt16() != 0;
  v.hasTarget = filer.readInt16() != 0;
  for (double* x : {&v.reservedValue, &v.reservedAngle1, &v.reservedAngle2, &v.planDirectionY,
                    &v.planDirectionNegatedX, &v.reservedAngle3})
    *x = filer.readDouble();
  v.glyphDisplay = filer.readInt16();
  v.hasPhotometricData = true;
}

void KvDbLightImpl::writePhotometricDxf(KvDbDxfFiler& filer) const {
  const KvDbLightValues& v = values;
  filer.writeBool(295, false);
  if (!v.webFileName.isEmpty())
    filer.writeString(300, v.webFileName);
  else
    filer.writeBool(290, false);
  filer.writeInt16(70, int16_t(v.intensityMethod));
  filer.writeDouble(40, v.photometricIntensity);
  filer.writeDouble(41, v.illuminanceDistance);
  filer.writeInt16(71, int16_t(v.lampColorType));
  filer.writeDouble(42, v.colorTemperature);
  filer.writeInt16(72, int16_t(v.lampColorPreset));
  filer.writeDouble(43, v.webRotation[0]);
  filer.writeDouble(44, v.webRotation[1]);
  filer.writeDouble(45, v.webRotation[2]);
  filer.writeInt16(73, int16_t(v.shadow.extendedLightShape));
  filer.writeDouble(46, v.shadow.extendedLightLength);
  filer.writeDouble(47, v.shadow.extendedLightWidth);
  filer.writeDouble(48, v.shadow.extendedLightRadius);
  filer.writeInt16(74, int16_t(v.shadow.shadowSamples));
  filer.writeInt16(75, v.shadow.shapeVisibility ? 1 : 0);
  filer.writeInt16(76, v.hasTarget ? 1 : 0);
  filer.writeDouble(49, v.reservedValue);
  filer.writeAngle(50, v.reservedAngle1);
  filer.writeAngle(51, v.reservedAngle2);
  filer.writeAngle(53, v.planDirectionY);
  filer.writeAngle(54, v.planDirectionNegatedX);
  filer.writeAngle(55, v.reservedAngle3);
  filer.writeInt16(77, int16_t(v.glyphDisplay));
}

void KvDbLightImpl::readPhotometricDxf(KvDbDxfFiler& filer) {
  KvDbLightValues& v = values;
  v.hasPhotometricData = true;
  // The items after the marker go by position, whatever their codes; a record cut short keeps
  // the values of the items it lacks.
  const auto next = [&filer] {
    if (filer.atSubclassDataEnd()) return false;
    filer.nextGroupCode();
    return true;
  };
  if (filer.atSubclassDataEnd()) return;
  if (filer.nextGroupCode() == 290) {
    filer.readBool();
    v.webFileName = KvString();
  } else {
    filer.readString(v.webFileName);
  }
  const auto int16 = [&](int32_t& x) {
    if (next()) x = filer.readInt16();
  };
  const auto real = [&](double& x) {
    if (next()) x = filer.readDouble();
  };
  const auto angle = [&](double& x) {
    if (next()) x = filer.readAngle();
  };
  int16(v.intensityMethod);
  real(v.photometricIntensity);
  real(v.illuminanceDistance);
  int16(v.lampColorType);
  real(v.colorTemperature);
  int16(v.lampColorPreset);
  for (double& r : v.webRotation)
    real(r);
  int16(v.shadow.extendedLightShape);
  real(v.shadow.extendedLightLength);
  real(v.shadow.extendedLightWidth);
  real(v.shadow.extendedLightRadius);
  int32_t samples = v.shadow.shadowSamples, shape = v.shadow.shapeVisibility,
          target = v.hasTarget;
  int16(samples);
  int16(shape);
  int16(target);
  v.shadow.shadowSamples = uint16_t(samples);
  v.shadow.shapeVisibility = shape != 0;
  v.hasTarget = target != 0;
  real(v.reservedValue);
  angle(v.reservedAngle1);
  angle(v.reservedAngle2);
  angle(v.planDirectionY);
  angle(v.planDirectionNegatedX);
  angle(v.reservedAngle3);
  int16(v.glyphDisplay);
}

// --- light ---------------------------------------------------------------------------------------

KvRxClass* KvDbLight::staticClass() { return gLightClass; }

void KvDbLight::registerClass() {
  KvRxClassDescription d = kvdbSceneClassRow(u"AcDbLight", KvDbEntity::staticClass(),
                                             &KvDbLight::pseudoConstructor, 27, 1, 0x401, u"LIGHT");
  d.customFlags = 0x183;
  kvrxRegisterClassInto(gLightClass, d);
}

void KvDbLight::unregisterClass() { kvrxUnregisterClassFrom(gLightClass); }

KvRxClass* KvDbLight::dynamicClass() const { return gLightClass; }

KvRxObject* KvDbLight::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gLightClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbLight::pseudoConstructor() { return KvRxObjectPtr(new KvDbLight(), kvAdopt); }

KvSmartPtr<KvDbLight> KvDbLight::createInstance() {
  if (!gLightClass) kvThrowError(eNotInitializedYet);
  return cast(gLightClass->newInstance().get());
}

KvDbLight::KvDbLight() : KvDbEntity(new KvDbLightImpl()) {}

KvDbLight::~KvDbLight() = default;

KvDbLightValues KvDbLight::values() const {
  requireOpenForRead();
  return KvDbLightImpl::of(this)->values;
}

void KvDbLight::setValues(const KvDbLightValues& values) {
  requireOpenForWrite();
  KvDbLightImpl::of(this)->values = values;
}

KvGiDrawable::DrawableType KvDbLight::drawableKind() const {
  requireOpenForRead();
  return DrawableType(KvDbLightImpl::of(this)->values.lightType);
}

uint32_t KvDbLight::onApplyTraits(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  const uint32_t flags = applyTraitsDefault(traits) | kLightTraitFlags;
  const KvSmartPtr<KvGiStandardLightTraits> light = KvGiStandardLightTraits::query(traits);
  if (!light) return flags;
  const KvDbLightValues& v = KvDbLightImpl::of(this)->values;
  light->setOn(v.on);
  light->setColor(v.color.entityColor());
  light->setIntensity(v.intensity);
  light->setShadowParameters(v.shadow);
  KvGiLightAttenuation attenuation;
  attenuation.attenuationType = v.attenuationType;
  attenuation.useLimits = v.useAttenuationLimits;
  attenuation.startLimit = v.attenuationStartLimit;
  attenuation.endLimit = v.attenuationEndLimit;
  const bool photometric = v.hasPhotometricData;
  // The traits of the light's type must be there: a traits object that takes light values
  // takes them for every kind of light.
  switch (v.lightType) {
    case KvDbLightValues::kDistantLight: {
      const KvSmartPtr<KvGiDistantLightTraits> distant = KvGiDistantLightTraits::cast(traits);
      distant->setDirection(v.target - v.position);
      distant->setIsSunlight(false);
      if (photometric) {
        distant->setPhysicalIntensity(effectiveIntensity());
        distant->setLampColor(lampColorOf(v));
      }
      break;
    }
    case KvDbLightValues::kPointLight:
    case KvDbLightValues::kWebLight: {
      const KvSmartPtr<KvGiPointLightTraits> point = KvGiPointLightTraits::cast(traits);
      point->setPosition(v.position);
      point->setAttenuation(attenuation);
      if (photometric) {
        point->setPhysicalIntensity(effectiveIntensity());
        point->setLampColor(lampColorOf(v));
        point->setHasTarget(v.hasTarget);
        if (v.hasTarget) point->setTargetLocation(v.target);
        if (v.lightType == KvDbLightValues::kWebLight) {
          if (const KvSmartPtr<KvGiWebLightTraits> web = KvGiWebLightTraits::query(traits)) {
            web->setWebFile(v.webFileName);
            web->setWebRotation(
                KvGeVector3d(v.webRotation[0], v.webRotation[1], v.webRotation[2]));
            const KvDbLightImpl* impl = KvDbLightImpl::of(this);
            if (impl->ensureWebData(owningDatabase())) {
              web->setWebPhotometricType(impl->webData.photometricType());
              web->setWebPeakValue(impl->webData.peakCandela());
              web->setWebSymmetry(impl->webData.symmetry());
              web->setWebHorizontal90To270(impl->webData.horizontal90To270());
            }
          }
        }
      }
      break;
    }
    case KvDbLightValues::kSpotLight: {
      const KvSmartPtr<KvGiSpotLightTraits> spot = KvGiSpotLightTraits::cast(traits);
      spot->setPosition(v.position);
      spot->setTargetLocation(v.target);
      spot->setAttenuation(attenuation);
      spot->setHotspotAndFalloff(v.hotspotAngle, v.falloffAngle);
      if (photometric) {
        spot->setPhysicalIntensity(effectiveIntensity());
        spot->setLampColor(lampColorOf(v));
      }
      break;
    }
    default:
      break;
  }
  return flags;
}

bool KvDbLight::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const int32_t kind = worldDraw->regenKind();
  if (kind >= kRegenStandardFirst && kind <= kRegenStandardLast) return false;
  if (kind == kRegenExtents) {
    worldDraw->traits().assignLineWeight(0);
    const KvGePoint3d at = KvDbLightImpl::of(this)->values.position;
    const KvGePoint3d points[2] = {at, at};
    worldDraw->worldGeometry().emitPolyline(2, points, nullptr, -1);
  }
  return true;
}

void KvDbLight::highlight(bool on) { highlightDefault(nullptr, on); }

void KvDbLight::highlightDefault(const KvDbFullSubentPath* path, bool highlight) const {
  requireOpenForRead();
  const KvDbLightImpl* impl = KvDbLightImpl::of(this);
  // A light outside a drawing counts its units as the photometric ones of new drawings.
  const KvDbDatabase* database = owningDatabase();
  const int32_t units = database ? database->fetchLIGHTINGUNITS() : 2;
  if (highlight != impl->highlighted && impl->glyphTracksHighlight(units)) {
    impl->highlighted = highlight;
    recordGraphicsModified(true);
  }
  KvDbEntity::highlightDefault(path, highlight);
}

KvResult KvDbLight::eraseHook(bool erasing) {
  if (erasing) KvDbLightImpl::of(this)->highlighted = false;
  return KvDbEntity::eraseHook(erasing);
}

void KvDbLight::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  if (!viewportDraw) return;
  const KvDbLightImpl* impl = KvDbLightImpl::of(this);
  const KvDbLightValues& v = impl->values;
  const KvGiContext* context = viewportDraw->drawContext();
  KvDbDatabase* database = context ? context->database() : nullptr;
  const bool plot = context && context->isPlotOutput();
  if (v.glyphDisplay == 2 && !plot) return;
  if (v.glyphDisplay == 0 && database && database->fetchLIGHTGLYPHDISPLAY() == 0) return;
  if (plot && !v.plotGlyph) return;
  KvDbLightGlyphState state;
  state.highlighted = impl->highlighted;
  state.lightingUnits = database ? database->fetchLIGHTINGUNITS() : 1;
  state.glyphSize = context ? context->glyphSizeSetting(0) : 0;
  state.viewDirection = viewportDraw->viewportInfo().viewDirection();
  if (v.lightType == KvDbLightValues::kWebLight) {
    // A file that cannot be had means no web data: the light draws its wire sphere.
    if (impl->ensureWebData(database ? database : owningDatabase())) state.webData = &impl->webData;
  }
  kvdbDrawLightGlyph(v, state, *viewportDraw);
}

KvResult KvDbLight::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbLightValues& v = KvDbLightImpl::of(this)->values;
  v.target = matrix * v.target;
  v.position = matrix * v.position;
  const double dx = v.target.x - v.position.x;
  const double dy = v.target.y - v.position.y;
  v.planDirectionY = 1.0;
  v.planDirectionNegatedX = 0.0;
  if (const double length = std::hypot(dx, dy); length > 1e-10) {
    v.planDirectionY = dy / length;
    v.planDirectionNegatedX = -dx / length;
  }
  if (v.lightType != KvDbLightValues::kDistantLight) {
    const double s = matrix.largestAxisScale();
    v.attenuationStartLimit *= s;
    v.attenuationEndLimit *= s;
    v.shadow.extendedLightLength *= s;
    v.shadow.extendedLightRadius *= s;
    v.shadow.extendedLightWidth *= s;
  }
  transformXData(matrix);
  return eOk;
}

double KvDbLight::effectiveIntensity() const {
  requireOpenForRead();
  const KvDbLightValues& v = KvDbLightImpl::of(this)->values;
  switch (v.intensityMethod) {
    case 1: {
      // A web light spreads over the full sphere like a point light, loaded web data or not:
      // the web file gives candela per direction, no cone angle.
      double a = 2.0 * std::numbers::pi;
      if (v.lightType == KvDbLightValues::kDistantLight)
        a = std::numbers::pi;
      else if (v.lightType == KvDbLightValues::kSpotLight)
        a = v.hotspotAngle + (v.falloffAngle - v.hotspotAngle) / 2.0;
      return v.photometricIntensity / ((1.0 - std::cos(a / 2.0)) * 2.0 * std::numbers::pi);
    }
    case 2:
      return v.illuminanceDistance * v.illuminanceDistance * v.photometricIntensity / 1000000.0;
    default:
      return v.photometricIntensity;
  }
}

void KvDbLight::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbLightImpl* impl = KvDbLightImpl::of(this);
  const KvDbLightValues& v = impl->values;
  filer.writeInt32(v.classVersion);
  filer.writeString(v.name);
  filer.writeInt32(v.lightType);
  filer.writeBool(v.on);
  v.color.writeDwg(filer);
  filer.writeBool(v.plotGlyph);
  filer.writeDouble(v.intensity);
  filer.writePoint3d(v.position);
  filer.writePoint3d(v.target);
  filer.writeInt32(v.attenuationType);
  filer.writeBool(v.useAttenuationLimits);
  filer.writeDouble(v.attenuationStartLimit);
  filer.writeDouble(v.attenuationEndLimit);
  filer.writeDouble(v.hotspotAngle);
  filer.writeDouble(v.falloffAngle);
  filer.writeBool(v.shadow.shadowsOn);
  filer.writeInt32(v.shadow.shadowType);
  filer.writeInt16(int16_t(v.shadow.shadowMapSize));
  filer.writeUInt8(v.shadow.shadowSoftness);
  if (filer.filerKind() == KvDb::kFileFiler) return;
  filer.writeBool(v.hasPhotometricData);
  if (v.hasPhotometricData) impl->writePhotometricDwg(filer);
}

void KvDbLight::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbLightImpl* impl = KvDbLightImpl::of(this);
  KvDbLightValues& v = impl->values;
  v.classVersion = filer.readInt32();
  v.name = filer.readString();
  v.lightType = filer.readInt32();
  v.on = filer.readBool();
  v.color.readDwg(filer);
  v.plotGlyph = filer.readBool();
  v.intensity = filer.readDouble();
  v.position = filer.readPoint3d();
  v.target = filer.readPoint3d();
  v.attenuationType = filer.readInt32();
  v.useAttenuationLimits = filer.readBool();
  v.attenuationStartLimit = filer.readDouble();
  v.attenuationEndLimit = filer.readDouble();
  v.hotspotAngle = filer.readDouble();
  v.falloffAngle = filer.readDouble();
  v.shadow.shadowsOn = filer.readBool();
  v.shadow.shadowType = filer.readInt32();
  if (const int16_t size = filer.readInt16(); isMapSize(size))
    v.shadow.shadowMapSize = uint16_t(size);
  v.shadow.shadowSoftness = filer.readUInt8();
  if (filer.filerKind() == KvDb::kFileFiler) return;
  v.hasPhotometricData = filer.readBool();
  if (v.hasPhotometricData) impl->readPhotometricDwg(filer);
}

void KvDbLight::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbLightImpl* impl = KvDbLightImpl::of(this);
  const KvDbLightValues& v = impl->values;
  filer.writeSubclassMarker(KvString(kLightMarker));
  filer.writeInt32(90, v.classVersion);
  filer.writeString(1, v.name);
  filer.writeInt16(70, int16_t(v.lightType));
  filer.writeBool(290, v.on);
  v.color.writeDxfGroups(filer, 1);
  filer.writeBool(291, v.plotGlyph);
  filer.writeDouble(40, v.intensity);
  filer.writePoint3d(10, v.position);
  filer.writePoint3d(11, v.target);
  filer.writeInt16(72, int16_t(v.attenuationType));
  filer.writeBool(292, v.useAttenuationLimits);
  filer.writeDouble(41, v.attenuationStartLimit);
  filer.writeDouble(42, v.attenuationEndLimit);
  filer.writeAngle(50, v.hotspotAngle);
  filer.writeAngle(51, v.falloffAngle);
  filer.writeBool(293, v.shadow.shadowsOn);
  filer.writeInt16(73, int16_t(v.shadow.shadowType));
  filer.writeInt32(91, v.shadow.shadowMapSize);
  filer.writeUInt8(280, v.shadow.shadowSoftness);
  if (filer.filerKind() != KvDb::kFileFiler && v.hasPhotometricData)
    impl->writePhotometricDxf(filer);
}

KvResult KvDbLight::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kLightMarker))) return eOk;
  KvDbLightImpl* impl = KvDbLightImpl::of(this);
  KvDbLightValues& v = impl->values;
  double startLimit = 1.0, endLimit = 10.0;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1: filer.readString(v.name); break;
      case 10: filer.readPoint3d(v.position); break;
      case 11: filer.readPoint3d(v.target); break;
      case 40: v.intensity = filer.readDouble(); break;
      case 41: startLimit = filer.readDouble(); break;
      case 42: endLimit = filer.readDouble(); break;
      case 50: v.hotspotAngle = filer.readAngle(); break;
      case 51: v.falloffAngle = filer.readAngle(); break;
      case 63:
        filer.pushBackItem();
        v.color.readDxfGroups(filer, 1);
        break;
      case 70: v.lightType = filer.readInt16(); break;
      case 72: v.attenuationType = filer.readInt16(); break;
      case 73: v.shadow.shadowType = filer.readInt16(); break;
      case 90: v.classVersion = filer.readInt32(); break;
      case 91:
        if (const int32_t size = filer.readInt32(); isMapSize(size))
          v.shadow.shadowMapSize = uint16_t(size);
        break;
      case 280: v.shadow.shadowSoftness = filer.readUInt8(); break;
      case 290: v.on = filer.readBool(); break;
      case 291: v.plotGlyph = filer.readBool(); break;
      case 292: v.useAttenuationLimits = filer.readBool(); break;
      case 293: v.shadow.shadowsOn = filer.readBool(); break;
      case 295:
        filer.readBool();
        impl->readPhotometricDxf(filer);
        break;
      default: break;
    }
  }
  v.attenuationStartLimit = startLimit;
  v.attenuationEndLimit = endLimit;
  return eOk;
}

// --- colours -------------------------------------------------------------------------------------

std::array<double, 3> kvdbLampPresetRgb(int32_t preset, const std::array<double, 3>& custom) {
  static constexpr std::array<double, 3> kPresets[14] = {
      {1.0, 1.0, 1.0},           {1.0, 0.993047, 0.898936}, {1.0, 0.993043, 0.898932},
      {1.0, 0.978353, 0.868331}, {0.975703, 1.0, 0.975703}, {1.0, 0.957703, 0.841648},
      {1.0, 0.989105, 1.0},      {1.0, 0.970823, 0.860656}, {1.0, 0.970819, 0.860652},
      {1.0, 0.982097, 0.882574}, {0.917281, 1.0, 0.917281}, {0.870988, 1.0, 0.870988},
      {1.0, 0.928827, 0.800875}, {1.0, 0.903386, 0.8}};
  if (preset >= 0 && preset < 14) return kPresets[preset];
  if (preset == 14) return custom;
  return {0.0, 0.0, 0.0};
}

std::array<double, 3> kvdbKelvinToRgb(double kelvin) {
  // Temperature, red, green, blue at 500 K steps from 1000 K.
  static constexpr double kRows[39][4] = {
      {1000, 1.0, 0.75, 0.75},           {1500, 1.0, 0.76386, 0.730263},
      {2000, 1.0, 0.787474, 0.710899},   {2500, 1.0, 0.812225, 0.709929},
      {3000, 1.0, 0.836764, 0.720981},   {3500, 1.0, 0.860438, 0.742646},
      {4000, 1.0, 0.882938, 0.77311},    {4500, 1.0, 0.904141, 0.81058},
      {5000, 1.0, 0.924027, 0.853459},   {5500, 1.0, 0.942648, 0.900401},
      {6000, 1.0, 0.961257, 0.95177},    {6500, 0.997889, 0.976421, 1.0},
      {7000, 0.956737, 0.950378, 1.0},   {7500, 0.926, 0.930236, 1.0},
      {8000, 0.902652, 0.914468, 1.0},   {8500, 0.884705, 0.902022, 1.0},
      {9000, 0.870803, 0.892153, 1.0},   {9500, 0.859997, 0.884317, 1.0},
      {10000, 0.851603, 0.878113, 1.0},  {10500, 0.845123, 0.873234, 1.0},
      {11000, 0.840177, 0.869444, 1.0},  {11500, 0.836483, 0.86656, 1.0},
      {12000, 0.833817, 0.864435, 1.0},  {12500, 0.832007, 0.862953, 1.0},
      {13000, 0.830915, 0.862019, 1.0},  {13500, 0.830431, 0.861556, 1.0},
      {14000, 0.830465, 0.861499, 1.0},  {14500, 0.830944, 0.861797, 1.0},
      {15000, 0.831807, 0.862404, 1.0},  {15500, 0.833005, 0.863283, 1.0},
      {16000, 0.834496, 0.864402, 1.0},  {16500, 0.836243, 0.865733, 1.0},
      {17000, 0.838217, 0.867255, 1.0},  {17500, 0.840393, 0.868945, 1.0},
      {18000, 0.842748, 0.870788, 1.0},  {18500, 0.845262, 0.872768, 1.0},
      {19000, 0.847921, 0.874872, 1.0},  {19500, 0.850708, 0.877088, 1.0},
      {20000, 0.853613, 0.879406, 1.0}};
  static constexpr int kLast = 38;
  // Not a number has no row; it reads as the lowest temperature.
  const double t = std::isnan(kelvin) ? 1000.0 : std::clamp(kelvin, 1000.0, 20000.0);
  // The four rows shift along while their next row is not warmer than t; at the table's end
  // they shift on until the first of them is the last row.
  int i0 = -2, i1 = -1;
  for (int r = 0;; ++r) {
    if (r <= kLast && kRows[r][0] > t) break;
    ++i0;
    ++i1;
    if (i0 >= kLast) break;
  }
  const auto row = [](int i) { return kRows[std::clamp(i, 0, kLast)]; };
  const double low = row(i1)[0], high = row(i1 + 1)[0];
  const double f = high == low ? 0.0 : (t - low) / (high - low);
  std::array<double, 3> rgb{};
  for (int c = 0; c < 3; ++c) {
    const double p0 = row(i0)[c + 1], p1 = row(i1)[c + 1], p2 = row(i1 + 1)[c + 1],
                 p3 = row(i1 + 2)[c + 1];
    // The uniform cubic B-spline through the four control values.
    const double c0 = (-p0 + 3 * p1 - 3 * p2 + p3) / 6.0;
    const double c1 = (3 * p0 - 6 * p1 + 3 * p2) / 6.0;
    const double c2 = (-3 * p0 + 3 * p2) / 6.0;
    const double c3 = (p0 + 4 * p1 + p2) / 6.0;
    rgb[c] = ((c0 * f + c1) * f + c2) * f + c3;
  }
  return rgb;
}

// --- light list ----------------------------------------------------------------------------------

class KvDbLightListImpl : public KvDbObjectImpl {
 public:
  static KvDbLightListImpl* of(const KvDbLightList* list) {
    return static_cast<KvDbLightListImpl*>(KvDbObjectImpl::of(list));
  }
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    if ((version >= KvDb::kDwgAC1010 && kvdbSaveRoundTrip(self)) ||
        version > KvDb::kDwgAC1015) {
      KvDbObjectImpl::downgradeForSave(self, format, version);
      return;
    }
    // Left out of the file: out of its dictionary, and erased so that no writer finds it.
    const KvDbObjectId owner = self->ownerObjectId();
    KvDbObjectPtr opened;
    if (!owner.isNull() && owner.openCore(opened, KvDb::openForWriting) == eOk)
      if (const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(opened.get()))
        dictionary->removeId(id_);
    self->setErased(true);
  }
  int32_t classVersion = 0;
  std::vector<KvDbLightList::Entry> entries;
};

KvRxClass* KvDbLightList::staticClass() { return gListClass; }

void KvDbLightList::registerClass() {
  kvrxRegisterClassInto(gListClass,
                        kvdbSceneClassRow(u"AcDbLightList", KvDbObject::staticClass(),
                                          &KvDbLightList::pseudoConstructor, 27, 0, 0,
                                          u"LIGHTLIST"));
}

void KvDbLightList::unregisterClass() { kvrxUnregisterClassFrom(gListClass); }

KvRxClass* KvDbLightList::dynamicClass() const { return gListClass; }

KvRxObject* KvDbLightList::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gListClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbLightList::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLightList(), kvAdopt);
}

KvSmartPtr<KvDbLightList> KvDbLightList::createInstance() {
  if (!gListClass) kvThrowError(eNotInitializedYet);
  return cast(gListClass->newInstance().get());
}

KvDbLightList::KvDbLightList() : KvDbObject(new KvDbLightListImpl()) {}

KvDbLightList::~KvDbLightList() = default;

int32_t KvDbLightList::classVersion() const {
  requireOpenForRead();
  return KvDbLightListImpl::of(this)->classVersion;
}

std::vector<KvDbLightList::Entry> KvDbLightList::entries() const {
  requireOpenForRead();
  return KvDbLightListImpl::of(this)->entries;
}

void KvDbLightList::setEntries(const std::vector<Entry>& entries) {
  requireOpenForWrite();
  KvDbLightListImpl::of(this)->entries = entries;
}

void KvDbLightList::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbLightListImpl* impl = KvDbLightListImpl::of(this);
  filer.writeInt32(impl->classVersion);
  filer.writeInt32(int32_t(impl->entries.size()));
  for (const Entry& e : impl->entries) {
    filer.writeHandle(e.handle);
    filer.writeString(e.name);
  }
}

void KvDbLightList::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbLightListImpl* impl = KvDbLightListImpl::of(this);
  const int32_t version = filer.readInt32();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  // The list grows as entries are read: a count beyond the data ends at the data's end (the
  // filer's error) instead of sizing anything.
  std::vector<Entry> read;
  for (int32_t k = 0; k < count; ++k) {
    Entry e;
    e.handle = filer.readHandle();
    e.name = filer.readString();
    read.push_back(std::move(e));
  }
  impl->classVersion = version;
  impl->entries = std::move(read);
}

void KvDbLightList::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbLightListImpl* impl = KvDbLightListImpl::of(this);
  filer.writeSubclassMarker(KvString(kListMarker));
  filer.writeInt32(90, impl->classVersion);
  filer.writeInt32(90, int32_t(impl->entries.size()));
  for (const Entry& e : impl->entries) {
    filer.writeHandle(5, e.handle);
    filer.writeString(1, e.name);
  }
}

KvResult KvDbLightList::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kListMarker))) return eBadDxfSequence;
  KvDbLightListImpl* impl = KvDbLightListImpl::of(this);
  bool versionRead = false;
  int64_t count = -1;
  size_t position = 0;
  // Entries exist as their groups arrive; the count only bounds them, so that a count read from
  // the file sizes nothing (an entry the record lacks is left out rather than made empty).
  std::vector<Entry>& entries = impl->entries;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == 90) {
      const int32_t value = filer.readInt32();
      if (!versionRead) {
        impl->classVersion = value;
        versionRead = true;
        continue;
      }
      if (value < 0) return eBadDxfSequence;
      count = value;
      entries.clear();
      position = 0;
      continue;
    }
    if (code != 5 && code != 1) continue;
    if (count < 0 || int64_t(position) >= count) return eBadDxfSequence;
    if (entries.size() <= position) entries.resize(position + 1);
    if (code == 5) {
      entries[position].handle = filer.readHandle();
    } else {
      filer.readString(entries[position].name);
      ++position;
    }
  }
  return eOk;
}
