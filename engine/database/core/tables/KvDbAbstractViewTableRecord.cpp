#include "KvDbAbstractViewTableRecord.h"

#include "KvAuditInfo.h"
#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbMessageText.h"
#include "KvDbOrthographicUcs.h"
#include "KvDbUCSTableRecord.h"
#include "KvError.h"
#include "KvGeTolerance.h"

namespace {

KvRxClass* gAbstractViewRecordClass = nullptr;

constexpr int32_t kMsgViewWidth = 640;
constexpr int32_t kMsgNotPositive = 536;
constexpr int32_t kMsgSetToReal = 551;

void setBit(uint8_t& flags, uint8_t bit, bool on) {
  flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
}

KvDbDatabase* databaseFor(const KvDbAbstractViewTableRecordImpl* r, KvDbDatabase* given) {
  return (!r->id_.isNull() && r->database_) ? r->database_ : given;
}

KvDbObjectId baseUcsOf(const KvDbAbstractViewTableRecordImpl* r, KvDbDatabase* database) {
  return r->isModelSpaceView() ? database->fetchUCSBASE() : database->fetchPUCSBASE();
}

KvGePoint3d databaseOrthographicOrigin(KvDbDatabase* database, bool model, int32_t type) {
  return model ? database->ucsOriginForOrthoView(type) : database->paperUcsOriginForOrthoView(type);
}

KvSmartPtr<KvDbUCSTableRecord> openUcsRecord(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow();
  KvSmartPtr<KvDbUCSTableRecord> ucs = KvDbUCSTableRecord::query(object.get());
  if (!ucs)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbUCSTableRecord::staticClass());
  return ucs;
}

}  // namespace

KvDbAbstractViewTableRecordImpl* KvDbAbstractViewTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbAbstractViewTableRecordImpl*>(KvDbObjectImpl::of(record));
}

void KvDbAbstractViewTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::audit(self, info);
  KvViInfo::audit(info, self);
  if (viewWidth_ > 1e-10) return;
  info.printError(self, kvdbMessageText(self, kMsgViewWidth, viewWidth_),
                  kvdbMessageText(self, kMsgNotPositive),
                  kvdbMessageText(self, kMsgSetToReal, 1.0));
  info.addErrorsFound(1);
  if (info.isFixing()) {
    viewWidth_ = 1.0;
    info.addErrorsFixed(1);
  }
}

void kvdbRotateToOrthographic(int32_t type, KvGeVector3d& xAxis, KvGeVector3d& yAxis) {
  const KvGeVector3d x = xAxis;
  const KvGeVector3d y = yAxis;
  const KvGeVector3d z = x.cross(y);
  switch (type) {
    case 1:
      xAxis = x, yAxis = y;
      break;
    case 2:
      xAxis = -x, yAxis = y;
      break;
    case 3:
      xAxis = x, yAxis = z;
      break;
    case 4:
      xAxis = -x, yAxis = z;
      break;
    case 5:
      xAxis = -y, yAxis = z;
      break;
    case 6:
      xAxis = y, yAxis = z;
      break;
    default:
      throw KvError(eInvalidInput);
  }
}

KvRxClass* KvDbAbstractViewTableRecord::staticClass() { return gAbstractViewRecordClass; }

void KvDbAbstractViewTableRecord::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbAbstractViewTableRecord");
  d.parent = KvDbSymbolTableRecord::staticClass();
  kvrxRegisterClassInto(gAbstractViewRecordClass, d);
}

void KvDbAbstractViewTableRecord::unregisterClass() {
  kvrxUnregisterClassFrom(gAbstractViewRecordClass);
}

KvRxClass* KvDbAbstractViewTableRecord::dynamicClass() const { return gAbstractViewRecordClass; }

KvRxObject* KvDbAbstractViewTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gAbstractViewRecordClass)) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvDbAbstractViewTableRecord::KvDbAbstractViewTableRecord(KvDbAbstractViewTableRecordImpl* impl)
    : KvDbSymbolTableRecord(impl) {}

KvDbAbstractViewTableRecordImpl* KvDbAbstractViewTableRecord::viewImpl() const {
  return KvDbAbstractViewTableRecordImpl::of(this);
}

#define KV_VIEW_FIELD(Type, Name, Field)                    \
  Type KvDbAbstractViewTableRecord::fetch##Name() const {   \
    requireOpenForRead();                                   \
    return viewImpl()->Field;                               \
  }                                                         \
  void KvDbAbstractViewTableRecord::put##Name(Type value) { \
    requireOpenForWrite();                                  \
    viewImpl()->Field = value;                              \
  }
#define KV_VIEW_REF_FIELD(Type, Name, Field)                       \
  Type KvDbAbstractViewTableRecord::fetch##Name() const {          \
    requireOpenForRead();                                          \
    return viewImpl()->Field;                                      \
  }                                                                \
  void KvDbAbstractViewTableRecord::put##Name(const Type& value) { \
    requireOpenForWrite();                                         \
    viewImpl()->Field = value;                                     \
  }
