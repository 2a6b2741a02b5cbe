// What a dictionary writes to and reads from DWG and DXF filers.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbKeyOrder.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kSubclassMarker[] = u"AcDbDictionary";

bool ownsHard(KvDb::FilerKind kind, const KvDbDictionaryImpl* d) {
  return kind != KvDb::kFileFiler && (d->flags_ & KvDbDictionaryFlags::kHardOwnership);
}

}  // namespace

void KvDbDictionary::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbDictionaryImpl* d = KvDbDictionaryImpl::of(this);
  int32_t maintenance = 0;
  const KvDb::DwgVersion version = filingVersion(filer, &maintenance);
  const KvDb::FilerKind kind = filer.filerKind();
  // A soft dictionary copied into another database keeps no entries: the copy owns nothing
  // that it could take along, unless the whole database is copied or objects move, where the
  // entries go along as owned objects.
  const bool softCopy =
      kind == KvDb::kOtherDatabaseCopyFiler && !(d->flags_ & KvDbDictionaryFlags::kHardOwnership);
  const int32_t context = softCopy ? kvdbCloneContextOf(filer) : 0;
  const bool copyEntries =
      context == KvDbCloneContext::kWholeDatabase || context == KvDbCloneContext::kObjectMove;
  const bool dropEntries = softCopy && !copyEntries;
  filer.writeInt32(dropEntries ? 0 : int32_t(d->entries_.size()));
  if (version > KvDb::kDwgAC1014) filer.writeInt16(int16_t(d->cloningMode_));
  if (version > KvDb::kDwgAC1012)
    filer.writeUInt8(uint8_t(d->flags_ & KvDbDictionaryFlags::kHardOwnership));
  if (kind != KvDb::kFileFiler) filer.writeInt32(d->anonymousCounter_);
  if (dropEntries) return;
  const bool hard = ownsHard(kind, d) || copyEntries;
  for (const KvDbDictionaryImpl::Entry& e : d->entries_) {
    const bool gone = kind != KvDb::kUndoFiler && !e.id.isNull() &&
                      (e.id.objectErased() || kvdbLeftOutOfFile(e.id));
    filer.writeString(gone ? KvString() : e.key);
    const KvDbObjectId id = gone ? KvDbObjectId() : e.id;
    if (hard)
      filer.writeHardOwnerRef(id);
    else
      filer.writeSoftOwnerRef(id);
  }
}

void KvDbDictionary::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbDictionaryImpl* d = KvDbDictionaryImpl::of(this);
  int32_t maintenance = 0;
  const KvDb::DwgVersion version = filingVersion(filer, &maintenance);
  const KvDb::FilerKind kind = filer.filerKind();
  d->clearEntries();
  d->sorted_ = true;
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  if (version > KvDb::kDwgAC1014) d->cloningMode_ = uint16_t(filer.readInt16());
  if (version > KvDb::kDwgAC1012 && !(version == KvDb::kDwgAC1013 && maintenance <= 4)) {
    const uint8_t hard = filer.readUInt8();
    d->flags_ = uint8_t((d->flags_ & ~KvDbDictionaryFlags::kHardOwnership) |
                        (hard & KvDbDictionaryFlags::kHardOwnership));
  }
  d->anonymousCounter_ = kind != KvDb::kFileFiler ? filer.readInt32() : 0;
  // The count comes from outside: room is reserved only for what the data can plausibly hold.
  d->entries_.reserve(size_t(count < 4096 ? count : 4096));
  const bool hard = ownsHard(kind, d);
  const bool keepErased =
      kind == KvDb::kUndoFiler || (kind == KvDb::kFileFiler && !filer.controller());
  for (int32_t i = 0; i < count; ++i) {
    KvString key = filer.readString();
    // Generated keys are numbered again in file order.
    if (kind == KvDb::kFileFiler) key = d->normaliseKey(key);
    KvDbObjectId id;
    if (hard)
      filer.readHardOwnerRef(id);
    else
      filer.readSoftOwnerRef(id);
    if (id.isNull()) {
      if (kind != KvDb::kFileFiler) d->entries_.push_back({KvString(), KvDbObjectId()});
      continue;
    }
    if (id.objectErased() && !keepErased) continue;
    d->appendEntry(key, id);
  }
}

