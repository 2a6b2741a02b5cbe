#include "KvDbHostAppServices.h"

#include <algorithm>
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvDbLibraryInfo.h"
#include "KvDbObject.h"
#include "KvDbUndoController.h"
#include "KvError.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

KV_RX_DEFINE_MEMBERS(KvDbBaseHostAppServices, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbHostAppServices, KvDbBaseHostAppServices, nullptr)

namespace {
constexpr uint32_t kReadWriteAccess = 0xC0000000;
constexpr uint32_t kShareDenyWrite = 0x20;
constexpr uint32_t kOpenExisting = 3;

// A new instance of the class registered under the name, which must be of that class.
KvRxObjectPtr newInstanceOfRegisteredClass(const KvChar* className) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr found = classes ? classes->lookup(KvString(className)) : KvRxObjectPtr();
  if (!found) throw KvError(eNotInitializedYet);
  const KvRxClass* c = static_cast<const KvRxClass*>(found.get());
  KvRxObjectPtr object = c->newInstance();
  if (!object || !object->isKindOf(c))
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr, c);
  return object;
}
}  // namespace

// --- format-neutral services -----------------------------------------------------------------

void KvDbBaseHostAppServices::releaseProgressMeter(KvDbHostAppProgressMeter*) {}

KvString KvDbBaseHostAppServices::productName() { return kvdbLibraryInfo().libraryName(); }
KvString KvDbBaseHostAppServices::programName() { return productName(); }
KvString KvDbBaseHostAppServices::companyName() { return kvdbLibraryInfo().companyName(); }
int32_t KvDbBaseHostAppServices::productKind() { return 3; }
KvString KvDbBaseHostAppServices::versionText() { return kvdbLibraryInfo().versionText(); }
int32_t KvDbBaseHostAppServices::majorVersion() { return KvDbLibraryInfo::kMajorVersion; }
int32_t KvDbBaseHostAppServices::minorVersion() { return KvDbLibraryInfo::kMinorVersion; }
KvString KvDbBaseHostAppServices::releaseText() { return versionText(); }

void KvDbBaseHostAppServices::reportWarningCodeInGroup(const char* group, KvResult code) {
  reportWarningTextInGroup(group, messageText(code));
}

void KvDbBaseHostAppServices::reportWarningCode(KvResult code) {
  reportWarningCodeInGroup(nullptr, code);
}

void KvDbBaseHostAppServices::reportWarningTextInGroup(const char*, const KvString&) {}

void KvDbBaseHostAppServices::reportWarningText(const KvString& text) {
  reportWarningTextInGroup(nullptr, text);
}

void KvDbBaseHostAppServices::reportLeftOut(const KvString&, int32_t, const KvString& text) {
  if (!text.isEmpty()) reportWarningText(text);
}

void kvdbReportObjectLeftOut(KvDbDatabase* database, const KvDbObject* object,
                             const KvString& reason) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  const KvRxClass* named = object->dxfNameClass();
  const KvString name = named ? named->dxfClassName() : object->dynamicClass()->dxfClassName();
  host->reportLeftOut(name, 1,
                      KvString(u"left out: ") + name + u" " +
                          object->objectHandle().toHexText() + u": " + reason);
}

KvString KvDbBaseHostAppServices::messageText(int32_t code) {
  return formatMessageTextV(code, nullptr);
}

KvString KvDbBaseHostAppServices::formatMessageTextV(int32_t code, va_list* args) {
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->formatMessageV(uint32_t(code), args) : KvString();
}

