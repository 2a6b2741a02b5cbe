#include "KvDbBackground.h"

#include <cmath>
#include <type_traits>

#include "KvAuditInfo.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbIOModule.h"
#include "KvDbMessageText.h"
#include "KvDbSceneObjectFields.h"
#include "KvDbSceneObjectSupport.h"
#include "KvDbSun.h"
#include "KvError.h"
#include "KvGiRenderTraits.h"
#include "KvRaise.h"

namespace {

// Message table entries of the background audits.
constexpr int32_t kMsgObjectId = 527;
constexpr int32_t kMsgNotDegrees = 543;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToDegrees = 554;
constexpr int32_t kMsgSetToNull = 562;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgTwistAngle = 646;

// The field visitors with the background's colours (packed, one int32) and references (written
// hard, read soft).
struct DwgWriter : KvDbDwgFieldWriter {
  using KvDbDwgFieldWriter::operator();
  void operator()(int, KvCmEntityColor c) const { filer.writeInt32(int32_t(c.color())); }
  void operator()(int, const KvDbObjectId& id) const { filer.writeHardPointerRef(id); }
};

struct DwgReader : KvDbDwgFieldReader {
  const KvDbObject* object;
  using KvDbDwgFieldReader::operator();
  void operator()(int, KvCmEntityColor& c) const {
    c = kvdbReadFiledColor(filer, object, uint32_t(filer.readInt32()), c);
  }
  void operator()(int, KvDbObjectId& id) const { filer.readSoftPointerRef(id); }
};

struct DxfWriter : KvDbDxfFieldWriter {
  using KvDbDxfFieldWriter::operator();
  void operator()(int code, KvCmEntityColor c) const { filer.writeInt32(code, int32_t(c.color())); }
  void operator()(int code, const KvDbObjectId& id) const { filer.writeObjectId(code, id); }
};

struct DxfReader : KvDbDxfFieldReader {
  KvDbDxfFiler& filer;
  const KvDbObject* object;
  using KvDbDxfFieldReader::operator();
  void operator()(int code, KvCmEntityColor& c) const {
    int32_t packed = 0;
    if (groups.int32(code, packed)) c = kvdbReadFiledColor(filer, object, uint32_t(packed), c);
  }
  void operator()(int code, KvDbObjectId& id) const { groups.objectId(code, id); }
};

template <class V, class F>
void fields(V& v, F&& f) requires std::is_same_v<std::remove_const_t<V>, KvDbSolidBackgroundValues> {
  f(90, v.color);
}

template <class V, class F>
void fields(V& v, F&& f) requires std::is_same_v<std::remove_const_t<V>, KvDbGradientBackgroundValues> {
  f(90, v.topColor);
  f(91, v.middleColor);
  f(92, v.bottomColor);
  f(140, v.horizon);
  f(141, v.height);
  f(142, v.rotation);
}

template <class V, class F>
void fields(V& v, F&& f) requires std::is_same_v<std::remove_const_t<V>, KvDbImageBackgroundValues> {
  f(300, v.imageFileName);
  f(290, v.fitToScreen);
  f(291, v.maintainAspectRatio);
  f(292, v.useTiling);
  f(140, v.xOffset);
  f(141, v.yOffset);
  f(142, v.xScale);
  f(143, v.yScale);
}

template <class V, class F>
void fields(V& v, F&& f)
  requires std::is_same_v<std::remove_const_t<V>, KvDbGroundPlaneBackgroundValues>
{
  f(90, v.skyZenithColor);
  f(91, v.skyHorizonColor);
  f(92, v.undergroundHorizonColor);
  f(93, v.undergroundAzimuthColor);
  f(94, v.nearGroundColor);
  f(95, v.farGroundColor);
}

template <class V, class F>
void fields(V& v, F&& f) requires std::is_same_v<std::remove_const_t<V>, KvDbSkyBackgroundValues> {
  f(340, v.sunId);
}

template <class V, class F>
void fields(V& v, F&& f) requires std::is_same_v<std::remove_const_t<V>, KvDbIBLBackgroundValues> {
  f(290, v.enabled);
  f(1, v.imageFileName);
  f(40, v.rotation);
  f(290, v.displayImage);
  f(340, v.secondaryBackground);
}

}  // namespace