void KvDbDictionary::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbDictionaryImpl* d = KvDbDictionaryImpl::of(this);
  filer.writeSubclassMarker(KvStaticString(kSubclassMarker));
  // A class filed at its own version (dictionaries with default) writes the groups of that
  // version into older files too.
  const KvDb::DwgVersion version = filingVersion(filer);
  if (version > KvDb::kDwgAC1012 && (d->flags_ & KvDbDictionaryFlags::kHardOwnership))
    filer.writeUInt8(280, 1);
  if (version > KvDb::kDwgAC1014) filer.writeUInt8IfNotDefault(281, uint8_t(d->cloningMode_), 0);
  for (KvSmartPtr<KvDbDictionaryIterator> it = createIterator(0); !it->atEnd(); it->advance()) {
    // An entry whose object the save leaves out would name no record of the file.
    if (kvdbLeftOutOfFile(it->id())) continue;
    const KvString key = it->key();
    filer.writeString(3, key);
    filer.writeObjectId(entryGroupCode(key), it->id());
  }
}

KvResult KvDbDictionary::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassMarker))) return eOk;
  KvDbDictionaryImpl* d = KvDbDictionaryImpl::of(this);
  d->clearEntries();
  d->anonymousCounter_ = 0;
  KvString key;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 3:
        key = d->normaliseKey(filer.readStringValue());
        break;
      case 280:
        if (filer.readInt8() != 0) d->flags_ |= KvDbDictionaryFlags::kHardOwnership;
        break;
      case 281:
        d->cloningMode_ = filer.readUInt8();
        break;
      case 350:
      case 360: {
        KvDbObjectId id;
        filer.readObjectId(id);
        if (!id.isNull()) d->appendEntry(key, id);
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

// --- version conversion
// ---------------------------------------------------------------------------

namespace {

constexpr int32_t kR14KeyLimit = 31;
constexpr int32_t kR14KeyCut = 26;
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kExtNamesMarker[] = u"EXTNAMES";
const KvChar kAcadApp[] = u"ACAD";
const KvChar kTreatAsHard[] = u"TREAT_AS_HARD";

struct KeyPair {
  KvString shortKey;
  KvString fullKey;
};

KvResBufPtr link(KvResBufPtr& head, KvResBufPtr tail, const KvResBufPtr& item) {
  if (tail)
    tail->linkNext(item.get());
  else
    head = item;
  return item;
}

// The key as Release 14 can hold it: at most 31 characters (longer ones cut to 26), upper case,
// no blanks.
KvString r14Key(const KvString& key) {
  KvString result = key.length() > kR14KeyLimit ? key.substring(0, kR14KeyCut) : key;
  result.toUpper();
  KvString out;
  for (int32_t i = 0; i < result.length(); ++i)
    out += result.charAt(i) == u' ' ? KvChar(u'_') : result.charAt(i);
  return out;
}

// The keys a pass over a dictionary gives out: each entry's Release 14 form, or that form with a
// number in place of its last characters, the numbers tried in increasing order, when another
// entry or an earlier key of the pass has it. Numbers of one width replace the same characters,
// so keys that agree up to them try the same candidates: each candidate is tried once, as the
// next number to try is kept per kept part and width (every number below it is taken already,
// by a key given out in the pass or by another entry). A dictionary of thousands of keys that
// shorten alike is renamed in time near linear in its size.
class ShortKeys {
 public:
  explicit ShortKeys(KvDbDictionaryImpl* d) : d_(d) {}
  // Gives the entry its key; entries whose key changes are listed in made.
  void add(const KvString& full) {
    const KvString base = r14Key(full);
    const KvString candidate = taken(base, full) ? numbered(base, full) : base;
    if (candidate != full) {
      made.push_back({candidate, full});
      given_.insert(kvdbFoldedKeyBytes(candidate));
    }
  }
  std::vector<KeyPair> made;

 private:
  KvString numbered(const KvString& base, const KvString& full) {
    int64_t low = 0, high = 10;
    for (int32_t width = 1;; ++width, low = high, high *= 10) {
      const KvString kept = base.substring(0, base.length() > width ? base.length() - width : 0);
      int64_t& n = next_[{std::u16string(kept.view()), width}];
      for (n = std::max(n, low); n < high; ++n) {
        const std::string digits = std::to_string(n);
        const KvString candidate = kept + KvString(std::u16string(digits.begin(), digits.end()));
        if (!taken(candidate, full)) {
          ++n;
          return candidate;
        }
      }
    }
  }
  bool taken(const KvString& candidate, const KvString& full) {
    if (given_.count(kvdbFoldedKeyBytes(candidate))) return true;
    int32_t position = 0;
    return d_->findKey(candidate, position) && kvdbCompareKeys(candidate, full) != 0;
  }
  KvDbDictionaryImpl* d_;
  std::unordered_set<std::string> given_;
  std::map<std::pair<std::u16string, int32_t>, int64_t> next_;
};

// The extension dictionary's round-trip xrecord, made when asked and absent.
KvSmartPtr<KvDbXrecord> roundTripRecord(KvDbDictionary* self, bool create) {
  if (create) self->ensureExtensionDictionary();
  const KvDbObjectId xdict = self->extensionDictionaryId();
  if (xdict.isNull()) return nullptr;
  KvSmartPtr<KvDbDictionary> dict = KvDbDictionary::castByBuiltinClass(
      xdict.openOrThrow(create ? KvDb::openForWriting : KvDb::openForReading).get());
  if (!dict) return nullptr;
  KvDbObjectPtr record = dict->openFor(KvString(kRoundTripKey), KvDb::openForWriting);
  KvSmartPtr<KvDbXrecord> x = KvSmartPtr<KvDbXrecord>::queryFrom(record.get());
  if (x || !create || record) return x;
  x = KvDbXrecord::createInstance();
  dict->store(KvString(kRoundTripKey), x.get());
  return x;
}

// Moves an entry to another key without generating keys for "*" names (the keys come from the
// dictionary itself) and also when the keys differ only in case.
void moveKey(KvDbDictionary* self, KvDbDictionaryImpl* d, const KvString& from,
             const KvString& to) {
  int32_t position = 0;
  if (!d->findKey(from, position)) return;
  if (kvdbCompareKeys(from, to) != 0) {
    int32_t taken = 0;
    if (d->findKey(to, taken)) return;
  }
  // Recorded, a change of letter case too, so that the save which makes the keys valid for an
  // older file gives the drawing its own keys back when it takes its conversion back.
  self->requireOpenForWrite(false, true);
  d->renameEntryRecorded(self, from, to);
}

}  // namespace

void KvDbDictionaryImpl::downgradeForSave(KvDbObject* object, int32_t format,
                                          KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(object, format, version);
  if (version < KvDb::kDwgAC1010) return;
  KvDbDictionary* self = static_cast<KvDbDictionary*>(object);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const KvDbObjectId id = entries_[i].id;
    if (id.isNull() || id.objectErased()) continue;
    KvDbObjectPtr entry;
    if (id.openCore(entry, KvDb::openForWriting) != eOk) continue;
    KvDbObjectImpl::of(entry.get())->downgradeForSave(entry.get(), format, version);
    entry->downgradeToRead();
  }

  if (version <= KvDb::kDwgAC1014) {
    if (!sorted_) sortIndex();
    ShortKeys keys(this);
    for (int32_t position : std::vector<int32_t>(index_))
      keys.add(entries_[size_t(position)].key);
    const std::vector<KeyPair>& made = keys.made;
    if (!made.empty()) {
      KvDbDatabase* database = database_;
      KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
      if (format == kFileTypeDwg && host && host->fetchSAVEROUNDTRIP()) {
        KvSmartPtr<KvDbXrecord> record = roundTripRecord(self, true);
        if (record) {
          KvResBufPtr head;
          KvResBufPtr tail = link(head, nullptr, KvResBuf::createWithString(102, kExtNamesMarker));
          for (const KeyPair& p : made) {
            tail = link(head, tail, KvResBuf::createWithString(1, p.shortKey));
            tail = link(head, tail, KvResBuf::createWithString(2, p.fullKey));
          }
          tail->linkNext(record->dataChain(database).get());
          record->storeResBufChain(head.get(), database);
        }
      }
      for (const KeyPair& p : made)
        moveKey(self, this, p.fullKey, p.shortKey);
    }
  }

  if (version <= KvDb::kDwgAC1012) {
    KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
    for (KvResBufPtr b = chain; b; b = b->nextInChain())
      if (b->groupCode() == 1000 && b->stringValue() == KvString(kTreatAsHard)) return;
    KvResBufPtr tail;
    if (!chain) chain = KvResBuf::createWithString(1001, kAcadApp);
    for (tail = chain; tail->nextInChain(); tail = tail->nextInChain()) {
    }
    tail = link(chain, tail, KvResBuf::createWithString(1000, kTreatAsHard));
    link(chain, tail,
         KvResBuf::createWithInt16(1070, (flags_ & KvDbDictionaryFlags::kHardOwnership) ? 1 : 0));
    self->setXData(chain.get());
  }
}

