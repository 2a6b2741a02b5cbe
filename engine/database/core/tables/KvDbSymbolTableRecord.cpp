#include "KvDbSymbolTableRecord.h"

#include <algorithm>
#include <iterator>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbKeyOrder.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbWorkerReadScope.h"
#include "KvError.h"
#include "KvSymbolNameCursor.h"
#include "KvTextConversion.h"

using namespace KvDbRecordFlags;

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToText = 553;

KvRxClass* gRecordClass = nullptr;

struct CharRange {
  KvChar first;
  KvChar last;
};

// The characters a record name may hold besides inner blanks and vertical bars. Among printable
// ASCII this leaves out " * , / : ; < = > ? \ and the grave accent.
constexpr CharRange kNameChars[] = {
    {0x0021, 0x0021}, {0x0023, 0x0029}, {0x002B, 0x002B}, {0x002D, 0x002E}, {0x0030, 0x0039},
    {0x0040, 0x005B}, {0x005D, 0x005F}, {0x0061, 0x007B}, {0x007D, 0x007E}, {0x00A0, 0x05FF},
    {0x0604, 0x06DC}, {0x06DE, 0x070E}, {0x0710, 0x17B3}, {0x17B6, 0x200A}, {0x2010, 0x2029},
    {0x202F, 0x205F}, {0x2065, 0x2069}, {0x2070, 0x2070}, {0x2072, 0x207E}, {0x2080, 0x208F},
    {0x2095, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114}, {0x2116, 0x2118},
    {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E},
    {0x213A, 0x213B}, {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x217F}, {0x2189, 0x2BFF},
    {0x2C2F, 0x2C2F}, {0x2C5F, 0x2C5F}, {0x2C70, 0x2C70}, {0x2C7E, 0x2C7F}, {0x2CE5, 0x2CFF},
    {0x2D26, 0x2D2F}, {0x2D66, 0x2D6E}, {0x2D70, 0x2D7F}, {0x2D97, 0x2D9F}, {0x2DA7, 0x2DA7},
    {0x2DAF, 0x2DAF}, {0x2DB7, 0x2DB7}, {0x2DBF, 0x2DBF}, {0x2DC7, 0x2DC7}, {0x2DCF, 0x2DCF},
    {0x2DD7, 0x2DD7}, {0x2DDF, 0xD7FF}, {0xE000, 0xFEFE}, {0xFF00, 0xFFF8}, {0xFFFC, 0xFFFF},
};
static_assert(std::size(kNameChars) == 55);

bool isNameChar(KvChar c) {
  const auto* end = std::end(kNameChars);
  const auto* at = std::upper_bound(std::begin(kNameChars), end, c,
                                    [](KvChar v, const CharRange& r) { return v < r.first; });
  return at != std::begin(kNameChars) && c <= (at - 1)->last;
}

}  // namespace

// --- names --------------------------------------------------------------------------------------

int kvdbCompareRecordNames(const KvString& a, const KvString& b) { return kvdbCompareKeys(a, b); }

bool kvdbIsByLayerName(const KvString& name) {
  return kvdbCompareRecordNames(name, KvString(u"ByLayer")) == 0;
}

bool kvdbIsByBlockName(const KvString& name) {
  return kvdbCompareRecordNames(name, KvString(u"ByBlock")) == 0;
}

KvDbNameSuffix::KvDbNameSuffix() : first_(kMaxDigits - 1) {
  std::fill(std::begin(digits_), std::end(digits_), KvChar(u'0'));
}

void KvDbNameSuffix::increment() {
  for (int32_t i = kMaxDigits - 1;; --i) {
    if (i < 0) throw KvError(eOutOfRange);
    if (i < first_) {
      // A carry past the first visible digit shows one more digit, starting at 0.
      first_ = i;
      digits_[i] = u'0';
      return;
    }
    KvChar& d = digits_[i];
    if (d == u'Z') {
      d = u'0';
      continue;
    }
    d = d == u'9' ? KvChar(u'A') : KvChar(d + 1);
    return;
  }
}

KvString KvDbNameSuffix::text() const {
  return KvString(std::u16string_view(digits_ + first_, size_t(kMaxDigits - first_)));
}

void kvdbMakeUniqueRecordName(const KvDbSymbolTableRecord* record, KvString& name, KvCodePage) {
  const KvDbObjectPtr owner = record->ownerObjectId().openOrThrow();
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(owner.get());
  if (!table)
    throw KvError_NotThatKindOfClass(owner->dynamicClass(), KvDbSymbolTable::staticClass());
  KvString candidate = name;
  KvDbNameSuffix suffix;
  while (table->containsName(candidate)) {
    const KvString s = suffix.text();
    suffix.increment();
    if (name.length() + s.length() >= 26) {
      const int32_t keep = name.length() > s.length() ? name.length() - s.length() : 0;
      candidate = name.substring(0, keep) + s;
    } else {
      candidate = name + s;
    }
  }
  name = candidate;
}

