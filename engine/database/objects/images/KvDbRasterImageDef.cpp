#include "KvDbRasterImageDef.h"

#include <cmath>
#include <optional>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFileDependencyLink.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbRasterVariables.h"
#include "KvError.h"
#include "KvGiRasterImage.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvThreadRegistry.h"

namespace {

KvRxClass* gDefClass = nullptr;
KvRxClass* gReactorClass = nullptr;
KvRxClass* gTransReactorClass = nullptr;

const KvChar kDefSubclass[] = u"AcDbRasterImageDef";
const KvChar kReactorSubclass[] = u"AcDbRasterImageDefReactor";
const KvChar kImageFeature[] = u"Acad:Image";

// Access and opening modes of the system's file services.
constexpr uint32_t kReadAccess = 0x80000000u;

// Stored class versions above this are damage; the audit sets them back to 0.
constexpr int32_t kLargestClassVersion = 127;

// Message table entries of the audit.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToInt = 552;
constexpr int32_t kMsgClassVersion = 587;

constexpr double kZeroWidth = 1e-10;

class KvDbRasterImageDefImpl : public KvDbObjectImpl {
 public:
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  // The body of putImage: the definition's access is checked by the caller.
  void takeImage(KvGiRasterImage* taken);
  // The body of loadImage.
  KvResult load();
  // Whether drawing or measuring the image may load its file: not for a host that opens no
  // referenced files on its own.
  bool loadsOnDemand() const;
  // Asks the host for the file and reports a failure on its warning channel.
  void reportLoadFailure(const KvString& name, KvResult result) const;

  KvGeVector2d size{1.0, 1.0};
  KvGeVector2d pixelSize{1.0, 1.0};
  uint8_t resolutionUnits = 0;
  bool loaded = true;
  KvSmartPtr<KvGiRasterImage> image;
  bool loadFailed = false;
  int32_t classVersion = 0;
  KvDbFileDependencyLink fileLink{KvString(kImageFeature)};
  KvString activeFileName;
};

KvDbRasterImageDefImpl* implOf(const KvDbRasterImageDef* def) {
  return static_cast<KvDbRasterImageDefImpl*>(KvDbObjectImpl::of(def));
}

void KvDbRasterImageDefImpl::takeImage(KvGiRasterImage* taken) {
  image = KvSmartPtr<KvGiRasterImage>(taken);
  if (!taken) return;
  loaded = true;
  const double width = double(uint32_t(taken->widthPixels()));
  size = KvGeVector2d(width, double(uint32_t(taken->heightPixels())));
  double xPerUnit = 0.0;
  double yPerUnit = 0.0;
  const int32_t unit = taken->unitResolution(xPerUnit, yPerUnit);
  resolutionUnits = uint8_t(unit);
  if (unit != 0 && xPerUnit > 0.0 && yPerUnit > 0.0) {
    const double millimetres = kvdbRasterUnitMillimetres(unit);
    pixelSize = KvGeVector2d(millimetres / xPerUnit, millimetres / yPerUnit);
    return;
  }
  // Without a resolution the image is one drawing unit wide.
  const double each = std::fabs(width) > kZeroWidth ? 1.0 / width : 0.0;
  pixelSize = KvGeVector2d(each, each);
}

void KvDbRasterImageDefImpl::reportLoadFailure(const KvString& name, KvResult result) const {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host) return;
  host->reportWarningText(KvString(u"Image file \"") + name +
                          KvString(u"\" could not be loaded: ") +
                          host->formatMessageText(int32_t(result)));
}

bool KvDbRasterImageDefImpl::loadsOnDemand() const {
  const KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  return !host || host->opensReferencedFiles();
}

KvResult KvDbRasterImageDefImpl::load() {
  if (image) return eOk;
  loaded = true;
  const KvString wanted = activeFileName.isEmpty() ? fileLink.fileName() : activeFileName;
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  activeFileName = host && !wanted.isEmpty()
                       ? host->findFile(wanted, database_, kvFindEmbeddedImageFile)
                       : KvString();
  if (activeFileName.isEmpty()) {
    loadFailed = true;
    reportLoadFailure(wanted, eFileNotFound);
    return eFileNotFound;
  }
  try {
    if (const KvSmartPtr<KvRxRasterServices> services = kvgiRasterServices()) {
      const KvSmartPtr<KvGiRasterImage> read = kvgiReadRasterFile(*services, activeFileName);
      // Marked as read from a file (origin kind 0), wrapped when it cannot say so itself.
      if (read) takeImage(read->withOrigin(0, nullptr).get());
    }
  } catch (const KvError& e) {
    loadFailed = true;
    reportLoadFailure(activeFileName, e.resultCode());
    return e.resultCode();
  }
  loadFailed = !image;
  if (!image) {
    reportLoadFailure(activeFileName, eInvalidInput);
    return eInvalidInput;
  }
  return eOk;
}

void KvDbRasterImageDefImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  if (classVersion <= kLargestClassVersion) return;
  info.printError(self, kvdbMessageText(self, kMsgClassVersion, int(classVersion)),
                  kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToInt, 0));
  info.addErrorsFound(1);
  if (!info.isFixing()) return;
  self->requireOpenForWrite();
  classVersion = 0;
  info.addErrorsFixed(1);
}

class KvDbRasterImageDefReactorImpl : public KvDbObjectImpl {
 public:
  int32_t classVersion = 2;
};

KvDbRasterImageDefReactorImpl* reactorImplOf(const KvDbRasterImageDefReactor* reactor) {
  return static_cast<KvDbRasterImageDefReactorImpl*>(KvDbObjectImpl::of(reactor));
}

}  // namespace

// --- definition class ----------------------------------------------------------------------------

KvRxClass* KvDbRasterImageDef::staticClass() { return gDefClass; }

void KvDbRasterImageDef::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kDefSubclass);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbRasterImageDef::pseudoConstructor;
  d.dwgVersion = 21;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"IMAGEDEF");
  d.applicationName = KvString(u"ISM");
  d.customFlags = 384;
  kvrxRegisterClassInto(gDefClass, d);
}

void KvDbRasterImageDef::unregisterClass() { kvrxUnregisterClassFrom(gDefClass); }

KvRxClass* KvDbRasterImageDef::dynamicClass() const { return gDefClass; }

KvRxObject* KvDbRasterImageDef::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gDefClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRasterImageDef::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRasterImageDef(), kvAdopt);
}

KvSmartPtr<KvDbRasterImageDef> KvDbRasterImageDef::createInstance() {
  if (!gDefClass) kvThrowError(eNotInitializedYet);
  return cast(gDefClass->newInstance().get());
}

KvDbRasterImageDef::KvDbRasterImageDef() : KvDbObject(new KvDbRasterImageDefImpl()) {}

KvDbRasterImageDef::~KvDbRasterImageDef() = default;

// --- file names and loading ------------------------------------------------------------------

KvResult KvDbRasterImageDef::putSourceFileName(const KvString& fileName) {
  requireOpenForWrite();
  KvDbRasterImageDefImpl* impl = implOf(this);
  KvResult result;
  if (KvDbDatabase* database = impl->database_) {
    KvDbHostAppServices* host = database->hostServices();
    const KvString found =
        host ? host->findFile(fileName, database, kvFindEmbeddedImageFile) : KvString();
    if (found.isEmpty()) {
      impl->activeFileName = KvString();
      result = eFileAccessErr;
    } else {
      result = putActiveFileName(found);
    }
  } else {
    result = putActiveFileName(fileName);
  }
  if (result != eOk) result = eFileAccessErr;
  if (fileName != impl->fileLink.fileName()) {
    impl->fileLink.setFileName(fileName, impl->database_, true);
    impl->loadFailed = false;
  }
  return result;
}

KvString KvDbRasterImageDef::fetchSourceFileName() const {
  requireOpenForRead();
  return implOf(this)->fileLink.fileName();
}

KvResult KvDbRasterImageDef::putActiveFileName(const KvString& path) {
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system || path.isEmpty() || !system->accessFile(path, kReadAccess)) return eInvalidInput;
  if (implOf(this)->database_) requireOpenForWrite();
  implOf(this)->activeFileName = path;
  return eOk;
}

KvString KvDbRasterImageDef::fetchActiveFileName() const {
  requireOpenForRead();
  return implOf(this)->activeFileName;
}

KvResult KvDbRasterImageDef::loadImage(bool recordModification) {
  if (recordModification)
    requireOpenForWrite();
  else
    requireOpenForRead();
  return implOf(this)->load();
}

void KvDbRasterImageDef::unloadImage(bool recordModification) {
  requireOpenForRead();
  KvDbRasterImageDefImpl* impl = implOf(this);
  if (!impl->loaded && !impl->image) return;
  if (recordModification) requireOpenForWrite();
  impl->loaded = false;
  impl->loadFailed = false;
  impl->image = nullptr;
}

