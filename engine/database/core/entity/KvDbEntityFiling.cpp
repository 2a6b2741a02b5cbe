// The common entity fields of DWG records and DXF groups.
#include <algorithm>
#include <cassert>
#include <exception>
#include <optional>
#include <string_view>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbEntityResolvers.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbNamedColors.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectOverrule.h"
#include "KvDbRecordNameCache.h"
#include "KvDbResidentObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// Compared with every record read: a constant string, not one built per record.
const KvStaticString kAcDbEntityMarker(u"AcDbEntity");

// Message table entries of the reports.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetDefaultLayer = 556;
constexpr int32_t kMsgSetDefaultLinetype = 557;
constexpr int32_t kMsgLayerId = 580;
constexpr int32_t kMsgLinetypeId = 581;
constexpr int32_t kMsgLinetypeName = 582;

// Entity modes of DWG records.
constexpr int32_t kModeOwnerListed = 0;
constexpr int32_t kModePaperSpace = 1;
constexpr int32_t kModeModelSpace = 2;

// Flags of the R2004 colour word.
constexpr uint16_t kColorIndexBits = 0x1FF;
constexpr uint16_t kHasTransparency = 0x2000;
constexpr uint16_t kColorIsReference = 0x4000;
constexpr uint16_t kColorIsComplex = 0x8000;

// Graphics data of the in-memory filers are read in slices of this size, so that a damaged
// count fails on the data that is really there before it sizes anything.
constexpr uint32_t kGraphicsSlice = 64 * 1024;

// Classic entity types of the DWG class map, the only ones Release 12 DXF knows.
constexpr uint16_t kFirstClassicType = 1;
constexpr uint16_t kLastClassicType = 37;

const KvDbHeader::DatabaseIds* idsOf(const KvDbDatabase* database) {
  return database ? &database->databaseImpl()->header_.ids : nullptr;
}

KvDbHostAppServices* hostOf(const KvDbFiler& filer, const KvDbDatabase* database) {
  KvDbDatabase* d = filer.database();
  if (!d) d = const_cast<KvDbDatabase*>(database);
  return d ? d->hostServices() : nullptr;
}

template <class Filer>
int32_t readBB(Filer& filer) {
  const int32_t high = filer.readBool() ? 2 : 0;
  return high | (filer.readBool() ? 1 : 0);
}

KvDbObjectId layerToWrite(KvDbEntityImpl* impl) {
  if (impl->layerId_.isNull() && impl->database_) {
    const KvDbObjectId tableId = impl->database_->layerTableId();
    KvDbObjectPtr table;
    if (!tableId.isNull() && tableId.openCore(table, KvDb::openForReading) == eOk)
      if (auto t = KvDbSymbolTable::cast(table.get()))
        impl->layerId_ = t->fetchRecordId(KvString(u"0"));
  }
  return impl->layerId_;
}

// A reference read that cannot stand: reported to the audit with the three texts, or to the host.
void reportBadReference(const KvDbFiler& filer, const KvDbEntity& entity, int32_t nameMessage,
                        const KvString& refText, int32_t fixMessage, const KvChar* defaultName,
                        KvResult code) {
  const KvDbEntityImpl* impl = KvDbEntityImpl::of(&entity);
  KvDbHostAppServices* host = hostOf(filer, impl->database_);
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    const KvString name = host ? host->formatMessageText(nameMessage, refText.c_str()) : refText;
    const KvString value = host ? host->messageText(kMsgInvalid) : KvString();
    const KvString fix = host ? host->formatMessageText(fixMessage, defaultName) : KvString();
    audit->printError(&entity, name, value, fix);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (host) {
    // No loading controller here says whether it wants messages; the warning always takes the
    // form with the message text and the handle, which names the entity to whoever reads it.
    host->reportWarningText(host->messageText(code) + KvString(u"\n") + impl->id_.handleText());
  }
}

// The plain fields of a DWG file record. A record has some twenty, most of them a few bits
// long: when the filer is a bit stream they are gathered and stored a run at a time instead of
// through a virtual call and a store each. Whatever else goes through the filer (references,
// the object's own fields) takes it from flushed(), which first stores what was gathered, and
// the last field is followed by flush().
class FileFields {
 public:
  explicit FileFields(KvDbDwgFiler& filer) : filer_(filer), bits_(filer.bitStream()) {}
  // Every way out of a record's write must flush: bits still gathered here would be lost and the
  // rest of the record would shift. The check stands in for a flush, which may throw.
  ~FileFields() { assert(count_ == 0 || std::uncaught_exceptions() > 0); }
  FileFields(const FileFields&) = delete;
  FileFields& operator=(const FileFields&) = delete;

  KvDbDwgFiler& flushed() {
    flush();
    return filer_;
  }
  void flush() {
    if (count_ == 0) return;
    bits_->writeBitRun(pending_, count_);
    pending_ = 0;
    count_ = 0;
  }

  [[gnu::always_inline]] void b(bool value) {
    if (bits_)
      put(value ? 1 : 0, 1);
    else
      filer_.writeBool(value);
  }
  // Two bits, the high one first.
  [[gnu::always_inline]] void bb(int32_t value) {
    if (bits_) {
      put(uint32_t(value) & 3, 2);
    } else {
      filer_.writeBool((value & 2) != 0);
      filer_.writeBool((value & 1) != 0);
    }
  }
  [[gnu::always_inline]] void bs(int16_t value) {
    if (bits_)
      put(KvDwgStream::fieldBS(value));
    else
      filer_.writeInt16(value);
  }
  [[gnu::always_inline]] void bl(int32_t value) {
    if (bits_)
      put(KvDwgStream::fieldBL(value));
    else
      filer_.writeInt32(value);
  }
  [[gnu::always_inline]] void rc(uint8_t value) {
    if (bits_)
      put(value, 8);
    else
      filer_.writeUInt8(value);
  }
  [[gnu::always_inline]] void bd(double value) {
    if (!bits_) {
      filer_.writeDouble(value);
    } else if (const unsigned code = KvDwgStream::codeBD(value)) {
      put(code, 2);
    } else {
      // Code 0 in the two bits above the double's first half.
      const uint64_t raw = KvDwgStream::fieldRD(value);
      put(raw >> 32, 34);
      put(raw & 0xFFFFFFFFu, 32);
    }
  }

