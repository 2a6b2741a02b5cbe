#include "KvDbLayout.h"

#include <algorithm>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbFiler.h"
#include "KvDbIdMapping.h"
#include "KvDbLayoutImpl.h"
#include "KvDbMessageText.h"
#include "KvDbPreviewImage.h"
#include "KvDbRawHeader.h"
#include "KvDbSheetViewport.h"
#include "KvDbSymbolTable.h"
#include "KvDbVXTable.h"
#include "KvDbViewportTable.h"
#include "KvDbXrecord.h"
#include "KvDsDatabaseStorage.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

const KvChar kSubclassName[] = u"AcDbLayout";

// Host message numbers of the layout's names and audit reports.
constexpr int32_t kMsgLayoutName = 497;
constexpr int32_t kMsgOverallViewportId = 526;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToFalse = 560;
constexpr int32_t kMsgSetToTrue = 561;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgUpdated = 566;
constexpr int32_t kMsgViewportId = 691;
constexpr int32_t kMsgInvalidModelType = 882;

// Thumbnail bytes travel in groups 310 of at most this many bytes.
constexpr int32_t kThumbnailChunk = 127;
// Stub flag set on a layout's block record after reading.
constexpr uint32_t kLayoutBlockStubFlag = 0x40;

bool isViewport(const KvDbObject* object) {
  return dynamic_cast<const KvDbLayoutViewport*>(object) != nullptr;
}

KvDbDatabase* databaseOf(const KvDbLayoutImpl* impl) { return impl->database_; }

// The block record of the id opened in the mode (erased ones too); null when it does not open.
// An object of another class raises KvError_NotThatKindOfClass.
KvSmartPtr<KvDbBlockTableRecord> openBlock(KvDbObjectId id, KvDb::OpenMode mode, bool openErased) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode, openErased) != eOk || !object) return nullptr;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  return block;
}

// The entities of the block from the start, walked with a bound from the block itself.
template <class Visit>
void walkBlock(const KvDbBlockTableRecord* block, Visit visit) {
  KvDbObjectId entity = block->nextEntityId(KvDbObjectId());
  while (!entity.isNull()) {
    visit(entity);
    entity = block->nextEntityId(entity);
  }
}

// Moves the id to the front of the list when it is in it and not there already.
void moveToFront(KvArray<KvDbObjectId>& list, KvDbObjectId id) {
  int32_t at = 0;
  if (id.isNull() || list.isEmpty() || list[0] == id || !list.containsFrom(id, at)) return;
  list.removeAt(at);
  list.insertAtIndex(0, id);
}

bool isLive(KvDbObjectId id) { return !id.isNull() && !id.objectErased(); }

// A forward or backward walk over one of a layout's lists; it holds the layout.
class LayoutVpIter : public KvDbObjectIterator {
 public:
  void createOver(const KvDbLayout* layout, const KvArray<KvDbObjectId>* list, bool forward,
                  bool skipErased) {
    layout_ = KvSmartPtr<KvDbLayout>(const_cast<KvDbLayout*>(layout));
    list_ = list;
    if (list_->isEmpty()) return;
    seekIdSkipping((*list_)[forward ? 0 : list_->length() - 1], forward, skipErased);
  }
  void start(bool atBeginning, bool skipErased) override {
    index_ = atBeginning ? 0u : uint32_t(list_->length()) - 1u;
    if (skipErased && !done() && erasedAt(index_)) step(atBeginning, true);
  }
  bool done() const override { return !list_ || index_ >= uint32_t(list_->length()); }
  KvDbObjectId objectId() const override {
    if (done()) kvrxThrowInvalidIndex();
    return (*list_)[int32_t(index_)];
  }
  KvDbObjectPtr entity(KvDb::OpenMode mode, bool openErased) override {
    const KvDbObjectPtr object = objectId().open(mode, openErased);
    if (object && !object->isKindOf(KvDbEntity::staticClass()))
      kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
    return object;
  }
  void step(bool forward, bool skipErased) override {
    do {
      index_ = forward ? index_ + 1 : index_ - 1;
    } while (skipErased && !done() && erasedAt(index_));
  }
  bool seekEntity(const KvDbEntity* entity) override {
    return entity && seekId(static_cast<const KvDbObject*>(entity)->id());
  }
  bool seekId(KvDbObjectId id) override {
    int32_t at = 0;
    if (!list_ || !list_->containsFrom(id, at)) return false;
    index_ = uint32_t(at);
    return true;
  }

 private:
  bool erasedAt(uint32_t i) const {
    const KvDbObjectId id = (*list_)[int32_t(i)];
    return id.isNull() || id.objectErased();
  }
  void seekIdSkipping(KvDbObjectId id, bool forward, bool skipErased) {
    seekId(id);
    if (skipErased && !done() && erasedAt(index_)) step(forward, true);
  }

  KvSmartPtr<KvDbLayout> layout_;
  const KvArray<KvDbObjectId>* list_ = nullptr;
  uint32_t index_ = 0;
};

KvDbObjectIteratorPtr newListIterator(const KvDbLayout* layout, const KvArray<KvDbObjectId>* list) {
  const KvSmartPtr<KvRxObjectImpl<LayoutVpIter>> iter(new KvRxObjectImpl<LayoutVpIter>(), kvAdopt);
  iter->createOver(layout, list, true, true);
  return KvDbObjectIteratorPtr(iter.get());
}

