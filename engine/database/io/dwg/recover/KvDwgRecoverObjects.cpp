// The recovering loader's objects: each record is read on its own with a tolerant stream, and
// an object that fails is kept as far as it was read, or left out.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyData.h"
#include "KvDbProxyObject.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgObjectMap.h"
#include "KvDwgRecover.h"
#include "KvDwgRecoverStream.h"
#include "KvError.h"
#include "KvRaise.h"

namespace fmt = KvDwgFileFormat;

namespace {

// On-demand loads nest when reading one object opens another; a file cannot make them nest
// deeper than this.
constexpr int32_t kMaxLoadDepth = 256;

// The indexes are classes of the objects module, which the formats do not see: they are known
// here by name only.
bool classNamed(const KvRxClass* c, const char16_t* name) {
  for (; c; c = c->parentClass())
    if (c->className() == KvString(name)) return true;
  return false;
}

bool isProxy(const KvRxClass* c) {
  return kvdbDerivesFromBuiltin(c, KvDbBuiltinType::kProxyObject) ||
         kvdbDerivesFromBuiltin(c, KvDbBuiltinType::kProxyEntity);
}

// Objects whose damaged data would mislead whoever reads them: they are left out rather than
// kept as far as they were read. The entities among them are not first replaced by an erased text
// of their class name: an erased object's id is marked deleted right after, so the text would go
// the same way.
bool leftOutWhenDamaged(const KvRxClass* c) {
  for (const KvDbBuiltinType type :
       {KvDbBuiltinType::kProxyEntity, KvDbBuiltinType::kRegion, KvDbBuiltinType::kMline,
        KvDbBuiltinType::kOle2Frame, KvDbBuiltinType::kProxyObject, KvDbBuiltinType::kXrecord})
    if (kvdbDerivesFromBuiltin(c, type)) return true;
  return classNamed(c, u"AcDbSpatialIndex") || classNamed(c, u"AcDbLayerIndex");
}

void endLoading(KvDbObject* object) {
  using namespace KvDbObjectState;
  KvDbObjectImpl::of(object)->clearState(kNew | kModified | kXDataModified | kGraphicsModified);
  if (KvDbStub* stub = KvDbObjectImpl::of(object)->id_.stub())
    stub->setFlags(KvDbStubFlags::kVisitedByFiler);
}

// The id no longer names an object: it counts as erased and its object is let go.
void markToBeDeleted(KvDbObjectId id) {
  KvDbStub* stub = id.stub();
  if (!stub) return;
  stub->setFlags(KvDbStubFlags::kErased);
  stub->detachObject();
}

KvString handleText(KvDbObjectId id) { return id.handle().toHexText(); }

bool isSpaceName(const KvString& name) {
  return name.compareIgnoringCase(u"*Model_Space") == 0 ||
         name.compareIgnoringCase(u"*Paper_Space") == 0;
}

}  // namespace

KvDbObjectId kvdbRecoverHandleToId(KvDbFilerController* controller, KvDbDatabase* db,
                                   KvDbHandle handle, bool& handled) {
  handled = true;
  if (handle.isNull()) return KvDbObjectId();
  auto* recover = dynamic_cast<KvDwgRecover*>(controller);
  if (!recover) {
    handled = false;
    return KvDbObjectId();
  }
  if (!db) kvThrowError(eNoDatabase);
  const KvDbObjectId id = db->getObjectIdByHandle(handle, false);
  if (!id.isNull()) return id;
  return recover->idForUnknownHandle(handle);
}

KvDbObjectId KvDwgRecover::idForUnknownHandle(KvDbHandle handle) {
  if (!mapRebuilt_ || !database_) return KvDbObjectId();
  if (!(handle < kvdbRawHeader(database_).handseed)) return KvDbObjectId();
  const KvDbObjectId id = database_->getObjectIdByHandle(handle, true);
  if (!id.isNull()) dangling_.push_back(id);
  return id;
}

