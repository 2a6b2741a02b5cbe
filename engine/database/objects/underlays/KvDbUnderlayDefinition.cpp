#include "KvDbUnderlayDefinition.h"

#include <atomic>
#include <mutex>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvPwdCache.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"

namespace {

KvRxClass* gDefinitionClass = nullptr;

const KvChar kDefinitionMarker[] = u"AcDbUnderlayDefinition";
const KvChar kNavisworksMarker[] = u"AcDbNavisworksModelDef";
const KvChar kAcadApp[] = u"ACAD";
const KvChar kNoLoad[] = u"NOLOAD";
constexpr uint32_t kGenericRead = 0x80000000u;
// Undo codes of a definition's steps: the step undoes by loading or unloading again.
constexpr int16_t kUndoLoad = 0;
constexpr int16_t kUndoUnload = 1;

enum Kind { kDwf, kDgn, kPdf };

// The not-to-load state travels only as this extended data; the flag follows the first 1000.
bool markSaysNoLoad(const KvResBuf* chain, bool current) {
  for (const KvResBuf* item = chain; item; item = item->nextInChain().get())
    if (item->groupCode() == 1000) return item->stringValue() == KvString(kNoLoad);
  return current;
}

class KvDbUnderlayDefinitionImpl : public KvDbObjectImpl {
 public:
  explicit KvDbUnderlayDefinitionImpl(int k) : kind(k) {}

  int kind;
  KvString sourceFileName;
  KvString itemName;
  // Serialises loading; recursive because the loaded-state queries load under it.
  std::recursive_mutex lock;
  bool needsLoad = true;
  bool loaded = false;
  bool loadFailed = false;
  bool notToLoad = false;
  KvString activeFileName;
  KvSmartPtr<KvDbUnderlayItem> item;

  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbObjectImpl::upgradeAfterLoad(self, format, version);
    notToLoad = markSaysNoLoad(self->xDataFor(KvString(kAcadApp)).get(), notToLoad);
  }

  // Loads the host module of the kind once per process; true when a load was made now, or
  // when another thread made it and the extension is there.
  bool loadHostModule(const KvRxClass* c) const {
    static std::atomic<bool> tried[3];
    static std::mutex locks[3];
    if (tried[kind].load()) return false;
    std::lock_guard<std::mutex> guard(locks[kind]);
    if (tried[kind].load()) return c && c->getExtension(KvDbUnderlayHostPE::staticClass());
    KvRxDynamicLinker* linker = kvrxDynamicLinker();
    if (linker) {
      if (kind == kPdf) {
        if (!linker->findModule(KvString(u"PDFiumModule")) &&
            !linker->findModule(KvString(u"PdfModuleVI")) &&
            !linker->openModule(KvString(u"PDFiumModule"), true))
          linker->openModule(KvString(u"PdfModuleVI"), true);
      } else {
        linker->openModule(KvString(kind == kDwf ? u"VZ_DwfUnderlay" : u"VZ_DgnUnderlay"), true);
      }
    }
    tried[kind] = true;
    return true;
  }
};

KvDbUnderlayDefinitionImpl* implOf(const KvDbUnderlayDefinition* d) {
  return static_cast<KvDbUnderlayDefinitionImpl*>(KvDbObjectImpl::of(d));
}

// Undo of a load restores the object's state, mark included, before it unloads again: a chain
// whose first string is the mark already says it, and a second copy would only pile up.
void writeMark(KvDbObject* self) {
  KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  if (markSaysNoLoad(chain.get(), false)) return;
  const KvResBufPtr mark = KvResBuf::createWithString(1000, kNoLoad);
  if (!chain) {
    chain = KvResBuf::createWithString(1001, kAcadApp);
    chain->linkNext(mark.get());
  } else {
    mark->linkNext(chain->nextInChain().get());
    chain->linkNext(mark.get());
  }
  self->setXData(chain.get());
}

void clearMark(KvDbObject* self) {
  const KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
  KvResBufPtr before;
  for (KvResBufPtr item = chain; item; before = item, item = item->nextInChain()) {
    if (item->groupCode() != 1000 || item->stringValue() != KvString(kNoLoad) || !before) continue;
    before->linkNext(item->nextInChain().get());
    self->setXData(chain.get());
    return;
  }
}