// Keys of the xrecord chain made of the bytes in groups of 127.
KvResBufPtr thumbnailChain(const KvArray<uint8_t>& bytes) {
  KvResBufPtr first, last;
  for (int32_t at = 0; at < bytes.length(); at += kThumbnailChunk) {
    const int32_t n = std::min(kThumbnailChunk, bytes.length() - at);
    KvBinaryData chunk;
    chunk.insertRange(0, bytes.data() + at, bytes.data() + at + n);
    KvResBufPtr item = KvResBuf::create(310);
    item->storeByteArray(chunk);
    if (last)
      last = last->linkNext(item.get());
    else
      first = last = item;
  }
  return first;
}

// The thumbnail in its other form (the bitmap of a PNG, or the PNG of a bitmap); empty without
// raster services or for an image they cannot convert.
KvArray<uint8_t> otherThumbnailForm(const KvArray<uint8_t>& image, bool fromPng) {
  if (image.isEmpty()) return KvArray<uint8_t>();
  KvDbPreviewImage holder;
  if (fromPng) {
    holder.png = image;
    return holder.convertPngToBitmap() ? holder.bitmap : KvArray<uint8_t>();
  }
  holder.bitmap = image;
  return holder.convertBitmapToPng() ? holder.png : KvArray<uint8_t>();
}

// Removes the xrecord under the key of the object's extension dictionary (the object open for
// write) and drops the dictionary when it became empty. Answers the xrecord's data, or null.
KvResBufPtr takeExtensionXrecord(KvDbObject* object, const KvString& key) {
  const KvDbObjectId dictionaryId = object->extensionDictionaryId();
  if (dictionaryId.isNull()) return nullptr;
  KvResBufPtr data;
  {
    const KvSmartPtr<KvDbDictionary> dictionary =
        KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId entryId = dictionary->idFor(key);
    if (entryId.isNull()) return nullptr;
    if (const KvDbObjectPtr entry = entryId.open(KvDb::openForWriting)) {
      if (const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(entry.get())) {
        KvResult status = eOk;
        data = xrecord->dataChain(object->owningDatabase(), &status);
      }
      entry->setErased(true);
    }
    dictionary->removeKey(key);
  }
  object->dropEmptyExtensionDictionary();
  return data;
}

}  // namespace

// ---- implementation -------------------------------------------------------------------------

KvDbLayoutImpl* KvDbLayoutImpl::of(const KvDbLayout* layout) {
  return static_cast<KvDbLayoutImpl*>(KvDbObjectImpl::of(layout));
}

bool KvDbLayoutImpl::isModelLayout() const {
  if (KvDbDatabase* db = databaseOf(this)) {
    const KvDbObjectId model = db->modelSpaceBlockId();
    if (!model.isNull() && !blockTableRecordId.isNull()) return blockTableRecordId == model;
  }
  return KvDbPlotSettingsImpl::isModelLayout();
}

KvDbLayoutImpl* KvDbLayoutImpl::syncViewportLists() {
  if (viewportIds.length() == activationOrder.length()) return this;
  if (databaseOf(this) && isModelLayout()) {
    viewportIds.clear();
    activationOrder.clear();
    return this;
  }
  const KvSmartPtr<KvDbBlockTableRecord> block =
      openBlock(blockTableRecordId, KvDb::openForReading, false);
  if (!block) return this;
  KvArray<KvDbObjectId> found;
  walkBlock(block.get(), [&](KvDbObjectId id) {
    const KvDbObjectPtr entity = id.open(KvDb::openForReading, true);
    if (entity && isViewport(entity.get())) found.pushBack(id);
  });
  const KvDbObjectId remembered = activationOrder.isEmpty() ? KvDbObjectId() : activationOrder[0];
  viewportIds = found;
  activationOrder = viewportIds;
  moveToFront(activationOrder, remembered);
  return this;
}

void KvDbLayoutImpl::resetViewportLists() {
  viewportIds.clear();
  activationOrder.clear();
  activationOrder.pushBack(KvDbObjectId());
}

void KvDbLayoutImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbPlotSettingsImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const KvString invalid = kvdbMessageText(self, kMsgInvalid);
  int32_t errors = 0;
  for (int32_t i = viewportIds.length() - 1; i >= 0; --i) {
    const KvDbObjectPtr entry = viewportIds[i].open(KvDb::openForReading, true);
    if (entry && isViewport(entry.get())) continue;
    ++errors;
    info.printError(self, kvdbMessageText(self, kMsgViewportId), invalid,
                    kvdbMessageText(self, kMsgRemoved));
    if (fixing) viewportIds.removeAt(i);
  }
  if (!viewportIds.isEmpty() && !viewportIds[0].isNull()) {
    const KvDbObjectId overall = viewportIds[0];
    bool confirmed = false;
    const KvDbObjectPtr entry = overall.open(KvDb::openForReading, true);
    if (entry && isViewport(entry.get())) {
      KvSmartPtr<KvDbBlockTableRecord> block;
      // A block id of another class is reported as an unconfirmed overall viewport, so that the
      // audit goes on instead of raising.
      try {
        block = openBlock(blockTableRecordId, KvDb::openForReading, false);
      } catch (const KvError&) {
        block = nullptr;
      }
      if (block)
        walkBlock(block.get(), [&](KvDbObjectId id) { confirmed = confirmed || id == overall; });
    }
    if (!confirmed) {
      ++errors;
      info.printError(self,
                      kvdbMessageText(self, kMsgOverallViewportId, overall.handleText().c_str()),
                      invalid, kvdbMessageText(self, kMsgUpdated));
      if (fixing) resetViewportLists();
    }
  }
  const bool model = isModelLayout();
  if (hasFlag(KvDbPlotLayoutFlags::kModelLayout) != model) {
    ++errors;
    info.printError(self, kvdbMessageText(self, kMsgInvalidModelType), invalid,
                    kvdbMessageText(self, model ? kMsgSetToTrue : kMsgSetToFalse));
    if (fixing) setFlag(KvDbPlotLayoutFlags::kModelLayout, model);
  }
  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}

void KvDbLayoutImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1014) {
    // Release 14 has no layout link in the block record: the record names itself instead, and
    // reading the file back ties it to the layout again.
    if (const KvSmartPtr<KvDbBlockTableRecord> block =
            openBlock(blockTableRecordId, KvDb::openForWriting, false)) {
      const KvResBufPtr chain = KvResBuf::createWithObjectId(340, blockTableRecordId);
      block->openExtensionXrecord(KvString(kvdbLayoutSelfRefKey), 1)
          ->storeResBufChain(chain.get(), block->owningDatabase());
    }
  }
  // Files older than the 2013 format keep the thumbnail as a bitmap in an xrecord, later ones
  // as a PNG in the data storage under the layout's handle; the raster services, where there
  // are any, make the form a file needs from the other.
  const bool withThumbnail = !thumbnailBitmap.isEmpty() || !thumbnailPng.isEmpty();
  if (withThumbnail && version < KvDb::kDwgAC1027) {
    if (thumbnailBitmap.isEmpty()) thumbnailBitmap = otherThumbnailForm(thumbnailPng, true);
    if (!thumbnailBitmap.isEmpty()) {
      // No database thumbnail flag is set here: no flag is named for it and the header
      // down-conversion reads none, so the xrecord alone carries the thumbnail.
      const KvResBufPtr chain = thumbnailChain(thumbnailBitmap);
      self->openExtensionXrecord(KvString(kvdbLayoutThumbnailKey), 1)
          ->storeResBufChain(chain.get(), self->owningDatabase());
    }
  } else if (withThumbnail && database_ && !id_.isNull()) {
    KvDsRecordIndex& records = kvdsDatabaseStorageOf(database_).records;
    if (!records.contains(KvDsRecordIndex::kThumbnailSchema, id_.handle())) {
      if (thumbnailPng.isEmpty()) thumbnailPng = otherThumbnailForm(thumbnailBitmap, false);
      if (!thumbnailPng.isEmpty())
        records.add(KvDsRecordIndex::kThumbnailSchema, id_.handle(),
                    std::vector<uint8_t>(thumbnailPng.begin(), thumbnailPng.end()));
    }
  }
  KvDbPlotSettingsImpl::downgradeForSave(self, format, version);
}

void KvDbLayoutImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  // Runs also for a layout without a block record, unlike stopping there: the plot settings'
  // round-trip groups and the thumbnail records would otherwise stay behind in the drawing.
  KvDbPlotSettingsImpl::upgradeAfterLoad(self, format, version);
  KvDbDatabase* db = databaseOf(this);
  // A block id of another class is left for the layout repair, which reports and drops it.
  KvSmartPtr<KvDbBlockTableRecord> block;
  try {
    block = openBlock(blockTableRecordId, KvDb::openForWriting, true);
  } catch (const KvError&) {
    block = nullptr;
  }
  if (block) {
    blockTableRecordId.stub()->setFlags(kLayoutBlockStubFlag);
    takeExtensionXrecord(block.get(), KvString(kvdbLayoutSelfRefKey));
    if (db && version <= KvDb::kDwgAC1015 && format == kFileTypeDwg &&
        blockTableRecordId == db->paperSpaceBlockId()) {
      KvDbLayout* layout = static_cast<KvDbLayout*>(self);
      layout->rebuildViewportListsFromVxTable(db);
    }
    if (version <= KvDb::kDwgAC1014) block->putLayoutId(id_);
  }
  if (db && version > KvDb::kDwgAC1024 && !id_.isNull()) {
    // The record stays in the storage, which writes it again with the drawing.
    const KvDsRecordIndex& records = kvdsDatabaseStorageOf(db).records;
    if (const KvDs::DataLocator* png =
            records.find(KvDsRecordIndex::kThumbnailSchema, id_.handle())) {
      try {
        const std::vector<uint8_t> bytes = records.dataOf(*png);
        if (!bytes.empty()) {
          thumbnailPng.clear();
          thumbnailPng.insertRange(0, bytes.data(), bytes.data() + bytes.size());
        }
      } catch (const KvError&) {
        // A record the file cannot give back leaves the layout without a PNG thumbnail.
      }
    }
  }
  const KvResBufPtr thumbnail = takeExtensionXrecord(self, KvString(kvdbLayoutThumbnailKey));
  if (thumbnail && version <= KvDb::kDwgAC1024) {
    thumbnailBitmap.clear();
    for (KvResBufPtr item = thumbnail; item && item->groupCode() == 310; item = item->nextInChain())
      thumbnailBitmap.appendArray(item->byteArrayValue());
    if (const KvArray<uint8_t> png = otherThumbnailForm(thumbnailBitmap, false); !png.isEmpty())
      thumbnailPng = png;
  }
}