class KvDbBackgroundImpl : public KvDbObjectImpl {
 public:
  static KvDbBackgroundImpl* of(const KvDbBackground* background) {
    return static_cast<KvDbBackgroundImpl*>(KvDbObjectImpl::of(background));
  }
  virtual int32_t classVersion() const { return 1; }
  virtual KvGiDrawable::DrawableType kind() const = 0;
  virtual const KvChar* marker() const = 0;
  virtual void writeDwg(KvDbDwgFiler& filer) const = 0;
  virtual void readDwg(KvDbDwgFiler& filer, const KvDbObject* self) = 0;
  virtual void writeDxf(KvDbDxfFiler& filer) const = 0;
  virtual void readDxf(KvDbOrderedDxfGroups& groups, KvDbDxfFiler& filer,
                       const KvDbObject* self) = 0;
};

namespace {

template <class Values>
class BackgroundImpl : public KvDbBackgroundImpl {
 public:
  BackgroundImpl(int32_t kind, const KvChar* marker) : kind_(kind), marker_(marker) {}
  KvGiDrawable::DrawableType kind() const override { return KvGiDrawable::DrawableType(kind_); }
  const KvChar* marker() const override { return marker_; }
  void writeDwg(KvDbDwgFiler& filer) const override { fields(values, DwgWriter{{filer}}); }
  void readDwg(KvDbDwgFiler& filer, const KvDbObject* self) override {
    fields(values, DwgReader{{filer}, self});
  }
  void writeDxf(KvDbDxfFiler& filer) const override { fields(values, DxfWriter{{filer}}); }
  void readDxf(KvDbOrderedDxfGroups& groups, KvDbDxfFiler& filer,
               const KvDbObject* self) override {
    fields(values, DxfReader{{groups}, filer, self});
  }
  Values values;

 private:
  int32_t kind_;
  const KvChar* marker_;
};

const KvChar kSkyMarker[] = u"AcDbSkyBackground";
const KvChar kIBLMarker[] = u"AcDbIBLBackground";

class SkyImpl : public BackgroundImpl<KvDbSkyBackgroundValues> {
 public:
  SkyImpl() : BackgroundImpl(11, kSkyMarker) {}
  void audit(KvDbObject* self, KvAuditInfo& info) override;
};

class IBLImpl : public BackgroundImpl<KvDbIBLBackgroundValues> {
 public:
  IBLImpl() : BackgroundImpl(12, kIBLMarker) {}
  int32_t classVersion() const override { return 2; }
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

void SkyImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  if (!values.sunId.isNull()) return;
  info.printError(self, kvdbDatabaseMessageText(database_, kMsgObjectId),
                  kvdbDatabaseMessageText(database_, kMsgInvalid),
                  kvdbDatabaseMessageText(database_, kMsgRemoved));
  info.addErrorsFound(1);
  if (!info.isFixing()) return;
  self->setErased(true);
  info.addErrorsFixed(1);
}

void IBLImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  int32_t errors = 0;
  const KvDbObjectId secondary = values.secondaryBackground;
  if (!secondary.isNull()) {
    KvDbObjectPtr object;
    bool valid = false;
    // An id whose object cannot be opened is no background either.
    if (!secondary.objectErased() &&
        secondary.openCore(object, KvDb::openForReading) == eOk && object)
      valid = KvDbBackground::query(object.get()).get() != nullptr;
    if (!valid) {
      ++errors;
      info.printError(self, kvdbDatabaseMessageText(database_, kMsgObjectId),
                      kvdbDatabaseMessageText(database_, kMsgInvalid),
                      kvdbDatabaseMessageText(database_, kMsgSetToNull));
      if (info.isFixing()) values.secondaryBackground = KvDbObjectId();
    }
  }
  const double rotation = values.rotation;
  const double ranged = KvDbIBLBackground::inRange(rotation);
  if (ranged != rotation) {
    ++errors;
    info.printError(self, kvdbDatabaseMessageText(database_, kMsgTwistAngle, rotation),
                    kvdbDatabaseMessageText(database_, kMsgNotDegrees, -180.0, 180.0),
                    kvdbDatabaseMessageText(database_, kMsgSetToDegrees, ranged));
    if (info.isFixing()) values.rotation = ranged;
  }
  if (errors == 0) return;
  info.addErrorsFound(errors);
  if (info.isFixing()) info.addErrorsFixed(errors);
}

void IBLImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  if (version > KvDb::kDwgAC1009 && format == kFileTypeDwg) return;
  if (version > KvDb::kDwgAC1009 && kvdbSaveRoundTrip(self)) {
    if (!self->id().isNull()) kvdbSaveAsProxy(self, format, version);
    return;
  }
  self->setErased(true);
}