// The registration of the concrete definitions: version 26/0, proxy flags 0x481, class flags
// 0x180, application "ObjectDBX Classes".
void registerDefinition(KvRxClass*& slot, const KvChar* name, const KvChar* dxfName,
                        KvRxClass* parent, KvRxObjectPtr (*constructor)()) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  d.constructor = constructor;
  d.dwgVersion = 26;
  d.maintenanceVersion = 0;
  d.proxyFlags = 1153;
  d.dxfClassName = KvString(dxfName);
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(slot, d);
}

// Whether drawing the underlay may open its document: not for a host that opens no referenced
// files on its own.
bool loadsOnDemand(const KvDbUnderlayDefinition* definition) {
  const KvDbDatabase* database = definition->owningDatabase();
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return !host || host->opensReferencedFiles();
}

}  // namespace

// --- the definition base -----------------------------------------------------------------------

KvRxClass* KvDbUnderlayDefinition::staticClass() { return gDefinitionClass; }

void KvDbUnderlayDefinition::registerClass() {
  registerDefinition(gDefinitionClass, u"AcDbUnderlayDefinition", u"UNDERLAYDEFINITION",
                     KvDbObject::staticClass(), nullptr);
}

void KvDbUnderlayDefinition::unregisterClass() { kvrxUnregisterClassFrom(gDefinitionClass); }

KvRxClass* KvDbUnderlayDefinition::dynamicClass() const { return gDefinitionClass; }

KvRxObject* KvDbUnderlayDefinition::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gDefinitionClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbUnderlayDefinition::KvDbUnderlayDefinition(int kind)
    : KvDbObject(new KvDbUnderlayDefinitionImpl(kind)) {}

KvDbUnderlayDefinition::~KvDbUnderlayDefinition() = default;

KvString KvDbUnderlayDefinition::sourceFileName() const {
  requireOpenForRead();
  return implOf(this)->sourceFileName;
}

void KvDbUnderlayDefinition::setSourceFileName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->sourceFileName = name;
  implOf(this)->activeFileName = KvString();
}

KvString KvDbUnderlayDefinition::itemName() const {
  requireOpenForRead();
  return implOf(this)->itemName;
}

void KvDbUnderlayDefinition::setItemName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->itemName = name;
}

KvString KvDbUnderlayDefinition::activeFileName() const {
  requireOpenForRead();
  KvDbUnderlayDefinitionImpl* impl = implOf(this);
  if (!impl->activeFileName.isEmpty()) return impl->activeFileName;
  if (KvDbDatabase* database = owningDatabase()) {
    if (KvDbHostAppServices* host = database->hostServices())
      impl->activeFileName = host->findFile(impl->sourceFileName, database, 9);
  } else if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) {
    const KvSmartPtr<KvRxSystemServices> system = linker->systemServices();
    if (system && !impl->sourceFileName.isEmpty() &&
        system->accessFile(impl->sourceFileName, kGenericRead))
      impl->activeFileName = impl->sourceFileName;
  }
  return impl->activeFileName;
}

bool KvDbUnderlayDefinition::isNotToLoad() const {
  requireOpenForRead();
  return implOf(this)->notToLoad;
}

bool KvDbUnderlayDefinition::hasLoadFailed() const {
  requireOpenForRead();
  return implOf(this)->loadFailed;
}

