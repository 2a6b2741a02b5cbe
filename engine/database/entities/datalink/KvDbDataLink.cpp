#include "KvDbDataLink.h"

#include <algorithm>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvReadAhead.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvTimeStamp.h"

KV_RX_DEFINE_MEMBERS(KvDbDataLinkUpdatePE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbDataLinkManager, KvRxObject, &KvDbDataLinkManager::pseudoConstructor)

KvRxObjectPtr KvDbDataLinkManager::pseudoConstructor() {
  return KvRxObjectImpl<KvDbDataLinkManager>::createObject();
}

namespace {

KvRxClass* gClass = nullptr;

const KvChar kClassName[] = u"AcDbDataLink";
const KvChar kCustomDataMarker[] = u"CUSTOMDATA";
const KvChar kMapBegin[] = u"DATAMAP_BEGIN";
const KvChar kMapValue[] = u"DATAMAP_VALUE";
const KvChar kMapEnd[] = u"DATAMAP_END";
const KvChar kContentClassName[] = u"AcDbTableContent";
// Lists read from a file grow by at most this many ahead of the items actually read, so that a
// count alone never sizes anything.
constexpr int32_t kReadBatch = 1024;

class KvDbDataLinkImpl : public KvDbObjectImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvString adapterId;
  KvString description;
  KvString toolTip;
  KvString connection;
  KvString storedName;
  int32_t option = 0;
  int32_t updateOption = 0;
  int32_t updateDirection = 0;
  int32_t status = 0;
  int16_t pathOption = 0;
  KvString statusText;
  std::array<int16_t, 7> time{};
  KvArray<KvDbDataLinkEntry> customData;
  KvArray<KvDbObjectId> dependents;
  KvDbObjectId content;

  int32_t fileOption() const {
    return customData.isEmpty() ? option & ~KvDbDataLink::kHasCustomData
                                : option | KvDbDataLink::kHasCustomData;
  }
};

KvDbDataLinkImpl* implOf(const KvDbDataLink* link) {
  return static_cast<KvDbDataLinkImpl*>(KvDbObjectImpl::of(link));
}

void KvDbDataLinkImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  // Release 13 and 14 keep a link only in DWG with round-trip data; older files never.
  const bool keep = version > KvDb::kDwgAC1014 ||
                    (version > KvDb::kDwgAC1009 && format == kFileTypeDwg && kvdbSaveRoundTrip(self));
  if (!keep) {
    self->setErased(true);
    return;
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
}

KvSmartPtr<KvDbDictionary> ownerDictionary(const KvDbObject* object, KvDb::OpenMode mode) {
  const KvDbObjectId ownerId = object->ownerObjectId();
  KvDbObjectPtr owner;
  if (ownerId.isNull() || ownerId.openCore(owner, mode) != eOk) return {};
  return KvDbDictionary::castByBuiltinClass(owner.get());
}

}  // namespace

// --- data maps --------------------------------------------------------------------------------

void kvdbWriteDwgDataMap(KvDbDwgFiler& filer, const KvArray<KvDbDataLinkEntry>& entries) {
  filer.writeInt32(entries.length());
  for (const KvDbDataLinkEntry& entry : entries) {
    filer.writeString(entry.key);
    entry.value.writeDwgFields(filer);
  }
}

void kvdbReadDwgDataMap(KvDbDwgFiler& filer, KvArray<KvDbDataLinkEntry>& entries) {
  const int32_t count = filer.readInt32();
  if (count < 0) throw KvError(eDwgObjectImproperlyRead);
  KvArray<KvDbDataLinkEntry> read;
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(read, i, count, kReadBatch);
    KvDbDataLinkEntry entry;
    entry.key = filer.readString();
    entry.value.readDwgFields(filer);
    read.pushBack(entry);
  }
  entries = std::move(read);
}

void kvdbWriteDxfDataMap(KvDbDxfFiler& filer, const KvArray<KvDbDataLinkEntry>& entries) {
  filer.writeString(1, KvString(kMapBegin));
  filer.writeInt32(90, entries.length());
  for (const KvDbDataLinkEntry& entry : entries) {
    filer.writeString(300, entry.key);
    filer.writeString(301, KvString(kMapValue));
    entry.value.writeDxfFields(filer);
  }
  filer.writeString(309, KvString(kMapEnd));
}

