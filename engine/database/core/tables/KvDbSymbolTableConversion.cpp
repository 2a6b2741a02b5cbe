// Record names across file versions: R14 and older files hold short upper-case names.
#include "KvCodePageTable.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSymbolNameCursor.h"
#include "KvTextConversion.h"

using namespace KvDbRecordFlags;

namespace {

const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kExtNamesMarker[] = u"EXTNAMES";
// The xrecord's default duplicate-record cloning mode.
constexpr int32_t kRoundTripMergeStyle = 1;

KvCodePage codePageFor(const KvDbDatabase* database) {
  return database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvrxSystemCodePage();
}

bool isMarked(KvDbObjectId id) {
  return !id.isNull() && id.stub()->hasFlag(KvDbRecordMarks::kLongXrefNames);
}

// The name an R14 file can hold, before the old character set is applied.
KvString shortName(const KvDbSymbolTableRecordImpl* r) {
  const KvString& name = r->name_;
  const int32_t bar = name.indexOf(u'|');
  if (bar <= 0) return name.firstChars(isMarked(r->id_) ? 4 : 26);
  if (bar <= 4) return name.firstChars(31);
  KvString prefix;
  KvDbObjectPtr block;
  const KvRxClass* blockClass = kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord);
  if (!r->xrefBlockId_.isNull() && r->xrefBlockId_.openCore(block, KvDb::openForReading) == eOk &&
      blockClass && block->dynamicClass() && block->dynamicClass()->derivesFrom(blockClass))
    prefix = KvDbSymbolTableRecordImpl::of(block.get())
                 ->fetchName()
                 .firstChars(isMarked(r->xrefBlockId_) ? 4 : 26);
  else
    prefix = name.firstChars(4);
  int32_t keep = 30 - prefix.length();
  if (keep > 26) keep = 26;
  if (keep < 0) keep = 0;
  return prefix + u"|" + name.substring(bar + 1).firstChars(keep);
}

KvString upperCase(KvString text) {
  text.toUpper();
  return text;
}

// A Release 12 DWG table record holds its name in a fixed field of 32 bytes of the drawing's code
// page, the last one its end: 26 characters of a double-byte code page take more.
constexpr int32_t kRelease12NameBytes = 31;

int32_t bytesOf(KvChar c, KvCodePage codePage) {
  uint16_t code = 0;
  if (c < 0x80 || kvrxWideCharToMultiByteCode(c, codePage, code, false) != eOk) return 1;
  return code > 0xFF ? 2 : 1;
}

int32_t bytesOf(const KvString& name, KvCodePage codePage) {
  int32_t bytes = 0;
  for (int32_t i = 0; i < name.length(); ++i)
    bytes += bytesOf(name.charAt(i), codePage);
  return bytes;
}

// The name's first whole characters that the field holds.
KvString fittingRelease12Field(const KvString& name, KvCodePage codePage) {
  int32_t bytes = 0;
  int32_t n = 0;
  for (; n < name.length(); ++n) {
    bytes += bytesOf(name.charAt(n), codePage);
    if (bytes > kRelease12NameBytes) break;
  }
  return n == name.length() ? name : name.firstChars(n);
}

// Puts the round-trip entry (102 "EXTNAMES", 1 short, 2 full) in front of what the record's
// round-trip xrecord holds.
void storeRoundTrip(KvDbObject* self, KvDbDatabase* database, const KvString& shortForm,
                    const KvString& fullName) {
  // A recovered file may hold another class under the key: the save keeps the short name alone
  // rather than fail, and the audit removes the entry.
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle);
  if (!xrecord) return;
  KvResBufPtr head = KvResBuf::createWithString(102, kExtNamesMarker);
  KvResBufPtr one = KvResBuf::createWithString(1, shortForm);
  KvResBufPtr two = KvResBuf::createWithString(2, fullName);
  head->linkNext(one.get());
  one->linkNext(two.get());
  if (KvResBufPtr rest = xrecord->dataChain(database)) two->linkNext(rest.get());
  xrecord->storeResBufChain(head.get(), database);
}

// Takes the round-trip entry out of the record's xrecord and gives the full name back when the
// record still has the short one. A damaged entry drops the rest of the chain.
void restoreRoundTrip(KvDbObject* self, KvDbSymbolTableRecordImpl* r) {
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return;
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(
      dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get());
  if (!xrecord) return;
  KvDbDatabase* database = r->database_;
  KvResBufPtr head = xrecord->dataChain(database);
  KvResBufPtr before;
  KvResBufPtr marker = head;
  // The chain is a finite list made here; its length bounds the walk.
  while (marker &&
         !(marker->groupCode() == 102 && marker->stringValue() == KvString(kExtNamesMarker))) {
    before = marker;
    marker = marker->nextInChain();
  }
  if (!marker) return;
  KvResBufPtr after;
  try {
    const KvResBufPtr one = marker->nextInChain();
    const KvResBufPtr two = one ? one->nextInChain() : KvResBufPtr();
    if (!one || one->groupCode() != 1 || !two || two->groupCode() != 2)
      throw KvError_InvalidResBuf();
    after = two->nextInChain();
    if (r->name_ == one->stringValue()) {
      const KvRxClass* blockClass = kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord);
      if (blockClass && self->dynamicClass() && self->dynamicClass()->derivesFrom(blockClass))
        static_cast<KvDbSymbolTableRecord*>(self)->putName(two->stringValue());
      else
        r->assignName(two->stringValue());
      r->markOwnerUnsorted();
    }
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidResBuf) throw;
    after = nullptr;
  }
  if (before)
    before->linkNext(after.get());
  else
    head = after;
  if (head) {
    xrecord->storeResBufChain(head.get(), database);
  } else {
    xrecord->setErased(true);
    dictionary->removeKey(KvString(kRoundTripKey));
  }
}

}  // namespace

