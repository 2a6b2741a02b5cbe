// The BLOCKS section: each block's BLOCK and ENDBLK markers and the entities between them.
#include "KvDbDxfLoader.h"

#include "KvAuditInfo.h"
#include "KvDbBlockBegin.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbRawHeader.h"
#include "KvError.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

KvString KvDbDxfLoader::peekBlockName() {
  KvDbDxfFiler& filer = *filer_;
  const int64_t position = filer.tell();
  const uint64_t line = lineCount();
  KvString name;
  while (!filer.atEndOfObject()) {
    if (filer.nextGroupCode() != kCodeName) continue;
    filer.readString(name);
    if (!name.isEmpty()) break;
  }
  filer.seek(position, 0);
  setLineCount(line);
  return name;
}

void KvDbDxfLoader::ensureBlockTableForBlocks() {
  const KvDbObjectId current = database_->blockTableId();
  if (!current.isNull() && !current.objectErased()) return;
  const KvSmartPtr<KvDbBlockTable> table = KvDbBlockTable::createInstance();
  kvdbRawHeader(database_).ids.blockTable = database_->addObject(table.get());
  const KvString text = kvdbObjectDescription(table.get()) +
                        KvString(u": the file holds no block record table for its BLOCKS "
                                 u"section: made");
  if (auditInfo_) {
    auditInfo_->addErrorsFound(1);
    auditInfo_->addErrorsFixed(1);
    auditInfo_->printErrorText(kvdbObjectDescription(table.get()), text,
                               kvdbDatabaseMessageText(database_, kMsgInvalid),
                               kvdbDatabaseMessageText(database_, kMsgCreated));
  } else if (KvDbHostAppServices* host = database_->hostServices()) {
    host->reportWarningText(text);
  }
}

void KvDbDxfLoader::readBlocksSection() {
  entitySection_ = true;
  ensureBlockTableForBlocks();
  KvDbDxfFiler& filer = *filer_;
  const KvDb::DwgVersion version = filer.dwgVersion();
  for (;;) {
    while (filer.nextGroupCode() != kCodeRecordName) {
    }
    const KvString value = upper(filer.readStringValue());
    if (isName(value, kEndSection.text)) return;
    if (!isName(value, kBlock.text)) continue;
    KvDbObjectId recordByName;
    KvDbHandle handle;
    if (version <= KvDb::kDwgAC1009) {
      const KvString name = peekBlockName();
      if (!database_->blockTableId().isNull() && !name.isEmpty())
        recordByName =
            blockTableOf(database_->blockTableId(), KvDb::openForReading)->fetchRecordId(name);
      // A Release 12 BLOCK names a handle only where the file gave its block begin one (a
      // Release 12 DWG file read through these records does): kept like any entity's.
      handle = readObjectHandle();
    } else {
      handle = readObjectHandle();
    }
    const KvSmartPtr<KvDbBlockBegin> begin = KvDbBlockBegin::createInstance();
    KvDbObjectId id = database_->getObjectIdByHandle(handle, true);
    if (id.stub()->objectField())
      id = database_->getObjectIdByHandle(kvdbNextHandle(database_), true);
    bindObject(database_, id, begin.get());
    if (!recordByName.isNull()) id.stub()->setOwner(recordByName);
    const KvDbObjectId outer = currentObjectId_;
    currentObjectId_ = id;
    KvResult result = eOk;
    try {
      result = begin->readDxf(filer);
    } catch (...) {
      currentObjectId_ = outer;
      throw;
    }
    currentObjectId_ = outer;
    if (result != eOk) kvThrowError(result);
    const KvDbObjectId recordId = id.stub()->owner();
    if (recordId.isNull()) kvThrowError(eBadDxfSequence);
    const KvSmartPtr<KvDbBlockTableRecord> record = blockRecordOf(recordId, KvDb::openForWriting);
    record->blockImpl()->blockBeginId_ = id;
    for (;;) {
      if (filer.nextGroupCode() != kCodeRecordName) kvThrowError(eInvalidGroupCode);
      const KvString item = upper(filer.readStringValue());
      if (isName(item, kEndBlock.text)) {
        const KvDbHandle endHandle = readObjectHandle();
        const KvSmartPtr<KvDbBlockEnd> end = KvDbBlockEnd::createInstance();
        KvDbObjectId endId = database_->getObjectIdByHandle(endHandle, true);
        if (endId.stub()->objectField())
          endId = database_->getObjectIdByHandle(kvdbNextHandle(database_), true);
        bindObject(database_, endId, end.get());
        currentObjectId_ = endId;
        try {
          result = end->readDxf(filer);
        } catch (...) {
          currentObjectId_ = outer;
          throw;
        }
        currentObjectId_ = outer;
        if (result != eOk) kvThrowError(result);
        endId.stub()->setOwner(recordId);
        record->blockImpl()->blockEndId_ = endId;
        break;
      }
      filer.pushBackItem();
      if (isName(item, kBlock.text) || isName(item, kEndSection.text) ||
          isName(item, kEndOfFile.text))
        break;
      const KvSmartPtr<KvDbObject> object = loadObject();
      if (const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get()))
        appendEntity(database_, auditInfo_, *record, *entity);
      else if (object)
        // A block holds entities only: a stray object is named and the block goes on.
        leaveOutStrayObject(*object, u"BLOCKS");
    }
  }
}