// While several threads run, one thread loads the file and the others wait for it under the
// database's pool lock for the definition.
bool KvDbRasterImageDef::isImageLoaded() const {
  const KvDbRasterImageDefImpl* impl = implOf(this);
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(impl, lock);
  return impl->loaded;
}

KvSmartPtr<KvGiRasterImage> KvDbRasterImageDef::fetchImage(bool load) {
  requireOpenForRead();
  KvDbRasterImageDefImpl* impl = implOf(this);
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(impl, lock);
  if (load && impl->loaded && !impl->loadFailed && !impl->image && impl->loadsOnDemand())
    impl->load();
  return impl->image;
}

void KvDbRasterImageDef::putImage(KvGiRasterImage* image, bool recordModification) {
  if (recordModification)
    requireOpenForWrite();
  else
    requireOpenForRead();
  implOf(this)->takeImage(image);
}

KvGeVector2d KvDbRasterImageDef::fetchSize() const {
  requireOpenForRead();
  return implOf(this)->size;
}

KvGeVector2d KvDbRasterImageDef::fetchPixelSize() const {
  requireOpenForRead();
  return implOf(this)->pixelSize;
}

KvResult KvDbRasterImageDef::putPixelSize(const KvGeVector2d& size) {
  requireOpenForWrite();
  implOf(this)->pixelSize = size;
  return eOk;
}

uint8_t KvDbRasterImageDef::fetchResolutionUnits() const {
  requireOpenForRead();
  return implOf(this)->resolutionUnits;
}

void KvDbRasterImageDef::putResolutionUnits(uint8_t units) {
  requireOpenForWrite();
  implOf(this)->resolutionUnits = units;
}

int32_t KvDbRasterImageDef::fetchClassVersion() const {
  requireOpenForRead();
  return implOf(this)->classVersion;
}

// --- file dependency -----------------------------------------------------------------------------

void KvDbRasterImageDef::beforeClose() {
  KvDbRasterImageDefImpl* impl = implOf(this);
  if (impl->database_ && !impl->hasState(KvDbObjectState::kErasedAtOpen) && !isMarkedErased())
    impl->fileLink.ensureRegistered(impl->database_);
  KvDbObject::beforeClose();
}

KvResult KvDbRasterImageDef::eraseHook(bool erasing) {
  const KvResult result = KvDbObject::eraseHook(erasing);
  KvDbRasterImageDefImpl* impl = implOf(this);
  if (result == eOk && impl->database_) impl->fileLink.setRegistered(erasing, impl->database_);
  return result;
}

void KvDbRasterImageDef::beforeIdentityPassed(KvDbObject* newObject) {
  KvDbRasterImageDefImpl* impl = implOf(this);
  if (impl->database_) impl->fileLink.setRegistered(true, impl->database_);
  KvDbObject::beforeIdentityPassed(newObject);
}

// --- filing --------------------------------------------------------------------------------------

void KvDbRasterImageDef::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbRasterImageDefImpl* impl = implOf(this);
  filer.writeInt32(impl->classVersion);
  filer.writeVector2d(impl->size);
  filer.writeString(impl->fileLink.fileName());
  if (filer.filerKind() == KvDb::kUndoFiler) filer.writeString(impl->activeFileName);
  filer.writeBool(impl->loaded);
  filer.writeUInt8(impl->resolutionUnits);
  filer.writeVector2d(impl->pixelSize);
  if (filer.filerKind() == KvDb::kOtherDatabaseCopyFiler)
    filer.addReference(ownerObjectId(), KvDb::kHardPointerReference);
}

void KvDbRasterImageDef::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbRasterImageDefImpl* impl = implOf(this);
  const bool undo = filer.filerKind() == KvDb::kUndoFiler;
  impl->classVersion = filer.readInt32();
  impl->size = filer.readVector2d();
  const KvString fileName = filer.readString();
  impl->fileLink.setFileName(fileName, filer.database(), filer.filerKind() == KvDb::kFileFiler);
  if (undo)
    impl->activeFileName = filer.readString();
  else
    impl->activeFileName = fileName;
  impl->loaded = filer.readBool();
  impl->resolutionUnits = filer.readUInt8();
  impl->pixelSize = filer.readVector2d();
  // A held image knows its own size better than the record.
  if (impl->image) impl->takeImage(impl->image.get());
}

