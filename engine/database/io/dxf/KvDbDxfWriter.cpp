#include "KvDbDxfWriter.h"

#include <string>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDxfAcDsData.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfRunNotification.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbPreviewImage.h"
#include "KvDbSymbolTable.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvProxyClass.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

using namespace KvDbDxfFormat;

KvRxObjectPtr newWriter() { return KvDbDxfWriter::createInstance(); }

// Files after "AC1012" keep the bit of proxy flags that marks a class as R13-only out.
constexpr uint32_t kR13OnlyProxyBit = 0x8000;
constexpr int32_t kEntityItemKind = 498;
constexpr int32_t kObjectItemKind = 499;

int32_t itemKindOf(const KvRxClass* c) {
  if (const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::query(c))
    return proxy->isEntity() ? kEntityItemKind : kObjectItemKind;
  return c->derivesFrom(KvDbEntity::staticClass()) ? kEntityItemKind : kObjectItemKind;
}

void beginSection(KvDbDxfFiler& filer, const KvChar* name) {
  filer.writeTagString(kCodeRecordName, KvString(kSection.text));
  filer.writeString(kCodeName, KvString(name));
}

void endSection(KvDbDxfFiler& filer) {
  filer.writeTagString(kCodeRecordName, KvString(kEndSection.text));
}

// The space records of a Release 12 DXF save are erased by their conversion, as that version
// has no records for them; their blocks and entities are written all the same.
KvSmartPtr<KvDbBlockTableRecord> openBlockRecord(const KvDbObjectId& id, bool openErased = false) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForReading, openErased);
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(object.get());
  if (!record)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  return record;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDxfWriter, KvDbFilerController, newWriter)

KvSmartPtr<KvDbDxfWriter> KvDbDxfWriter::createInstance() {
  return KvSmartPtr<KvDbDxfWriter>(new KvRxObjectImpl<KvDbDxfWriter>(), kvAdopt);
}

void KvDbDxfWriter::loadObjectAt(int64_t) { kvThrowError(eNotApplicable); }

void KvDbDxfWriter::setFiler(KvDbDxfFiler* filer) {
  if (filer_) filer_->setController(nullptr);
  filer_ = KvSmartPtr<KvDbDxfFiler>(filer);
  if (filer_) filer_->setController(this);
}

void KvDbDxfWriter::queueObject(const KvDbObjectId& id) {
  if (id.isNull() || !queued_.insert(id.stub()).second) return;
  objectQueue_.push_back(id);
}

void KvDbDxfWriter::writeFile(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (!filer_) kvThrowError(eNotInitializedYet);
  KvDbDxfRunNotification notification(database, true);
  startSave(database);
  struct MarksOff {
    KvDbDxfWriter& writer;
    ~MarksOff() { writer.clearLeftOutObjects(); }
  } marksOff{*this};
  // The filer takes the version, stream and code page of the save again: the stream may have
  // been given after the filer, and the version is the database's.
  filer_->setController(this);
  const KvDb::DwgVersion version = filer_->dwgVersion();
  KvStreamBuf* const file = stream();
  const uint64_t start = file ? file->position() : 0;
  // The file filers gather the items into blocks for the stream; what is gathered when the save
  // fails still goes to the file, which then ends where it did with a write per item.
  gathering_ = file ? dynamic_cast<KvDbCommonDxfFilerImpl*>(filer_.get()) : nullptr;
  struct Gathering {
    KvDbDxfWriter& writer;
    ~Gathering() {
      if (!writer.gathering_) return;
      try {
        writer.gathering_->gatherOutput(false);
      } catch (...) {
        // The save is failing already: the error that ended it is the one told.
      }
      writer.gathering_ = nullptr;
    }
  } gathering{*this};
  if (gathering_) gathering_->gatherOutput(true);
  // An object left out is named by records written before it failed (its dictionary, the
  // objects that point at it): the file is written again from its start without it. A pass that
  // leaves out nothing new is the last; so is the third, which keeps what it has.
  constexpr int kMostPasses = 3;
  for (int pass = 1;; ++pass) {
    const size_t leftOutBefore = leftOutObjectCount();
    writeSections(version);
    if (leftOutObjectCount() == leftOutBefore || !file || pass == kMostPasses) break;
    cutFileBack(start);
    // The marks of the objects written once per save go with the pass.
    clearFilingMarks(database_);
    objectQueue_.clear();
    queued_.clear();
    leftOut_.clear();
  }
  if (gathering_) {
    gathering_->gatherOutput(false);
    gathering_ = nullptr;
  }
  reportLeftOut(version);
  stopProgress();
  notification.finished();
}