void KvDbDictionaryImpl::upgradeAfterLoad(KvDbObject* object, int32_t format,
                                          KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(object, format, version);
  KvDbDictionary* self = static_cast<KvDbDictionary*>(object);
  KvDbDatabase* database = database_;

  std::vector<KeyPair> pairs;
  if (KvSmartPtr<KvDbXrecord> record = roundTripRecord(self, false)) {
    KvResBufPtr head = record->dataChain(database);
    KvResBufPtr before;
    KvResBufPtr marker = head;
    while (marker &&
           !(marker->groupCode() == 102 && marker->stringValue() == KvString(kExtNamesMarker))) {
      before = marker;
      marker = marker->nextInChain();
    }
    if (marker) {
      KvResBufPtr after = marker->nextInChain();
      while (after && after->groupCode() == 1 && after->nextInChain() &&
             after->nextInChain()->groupCode() == 2) {
        pairs.push_back({after->stringValue(), after->nextInChain()->stringValue()});
        after = after->nextInChain()->nextInChain();
      }
      if (before)
        before->linkNext(after.get());
      else
        head = after;
      if (head) {
        record->storeResBufChain(head.get(), database);
      } else {
        record->setErased(true);
        record = nullptr;
        self->dropEmptyExtensionDictionary();
      }
    }
  }
  for (const KeyPair& p : pairs)
    moveKey(self, this, p.shortKey, p.fullKey);

  if (version >= KvDb::kDwgAC1010 && version <= KvDb::kDwgAC1012) {
    KvResBufPtr chain = self->xDataFor(KvString(kAcadApp));
    KvResBufPtr before;
    for (KvResBufPtr b = chain; b; before = b, b = b->nextInChain()) {
      if (b->groupCode() != 1000 || b->stringValue() != KvString(kTreatAsHard)) continue;
      const KvResBufPtr value = b->nextInChain();
      if (!value || value->groupCode() != 1070) throw KvError_InvalidResBuf();
      self->setHardOwnership(value->intValue() != 0);
      if (before) before->linkNext(value->nextInChain().get());
      // Without items the application's data goes away.
      self->setXData(chain.get());
      break;
    }
  }

  if (database && !database->filerController()) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      const KvDbObjectId id = entries_[i].id;
      if (id.isNull() || id.objectErased()) continue;
      KvDbObjectPtr entry;
      if (id.openCore(entry, KvDb::openForWriting) != eOk) continue;
      entry->upgradeOnce(format, version);
      entry->downgradeToRead();
    }
  }

  if (!(flags_ & KvDbDictionaryFlags::kHardOwnership)) {
    KvDbObjectPtr owner;
    if (ownerId().openCore(owner, KvDb::openForReading) == eOk &&
        owner->extensionDictionaryId() == id_)
      self->setHardOwnership(true);
  }
}