// ---- class ----------------------------------------------------------------------------------

KvRxClass* KvDbLayout::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

void KvDbLayout::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbLayout::pseudoConstructor,
                           KvDbPlotSettings::staticClass());
}

void KvDbLayout::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbLayout::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLayout::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbPlotSettings::extensionFor(requested);
}

KvRxObjectPtr KvDbLayout::pseudoConstructor() { return KvRxObjectPtr(new KvDbLayout(), kvAdopt); }

KvSmartPtr<KvDbLayout> KvDbLayout::createInstance() {
  // The shared message is "KvDb" + the class name + "is not loaded".
  const KvRxObjectPtr object = kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbLayout");
  return KvSmartPtr<KvDbLayout>(static_cast<KvDbLayout*>(object.get()));
}

KvDbLayout::KvDbLayout() : KvDbPlotSettings(new KvDbLayoutImpl()) {}

KvDbLayout::~KvDbLayout() = default;

KvDbLayoutImpl* KvDbLayout::layoutImpl() const { return KvDbLayoutImpl::of(this); }

namespace {
KvDbLayoutImpl* readable(const KvDbLayout* layout) {
  layout->requireOpenForRead();
  return KvDbLayoutImpl::of(layout);
}
}  // namespace

KvString KvDbLayout::nameText() const { return readable(this)->layoutName; }
int32_t KvDbLayout::fetchTabOrder() const { return readable(this)->tabOrder; }
void KvDbLayout::putTabOrder(int16_t value) {
  requireOpenForWrite();
  layoutImpl()->tabOrder = value;
}
KvDbObjectId KvDbLayout::spaceBlockId() const { return readable(this)->blockTableRecordId; }
KvGePoint3d KvDbLayout::fetchExtMin() const { return readable(this)->extMin; }
KvGePoint3d KvDbLayout::fetchExtMax() const { return readable(this)->extMax; }
bool KvDbLayout::fetchPsltscale() const {
  return (readable(this)->layoutControlFlags & KvDbLayoutControlFlags::kPsltscale) != 0;
}

void KvDbLayout::putPsltscale(bool on) {
  KvDbLayoutImpl* impl = readable(this);
  if (KvDbDatabase* db = databaseOf(impl)) {
    if (impl->isModelLayout()) return;
    if (impl->blockTableRecordId == db->paperSpaceBlockId()) {
      db->assignPSLTSCALE(on);
      return;
    }
  }
  requireOpenForWrite();
  impl->layoutControlFlags =
      on ? int16_t(impl->layoutControlFlags | KvDbLayoutControlFlags::kPsltscale)
         : int16_t(impl->layoutControlFlags & ~KvDbLayoutControlFlags::kPsltscale);
}

void KvDbLayout::putRuntimeMark(bool on) {
  requireOpenForWrite();
  KvDbLayoutImpl* impl = layoutImpl();
  impl->runtimeFlags = on ? int16_t(impl->runtimeFlags | 1) : int16_t(impl->runtimeFlags & ~1);
}

void KvDbLayout::putBlockTableRecordId(KvDbObjectId id) {
  requireOpenForWrite();
  KvDbLayoutImpl* impl = layoutImpl();
  impl->blockTableRecordId = id;
  impl->viewportIds.clear();
  // Lists of different lengths are rebuilt from the new block on first use.
  if (impl->activationOrder.isEmpty()) impl->viewportIds.pushBack(KvDbObjectId());
}

bool kvdbIsValidLayoutName(const KvString& name, KvDbDatabase*) {
  if (name.charCount() > 65534) kvThrowError(eInvalidInput);
  return name.indexOfAny(u"<>/\\\":;?*|,=`") < 0;
}

void KvDbLayout::putLayoutName(const KvString& name) {
  KvDbLayoutImpl* impl = readable(this);
  if (impl->isModelLayout()) kvThrowError(eRenameIsModelSpace);
  if (KvDbDatabase* db = databaseOf(impl)) {
    if (!kvdbIsValidLayoutName(name, db)) kvThrowError(eRenameInvalidLayoutName);
    const KvDbObjectId dictionaryId = db->layoutDictionaryId(false);
    if (!impl->layoutName.isEmpty() && !dictionaryId.isNull() && ownerObjectId() == dictionaryId) {
      const KvSmartPtr<KvDbDictionary> dictionary =
          KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
      if (dictionary->hasId(id()) && !dictionary->renameKey(impl->layoutName, name))
        kvThrowError(eRenameLayoutAlreadyExists);
    }
  }
  requireOpenForWrite();
  impl->layoutName = name;
}

