// The audit of the block table: its listed records and its two space records.
#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbMessageText.h"
#include "KvError.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgDuplicateSpaceEntry = 664;
constexpr int32_t kMsgRecordName = 665;
constexpr int32_t kMsgRecordMissing = 748;

KvDbBlockTableRecordPtr openBlock(KvDbObjectId id, KvDb::OpenMode mode) {
  KvDbObjectPtr object;
  if (id.isNull()) return nullptr;
  try {
    if (id.openCore(object, mode) != eOk) return nullptr;
  } catch (const KvError&) {
    return nullptr;
  }
  return KvDbBlockTableRecord::query(object.get());
}

}  // namespace

void KvDbBlockTableImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  // The symbol table audit reports and drops entries of other classes and entries listed twice.
  KvDbBuiltinTableImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const KvString tableText = kvdbObjectDescription(self);
  const KvString invalid = kvdbMessageText(self, kMsgInvalid);
  int32_t errors = 0;

  for (size_t i = 0; i < items_.size(); ++i) {
    const KvDbObjectId id = items_[i];
    if (id.isNull() || id.objectErased()) continue;
    if (id == modelSpaceId_ || id == paperSpaceId_) {
      ++errors;
      const KvString name(id == modelSpaceId_ ? u"*Model_Space" : u"*Paper_Space");
      info.printErrorText(tableText,
                          kvdbMessageText(self, kMsgDuplicateSpaceEntry, name.c_str()), invalid,
                          kvdbMessageText(self, kMsgRemoved));
      if (fixing) dropItem(int32_t(i));
      continue;
    }
    if (!fixing) continue;
    // Anonymous records take their numbers from their places, so that no two share a name.
    const KvDbBlockTableRecordPtr record = openBlock(id, KvDb::openForReading);
    if (!record) continue;
    KvDbBlockTableRecordImpl* r = record->blockImpl();
    if (r->name_.isEmpty() || r->name_[0] != u'*') continue;
    KvString numbered;
    r->numberAnonymousName(r->name_, numbered, this, int32_t(i));
    if (numbered.compareCodeUnits(r->fullName_) == 0 &&
        !(r->statusWord_ & KvDbBlockStatus::kNameNotNormal))
      continue;
    record->upgradeToWrite();
    record->renumberAnonymousName(int32_t(i));
    sorted_ = false;
  }

  // The space records. A drawing read from Release 12 or older calls them by that version's
  // names until its conversion after loading has run; reports and repairs use today's names.
  const bool oldNames = database_ && database_->fileVersion() <= KvDb::kDwgAC1009;
  const struct {
    KvDbObjectId* slot;
    const KvChar* name;
    const KvChar* oldName;
  } spaces[] = {{&modelSpaceId_, u"*Model_Space", u"$MODEL_SPACE"},
                {&paperSpaceId_, u"*Paper_Space", u"$PAPER_SPACE"}};
  for (const auto& s : spaces) {
    const KvString name(s.name);
    // An object of another class in the slot is treated as missing: throwing here would make
    // the audit give up on the whole table.
    if (const KvDbBlockTableRecordPtr record = openBlock(*s.slot, KvDb::openForReading)) {
      const KvString current = record->blockImpl()->fetchName();
      const bool expected = kvdbCompareRecordNames(current, name) == 0 ||
                            (oldNames && kvdbCompareRecordNames(current, s.oldName) == 0);
      if (expected) continue;
      ++errors;
      info.printErrorText(tableText,
                          kvdbMessageText(self, kMsgRecordName, name.c_str(), current.c_str()),
                          invalid, kvdbMessageText(self, kMsgRepaired));
      if (!fixing) continue;
      record->upgradeToWrite();
      record->requireOpenForWrite();
      record->blockImpl()->name_ = name;
      record->blockImpl()->fullName_ = name;
      record->blockImpl()->flags_ &= uint8_t(~KvDbBlockFlags::kAnonymous);
      continue;
    }
    ++errors;
    info.printErrorText(tableText, kvdbMessageText(self, kMsgRecordMissing, name.c_str()), invalid,
                        kvdbMessageText(self, kMsgCreated));
    if (!fixing || !database_) continue;
    // Owned by the table, as every record: without an owner the record would be filed as an
    // orphan.
    const KvDbBlockTableRecordPtr made = KvDbBlockTableRecord::createInstance();
    made->putName(name);
    self->requireOpenForWrite();
    *s.slot = database_->addObject(made.get(), id_);
    if (s.slot == &modelSpaceId_) database_->databaseImpl()->header_.ids.modelSpaceBlock = *s.slot;
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}
