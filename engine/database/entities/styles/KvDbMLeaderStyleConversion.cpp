// What a multileader style does around its life in a database: the conversions for older file
// versions and back, its audit, and the database's current style.
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbIOModule.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderStyleFormat.h"
#include "KvDbMTextImpl.h"
#include "KvDbMessageText.h"
#include "KvDbObjectId.h"
#include "KvDbOpensAs.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

using namespace KvDbMLeaderStyleFormat;

// Message table entries of the audit reports.
constexpr int32_t kMsgDictionary = 503;      // "%ls Dictionary"
constexpr int32_t kMsgNotIntRange = 541;     // "Not %d..%d"
constexpr int32_t kMsgInvalid = 546;         // "Invalid"
constexpr int32_t kMsgSetToInt = 552;        // "Set to %d"
constexpr int32_t kMsgSetToDefault = 563;    // "Set to Default"
constexpr int32_t kMsgRepaired = 567;        // "Repaired"
constexpr int32_t kMsgColorIndex = 570;      // "Color index %d"
constexpr int32_t kMsgColorMethod = 571;     // "Color method %d"
constexpr int32_t kMsgNotValidIndex = 572;   // "Not 1..255, ByBlock, or ByLayer"
constexpr int32_t kMsgNotValidMethod = 574;  // "Not ByLayer, ByBlock, ... or ByACI"
constexpr int32_t kMsgSetToByLayer = 597;    // "Set to ByLayer"
constexpr int32_t kMsgSegments = 627;        // "Segments amount %d"
constexpr int32_t kMsgTextStyle = 713;       // "TextStyle (%ls)"
constexpr int32_t kMsgEntryObject = 735;     // "Entry object %ls"
constexpr int32_t kMsgCannotCast = 850;      // "Object of class %ls can't be cast to %ls."

constexpr int32_t kMostLeaderPoints = 5000;
constexpr int32_t kRepairedLeaderPoints = 2;

constexpr KvChar kStandardName[] = u"Standard";

void removeVersionStamp(KvDbObject* self, KvDbObjectImpl* impl) {
  if (!impl->hasXDataApp(KvString(kVersionStampApplication))) return;
  // An application without items is removed.
  const KvResBufPtr chain = KvResBuf::createWithString(1001, kVersionStampApplication);
  self->setXData(chain.get());
}

// The round-trip chain of the fields the target version lacks; null when it needs none.
KvResBufPtr roundTripChain(const KvDbMLeaderStyleImpl& style, KvDb::DwgVersion version) {
  KvResBufPtr head, tail;
  if (version <= kLastWithoutExtendedLeader && style.leaderExtendedToText) {
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kRoundTrip2012Section));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithBool(kRoundTripExtendedLeader, true));
  }
  if (version <= kLastStampedVersion) {
    KvResBufPtr section, sectionTail;
    auto add = [&](int32_t code, int16_t value) {
      if (!section) sectionTail = section = KvResBuf::createWithString(102, kRoundTrip2010Section);
      sectionTail = kvdbAppendItem(section, sectionTail, KvResBuf::createWithInt16(code, value));
    };
    if (style.textAttachmentDirection != 0) add(kRoundTripDirection, style.textAttachmentDirection);
    if (style.textBottomAttachment != 9) add(kRoundTripBottom, style.textBottomAttachment);
    if (style.textTopAttachment != 9) add(kRoundTripTop, style.textTopAttachment);
    if (section) kvdbAppendItem(head, tail, section);
  }
  return head;
}

// Takes the fields out of the chain. False when a section of another name was met: the record
// is then left as it is.
bool restoreRoundTrip(KvDbMLeaderStyleImpl& style, KvResBufPtr item) {
  while (item && item->groupCode() == 102) {
    const KvString section = item->stringValue();
    const bool is2010 = section == KvString(kRoundTrip2010Section);
    if (!is2010 && section != KvString(kRoundTrip2012Section)) return false;
    for (item = item->nextInChain(); item && item->groupCode() != 102; item = item->nextInChain()) {
      const int32_t code = item->groupCode();
      if (is2010) {
        if (code == kRoundTripDirection)
          style.textAttachmentDirection = item->int16Value();
        else if (code == kRoundTripBottom)
          style.textBottomAttachment = item->int16Value();
        else if (code == kRoundTripTop)
          style.textTopAttachment = item->int16Value();
      } else if (code == kRoundTripExtendedLeader) {
        style.leaderExtendedToText = item->boolValue();
      }
    }
  }
  return true;
}