namespace {

// Stores the layout (open for write) under its name, made "Layout%d" from the entry count up
// while the name is taken, and gives it the last tab. Every number tried is a key the loop
// looked at, so it ends after at most one more try than the dictionary has entries.
void enterIntoDictionary(KvDbLayout* layout, KvDbDictionary* dictionary, KvDbDatabase* database) {
  int32_t n = dictionary->entryCount();
  KvDbLayoutImpl* impl = layout->layoutImpl();
  while (dictionary->hasKey(impl->layoutName)) {
    // Stored directly, not through putLayoutName: the layout is not in the dictionary yet, a
    // "Layout%d" name is always valid, and a clone of the model layout must get a free name too.
    impl->layoutName = kvdbDatabaseMessageText(database, kMsgLayoutName, n);
    ++n;
  }
  dictionary->store(impl->layoutName, layout);
  layout->putTabOrder(int16_t(dictionary->entryCount() - 1));
}

}  // namespace

void KvDbLayout::addToLayoutDictionary(KvDbDatabase* database, KvDbObjectId blockId) {
  requireOpenForWrite();
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(
      database->layoutDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  enterIntoDictionary(this, dictionary.get(), database);
  KvDbLayoutImpl* impl = layoutImpl();
  impl->blockTableRecordId = blockId;
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvDbBlockTableRecord::query(blockId.openOrThrow(KvDb::openForWriting).get());
  if (!block)
    kvrxThrowNotThatKindOfClass(blockId.objectClass(), KvDbBlockTableRecord::staticClass());
  block->putLayoutId(id());
}

bool KvDbLayout::addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) {
  const KvSmartPtr<KvDbDictionary> dictionary =
      owner ? KvSmartPtr<KvDbDictionary>::queryFrom(owner) : KvSmartPtr<KvDbDictionary>();
  if (!dictionary) return KvDbPlotSettings::addCloneToOwner(pair, owner, map);
  const KvDbObjectPtr sourceObject = pair.key.openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbLayout> source = KvDbLayout::query(sourceObject.get());
  if (!source) kvrxThrowNotThatKindOfClass(sourceObject->dynamicClass(), staticClass());
  KvDbCloneIdPair block{source->spaceBlockId()};
  if (!map.lookup(block) || !block.cloned) putBlockTableRecordId(KvDbObjectId());
  requireOpenForWrite();
  if (!dictionary->isOpenForWrite()) dictionary->upgradeToWrite();
  KvDbDatabase* database = owner->owningDatabase();
  enterIntoDictionary(this, dictionary.get(), database ? database : owningDatabase());
  return true;
}

KvResult KvDbLayout::geomExtents(KvGeExtents3d& extents) const {
  const KvDbLayoutImpl* impl = readable(this);
  KvDbDatabase* db = impl->blockTableRecordId.database();
  if (!db) {
    extents = KvGeExtents3d();
    return eInvalidExtents;
  }
  if (impl->blockTableRecordId == db->modelSpaceBlockId()) {
    const KvGePoint2d low = db->fetchLIMMIN();
    const KvGePoint2d high = db->fetchLIMMAX();
    extents = KvGeExtents3d(KvGePoint3d(low.x, low.y, 0.0), KvGePoint3d(high.x, high.y, 0.0));
  } else if (const KvDbLayoutImpl* lists = layoutImpl()->syncViewportLists();
             lists->viewportIds.length() < 2) {
    extents = KvGeExtents3d(KvGePoint3d(impl->limMin.x, impl->limMin.y, 0.0),
                            KvGePoint3d(impl->limMax.x, impl->limMax.y, 0.0));
  } else {
    extents = KvGeExtents3d();
    const KvDbObjectId overall = lists->viewportIds[0];
    for (const KvDbObjectId& id : lists->viewportIds) {
      // The lists keep an erased viewport until they are rebuilt: it shows nothing.
      KvDbObjectPtr object;
      if (id == overall || id.isNull() || id.openCore(object, KvDb::openForReading) != eOk ||
          !object)
        continue;
      if (!kvdbSheetViewportOf(object.get())->isDisplayed()) continue;
      const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
      KvGeExtents3d own;
      if (entity && entity->geometricExtents(own) == eOk && own.isValidExtents())
        extents.includeExtents(own);
    }
  }
  if (!extents.isValidExtents())
    extents = KvGeExtents3d(KvGePoint3d(0.0, 0.0, 0.0), db->fetchMEASUREMENT() == 1
                                                            ? KvGePoint3d(297.0, 210.0, 0.0)
                                                            : KvGePoint3d(11.0, 8.5, 0.0));
  return eOk;
}

uint32_t KvDbLayout::onApplyTraits(KvGiDrawableTraits* traits) const {
  return KvDbPlotSettings::onApplyTraits(traits) | 0x1u;
}

// ---- viewport lists -------------------------------------------------------------------------

KvDbObjectId KvDbLayout::paperViewportId() const {
  KvDbLayoutImpl* impl = readable(this)->syncViewportLists();
  return impl->viewportIds.isEmpty() ? KvDbObjectId() : impl->viewportIds[0];
}

KvDbObjectId KvDbLayout::mainViewportId() const {
  KvDbLayoutImpl* impl = readable(this);
  if (KvDbDatabase* db = databaseOf(impl)) {
    if (impl->blockTableRecordId == db->modelSpaceBlockId() && !impl->blockTableRecordId.isNull()) {
      const KvDbObjectPtr table = db->viewportTableId().openOrThrow();
      const KvSmartPtr<KvDbViewportTable> viewports = KvDbViewportTable::query(table.get());
      if (!viewports)
        kvrxThrowNotThatKindOfClass(table->dynamicClass(), KvDbViewportTable::staticClass());
      return viewports->activeViewportId();
    }
  }
  const KvDbObjectIteratorPtr it = newActivationIterator();
  return it->done() ? KvDbObjectId() : it->objectId();
}

