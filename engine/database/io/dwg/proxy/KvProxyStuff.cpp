#include "KvProxyStuff.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfObjectFormat.h"
#include "KvDbDxfValueKind.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbMessageText.h"
#include "KvDbNamedColors.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyObject.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgProxyFiler.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvProxyDxfFiler.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

using KvDb::DwgVersion;

constexpr DwgVersion kR14 = KvDb::kDwgAC1014;    // 21
constexpr DwgVersion kR2000 = KvDb::kDwgAC1015;  // 23
constexpr DwgVersion kR2004 = KvDb::DwgVersion(25);
constexpr DwgVersion kR2007 = KvDb::kDwgAC1021;  // 27
constexpr DwgVersion kVersionPairSplit = KvDb::DwgVersion(31);

// Message numbers of the host's message table.
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSkip = 777;

// An empty proxy graphics record: its byte count (8) and its record count (0), little-endian.
constexpr uint8_t kEmptyGraphics[8] = {8, 0, 0, 0, 0, 0, 0, 0};

// Readers of Release 13 and 14 files take a proxy's data for DXF items whatever its round-trip
// record says, so a record's bits travel there as items of their own: this subclass marker, the
// bit count (group 90), the bytes as binary chunks (group 310) and one id item for each of the
// references (groups 330 to 360 by kind), closed by group code 0. Without the id items a reader
// of the items would find the references that follow them unnamed. The round-trip record's
// reader takes the bits back (unwrapRecordBits).
constexpr const KvChar* kRecordBitsMarker = u"AcDbProxyRecordBits";
constexpr int kRecordBitsCountCode = 90;
constexpr int kRecordBitsChunkCode = 310;
// The chunk length of DXF files: a reader of the items may hand them on as DXF groups.
constexpr uint32_t kRecordBitsChunk = 127;
// The group code of a soft pointer id item; each kind of reference ten above the one before.
constexpr int kFirstIdCode = 330;

void writeRecordBitsAsItems(KvDwgStream& stream, const KvBitData& bits,
                            const std::vector<KvProxyReference>& references) {
  KvStaticRxObject<KvProxy2ProxyDxfFiler> items;
  items.bindToStream(stream);
  items.writeString(KvDbDxfFormat::kCodeSubclassMarker, KvString(kRecordBitsMarker));
  items.writeInt32(kRecordBitsCountCode, int32_t(bits.bitCount));
  const uint64_t bytes = (bits.bitCount + 7) / 8;
  for (uint64_t at = 0; at < bytes; at += kRecordBitsChunk)
    items.writeBinaryChunk(kRecordBitsChunkCode, bits.bytes.data() + at,
                           uint32_t(std::min<uint64_t>(kRecordBitsChunk, bytes - at)));
  // The same kinds the references go out by: an entry of another kind has neither.
  for (const KvProxyReference& r : references)
    if (r.kind <= kProxyHardOwner) items.writeObjectId(kFirstIdCode + 10 * int(r.kind), r.id);
  items.finish();
}

void writeReference(KvDbDwgFiler& filer, const KvProxyReference& r) {
  switch (r.kind) {
    case kProxySoftPointer:
      filer.writeSoftPointerRef(r.id);
      break;
    case kProxyHardPointer:
      filer.writeHardPointerRef(r.id);
      break;
    case kProxySoftOwner:
      filer.writeSoftOwnerRef(r.id);
      break;
    case kProxyHardOwner:
      filer.writeHardOwnerRef(r.id);
      break;
    default:
      break;
  }
}

KvDbObjectId readReference(KvDbDwgFiler& filer, uint8_t kind) {
  KvDbObjectId id;
  switch (kind) {
    case kProxySoftPointer:
      filer.readSoftPointerRef(id);
      break;
    case kProxyHardPointer:
      filer.readHardPointerRef(id);
      break;
    case kProxySoftOwner:
      filer.readSoftOwnerRef(id);
      break;
    case kProxyHardOwner:
      filer.readHardOwnerRef(id);
      break;
    default:
      kvThrowError(eDwgObjectImproperlyRead);
  }
  return id;
}

// The class of a name: the drawing's own list first (it holds the descriptions of classes no
// module implements), then the registered classes.
KvRxClass* classNamed(KvDbDatabase* database, const KvString& name) {
  if (database) {
    const int32_t index = database->drawingClassIndex(name);
    if (index >= 0) return database->drawingClassAt(index);
  }
  if (const KvRxDictionaryPtr classes = kvrxClassDictionary())
    return dynamic_cast<KvRxClass*>(classes->lookup(name).get());
  return nullptr;
}