uint64_t KvDbDxfWriter::filePosition() {
  return gathering_ ? gathering_->outputPosition() : stream()->position();
}

void KvDbDxfWriter::cutFileBack(uint64_t position) {
  if (gathering_) {
    gathering_->cutOutputBack(position);
    return;
  }
  KvStreamBuf* const file = stream();
  file->moveTo(int64_t(position), KvStreamBuf::kBegin);
  file->truncateHere();
}

void KvDbDxfWriter::writeSections(KvDb::DwgVersion version) {
  queueObject(database_->namedObjectsDictionaryId());
  writeHeaderSection();
  if (version > KvDb::kDwgAC1009) writeClassesSection();
  writeTablesSection();
  writeBlocksSection();
  writeEntitiesSection();
  if (version >= KvDb::kDwgAC1012) writeObjectsSection();
  // The preview goes after ACDSDATA, last before EOF: the preview search looks for it from the
  // end of the file, and the files written before keep that order.
  if (version >= KvDb::kDwgAC1027) writeAcDsDataSection();
  if (version >= KvDb::kDwgAC1015) writeThumbnailSection();
  filer_->writeTagString(kCodeRecordName, KvString(kEndOfFile.text));
}

void KvDbDxfWriter::writeThumbnailSection() {
  // The section has room for one image: the bitmap, which every reader of DXF takes, or else
  // the PNG, which a reader knows by its signature; a drawing read from a 2013-and-later file
  // may have nothing but the PNG.
  const KvDbPreviewImage* holder = preview();
  if (!holder) return;
  const KvArray<uint8_t>& image = holder->bitmap.isEmpty() ? holder->png : holder->bitmap;
  if (image.isEmpty()) return;
  beginSection(*filer_, kThumbnailSection.text);
  filer_->writeInt32(kThumbnailSizeGroup, image.length());
  filer_->writeBinaryChunk(kThumbnailDataGroup, image);
  endSection(*filer_);
}

void KvDbDxfWriter::writeAcDsDataSection() {
  // The entities have put their data into the index by now, as they were written.
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database_);
  if (storage.records.empty(KvDs::kSolidKind) && storage.records.empty(KvDs::kThumbnailKind))
    return;
  KvDs::kvdsPrepareSchemas(database_);
  kvdbWriteAcDsDataSection(*filer_, storage);
  // The data stay for the next save; the lists built for this one go.
  storage.clearSaveLists();
}

bool KvDbDxfWriter::countLeftOut(const KvString& recordName, const KvString& reason) {
  // A handful of kinds at most: the list stays short.
  for (LeftOut& entry : leftOut_) {
    if (entry.recordName == recordName && entry.reason == reason) {
      ++entry.count;
      return true;
    }
  }
  leftOut_.push_back(LeftOut{recordName, reason, 1});
  return true;
}

void KvDbDxfWriter::reportLeftOut(KvDb::DwgVersion version) {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host) return;
  const KvString release =
      kvdbFileReleaseName(version, reportAsDwg_ ? kFileTypeDwg : kFileTypeAsciiDxf);
  for (const LeftOut& entry : leftOut()) {
    const std::string digits = std::to_string(entry.count);
    const std::u16string number(digits.begin(), digits.end());
    KvString line = release + KvString(u" has no ") + entry.recordName + KvString(u": ") +
                    KvString(number) + KvString(u" left out");
    if (!entry.reason.isEmpty()) line += KvString(u" (") + entry.reason + KvString(u")");
    host->reportLeftOut(entry.recordName, entry.count, line);
  }
}

void KvDbDxfWriter::writeClassEntry(KvDbDxfFiler& filer, KvRxClass* c) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeTagString(kCodeRecordName, KvString(kClass.text));
  filer.writeTagString(kCodeClassDxfName, c->dxfClassName());
  filer.writeString(kCodeClassName, c->className());
  KvString application = c->applicationName();
  if (KvAppNameHook hook = c->applicationNameHook()) hook(c, application, int32_t(version));
  filer.writeTagString(kCodeClassApplication, application);
  uint32_t flags = uint32_t(c->proxyBits());
  if (version > KvDb::kDwgAC1012) flags &= ~kR13OnlyProxyBit;
  filer.writeUInt32(kCodeClassProxyFlags, flags);
  if (version >= KvDb::kDwgAC1018Early)
    filer.writeInt32(kCodeClassInstanceCount, c->referenceCount());
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const bool known = classes && classes->lookup(c->className());
  filer.writeUInt8(kCodeClassWasZombie, known ? 0 : 1);
  filer.writeUInt8(kCodeClassIsEntity, itemKindOf(c) == kEntityItemKind ? 1 : 0);
}