 private:
  // The most bits one writeBitRun stores.
  static constexpr unsigned kRun = 57;

  [[gnu::always_inline]] void put(uint64_t value, unsigned count) {
    if (count_ + count > kRun) flush();
    pending_ = pending_ << count | value;
    count_ += count;
  }
  [[gnu::always_inline]] void put(KvDwgStream::BitField field) { put(field.value, field.count); }

  KvDbDwgFiler& filer_;
  KvDwgStream* const bits_;
  uint64_t pending_ = 0;
  unsigned count_ = 0;
};

void writeColorDwg(FileFields& out, KvDb::DwgVersion version, const KvDbEntityImpl* impl) {
  if (version <= KvDb::kDwgAC1015) {
    out.bs(impl->color_.indexValue());
    return;
  }
  uint16_t word = uint16_t(impl->color_.indexValue()) & kColorIndexBits;
  if ((impl->transparency_ >> 24) != 0) word |= kHasTransparency;
  const KvDbObjectId colorObject = impl->colorId();
  const bool reference = !colorObject.isNull() && !colorObject.objectErased();
  const uint8_t method = impl->color_.colorMethod();
  if (reference)
    word |= kColorIsComplex | kColorIsReference;
  else if (method == KvCmEntityColor::kByColor || method == KvCmEntityColor::kByPen)
    word |= kColorIsComplex;
  out.bs(int16_t(word));
  if (word & kColorIsComplex) {
    if (word & kColorIsReference)
      out.flushed().writeHardPointerRef(colorObject);
    else
      out.bl(int32_t(impl->color_.color()));
  }
  if (word & kHasTransparency) out.bl(int32_t(impl->transparency_));
}

template <class Filer>
void readColorDwg(Filer& filer, KvDbEntity& entity, KvDbEntityImpl* impl) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  const uint16_t word = uint16_t(filer.readInt16());
  int16_t index = version <= KvDb::kDwgAC1015 ? int16_t(word) : int16_t(word & kColorIndexBits);
  kvcmFixColorIndex(index, &filer, &entity);
  impl->color_.assignColorIndex(index);
  impl->putColorId(KvDbObjectId());
  if (version <= KvDb::kDwgAC1015) return;
  if (word & kColorIsComplex) {
    if (word & kColorIsReference) {
      KvDbObjectId colorObject;
      filer.readHardPointerRef(colorObject);
      impl->putColorId(colorObject);
    } else
      impl->color_ = KvCmEntityColor(uint32_t(filer.readInt32()));
  }
  if (word & kHasTransparency) impl->transparency_ = uint32_t(filer.readInt32());
}

// The stored graphics of the in-memory filers: a byte count, then the bytes in the slices the
// reader takes them in (a filer that checks each block's size, as the undo filer does, sees the
// same blocks both ways).
void writeGraphics(KvDbDwgFiler& filer, const KvDbEntityImpl* impl) {
  const KvArray<uint8_t>& g = impl->graphicsData();
  const uint32_t count = uint32_t(g.length());
  filer.writeInt32(int32_t(count));
  for (uint32_t done = 0; done < count;) {
    const uint32_t slice = std::min(kGraphicsSlice, count - done);
    filer.writeBytes(g.data() + done, slice);
    done += slice;
  }
}

void readGraphics(KvDbDwgFiler& filer, KvDbEntityImpl* impl) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  KvArray<uint8_t> bytes;
  for (uint32_t done = 0; done < uint32_t(count);) {
    const uint32_t slice = std::min(kGraphicsSlice, uint32_t(count) - done);
    bytes.resize(int32_t(done + slice));
    filer.readBytes(bytes.writableData() + done, slice);
    done += slice;
  }
  impl->putGraphicsData(std::move(bytes));
}

void writeCompact(KvDbDwgFiler& filer, KvDbEntityImpl* impl) {
  filer.writeHardPointerRef(impl->colorId());
  filer.writeInt32(int32_t(impl->color_.color()));
  filer.writeInt32(int32_t(impl->transparency_));
  filer.writeDouble(impl->linetypeScale_);
  filer.writeHardPointerRef(layerToWrite(impl));
  filer.writeHardPointerRef(impl->effectiveLinetypeId());
  filer.writeInt8(impl->plotStyleType_ < 0 ? int8_t(0) : impl->plotStyleType_);
  filer.writeHardPointerRef(impl->plotStyleId());
  for (int32_t kind = 0; kind < 3; ++kind)
    filer.writeHardPointerRef(impl->entityVisualStyleId(kind));
  filer.writeHardPointerRef(impl->materialId());
  filer.writeInt16(int16_t(impl->entityFlags_ & ~KvDbEntityFlags::kCacheBits));
  filer.writeUInt8(impl->lineWeightIndex_);
  filer.writeUInt8(impl->setFlags_);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler ||
      kind == KvDb::kPurgeFiler) {
    // No graphics.
  } else if (int32_t(kind) == 5) {
    const KvDbEntityLinks* links = impl->entityLinks();
    filer.writeSoftPointerRef(links ? links->previous : KvDbObjectId());
    filer.writeSoftPointerRef(links ? links->next : KvDbObjectId());
    writeGraphics(filer, impl);
  } else {
    writeGraphics(filer, impl);
  }
  // The annotation-scale representations travel with copies and undo records.
  const KvDbObjectContextDataManager* contexts = impl->contextDataManager();
  filer.writeBool(contexts != nullptr);
  if (contexts) contexts->writeToFiler(filer);
}