template <class Values>
BackgroundImpl<Values>* valuesOf(const KvDbBackground* background) {
  return static_cast<BackgroundImpl<Values>*>(KvDbBackgroundImpl::of(background));
}

KvRxClass* gBaseClass = nullptr;

}  // namespace

// --- base ----------------------------------------------------------------------------------------

KvRxClass* KvDbBackground::staticClass() { return gBaseClass; }

void KvDbBackground::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbBackground");
  d.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(gBaseClass, d);
}

void KvDbBackground::unregisterClass() { kvrxUnregisterClassFrom(gBaseClass); }

KvRxClass* KvDbBackground::dynamicClass() const { return gBaseClass; }

KvRxObject* KvDbBackground::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gBaseClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbBackground::KvDbBackground(KvDbObjectImpl* impl) : KvDbObject(impl) {}

KvDbBackground::~KvDbBackground() = default;

KvGiDrawable::DrawableType KvDbBackground::drawableKind() const {
  requireOpenForRead();
  return KvDbBackgroundImpl::of(this)->kind();
}

namespace {

// The drawable kinds of the backgrounds, as the graphics system tells them apart.
constexpr int32_t kSolidKind = 5;
constexpr int32_t kGradientKind = 6;
constexpr int32_t kImageKind = 7;
constexpr int32_t kGroundPlaneKind = 8;
constexpr int32_t kSkyKind = 11;
constexpr int32_t kIBLKind = 12;

}  // namespace

uint32_t KvDbBackground::onApplyTraits(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  // Each kind hands its values to its own traits interface, when the traits object has it.
  switch (int32_t(KvDbBackgroundImpl::of(this)->kind())) {
    case kSolidKind:
      if (const auto t = KvGiSolidBackgroundTraits::query(traits))
        t->setColorSolid(valuesOf<KvDbSolidBackgroundValues>(this)->values.color);
      break;
    case kGradientKind:
      if (const auto t = KvGiGradientBackgroundTraits::query(traits)) {
        const KvDbGradientBackgroundValues& v = valuesOf<KvDbGradientBackgroundValues>(this)->values;
        t->setColorTop(v.topColor);
        t->setColorMiddle(v.middleColor);
        t->setColorBottom(v.bottomColor);
        t->setHorizon(v.horizon);
        t->setHeight(v.height);
        t->setRotation(v.rotation);
      }
      break;
    case kImageKind:
      if (const auto t = KvGiImageBackgroundTraits::query(traits)) {
        const KvDbImageBackgroundValues& v = valuesOf<KvDbImageBackgroundValues>(this)->values;
        t->setImageFilename(v.imageFileName);
        t->setFitToScreen(v.fitToScreen);
        t->setMaintainAspectRatio(v.maintainAspectRatio);
        t->setUseTiling(v.useTiling);
        t->setXOffset(v.xOffset);
        t->setYOffset(v.yOffset);
        t->setXScale(v.xScale);
        t->setYScale(v.yScale);
      }
      break;
    case kGroundPlaneKind:
      if (const auto t = KvGiGroundPlaneBackgroundTraits::query(traits)) {
        const KvDbGroundPlaneBackgroundValues& v =
            valuesOf<KvDbGroundPlaneBackgroundValues>(this)->values;
        t->setColorSkyZenith(v.skyZenithColor);
        t->setColorSkyHorizon(v.skyHorizonColor);
        t->setColorUndergroundHorizon(v.undergroundHorizonColor);
        t->setColorUndergroundAzimuth(v.undergroundAzimuthColor);
        t->setColorGroundPlaneNear(v.nearGroundColor);
        t->setColorGroundPlaneFar(v.farGroundColor);
      }
      break;
    case kSkyKind:
      if (const auto t = KvGiSkyBackgroundTraits::query(traits)) {
        // The sky is what its sun makes of it; without a sun the traits get nothing.
        const KvDbObjectId sunId = valuesOf<KvDbSkyBackgroundValues>(this)->values.sunId;
        KvDbObjectPtr object;
        if (!sunId.isNull() && sunId.openCore(object, KvDb::openForReading) == eOk && object) {
          if (const auto sun = KvSmartPtr<KvDbSun>::queryFrom(object.get())) {
            KvGiSkyParameters sky;
            sun->fillSkyParameters(sky);
            t->setSkyParameters(sky);
          }
        }
      }
      break;
    case kIBLKind:
      if (const auto t = KvGiIBLBackgroundTraits::query(traits)) {
        const KvDbIBLBackgroundValues& v = valuesOf<KvDbIBLBackgroundValues>(this)->values;
        t->setEnable(v.enabled);
        t->setIBLImageName(v.imageFileName);
        t->setRotation(v.rotation);
        t->setDisplayImage(v.displayImage);
        t->setSecondaryBackground(v.secondaryBackground.stub());
      }
      break;
    default:
      break;
  }
  return 0;
}