KvResult kvdbReadDxfDataMap(KvDbDxfFiler& filer, KvArray<KvDbDataLinkEntry>& entries) {
  const auto expect = [&filer](int code, const KvChar* text) {
    if (filer.atSubclassDataEnd() || filer.nextGroupCode() != code) return false;
    KvString read;
    filer.readString(read);
    return read == KvString(text);
  };
  if (!expect(1, kMapBegin)) return eBadDxfSequence;
  if (filer.atSubclassDataEnd() || filer.nextGroupCode() != 90) return eBadDxfSequence;
  const int32_t count = filer.readInt32();
  if (count < 0) return eBadDxfSequence;
  KvArray<KvDbDataLinkEntry> read;
  // Every entry consumes groups, so the file's length bounds the loop; the count sizes nothing.
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != 300) {
      filer.pushBackItem();
      break;
    }
    if (read.length() >= count) return eBadDxfSequence;
    KvDbDataLinkEntry entry;
    filer.readString(entry.key);
    if (!expect(301, kMapValue)) return eBadDxfSequence;
    const KvResult value = entry.value.readDxfFields(filer);
    if (value != eOk) return value;
    read.pushBack(entry);
  }
  if (read.length() != count || !expect(309, kMapEnd)) return eBadDxfSequence;
  entries = std::move(read);
  return eOk;
}

// --- the link ---------------------------------------------------------------------------------

KvRxClass* KvDbDataLink::staticClass() { return gClass; }

void KvDbDataLink::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbObject::staticClass(), &KvDbDataLink::pseudoConstructor);
}

void KvDbDataLink::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbDataLink::dynamicClass() const { return gClass; }

KvRxObject* KvDbDataLink::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbDataLink::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbDataLink(), kvAdopt);
}

KvSmartPtr<KvDbDataLink> KvDbDataLink::createInstance() {
  return KvSmartPtr<KvDbDataLink>(new KvDbDataLink(), kvAdopt);
}

KvDbDataLink::KvDbDataLink() : KvDbObject(new KvDbDataLinkImpl()) {}
KvDbDataLink::~KvDbDataLink() = default;

KvString KvDbDataLink::name() const {
  requireOpenForRead();
  if (ownerObjectId().isNull()) return implOf(this)->storedName;
  const KvSmartPtr<KvDbDictionary> owner = ownerDictionary(this, KvDb::openForReading);
  return owner ? owner->keyOfId(id()) : KvString();
}

void KvDbDataLink::setName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->storedName = name;
}

KvString KvDbDataLink::dataAdapterId() const {
  requireOpenForRead();
  return implOf(this)->adapterId;
}
void KvDbDataLink::setDataAdapterId(const KvString& id) {
  requireOpenForWrite();
  implOf(this)->adapterId = id;
}
KvString KvDbDataLink::description() const {
  requireOpenForRead();
  return implOf(this)->description;
}
void KvDbDataLink::setDescription(const KvString& text) {
  requireOpenForWrite();
  implOf(this)->description = text;
}
KvString KvDbDataLink::toolTip() const {
  requireOpenForRead();
  return implOf(this)->toolTip;
}
void KvDbDataLink::setToolTip(const KvString& text) {
  requireOpenForWrite();
  implOf(this)->toolTip = text;
}
KvString KvDbDataLink::connectionString() const {
  requireOpenForRead();
  return implOf(this)->connection;
}
void KvDbDataLink::setConnectionString(const KvString& text) {
  requireOpenForWrite();
  implOf(this)->connection = text;
}
int32_t KvDbDataLink::option() const {
  requireOpenForRead();
  return implOf(this)->fileOption();
}
void KvDbDataLink::setOption(int32_t option) {
  requireOpenForWrite();
  implOf(this)->option = option & ~kHasCustomData;
}
int32_t KvDbDataLink::updateOption() const {
  requireOpenForRead();
  return implOf(this)->updateOption;
}
void KvDbDataLink::setUpdateOption(int32_t option) {
  requireOpenForWrite();
  implOf(this)->updateOption = option;
}
int32_t KvDbDataLink::updateDirection() const {
  requireOpenForRead();
  return implOf(this)->updateDirection;
}
int32_t KvDbDataLink::lastUpdateStatus() const {
  requireOpenForRead();
  return implOf(this)->status;
}
KvString KvDbDataLink::updateStatusText() const {
  requireOpenForRead();
  return implOf(this)->statusText;
}
int16_t KvDbDataLink::pathOption() const {
  requireOpenForRead();
  return implOf(this)->pathOption;
}
void KvDbDataLink::setPathOption(int16_t option) {
  requireOpenForWrite();
  implOf(this)->pathOption = option;
}
std::array<int16_t, 7> KvDbDataLink::lastUpdateTime() const {
  requireOpenForRead();
  return implOf(this)->time;
}
void KvDbDataLink::setLastUpdateTime(const std::array<int16_t, 7>& time) {
  requireOpenForWrite();
  implOf(this)->time = time;
}