// The owner references and reals of the compact form, in its order, for a filer that keeps
// nothing else: every entity of a drawing passes the audit's walk.
void writeOwnersAndReals(KvDbDwgFiler& filer, KvDbEntityImpl* impl) {
  filer.writeDouble(impl->linetypeScale_);
  // The compact form names the layer through this, which gives a null layer layer "0".
  layerToWrite(impl);
  if (const KvDbObjectContextDataManager* contexts = impl->contextDataManager())
    contexts->writeToFiler(filer);
}

void readCompact(KvDbDwgFiler& filer, KvDbEntityImpl* impl) {
  KvDbObjectId id;
  filer.readHardPointerRef(id);
  impl->putColorId(id);
  impl->color_ = KvCmEntityColor(uint32_t(filer.readInt32()));
  impl->transparency_ = uint32_t(filer.readInt32());
  impl->linetypeScale_ = filer.readDouble();
  filer.readHardPointerRef(impl->layerId_);
  filer.readHardPointerRef(impl->linetypeId_);
  impl->plotStyleType_ = filer.readInt8();
  filer.readHardPointerRef(id);
  impl->putPlotStyleId(id);
  for (int32_t kind = 0; kind < 3; ++kind) {
    filer.readHardPointerRef(id);
    impl->putEntityVisualStyleId(kind, id);
  }
  filer.readHardPointerRef(id);
  impl->putStoredMaterialId(id);
  impl->entityFlags_ = uint8_t(filer.readInt16());
  impl->lineWeightIndex_ = filer.readUInt8();
  impl->setFlags_ = filer.readUInt8();
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler ||
      kind == KvDb::kPurgeFiler) {
  } else if (int32_t(kind) == 5) {
    KvDbEntityLinks links;
    filer.readSoftPointerRef(links.previous);
    filer.readSoftPointerRef(links.next);
    if (!links.previous.isNull() || !links.next.isNull()) impl->putEntityLinks(links);
    readGraphics(filer, impl);
  } else {
    readGraphics(filer, impl);
  }
  // Context data need a manager, which only annotative classes bring; data for one that is
  // absent cannot be skipped.
  if (!filer.readBool()) return;
  KvDbObjectContextDataManager* contexts = impl->contextDataManager();
  if (!contexts) kvThrowError(eDwgObjectImproperlyRead);
  contexts->readFromFiler(filer);
}

// The material flags of the file layout: a standard material, named by the kind or by its id,
// is written as its flag alone.
int32_t materialFlagsToWrite(const KvDbEntityImpl* impl) {
  const uint8_t kind = impl->materialKind();
  const KvDbObjectId material = impl->materialId();
  if (material.isNull()) return kind;
  if (KvDbDatabase* database = impl->database_) {
    if (material == database->byLayerMaterialId()) return 0;
    if (material == database->byBlockMaterialId()) return 1;
    if (material == database->globalMaterialId()) return 2;
  }
  return 3;
}

}  // namespace

// --- DWG -------------------------------------------------------------------------------------

void KvDbEntity::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  requireOpenForRead();
  if (filer.filerKind() != KvDb::kFileFiler) {
    KvDbObject::writeDwgFields(filer);
    if (filer.takesOwnersAndRealsOnly())
      writeOwnersAndReals(filer, impl);
    else
      writeCompact(filer, impl);
    return;
  }
  const KvDb::DwgVersion version = filer.dwgVersion();
  const KvDbDatabase* database = impl->database_;
  const KvDbHeader::DatabaseIds* ids = idsOf(database);
  const KvDbObjectId owner = impl->id_.isNull() ? KvDbObjectId() : impl->ownerId();
  FileFields out(filer);

  // 1. Entity mode. No database flag here turns the paper-space mode off, so a paper-space
  // entity always writes mode 1.
  int32_t mode = kModeOwnerListed;
  if (ids && !owner.isNull() && owner == ids->modelSpaceBlock)
    mode = kModeModelSpace;
  else if (ids && !owner.isNull() && owner == ids->paperSpaceBlock)
    mode = kModePaperSpace;
  out.bb(mode);
  if (mode == kModeOwnerListed)
    KvDbObject::writeDwgFields(out.flushed());
  else
    impl->writeDwgFieldsWithoutOwner(out.flushed());

  const KvDbObjectId byLayer = ids ? ids->byLayerLinetype : KvDbObjectId();
  const KvDbObjectId linetype = impl->effectiveLinetypeId();
  const bool linetypeByLayer = impl->linetypeId_.isNull() || linetype == byLayer;
  // 2. R13 and R14: layer and linetype come first.
  if (version <= KvDb::kDwgAC1014) {
    out.flushed().writeHardPointerRef(layerToWrite(impl));
    out.b(linetypeByLayer);
    if (!linetypeByLayer) out.flushed().writeHardPointerRef(linetype);
  }
  // 3. The chain links of R13 to R2000 files; they live in the entity only until written.
  if (version <= KvDb::kDwgAC1015) {
    if (impl->id_.isNull()) {
      out.bl(0);
      out.bl(0);
    } else {
      const KvDbEntityLinks links = impl->takeEntityLinks();
      const uint64_t own = impl->id_.handle().value();
      const bool neighbours = !links.previous.isNull() && !links.next.isNull() &&
                              links.previous.handle().value() == own - 1 &&
                              links.next.handle().value() == own + 1;
      out.b(neighbours);
      if (!neighbours) {
        // A file's object stream counts them from the entity's own handle.
        KvDbDwgFiler& filer = out.flushed();
        if (KvDwgStream* stream = filer.bitStream()) {
          stream->writeRelativeHandle(impl->id_, links.previous);
          stream->writeRelativeHandle(impl->id_, links.next);
        } else {
          filer.writeSoftPointerRef(links.previous);
          filer.writeSoftPointerRef(links.next);
        }
      }
    }
  }
  // 4. Colour, 5. linetype scale.
  writeColorDwg(out, version, impl);
  out.bd(impl->linetypeScale_);
  const int16_t invisible = (impl->entityFlags_ & KvDbEntityFlags::kInvisible) ? 1 : 0;
  if (version <= KvDb::kDwgAC1014) {
    out.bs(invisible);
    out.flush();
    return;
  }
  // 7. Layer, 8. linetype flags.
  out.flushed().writeHardPointerRef(layerToWrite(impl));
  int32_t linetypeFlags = 3;
  if (linetypeByLayer)
    linetypeFlags = 0;
  else if (ids && linetype == ids->byBlockLinetype)
    linetypeFlags = 1;
  else if (ids && linetype == ids->continuousLinetype)
    linetypeFlags = 2;
  out.bb(linetypeFlags);
  if (linetypeFlags == 3) out.flushed().writeHardPointerRef(linetype);
  // 9. Material and shadows.
  if (version >= KvDb::kDwgAC701a) {
    const int32_t materialFlags = materialFlagsToWrite(impl);
    out.bb(materialFlags);
    if (materialFlags == 3) out.flushed().writeHardPointerRef(impl->materialId());
    out.rc(impl->entityFlags_ & KvDbEntityFlags::kShadowBits);
  }
  // 10. Plot style: the low bit first. Types beyond 3 keep their two low bits.
  const int32_t type = impl->plotStyleType_ < 0 ? 0 : impl->plotStyleType_ & 3;
  out.b((type & 1) != 0);
  out.b((type & 2) != 0);
  if (type == 3) out.flushed().writeHardPointerRef(impl->effectivePlotStyleId());
  // 11. Visual styles.
  if (version > KvDb::kDwgAC1021) {
    for (int32_t kind = 0; kind < 3; ++kind) {
      const KvDbObjectId style = impl->entityVisualStyleId(kind);
      out.b(!style.isNull());
      if (!style.isNull()) out.flushed().writeHardPointerRef(style);
    }
  }
  // 12.
  out.bs(invisible);
  out.rc(impl->lineWeightIndex_);
  out.flush();
}