// --- implementation -----------------------------------------------------------------------------

KvDbSymbolTableRecordImpl* KvDbSymbolTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbSymbolTableRecordImpl*>(KvDbObjectImpl::of(record));
}

int32_t KvDbSymbolTableRecordImpl::findInvalidNameChar(const KvString& name,
                                                       bool allowAsterisk) const {
  if (name.length() > KvSymbolNameCursor::kMaxLength) throw KvError(eInvalidInput);
  const int32_t n = name.length();
  for (int32_t i = 0; i < n; ++i) {
    const KvChar c = name.charAt(i);
    if (i == 0 && c == u'*') {
      if (allowAsterisk && n > 1) continue;
      return 0;
    }
    if (c == u' ' || c == u'|') {
      if (i == 0 || i == n - 1) return i;
      continue;
    }
    if (!isNameChar(c)) return i;
  }
  return -1;
}

void KvDbSymbolTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  // The table's audit checks every name; a record audited on its own checks at least that it
  // has one.
  if (fetchName().isEmpty()) auditName(self, info);
  if (name_.length() < 2 || name_.charAt(0) != u'*' || keepsHiddenName() ||
      self->isKindOf(KvDbBlockTableRecord::staticClass()) ||
      self->isKindOf(KvDbViewportTableRecord::staticClass()))
    return;
  KvDbObjectPtr owner;
  const KvDbSymbolTablePtr table = ownerId().openCore(owner, KvDb::openForReading, true) == eOk
                                       ? KvDbSymbolTable::query(owner.get())
                                       : KvDbSymbolTablePtr();
  int32_t stars = 0;
  while (stars < name_.length() && name_.charAt(stars) == u'*')
    ++stars;
  const KvString base = stars < name_.length() ? name_.substring(stars) : KvString(u"UNNAMED");
  KvString renamed = base;
  for (int32_t n = 1; table && !table->fetchRecordId(renamed, true).isNull(); ++n) {
    KvString suffix;
    suffix.setFormatted(u"_%d", int(n));
    renamed = base + suffix;
  }
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  auto text = [host](int32_t id, auto... args) {
    return host ? host->formatMessageText(id, args...) : KvString();
  };
  info.addErrorsFound(1);
  info.printError(self, name_, text(kMsgInvalid), text(kMsgSetToText, renamed.c_str()));
  if (!info.isFixing()) return;
  putName(static_cast<KvDbSymbolTableRecord*>(self), renamed);
  info.addErrorsFixed(1);
}

void KvDbSymbolTableRecordImpl::putName(KvDbSymbolTableRecord*, const KvString& name) {
  if (name == name_) return;
  KvDbDatabaseImpl* db = database_ ? database_->databaseImpl() : nullptr;
  if (id_.isNull() || (db && (db->flags_ & KvDbUndoFlags::kApplyingUndo))) {
    name_ = name;
    return;
  }
  if (name.isEmpty()) throw KvError(eEmptyRecordName);
  KvDbObjectPtr owner;
  if (ownerId().openCore(owner, KvDb::openForWriting, true) != eOk) {
    name_ = name;
    return;
  }
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(owner.get());
  if (!table) {
    name_ = name;
    return;
  }
  table->requireOpenForWrite();
  KvDbSymbolTableImpl* t = table->tableImpl();
  const KvResult result = t->renameItem(name_, name, id_);
  switch (result) {
    case eOk:
    case eKeyNotFound:
      assignName(name);
      break;
    case eDuplicateRecordName:
      throw KvError_DuplicateRecordName(table->fetchRecordId(name));
    default:
      throw KvError(result);
  }
}

// The caller holds the record open for write: the implementation cannot ask its object.
void KvDbSymbolTableRecordImpl::putXrefBlockId(KvDbObjectId blockId) {
  xrefBlockId_ = blockId;
  if (blockId.isNull())
    flags_ &= uint8_t(~kXrefDependent);
  else
    flags_ |= kXrefDependent;
}

bool KvDbSymbolTableRecordImpl::composeXrefName(int32_t contextKind, int32_t mode,
                                                const KvString& baseName, int32_t number,
                                                const KvString& xrefName) {
  if (mode == 3 && contextKind == 4) {
    name_ = xrefName + u"|" + baseName;
    // A block lent to a host is listed there under its full name, which must carry the prefix.
    assignName(name_);
  } else if (mode == 5) {
    KvString name = name_;
    // A bound name is xref$number$base: everything through its second "$" goes, whether or not
    // the name starts with the first.
    const int32_t first = name.indexOf(u'$');
    const int32_t second = first >= 0 ? name.indexOf(u'$', first + 1) : -1;
    if (second >= 1) name = name.substring(second + 1);
    const int32_t bar = name.indexOf(u'|', 1);
    if (bar >= 1) name = name.substring(bar + 1);
    name_ = name;
  } else {
    KvString middle;
    middle.setFormatted(u"$%d$", number);
    name_ = xrefName + middle + baseName;
  }
  return true;
}

