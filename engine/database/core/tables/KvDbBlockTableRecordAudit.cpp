// The audit of a block table record and the block rules of its name check.
#include "KvAuditInfo.h"
#include "KvDbAuditText.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToFalse = 560;
constexpr int32_t kMsgSetToTrue = 561;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgUnErased = 568;
constexpr int32_t kMsgNotSortentsTable = 663;
constexpr int32_t kMsgRecordName = 665;
constexpr int32_t kMsgNameCharacters = 667;

const KvChar kSortentsKey[] = u"ACAD_SORTENTS";
const KvChar kSortentsClass[] = u"AcDbSortentsTable";

bool sameName(const KvString& a, const KvChar* b) { return kvdbCompareRecordNames(a, b) == 0; }

bool beginsWithIgnoringCase(const KvString& name, const KvChar* prefix) {
  const KvString p(prefix);
  return name.length() >= p.length() && sameName(name.substring(0, p.length()), prefix);
}

// Whether the object is a draw-order table. Until a module registers the class nothing can be
// told about it, and the entry is left alone: a reader of the file may still use it.
bool isSortentsTable(const KvDbObject* object) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr registered = classes ? classes->lookup(KvString(kSortentsClass)) : nullptr;
  if (!registered) return true;
  const KvRxClass* c = object->dynamicClass();
  return c && c->derivesFrom(static_cast<const KvRxClass*>(registered.get()));
}

struct MarkerTexts {
  uint16_t type;
  int32_t missing;
  int32_t erased;
  int32_t foreignOwner;
};

}  // namespace

void KvDbBlockTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::audit(self, info);
  const bool fixing = info.isFixing();
  KvDbAuditText recordText, invalid;
  int32_t errors = 0;
  auto report = [&](const KvString& value, const KvString& repair) {
    ++errors;
    info.printErrorText(recordText.get([&] { return kvdbObjectDescription(self); }), value,
                        invalid.get([&] { return kvdbMessageText(self, kMsgInvalid); }), repair);
  };
  auto writable = [&] {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
    self->requireOpenForWrite();
  };

  // The two markers.
  const MarkerTexts markers[] = {{KvDbBuiltinType::kBlockBegin, 657, 658, 659},
                                 {KvDbBuiltinType::kBlockEnd, 660, 661, 662}};
  for (const MarkerTexts& m : markers) {
    KvDbObjectId& slot = m.type == KvDbBuiltinType::kBlockBegin ? blockBeginId_ : blockEndId_;
    auto makeMarker = [&] {
      if (!database_ || id_.isNull()) return;
      writable();
      const KvRxObjectPtr created = kvdbCreateBuiltinInstance(m.type);
      slot = database_->addObject(static_cast<KvDbObject*>(created.get()), id_);
    };
    KvDbObjectPtr marker;
    if (!slot.isNull()) {
      try {
        if (slot.openCore(marker, KvDb::openForReading, true) != eOk) marker = nullptr;
      } catch (const KvError&) {
        marker = nullptr;
      }
    }
    if (!marker || !kvdbDerivesFromBuiltin(marker->dynamicClass(), m.type)) {
      marker = nullptr;
      report(kvdbMessageText(self, m.missing), kvdbMessageText(self, kMsgCreated));
      if (fixing) makeMarker();
    } else if (marker->isMarkedErased()) {
      report(kvdbMessageText(self, m.erased), kvdbMessageText(self, kMsgUnErased));
      if (fixing) {
        marker = nullptr;
        const KvDbObjectPtr again = slot.openOrThrow(KvDb::openForWriting, true);
        again->setErased(false);
        // Un-erased, it is still checked for its owner below.
        marker = again;
      }
    }
    if (marker && marker->ownerObjectId() != id_) {
      const KvString owner = marker->ownerObjectId().handleText();
      report(kvdbMessageText(self, m.foreignOwner, owner.c_str()),
             kvdbMessageText(self, kMsgCreated));
      // The marker stays with the record that owns it; this one gets its own.
      if (fixing) {
        marker = nullptr;
        makeMarker();
      }
    }
  }

  // The entity list: entries listed twice and classes a block may not hold.
  auditEntityList(dynamic_cast<KvDbAuditInfo*>(&info));

  // The attribute-definition flag follows the entities, silently.
  if (layoutId_.isNull() && fixing) {
    bool hasDefinitions = false;
    for (KvDbObjectId id = nextEntityId(KvDbObjectId()); !id.isNull() && !hasDefinitions;
         id = nextEntityId(id)) {
      if (id.objectErased()) continue;
      KvDbObjectPtr entity;
      if (id.openCore(entity, KvDb::openForReading) != eOk) continue;
      hasDefinitions =
          kvdbDerivesFromBuiltin(entity->dynamicClass(), KvDbBuiltinType::kAttributeDefinition);
    }
    const bool flagged = (flags_ & KvDbBlockFlags::kHasAttributeDefinitions) != 0;
    if (flagged != hasDefinitions) {
      writable();
      flags_ ^= KvDbBlockFlags::kHasAttributeDefinitions;
    }
  }

  // The draw-order entry of the extension dictionary.
  if (!extensionDictionary().isNull()) {
    KvDbObjectPtr object;
    if (extensionDictionary().openCore(object, KvDb::openForReading) == eOk) {
      const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
      const KvDbObjectId entry = dictionary ? dictionary->idFor(KvString(kSortentsKey))
                                            : KvDbObjectId();
      KvDbObjectPtr table;
      if (!entry.isNull() && entry.openCore(table, KvDb::openForReading, true) == eOk &&
          !isSortentsTable(table.get())) {
        const KvString handle = entry.handleText();
        report(kvdbMessageText(self, kMsgNotSortentsTable, handle.c_str()),
               kvdbMessageText(self, kMsgRemoved));
        if (fixing) {
          dictionary->upgradeToWrite();
          dictionary->removeId(entry);
        }
      }
    }
  }

  // The anonymous flag follows the full name.
  const KvString full = fetchName();
  const bool space = sameName(full, u"*Model_Space") || beginsWithIgnoringCase(full, u"*Paper_Space");
  const bool expected = !space && full.length() >= 2 && full[0] == u'*';
  if (expected != ((flags_ & KvDbBlockFlags::kAnonymous) != 0)) {
    const KvString shown = KvString(u"<Invalid Anonymous Flag>");
    report(kvdbMessageText(self, kMsgRecordName, shown.c_str(), full.c_str()),
           kvdbMessageText(self, expected ? kMsgSetToTrue : kMsgSetToFalse));
    if (fixing) {
      writable();
      flags_ ^= KvDbBlockFlags::kAnonymous;
    }
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

void KvDbBlockTableRecordImpl::auditName(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::auditName(self, info);
  const KvString stored = name_;
  if (stored.length() < 2 || stored[0] != u'*') return;
  KvString prefix;
  switch (stored[1]) {
    case u'M':
    case u'm':
      if (!sameName(stored, u"*Model_Space")) prefix = KvString(u"*N");
      break;
    case u'P':
    case u'p':
      if (!sameName(stored, u"*Paper_Space")) prefix = KvString(u"*N");
      break;
    default:
      if (stored.length() > 2 && stored[2] != u'|') prefix = stored.substring(0, 2);
      break;
  }
  if (prefix.isEmpty()) return;
  // The prefix alone would give every such block the same full name, and files would bind
  // references by name to the wrong one: the full name is numbered as renumbering does.
  KvString full;
  numberAnonymousName(prefix, full, nullptr, -1);
  info.addErrorsFound(1);
  info.printErrorText(kvdbObjectDescription(self), kvdbMessageText(self, kMsgNameCharacters),
                      kvdbMessageText(self, kMsgInvalid), full);
  if (!info.isFixing()) return;
  if (!self->isOpenForWrite()) self->upgradeToWrite();
  self->requireOpenForWrite();
  name_ = prefix;
  fullName_ = full;
  statusWord_ &= uint16_t(~KvDbBlockStatus::kNameNotNormal);
  markOwnerUnsorted();
  info.addErrorsFixed(1);
}