namespace {

// The fields of a file's record, read through the filer's own type: for the bit-coded streams
// every bit, short and double is a direct call.
template <class Filer>
void readFileFields(Filer& filer, KvDbEntity& entity, KvDbEntityImpl* impl) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  KvDbDatabase* database = impl->database_ ? impl->database_ : filer.database();
  const KvDbHeader::DatabaseIds* ids = idsOf(database);
  const bool hasId = !impl->id_.isNull();
  impl->setFlags_ |= KvDbEntitySetFlags::kAllFromFile;

  const int32_t mode = readBB(filer);
  if (mode == kModeOwnerListed) {
    entity.KvDbObject::readDwgFields(filer);
  } else {
    if (hasId && ids)
      impl->id_.stub()->setOwner(mode == kModeModelSpace ? ids->modelSpaceBlock
                                                         : ids->paperSpaceBlock);
    impl->readDwgFieldsWithoutOwner(filer);
  }

  KvDbObjectId layer, linetype;
  bool linetypeRead = false;
  if (version <= KvDb::kDwgAC1014) {
    filer.readHardPointerRef(layer);
    if (filer.readBool()) {
      linetype = ids ? ids->byLayerLinetype : KvDbObjectId();
    } else {
      filer.readHardPointerRef(linetype);
      linetypeRead = true;
    }
  }
  if (version <= KvDb::kDwgAC1015) {
    if (!hasId) {
      filer.readInt32();
      filer.readInt32();
    } else {
      KvDbEntityLinks links;
      if (filer.readBool()) {
        const uint64_t own = impl->id_.handle().value();
        if (database) {
          links.previous = database->getObjectIdByHandle(KvDbHandle(own - 1));
          links.next = database->getObjectIdByHandle(KvDbHandle(own + 1));
        }
      } else {
        filer.readSoftPointerRef(links.previous);
        filer.readSoftPointerRef(links.next);
      }
      impl->putEntityLinks(links);
      if (!links.next.isNull()) filer.addReference(links.next, KvDb::kSoftOwnershipRef);
    }
  }
  readColorDwg(filer, entity, impl);
  impl->linetypeScale_ = filer.readDouble();
  if (version <= KvDb::kDwgAC1014) {
    impl->putVisibility(filer.readInt16() == 1, false);
  } else {
    filer.readHardPointerRef(layer);
    switch (readBB(filer)) {
      case 0:
        linetype = ids ? ids->byLayerLinetype : KvDbObjectId();
        break;
      case 1:
        linetype = ids ? ids->byBlockLinetype : KvDbObjectId();
        break;
      case 2:
        linetype = ids ? ids->continuousLinetype : KvDbObjectId();
        break;
      default:
        filer.readHardPointerRef(linetype);
        linetypeRead = true;
        break;
    }
    if (version >= KvDb::kDwgAC701a) {
      const int32_t kind = readBB(filer);
      KvDbObjectId material;
      if (kind == 3) filer.readHardPointerRef(material);
      impl->putStoredMaterialId(material);
      impl->setMaterialKind(uint8_t(kind));
      const uint8_t shadows = filer.readUInt8() & KvDbEntityFlags::kShadowBits;
      impl->entityFlags_ = uint8_t((impl->entityFlags_ & ~KvDbEntityFlags::kShadowBits) | shadows);
    }
    const int32_t low = filer.readBool() ? 1 : 0;
    const int32_t type = low | (filer.readBool() ? 2 : 0);
    impl->plotStyleType_ = int8_t(type);
    KvDbObjectId id;
    if (type == 3) filer.readHardPointerRef(id);
    impl->putPlotStyleId(id);
    if (version > KvDb::kDwgAC1021) {
      for (int32_t kind = 0; kind < 3; ++kind) {
        KvDbObjectId style;
        if (filer.readBool()) filer.readHardPointerRef(style);
        impl->putEntityVisualStyleId(kind, style);
      }
    }
    impl->putVisibility(filer.readInt16() == 1, false);
    impl->lineWeightIndex_ = filer.readUInt8();
  }