KvString KvDbBaseHostAppServices::formatMessageText(int32_t code, ...) {
  va_list args;
  va_start(args, code);
  KvString text;
  try {
    text = formatMessageTextV(code, &args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return text;
}

KvRxObjectPtr KvDbBaseHostAppServices::hookA() { return KvRxObjectPtr(); }
KvRxObjectPtr KvDbBaseHostAppServices::hookB() { return KvRxObjectPtr(); }
void KvDbBaseHostAppServices::hookC(KvRxObject*, int32_t, int32_t) {}

KvString KvDbBaseHostAppServices::fontMapFileName() { return KvString(); }

namespace {

// The font services the root dictionary holds, or null.
KvSmartPtr<KvFontServices> registeredFontServices() {
  KvRxDictionary* root = kvrxRootDictionary();
  const KvString name = kvrxFontServicesName();
  if (!root || name.isEmpty()) return {};
  const KvRxObjectPtr found = root->lookup(name);
  return KvFontServices::cast(found.get());
}

// Shape files take no substitute from the font map.
constexpr int32_t kShapeFileFontKind = 3;

}  // namespace

KvString KvDbBaseHostAppServices::mappedFontName(const KvString& fontName, int32_t fontKind) {
  if (fontKind == kShapeFileFontKind) return KvString();
  const KvSmartPtr<KvFontServices> services = registeredFontServices();
  return services ? services->mappedFontName(fontName, this) : KvString();
}

bool KvDbBaseHostAppServices::ttfFileNameByDescriptor(const KvFontDescriptor& descriptor,
                                                      KvString& fileName) {
  const KvSmartPtr<KvFontServices> services = registeredFontServices();
  return services && services->trueTypeFileName(descriptor, fileName, this);
}

bool KvDbBaseHostAppServices::fontSearchFolders(KvArray<KvString>& folders) {
  const KvSmartPtr<KvFontServices> services = registeredFontServices();
  return services && services->fontSearchPaths(folders, this);
}

void KvDbBaseHostAppServices::collectFilePathsInDirectory(KvArray<KvString>& paths,
                                                          const KvString& folder,
                                                          const KvString& pattern) {
  if (const KvSmartPtr<KvFontServices> services = registeredFontServices())
    services->collectFiles(paths, folder, pattern);
}

KvString KvDbBaseHostAppServices::unsupportedText(const KvString&, int32_t, int32_t, int32_t,
                                                  int32_t) {
  return KvString(u"*unsupported*");
}

KvString KvDbBaseHostAppServices::tempPath() {
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->temporaryFolder() : KvString();
}

int32_t KvDbBaseHostAppServices::threadCount(int32_t useKind) {
  int16_t bit;
  if (useKind == 1)
    bit = 1;
  else if (useKind == 2)
    bit = 2;
  else
    return 1;
  if ((fetchMtMode() & bit) == 0) return 1;
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return 1;
  KvSmartPtr<KvRxModule> module = linker->openModule(KvString(u"ThreadPool"), true);
  if (!module) return 1;
  // Raises KvError_NotThatKindOfClass for a module of another class.
  const KvSmartPtr<KvRxThreadPoolService> pool = KvRxThreadPoolService::cast(module.get());
  return pool ? std::max(pool->threadCount(), 1) : 1;
}

KvResult KvDbBaseHostAppServices::getEnvVar(const KvString& name, KvString& value) {
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->getEnvVar(name, value) : eNullPtr;
}

KvResult KvDbBaseHostAppServices::setEnvVar(const KvString& name, const KvString& value) {
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->setEnvVar(name, value) : eNullPtr;
}

KvString KvDbBaseHostAppServices::userName(int32_t kind) {
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->userNameOfKind(kind) : KvString();
}

// --- database host services ------------------------------------------------------------------

KvRxClass* KvDbHostAppServices::databaseClass() { return KvDbDatabase::staticClass(); }
bool KvDbHostAppServices::databaseFlag() { return false; }

void KvDbHostAppServices::reportErrorInGroup(const char* group, const KvError& error) {
  // The errors it follows say why it happened: a read error's cause is often the earlier one.
  reportWarningTextInGroup(group, error.fullText());
}

void KvDbHostAppServices::reportError(const KvError& error) { reportErrorInGroup(nullptr, error); }

bool KvDbHostAppServices::hookD() { return true; }

bool KvDbHostAppServices::keepFieldsEnabled() { return fetchSAVEROUNDTRIP(); }

namespace {
uint32_t hatchLimitOf(int32_t setting) { return setting < 0 ? 0u : uint32_t(setting); }
int32_t hatchSettingOf(uint32_t limit) {
  return limit > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(limit);
}
}  // namespace

uint32_t KvDbHostAppServices::hatchElementLimit() const {
  return hatchLimitOf(fetchMAXHATCHDENSITY());
}
void KvDbHostAppServices::setHatchElementLimit(uint32_t limit) {
  assignMAXHATCHDENSITY(hatchSettingOf(limit));
}
uint32_t KvDbHostAppServices::hatchBoundaryLimit() const {
  return hatchLimitOf(fetchHPMAXCONTOURPOINTS());
}
void KvDbHostAppServices::setHatchBoundaryLimit(uint32_t limit) {
  assignHPMAXCONTOURPOINTS(hatchSettingOf(limit));
}
uint32_t KvDbHostAppServices::hatchFillPointLimit() const {
  return hatchLimitOf(fetchHPCUTPOINTSLIMIT());
}
void KvDbHostAppServices::setHatchFillPointLimit(uint32_t limit) {
  assignHPCUTPOINTSLIMIT(hatchSettingOf(limit));
}
int16_t KvDbHostAppServices::hatchLinetypeFromEntity() const {
  return fetchHPLINETYPE() < 0 ? int16_t(0) : fetchHPLINETYPE();
}
void KvDbHostAppServices::setHatchLinetypeFromEntity(int16_t mode) { assignHPLINETYPE(mode); }

KvString KvDbHostAppServices::alternateFontName() { return fetchFONTALT(); }

bool KvDbHostAppServices::askPassword(const KvString&, bool, KvString&) { return false; }

KvRxObjectPtr KvDbHostAppServices::hookF() { return KvRxObjectPtr(); }
KvSmartPtr<KvStreamBuf> KvDbHostAppServices::newUndoStream() { return {}; }
KvSmartPtr<KvDbUndoController> KvDbHostAppServices::newUndoController() { return {}; }
int32_t KvDbHostAppServices::hookG() { return 0; }
int32_t KvDbHostAppServices::hookH() { return 0; }

void KvDbHostAppServices::thumbnailSize(int32_t& width, int32_t& height) {
  static constexpr int32_t kSides[] = {64, 128, 256, 512, 1024, 1440, 1600, 1920, 2560};
  uint16_t index = uint16_t(fetchTHUMBSIZE());
  if (index > 8) index = 8;
  width = height = kSides[index];
}

KvSmartPtr<KvGsDevice> KvDbHostAppServices::createDrawingDevice(int32_t, KvDbDatabase*) {
  return KvSmartPtr<KvGsDevice>();
}

KvSmartPtr<KvStreamBuf> KvDbHostAppServices::historyStream(const KvDbDatabase* database) {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services || !database) return KvSmartPtr<KvStreamBuf>();
  const KvString name = database->fileName() + u".history";
  if (!services->accessFile(name, kReadWriteAccess)) return KvSmartPtr<KvStreamBuf>();
  return services->createFile(name, kReadWriteAccess, kShareDenyWrite, kOpenExisting);
}

int32_t KvDbHostAppServices::hookI() { return 0; }

KvRxObjectPtr KvDbHostAppServices::layoutManager() {
  KvMutexGuard hold(layoutManagerLock_);
  if (!layoutManager_) layoutManager_ = newInstanceOfRegisteredClass(u"KvDbLayoutManager");
  return layoutManager_;
}

KvRxObject* KvDbHostAppServices::plotSettingsValidator() {
  KvMutexGuard hold(plotSettingsValidatorLock_);
  // The validator fills its device and style sheet lists when it is made.
  if (!plotSettingsValidator_)
    plotSettingsValidator_ = newInstanceOfRegisteredClass(u"KvDbPlotSettingsValidator");
  return plotSettingsValidator_.get();
}

KvRxObjectPtr KvDbHostAppServices::hatchPatternManager() {
  KvMutexGuard hold(hatchPatternManagerLock_);
  if (!hatchPatternManager_)
    hatchPatternManager_ = kvrxCreateObjectOfClass(KvString(u"KvHatchPatternManager"),
                                                   KvString(kvdbEntitiesModuleName));
  return hatchPatternManager_;
}

KvString KvDbHostAppServices::auditGeneratedName(const KvDbObject* object) {
  return kvdbAuditGeneratedNameForId(object ? object->id() : KvDbObjectId(), this);
}

void KvDbHostAppServices::reportObjectWarningInGroup(const char* group, KvResult code,
                                                     KvDbObjectId id) {
  KvString text = messageText(code);
  if (!id.isNull()) {
    text += u"\n";
    const KvDbObjectPtr object = id.open(KvDb::openForReading);
    text += object ? kvdbObjectDescription(object.get()) : id.handleText();
  }
  reportWarningTextInGroup(group, text);
}

void KvDbHostAppServices::reportObjectWarning(KvResult code, KvDbObjectId id) {
  reportObjectWarningInGroup(nullptr, code, id);
}