void KvDbBackground::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbBackgroundImpl* impl = KvDbBackgroundImpl::of(this);
  filer.writeInt32(impl->classVersion());
  impl->writeDwg(filer);
}

void KvDbBackground::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbBackgroundImpl* impl = KvDbBackgroundImpl::of(this);
  if (filer.readInt32() > impl->classVersion()) throw KvError(eMakeMeProxy);
  impl->readDwg(filer, this);
}

void KvDbBackground::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbBackgroundImpl* impl = KvDbBackgroundImpl::of(this);
  filer.writeSubclassMarker(KvString(impl->marker()));
  if (impl->classVersion() > 1) filer.writeInt32(90, impl->classVersion());
  impl->writeDxf(filer);
}

KvResult KvDbBackground::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  KvDbBackgroundImpl* impl = KvDbBackgroundImpl::of(this);
  if (!filer.atSubclassMarker(KvString(impl->marker()))) return eOk;
  KvDbOrderedDxfGroups groups(filer);
  if (impl->classVersion() > 1) {
    int32_t version = 0;
    if (!groups.int32(90, version)) return groups.result();
    if (version > impl->classVersion()) return eMakeMeProxy;
  }
  impl->readDxf(groups, filer, this);
  return groups.result();
}

// --- concrete kinds ------------------------------------------------------------------------------