  // The layer and the linetype are applied last, when everything else stands.
  if (!layer.isNull() && layer.canLoad()) {
    impl->layerId_ = layer;
  } else {
    impl->layerId_ = KvDbObjectId();
    if (hasId)
      reportBadReference(filer, entity, kMsgLayerId, layer.handleText(), kMsgSetDefaultLayer, u"0",
                         eInvalidLayer);
  }
  if (linetypeRead && (linetype.isNull() || !linetype.canLoad() || linetype.objectErased())) {
    if (hasId)
      reportBadReference(filer, entity, kMsgLinetypeId, linetype.handleText(),
                         kMsgSetDefaultLinetype, u"ByLayer", eUndefinedLineType);
    linetype = ids ? ids->byLayerLinetype : KvDbObjectId();
  }
  impl->linetypeId_ = linetype;
}

}  // namespace

void KvDbEntity::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  if (filer.filerKind() != KvDb::kFileFiler) {
    KvDbObject::readDwgFields(filer);
    readCompact(filer, impl);
    return;
  }
  if (KvDwgStream* bits = filer.bitStream()) return readFileFields(*bits, *this, impl);
  readFileFields(filer, *this, impl);
}

// --- DXF -------------------------------------------------------------------------------------

namespace {

bool isPaperSpaceBlock(const KvDbDatabase* database, KvDbObjectId id) {
  const KvDbHeader::DatabaseIds* ids = idsOf(database);
  return ids && !id.isNull() && id == ids->paperSpaceBlock;
}

bool isModelSpaceBlock(const KvDbDatabase* database, KvDbObjectId id) {
  const KvDbHeader::DatabaseIds* ids = idsOf(database);
  return ids && !id.isNull() && id == ids->modelSpaceBlock;
}

// The name group 6 carries: the two special linetypes in the case the version spells them in.
KvString linetypeNameForDxf(const KvDbEntityImpl* impl, KvDb::DwgVersion version) {
  const KvDbHeader::DatabaseIds* ids = idsOf(impl->database_);
  const bool old = version <= KvDb::kDwgAC1014;
  if (ids && impl->linetypeId_ == ids->continuousLinetype)
    return KvString(old ? u"CONTINUOUS" : u"Continuous");
  if (ids && impl->linetypeId_ == ids->byBlockLinetype)
    return KvString(old ? u"BYBLOCK" : u"ByBlock");
  return kvdbRecordNameOf(impl->linetypeId_);
}

bool writesLinetype(const KvDbEntityImpl* impl) {
  if (impl->linetypeId_.isNull()) return false;
  const KvDbHeader::DatabaseIds* ids = idsOf(impl->database_);
  return !ids || impl->linetypeId_ != ids->byLayerLinetype;
}

// A class of the drawing's own class list, whose objects other readers know only by their
// proxy graphics.
bool isCustomClass(const KvDbDatabase* database, const KvRxClass* c) {
  if (!database || !c) return false;
  for (uint16_t n = 0; n < KvDbDwgClassMap::kEntryCount; ++n)
    if (kvdbBuiltinClass(n) == c) return false;
  return database->drawingClassIndex(c->className()) >= 0;
}

// The space a result-buffer copy names: the layout of the entity's block and whether that block
// is another than model space. A block without a layout (or a layout the dictionary does not
// name) counts as model space and names no layout.
struct BagSpace {
  bool paper = false;
  KvString layoutName;
};

BagSpace bagSpaceOf(const KvDbEntity& entity, const KvDbDatabase* database) {
  BagSpace space;
  const KvDbObjectId block = entity.ownerBlockRecord();
  KvDbObjectPtr object;
  if (block.isNull() || block.openCore(object, KvDb::openForReading) != eOk) return space;
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(object.get());
  const KvDbObjectId layout = record ? record->owningLayoutId() : KvDbObjectId();
  if (layout.isNull() || !database) return space;
  const KvDbObjectId dictionaryId = const_cast<KvDbDatabase*>(database)->layoutDictionaryId(false);
  KvDbObjectPtr dictionaryObject;
  if (dictionaryId.isNull() || dictionaryId.openCore(dictionaryObject, KvDb::openForReading) != eOk)
    return space;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(dictionaryObject.get());
  if (!dictionary) return space;
  space.layoutName = dictionary->keyOfId(layout);
  if (space.layoutName.isEmpty()) return space;
  const KvDbHeader::DatabaseIds* ids = idsOf(database);
  space.paper = !ids || block != ids->modelSpaceBlock;
  return space;
}

KvDbObjectId layerByName(KvDbDxfFiler& filer, KvDbDatabase* database, const KvString& name) {
  return kvdbRecordByNameWhileReading(filer, database ? database->layerTableId() : KvDbObjectId(),
                                      name);
}

KvString trimmed(const KvString& text) {
  const KvChar* s = text.c_str();
  int32_t begin = 0, end = text.length();
  auto blank = [](KvChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (begin < end && blank(s[begin]))
    ++begin;
  while (end > begin && blank(s[end - 1]))
    --end;
  return text.substring(begin, end - begin);
}

void readLayerByName(KvDbDxfFiler& filer, KvDbEntity& entity, KvDbEntityImpl* impl,
                     const KvString& name) {
  KvDbDatabase* database = impl->database_ ? impl->database_ : filer.database();
  if (name.isEmpty()) {
    impl->putLayerId(layerByName(filer, database, KvString(u"0")), true);
    return;
  }
  KvDbObjectId layer = layerByName(filer, database, name);
  if (layer.isNull()) {
    const KvString t = trimmed(name);
    if (t != name) layer = layerByName(filer, database, t);
  }
  if (!layer.isNull()) {
    impl->putLayerId(layer, true);
    return;
  }
  kvdbAddDxfLoadResolver(filer, kvdbCreateMissingLayerResolver(&entity, name));
}

void readLinetypeByName(KvDbDxfFiler& filer, KvDbEntityImpl* impl, const KvString& name) {
  KvDbDatabase* database = impl->database_ ? impl->database_ : filer.database();
  if (!database) kvThrowError(eNoDatabase);
  KvDbObjectId linetype;
  const KvDbObjectId tableId = database->linetypeTableId();
  KvDbObjectPtr table;
  if (!tableId.isNull() && tableId.openCore(table, KvDb::openForReading) == eOk)
    if (const auto t = KvDbSymbolTable::cast(table.get())) linetype = t->fetchRecordId(name);
  if (linetype.isNull()) {
    linetype = database->databaseImpl()->header_.ids.byLayerLinetype;
    if (KvDbAuditInfo* audit = filer.auditInfo()) {
      KvDbHostAppServices* host = database->hostServices();
      const KvString n = host ? host->formatMessageText(kMsgLinetypeName, name.c_str()) : name;
      const KvString v = host ? host->messageText(kMsgInvalid) : KvString();
      const KvString f =
          host ? host->formatMessageText(kMsgSetDefaultLinetype, u"ByLayer") : KvString();
      audit->printErrorText(KvString(), n, v, f);
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    }
  }
  impl->putLinetypeId(linetype);
}

// One group of the common entity data; the filer stands after its code.
void readEntityGroup(KvDbDxfFiler& filer, KvDbEntity& entity, KvDbEntityImpl* impl, int32_t code,
                     std::optional<KvBinaryData>* graphics) {
  switch (code) {
    case 6:
      readLinetypeByName(filer, impl, filer.readStringValue());
      break;
    case 8: {
      // Most entities name a layer an entity before them named: its bytes find it, and no
      // string is made of them.
      std::string_view bytes;
      KvDbDatabase* database = impl->database_ ? impl->database_ : filer.database();
      if (database && filer.plainTextValue(bytes) && !bytes.empty()) {
        const KvDbObjectId layer =
            kvdbRememberedRecordWhileReading(filer, database->layerTableId(), bytes);
        if (!layer.isNull()) {
          impl->putLayerId(layer, true);
          break;
        }
      }
      readLayerByName(filer, entity, impl, filer.readStringValue());
      break;
    }
    case 39:
      impl->putThickness(filer.readDouble());
      break;
    case 48:
      impl->linetypeScale_ = filer.readDouble();
      break;
    case 60:
      impl->putVisibility(filer.readInt16() != 0, false);
      break;
    case 62:
    case 420:
    case 430: {
      filer.pushBackItem();
      KvCmColor color;
      color.readDxfGroups(filer);
      KvCmEntityColor packed = color.entityColor();
      if (packed.colorMethod() > KvCmEntityColor::kByPen && packed.indexValue() == 257)
        packed.assignColorIndex(KvCmEntityColor::kIndexByLayer);
      impl->color_ = packed;
      impl->putColorId(KvDbObjectId());
      // The colour dictionary comes after the entities in the file: the colour object is found
      // once the whole file is loaded.
      // Without a loader the entity, open here, takes its colour object at once.
      if (!color.colorNameValue().isEmpty()) {
        KvDbFilerController* controller = filer.controller();
        if (controller && controller->asDxfLoader())
          controller->addDxfLoadResolver(
              kvdbCreateColorNameResolver(&entity, color.namedColorKey()));
        else
          kvdbColorIdForName(&entity, color.namedColorKey());
      }
      break;
    }
    case 67: {
      const int16_t space = filer.readInt16();
      const KvDbDatabase* database = impl->database_;
      if (impl->id_.isNull() || !database) break;
      const KvDbObjectId owner = impl->ownerId();
      const KvDbHeader::DatabaseIds* ids = idsOf(database);
      if (space == 1 && isModelSpaceBlock(database, owner))
        impl->id_.stub()->setOwner(ids->paperSpaceBlock);
      else if (space == 0 && isPaperSpaceBlock(database, owner))
        impl->id_.stub()->setOwner(ids->modelSpaceBlock);
      break;
    }
    case 284: {
      const uint8_t shadows = filer.readUInt8() & KvDbEntityFlags::kShadowBits;
      impl->entityFlags_ = uint8_t((impl->entityFlags_ & ~KvDbEntityFlags::kShadowBits) | shadows);
      break;
    }
    case 310: {
      KvBinaryData chunk;
      filer.readBinaryChunk(chunk);
      if (graphics) {
        if (!*graphics) graphics->emplace();
        for (uint8_t b : chunk)
          (*graphics)->pushBack(b);
      }
      break;
    }
    case 347: {
      KvDbObjectId material;
      filer.readObjectId(material);
      impl->putMaterialId(material, true);
      break;
    }
    case 348: {
      KvDbObjectId style;
      filer.readObjectId(style);
      impl->putEntityVisualStyleId(0, style);
      break;
    }
    case 370:
      impl->lineWeightIndex_ = kvdbEntityLineWeightIndex(filer.readInt16());
      break;
    case 380:
      impl->plotStyleType_ = int8_t(filer.readInt16());
      impl->setFlags_ |= KvDbEntitySetFlags::kPlotStyle;
      break;
    case 390: {
      KvDbObjectId plotStyle;
      filer.readObjectId(plotStyle);
      impl->putPlotStyleId(plotStyle);
      impl->plotStyleType_ = 3;
      impl->setFlags_ |= KvDbEntitySetFlags::kPlotStyle;
      break;
    }
    case 440:
      impl->transparency_ = uint32_t(filer.readInt32());
      break;
    case 480:
    case 481:
      filer.readStringValue();
      break;
    default:
      // The value of a group the base does not know is left unread: the next code read skips it.
      impl->readUnknownDxfGroup(filer, code);
      break;
  }
}

}  // namespace

void KvDbEntityImpl::readDxfCommonGroup(KvDbDxfFiler& filer, KvDbEntity& entity, int32_t code) {
  readEntityGroup(filer, entity, this, code, nullptr);
}

void KvDbEntity::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  requireOpenForRead();
  // An entity is no dimension style record: its handle goes under group 5, with no walk up its
  // class's parents to find that out (every entity written passes here).
  impl->writeDxfBaseFields(filer, 5);
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  const bool defaults = filer.includesDefaults();
  const KvDbDatabase* database = impl->database_;
  filer.writeSubclassMarker(kAcDbEntityMarker);
  const KvDbObjectId owner = impl->id_.isNull() ? KvDbObjectId() : impl->ownerId();
  if (bag) {
    const BagSpace space = bagSpaceOf(*this, database);
    filer.writeInt16(67, space.paper ? 1 : 0);
    if (!space.layoutName.isEmpty()) filer.writeString(410, space.layoutName);
  } else if (isPaperSpaceBlock(database, owner)) {
    filer.writeInt16(67, 1);
  }
  const KvDbObjectId layer = layerToWrite(impl);
  if (!layer.isNull() && !layer.objectErased()) {
    if (const KvString* name = kvdbRecordNameInMemory(layer))
      filer.writeString(8, *name);
    else
      filer.writeString(8, kvdbRecordNameOf(layer));
  }
  if (writesLinetype(impl)) filer.writeString(6, linetypeNameForDxf(impl, version));
  if (version >= KvDb::kDwgAC701a) {
    // A material named by its kind alone (ByBlock, Global) is written as the standard material
    // of that kind, so that it survives the file; ByLayer is what a missing 347 reads as.
    KvDbDatabase* db = impl->database_;
    const KvDbObjectId stored = impl->materialId();
    const bool named = !stored.isNull() || impl->materialKind() != 0;
    const KvDbObjectId byLayer = db && named ? db->byLayerMaterialId() : KvDbObjectId();
    if (defaults || (named && (stored.isNull() || stored != byLayer))) {
      const KvDbObjectId material = impl->materialOfKind();
      if (!material.isNull()) filer.writeObjectId(347, material);
    }
  }
  if (!impl->color_.isByLayer() || defaults) {
    // A named colour writes its names (430) from its colour object.
    KvCmColor color = impl->effectiveColor();
    if (impl->color_.colorMethod() == KvCmEntityColor::kNone)
      color.setIndexColor(KvCmEntityColor::kIndexByLayer);
    color.writeDxfGroups(filer);
  }
  if (version >= KvDb::kDwgAC1018Early && impl->transparency_ > 0xFFFFFF)
    filer.writeInt32(440, int32_t(impl->transparency_));
  if (impl->entityFlags_ & KvDbEntityFlags::kInvisible) filer.writeInt16(60, 1);
  filer.writeDoubleIfNotDefault(48, impl->linetypeScale_, 1.0);
  if (version >= KvDb::kDwgAC1500) {
    if (impl->lineWeightIndex_ != kvdbLineWeightIndexByLayer || defaults)
      filer.writeInt16(370, int16_t(kvdbEntityLineWeightFromIndex(impl->lineWeightIndex_)));
    if (impl->plotStyleType_ == 3)
      filer.writeObjectId(390, impl->effectivePlotStyleId());
    else if (impl->plotStyleType_ > 0)
      filer.writeInt16(380, impl->plotStyleType_);
  }
  if (version >= KvDb::kDwgAC701a) {
    const uint8_t shadows = impl->entityFlags_ & KvDbEntityFlags::kShadowBits;
    if (shadows || defaults) filer.writeUInt8(284, shadows);
  }
  // The full visual style, which group 348 reads back: left out, a DXF round trip dropped the
  // style that the DWG of the same version keeps. DXF has no group for the face and edge styles.
  if (version > KvDb::kDwgAC1021) {
    const KvDbObjectId style = impl->entityVisualStyleId(0);
    if (!style.isNull()) filer.writeObjectId(348, style);
  }
  // The graphics the entity keeps are written as they are, not recorded anew for the version:
  // an entity of a class this program knows draws itself for every reader that knows the class,
  // and records of a later version in kept graphics are skipped by older readers.
  // The graphics first: few entities carry any, and the class test walks the built-in classes.
  if (!bag && !impl->graphicsData().isEmpty() && isCustomClass(database, dynamicClass())) {
    const KvArray<uint8_t>& g = impl->graphicsData();
    if (version <= KvDb::kDwgAC1021)
      filer.writeInt32(92, g.length());
    else
      filer.writeInt64(160, g.length());
    filer.writeBinaryChunk(310, g);
  }
}