void KvDbDxfWriter::writeClassesSection() {
  if (!database_) kvThrowError(eNoDatabase);
  beginSection(*filer_, kClassesSection.text);
  const std::span<KvRxClass* const> list = database_->drawingClasses();
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  for (KvRxClass* stored : list) {
    // A number the file left unused gets the first class's entry, so that the numbers of the
    // classes after it stay what they were.
    KvRxClass* c = stored ? stored : list.front();
    if (!c) continue;
    KvSmartPtr<KvRxClass> used(c);
    if (classes) {
      // A class that has become known since the file was read is written as that class.
      if (const KvRxObjectPtr registered = classes->lookup(c->className())) {
        used = KvSmartPtr<KvRxClass>::queryFrom(registered.get());
        if (!used)
          kvrxThrowNotThatKindOfClass(registered->dynamicClass(), KvRxClass::staticClass());
      }
    }
    writeClassEntry(*filer_, used.get());
  }
  endSection(*filer_);
}

void KvDbDxfWriter::writeTablesSection() {
  if (!database_) kvThrowError(eNoDatabase);
  const KvDb::DwgVersion version = filer_->dwgVersion();
  beginSection(*filer_, kTablesSection.text);
  const struct {
    KvDbObjectId id;
    bool written;
  } tables[] = {
      {database_->viewportTableId(), version > KvDb::kDwgAC1004},
      {database_->linetypeTableId(), true},
      {database_->layerTableId(), true},
      {database_->textStyleTableId(), true},
      {database_->viewTableId(), true},
      {database_->ucsTableId(), version > KvDb::kDwgAC1004},
      {database_->regAppTableId(), version > KvDb::kDwgAC1006},
      {database_->dimStyleTableId(), version > KvDb::kDwgAC1006},
      {database_->blockTableId(), version > KvDb::kDwgAC1009},
  };
  for (const auto& t : tables) {
    if (!t.written || t.id.isNull()) continue;
    const KvSmartPtr<KvDbObject> object = t.id.openOrThrow();
    if (!KvDbSymbolTable::query(object.get()))
      kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
    object->writeDxf(*filer_);
  }
  endSection(*filer_);
}

void KvDbDxfWriter::writeBlocksSection() {
  if (!database_) kvThrowError(eNoDatabase);
  const KvDb::DwgVersion version = filer_->dwgVersion();
  beginSection(*filer_, kBlocksSection.text);
  const KvDbObjectId modelSpace = database_->modelSpaceBlockId();
  const KvDbObjectId paperSpace = database_->paperSpaceBlockId();
  const KvSmartPtr<KvDbObject> tableObject = database_->blockTableId().openOrThrow();
  const KvSmartPtr<KvDbBlockTable> table = KvDbBlockTable::query(tableObject.get());
  if (!table)
    kvrxThrowNotThatKindOfClass(tableObject->dynamicClass(), KvDbBlockTable::staticClass());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, false); !it->done();
       it->step(true, false)) {
    const KvDbObjectId id = it->recordId();
    const bool space = id == modelSpace || id == paperSpace;
    // A record its table left out takes its block with it: no BLOCK names what TABLES lacks.
    if (id.isNull() || (id.objectErased() && !space) || kvdbLeftOutOfFile(id)) continue;
    const KvSmartPtr<KvDbBlockTableRecord> record = openBlockRecord(id, space);
    if ((version <= KvDb::kDwgAC1006 && space) || record->owningDatabase() != database_) continue;
    const KvSmartPtr<KvDbEntity> begin = record->openBlockBegin();
    if (!begin) kvThrowError(eNullObjectPointer);
    begin->writeDxf(*filer_);
    if (!space && !record->isExternalReference() && !record->isOverlaidReference())
      writeEntitiesOf(*record);
    const KvSmartPtr<KvDbEntity> end = record->openBlockEnd();
    if (!end) kvThrowError(eNullObjectPointer);
    end->writeDxf(*filer_);
  }
  endSection(*filer_);
}