const KvArray<KvDbObjectId>& KvDbDataLink::dependentIds() const {
  requireOpenForRead();
  return implOf(this)->dependents;
}

void KvDbDataLink::addDependent(KvDbObjectId id) {
  requireOpenForRead();
  KvArray<KvDbObjectId>& dependents = implOf(this)->dependents;
  if (std::find(dependents.begin(), dependents.end(), id) != dependents.end()) return;
  requireOpenForWrite();
  dependents.pushBack(id);
}

KvDbObjectId KvDbDataLink::contentId() {
  requireOpenForRead();
  KvDbDataLinkImpl* d = implOf(this);
  KvDbDatabase* database = owningDatabase();
  if (!d->content.isNull() || !database) return d->content;
  const KvRxObjectPtr entry = kvrxClassDictionary()->lookup(KvString(kContentClassName));
  const KvRxClass* contentClass = static_cast<const KvRxClass*>(entry.get());
  if (!contentClass) throw KvError(eNotInitializedYet);
  const KvDbObjectPtr content = KvDbObjectPtr::queryFrom(contentClass->newInstance().get());
  if (!content) throw KvError(eNotInitializedYet);
  requireOpenForWrite();
  d->content = database->addObject(content.get(), id());
  return d->content;
}

void KvDbDataLink::setContentId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->content = id;
}

int32_t KvDbDataLink::customDataCount() const {
  requireOpenForRead();
  return implOf(this)->customData.length();
}

const KvDbDataLinkEntry& KvDbDataLink::customDataAt(int32_t index) const {
  requireOpenForRead();
  const KvArray<KvDbDataLinkEntry>& entries = implOf(this)->customData;
  if (index < 0 || index >= entries.length()) throw KvError_InvalidIndex();
  return entries[index];
}

const KvValue* KvDbDataLink::customData(const KvString& key) const {
  requireOpenForRead();
  for (const KvDbDataLinkEntry& entry : implOf(this)->customData)
    if (entry.key == key) return &entry.value;
  return nullptr;
}

void KvDbDataLink::setCustomData(const KvString& key, const std::optional<KvValue>& value) {
  requireOpenForWrite();
  KvArray<KvDbDataLinkEntry>& entries = implOf(this)->customData;
  for (int32_t i = 0; i < entries.length(); ++i) {
    if (!(entries[i].key == key)) continue;
    if (value)
      entries.writableAt(i).value = *value;
    else
      entries.removeAt(i);
    return;
  }
  if (value) entries.pushBack(KvDbDataLinkEntry{key, *value});
}