KvResult KvDbEntity::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(kAcDbEntityMarker)) return eOk;
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  if (filer.filerKind() == KvDb::kFileFiler) {
    impl->setFlags_ |= KvDbEntitySetFlags::kAllFromFile;
    // Group 67 decides the space; without it the entity is in model space.
    if (!impl->id_.isNull() && isPaperSpaceBlock(impl->database_, impl->ownerId()))
      impl->id_.stub()->setOwner(idsOf(impl->database_)->modelSpaceBlock);
  }
  // Made by the first graphics group: few entities carry any, and even an empty array counts
  // the shared empty buffer up and down atomically.
  std::optional<KvBinaryData> graphics;
  while (!filer.atSubclassDataEnd())
    readEntityGroup(filer, *this, impl, filer.nextGroupCode(), &graphics);
  if (graphics && !graphics->isEmpty()) {
    uint8_t* bytes = impl->graphicsBuffer(size_t(graphics->length()));
    std::copy(graphics->begin(), graphics->end(), bytes);
  }
  return eOk;
}

void KvDbEntity::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  requireOpenForRead();
  const KvDb::DwgVersion version = filer.dwgVersion();
  const KvRxClass* blockEnd = kvdbBuiltinClass(KvDbBuiltinType::kBlockEnd);
  const bool isBlockEnd = blockEnd && dynamicClass() && dynamicClass()->derivesFrom(blockEnd);
  const KvDb::DwgVersion handlesFrom = isBlockEnd ? KvDb::DwgVersion(14) : KvDb::DwgVersion(12);
  if (version >= handlesFrom && !impl->id_.isNull()) filer.writeHandle(5, impl->id_.handle());
  // Paper space: the first block reached up the owners (vertices and attributes belong to
  // their polyline or insert) decides. Bounded against owner cycles of damaged drawings.
  bool paper = false;
  const KvDbDatabase* database = impl->database_;
  const KvRxClass* blockRecord = kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord);
  KvDbObjectId current = impl->id_.isNull() ? KvDbObjectId() : impl->ownerId();
  for (int32_t step = 0; step < 8 && !current.isNull(); ++step) {
    if (isPaperSpaceBlock(database, current)) {
      paper = true;
      break;
    }
    if (isModelSpaceBlock(database, current)) break;
    // An owner in memory tells its class, and its stub its owner, without the open and close
    // that each of a polyface mesh's many vertices would otherwise make of the same two owners.
    // One on file, erased or watched by an overrule is opened, and a refused open ends the walk.
    const KvDbObject* o = kvdbResidentObject(current);
    KvDbObjectPtr opened;
    if (!o || kvdbObjectOverrule(o, current)) {
      if (current.openCore(opened, KvDb::openForReading) != eOk) break;
      o = opened.get();
    }
    // Another block: its table and the database above it are no space either.
    const KvRxClass* c = o->dynamicClass();
    if (blockRecord && c && c->derivesFrom(blockRecord)) break;
    current = KvDbObjectImpl::of(o)->ownerId();
  }
  if (paper) filer.writeInt16(67, 1);
  filer.writeString(8, kvdbRecordNameOf(layerToWrite(impl)));
  if (writesLinetype(impl)) filer.writeString(6, linetypeNameForDxf(impl, version));
  if (!impl->color_.isByLayer()) filer.writeInt16(62, impl->color_.indexValue());
}