#define KV_VIEW_MODE_BIT(Name, Bit)                       \
  bool KvDbAbstractViewTableRecord::fetch##Name() const { \
    requireOpenForRead();                                 \
    return (viewImpl()->viewModeFlags & (Bit)) != 0;      \
  }                                                       \
  void KvDbAbstractViewTableRecord::put##Name(bool on) {  \
    requireOpenForWrite();                                \
    setBit(viewImpl()->viewModeFlags, (Bit), on);         \
  }

KV_VIEW_REF_FIELD(KvGePoint2d, CenterPoint, viewCenter)
KV_VIEW_REF_FIELD(KvGePoint3d, Target, target)
KV_VIEW_REF_FIELD(KvGeVector3d, ViewDirection, viewDirection)
KV_VIEW_FIELD(double, ViewTwist, twistAngle)
KV_VIEW_FIELD(double, LensLength, lensLength)
KV_VIEW_FIELD(double, FrontClipDistance, frontClipDistance)
KV_VIEW_FIELD(double, BackClipDistance, backClipDistance)
KV_VIEW_FIELD(double, Elevation, elevation)
KV_VIEW_FIELD(KvDbObjectId, BackgroundId, backgroundId)
KV_VIEW_FIELD(KvDbObjectId, VisualStyleId, visualStyleId)
KV_VIEW_FIELD(bool, DefaultLightingOn, defaultLightingOn)
KV_VIEW_FIELD(uint8_t, DefaultLightingType, defaultLightingType)
KV_VIEW_FIELD(double, Brightness, brightness)
KV_VIEW_FIELD(double, Contrast, contrast)
KV_VIEW_REF_FIELD(KvCmColor, AmbientColor, ambientLightColor)
KV_VIEW_MODE_BIT(Perspective, KvViewMode::kPerspective)
KV_VIEW_MODE_BIT(FrontClipping, KvViewMode::kFrontClip)
KV_VIEW_MODE_BIT(BackClipping, KvViewMode::kBackClip)
KV_VIEW_MODE_BIT(FrontClipAtEye, KvViewMode::kFrontClipAtEye)

#undef KV_VIEW_FIELD
#undef KV_VIEW_REF_FIELD
#undef KV_VIEW_MODE_BIT

double KvDbAbstractViewTableRecord::fetchViewHeight() const {
  requireOpenForRead();
  return viewImpl()->viewHeight;
}

void KvDbAbstractViewTableRecord::putViewHeight(double height) {
  if (height < 0.0) throw KvError(eInvalidInput);
  requireOpenForWrite();
  viewImpl()->viewHeight = height;
}

double KvDbAbstractViewTableRecord::fetchViewWidth() const {
  requireOpenForRead();
  return viewImpl()->viewWidth_;
}

void KvDbAbstractViewTableRecord::putViewWidth(double width) {
  if (width < 0.0) throw KvError(eInvalidInput);
  requireOpenForWrite();
  viewImpl()->viewWidth_ = width;
}

uint8_t KvDbAbstractViewTableRecord::fetchRenderMode() const {
  requireOpenForRead();
  return viewImpl()->renderMode;
}

void KvDbAbstractViewTableRecord::putRenderMode(uint8_t mode) {
  requireOpenForWrite();
  viewImpl()->putRenderMode(mode);
}

KvDbObjectId KvDbAbstractViewTableRecord::fetchSunId() const {
  requireOpenForRead();
  return viewImpl()->sunId;
}

void KvDbAbstractViewTableRecord::fetchUcs(KvGePoint3d& origin, KvGeVector3d& xAxis,
                                           KvGeVector3d& yAxis) const {
  requireOpenForRead();
  const KvDbAbstractViewTableRecordImpl* r = viewImpl();
  if (!r->hasUcs()) throw KvError(eBadUCS);
  origin = r->ucsOrigin;
  xAxis = r->ucsXAxis;
  yAxis = r->ucsYAxis;
}

void KvDbAbstractViewTableRecord::putUcs(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                                         const KvGeVector3d& yAxis) {
  const KvGeVector3d x = xAxis.unitCopy();
  const KvGeVector3d y = yAxis.unitCopy();
  KvGe::ErrorCondition status = KvGe::kOk;
  if (!x.perpendicularWithin(y, kvgeDefaultTolerance, status)) throw KvError(eInvalidAxis);
  requireOpenForWrite();
  KvDbAbstractViewTableRecordImpl* r = viewImpl();
  r->ucsOrigin = origin;
  r->ucsXAxis = x;
  r->ucsYAxis = y;
  r->namedUcsId = KvDbObjectId();
  r->ucsBaseId = KvDbObjectId();
  r->ucsOrthoType = 0;
  if (r->ucsIsOptional()) r->ucsSaved_ = true;
}