void writeBitData(KvDbDwgFiler& filer, const KvBitData& bits) {
  filer.writeInt32(int32_t(bits.bytes.length()));
  filer.writeInt32(int32_t(uint32_t(bits.bitCount)));
  if (!bits.bytes.isEmpty()) filer.writeBytes(bits.bytes.data(), uint32_t(bits.bytes.length()));
}

void readBitData(KvDbDwgFiler& filer, KvBitData& bits) {
  filer.readInt32();  // the byte count follows from the bit count
  const uint64_t bitCount = uint32_t(filer.readInt32());
  const uint64_t bytes = (bitCount + 7) / 8;
  if (bytes > filer.bytesLeft()) kvThrowError(eDwgObjectImproperlyRead);
  bits.bytes.resize(size_t(bytes));
  if (bytes) filer.readBytes(bits.bytes.writableData(), uint32_t(bytes));
  bits.bitCount = bitCount;
}

void writeVersionFields(KvDbDwgFiler& filer, DwgVersion target, DwgVersion format,
                        int32_t maintenance) {
  if (target > kVersionPairSplit) {
    filer.writeInt16(int16_t(format));
    filer.writeInt32(maintenance);
  } else {
    filer.writeInt32(int32_t(uint32_t(maintenance) << 16 | uint16_t(format)));
  }
}

void readVersionFields(KvDbDwgFiler& filer, DwgVersion source, DwgVersion& format,
                       int32_t& maintenance) {
  if (source > kVersionPairSplit) {
    format = DwgVersion(filer.readInt16());
    maintenance = filer.readInt32();
  } else {
    const uint32_t both = uint32_t(filer.readInt32());
    format = DwgVersion(int16_t(both & 0xFFFF));
    maintenance = int32_t(both >> 16);
  }
}

KvString numberText(uint64_t n) {
  return KvString(std::to_string(n).c_str(), kvCodePageUtf8);
}

// A byte array as the bits it holds, sized to whole bytes.
void finishBits(KvBitData& bits, KvArray<uint8_t>& bytes, uint64_t bitCount) {
  const uint64_t needed = (bitCount + 7) / 8;
  bits.bytes = bytes;
  bits.bytes.resize(size_t(needed));
  bits.bitCount = bitCount;
}

// A bit count read from a DXF file, cut to the bytes of the chunks that followed it; the cut is
// reported to the load's audit information, else to the host.
uint64_t clampedBitCount(KvDbDxfFiler& filer, uint64_t bits, const KvArray<uint8_t>& bytes,
                         const char16_t* what) {
  const uint64_t received = 8 * uint64_t(bytes.length());
  if (bits <= received) return bits;
  KvDbDatabase* database = filer.database();
  const KvString name = KvString(what) + u" - " + numberText(bits);
  const KvString cut = KvString(u"Set to ") + numberText(received);
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->printErrorText(name, KvString(), kvdbDatabaseMessageText(database, kMsgInvalid), cut);
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
    host->reportWarningText(name + u" exceeds the " + numberText(received) +
                            u" bits that follow it: cut to them");
  }
  return received;
}

}  // namespace

KvProxyStuff::KvProxyStuff(bool entity) : entity_(entity) {}

KvProxyStuff::~KvProxyStuff() = default;

int32_t KvProxyStuff::proxyClassNumber() const {
  const KvRxClass* entity = KvDbEntity::staticClass();
  return original_ && entity && original_->derivesFrom(entity) ? kvProxyEntityClassNumber
                                                               : kvProxyObjectClassNumber;
}

KvRxClass* KvProxyStuff::fileClass(KvRxClass* defaultClass) const {
  return writeAsOriginal_ ? original_.get() : defaultClass;
}

bool KvProxyStuff::writableTo(int32_t format, KvDb::DwgVersion version) const {
  const bool dwg = format == kFileTypeDwg;
  // Data of the target's version or an older one goes out as the original record.
  return !dwg || version > kR14 || dataIsDxf_ || roundTripWrapped_ || formatVersion_ <= version;
}

void KvProxyStuff::reportLeftOut(const KvDbObject& holder) const {
  KvDbDatabase* database = holder.owningDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  // What the object owns through its extension dictionary goes with it.
  const KvString owned = holder.extensionDictionaryId().isNull()
                             ? KvString()
                             : KvString(u" with its extension dictionary");
  const KvString name = original_ ? original_->dxfClassName() : KvString(u"proxy");
  host->reportLeftOut(
      name, 1,
      KvString(u"left out: ") + name + u" " + holder.objectHandle().toHexText() + owned +
      u": its binary data of a later version needs a round-trip record, which no conversion "
      u"before the save gave it");
}