KvString kvdbSaveRecordName(const KvDbDatabase* database, const KvString& name) {
  if (!database) return name;
  const KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (db->tablesConvertedFor_ == KvDb::DwgVersion(0) || name.indexOf(u'|') > 0) return name;
  // As the record's own save step shortens a name of an unmarked record without a bar.
  KvSymbolNameCursor cursor(name.firstChars(26), codePageFor(database));
  return cursor.toR12Name();
}

void kvdbConvertLateRecord(KvDbSymbolTableRecord* record) {
  KvDbDatabase* database = record ? record->owningDatabase() : nullptr;
  if (!database) return;
  const KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (db->tablesConvertedFor_ == KvDb::DwgVersion(0)) return;
  KvDbObjectImpl::of(record)->downgradeForSave(record, db->tablesConvertedFileType_,
                                                db->tablesConvertedFor_);
}

void kvdbCollectLongXrefNames(const KvDbSymbolTable* table, std::vector<KvDbObjectId>& blocks) {
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (!record) continue;
    const KvDbSymbolTableRecordImpl* r = record->recordImpl();
    if (!(r->flags_ & kXrefDependent) || r->name_.length() < 32 || r->xrefBlockId_.isNull() ||
        isMarked(r->xrefBlockId_))
      continue;
    r->xrefBlockId_.stub()->setFlags(KvDbRecordMarks::kLongXrefNames);
    blocks.push_back(r->xrefBlockId_);
  }
}

void KvDbSymbolTableRecordImpl::downgradeForSave(KvDbObject* object, int32_t format,
                                                 KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(object, format, version);
  if (version > KvDb::kDwgAC1014) return;
  auto* self = static_cast<KvDbSymbolTableRecord*>(object);
  KvDbDatabase* database = database_;
  const KvCodePage codePage = codePageFor(database);
  KvSymbolNameCursor cursor(shortName(this), codePage);
  KvString converted = cursor.toR12Name();
  const bool fixedField = format == kFileTypeDwg && version <= KvDb::kDwgAC1009;
  KvString base = fixedField ? fittingRelease12Field(converted, codePage) : converted;
  converted = base;
  if (converted != upperCase(name_)) kvdbMakeUniqueRecordName(self, converted, codePage);
  // A suffix that made the name unique may have outgrown the field: the base gives way.
  while (fixedField && bytesOf(converted, codePage) > kRelease12NameBytes && base.length() > 1) {
    base = base.firstChars(base.length() - 1);
    converted = base;
    kvdbMakeUniqueRecordName(self, converted, codePage);
  }
  if (converted == name_) return;
  const KvString before = name_;
  try {
    self->putName(converted);
  } catch (const KvError& e) {
    if (e.resultCode() != eDuplicateRecordName) throw;
    kvdbMakeUniqueRecordName(self, converted, codePage);
    self->putName(converted);
  }
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (format == kFileTypeDwg && version > KvDb::kDwgAC1009 && host && host->fetchSAVEROUNDTRIP())
    storeRoundTrip(self, database, name_, before);
}

void KvDbSymbolTableRecordImpl::upgradeAfterLoad(KvDbObject* object, int32_t format,
                                                 KvDb::DwgVersion version) {
  auto* self = static_cast<KvDbSymbolTableRecord*>(object);
  const KvString decoded = kvrxDecodeCharEscapes(name_);
  if (decoded != name_) {
    name_ = decoded;
    markOwnerUnsorted();
  }
  if (flags_ & kXrefDependent) {
    flags_ &= uint8_t(~kXrefResolved);
    const bool named = name_.indexOf(u'|') > 0;
    if (!xrefBlockId_.isNull() || named) {
      if (database_ && !database_->databaseImpl()->header_.vars.VISRETAIN) {
        self->setErased(true);
        return;
      }
    } else {
      flags_ &= uint8_t(~kXrefDependent);
    }
  }
  KvDbObjectImpl::upgradeAfterLoad(object, format, version);
  restoreRoundTrip(self, this);
  self->dropEmptyExtensionDictionary();
}

void KvDbSymbolTableImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                           KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  const auto* table = static_cast<const KvDbSymbolTable*>(self);
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord(KvDb::openForWriting);
    if (!record || KvDbObjectImpl::of(record.get())->database_ != database_) continue;
    KvDbObjectImpl::of(record.get())->downgradeForSave(record.get(), format, version);
    record->downgradeToRead();
  }
}

void KvDbSymbolTableImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                           KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  // During a file load the loader converts each object itself.
  if (database_ && database_->filerController()) return;
  const auto* table = static_cast<const KvDbSymbolTable*>(self);
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord(KvDb::openForWriting);
    if (record) record->upgradeOnce(format, version);
  }
}