#define KV_DB_BACKGROUND_DEFINE(ClassName, Values, ClassText, DxfText, Kind, DwgVersion, \
                                Maintenance, ProxyFlags)                                  \
  namespace {                                                                             \
  KvRxClass* g##ClassName = nullptr;                                                      \
  }                                                                                       \
  KvRxClass* ClassName::staticClass() { return g##ClassName; }                            \
  void ClassName::registerClass() {                                                       \
    kvrxRegisterClassInto(                                                                \
        g##ClassName,                                                                     \
        kvdbSceneClassRow(ClassText, KvDbBackground::staticClass(),                      \
                          &ClassName::pseudoConstructor, DwgVersion, Maintenance,         \
                          ProxyFlags, DxfText));                                          \
  }                                                                                       \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(g##ClassName); }           \
  KvRxClass* ClassName::dynamicClass() const { return g##ClassName; }                     \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                \
    if (!requested) return nullptr;                                                       \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, g##ClassName)) return own;   \
    return KvDbBackground::extensionFor(requested);                                       \
  }                                                                                       \
  KvRxObjectPtr ClassName::pseudoConstructor() {                                          \
    return KvRxObjectPtr(new ClassName(), kvAdopt);                                       \
  }                                                                                       \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                     \
    if (!g##ClassName) kvThrowError(eNotInitializedYet);                                  \
    return cast(g##ClassName->newInstance().get());                                       \
  }                                                                                       \
  ClassName::~ClassName() = default;                                                      \
  Values ClassName::values() const {                                                      \
    requireOpenForRead();                                                                 \
    return valuesOf<Values>(this)->values;                                                \
  }                                                                                       \
  void ClassName::setValues(const Values& values) {                                       \
    requireOpenForWrite();                                                                \
    valuesOf<Values>(this)->values = values;                                              \
  }

KV_DB_BACKGROUND_DEFINE(KvDbSolidBackground, KvDbSolidBackgroundValues, u"AcDbSolidBackground",
                        u"SOLID_BACKGROUND", 5, 25, 0, 0xFFF)
KV_DB_BACKGROUND_DEFINE(KvDbGradientBackground, KvDbGradientBackgroundValues,
                        u"AcDbGradientBackground", u"GRADIENT_BACKGROUND", 6, 25, 0, 0xFFF)
KV_DB_BACKGROUND_DEFINE(KvDbImageBackground, KvDbImageBackgroundValues, u"AcDbImageBackground",
                        u"IMAGE_BACKGROUND", 7, 25, 0, 0xFFF)
// The ground plane's record name is this program's own: the other names are all taken.
KV_DB_BACKGROUND_DEFINE(KvDbGroundPlaneBackground, KvDbGroundPlaneBackgroundValues,
                        u"AcDbGroundPlaneBackground", u"GROUNDPLANE_BACKGROUND", 8, 25, 0, 0xFFF)
KV_DB_BACKGROUND_DEFINE(KvDbSkyBackground, KvDbSkyBackgroundValues, u"AcDbSkyBackground",
                        u"SKYLIGHT_BACKGROUND", 11, 27, 25, 0xFFF)
KV_DB_BACKGROUND_DEFINE(KvDbIBLBackground, KvDbIBLBackgroundValues, u"AcDbIBLBackground",
                        u"RAPIDRTRENDERENVIRONMENT", 12, 31, 105, 0x400)

#undef KV_DB_BACKGROUND_DEFINE

KvDbSolidBackground::KvDbSolidBackground()
    : KvDbBackground(new BackgroundImpl<KvDbSolidBackgroundValues>(5, u"AcDbSolidBackground")) {}
KvDbGradientBackground::KvDbGradientBackground()
    : KvDbBackground(
          new BackgroundImpl<KvDbGradientBackgroundValues>(6, u"AcDbGradientBackground")) {}
KvDbImageBackground::KvDbImageBackground()
    : KvDbBackground(new BackgroundImpl<KvDbImageBackgroundValues>(7, u"AcDbImageBackground")) {}
KvDbGroundPlaneBackground::KvDbGroundPlaneBackground()
    : KvDbBackground(
          new BackgroundImpl<KvDbGroundPlaneBackgroundValues>(8, u"AcDbGroundPlaneBackground")) {}
KvDbSkyBackground::KvDbSkyBackground() : KvDbBackground(new SkyImpl()) {}
KvDbIBLBackground::KvDbIBLBackground() : KvDbBackground(new IBLImpl()) {}

// --- image-based lighting ------------------------------------------------------------------------

double KvDbIBLBackground::inRange(double degrees) {
  if (degrees >= -180.0 && degrees <= 180.0) return degrees;
  // A value beyond any turn count (infinite or not a number) has no angle to keep.
  if (!std::isfinite(degrees)) return 0.0;
  const double s = degrees + 180.0;
  const double m = std::fmod(s, 360.0);
  return s >= 0.0 ? m - 180.0 : m + 360.0 - 180.0;
}

void KvDbIBLBackground::setEnabled(bool enabled) {
  requireOpenForWrite();
  valuesOf<KvDbIBLBackgroundValues>(this)->values.enabled = enabled;
}

bool KvDbIBLBackground::isEnabled() const {
  requireOpenForRead();
  return valuesOf<KvDbIBLBackgroundValues>(this)->values.enabled;
}

void KvDbIBLBackground::setImageFileName(const KvString& name) {
  requireOpenForWrite();
  valuesOf<KvDbIBLBackgroundValues>(this)->values.imageFileName = name;
}

KvString KvDbIBLBackground::imageFileName() const {
  requireOpenForRead();
  return valuesOf<KvDbIBLBackgroundValues>(this)->values.imageFileName;
}

void KvDbIBLBackground::setRotation(double degrees) {
  requireOpenForWrite();
  valuesOf<KvDbIBLBackgroundValues>(this)->values.rotation = inRange(degrees);
}

double KvDbIBLBackground::rotation() const {
  requireOpenForRead();
  return valuesOf<KvDbIBLBackgroundValues>(this)->values.rotation;
}

void KvDbIBLBackground::setDisplayImage(bool display) {
  requireOpenForWrite();
  valuesOf<KvDbIBLBackgroundValues>(this)->values.displayImage = display;
}

bool KvDbIBLBackground::displaysImage() const {
  requireOpenForRead();
  return valuesOf<KvDbIBLBackgroundValues>(this)->values.displayImage;
}

void KvDbIBLBackground::setSecondaryBackground(KvDbObjectId id) {
  requireOpenForWrite();
  valuesOf<KvDbIBLBackgroundValues>(this)->values.secondaryBackground = id;
}

KvDbObjectId KvDbIBLBackground::secondaryBackground() const {
  requireOpenForRead();
  return valuesOf<KvDbIBLBackgroundValues>(this)->values.secondaryBackground;
}

void KvDbIBLBackground::copyFrom(const KvDbIBLBackground* other) {
  if (!other) kvThrowError(eNullPtr);
  requireOpenForWrite();
  other->requireOpenForRead();
  valuesOf<KvDbIBLBackgroundValues>(this)->values =
      valuesOf<KvDbIBLBackgroundValues>(other)->values;
}
