// The ENTITIES section: the entities of model space and paper space, and the spaces themselves
// when the file does not bring them.
#include "KvDbDxfLoader.h"

#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvRaise.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

namespace {

// The group codes an ENTITIES section may carry between entities without harm.
bool isStrayEntityGroup(int code) {
  switch (code) {
    case 5:
    case 6:
    case 8:
    case 38:
    case 39:
    case 48:
    case 60:
    case 62:
    case 67:
    case 284:
    case 347:
    case 348:
    case 370:
    case 390:
    case 410:
    case 420:
    case 430:
      return true;
    default:
      return false;
  }
}

}  // namespace

void KvDbDxfLoader::ensureSpaces() {
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  // The block table read from the file holds the spaces in its slots.
  if (!database_->blockTableId().isNull()) {
    const KvSmartPtr<KvDbBlockTable> table =
        blockTableOf(database_->blockTableId(), KvDb::openForReading);
    if (ids.modelSpaceBlock.isNull()) ids.modelSpaceBlock = table->modelSpaceIdRef();
    if (ids.paperSpaceBlock.isNull()) ids.paperSpaceBlock = table->paperSpaceIdRef();
  }
  const KvDbObjectId ms = database_->modelSpaceBlockId();
  const KvDbObjectId ps = database_->paperSpaceBlockId();
  if (!ms.isNull() && !ps.isNull()) return;
  KvSmartPtr<KvDbBlockTable> table;
  if (database_->blockTableId().isNull()) {
    table = KvDbBlockTable::createInstance();
    ids.blockTable = database_->addObject(table.get());
  } else {
    table = blockTableOf(database_->blockTableId(), KvDb::openForWriting);
  }
  const bool release12 = database_->fileVersion() <= KvDb::kDwgAC1009;
  auto makeSpace = [&](const char16_t* r12Name, const char16_t* name) {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    // Both names: a block record keeps the name it is found by and the one it files.
    record->putName(KvString(release12 ? r12Name : name));
    return table->addRecord(record.get());
  };
  if (ms.isNull()) ids.modelSpaceBlock = makeSpace(u"$MODEL_SPACE", u"*Model_Space");
  if (ps.isNull()) ids.paperSpaceBlock = makeSpace(u"$PAPER_SPACE", u"*Paper_Space");
}

void KvDbDxfLoader::leaveOutStrayObject(KvDbObject& object, const KvChar* section) {
  const KvString text = kvdbObjectDescription(&object) + KvString(u" in the ") + section +
                        KvString(u" section is no entity: left out");
  if (auditInfo_) {
    auditInfo_->addErrorsFound(1);
    auditInfo_->addErrorsFixed(1);
    auditInfo_->printErrorText(kvdbObjectDescription(&object), text,
                               kvdbDatabaseMessageText(database_, kMsgInvalid),
                               KvString(u"Left out"));
  } else if (KvDbHostAppServices* host = database_->hostServices()) {
    host->reportWarningText(text);
  }
  if (!object.id().isNull() && !object.id().objectErased()) {
    if (!object.isOpenForWrite()) object.upgradeToWrite();
    object.setErased(true);
  }
}

void KvDbDxfLoader::readEntitiesSection() {
  entitySection_ = true;
  KvDbDxfFiler& filer = *filer_;
  ensureSpaces();
  const KvDbObjectId ms = database_->modelSpaceBlockId();
  const KvDbObjectId ps = database_->paperSpaceBlockId();
  const KvSmartPtr<KvDbBlockTableRecord> model = blockRecordOf(ms, KvDb::openForWriting);
  const KvSmartPtr<KvDbBlockTableRecord> paper = blockRecordOf(ps, KvDb::openForWriting);
  // Each INSERT notes itself in its block's record. Held open for the section, a record is
  // opened and closed (with its notifications) once, not once for every INSERT of its block.
  std::vector<KvSmartPtr<KvDbObject>> blocks;
  for (KvSmartPtr<KvDbSymbolTableIterator> it =
           blockTableOf(database_->blockTableId(), KvDb::openForReading)->newIterator();
       !it->done(); it->step()) {
    const KvDbObjectId record = it->recordId();
    if (record.isNull() || record == ms || record == ps) continue;
    if (KvSmartPtr<KvDbObject> open = record.open(KvDb::openForWriting))
      blocks.push_back(std::move(open));
  }
  for (;;) {
    const int code = filer.nextGroupCode();
    if (code != kCodeRecordName) {
      if (!isStrayEntityGroup(code)) kvThrowError(eInvalidGroupCode);
      continue;
    }
    const KvString name = readRecordName();
    if (isEndSection(name)) return;
    const KvSmartPtr<KvDbObject> object = loadNamedObject(name);
    if (!object) continue;
    // A view while the object is held: every record passes, and a class test takes no reference.
    KvDbEntity* const entity = object->isKindOf(KvDbEntity::staticClass())
                                   ? static_cast<KvDbEntity*>(object.get())
                                   : nullptr;
    if (!entity) {
      // A damaged type name or a stray object among the entities: left out and named, and the
      // section goes on.
      leaveOutStrayObject(*object, u"ENTITIES");
      continue;
    }
    while (filer.nextGroupCode() != kCodeRecordName) {
    }
    filer.pushBackItem();
    const KvDbObjectId id = KvDbObjectImpl::of(entity)->id_;
    const KvDbObjectId owner = id.stub()->owner();
    KvDbBlockTableRecord* target = owner == ps ? paper.get() : model.get();
    if (owner != ms && owner != ps) {
      if (auditInfo_) {
        const KvString ownerHandle = owner.handleText();
        const KvString modelHandle = ms.handleText();
        auditInfo_->addErrorsFound(1);
        auditInfo_->addErrorsFixed(1);
        auditInfo_->printError(entity,
                               kvdbDatabaseMessageText(database_, kMsgOwnerId, ownerHandle.c_str()),
                               kvdbDatabaseMessageText(database_, kMsgInvalid),
                               kvdbDatabaseMessageText(database_, kMsgSetTo, modelHandle.c_str()));
      } else if (KvDbHostAppServices* host = database_->hostServices()) {
        host->reportWarningText(
            KvError_WithId(eInvalidOwnerObject, id, entity->dynamicClass()->className())
                .description());
      }
    }
    appendEntity(database_, auditInfo_, *target, *entity);
  }
}