KvResult KvDbDataLink::update(int32_t direction, int32_t option) {
  requireOpenForWrite();
  KvDbDataLinkImpl* d = implOf(this);
  const KvRxObjectPtr extension =
      gClass && KvDbDataLinkUpdatePE::staticClass()
          ? gClass->getExtension(KvDbDataLinkUpdatePE::staticClass())
          : KvRxObjectPtr();
  const KvSmartPtr<KvDbDataLinkUpdatePE> updater = KvDbDataLinkUpdatePE::cast(extension.get());
  KvResult result = eOk;
  if (updater) {
    result = updater->updateDataLink(this, direction, option);
  } else {
    result = eDataLinkAdapterNotFound;
    d->status = eDataLinkAdapterNotFound;
    d->statusText = KvString(kAdapterNotFoundText);
  }
  d->updateDirection = direction;
  d->updateOption = option;
  KvTimeStamp now;
  now.setToLocalNow();
  int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, ms = 0;
  now.getDate(month, day, year);
  now.getTime(hour, minute, second, ms);
  d->time = {year, month, day, hour, minute, second, ms};
  KvValue updateOption;
  updateOption.assignLong(option);
  setCustomData(KvString(u"ACEXCEL_UPDATEOPTIONS"), updateOption);
  KvValue connection;
  connection.assignString(d->connection);
  setCustomData(KvString(u"ACEXCEL_CONNECTION_STRING"), connection);
  KvValue sourceDate;
  sourceDate.assignDateSeconds(now.toUnixSeconds());
  setCustomData(KvString(u"ACEXCEL_SOURCEDATE"), sourceDate);
  return result;
}

KvSmartPtr<KvDbObject> KvDbDataLink::copyForOtherDatabase(KvDbObject*, KvDbIdMapping& map,
                                                          bool primary) {
  requireOpenForRead();
  KvDbDatabase* source = owningDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);
  KvSmartPtr<KvDbDictionary> links;
  KvDbCloneIdPair dictionaryPair{source ? source->dataLinkDictionaryId() : KvDbObjectId(),
                                 KvDbObjectId()};
  if (!dictionaryPair.key.isNull() && map.lookup(dictionaryPair) && !dictionaryPair.value.isNull()) {
    KvDbObjectPtr mapped;
    if (dictionaryPair.value.openCore(mapped, KvDb::openForWriting) == eOk)
      links = KvDbDictionary::castByBuiltinClass(mapped.get());
  }
  if (!links) {
    links = destination->dataLinkDictionary(KvDb::openForWriting);
    if (!dictionaryPair.key.isNull()) {
      KvDbCloneIdPair pair{dictionaryPair.key, links->id()};
      pair.cloned = true;
      pair.ownerTranslated = true;
      map.record(pair);
    }
  }
  const KvString linkName = name();
  const KvString connection = implOf(this)->connection;
  const KvDbObjectPtr copy = copyForOtherDatabaseDefault(links.get(), map, primary);
  const KvDbDataLinkPtr link = copy ? KvDbDataLinkPtr::queryFrom(copy.get()) : KvDbDataLinkPtr();
  if (!link) return copy;
  const KvDbObjectPtr held = linkName.isEmpty() ? KvDbObjectPtr() : links->openFor(linkName);
  const KvDbDataLinkPtr existing = held ? KvDbDataLinkPtr::queryFrom(held.get()) : KvDbDataLinkPtr();
  const bool clash =
      existing && existing->id() != link->id() && !(existing->connectionString() == connection);
  if (!clash) {
    // The copy takes its name in the destination; a link there of that name and source stands
    // for it as the duplicate policy says.
    if (!links->hasId(link->id())) {
      KvDbCloneIdPair pair{id()};
      map.lookup(pair);
      // Placing reads the name from the source's dictionary through the owner the copy carried
      // over; a primary copy was given the destination as owner already.
      link->assignOwnerId(ownerObjectId());
      link->placeCopyInOwner(pair, links.get(), map);
    }
    return copy;
  }
  // The number counts the dictionary's entries with the copy among them. A key that is taken
  // already would lose its link to the copy: the number goes on up to a free one, which the
  // dictionary's finite size guarantees.
  int32_t number = links->entryCount() + (links->hasId(link->id()) ? 0 : 1);
  KvString renamed;
  for (;; ++number) {
    renamed.setFormatted(u"%ls_%i", linkName.wideText(), int(number));
    if (!links->hasKey(renamed)) break;
  }
  if (links->hasId(link->id())) links->removeId(link->id());
  links->store(renamed, link.get());
  return copy;
}