bool KvProxyStuff::mayErase(const KvDbObject& holder) const {
  // The class's proxy flags: bit 0 lets its proxies be erased.
  constexpr int32_t kMayErase = 0x1;
  return (original_ && (original_->proxyBits() & kMayErase)) || holder.isBeingUndone();
}

bool KvProxyStuff::mayCopy() const {
  // The class's proxy flags: bit 7 lets its proxies be copied.
  constexpr int32_t kMayCopy = 0x80;
  return original_ && (original_->proxyBits() & kMayCopy);
}

bool KvProxyStuff::copiedToOtherDatabaseAnyway(const KvDbIdMapping& map) {
  // No copy here runs in context 7, and the id map keeps no flag for it: it is not tested.
  switch (map.cloneContext()) {
    case KvDbCloneContext::kXrefBind:
    case KvDbCloneContext::kXrefAttach:
    case KvDbCloneContext::kWholeDatabase:
    case KvDbCloneContext::kXrefInsert:
    case KvDbCloneContext::kObjectMove:
      return true;
    default:
      break;
  }
  for (const KvDbDatabase* database : {map.sourceDatabase(), map.destinationDatabase()})
    if (database && database->longTransaction()) return true;
  return false;
}

void KvProxyStuff::refuseCopy(const KvDbObject& holder) const {
  const KvString application = original_ ? original_->applicationName() : KvString();
  const KvString name = original_ ? original_->className() : KvString();
  throw KvError_WithId(eNotAllowedForThisProxy, holder.id(),
                       application + u" - \"" + name + u"\"");
}

bool KvProxyStuff::canWriteAsOriginal(const KvDbFiler& filer) {
  const bool dxf = dynamic_cast<const KvDbDxfFiler*>(&filer) != nullptr;
  const DwgVersion v = filer.dwgVersion();
  writeAsOriginal_ = original_ && filer.filerKind() == KvDb::kFileFiler && dxf == dataIsDxf_ &&
                     (v == formatVersion_ || (formatVersion_ < v && v <= kR14));
  return writeAsOriginal_;
}

void KvProxyStuff::makeWrapper() {
  roundTripWrapped_ = true;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const char16_t* name = entity_ ? u"AcDbProxyEntityWrapper" : u"AcDbProxyObjectWrapper";
  const KvRxObjectPtr wrapper = classes ? classes->lookup(KvString(name)) : KvRxObjectPtr();
  setOriginalClass(dynamic_cast<KvRxClass*>(wrapper.get()));
}

// --- DWG ----------------------------------------------------------------------------------------

void KvProxyStuff::writeDwgData(KvDbDwgFiler& filer) {
  struct ClearOnExit {
    bool& flag;
    ~ClearOnExit() { flag = false; }
  } clear{writeAsOriginal_};
  if (filer.filerKind() != KvDb::kFileFiler) {
    writeCopyForm(filer);
    return;
  }
  int32_t maintenance = 0;
  const DwgVersion v = filer.dwgVersion(&maintenance);
  if (!writeAsOriginal_) {
    KvDbFilerController* controller = filer.controller();
    if (!controller) throw KvError_InvalidKey();
    const int32_t c = controller->classNumber(original_.get());
    if (v <= kR14) {
      filer.writeInt32(proxyClassNumber());
      filer.writeInt32(c);
    } else {
      filer.writeInt32(c);
      if (v > kR2000) filer.writeString(KvString(u"cn:") + original_->className());
      writeVersionFields(filer, v, formatVersion_, maintenanceVersion_);
      filer.writeBool(dataIsDxf_);
      if (dataIsDxf_) {
        filer.writeInt32(proxyClassNumber());
        filer.writeInt32(c);
      }
    }
  }
  auto* stream = dynamic_cast<KvDwgStream*>(&filer);
  if (!stream) kvrxThrowNotThatKindOfClass(filer.dynamicClass(), KvDwgStream::staticClass());
  const bool hasStrings = stringData_.bitCount != 0;
  auto* split = dynamic_cast<KvDwgR21FileSplitStream*>(stream);
  if (dataIsDxf_ && (hasStrings != (v > kR2004) || (hasStrings && !split))) {
    // The strings must land where the target keeps them: the items are written afresh.
    KvStaticRxObject<KvProxy2OrigDxfFiler> source;
    source.openForRead(filer.database(), *this);
    KvStaticRxObject<KvProxy2ProxyDxfFiler> target;
    target.bindToStream(*stream);
    kvdbCopyDxfItems(source, target);
    target.finish();
  } else if (!writeAsOriginal_ && v <= kR14 && !dataIsDxf_) {
    if (!writableTo(0, v)) kvThrowError(eNotImplementedYet);
    KvBitData bits = data_;
    if (formatVersion_ > kR2004) kvdbJoinStringPart(bits, stringData_, formatVersion_);
    writeRecordBitsAsItems(*stream, bits, references_);
  } else if (v <= kR2004 && formatVersion_ > kR2004 && !dataIsDxf_) {
    // Readers of Release 13 and 14 files take a proxy's data for DXF items unless the
    // round-trip record says otherwise.
    if (!writableTo(0, v)) kvThrowError(eNotImplementedYet);
    // The record's own bits know no place for its strings in an older file: they travel
    // behind the data as the string part of the data's version, split off again on reading
    // (after the round-trip record is read, for Release 14 and older).
    KvBitData joined = data_;
    kvdbJoinStringPart(joined, stringData_, formatVersion_);
    stream->writeBits(joined);
  } else {
    stream->writeBits(data_);
    // Only a record's string part can take the strings; without one they would be lost. The
    // proxy filer of a restoration reads them from this data itself.
    const bool stringsStayHere = dynamic_cast<KvDwgProxyFiler*>(stream) != nullptr;
    if (hasStrings && !stringsStayHere &&
        (v <= kR2004 || !split || !split->writeStringBits(stringData_)))
      kvThrowError(eNotImplementedYet);
  }
  for (const KvProxyReference& r : references_)
    writeReference(filer, r);
}