KvDbObjectIteratorPtr KvDbLayout::newViewportIterator() const {
  return newListIterator(this, &readable(this)->syncViewportLists()->viewportIds);
}

KvDbObjectIteratorPtr KvDbLayout::newActivationIterator() const {
  return newListIterator(this, &readable(this)->syncViewportLists()->activationOrder);
}

KvDbObjectIteratorPtr kvdbNewLayoutViewportIterator(const KvDbLayout* layout) {
  return layout->newViewportIterator();
}

KvDbObjectIteratorPtr kvdbNewLayoutActivationIterator(const KvDbLayout* layout) {
  return layout->newActivationIterator();
}

KvArray<KvDbObjectId> KvDbLayout::viewportIdArray() const {
  KvArray<KvDbObjectId> ids;
  for (const KvDbObjectIteratorPtr it = newViewportIterator(); !it->done(); it->step())
    ids.pushBack(it->objectId());
  return ids;
}

void KvDbLayout::rebuildViewportListsFromBlock() {
  KvDbLayoutImpl* impl = readable(this);
  const KvSmartPtr<KvDbBlockTableRecord> block =
      openBlock(impl->blockTableRecordId, KvDb::openForReading, false);
  if (!block) return;
  impl->viewportIds.clear();
  // Viewport entities live in paper space only. The model space block holds the bulk of a
  // drawing's entities, and opening each of them to find none would make every load pay for
  // the whole drawing once more.
  if (KvDbDatabase* db = owningDatabase();
      db && impl->blockTableRecordId == db->modelSpaceBlockId())
    return;
  struct Found {
    KvDbObjectId id;
    uint16_t number;  // DXF 69 minus 1: none (-1) and 0 sort last
    uint16_t status;  // DXF 68: 0 first, -1 last
  };
  std::vector<Found> found;
  walkBlock(block.get(), [&](KvDbObjectId id) {
    const KvDbObjectPtr entity = id.open();
    if (!entity) return;
    if (const auto* viewport = dynamic_cast<const KvDbLayoutViewport*>(entity.get()))
      found.push_back(
          {id, uint16_t(viewport->fileViewportId() - 1), uint16_t(viewport->fileStatus())});
  });
  if (found.empty()) return;
  // Stable sorts: viewports with equal numbers keep their order in the block, so the same file
  // always gives the same overall and main viewport.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.number < b.number; });
  for (const Found& f : found)
    impl->viewportIds.pushBack(f.id);
  const KvDbObjectId remembered =
      impl->activationOrder.length() == 1 ? impl->activationOrder[0] : KvDbObjectId();
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.status < b.status; });
  impl->activationOrder.clear();
  for (const Found& f : found)
    impl->activationOrder.pushBack(f.id);
  moveToFront(impl->activationOrder, remembered);
}

void KvDbLayout::rebuildViewportListsFromVxTable(KvDbDatabase* database) {
  KvDbLayoutImpl* impl = readable(this);
  try {
    impl->viewportIds.clear();
    if (!database) return;
    const KvDbObjectPtr tableObject = kvdbRawHeader(database).ids.vxTable.openOrThrow();
    const KvSmartPtr<KvDbVXTable> table = KvSmartPtr<KvDbVXTable>::fromObject(tableObject.get());
    int32_t records = 0;
    bool first = true;
    for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true)) {
      if (first) {
        first = false;
        continue;
      }
      const KvSmartPtr<KvDbVXTableRecord> record =
          KvSmartPtr<KvDbVXTableRecord>::fromObject(it->openRecord().get());
      const KvDbObjectId viewport = record->fetchViewportId();
      int32_t at = 0;
      if (!impl->viewportIds.containsFrom(viewport, at)) impl->viewportIds.pushBack(viewport);
      ++records;
    }
    if (records > 0) {
      KvArray<KvDbObjectId> rest = impl->viewportIds;
      const KvDbObjectId currentId = kvdbRawHeader(database).ids.currentViewportEntity;
      const KvDbObjectPtr currentObject = currentId.isNull() ? nullptr : currentId.open();
      if (currentObject) {
        KvSmartPtr<KvDbVXTableRecord> record =
            KvSmartPtr<KvDbVXTableRecord>::fromObject(currentObject.get());
        impl->activationOrder.clear();
        impl->activationOrder.pushBack(record->fetchViewportId());
        rest.remove(record->fetchViewportId());
        // Each link of the chain uses up one record, so a chain that loops ends here.
        while (true) {
          const KvDbObjectId nextId = record->fetchNextRecordId();
          const KvDbObjectPtr nextObject = nextId.isNull() ? nullptr : nextId.open();
          if (!nextObject) break;
          if (records-- == 0) kvThrowError(eDwgNeedsRecovery);
          const KvSmartPtr<KvDbVXTableRecord> next =
              KvSmartPtr<KvDbVXTableRecord>::fromObject(nextObject.get());
          impl->activationOrder.pushBack(next->fetchViewportId());
          rest.remove(next->fetchViewportId());
          if (next->fetchNextRecordId() == nextId) break;
          record = next;
        }
        impl->activationOrder.appendArray(rest);
      } else {
        impl->activationOrder = impl->viewportIds;
      }
    } else if (impl->viewportIds.length() == 1) {
      impl->activationOrder = impl->viewportIds;
    }
  } catch (const KvError&) {
    impl->resetViewportLists();
  }
}