KvResult KvDbUnderlayDefinition::load(const KvString& password) {
  KvDbUnderlayDefinitionImpl* impl = implOf(this);
  if (!impl) return eNullPtr;
  // Only the access is checked here: a change recorded now would take the object's whole state
  // into the undo step, and the step that unloads again could no longer be recorded.
  if (impl->notToLoad)
    requireOpenForWrite(false, false);
  else
    requireOpenForRead();
  if (!KvDbUnderlayHostPE::staticClass()) return eBadProtocolExtension;
  KvRxObjectPtr found = dynamicClass()->getExtension(KvDbUnderlayHostPE::staticClass());
  if (!found) {
    if (!impl->loadHostModule(dynamicClass())) return eBadProtocolExtension;
    found = dynamicClass()->getExtension(KvDbUnderlayHostPE::staticClass());
    if (!found) return eBadProtocolExtension;
  }
  auto* host = static_cast<KvDbUnderlayHostPE*>(found.get());
  std::lock_guard<std::recursive_mutex> guard(impl->lock);
  KvDbDatabase* database = owningDatabase();
  const KvString path = activeFileName();
  KvSmartPtr<KvDbUnderlayFile> document;
  KvResult result = host->openFile(database, path, password, document);
  if (result == eInvalidPassword) {
    if (!database) return eNoDatabase;
    KvDbHostAppServices* services = database->hostServices();
    const KvSmartPtr<KvPwdCache> cache = services ? services->passwordCache() : nullptr;
    if (cache) {
      const KvSmartPtr<KvPwdIterator> it = cache->newIterator();
      for (; result == eInvalidPassword && !it->done(); it->next()) {
        KvString cached;
        it->get(cached);
        result = host->openFile(database, path, cached, document);
      }
    }
    if (result == eInvalidPassword) {
      KvString given;
      if (!services || !services->askPassword(path, false, given)) return eInvalidPassword;
      result = host->openFile(database, path, given, document);
      if (result == eOk && cache) cache->add(given);
    }
  }
  if (result != eOk || !document) {
    impl->loadFailed = true;
    return result != eOk ? result : eKeyNotFound;
  }
  impl->item = impl->itemName.isEmpty() ? document->itemByIndex(0)
                                        : document->itemByName(impl->itemName);
  impl->loaded = bool(impl->item);
  if (!impl->item) {
    impl->loadFailed = true;
    return eKeyNotFound;
  }
  if (isOpenForWrite() && impl->notToLoad) {
    // The step is recorded before the mark changes: once the object's whole state is in an
    // undo step it takes no partial records, and undo would bring the mark back but leave the
    // document loaded.
    requireOpenForWrite(false);
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoUnload);
    }
    clearMark(this);
  }
  impl->loadFailed = false;
  impl->notToLoad = false;
  return eOk;
}

void KvDbUnderlayDefinition::unload() {
  requireOpenForWrite(false);
  KvDbUnderlayDefinitionImpl* impl = implOf(this);
  if (!impl->notToLoad && !id().isNull())
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoLoad);
    }
  std::lock_guard<std::recursive_mutex> guard(impl->lock);
  const bool marked = impl->notToLoad;
  impl->notToLoad = true;
  impl->needsLoad = false;
  impl->loaded = false;
  impl->item = nullptr;
  impl->loadFailed = false;
  if (!marked) writeMark(this);
}

bool KvDbUnderlayDefinition::isLoaded() const {
  requireOpenForRead();
  KvDbUnderlayDefinitionImpl* impl = implOf(this);
  std::lock_guard<std::recursive_mutex> guard(impl->lock);
  if (impl->needsLoad && !impl->notToLoad && !impl->loadFailed && loadsOnDemand(this))
    const_cast<KvDbUnderlayDefinition*>(this)->load(KvString());
  impl->needsLoad = false;
  return impl->loaded;
}

KvSmartPtr<KvDbUnderlayItem> KvDbUnderlayDefinition::underlayItem() const {
  requireOpenForRead();
  KvDbUnderlayDefinitionImpl* impl = implOf(this);
  std::lock_guard<std::recursive_mutex> guard(impl->lock);
  if (!impl->item && !impl->notToLoad && !impl->loadFailed && loadsOnDemand(this))
    const_cast<KvDbUnderlayDefinition*>(this)->load(KvString());
  return impl->item;
}

void KvDbUnderlayDefinition::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != staticClass()) {
    KvDbObject::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  const int16_t code = filer->readInt16();
  if (code == kUndoLoad)
    load(KvString());
  else if (code == kUndoUnload)
    unload();
}

KvString KvDbUnderlayDefinition::dictionaryNameFor(const KvRxClass* definitionClass) {
  return KvString(u"ACAD_") + (definitionClass ? definitionClass->dxfClassName() : KvString()) +
         KvString(u"S");
}

KvDbObjectId KvDbUnderlayDefinition::postToDatabase(KvDbDatabase* database, const KvString& name) {
  if (name.isEmpty()) kvThrowError(eInvalidInput);
  if (!id().isNull()) return id();
  if (!database) kvThrowError(eNoDatabase);
  const KvString key = dictionaryNameFor(dynamicClass());
  const KvDbObjectId namedId = database->namedObjectsDictionaryId();
  KvSmartPtr<KvDbDictionary> named = KvDbDictionary::cast(namedId.openOrThrow().get());
  KvDbObjectId dictionaryId = named->idFor(key);
  if (dictionaryId.isNull()) {
    named = KvDbDictionary::cast(namedId.openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbDictionary> made =
        KvDbDictionary::cast(KvDbDictionary::staticClass()->newInstance().get());
    dictionaryId = named->store(key, made.get());
  }
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) kvThrowError(eNotThatKindOfClass);
  if (dictionary->hasKey(name)) kvThrowError(eDuplicateKey);
  return dictionary->store(name, this);
}