KvSmartPtr<KvDbObject> KvDwgRecover::loadEntryObject(int32_t index) {
  if (meter_) meter_->meterProgress();
  if (index < 0 || size_t(index) >= entries_.size()) throw KvError_InvalidIndex();
  if (depth_ >= kMaxLoadDepth) return KvSmartPtr<KvDbObject>();
  ++depth_;
  struct Depth {
    int32_t& depth;
    ~Depth() { --depth; }
  } depth{depth_};
  const KvDbObjectId id = entries_[size_t(index)].id;
  const KvDbObjectId previous = std::exchange(current_, id);
  struct Current {
    KvDbObjectId& current;
    KvDbObjectId previous;
    ~Current() { current = previous; }
  } restoreCurrent{current_, previous};

  KvSmartPtr<KvDbObject> made;
  bool madeNone = true;
  KvSmartPtr<KvDbObject> result;
  try {
    result = readEntryRecord(index, made, madeNone);
    entries_[size_t(index)].loaded = 1;
  } catch (const KvError&) {
    KvDwgRecoverEntry& e = entries_[size_t(index)];
    if (madeNone || !made) {
      KvString text;
      text.setFormatted(u"Object %ls", handleText(id).c_str());
      reportError(text, KvString(u"Skip"));
      releaseResolver(id);
      e.error = 1;
      return KvSmartPtr<KvDbObject>();
    }
    KvString text;
    text.setFormatted(u"Object %ls has invalid data", describe(id, made.get()).c_str());
    endLoading(made.get());
    // A record that does not read as the class its number was assumed to mean is most likely
    // of another class: what was made of its bytes is no object of the drawing.
    if (e.assumedClass || leftOutWhenDamaged(made->dynamicClass())) {
      reportError(text, KvString(u"Removed"));
      made = nullptr;
      markToBeDeleted(id);
      e.error = 1;
      return KvSmartPtr<KvDbObject>();
    }
    reportError(text, KvString(u"Recover"));
    e.loaded = 1;
    e.error = 1;
    result = made;
    nameDamagedRecord(made.get());
  }
  if (!result) return result;
  const KvDbStub* stub = id.stub();
  if (stub && stub->hasFlag(KvDbStubFlags::kErased) &&
      !kvdbDerivesFromBuiltin(result->dynamicClass(), KvDbBuiltinType::kLayerTableRecord)) {
    result = nullptr;
    markToBeDeleted(id);
    return KvSmartPtr<KvDbObject>();
  }
  if (dynamic_cast<KvDbSymbolTableRecord*>(result.get())) {
    try {
      joinTable(result.get());
    } catch (const KvError&) {
      KvString text;
      text.setFormatted(u"Record %ls is skipped", describe(id, result.get()).c_str());
      reportError(text, KvString(u"Skip"));
    }
  }
  return result;
}

void KvDwgRecover::nameDamagedRecord(KvDbObject* object) {
  // A record whose name was not read could be neither found nor saved.
  auto* record = dynamic_cast<KvDbSymbolTableRecord*>(object);
  if (!record || !KvDbSymbolTableRecordImpl::of(record)->fetchName().isEmpty()) return;
  KvDbSymbolTableRecordImpl::of(record)->assignName(
      host_ ? host_->auditGeneratedName(object) : kvdbAuditGeneratedNameForId(object->id(), nullptr));
}