void KvDbLayout::makeViewportActive(KvDbObjectId viewportId) {
  const KvDbObjectPtr viewport = viewportId.openOrThrow(KvDb::openForWriting);
  if (!isViewport(viewport.get()))
    kvrxThrowNotThatKindOfClass(viewport->dynamicClass(), KvDbEntity::staticClass());
  KvDbLayoutImpl* impl = readable(this)->syncViewportLists();
  int32_t at = 0;
  if (!impl->viewportIds.containsFrom(viewportId, at)) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  impl->activationOrder.remove(viewportId);
  impl->activationOrder.insertAtIndex(0, viewportId);
  // The active viewport of the sheet shown holds the drawing's UCS: the overall one the
  // paper-space UCS, a floating one the model-space UCS.
  KvDbDatabase* db = databaseOf(impl);
  if (!db || db->currentSpaceLayoutId() != id()) return;
  if (KvDbSheetViewport* sheet = kvdbQuerySheetViewport(viewport.get())) {
    if (viewportId == impl->viewportIds[0])
      sheet->applyAsOverallViewport();
    else
      sheet->applyAsActiveViewport(false);
  }
}

// ---- filing ---------------------------------------------------------------------------------

void KvDbLayout::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbPlotSettings::writeDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  KvDbLayoutImpl* impl = layoutImpl();
  if (kind != KvDb::kIdTranslationFiler) impl->syncViewportLists();
  const bool file = kind == KvDb::kFileFiler;
  filer.writeString(impl->layoutName);
  filer.writeInt32(impl->tabOrder);
  filer.writeInt16(impl->layoutControlFlags);
  if (kind == KvDb::kPurgeFiler)
    filer.writeHardPointerRef(impl->blockTableRecordId);
  else
    filer.writeSoftPointerRef(impl->blockTableRecordId);
  if (file) {
    const KvDbObjectIteratorPtr it = newListIterator(this, &impl->activationOrder);
    filer.writeSoftPointerRef(it->done() ? KvDbObjectId() : it->objectId());
  }
  filer.writePoint3d(impl->insertionBase);
  filer.writePoint2d(impl->limMin);
  filer.writePoint2d(impl->limMax);
  filer.writePoint3d(impl->ucsOrigin);
  filer.writeVector3d(impl->ucsXAxis);
  filer.writeVector3d(impl->ucsYAxis);
  filer.writeDouble(impl->elevation);
  filer.writeInt16(int16_t(impl->ucsOrthoType));
  filer.writePoint3d(impl->extMin);
  filer.writePoint3d(impl->extMax);
  filer.writeHardPointerRef(impl->ucsBaseId);
  filer.writeHardPointerRef(impl->namedUcsId);
  if (filer.dwgVersion() <= KvDb::kDwgAC1015) return;
  if (file) {
    // The count is written before the references: where references have a stream of their own
    // the order makes no difference, and where they are inline it is the order reading needs.
    KvArray<KvDbObjectId> live;
    for (const KvDbObjectIteratorPtr it = newListIterator(this, &impl->viewportIds); !it->done();
         it->step())
      live.pushBack(it->objectId());
    filer.writeInt32(live.length());
    for (const KvDbObjectId& id : live)
      filer.writeSoftPointerRef(id);
    return;
  }
  filer.writeInt32(impl->viewportIds.length());
  for (const KvDbObjectId& id : impl->viewportIds)
    filer.writeSoftPointerRef(id);
  filer.writeInt32(impl->activationOrder.length());
  for (const KvDbObjectId& id : impl->activationOrder)
    filer.writeSoftPointerRef(id);
}

namespace {

// Reads a count and that many references. The list grows with each reference read, so a count
// beyond the data ends on the data's end instead of sizing anything.
void readViewportRefs(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& into, bool keepAll) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    if (keepAll || isLive(id)) into.pushBack(id);
  }
}

// The model layout's last-active viewport is a viewport table record; from the 2007 format on
// it names the table's active record.
KvDbObjectId consumeModelLastActive(KvDbLayoutImpl* impl, KvDbObjectId lastActive,
                                    KvDb::DwgVersion version) {
  KvDbDatabase* db = impl->database_;
  if (lastActive.isNull() || !db || impl->blockTableRecordId != db->modelSpaceBlockId())
    return lastActive;
  if (version > KvDb::kDwgAC1018) {
    try {
      const KvDbObjectPtr table = db->viewportTableId().openOrThrow(KvDb::openForWriting);
      if (const KvSmartPtr<KvDbSymbolTable> viewports = KvDbSymbolTable::query(table.get()))
        viewports->moveRecordToFront(lastActive);
    } catch (const KvError&) {
      // The table keeps the active record it had.
    }
  }
  return KvDbObjectId();
}

}  // namespace