void KvDbUnderlayDefinition::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  filer.writeString(implOf(this)->sourceFileName);
  filer.writeString(implOf(this)->itemName);
}

void KvDbUnderlayDefinition::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  implOf(this)->sourceFileName = filer.readString();
  implOf(this)->itemName = filer.readString();
  implOf(this)->activeFileName = KvString();
}

void KvDbUnderlayDefinition::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kDefinitionMarker));
  filer.writeString(1, implOf(this)->sourceFileName);
  filer.writeString(2, implOf(this)->itemName);
}

KvResult KvDbUnderlayDefinition::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kDefinitionMarker))) return eOk;
  KvDbUnderlayDefinitionImpl* impl = implOf(this);
  impl->activeFileName = KvString();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1:
        filer.readString(impl->sourceFileName);
        break;
      case 2:
        filer.readString(impl->itemName);
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- the three document kinds --------------------------------------------------------------------

#define KV_DEFINE_UNDERLAY_DEFINITION(ClassName, Name, DxfName, KindValue)                        \
  namespace {                                                                                     \
  KvRxClass* g##ClassName = nullptr;                                                              \
  }                                                                                               \
  KvRxClass* ClassName::staticClass() { return g##ClassName; }                                    \
  void ClassName::registerClass() {                                                               \
    registerDefinition(g##ClassName, Name, DxfName, KvDbUnderlayDefinition::staticClass(),        \
                       &ClassName::pseudoConstructor);                                            \
  }                                                                                               \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(g##ClassName); }                    \
  KvRxClass* ClassName::dynamicClass() const { return g##ClassName; }                             \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                         \
    if (!requested) return nullptr;                                                               \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, g##ClassName)) return own;            \
    return KvDbUnderlayDefinition::extensionFor(requested);                                       \
  }                                                                                               \
  KvRxObjectPtr ClassName::pseudoConstructor() { return KvRxObjectPtr(new ClassName(), kvAdopt); } \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                             \
    if (!g##ClassName) kvThrowError(eNotInitializedYet);                                          \
    return KvSmartPtr<ClassName>(new ClassName(), kvAdopt);                                       \
  }                                                                                               \
  ClassName::ClassName() : KvDbUnderlayDefinition(KindValue) {}

KV_DEFINE_UNDERLAY_DEFINITION(KvDbDwfDefinition, u"AcDbDwfDefinition", u"DWFDEFINITION", kDwf)
KV_DEFINE_UNDERLAY_DEFINITION(KvDbDgnDefinition, u"AcDbDgnDefinition", u"DGNDEFINITION", kDgn)
KV_DEFINE_UNDERLAY_DEFINITION(KvDbPdfDefinition, u"AcDbPdfDefinition", u"PDFDEFINITION", kPdf)

// --- the Navisworks model definition --------------------------------------------------------------

namespace {

KvRxClass* gNavisworksClass = nullptr;

class KvDbNavisworksDefinitionImpl : public KvDbObjectImpl {
 public:
  int16_t formatVersion = 0;
  KvString sourceFileName;
  bool frameVisible = false;
  KvGePoint3d minimum, maximum;
  bool auxiliary = false;
  bool notToLoad = false;

  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbObjectImpl::upgradeAfterLoad(self, format, version);
    notToLoad = markSaysNoLoad(self->xDataFor(KvString(kAcadApp)).get(), notToLoad);
  }
};

KvDbNavisworksDefinitionImpl* navisOf(const KvDbNavisworksDefinition* d) {
  return static_cast<KvDbNavisworksDefinitionImpl*>(KvDbObjectImpl::of(d));
}

}  // namespace

KvRxClass* KvDbNavisworksDefinition::staticClass() { return gNavisworksClass; }

void KvDbNavisworksDefinition::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbNavisworksModelDef");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbNavisworksDefinition::pseudoConstructor;
  d.dwgVersion = 31;
  d.maintenanceVersion = 105;
  d.proxyFlags = 1024;
  d.dxfClassName = KvString(u"AcDbNavisworksModelDef");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gNavisworksClass, d);
}

void KvDbNavisworksDefinition::unregisterClass() { kvrxUnregisterClassFrom(gNavisworksClass); }

KvRxClass* KvDbNavisworksDefinition::dynamicClass() const { return gNavisworksClass; }