KvResult KvProxyStuff::readDwgData(KvDbDwgFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler) return readCopyForm(filer);
  // The data of a file record is the rest of its data stream, and its references the rest of
  // its handle stream: only the split object streams of the DWG containers tell them apart.
  auto* split = dynamic_cast<KvDwgFileSplitStream*>(&filer);
  if (!split)
    kvrxThrowNotThatKindOfClass(filer.dynamicClass(), KvDwgFileSplitStream::staticClass());
  int32_t maintenance = 0;
  const DwgVersion v = filer.dwgVersion(&maintenance);
  if (original_) {
    // Made for a class the drawing lists and no module implements: the record is the original
    // object's own, in the file's layout.
    formatVersion_ = v;
    maintenanceVersion_ = maintenance;
    dataIsDxf_ = false;
  } else {
    int32_t number = 0;
    if (v > kR14) {
      number = filer.readInt32() & 0xFFFF;
      if (v > kR2000) filer.readString();
      readVersionFields(filer, v, formatVersion_, maintenanceVersion_);
      dataIsDxf_ = filer.readBool();
      if (dataIsDxf_) {
        filer.readInt32();
        filer.readInt32();
      }
    } else {
      filer.readInt32();
      number = filer.readInt32() & 0xFFFF;
      // Release 13 and 14 proxies hold DXF items.
      dataIsDxf_ = true;
    }
    KvDbFilerController* controller = filer.controller();
    KvRxClass* c = controller ? controller->classEntryForType(uint16_t(number)) : nullptr;
    // A proxy numbered with the proxy object's own type whose data has the 2004 layout holds a
    // colour object.
    if (!c && number == KvDbProxyObject::kBuiltinNumber && formatVersion_ == kR2004)
      c = kvdbColorClass();
    if (!c) kvThrowError(eNoClassId);
    setOriginalClass(c);
  }
  split->readRemainingBits(data_);
  stringData_ = KvBitData();
  auto* withStrings = dynamic_cast<KvDwgR21FileSplitStream*>(split);
  if (withStrings && withStrings->hasStringPart())
    withStrings->stringStream().readRemainingBits(stringData_);
  else if (v > kR14 && v <= kR2004 && formatVersion_ > kR2004 && !dataIsDxf_)
    stringData_ = kvdbSplitStringPart(data_, formatVersion_);
  KvDwgStream& handles = split->handleStream();
  const uint64_t end = handles.endOfData();
  handles.trySetEndOfData(end - (end - handles.bitPosition()) % 8);
  references_.clear();
  while (split->handleBitsLeft() > 0) {
    uint8_t kind = 0;
    const KvDbObjectId id = split->readAnyReference(kind);
    references_.push_back({id, kind});
  }
  return eOk;
}

void KvProxyStuff::writeCopyForm(KvDbDwgFiler& filer) const {
  filer.writeBool(roundTripWrapped_);
  filer.writeBool(dataIsDxf_);
  // The class goes by name: a copy never carries an address (see readCopyForm). Copies into
  // another database leave the class to the proxy that is there.
  if (filer.filerKind() != KvDb::kOtherDatabaseCopyFiler)
    filer.writeString(original_ ? original_->className() : KvString());
  writeVersionFields(filer, filer.dwgVersion(), formatVersion_, maintenanceVersion_);
  writeBitData(filer, data_);
  writeBitData(filer, stringData_);
  filer.writeInt32(int32_t(references_.size()));
  for (const KvProxyReference& r : references_) {
    filer.writeUInt8(r.kind);
    writeReference(filer, r);
  }
}