KvSmartPtr<KvDbObject> KvDwgRecover::readEntryRecord(int32_t index, KvSmartPtr<KvDbObject>& made,
                                                     bool& madeNone) {
  const KvDwgRecoverEntry entry = entries_[size_t(index)];
  const KvDbObjectId id = entry.id;
  const uint64_t mapAddress = sectionAddress[fmt::kObjectMap];
  if ((mapAddress && entry.address >= mapAddress) || entry.address >= fileSize_) {
    KvString text;
    text.setFormatted(u"Object %ls has invalid offset %08X", handleText(id).c_str(),
                      unsigned(entry.address));
    reportError(text, KvString(u"Skip"));
    kvThrowError(eDwgNeedsRecovery);
  }
  KvStreamBuf& s = *stream_;
  KvStreamWithCrc16* crc = KvStreamWithCrc16::of(&s);
  s.moveTo(int64_t(entry.address), KvStreamBuf::kBegin);
  crc->crc = fmt::kSectionCrcSeed;
  if (fileSize_ - entry.address < 2) kvThrowError(eInvalidInput);
  uint64_t handleBits = 0;
  uint64_t length = readRecordLength(s, handleBits);
  const uint64_t limit = mapAddress ? mapAddress : fileSize_;
  const uint64_t room = limit > s.position() ? limit - s.position() : 0;
  if (room < length + 2) {
    KvString text;
    text.setFormatted(u"Object %ls has invalid size %d", handleText(id).c_str(), int(length));
    reportError(text, KvString(u"Resize"));
    if (room < 2) kvThrowError(eInvalidInput);
    length = room - 2;
  }
  KvArray<uint8_t> data;
  data.resize(int32_t(length));
  if (length) s.readBytes(data.writableData(), uint32_t(length));
  uint8_t stored[2];
  s.readBytes(stored, 2);
  // The object's name is made only for a report: most records match their CRC.
  if (crc && crc->crc != 0) {
    KvString name;
    name.setFormatted(u"Object %ls", handleText(id).c_str());
    checkSectionCrc(name);
  }
  const uint64_t recordEnd = s.position();

  const std::unique_ptr<KvDwgFileSplitStream> record =
      openRecordStream(data, std::min(handleBits, length * 8), id);
  KvDwgFileSplitStream& stream = *record;
  const uint16_t type = stream.readObjectType();
  KvRxClass* c = classForType(type);
  entries_[size_t(index)].assumedClass =
      type >= KvDbDwgTypeNumbers::kFirstDrawingClass &&
      std::find(assumedClasses_.begin(), assumedClasses_.end(),
                int32_t(type - KvDbDwgTypeNumbers::kFirstDrawingClass)) != assumedClasses_.end();
  const KvRxObjectPtr instance = c ? c->newInstance() : KvRxObjectPtr();
  if (!instance) kvThrowError(eNoClassId);
  made = KvSmartPtr<KvDbObject>::queryFrom(instance.get());
  if (!made) kvrxThrowNotThatKindOfClass(c, KvDbObject::staticClass());
  madeNone = false;
  KvDbStub* stub = id.stub();
  stub->setObject(made.get());
  entries_[size_t(index)].objectClass = made->dynamicClass();

  if (version_ > KvDb::kDwgAC1014) stream.seekHandleStream();
  const KvDbHandle handle = stream.readHandle();
  if (handle != id.handle()) {
    KvString text;
    text.setFormatted(u"Object %ls has handle different from ObjectMap Handle %ls",
                      describe(id, made.get()).c_str(), handle.toHexText().c_str());
    reportError(text, handleText(id), handleText(id));
  }
  KvDbObjectImpl::of(made.get())->readXDataDwg(stream, made.get());
  if (auto* entity = dynamic_cast<KvDbEntity*>(made.get())) {
    if (stream.readB()) {
      // From 2010 on the size of the graphics is a BLL.
      const uint64_t size = version_ > KvDb::kDwgAC1021 ? uint64_t(stream.readBLL()) : stream.readRL();
      if (size) {
        if (size >= length || size * 8 > stream.endOfData() - stream.bitPosition()) {
          KvString text;
          text.setFormatted(u"GrData of entity %ls has invalid length %d",
                            describe(id, made.get()).c_str(), int(size));
          reportError(text, KvString(u"Skip"));
          kvThrowError(eInvalidInput);
        }
        uint8_t* bytes = KvDbEntityImpl::of(entity)->graphicsBuffer(uint32_t(size));
        stream.readBytes(bytes, uint32_t(size));
      }
    }
  }
  if (version_ <= KvDb::kDwgAC1014) stream.seekHandleStream();
  // A proxy record names the class it stands for; one made for a class the drawing lists knows
  // it already and stays a proxy.
  const KvDbProxyData* proxyData = kvdbProxyDataOf(made.get());
  const bool restorable = proxyData && !proxyData->originalClass();
  made->readDwgFields(stream);
  if (restorable) {
    const KvSmartPtr<KvDbObject> proxy = made;
    const KvResult restored = restoreProxy(proxy.get());
    endLoading(proxy.get());
    // A dropped proxy has been reported and its id marked: nothing is left to load.
    if (restored == eObjectToBeDeleted) return KvSmartPtr<KvDbObject>();
    if (KvDbObject* now = stub->object()) made = now;
  }

  KvDbObjectImpl* impl = KvDbObjectImpl::of(made.get());
  impl->setFileRecord(entry.address, recordEnd - entry.address);
  if (!loadingRootTable_ && !stub->hasFlag(KvDbStubFlags::kErased)) {
    try {
      made->upgradeOnce(kFileTypeDwg, version_);
    } catch (const KvError&) {
      if (isProxy(made->dynamicClass())) throw;
    }
  }
  endLoading(made.get());
  if (stream.bitPosition() != stream.endOfData() || stream.handleBitsLeft() >= 8)
    kvThrowError(eDwgObjectImproperlyRead);
  return made;
}