KvRxObject* KvDbNavisworksDefinition::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gNavisworksClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbNavisworksDefinition::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbNavisworksDefinition(), kvAdopt);
}

KvSmartPtr<KvDbNavisworksDefinition> KvDbNavisworksDefinition::createInstance() {
  if (!gNavisworksClass) kvThrowError(eNotInitializedYet);
  return KvSmartPtr<KvDbNavisworksDefinition>(new KvDbNavisworksDefinition(), kvAdopt);
}

KvDbNavisworksDefinition::KvDbNavisworksDefinition()
    : KvDbObject(new KvDbNavisworksDefinitionImpl()) {}

KvDbNavisworksDefinition::~KvDbNavisworksDefinition() = default;

int16_t KvDbNavisworksDefinition::formatVersion() const {
  requireOpenForRead();
  return navisOf(this)->formatVersion;
}

KvString KvDbNavisworksDefinition::sourceFileName() const {
  requireOpenForRead();
  return navisOf(this)->sourceFileName;
}

void KvDbNavisworksDefinition::setSourceFileName(const KvString& name) {
  requireOpenForWrite();
  navisOf(this)->sourceFileName = name;
}

bool KvDbNavisworksDefinition::frameVisible() const {
  requireOpenForRead();
  return navisOf(this)->frameVisible;
}

void KvDbNavisworksDefinition::setFrameVisible(bool visible) {
  requireOpenForWrite();
  navisOf(this)->frameVisible = visible;
}

void KvDbNavisworksDefinition::modelExtents(KvGePoint3d& minimum, KvGePoint3d& maximum) const {
  requireOpenForRead();
  minimum = navisOf(this)->minimum;
  maximum = navisOf(this)->maximum;
}

void KvDbNavisworksDefinition::setModelExtents(const KvGePoint3d& minimum,
                                               const KvGePoint3d& maximum) {
  requireOpenForWrite();
  navisOf(this)->minimum = minimum;
  navisOf(this)->maximum = maximum;
}

bool KvDbNavisworksDefinition::isNotToLoad() const {
  requireOpenForRead();
  return navisOf(this)->notToLoad;
}

void KvDbNavisworksDefinition::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbNavisworksDefinitionImpl* impl = navisOf(this);
  filer.writeInt16(impl->formatVersion);
  filer.writeString(impl->sourceFileName);
  filer.writeBool(impl->frameVisible);
  filer.writePoint3d(impl->minimum);
  filer.writePoint3d(impl->maximum);
  filer.writeBool(impl->auxiliary);
}

void KvDbNavisworksDefinition::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbNavisworksDefinitionImpl* impl = navisOf(this);
  impl->formatVersion = filer.readInt16();
  impl->sourceFileName = filer.readString();
  impl->frameVisible = filer.readBool();
  impl->minimum = filer.readPoint3d();
  impl->maximum = filer.readPoint3d();
  impl->auxiliary = filer.readBool();
}

void KvDbNavisworksDefinition::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbNavisworksDefinitionImpl* impl = navisOf(this);
  filer.writeSubclassMarker(KvString(kNavisworksMarker));
  filer.writeInt16(70, impl->formatVersion);
  filer.writeString(1, impl->sourceFileName);
  filer.writeBool(290, impl->frameVisible);
  filer.writePoint3d(10, impl->minimum);
  filer.writePoint3d(11, impl->maximum);
  filer.writeBool(290, impl->auxiliary);
}

KvResult KvDbNavisworksDefinition::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kNavisworksMarker))) return eOk;
  KvDbNavisworksDefinitionImpl* impl = navisOf(this);
  // The groups in exactly this order; anything else is kept by the loader as a proxy.
  constexpr int kOrder[] = {70, 1, 290, 10, 11, 290};
  for (int step = 0; step < 6; ++step) {
    if (filer.atSubclassDataEnd() || filer.nextGroupCode() != kOrder[step]) return eMakeMeProxy;
    switch (step) {
      case 0:
        impl->formatVersion = filer.readInt16();
        break;
      case 1:
        filer.readString(impl->sourceFileName);
        break;
      case 2:
        impl->frameVisible = filer.readBool();
        break;
      case 3:
        filer.readPoint3d(impl->minimum);
        break;
      case 4:
        filer.readPoint3d(impl->maximum);
        break;
      default:
        impl->auxiliary = filer.readBool();
        break;
    }
  }
  return eOk;
}