// A colour the style may hold: a known method and, for an index colour, an index the palette or
// the two logical colours give. Reported, and repaired to by layer when fixing. Wider than the
// shared colour audit, which passes every method but the index one: a method byte that no
// colour has is reported too, rather than reaching a file.
bool auditColor(KvDbObject* self, KvCmColor& color, KvAuditInfo& info) {
  const uint8_t method = color.methodCode();
  const bool knownMethod = method >= KvCmEntityColor::kByLayer && method <= KvCmEntityColor::kNone;
  const int16_t index = knownMethod && color.isIndexed() ? color.indexValue() : 0;
  const bool validIndex = index >= 0 && index <= KvCmEntityColor::kIndexByLayer;
  if (knownMethod && validIndex) return true;
  if (!knownMethod)
    info.printError(self, kvdbMessageText(self, kMsgColorMethod, int(method)),
                    kvdbMessageText(self, kMsgNotValidMethod),
                    kvdbMessageText(self, kMsgSetToByLayer));
  else
    info.printError(self, kvdbMessageText(self, kMsgColorIndex, int(index)),
                    kvdbMessageText(self, kMsgNotValidIndex),
                    kvdbMessageText(self, kMsgSetToByLayer));
  if (info.isFixing()) color = KvCmColor(KvCmEntityColor::kByLayer);
  return false;
}

KvDbMLeaderStylePtr openStyleForWrite(KvDbObjectId id) {
  return KvDbMLeaderStyle::cast(id.openOrThrow(KvDb::openForWriting).get());
}

// The first live entry of the style dictionary; null without dictionary or entries.
KvDbObjectId firstStyleEntry(KvDbDatabase* database) {
  const KvDbObjectId dictionaryId = database->mleaderStyleDictionaryId(false);
  if (dictionaryId.isNull()) return {};
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbDictionaryPtr styles = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!styles) return {};
  const KvSmartPtr<KvDbDictionaryIterator> it = styles->createIterator();
  return it->atEnd() ? KvDbObjectId() : it->id();
}

KvString classNameOf(const KvDbObject* object) {
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  return c ? c->className() : KvString();
}

}  // namespace

// --- version conversion ------------------------------------------------------------------------

void KvDbMLeaderStyleImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                            KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1009) {
    self->setErased(true);
    return;
  }
  if (version <= kLastStampedVersion) kvdbStampMLeaderVersion(self);
  KvDbObjectImpl::downgradeForSave(self, format, version);
  const bool roundTrip = kvdbSaveRoundTrip(self);
  if (version <= KvDb::kDwgAC1014) {
    // Release 13 and 14 know no such class: without round-trip data the style is dropped; with
    // it a DXF save writes a proxy of the style's data, a DWG save the style.
    if (!roundTrip)
      self->setErased(true);
    else if (format != kFileTypeDwg && !self->id().isNull())
      kvdbSaveAsProxy(self, format, version);
    return;
  }
  if (!roundTrip) return;
  const KvResBufPtr chain = roundTripChain(*this, version);
  if (!chain) return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kRoundTripRecord), true);
  if (record) record->storeResBufChain(chain.get(), self->owningDatabase());
}

void KvDbMLeaderStyleImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                            KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  removeVersionStamp(self, this);
  // A style draws nothing: a loaded one has no graphics change pending.
  clearState(KvDbObjectState::kGraphicsModified);
  if (extensionDictionary().isNull()) return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kRoundTripRecord), false);
  if (!record) return;
  if (!restoreRoundTrip(*this, record->dataChain(self->owningDatabase()))) return;
  kvdbRemoveExtensionRecord(self, KvString(kRoundTripRecord));
}

// --- audit -------------------------------------------------------------------------------------

void KvDbMLeaderStyleImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  int32_t found = 0;
  for (KvCmColor* color : {&textColor, &leaderColor, &blockColor})
    if (!auditColor(self, *color, info)) ++found;
  if (maxLeaderPoints < 0 || maxLeaderPoints > kMostLeaderPoints) {
    info.printError(self, kvdbMessageText(self, kMsgSegments, int(maxLeaderPoints)),
                    kvdbMessageText(self, kMsgNotIntRange, 0, int(kMostLeaderPoints)),
                    kvdbMessageText(self, kMsgSetToInt, int(kRepairedLeaderPoints)));
    ++found;
    if (fixing) maxLeaderPoints = kRepairedLeaderPoints;
  }
  // A style without a text style would reach a DXF file as a null reference, which readers
  // replace on their own; the drawing's first text style is what a new style gets.
  if (!kvdbOpensAs<KvDbTextStyleTableRecord>(textStyleId)) {
    info.printError(self, kvdbMessageText(self, kMsgTextStyle, textStyleId.handleText().c_str()),
                    kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToDefault));
    ++found;
    if (fixing) textStyleId = KvDbMTextImpl::firstTextStyleOf(self->owningDatabase());
  }
  if (found == 0) return;
  info.addErrorsFound(found);
  if (fixing) info.addErrorsFixed(found);
}

