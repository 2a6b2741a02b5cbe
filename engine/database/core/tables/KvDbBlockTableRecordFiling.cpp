// What a block table record writes to and reads from DWG and DXF filers.
#include <algorithm>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"

using namespace KvDbBlockFlags;
using namespace KvDbBlockStatus;

namespace {

const KvChar kRecordMarker[] = u"AcDbBlockTableRecord";
const KvChar kReferencesOpen[] = u"{BLKREFS";

// Reference entry codes of the DWG record.
constexpr uint8_t kEntryEnd = 0;
constexpr uint8_t kEntryBlockReference = 1;
constexpr uint8_t kEntryNestedXref = 2;

// Preview bytes are written and read in slices of this size, so that a damaged size fails on
// the bytes that are really there before it allocates anything large.
constexpr int32_t kPreviewSlice = 4096;
// DXF binary groups hold at most 127 bytes each.
constexpr int32_t kBinaryChunk = 127;

constexpr int32_t kMsgBlockBeginOwner = 659;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRepaired = 567;

// The in-memory filers that carry the full name; file, id translation and the clone filers
// derive it from the stored name instead.
bool carriesFullName(KvDb::FilerKind kind) {
  return kind != KvDb::kFileFiler && kind != KvDb::kIdTranslationFiler &&
         kind != KvDb::kDeepCloneFiler && kind != KvDb::kOtherDatabaseCopyFiler;
}

bool isLive(const KvDbObjectId& id) { return !id.isNull() && !id.objectErased(); }

void setBit(uint8_t& flags, uint8_t bit, bool on) {
  flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
}

void setStatus(uint16_t& status, uint16_t bit, bool on) {
  status = on ? uint16_t(status | bit) : uint16_t(status & ~bit);
}

bool endsWithDigit(const KvString& name) {
  const KvChar last = name[name.length() - 1];
  return last >= u'0' && last <= u'9';
}

void emptyEntityList(KvDbBlockTableRecordImpl* r) {
  const std::vector<KvDbObjectId> ids = r->entities().ownedIds();
  for (const KvDbObjectId& id : ids)
    if (!id.isNull()) r->entities().removeEntityId(id);
}

// A block begin whose stored owner is not its record is given the record back; the finding goes
// to the load's audit or, without one, to the host as a warning.
void repairBlockBeginOwner(KvDbBlockTableRecord* record, KvDbDwgFiler& filer) {
  KvDbBlockTableRecordImpl* r = record->blockImpl();
  const KvDbObjectId begin = r->blockBeginId_;
  // A block begin still waiting in the file is checked when the record takes its name.
  if (begin.isNull() || !begin.stub()->object()) return;
  KvDbObjectPtr object;
  if (begin.openCore(object, KvDb::openForWriting, true) != eOk) return;
  const KvDbObjectId owner = object->ownerObjectId();
  if (owner == r->id_) return;
  KvDbDatabase* database = r->database_;
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  const KvString message =
      host ? host->formatMessageText(kMsgBlockBeginOwner, owner.handleText().c_str()) : KvString();
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->printError(record, message, host ? host->formatMessageText(kMsgInvalid) : KvString(),
                      host ? host->formatMessageText(kMsgRepaired) : KvString());
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (host) {
    host->reportWarningText(kvdbObjectDescription(record) + u": " + message);
  }
  object->assignOwnerId(r->id_);
}

}  // namespace

void KvDbBlockTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDwgFields(filer);
  KvDbBlockTableRecordImpl* r = blockImpl();
  const KvDb::FilerKind kind = filer.filerKind();
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (carriesFullName(kind)) filer.writeString(r->fullName_);
  filer.writeBool((r->flags_ & kAnonymous) != 0);
  filer.writeBool((r->flags_ & kHasAttributeDefinitions) != 0);
  filer.writeBool((r->flags_ & kExternalReference) != 0);
  filer.writeBool((r->flags_ & kOverlaidReference) != 0);
  if (version > KvDb::kDwgAC1014) filer.writeBool((r->statusWord_ & kUnloaded) != 0);
  filer.writeHardOwnerRef(r->blockBeginId_);
  if (r->flags_ & (kExternalReference | kOverlaidReference)) {
    // An external reference holds no entities of its own. Copies carry its state; the attached
    // database is never carried, so a resolved record writes a null address.
    if (kind == KvDb::kCopyFiler) {
      filer.writeInt16(int16_t(r->statusWord_));
      if (r->flags_ & KvDbRecordFlags::kXrefResolved) filer.writeRawInt32(0);
    }
  } else if (kind == KvDb::kOtherDatabaseCopyFiler && !r->layoutId_.isNull()) {
    filer.writeInt32(0);
  } else {
    r->entities().writeDwgEntityList(filer);
  }
  filer.writeHardOwnerRef(r->blockEndId_);
  filer.writePoint3d(r->origin_);
  filer.writeString(r->pathName_);
  if (version > KvDb::kDwgAC1014) {
    for (const KvDbObjectId& id : r->blockReferenceIds_) {
      if (kind != KvDb::kUndoFiler && !isLive(id)) continue;
      filer.writeUInt8(kEntryBlockReference);
      filer.writeSoftPointerRef(id);
    }
    for (const KvDbObjectId& id : r->nestedXrefIds_) {
      if (id.isNull() || id.objectErased()) continue;
      filer.writeUInt8(kEntryNestedXref);
      filer.writeSoftPointerRef(id);
      filer.addReference(id, kind == KvDb::kPurgeFiler ? KvDb::kSoftPointerReference
                                                       : KvDb::kHardPointerReference);
    }
    filer.writeUInt8(kEntryEnd);
    filer.writeHardPointerRef(r->layoutId_);
    filer.writeString(r->description_);
    filer.writeInt32(r->preview_.length());
    // In the slices the reader takes: a filer that keeps each item's size (the undo filer)
    // reads back only what was written in the same pieces.
    for (int32_t done = 0; done < r->preview_.length(); done += kPreviewSlice)
      filer.writeBytes(r->preview_.data() + done,
                       uint32_t(std::min(kPreviewSlice, r->preview_.length() - done)));
  }
  if (version >= KvDb::kDwgAC701a) {
    filer.writeInt16(r->insertUnits_);
    filer.writeBool(r->explodable_);
    filer.writeUInt8(r->blockScaling_);
  }
}

void KvDbBlockTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  KvDbBlockTableRecordImpl* r = blockImpl();
  const KvDb::FilerKind kind = filer.filerKind();
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool file = kind == KvDb::kFileFiler;
  if (file) {
    r->flags_ &= uint8_t(~KvDbRecordFlags::kXrefResolved);
    r->statusWord_ &= uint16_t(~(kNoFurtherResolution | kNameNotNormal));
    r->fullName_ = r->name_;
  } else if (kind == KvDb::kDeepCloneFiler || kind == KvDb::kOtherDatabaseCopyFiler) {
    r->fullName_ = r->name_;
  } else if (kind != KvDb::kIdTranslationFiler) {
    r->fullName_ = filer.readString();
  }
  setBit(r->flags_, kAnonymous, filer.readBool());
  setBit(r->flags_, kHasAttributeDefinitions, filer.readBool());
  setBit(r->flags_, kExternalReference, filer.readBool());
  setBit(r->flags_, kOverlaidReference, filer.readBool());
  if (version > KvDb::kDwgAC1014) setStatus(r->statusWord_, kUnloaded, filer.readBool());
  filer.readHardOwnerRef(r->blockBeginId_);
  if (r->flags_ & (kExternalReference | kOverlaidReference)) {
    // The writer decided on the address by the resolved flag it had; read it by the same flag
    // before the flag is dropped, or the fields after it would be read out of step.
    const bool writtenResolved = (r->flags_ & KvDbRecordFlags::kXrefResolved) != 0;
    // An undo step leaves a resolved reference resolved while its drawing stays attached; every
    // other read drops the state, which only an attached drawing can give.
    if (!(kind == KvDb::kUndoFiler && writtenResolved && r->xrefDatabase_))
      r->flags_ &= uint8_t(~KvDbRecordFlags::kXrefResolved);
    if (kind != KvDb::kUndoFiler) r->statusWord_ &= uint16_t(~kNoFurtherResolution);
    if (file) r->flags_ &= uint8_t(~KvDbRecordFlags::kReferenced);
    if (file || kind == KvDb::kUndoFiler || kind == KvDb::kIdTranslationFiler ||
        kind == KvDb::kDeepCloneFiler || kind == KvDb::kOtherDatabaseCopyFiler) {
      emptyEntityList(r);
    } else if (kind == KvDb::kCopyFiler) {
      r->statusWord_ = uint16_t(filer.readInt16());
      if (writtenResolved) filer.readRawInt32();
    }
  } else {
    r->entities().readDwgEntityList(filer);
  }
  r->statusWord_ &= uint16_t(~(kDrawing | 0x0080));
  filer.readHardOwnerRef(r->blockEndId_);
  r->origin_ = filer.readPoint3d();
  r->pathName_ = filer.readString();
  r->xrefFileLink_.update(r->pathName_, r->database_);
  if (version > KvDb::kDwgAC1014) {
    r->blockReferenceIds_.clear();
    r->nestedXrefIds_.clear();
    // Every entry takes at least its code byte, so a damaged list ends with the data.
    for (;;) {
      const uint8_t code = filer.readUInt8();
      if (code == kEntryEnd) break;
      if (code != kEntryBlockReference && code != kEntryNestedXref) continue;
      KvDbObjectId id;
      filer.readSoftPointerRef(id);
      if (code == kEntryNestedXref)
        r->nestedXrefIds_.pushBack(id);
      else if (kind == KvDb::kUndoFiler || isLive(id))
        r->blockReferenceIds_.pushBack(id);
    }
    filer.readHardPointerRef(r->layoutId_);
    r->description_ = filer.readString();
    const int32_t size = filer.readInt32();
    if (size < 0) kvThrowError(eDwgObjectImproperlyRead);
    r->preview_.clear();
    for (int32_t done = 0; done < size;) {
      const int32_t slice = std::min(kPreviewSlice, size - done);
      uint8_t bytes[kPreviewSlice];
      filer.readBytes(bytes, uint32_t(slice));
      for (int32_t i = 0; i < slice; ++i)
        r->preview_.pushBack(bytes[i]);
      done += slice;
    }
  }
  if (version >= KvDb::kDwgAC701a) {
    r->insertUnits_ = filer.readInt16();
    r->explodable_ = filer.readBool();
    r->blockScaling_ = filer.readUInt8();
  }
  if (file) {
    const KvString& stored = r->name_;
    if (stored.length() > 2 && stored[0] == u'*' && endsWithDigit(stored)) {
      r->putNameFromFile(KvString(stored), version, filer.auditInfo() != nullptr);
    } else if ((r->flags_ & kAnonymous) &&
               (kvdbIsModelSpaceName(stored) || kvdbIsPaperSpaceName(stored))) {
      r->flags_ &= uint8_t(~kAnonymous);
    }
    repairBlockBeginOwner(this, filer);
  }
  if (kind == KvDb::kUndoFiler && !(r->database_ && r->database_->isLoading())) {
    r->statusWord_ |= kEntitiesChanged;
    r->markOwnerUnsorted();
  }
}

void KvDbBlockTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbSymbolTableRecord::writeDxfFields(filer);
  const KvDbBlockTableRecordImpl* r = blockImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version >= KvDb::kDwgAC1500) {
    if (filer.filerKind() == KvDb::kBagFiler) filer.writeObjectId(360, r->blockBeginId_);
    filer.writeObjectId(340, r->layoutId_);
    for (int32_t done = 0; done < r->preview_.length(); done += kBinaryChunk)
      filer.writeBinaryChunk(310, r->preview_.data() + done,
                             uint32_t(std::min(kBinaryChunk, r->preview_.length() - done)));
    if (!r->blockReferenceIds_.isEmpty()) {
      filer.writeString(102, KvString(kReferencesOpen));
      for (const KvDbObjectId& id : r->blockReferenceIds_)
        filer.writeObjectId(331, id);
      for (const KvDbObjectId& id : r->nestedXrefIds_)
        filer.writeObjectId(332, id);
      filer.writeString(102, KvString(u"}"));
    }
  }
  if (version >= KvDb::kDwgAC701a) {
    filer.writeInt16(70, r->insertUnits_);
    filer.writeInt8(280, r->explodable_ ? 1 : 0);
    filer.writeInt8(281, int8_t(r->blockScaling_));
  }
}

KvResult KvDbBlockTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  KvDbBlockTableRecordImpl* r = blockImpl();
  r->preview_.clear();
  r->blockReferenceIds_.clear();
  r->nestedXrefIds_.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2: {
        const KvString name = filer.readStringValue();
        if (name != r->name_) r->markOwnerUnsorted();
        r->name_ = name;
        r->fullName_ = name;
        break;
      }
      case 70:
        r->insertUnits_ = filer.readInt16();
        break;
      case 280:
        r->explodable_ = filer.readInt8() != 0;
        break;
      case 281:
        r->blockScaling_ = filer.readUInt8();
        break;
      case 310: {
        KvBinaryData chunk;
        filer.readBinaryChunk(chunk);
        for (const uint8_t b : chunk)
          r->preview_.pushBack(b);
        break;
      }
      case 340:
        filer.readObjectId(r->layoutId_);
        break;
      case 102: {
        if (filer.readStringValue() != KvString(kReferencesOpen)) break;
        // The reference list is rebuilt from the references themselves; only the nested xrefs
        // are taken from the file.
        int32_t depth = 1;
        while (depth > 0 && !filer.atSubclassDataEnd()) {
          const int code = filer.nextGroupCode();
          if (code == 102) {
            const KvString brace = filer.readStringValue();
            if (!brace.isEmpty() && brace[0] == u'{') ++depth;
            if (!brace.isEmpty() && brace[0] == u'}') --depth;
          } else if (code == 332) {
            KvDbObjectId id;
            filer.readObjectId(id);
            r->nestedXrefIds_.pushBack(id);
          }
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}