void KvDbDataLink::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbDataLinkImpl* d = implOf(this);
  filer.writeString(d->adapterId);
  filer.writeString(d->description);
  filer.writeString(d->toolTip);
  filer.writeString(d->connection);
  filer.writeInt32(d->fileOption());
  filer.writeInt32(d->updateOption);
  filer.writeInt32(d->updateDirection);
  for (int16_t value : d->time)
    filer.writeInt16(value);
  filer.writeInt16(d->pathOption);
  filer.writeInt32(d->status);
  filer.writeString(d->statusText);
  filer.writeInt32(d->dependents.length());
  for (const KvDbObjectId& id : d->dependents)
    filer.writeSoftPointerRef(id);
  filer.writeHardOwnerRef(d->content);
  if (!d->customData.isEmpty()) kvdbWriteDwgDataMap(filer, d->customData);
}

void KvDbDataLink::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbDataLinkImpl* d = implOf(this);
  d->adapterId = filer.readString();
  d->description = filer.readString();
  d->toolTip = filer.readString();
  d->connection = filer.readString();
  const int32_t option = filer.readInt32();
  d->option = option & ~kHasCustomData;
  d->updateOption = filer.readInt32();
  d->updateDirection = filer.readInt32();
  for (int16_t& value : d->time)
    value = filer.readInt16();
  d->pathOption = filer.readInt16();
  d->status = filer.readInt32();
  d->statusText = filer.readString();
  const int32_t count = filer.readInt32();
  if (count < 0) throw KvError(eDwgObjectImproperlyRead);
  KvArray<KvDbObjectId> dependents;
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(dependents, i, count, kReadBatch);
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    dependents.pushBack(id);
  }
  d->dependents = std::move(dependents);
  filer.readHardOwnerRef(d->content);
  d->customData.clear();
  if (option & kHasCustomData) kvdbReadDwgDataMap(filer, d->customData);
}

void KvDbDataLink::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbDataLinkImpl* d = implOf(this);
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeString(1, d->adapterId);
  filer.writeString(300, d->description);
  filer.writeString(301, d->toolTip);
  filer.writeString(302, d->connection);
  filer.writeInt32(90, d->option & ~kHasCustomData);
  filer.writeInt32(91, d->updateOption);
  filer.writeInt32(92, d->updateDirection);
  for (int i = 0; i < 7; ++i)
    filer.writeInt16(170 + i, d->time[size_t(i)]);
  filer.writeInt16(177, d->pathOption);
  filer.writeInt32(93, d->status);
  filer.writeString(304, d->statusText);
  filer.writeInt32(94, d->dependents.length());
  for (const KvDbObjectId& id : d->dependents)
    filer.writeObjectId(330, id);
  filer.writeObjectId(360, d->content);
  filer.writeString(305, KvString(kCustomDataMarker));
  kvdbWriteDxfDataMap(filer, d->customData);
}

KvResult KvDbDataLink::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eOk;
  KvDbDataLinkImpl* d = implOf(this);
  d->dependents.clear();
  d->customData.clear();
  // Every pass consumes at least one group, so the file's length bounds the loop.
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code >= 170 && code <= 176) {
      d->time[size_t(code - 170)] = filer.readInt16();
      continue;
    }
    switch (code) {
      case 1:
        filer.readString(d->adapterId);
        break;
      case 300:
        filer.readString(d->description);
        break;
      case 301:
        filer.readString(d->toolTip);
        break;
      case 302:
        filer.readString(d->connection);
        break;
      case 304:
        filer.readString(d->statusText);
        break;
      case 90:
        d->option = filer.readInt32() & ~kHasCustomData;
        break;
      case 91:
        d->updateOption = filer.readInt32();
        break;
      case 92:
        d->updateDirection = filer.readInt32();
        break;
      case 93:
        d->status = filer.readInt32();
        break;
      case 177:
        d->pathOption = filer.readInt16();
        break;
      case 94:
        // The dependent count: the 330 groups themselves say how many there are.
        filer.readInt32();
        break;
      case 330: {
        KvDbObjectId id;
        filer.readObjectId(id);
        d->dependents.pushBack(id);
        break;
      }
      case 360:
        filer.readObjectId(d->content);
        break;
      case 305: {
        if (!(filer.readStringValue() == KvString(kCustomDataMarker))) break;
        const KvResult map = kvdbReadDxfDataMap(filer, d->customData);
        if (map != eOk) return map;
        break;
      }
      default:
        // The group whose code was just taken is skipped whole.
        filer.pushBackItem();
        filer.readResBuf();
        break;
    }
  }
  return eOk;
}