KvResult KvProxyStuff::readCopyForm(KvDbDwgFiler& filer) {
  roundTripWrapped_ = filer.readBool();
  dataIsDxf_ = filer.readBool();
  if (filer.filerKind() != KvDb::kOtherDatabaseCopyFiler) {
    const KvString name = filer.readString();
    KvRxClass* c = name.isEmpty() ? nullptr : classNamed(filer.database(), name);
    // A class that has left both lists keeps the proxy's current class.
    if (c) setOriginalClass(c);
  }
  readVersionFields(filer, filer.dwgVersion(), formatVersion_, maintenanceVersion_);
  readBitData(filer, data_);
  readBitData(filer, stringData_);
  const uint32_t count = uint32_t(filer.readInt32());
  // Each reference takes at least a kind byte and a two-bit reference: ten bits, five bytes for
  // four of them.
  if (uint64_t(count) * 5 / 4 > filer.bytesLeft()) kvThrowError(eDwgObjectImproperlyRead);
  references_.clear();
  references_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t kind = filer.readUInt8();
    references_.push_back({readReference(filer, kind), kind});
  }
  return eOk;
}

// --- DXF ----------------------------------------------------------------------------------------

void KvProxyStuff::writeDxfData(KvDbDxfFiler& filer, const KvArray<uint8_t>* graphics) {
  struct ClearOnExit {
    bool& flag;
    ~ClearOnExit() { flag = false; }
  } clear{writeAsOriginal_};
  KvDbDatabase* database = filer.database();
  if (writeAsOriginal_) {
    KvStaticRxObject<KvProxy2OrigDxfFiler> source;
    source.openForRead(database, *this);
    kvdbCopyDxfItems(source, filer);
    return;
  }
  const DwgVersion v = filer.dwgVersion();
  if (v >= kR14)
    filer.writeSubclassMarker(KvString(entity_ ? u"AcDbProxyEntity" : u"AcDbProxyObject"));
  else
    filer.writeSubclassMarker(KvString(entity_ ? u"AcDbZombieEntity" : u"AcDbZombieObject"));
  filer.writeInt32(90, proxyClassNumber());
  if (KvDbFilerController* controller = filer.controller())
    filer.writeInt32(91, controller->classNumber(original_.get()));
  else
    filer.writeString(1, original_ ? original_->className() : KvString());
  if (v > kR14) {
    if (v < DwgVersion(32)) {
      filer.writeInt32(95, int32_t(uint32_t(maintenanceVersion_) << 16 | uint16_t(formatVersion_)));
    } else {
      filer.writeInt16(71, int16_t(formatVersion_));
      filer.writeInt32(97, maintenanceVersion_);
    }
    filer.writeInt16(70, dataIsDxf_ ? 1 : 0);
  }
  if (entity_) {
    // The graphics as the proxy entity hands them over (converted for an older file).
    const bool has = graphics && !graphics->isEmpty();
    const uint8_t* bytes = has ? graphics->data() : kEmptyGraphics;
    const uint32_t size = has ? uint32_t(graphics->length()) : uint32_t(sizeof kEmptyGraphics);
    if (v > kR2007)
      filer.writeInt64(160, int64_t(size));
    else
      filer.writeInt32(92, int32_t(size));
    filer.writeBinaryChunk(310, bytes, size);
  }
  if (dataIsDxf_) {
    KvStaticRxObject<KvProxy2OrigDxfFiler> source;
    source.openForRead(database, *this);
    kvdbCopyDxfItems(source, filer);
    return;
  }
  KvBitData bits = data_;
  // Files before 2007 keep no strings apart: they follow the data as in an older DWG file.
  if (v < kR2007 && formatVersion_ > kR2004) kvdbJoinStringPart(bits, stringData_, formatVersion_);
  if (v >= kR2007 && stringData_.bitCount != 0) {
    if (v > kR2007)
      filer.writeInt64(162, int64_t(stringData_.bitCount));
    else
      filer.writeInt32(96, int32_t(uint32_t(stringData_.bitCount)));
    filer.writeBinaryChunk(311, stringData_.bytes);
  }
  if (v > kR2007)
    filer.writeInt64(161, int64_t(bits.bitCount));
  else
    filer.writeInt32(93, int32_t(uint32_t(bits.bitCount)));
  if (bits.bitCount != 0) filer.writeBinaryChunk(310, bits.bytes);
  for (const KvProxyReference& r : references_)
    filer.writeObjectId(kFirstIdCode + 10 * r.kind, r.id);
  if (!references_.empty()) filer.writeInt32(94, 0);
}