KvResult KvDbEntity::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  while (!filer.atEndOfObject() && !filer.atExtendedData())
    readEntityGroup(filer, *this, impl, filer.nextGroupCode(), nullptr);
  return eOk;
}

void KvDbEntity::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) {
    // The class once: every vertex of a polyface mesh is compared with the classic kinds.
    const KvRxClass* own = dynamicClass();
    bool classic = false;
    for (uint16_t n = kFirstClassicType; own && n <= kLastClassicType && !classic; ++n)
      classic = kvdbBuiltinClass(n) == own;
    if (!classic) {
      // Kinds with a Release 12 stand-in were replaced before the save; the rest cannot be
      // written, and the save says how many of each it left out.
      const KvRxClass* named = dxfNameClass();
      if (KvDbFilerController* controller = filer.controller())
        controller->countLeftOut(named ? named->dxfClassName() : KvString(u"?"));
      return;
    }
  }
  KvDbObject::writeDxf(filer);
}

KvResult KvDbEntity::readDxf(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbEntityImpl* impl = KvDbEntityImpl::of(this);
  if (filer.filerKind() == KvDb::kFileFiler && !impl->id_.isNull()) {
    KvDbDatabase* database = impl->database_ ? impl->database_ : filer.database();
    if (const KvDbHeader::DatabaseIds* ids = idsOf(database))
      if (!ids->modelSpaceBlock.isNull()) impl->id_.stub()->setOwner(ids->modelSpaceBlock);
  }
  return KvDbObject::readDxf(filer);
}

