// What a dictionary writes to and reads from DWG and DXF filers.
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"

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
  const KvDb::DwgVersion version = filer.dwgVersion(&maintenance);
  const KvDb::FilerKind kind = filer.filerKind();
  // A soft dictionary copied into another database keeps no entries: the copy owns nothing
  // that it could take along without a cloning context that asks for them.
  const bool dropEntries =
      kind == KvDb::kOtherDatabaseCopyFiler && !(d->flags_ & KvDbDictionaryFlags::kHardOwnership);
  filer.writeInt32(dropEntries ? 0 : int32_t(d->entries_.size()));
  if (version > KvDb::kDwgAC1014) filer.writeInt16(int16_t(d->cloningMode_));
  if (version > KvDb::kDwgAC1012)
    filer.writeUInt8(uint8_t(d->flags_ & KvDbDictionaryFlags::kHardOwnership));
  if (kind != KvDb::kFileFiler) filer.writeInt32(d->anonymousCounter_);
  if (dropEntries) return;
  const bool hard = ownsHard(kind, d);
  for (const KvDbDictionaryImpl::Entry& e : d->entries_) {
    const bool gone = kind != KvDb::kUndoFiler && !e.id.isNull() && e.id.objectErased();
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
  const KvDb::DwgVersion version = filer.dwgVersion(&maintenance);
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
  filer.writeSubclassMarker(KvString(kSubclassMarker));
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version > KvDb::kDwgAC1012 && (d->flags_ & KvDbDictionaryFlags::kHardOwnership))
    filer.writeUInt8(280, 1);
  if (version > KvDb::kDwgAC1014) filer.writeUInt8IfNotDefault(281, uint8_t(d->cloningMode_), 0);
  for (KvSmartPtr<KvDbDictionaryIterator> it = createIterator(0); !it->atEnd(); it->advance()) {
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