KvResult KvProxyStuff::readDxfData(KvDbDxfFiler& filer, KvArray<uint8_t>* graphicsOut,
                                   const KvDbObject* holder) {
  data_ = KvBitData();
  stringData_ = KvBitData();
  references_.clear();
  formatVersion_ = filer.dwgVersion(&maintenanceVersion_);
  KvDbDatabase* database = filer.database();
  KvArray<uint8_t> graphics;
  KvArray<uint8_t> dataBytes;
  KvArray<uint8_t> stringBytes;
  uint64_t dataBits = 0;
  uint64_t stringBits = 0;
  KvArray<uint8_t>* target = nullptr;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1: {
        KvString name;
        filer.readString(name);
        const int32_t index = database ? database->drawingClassIndex(name) : -1;
        if (index < 0) return eNoClassId;
        setOriginalClass(database->drawingClassAt(index));
        break;
      }
      case 70:
        dataIsDxf_ = filer.readInt16() != 0;
        break;
      case 71:
        formatVersion_ = DwgVersion(filer.readInt16());
        break;
      case 95: {
        const uint32_t both = filer.readUInt32();
        formatVersion_ = DwgVersion(int16_t(both & 0xFFFF));
        maintenanceVersion_ = int32_t(both >> 16);
        break;
      }
      case 97:
        maintenanceVersion_ = filer.readInt32();
        break;
      case 91: {
        const int32_t number = filer.readInt32();
        KvDbFilerController* controller = filer.controller();
        KvRxClass* c =
            controller && number >= KvDbDwgTypeNumbers::kFirstDrawingClass && number <= 0xFFFF
                ? controller->classEntryForType(uint16_t(number))
                : nullptr;
        if (!c) {
          if (KvDbAuditInfo* audit = filer.auditInfo()) {
            audit->printErrorText(holder ? kvdbObjectDescription(holder) : KvString(),
                                  KvString(u"Proxy Class Id - ") +
                                      KvString(std::to_string(number).c_str(), kvCodePageUtf8),
                                  kvdbDatabaseMessageText(database, kMsgInvalid),
                                  kvdbDatabaseMessageText(database, kMsgSkip));
            audit->addErrorsFound(1);
            audit->addErrorsFixed(1);
          }
          return eNoClassId;
        }
        setOriginalClass(c);
        break;
      }
      case 92:
        filer.readInt32();
        target = &graphics;
        break;
      case 160:
        filer.readInt64();
        target = &graphics;
        break;
      case 93:
      case 161:
        dataBits = code == 93 ? uint32_t(filer.readInt32()) : uint64_t(filer.readInt64());
        target = dataBits ? &dataBytes : nullptr;
        break;
      case 96:
      case 162:
        stringBits = code == 96 ? uint32_t(filer.readInt32()) : uint64_t(filer.readInt64());
        target = stringBits ? &stringBytes : nullptr;
        break;
      case 310:
      case 311: {
        KvBinaryData chunk;
        filer.readBinaryChunk(chunk);
        if (target) target->appendArray(chunk);
        break;
      }
      case 330:
      case 340:
      case 350:
      case 360: {
        KvDbObjectId id;
        filer.readObjectId(id);
        references_.push_back({id, uint8_t((code - 330) / 10)});
        break;
      }
      default:
        break;
    }
  }
  // A bit count beyond the bytes that came would make up data the file never held: it is cut
  // to those bytes, with a word.
  dataBits = clampedBitCount(filer, dataBits, dataBytes, u"Proxy data bit count");
  stringBits = clampedBitCount(filer, stringBits, stringBytes, u"Proxy string data bit count");
  finishBits(data_, dataBytes, dataBits);
  finishBits(stringData_, stringBytes, stringBits);
  if (graphicsOut && !graphics.isEmpty()) *graphicsOut = graphics;
  // A file before 2007 carried the strings of a later record behind its data.
  const DwgVersion v = filer.dwgVersion();
  if (!dataIsDxf_ && !roundTripWrapped_ && formatVersion_ > kR2004 && v > kR14 && v <= kR2004) {
    try {
      stringData_ = kvdbSplitStringPart(data_, formatVersion_);
    } catch (const KvError& e) {
      return e.resultCode();
    }
  }
  if (dataIsDxf_) {
    const int code = filer.nextGroupCode();
    filer.pushBackItem();
    // The original record's items follow the proxy's own groups; they keep the version the
    // proxy groups named.
    if (code == 100) return readOriginalDxf(filer, true);
  }
  return eOk;
}