KvDbObjectId KvDbAbstractViewTableRecord::putOrthographicUcs(int32_t type, KvDbDatabase* database) {
  requireOpenForRead();
  KvDbAbstractViewTableRecordImpl* r = viewImpl();
  database = databaseFor(r, database);
  if (!database) throw KvError(eNoDatabase);
  if (type < 1 || type > 6) throw KvError(eInvalidInput);
  KvGePoint3d origin;
  KvGeVector3d x;
  KvGeVector3d y;
  const KvDbObjectId baseId =
      kvdbOrthographicUcs(database, r->isModelSpaceView(), type, origin, x, y);
  putUcs(origin, x, y);
  r->ucsOrthoType = type;
  r->ucsBaseId = baseId;
  return baseId;
}

KvDbObjectId kvdbOrthographicUcs(KvDbDatabase* database, bool modelSpace, int32_t type,
                                 KvGePoint3d& origin, KvGeVector3d& xAxis, KvGeVector3d& yAxis) {
  if (type < 1 || type > 6) throw KvError(eInvalidInput);
  const KvDbObjectId baseId = modelSpace ? database->fetchUCSBASE() : database->fetchPUCSBASE();
  xAxis = KvGeVector3d(1.0, 0.0, 0.0);
  yAxis = KvGeVector3d(0.0, 1.0, 0.0);
  if (!baseId.isNull()) {
    const KvSmartPtr<KvDbUCSTableRecord> base = openUcsRecord(baseId);
    origin = base->fetchOrthographicOrigin(int16_t(type));
    xAxis = base->fetchXAxis();
    yAxis = base->fetchYAxis();
  } else {
    origin = databaseOrthographicOrigin(database, modelSpace, type);
  }
  kvdbRotateToOrthographic(type, xAxis, yAxis);
  return baseId;
}

void KvDbAbstractViewTableRecord::putNamedUcs(KvDbObjectId ucsRecord) {
  const KvSmartPtr<KvDbUCSTableRecord> ucs = openUcsRecord(ucsRecord);
  putUcs(ucs->fetchOrigin(), ucs->fetchXAxis(), ucs->fetchYAxis());
  KvDbAbstractViewTableRecordImpl* r = viewImpl();
  r->namedUcsId = ucsRecord;
  r->ucsBaseId = KvDbObjectId();
}

bool KvDbAbstractViewTableRecord::fetchOrthographicUcsType(int32_t& type,
                                                           KvDbDatabase* database) const {
  requireOpenForRead();
  const KvDbAbstractViewTableRecordImpl* r = viewImpl();
  type = r->ucsOrthoType;
  if (!r->hasUcs()) return false;
  if (type < 1 || type > 6) return false;
  database = databaseFor(r, database);
  return database && r->ucsBaseId == baseUcsOf(r, database);
}

KvDbObjectId KvDbAbstractViewTableRecord::fetchNamedUcsId() const {
  requireOpenForRead();
  const KvDbAbstractViewTableRecordImpl* r = viewImpl();
  return r->hasUcs() ? r->namedUcsId : KvDbObjectId();
}

KvDbObjectId KvDbAbstractViewTableRecord::attachSun(KvDbObject* sun) {
  KvDbAbstractViewTableRecordImpl* r = viewImpl();
  if (!r->database_ || r->id_.isNull()) throw KvError(eNoDatabase);
  requireOpenForWrite();
  r->sunId = r->database_->addObject(sun, r->id_);
  return r->sunId;
}

void KvDbAbstractViewTableRecord::assignFrom(const KvRxObject* other) {
  KvDbSymbolTableRecord::assignFrom(other);
  const KvSmartPtr<KvDbAbstractViewTableRecord> source = query(other);
  if (!source) return;
  KvDbAbstractViewTableRecordImpl* r = viewImpl();
  r->ucsSaved_ = source->viewImpl()->ucsSaved_;
  r->viewWidth_ = source->viewImpl()->viewWidth_;
}

void KvDbAbstractViewTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTableRecord::writeDwgFields(filer);
  const KvDbAbstractViewTableRecordImpl* r = viewImpl();
  filer.writeDouble(r->viewHeight);
  filer.writeDouble(r->viewWidth_);
  r->writeDwg(filer);
}

void KvDbAbstractViewTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  KvDbSymbolTableRecord::readDwgFields(filer);
  KvDbAbstractViewTableRecordImpl* r = viewImpl();
  r->viewHeight = filer.readDouble();
  r->viewWidth_ = filer.readDouble();
  r->readDwg(filer);
}

bool KvDbAbstractViewTableRecordImpl::readUcsDxfGroup(KvDbDxfFiler& filer, int32_t code) {
  switch (code) {
    case 79:
      ucsOrthoType = filer.readInt16();
      return true;
    case 110:
      filer.readPoint3d(ucsOrigin);
      return true;
    case 111:
      filer.readVector3d(ucsXAxis);
      return true;
    case 112:
      filer.readVector3d(ucsYAxis);
      return true;
    case 146:
      elevation = filer.readDouble();
      return true;
    default:
      return false;
  }
}