namespace {

KvDbObjectId searchTable(const KvDbObjectId& tableId, const KvString& name) {
  KvDbObjectPtr table;
  if (tableId.isNull() || tableId.openCore(table, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const auto t = KvDbSymbolTable::cast(table.get());
  return t ? t->fetchRecordId(name) : KvDbObjectId();
}

}  // namespace

// The search, remembered for the rest of the run: a file names a handful of records over and
// over. A remembered record must still be the one the table would give: live (one erased since
// is searched for again), in a table that has neither grown nor changed a name since.
KvDbObjectId kvdbRecordByNameWhileReading(KvDbFiler& filer, const KvDbObjectId& tableId,
                                          const KvString& name) {
  KvDbFilerController* controller = filer.controller();
  // Only a table in memory is counted without opening it; any other is searched as before.
  KvDbObject* table = tableId.isNull() ? nullptr : tableId.stub()->object();
  if (!controller || !table || !table->isKindOf(KvDbSymbolTable::staticClass()))
    return searchTable(tableId, name);
  const KvDbSymbolTableImpl* t = KvDbSymbolTableImpl::of(table);
  const size_t entries = t->items_.size();
  KvDbRecordNameCache& cache = controller->recordNameCache();
  const KvDbObjectId known = cache.find(tableId, name, entries, t->sorted_.stamp());
  if (!known.isNull()) {
    if (!known.objectErased()) return known;
    cache.forget(tableId, name);
  }
  const KvDbObjectId found = searchTable(tableId, name);
  // The search may sort the index, which takes a new stamp.
  if (!found.isNull()) cache.remember(tableId, name, entries, t->sorted_.stamp(), found);
  return found;
}

KvDbObjectId kvdbRememberedRecordWhileReading(KvDbFiler& filer, const KvDbObjectId& tableId,
                                              std::string_view name) {
  KvDbFilerController* controller = filer.controller();
  KvDbObject* table = tableId.isNull() ? nullptr : tableId.stub()->object();
  if (!controller || !table || !table->isKindOf(KvDbSymbolTable::staticClass()))
    return KvDbObjectId();
  const KvDbSymbolTableImpl* t = KvDbSymbolTableImpl::of(table);
  const KvDbObjectId known =
      controller->recordNameCache().findAscii(tableId, name, t->items_.size(), t->sorted_.stamp());
  // An erased record is left for the search by string, which forgets it.
  return known.isNull() || known.objectErased() ? KvDbObjectId() : known;
}