KvResult KvProxyStuff::readOriginalDxf(KvDbDxfFiler& filer, bool keepVersion) {
  dataIsDxf_ = true;
  if (!keepVersion) formatVersion_ = filer.dwgVersion(&maintenanceVersion_);
  references_.clear();
  KvStaticRxObject<KvProxy2OrigDxfFiler> target;
  target.openForWrite(filer.database(), *this);
  while (!filer.atEndOfObject() && !filer.atExtendedData())
    kvdbCopyDxfItems(filer, target, true);
  target.finish();
  return eOk;
}

// --- versions that cannot hold the data ---------------------------------------------------------

namespace {

constexpr const char16_t* kRoundTripApplication = u"ACAD";
constexpr const char16_t* kRoundTripMarker = u"AcadProxyRoundTripData";
constexpr int32_t kMsgUnexpectedR21Data = 838;

// The objects a proxy owns (references of the owning kinds), each open for write in turn; ids
// whose objects cannot be opened are passed over.
template <class Visit>
void forEachOwned(const std::vector<KvProxyReference>& references, Visit&& visit) {
  // A copy: the conversions of the owned objects may reach back to this proxy.
  const std::vector<KvProxyReference> owned = references;
  for (const KvProxyReference& r : owned) {
    if (r.kind != kProxySoftOwner && r.kind != kProxyHardOwner) continue;
    KvSmartPtr<KvDbObject> object;
    if (r.id.openCore(object, KvDb::openForWriting) != eOk || !object) continue;
    visit(*object);
    // The writers refuse objects still open for write.
    object->downgradeToRead();
  }
}

}  // namespace

void KvProxyStuff::downgradeForSave(KvDbObject* holder, int32_t fileType, DwgVersion v) {
  if (!holder) kvThrowError(eNullObjectPointer);
  // A proxy wrapped already (by an earlier run of this save's conversion) keeps its one record.
  // Release 12 holds no proxies at all: the save leaves them out, named by the class they stand
  // for, so they are not wrapped.
  if (v < formatVersion_ && v <= kR14 && v > KvDb::kDwgAC1009 && !roundTripWrapped_) {
    KvDbDatabase* database = holder->owningDatabase();
    holder->requireOpenForWrite();
    // The class goes by its number in the drawing's list, 0 when it is not listed.
    const int32_t index =
        database && original_ ? database->drawingClassIndex(original_->className()) : -1;
    const int32_t number = index >= 0 ? KvDbDwgTypeNumbers::kFirstDrawingClass + index : 0;
    KvSmartPtr<KvResBuf> chain = holder->xDataFor(KvString(kRoundTripApplication));
    if (!chain) chain = KvResBuf::createWithString(1001, KvString(kRoundTripApplication));
    KvSmartPtr<KvResBuf> last = KvResBuf::lastInChain(chain.get());
    for (const KvResBufPtr& item :
         {KvResBuf::createWithString(1000, KvString(kRoundTripMarker)),
          KvResBuf::newWithInt32(1071, int32_t(uint16_t(number))),
          KvResBuf::newWithInt32(
              1071, int32_t(uint32_t(maintenanceVersion_) << 16 | uint16_t(formatVersion_))),
          KvResBuf::createWithInt16(1070, dataIsDxf_ ? 1 : 0)})
      last = last->linkNext(item.get());
    holder->setXData(chain.get());
    makeWrapper();
    if (database && original_ && database->drawingClassIndex(original_->className()) < 0)
      database->addDrawingClass(original_.get(), false);
  }
  forEachOwned(references_, [&](KvDbObject& owned) {
    KvDbObjectImpl::of(&owned)->downgradeForSave(&owned, fileType, v);
  });
}

bool KvProxyStuff::takeRoundTripRecord(KvDbObject& holder) {
  KvDbDatabase* database = holder.owningDatabase();
  const KvSmartPtr<KvResBuf> chain = holder.xDataFor(KvString(kRoundTripApplication));
  KvResBufPtr before;
  for (KvResBufPtr item = chain; item; before = item, item = item->nextInChain()) {
    if (item->groupCode() != 1000 || item->stringValue() != KvString(kRoundTripMarker)) continue;
    const KvResBufPtr classItem = item->nextInChain();
    const KvResBufPtr versionItem = classItem ? classItem->nextInChain() : KvResBufPtr();
    const KvResBufPtr formatItem = versionItem ? versionItem->nextInChain() : KvResBufPtr();
    if (!before || !formatItem || classItem->groupCode() != 1071 ||
        versionItem->groupCode() != 1071 || formatItem->groupCode() != 1070)
      return false;
    const int32_t index = classItem->intValue() - KvDbDwgTypeNumbers::kFirstDrawingClass;
    KvRxClass* c = database && index >= 0 && size_t(index) < database->drawingClasses().size()
                       ? database->drawingClassAt(index)
                       : nullptr;
    if (!c) return false;
    const uint32_t versions = uint32_t(versionItem->intValue());
    holder.requireOpenForWrite(false, true);
    setOriginalClass(c);
    formatVersion_ = DwgVersion(int16_t(versions & 0xFFFF));
    maintenanceVersion_ = int32_t(versions >> 16);
    dataIsDxf_ = formatItem->int16Value() != 0;
    roundTripWrapped_ = false;
    fromDxfZombie_ = false;
    before->linkNext(formatItem->nextInChain().get());
    // The application goes when the record was all it held.
    holder.setXData(chain.get());
    return true;
  }
  return false;
}