void KvDwgRecover::joinTable(KvDbObject* object) {
  const int row = rowOfRecordClass(object->dynamicClass());
  if (row < 0) return;
  const KvDbObjectId tableId = tableIdOf(row);
  if (tableId.isNull()) return;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::queryFrom(tableId.open(KvDb::openForWriting).get());
  if (!table) return;
  auto* record = static_cast<KvDbSymbolTableRecord*>(object);
  const KvDbObjectId id = object->id();
  if (!table->containsId(id)) {
    KvString text;
    text.setFormatted(u"Record %ls is skipped", describe(id, object).c_str());
    reportError(text, KvString(u"Add"));
    const KvString name = kvdbRecordNameOf(id);
    bool added = false;
    if (row != 0 || isSpaceName(name)) {
      try {
        table->addRecord(record);
        added = true;
      } catch (const KvError&) {
        // A name the table already holds: the record is listed under its id all the same.
      }
    }
    if (!added) {
      KvDbSymbolTableImpl::of(table.get())->appendLoadedItem(id);
      object->assignOwnerId(tableId);
    }
  }
  if (object->ownerObjectId() != tableId) {
    KvString text;
    text.setFormatted(u"Owner Id %ls", handleText(object->ownerObjectId()).c_str());
    const KvString tableText = describe(tableId, table.get());
    reportObjectError(id, text, tableText, tableText);
    object->assignOwnerId(tableId);
  }
  if (row == 0 && version_ > KvDb::kDwgAC1014) {
    const KvString name = kvdbRecordNameOf(id);
    if (name.length() >= 12 && name.substring(0, 12) == KvString(u"*Paper_Space"))
      paperSpaceBlocks_.push_back(id);
  }
}

void KvDwgRecover::loadPendingObjects() {
  KvDbTypedId next;
  while (takeQueuedReference(next)) {
    if (next.id.isNull()) break;
    try {
      next.id.open(KvDb::openForReading, true);
    } catch (const KvError&) {
      // The object's own load reported what went wrong with it.
    }
  }
}

void KvDwgRecover::loadRemainingEntries() {
  BlockListings listed;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const KvDwgRecoverEntry e = entries_[i];
    if (e.loaded || e.error || !e.objectClass) continue;
    try {
      if (e.objectClass->derivesFrom(KvDbEntity::staticClass())) {
        const KvSmartPtr<KvDbObject> object = e.id.open(KvDb::openForReading, true);
        if (auto* entity = dynamic_cast<KvDbEntity*>(object.get())) {
          if (version_ <= KvDb::kDwgAC1015) KvDbEntityImpl::of(entity)->graphicsBuffer(0);
          appendToOwnerBlock(entity, listed);
        }
      } else {
        releaseResolver(e.id);
      }
    } catch (const KvError&) {
      reportError(KvString(u"Remains entry"), KvString(u"Skip"));
    }
  }
  dropQueuedReferences();
}

void KvDwgRecover::appendToOwnerBlock(KvDbEntity* entity, BlockListings& listed) {
  const KvDbObjectId ownerId = entity->ownerObjectId();
  if (ownerId.isNull()) return;
  const auto block =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(ownerId.open(KvDb::openForWriting).get());
  // Block begins and ends belong to their block without standing in its list.
  if (!block || !block->blockImpl()->isAllowedEntityClass(entity->dynamicClass())) return;
  // Each block's list is walked once, whatever number of its entities it lost: the walk is
  // bounded by the drawing's objects, so that a list that loops ends.
  const auto [at, first] = listed.try_emplace(ownerId.stub());
  std::unordered_set<const KvDbStub*>& ids = at->second;
  if (first) {
    block->blockImpl()->entities().resolveLinkedListAudited(recoveryAuditInfo());
    const uint64_t bound = uint64_t(database_->handleTreeCount()) + 1;
    KvDbObjectId id = block->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = block->nextEntityId(id))
      ids.insert(id.stub());
  }
  if (!ids.insert(entity->id().stub()).second) return;
  // A broken list reached the entity from neither end: it comes back at the end of its block.
  block->addEntity(entity);
}

void KvDwgRecover::resolveDanglingReferences() {
  for (const KvDbObjectId& id : dangling_) {
    KvSmartPtr<KvDbObject> object;
    if (id.openCore(object, KvDb::openForReading, true) != eOk || !object)
      if (KvDbStub* stub = id.stub()) stub->setFlags(KvDbStubFlags::kErased);
  }
  dangling_.clear();
}