// --- version stamp -----------------------------------------------------------------------------

void kvdbStampMLeaderVersion(KvDbObject* object) {
  if (!object) throw KvError(eNullObjectPointer);
  const KvResBufPtr existing = object->xDataFor(KvString(kVersionStampApplication));
  if (!existing) {
    if (KvDbDatabase* database = object->owningDatabase())
      database->ensureRegApp(KvString(kVersionStampApplication));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, kVersionStampApplication);
    chain->linkNext(KvResBuf::createWithInt16(1070, kVersionStampValue).get());
    object->setXData(chain.get());
    return;
  }
  // A stamp of a later program's value is its own and stays.
  const KvResBufPtr value = existing->nextInChain();
  if (value && value->groupCode() == 1070 && value->int16Value() == 1) {
    value->storeInt16(kVersionStampValue);
    object->setXData(existing.get());
  }
}

// --- the database's styles ---------------------------------------------------------------------

KvDbObjectId kvdbAddMLeaderStyle(KvDbMLeaderStyle* style, KvDbDatabase* database,
                                 const KvString& name) {
  if (!style || !database) throw KvError(eNullObjectPointer);
  if (name.isEmpty()) throw KvError(eInvalidInput);
  if (style->hasId()) return style->id();
  const KvDbObjectPtr object =
      database->mleaderStyleDictionaryId(true).openOrThrow(KvDb::openForWriting);
  const KvDbDictionaryPtr styles = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!styles)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return styles->store(name, style);
}

void kvdbEnsureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* auditInfo) {
  if (!database) throw KvError(eNullObjectPointer);
  KvDbObjectId id = database->fetchCMLEADERSTYLE();
  KvDbObjectPtr occupant;
  // A current style that is gone (erased, or a handle without object) counts as none, so that
  // a live style of the dictionary is taken before a new one is made.
  if (!id.isNull() && id.openCore(occupant, KvDb::openForWriting) != eOk) {
    occupant = nullptr;
    id = KvDbObjectId();
  }
  if (id.isNull()) {
    id = firstStyleEntry(database);
    if (!id.isNull() && !auditInfo) {
      database->assignCMLEADERSTYLE(id);
      return;
    }
    // With an audit the first style is checked as well and, when it stands, made current.
    if (!id.isNull() && id.openCore(occupant, KvDb::openForWriting) != eOk) occupant = nullptr;
  }
  if (occupant) {
    if (KvDbMLeaderStyle::query(occupant.get())) {
      if (database->fetchCMLEADERSTYLE() != id) database->assignCMLEADERSTYLE(id);
      return;
    }
    if (!auditInfo)
      throw KvError_NotThatKindOfClass(occupant->dynamicClass(), KvDbMLeaderStyle::staticClass());
  }

  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  style->setDescription(KvString(kStandardName));
  KvDbObjectId made;
  if (occupant) {
    // An object of another class where the current style should be: the new style takes its
    // place and becomes current.
    const KvDbObjectPtr dictionary =
        database->mleaderStyleDictionaryId(true).openOrThrow(KvDb::openForWriting);
    const KvDbDictionaryPtr styles = KvSmartPtr<KvDbDictionary>::queryFrom(dictionary.get());
    if (!styles)
      throw KvError_NotThatKindOfClass(dictionary->dynamicClass(), KvDbDictionary::staticClass());
    KvString key = styles->keyOfId(id);
    auditInfo->addErrorsFound(1);
    const KvString className = classNameOf(occupant.get());
    auditInfo->printErrorText(
        kvdbDatabaseMessageText(database, kMsgDictionary,
                                KvDbWellKnownDictionaries::kMleaderStyle.key),
        kvdbDatabaseMessageText(database, kMsgEntryObject, key.c_str()),
        kvdbDatabaseMessageText(database, kMsgCannotCast, className.c_str(), u"AcDbMLeaderStyle"),
        kvdbDatabaseMessageText(database, kMsgRepaired));
    if (key.isEmpty()) {
      // Not an entry of the dictionary: the object is erased and the style gets the standard
      // name.
      key = KvString(kStandardName);
      occupant->setErased(true);
      occupant = nullptr;
      made = styles->store(key, style.get());
    } else {
      // The style takes the object's id, so that the entry and every multileader that names
      // the id find a style again.
      occupant->passIdentityTo(style.get(), false, false);
      occupant = nullptr;
      made = id;
    }
    auditInfo->addErrorsFixed(1);
  } else {
    made = kvdbAddMLeaderStyle(style.get(), database, KvString(kStandardName));
  }
  database->assignCMLEADERSTYLE(made);
  const KvDbMLeaderStylePtr stored = style->isOpenForWrite() ? style : openStyleForWrite(made);
  stored->setDatabaseDefaults(database);
}