void KvDbDxfWriter::writeEntitiesSection() {
  if (!database_) kvThrowError(eNoDatabase);
  const KvDb::DwgVersion version = filer_->dwgVersion();
  beginSection(*filer_, kEntitiesSection.text);
  writeEntitiesOf(*openBlockRecord(database_->modelSpaceBlockId(), true));
  // Files up to "AC1006" have no paper space to put its entities in.
  if (version > KvDb::kDwgAC1006)
    writeEntitiesOf(*openBlockRecord(database_->paperSpaceBlockId(), true));
  endSection(*filer_);
}

void KvDbDxfWriter::writeObjectsSection() {
  beginSection(*filer_, kObjectsSection.text);
  // Writing an object queues what it owns, so the length is read again every time.
  for (size_t i = 0; i < objectQueue_.size(); ++i) {
    const KvDbObjectId id = objectQueue_[i];
    if (const KvSmartPtr<KvDbObject> object = id.open()) writeOrLeaveOut(*object);
  }
  endSection(*filer_);
}

void KvDbDxfWriter::writeEntitiesOf(const KvDbBlockTableRecord& record) {
  for (KvDbObjectId id = record.nextEntityId(KvDbObjectId()); !id.isNull();
       id = record.nextEntityId(id)) {
    if (id.objectErased()) continue;
    if (const KvSmartPtr<KvDbObject> entity = id.open()) writeOrLeaveOut(*entity);
  }
}

void KvDbDxfWriter::writeDxfObject(KvDbDxfFiler& filer, KvDbObject& object) {
  // Only the save's own filer writes to its file, where a failure can be cut back.
  if (&filer != filer_.get()) {
    object.writeDxf(filer);
    return;
  }
  writeOrLeaveOut(object);
}

void KvDbDxfWriter::writeOrLeaveOut(KvDbObject& object) {
  const KvDbObjectId id = object.id();
  if (kvdbLeftOutOfFile(id)) return;
  KvStreamBuf* const file = stream();
  if (!file && !takeBack_) {
    kvdbWriteNamingObject(id, object.dynamicClass()->className(),
                          [&] { object.writeDxf(*filer_); });
    return;
  }
  const uint64_t start = file ? filePosition() : 0;
  if (!file) takeBack_->markObjectStart();
  try {
    object.writeDxf(*filer_);
  } catch (const KvError& error) {
    // The class name is made for a failure only: every entity and object passes here.
    if (kvdbFailsTheWholeFile(error.resultCode()))
      kvdbRaiseNamingObject(error, id, object.dynamicClass()->className());
    if (file) {
      // Every item is written whole, so the object's groups end at an item boundary: cut back
      // to where the object began, and the file reads on from the last whole record.
      cutFileBack(start);
    } else {
      takeBack_->takeBackObject();
    }
    leaveOutObject(object, KvString(u"it could not be written: ") + error.description());
  }
}

void KvDbDxfWriter::writeHeaderInt8(const KvString& name, int code, int8_t value) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeInt8(code, value);
}
void KvDbDxfWriter::writeHeaderBool(const KvString& name, int code, bool value) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeBool(code, value);
}
void KvDbDxfWriter::writeHeaderString(const KvString& name, int code, const KvString& text) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeString(code, text);
}
void KvDbDxfWriter::writeHeaderTagString(const KvString& name, int code, const KvString& text) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeTagString(code, text);
}
void KvDbDxfWriter::writeHeaderInt16(const KvString& name, int code, int16_t value) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeInt16(code, value);
}
void KvDbDxfWriter::writeHeaderInt32(const KvString& name, int code, int32_t value) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeInt32(code, value);
}
void KvDbDxfWriter::writeHeaderReal(const KvString& name, double value, int precision) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeDouble(40, value, precision);
}
void KvDbDxfWriter::writeHeaderPoint(const KvString& name, int code, const KvGePoint3d& point,
                                     int precision) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writePoint3d(code, point, precision);
}
void KvDbDxfWriter::writeHeaderAngle(const KvString& name, double radians) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeAngle(50, radians);
}
void KvDbDxfWriter::writeHeaderInt16Code70(const KvString& name, int16_t value) {
  writeHeaderInt16(name, 70, value);
}
void KvDbDxfWriter::writeHeaderPoint2d(const KvString& name, int code, const KvGePoint2d& point) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writePoint2d(code, point);
}
void KvDbDxfWriter::writeHeaderObjectId(const KvString& name, int code, const KvDbObjectId& id) {
  filer_->writeTagString(kCodeVariableName, name);
  filer_->writeObjectId(code, id);
}