void KvDbRasterImageDef::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbRasterImageDefImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kDefSubclass));
  filer.writeInt32(90, impl->classVersion);
  filer.writeTagString(1, impl->fileLink.fileName());
  filer.writeVector2d(10, impl->size);
  filer.writeVector2d(11, impl->pixelSize);
  filer.writeInt8(280, impl->loaded ? 1 : 0);
  filer.writeInt8(281, int8_t(impl->resolutionUnits));
}

KvResult KvDbRasterImageDef::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kDefSubclass))) return eOk;
  KvDbRasterImageDefImpl* impl = implOf(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1: {
        KvString fileName;
        filer.readString(fileName);
        impl->fileLink.setFileName(fileName, filer.database(),
                                   filer.filerKind() == KvDb::kFileFiler);
        impl->activeFileName = fileName;
        break;
      }
      case 10:
        filer.readVector2d(impl->size);
        break;
      case 11:
        filer.readVector2d(impl->pixelSize);
        break;
      case 90:
        impl->classVersion = filer.readInt32();
        break;
      case 280:
        impl->loaded = filer.readInt8() != 0;
        break;
      case 281:
        impl->resolutionUnits = filer.readUInt8();
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- reactor -------------------------------------------------------------------------------------

KvRxClass* KvDbRasterImageDefReactor::staticClass() { return gReactorClass; }

void KvDbRasterImageDefReactor::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kReactorSubclass);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbRasterImageDefReactor::pseudoConstructor;
  d.dwgVersion = 21;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8001;
  d.dxfClassName = KvString(u"IMAGEDEF_REACTOR");
  d.applicationName = KvString(u"ISM");
  d.customFlags = 384;
  kvrxRegisterClassInto(gReactorClass, d);
}

void KvDbRasterImageDefReactor::unregisterClass() { kvrxUnregisterClassFrom(gReactorClass); }

KvRxClass* KvDbRasterImageDefReactor::dynamicClass() const { return gReactorClass; }

KvRxObject* KvDbRasterImageDefReactor::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gReactorClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRasterImageDefReactor::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRasterImageDefReactor(), kvAdopt);
}

KvSmartPtr<KvDbRasterImageDefReactor> KvDbRasterImageDefReactor::createInstance() {
  if (!gReactorClass) kvThrowError(eNotInitializedYet);
  return cast(gReactorClass->newInstance().get());
}

KvDbRasterImageDefReactor::KvDbRasterImageDefReactor()
    : KvDbObject(new KvDbRasterImageDefReactorImpl()) {}

KvDbRasterImageDefReactor::~KvDbRasterImageDefReactor() = default;

int32_t KvDbRasterImageDefReactor::fetchClassVersion() const {
  requireOpenForRead();
  return reactorImplOf(this)->classVersion;
}

void KvDbRasterImageDefReactor::reactToChanged(const KvDbObject* object) {
  KvDbObject::reactToChanged(object);
  // Notifications run while the definition closes, often from a releasing pointer: a failure to
  // reach the image only leaves it undrawn until its next change.
  try {
    const KvDbObjectId owner = ownerObjectId();
    if (owner.isNull()) return;
    KvDbObjectPtr opened;
    if (owner.openCore(opened, KvDb::openForWriting) != eOk || !opened) return;
    // A redraw only: the image's own data did not change.
    if (const auto entity = KvSmartPtr<KvDbEntity>::queryFrom(opened.get()))
      entity->recordGraphicsModified(true);
  } catch (const KvError&) {
  }
}

void KvDbRasterImageDefReactor::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  filer.writeInt32(reactorImplOf(this)->classVersion);
}

void KvDbRasterImageDefReactor::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  reactorImplOf(this)->classVersion = filer.readInt32();
}

void KvDbRasterImageDefReactor::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kReactorSubclass));
  filer.writeInt32(90, reactorImplOf(this)->classVersion);
  filer.writeObjectId(330, ownerObjectId());
}

KvResult KvDbRasterImageDefReactor::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kReactorSubclass))) return eOk;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 90:
        reactorImplOf(this)->classVersion = filer.readInt32();
        break;
      case 330: {
        KvDbObjectId owner;
        filer.readObjectId(owner);
        if (ownerObjectId().isNull() && !owner.isNull()) assignOwnerId(owner);
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

// --- transient reactor name --------------------------------------------------------------------

void kvdbRegisterRasterImageDefTransReactor() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDbRasterImageDefTransReactor");
  d.parent = KvDbObjectReactor::staticClass();
  kvrxRegisterClassInto(gTransReactorClass, d);
}

void kvdbUnregisterRasterImageDefTransReactor() { kvrxUnregisterClassFrom(gTransReactorClass); }