void KvProxyStuff::upgradeAfterLoad(KvDbObject* holder, int32_t fileType, DwgVersion v) {
  if (!holder) kvThrowError(eNullObjectPointer);
  const bool restored = (roundTripWrapped_ || fromDxfZombie_) && takeRoundTripRecord(*holder);
  KvDbDatabase* database = holder->owningDatabase();
  if (restored && !dataIsDxf_ && v <= kR14) unwrapRecordBits(database);
  KvDbFilerController* controller = database ? database->filerController() : nullptr;
  // Items keep their strings inline whatever their version: only the bits of a record carry a
  // string part behind them.
  if (!dataIsDxf_ && formatVersion_ >= kR2007 && v <= kR14 && stringData_.bitCount == 0) {
    try {
      KvBitData bits = data_;
      KvBitData strings = kvdbSplitStringPart(bits, formatVersion_);
      data_ = bits;
      stringData_ = strings;
    } catch (const KvError&) {
      const KvString message = kvdbMessageText(holder, kMsgUnexpectedR21Data);
      if (KvDbAuditInfo* audit = controller ? controller->auditInfo() : nullptr) {
        audit->printError(holder, message, kvdbMessageText(holder, kMsgInvalid),
                          kvdbMessageText(holder, kMsgSkip));
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
      } else if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr) {
        host->reportWarningText(message);
      }
    }
  }
  KvAuditInfo* audit = controller ? controller->auditInfo() : nullptr;
  // During a load the loader converts the owned objects itself.
  if (!controller)
    forEachOwned(references_,
                 [&](KvDbObject& owned) { owned.finishLoading(fileType, v, nullptr); });
  if (!restored) return;
  const KvDbObjectId id = holder->id();
  if (kvdbRestoreFromProxy(holder, controller) != eOk || id.isNull()) return;
  // The object of the restored class converts as loaded from this file; a proxy that stays
  // one has converted already.
  KvSmartPtr<KvDbObject> now;
  if (id.openCore(now, KvDb::openForWriting, true) != eOk || !now || now.get() == holder) return;
  id.stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
  now->finishLoading(fileType, v, audit);
}

void KvProxyStuff::unwrapRecordBits(KvDbDatabase* database) {
  KvStaticRxObject<KvProxy2OrigDxfFiler> items;
  items.openForRead(database, *this);
  KvBitData bits;
  try {
    KvString marker;
    if (items.nextGroupCode() != KvDbDxfFormat::kCodeSubclassMarker) return;
    items.readString(marker);
    if (marker != KvString(kRecordBitsMarker)) return;
    if (items.nextGroupCode() != kRecordBitsCountCode) return;
    const int64_t count = uint32_t(items.readInt32());
    while (items.nextGroupCode() == kRecordBitsChunkCode) {
      KvBinaryData chunk;
      items.readBinaryChunk(chunk);
      for (uint8_t b : chunk) bits.bytes.append(b);
    }
    if (uint64_t(count) > 8 * uint64_t(bits.bytes.length())) return;
    bits.bitCount = uint64_t(count);
    bits.bytes.resize(int32_t((count + 7) / 8));
  } catch (const KvError&) {
    // Bits of an older save of ours, or of another program, that are no items: kept as they are.
    return;
  }
  data_ = std::move(bits);
}

void kvdbCopyDxfItems(KvDbDxfFiler& source, KvDbDxfFiler& target, bool oneItem) {
  while (!source.atEndOfObject()) {
    const int code = source.nextGroupCode();
    const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
    if (kind == KvDb::kNone) {
      // A code of no known kind keeps its value as text rather than losing it.
      KvString text;
      source.readString(text);
      target.writeString(code, text);
    } else if (kvdbIsReferenceKind(kind)) {
      // Ids go across as ids: an id whose object has no handle yet stays itself.
      KvDbObjectId id;
      source.readObjectId(id);
      target.writeObjectId(code, id);
    } else {
      source.pushBackItem();
      target.copyItemFrom(source);
    }
    if (oneItem) return;
  }
}
