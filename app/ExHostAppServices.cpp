#include "ExHostAppServices.h"

#include <limits>
#include <memory>

#include "AcisBrepBuilderVZ.h"
#include "KvAuditInfo.h"
#include "KvBaseFileBuf.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvError.h"
#include "KvGsPreview.h"
#include "KvModelerGeometry.h"
#include "KvPwdCacheImpl.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

ExHostAppServices::ExHostAppServices() = default;

ExHostAppServices::~ExHostAppServices() = default;

KvDbHostAppProgressMeter* ExHostAppServices::progressMeter() { return this; }

KvSmartPtr<KvPwdCache> ExHostAppServices::passwordCache() {
  KvMutexGuard hold(passwordCacheLock_);
  if (!passwordCache_) passwordCache_ = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  return passwordCache_;
}

// --- services of subsystems this program does not have -------------------------------------

namespace {
// Hangul syllables: the faces that ship with every system that draws them differ from those of
// the other East Asian scripts.
constexpr uint32_t kFirstHangulSyllable = 0xAC00;
constexpr uint32_t kLastHangulSyllable = 0xD7AF;
// The preview is taken from the view that shows the active viewport.
constexpr uint32_t kPreviewFromActiveView = 0x8;
}  // namespace

KvString ExHostAppServices::substituteFontForChar(const KvFont* font, uint32_t character,
                                                  const KvDbDatabase*) {
  if (!font || font->isShxFont()) return KvString();
  const bool hangul = character >= kFirstHangulSyllable && character <= kLastHangulSyllable;
  return KvString(hangul ? u"Gulim" : u"SimSun");
}

KvResult ExHostAppServices::modelerGeometryCreator(std::unique_ptr<AcisBrepBuilderVZ>& builder,
                                                   int32_t kind) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  const KvRxObjectPtr service =
      services ? services->lookup(KvString(u"KvModelerGeometryCreator")) : KvRxObjectPtr();
  if (!service) return eNoInterface;
  if (!service->isKindOf(KvRxClass::staticClass()))
    throw KvError_NotThatKindOfClass(service->dynamicClass(), KvRxClass::staticClass());
  const KvRxObjectPtr instance = static_cast<KvRxClass*>(service.get())->newInstance();
  auto* creator = dynamic_cast<KvModelerGeometryCreator*>(instance.get());
  if (!creator) return eNoInterface;
  AcisBrepBuilderVZ* made = nullptr;
  const KvResult result = creator->createBrepBuilder(made, kind);
  if (made) builder.reset(made);
  return result;
}

KvSmartPtr<KvGsDevice> ExHostAppServices::previewDevice(KvRxObject*,
                                                        const KvDbBaseDatabase* database,
                                                        uint32_t flags) {
  if ((flags & kPreviewFromActiveView) && !KvDbDatabase::query(database))
    throw KvError_NotThatKindOfClass(database ? database->dynamicClass() : nullptr,
                                     KvDbDatabase::staticClass());
  // No view of this program shows a viewport, so a preview can only come from a vectorizer
  // module's bitmap device.
  return kvGsBitmapDeviceFromModule();
}

// --- reading drawings ------------------------------------------------------------------------

KvSmartPtr<KvDbDatabase> ExHostAppServices::loadDrawingFile(const KvString& fileName,
                                                            bool codePageFlag, bool partialLoad,
                                                            uint32_t shareMode,
                                                            const KvString& password) {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) throw KvError(eNotInitializedYet);
  KvSmartPtr<KvStreamBuf> stream =
      services->createFile(fileName, KvBaseFileBuf::kRead, shareMode, KvBaseFileBuf::kOpenExisting);
  return loadDrawingStream(stream.get(), codePageFlag, partialLoad, password);
}

KvSmartPtr<KvDbDatabase> ExHostAppServices::loadDrawingStream(KvStreamBuf* stream,
                                                              bool codePageFlag, bool partialLoad,
                                                              const KvString& password) {
  KvSmartPtr<KvDbDatabase> database = newDatabase(false);
  database->loadFromStream(stream, partialLoad, nullptr, password, codePageFlag);
  return database;
}

KvSmartPtr<KvDbDatabase> ExHostAppServices::recoverDrawingStream(KvStreamBuf* stream,
                                                                 KvAuditInfo* auditInfo,
                                                                 const KvString& password) {
  KvSmartPtr<KvDbDatabase> database = newDatabase(false);
  std::unique_ptr<KvAuditInfo> own;
  if (!auditInfo) {
    own = kvdbLoadEntitiesModule()->newAuditInfo();
    if (!own) throw KvError(eNullObjectPointer);
    auditInfo = own.get();
  }
  auditInfo->setFixErrors(true);
  database->loadFromStream(stream, false, auditInfo, password, false);
  return database;
}

// --- progress meter --------------------------------------------------------------------------

void ExHostAppServices::start(const KvString& displayString) {
  if (!meterQuiet_)
    kvrxPrintConsole(u"%ls------- Started %ls\n", meterPrefix_.c_str(), displayString.c_str());
}

void ExHostAppServices::stop() {
  if (!meterQuiet_) kvrxPrintConsole(u"%ls------- Stopped\n", meterPrefix_.c_str());
}

void ExHostAppServices::setLimit(int32_t max) {
  meterLimit_ = max;
  meterCount_ = 0;
  meterLastReportCount_ = 0;
  if (!meterQuiet_) kvrxPrintConsole(u"%lsMeter Limit: %d\n", meterPrefix_.c_str(), max);
}

void ExHostAppServices::meterProgress() {
  if (meterCount_ < std::numeric_limits<int32_t>::max()) ++meterCount_;
  if (meterLimit_ == 0) return;
  const double percent = double(meterCount_) / double(meterLimit_) * 100.0;
  const double reported = double(meterLastReportCount_) / double(meterLimit_) * 100.0;
  if (percent - reported > 0.7) {
    if (!meterQuiet_) kvrxPrintConsole(u"%lsProgress: %2.2lf%%\n", meterPrefix_.c_str(), percent);
    meterLastReportCount_ = meterCount_;
  }
}