void KvDbSymbolTableRecordImpl::resolveXrefBlockFromName(const KvDbSymbolTable* blockTable) {
  const int32_t bar = name_.indexOf(u'|');
  if (bar <= 0 || !blockTable) return;
  xrefBlockId_ = blockTable->fetchRecordId(name_.substring(0, bar));
}

void KvDbSymbolTableRecordImpl::markOwnerUnsorted() const { markTableUnsorted(nullptr); }

void KvDbSymbolTableRecordImpl::markTableUnsorted(const KvDbObject* of) const {
  // The table is another object: a worker thread of a load may not even look at its stub, which
  // the thread reading the table may be changing at that moment. The record goes back to the
  // main thread.
  if (KvDbWorkerReadScope::current()) kvdbRequireSharedState();
  KvDbStub* owner = (of ? KvDbObjectImpl::of(of)->ownerId() : ownerId()).stub();
  KvDbObject* table = owner ? owner->object() : nullptr;
  if (table && KvDbSymbolTable::query(table)) KvDbSymbolTableImpl::of(table)->sorted_ = false;
}

void KvDbSymbolTableRecord::beforeHandOver(KvDbObject* other) {
  KvDbObject::beforeHandOver(other);
  if (other) static_cast<const KvDbSymbolTableRecordImpl*>(impl())->markTableUnsorted(other);
}

bool KvDbSymbolTableRecordImpl::filesXDataFor(KvDb::DwgVersion version) const {
  return KvDbObjectImpl::filesXDataFor(version) && version > KvDb::kDwgAC1009;
}

bool KvDbSymbolTableRecordImpl::mayEraseForever() const {
  markOwnerUnsorted();
  return true;
}

// --- runtime class ------------------------------------------------------------------------------

KvRxClass* KvDbSymbolTableRecord::staticClass() { return gRecordClass; }

KvSmartPtr<KvDbSymbolTableRecord> KvDbSymbolTableRecord::require(const KvDbObject* object) {
  KvSmartPtr<KvDbSymbolTableRecord> record = query(object);
  if (!record) throw KvError_NotThatKindOfClass(object->dynamicClass(), staticClass());
  return record;
}

void KvDbSymbolTableRecord::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbSymbolTableRecord");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbSymbolTableRecord::createInstance;
  d.dxfClassName = KvString(u"SYMBOL_TABLE_RECORD");
  d.applicationName = KvString(u"AutoCAD 2000");
  d.customFlags = 384;
  kvrxRegisterClassInto(gRecordClass, d);
}

void KvDbSymbolTableRecord::unregisterClass() { kvrxUnregisterClassFrom(gRecordClass); }

KvRxClass* KvDbSymbolTableRecord::dynamicClass() const { return gRecordClass; }

KvRxObject* KvDbSymbolTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gRecordClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbSymbolTableRecord::createInstance() {
  return KvRxObjectPtr(new KvDbSymbolTableRecord(), kvAdopt);
}

KvDbSymbolTableRecord::KvDbSymbolTableRecord() : KvDbObject(new KvDbSymbolTableRecordImpl()) {}

KvDbSymbolTableRecord::KvDbSymbolTableRecord(KvDbSymbolTableRecordImpl* impl) : KvDbObject(impl) {}

KvDbSymbolTableRecordImpl* KvDbSymbolTableRecord::recordImpl() const {
  return static_cast<KvDbSymbolTableRecordImpl*>(impl());
}

// --- interface ----------------------------------------------------------------------------------

KvString KvDbSymbolTableRecord::fetchName() const {
  requireOpenForRead();
  return recordImpl()->fetchName();
}

void KvDbSymbolTableRecord::putName(const KvString& name) {
  requireOpenForWrite();
  const KvString decoded = name.isEmpty() ? name : kvrxDecodeCharEscapes(name);
  KvDbSymbolTableRecordImpl* r = recordImpl();
  if (r->findInvalidNameChar(decoded, false) >= 0) throw KvError(eInvalidSymbolTableName);
  r->putName(this, decoded);
}

bool KvDbSymbolTableRecord::isDependent() const {
  requireOpenForRead();
  return (recordImpl()->flags_ & kXrefDependent) != 0;
}

bool KvDbSymbolTableRecord::isResolved() const {
  requireOpenForRead();
  return (recordImpl()->flags_ & kXrefResolved) != 0;
}

KvResult KvDbSymbolTableRecord::eraseHook(bool erasing) {
  // An undo puts back a state the table held before: a record of the same name that the undone
  // change made live goes again in the same replay, and refusing the unerase would leave the
  // record erased for good.
  if (erasing || isBeingUndone()) return eOk;
  KvDbObjectPtr owner;
  if (ownerObjectId().openCore(owner, KvDb::openForReading, true) != eOk) return eOk;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(owner.get());
  if (!table) return eOk;
  if (table->tableImpl()->needsUniqueName(this) && table->containsName(recordImpl()->name_))
    return eDuplicateRecordName;
  return eOk;
}