void KvDbLayout::readDwgFields(KvDbDwgFiler& filer) {
  KvDbPlotSettings::readDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool file = kind == KvDb::kFileFiler;
  KvDbLayoutImpl* impl = layoutImpl();
  impl->layoutName = filer.readString();
  impl->tabOrder = filer.readInt32();
  impl->layoutControlFlags = filer.readInt16();
  if (kind == KvDb::kPurgeFiler)
    filer.readHardPointerRef(impl->blockTableRecordId);
  else
    filer.readSoftPointerRef(impl->blockTableRecordId);
  impl->activationOrder.clear();
  KvDbObjectId lastActive;
  if (file) {
    filer.readSoftPointerRef(lastActive);
    lastActive = consumeModelLastActive(impl, lastActive, version);
  }
  impl->insertionBase = filer.readPoint3d();
  impl->limMin = filer.readPoint2d();
  impl->limMax = filer.readPoint2d();
  impl->ucsOrigin = filer.readPoint3d();
  impl->ucsXAxis = filer.readVector3d();
  impl->ucsYAxis = filer.readVector3d();
  impl->elevation = filer.readDouble();
  impl->ucsOrthoType = filer.readInt16();
  impl->extMin = filer.readPoint3d();
  impl->extMax = filer.readPoint3d();
  filer.readHardPointerRef(impl->ucsBaseId);
  filer.readHardPointerRef(impl->namedUcsId);
  impl->viewportIds.clear();
  if (version <= KvDb::kDwgAC1015) {
    // The lists are completed after loading or on first use.
    impl->activationOrder.pushBack(lastActive);
    return;
  }
  const bool keepAll = kind == KvDb::kUndoFiler;
  readViewportRefs(filer, impl->viewportIds, keepAll);
  if (!file) {
    readViewportRefs(filer, impl->activationOrder, keepAll);
    return;
  }
  impl->activationOrder = impl->viewportIds;
  if (impl->activationOrder.isEmpty()) {
    if (isLive(lastActive))
      impl->activationOrder.pushBack(lastActive);
    else if (!impl->isModelLayout())
      rebuildViewportListsFromBlock();
  } else if (isLive(lastActive)) {
    moveToFront(impl->activationOrder, lastActive);
  }
}

void KvDbLayout::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbPlotSettings::writeDxfFields(filer);
  const KvDbLayoutImpl* impl = layoutImpl();
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeString(1, impl->layoutName);
  filer.writeInt16(70, impl->layoutControlFlags);
  filer.writeInt16(71, int16_t(impl->tabOrder));
  filer.writePoint2d(10, impl->limMin);
  filer.writePoint2d(11, impl->limMax);
  filer.writePoint3d(12, impl->insertionBase);
  filer.writePoint3d(14, impl->extMin);
  filer.writePoint3d(15, impl->extMax);
  filer.writeDouble(146, impl->elevation);
  filer.writePoint3d(13, impl->ucsOrigin);
  filer.writeVector3d(16, impl->ucsXAxis);
  filer.writeVector3d(17, impl->ucsYAxis);
  filer.writeInt16(76, int16_t(impl->ucsOrthoType));
  filer.writeObjectId(330, impl->blockTableRecordId);
  const bool defaults = filer.includesDefaults();
  const KvDbObjectId main = mainViewportId();
  if (!main.isNull() || defaults) filer.writeObjectId(331, main);
  if (!impl->namedUcsId.isNull() || defaults) filer.writeObjectId(345, impl->namedUcsId);
  if (!impl->ucsBaseId.isNull() || defaults) filer.writeObjectId(346, impl->ucsBaseId);
}

KvResult KvDbLayout::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbPlotSettings::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbLayoutImpl* impl = layoutImpl();
  impl->resetViewportLists();
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(impl->layoutName);
        break;
      case 10:
        filer.readPoint2d(impl->limMin);
        break;
      case 11:
        filer.readPoint2d(impl->limMax);
        break;
      case 12:
        filer.readPoint3d(impl->insertionBase);
        break;
      case 13:
        filer.readPoint3d(impl->ucsOrigin);
        break;
      case 14:
        filer.readPoint3d(impl->extMin);
        break;
      case 15:
        filer.readPoint3d(impl->extMax);
        break;
      case 16:
        filer.readVector3d(impl->ucsXAxis);
        break;
      case 17:
        filer.readVector3d(impl->ucsYAxis);
        break;
      case 70:
        impl->layoutControlFlags = filer.readInt16();
        break;
      case 71:
        impl->tabOrder = filer.readInt16();
        break;
      case 72:
        impl->paperUnits = filer.readInt16();
        break;
      case 76:
        impl->ucsOrthoType = filer.readInt16();
        break;
      case 146:
        impl->elevation = filer.readDouble();
        break;
      case 330:
        filer.readObjectId(impl->blockTableRecordId);
        break;
      case 345:
        filer.readObjectId(impl->namedUcsId);
        break;
      case 346:
        filer.readObjectId(impl->ucsBaseId);
        break;
      case 331: {
        KvDbObjectId lastActive;
        filer.readObjectId(lastActive);
        if (file) lastActive = consumeModelLastActive(impl, lastActive, filer.dwgVersion());
        impl->activationOrder.clear();
        impl->activationOrder.pushBack(lastActive);
        break;
      }
      default:
        break;
    }
  }
  if (file) rebuildViewportListsFromBlock();
  return eOk;
}
