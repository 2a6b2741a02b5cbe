#include "KvDbOleFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbFrameSysVars.h"
#include "KvDbHostAppServices.h"
#include "KvDbRasterImage.h"
#include "KvDbWorkerReadScope.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvGeExtents3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvMemoryStream.h"
#include "KvOleItemHandler.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

KvRxClass* gFrameClass = nullptr;

const KvChar kSubclassName[] = u"AcDbOle2Frame";
// Bytes of a block are read in pieces of this size, so memory follows the data actually read.
constexpr int32_t kReadChunk = 64 * 1024;
// R2000 and later files carry the mode and the plot quality.
constexpr int kFirstVersionWithMode = 22;

// The frame's item, made through its runtime class by name: an OLE server module's handler when
// one is loaded, else the simplest handler that keeps the record as read. Without the root
// services the class is not there and no frame can be made.
KvSmartPtr<KvOleItemHandler> newItem() {
  const KvRxObjectPtr made = kvrxCreateInstanceByName(KvString(u"KvOleItemHandler"));
  if (!made) kvThrowError(eNotInitializedYet);
  KvSmartPtr<KvOleItemHandler> item = KvOleItemHandler::cast(made.get());
  if (!item) kvThrowError(eNotThatKindOfClass);
  return item;
}

class KvDbOle2FrameImpl : public KvDbEntityImpl {
 public:
  int32_t oleVersion = 2;
  KvString userTypeName;
  int32_t mode = 0;
  uint8_t headerByte1 = 0x80;
  uint8_t headerByte2 = 0x55;
  uint8_t objectType = 0;
  uint8_t plotQuality = 1;
  // Stored order: upper-left, upper-right, lower-right, lower-left.
  KvGePoint3d corners[4];
  uint16_t headerWord1 = 0;
  uint16_t headerWord2 = 0;
  // Keeps and files the item's own record: five header values (the second the item id), the
  // data length and the data.
  KvSmartPtr<KvOleItemHandler> item = newItem();
  // Bytes of a block after the item's record: no item reads them, yet they are the drawing's,
  // and a DWG record read on past them would take them for its next fields.
  KvBinaryData tail;

  KvBinaryData itemBytes() const {
    KvBinaryData data;
    data.resize(int32_t(item->dataSize()));
    const KvSmartPtr<KvFlatMemStream> out =
        KvFlatMemStream::createNew(data.writableData(), uint64_t(data.length()), 0);
    item->writeData(*out);
    return data;
  }
  void setItemBytes(const KvBinaryData& data) {
    const KvSmartPtr<KvFlatMemStream> in =
        KvFlatMemStream::createNew(const_cast<uint8_t*>(data.data()), uint64_t(data.length()), 0);
    item->readData(uint32_t(data.length()), *in);
  }

  KvBinaryData block(bool inModelSpace) const;
  // Reads the frame's header and then lets a new item read its record from a block stream; the
  // stream raises its own error (overRead) when the block is shorter than it claims, and an item
  // length that passes the block's end raises overRead before anything is allocated for it. The
  // block's length must already be weighed against the filer's bytes, since the item trusts it.
  // The frame keeps its values and its item unless the whole block reads.
  void readBlock(KvStreamBuf& in, KvResult overRead);
};

KvDbOle2FrameImpl* implOf(const KvDbOle2Frame* frame) {
  return static_cast<KvDbOle2FrameImpl*>(KvDbEntityImpl::of(frame));
}

// Little-endian writer and reader over a byte array.
void putBytes(KvBinaryData& out, const void* data, size_t n) {
  const int32_t at = out.length();
  out.resize(at + int32_t(n));
  std::memcpy(out.writableData() + at, data, n);
}
template <class T>
void put(KvBinaryData& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the formats are little-endian, as is the host
  putBytes(out, bytes, sizeof(T));
}
template <class T>
T take(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// Zero, denormal, infinite and not-a-number coordinates read as 0.
double saneCoordinate(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  return exponent == 0 || exponent == 0x7FF ? 0.0 : value;
}

KvBinaryData KvDbOle2FrameImpl::block(bool inModelSpace) const {
  KvBinaryData out;
  out.reserve(KvDbOle2Frame::kFrameHeaderSize + KvDbOle2Frame::kItemHeaderSize +
              int32_t(item->dataSize()) + tail.length());
  put(out, headerByte1);
  put(out, headerByte2);
  for (const KvGePoint3d& c : corners) {
    put(out, c.x);
    put(out, c.y);
    put(out, c.z);
  }
  put(out, headerWord1);
  put(out, headerWord2);
  put(out, uint32_t(inModelSpace ? 1 : 0));
  // The item writes its record as it likes; a memory stream takes it whatever its size.
  const KvSmartPtr<KvMemoryStream> record = KvMemoryStream::createNew(2048);
  item->save(*record);
  const uint64_t size = record->size();
  if (size > uint64_t(INT32_MAX - out.length())) kvThrowError(eOutOfMemory);
  const int32_t at = out.length();
  out.resize(at + int32_t(size));
  record->moveTo(0, KvStreamBuf::kBegin);
  if (size) record->readBytes(out.writableData() + at, uint32_t(size));
  if (!tail.isEmpty()) putBytes(out, tail.data(), size_t(tail.length()));
  return out;
}

void KvDbOle2FrameImpl::readBlock(KvStreamBuf& in, KvResult overRead) {
  uint8_t header[KvDbOle2Frame::kFrameHeaderSize];
  in.readBytes(header, sizeof header);
  const KvSmartPtr<KvOleItemHandler> read = newItem();
  try {
    read->load(in);
  } catch (const KvError& error) {
    // The handler refuses a record that says more than the block holds as the stream's end; to
    // the frame's filer that is the block's own error.
    if (error.resultCode() == eEndOfFile) kvThrowError(overRead);
    throw;
  }
  // The record grows only by the bytes actually read.
  KvBinaryData rest;
  while (!in.atEnd()) {
    const uint64_t left = in.size() - in.position();
    const int32_t n = int32_t(std::min<uint64_t>(uint64_t(kReadChunk), left));
    const int32_t at = rest.length();
    rest.resize(at + n);
    in.readBytes(rest.writableData() + at, uint32_t(n));
  }
  const uint8_t* p = header;
  headerByte1 = p[0];
  headerByte2 = p[1];
  for (int i = 0; i < 4; ++i) {
    const uint8_t* c = p + 2 + 24 * i;
    corners[i] = KvGePoint3d(saneCoordinate(take<double>(c)), saneCoordinate(take<double>(c + 8)),
                             saneCoordinate(take<double>(c + 16)));
  }
  headerWord1 = take<uint16_t>(p + 98);
  headerWord2 = take<uint16_t>(p + 100);
  // Bytes 102 to 105 say whether the frame was in model space; the owner tells that now.
  read->setPlotQuality(plotQuality);
  item = read;
  tail = std::move(rest);
}

bool inModelSpace(const KvDbOle2Frame* frame) {
  KvDbDatabase* db = frame->hasId() ? frame->owningDatabase() : nullptr;
  return db && !db->modelSpaceBlockId().isNull() &&
         frame->ownerObjectId() == db->modelSpaceBlockId();
}

// A block that fails to read: during recovery the error goes on; otherwise the host hears it
// as a warning and the frame answers eExtendedError.
KvResult blockFailure(const KvDbFiler& filer, const KvDbObject* frame, const KvError& error) {
  if (filer.auditInfo()) throw error;
  KvDbDatabase* db = frame->hasId() ? frame->owningDatabase() : filer.database();
  if (KvDbHostAppServices* host = db ? db->hostServices() : nullptr)
    host->reportWarningText(error.fullText());
  return eExtendedError;
}

// A DWG file has no place for the user type name and object type a DXF file gave the frame: in
// DWG they are the OLE object's own, inside its bytes, which this engine does not write into.
void reportTypeLeftOut(const KvDbFiler& filer, const KvDbOle2Frame* frame, const KvString& name,
                       uint8_t type) {
  KvDbDatabase* db = filer.database() ? filer.database()
                     : frame->hasId() ? frame->owningDatabase()
                                      : nullptr;
  KvDbHostAppServices* host = db ? db->hostServices() : nullptr;
  if (!host) return;
  KvString text;
  text.setFormatted(
      u"%ls: the user type name \"%ls\" and object type %d are not held by DWG "
      u"files and are left out.",
      kvdbObjectDescription(frame).c_str(), name.c_str(), int(type));
  host->reportWarningText(text);
}

}  // namespace

// --- KvDbFrame --------------------------------------------------------------------------------

KvRxClass* KvDbFrame::staticClass() { return gFrameClass; }

void KvDbFrame::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbFrame");
  d.parent = KvDbEntity::staticClass();
  kvrxRegisterClassInto(gFrameClass, d);
}

void KvDbFrame::unregisterClass() { kvrxUnregisterClassFrom(gFrameClass); }

KvRxClass* KvDbFrame::dynamicClass() const { return gFrameClass; }

KvRxObject* KvDbFrame::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFrameClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

// --- KvDbOleFrame -----------------------------------------------------------------------------

KvRxClass* KvDbOleFrame::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

void KvDbOleFrame::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbOleFrame::pseudoConstructor,
                           KvDbFrame::staticClass());
}

void KvDbOleFrame::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbOleFrame::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbOleFrame::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbFrame::extensionFor(requested);
}

KvRxObjectPtr KvDbOleFrame::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbOleFrame(), kvAdopt);
}

KvSmartPtr<KvDbOleFrame> KvDbOleFrame::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbOleFrame>(kBuiltinNumber);
}

KvDbOleFrame::KvDbOleFrame() : KvDbFrame(new KvDbEntityImpl()) {}

KvDbOleFrame::~KvDbOleFrame() = default;

// --- KvDbOle2Frame ----------------------------------------------------------------------------

KvRxClass* KvDbOle2Frame::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

void KvDbOle2Frame::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbOle2Frame::pseudoConstructor, nullptr);
}

void KvDbOle2Frame::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbOle2Frame::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbOle2Frame::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbOleFrame::extensionFor(requested);
}

KvRxObjectPtr KvDbOle2Frame::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbOle2Frame(), kvAdopt);
}

KvSmartPtr<KvDbOle2Frame> KvDbOle2Frame::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbOle2Frame>(kBuiltinNumber);
}

KvDbOle2Frame::KvDbOle2Frame() : KvDbOleFrame(new KvDbOle2FrameImpl()) {}

KvDbOle2Frame::~KvDbOle2Frame() = default;

KvDbOle2Frame::Position KvDbOle2Frame::position() const {
  requireOpenForRead();
  const KvGePoint3d* c = implOf(this)->corners;
  return {c[0], c[1], c[3], c[2]};
}

void KvDbOle2Frame::setPosition(const Position& p) {
  requireOpenForWrite();
  KvGePoint3d* c = implOf(this)->corners;
  c[0] = p.upperLeft;
  c[1] = p.upperRight;
  c[2] = p.lowerRight;
  c[3] = p.lowerLeft;
}

int32_t KvDbOle2Frame::oleVersion() const {
  requireOpenForRead();
  return implOf(this)->oleVersion;
}
void KvDbOle2Frame::setOleVersion(int32_t version) {
  requireOpenForWrite();
  implOf(this)->oleVersion = version;
}
KvString KvDbOle2Frame::userTypeName() const {
  requireOpenForRead();
  const KvDbOle2FrameImpl* impl = implOf(this);
  const KvString own = impl->item->userType();
  return own.isEmpty() ? impl->userTypeName : own;
}
void KvDbOle2Frame::setUserTypeName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->userTypeName = name;
}
int32_t KvDbOle2Frame::mode() const {
  requireOpenForRead();
  return implOf(this)->mode;
}
void KvDbOle2Frame::setMode(int32_t mode) {
  requireOpenForWrite();
  implOf(this)->mode = mode;
}
uint8_t KvDbOle2Frame::objectType() const {
  requireOpenForRead();
  const KvDbOle2FrameImpl* impl = implOf(this);
  const int32_t own = impl->item->objectType();
  return own != 0 ? uint8_t(own) : impl->objectType;
}
void KvDbOle2Frame::setObjectType(uint8_t type) {
  requireOpenForWrite();
  implOf(this)->objectType = type;
}
uint8_t KvDbOle2Frame::plotQuality() const {
  requireOpenForRead();
  return implOf(this)->plotQuality;
}
void KvDbOle2Frame::setPlotQuality(uint8_t quality) {
  requireOpenForWrite();
  implOf(this)->plotQuality = quality;
  implOf(this)->item->setPlotQuality(quality);
}
int32_t KvDbOle2Frame::itemId() const {
  requireOpenForRead();
  return implOf(this)->item->itemId();
}
void KvDbOle2Frame::setItemId(int32_t id) {
  requireOpenForWrite();
  implOf(this)->item->setItemId(id);
}
KvBinaryData KvDbOle2Frame::itemData() const {
  requireOpenForRead();
  return implOf(this)->itemBytes();
}
void KvDbOle2Frame::setItemData(const KvBinaryData& data) {
  requireOpenForWrite();
  implOf(this)->setItemBytes(data);
}
KvBinaryData KvDbOle2Frame::oleDataBlock() const {
  requireOpenForRead();
  return implOf(this)->block(inModelSpace(this));
}

void KvDbOle2Frame::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbOle2FrameImpl* impl = implOf(this);
  const bool modern = int(filer.dwgVersion()) >= kFirstVersionWithMode;
  filer.writeInt32(impl->oleVersion);
  if (modern) filer.writeInt32(impl->mode);
  const KvBinaryData block = impl->block(inModelSpace(this));
  filer.writeInt32(block.length());
  filer.writeBytes(block.data(), uint32_t(block.length()));
  if (modern) filer.writeUInt8(impl->plotQuality);
  if (filer.filerKind() == KvDb::kFileFiler &&
      (!impl->userTypeName.isEmpty() || impl->objectType != 0))
    reportTypeLeftOut(filer, this, impl->userTypeName, impl->objectType);
}

void KvDbOle2Frame::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbOle2FrameImpl* impl = implOf(this);
  const bool modern = int(filer.dwgVersion()) >= kFirstVersionWithMode;
  const int32_t version = filer.readInt32();
  const int32_t mode = modern ? filer.readInt32() : 0;
  const int32_t length = filer.readInt32();
  // The item inside sizes itself by this length: it must be bytes the record really has.
  if (length < 0 || uint64_t(length) > filer.bytesLeft()) kvThrowError(eDwgObjectImproperlyRead);
  // A block that cannot be read leaves the record unusable from here on: its error goes to the
  // loader, which knows how to recover the object.
  KvStaticRxObject<DWG_OLE_In_Stream> in(filer, uint32_t(length));
  impl->readBlock(in, eDwgObjectImproperlyRead);
  const uint8_t quality = modern ? filer.readUInt8() : 1;
  impl->oleVersion = version;
  impl->mode = mode;
  impl->plotQuality = quality;
  if (modern) impl->item->setPlotQuality(quality);
  if (filer.filerKind() == KvDb::kFileFiler)
    if (KvDbDatabase* database = filer.database())
      kvdbRaiseOleCounter(database, impl->item->itemId());
}

void KvDbOle2Frame::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbOle2FrameImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt16(70, int16_t(impl->oleVersion));
  KvString typeName = impl->userTypeName;
  try {
    const KvString own = impl->item->userType();
    if (!own.isEmpty()) typeName = own;
  } catch (const KvError&) {
    // A server that cannot name its object leaves the name the frame was given.
  }
  if (!typeName.isEmpty() || filer.includesDefaults()) filer.writeString(3, typeName);
  filer.writePoint3d(10, impl->corners[0]);
  filer.writePoint3d(11, impl->corners[2]);
  const int32_t ownType = impl->item->objectType();
  const uint8_t type = ownType != 0 ? uint8_t(ownType) : impl->objectType;
  if (type != 0 || filer.includesDefaults()) filer.writeInt16(71, type);
  const bool model = inModelSpace(this);
  filer.writeInt16(72, model ? 0 : 1);
  if (int(filer.dwgVersion()) >= kFirstVersionWithMode) filer.writeInt16(73, impl->plotQuality);
  if (filer.filerKind() == KvDb::kBagFiler) return;
  const KvBinaryData block = impl->block(model);
  filer.writeInt32(90, block.length());
  {
    KvStaticRxObject<DXF_OLE_Out_Stream> out(filer);
    out.writeBytes(block.data(), uint32_t(block.length()));
    out.finish();
  }
  filer.writeString(1, KvString(u"OLE"));
}

KvResult KvDbOle2Frame::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbOle2FrameImpl* impl = implOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  impl->plotQuality = 1;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 3:
        filer.readString(impl->userTypeName);
        break;
      case 10: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (bag) std::fill(std::begin(impl->corners), std::end(impl->corners), p);
        break;
      }
      case 11: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (bag) {
          impl->corners[2] = p;
          impl->corners[1].x = p.x;
          impl->corners[3].y = p.y;
        }
        break;
      }
      case 70:
        impl->oleVersion = filer.readInt16();
        break;
      case 71:
        impl->objectType = uint8_t(filer.readInt16());
        break;
      case 73:
        impl->plotQuality = uint8_t(filer.readInt16());
        impl->item->setPlotQuality(impl->plotQuality);
        break;
      case 90: {
        const int32_t length = filer.readInt32();
        try {
          // Each byte of the block takes at least one byte of the file.
          if (length < 0 || uint64_t(length) > filer.bytesLeft()) kvThrowError(eEndOfFile);
          KvStaticRxObject<DXF_OLE_In_Stream> in(hasId() ? id() : KvDbObjectId(), filer,
                                                 uint32_t(length));
          impl->readBlock(in, eEndOfFile);
          if (filer.filerKind() == KvDb::kFileFiler)
            if (KvDbDatabase* database = filer.database())
              kvdbRaiseOleCounter(database, impl->item->itemId());
        } catch (const KvError& error) {
          return blockFailure(filer, this, error);
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

// --- Item numbering ---------------------------------------------------------------------------

namespace {

const KvChar kAcadApplication[] = u"ACAD";
const KvChar kOleCounterName[] = u"OLE COUNTER";

// The database's "ACAD" chain with the counter's items in it (made or appended when missing)
// and the value item.
KvResBufPtr counterChain(KvDbDatabase* database, KvResBufPtr& value) {
  KvResBufPtr chain = database->xDataFor(KvString(kAcadApplication));
  if (!chain) chain = KvResBuf::createWithString(1001, kAcadApplication);
  for (KvResBufPtr at = chain->nextInChain(); at; at = at->nextInChain()) {
    if (at->groupCode() != 1000 || at->stringValue() != KvString(kOleCounterName)) continue;
    value = at->nextInChain();
    if (!value || value->groupCode() != 1071) throw KvError_InvalidResBuf();
    return chain;
  }
  const KvResBufPtr last = KvResBuf::lastInChain(chain.get());
  const KvResBufPtr name = KvResBuf::createWithString(1000, kOleCounterName);
  value = KvResBuf::newWithInt32(1071, 0);
  last->linkNext(name.get());
  name->linkNext(value.get());
  return chain;
}

void storeCounter(KvDbDatabase* database, const KvResBuf* chain) {
  database->suspendUndoRecording(true);
  try {
    database->setXData(chain);
  } catch (...) {
    database->suspendUndoRecording(false);
    throw;
  }
  database->suspendUndoRecording(false);
}

}  // namespace

int32_t kvdbOleCounter(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  // The counter lives in the drawing, which a worker thread's read may not change.
  kvdbRequireSharedState();
  KvResBufPtr value;
  counterChain(database, value);
  return value->intValue();
}

int32_t kvdbNextOleItemNumber(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  KvResBufPtr value;
  const KvResBufPtr chain = counterChain(database, value);
  const int32_t next = value->intValue() + 1;
  value->storeInt32(next);
  storeCounter(database, chain.get());
  return next;
}

void kvdbRaiseOleCounter(KvDbDatabase* database, int32_t atLeast) {
  if (!database) kvThrowError(eNoDatabase);
  KvResBufPtr value;
  const KvResBufPtr chain = counterChain(database, value);
  if (value->intValue() >= atLeast) return;
  value->storeInt32(atLeast);
  storeCounter(database, chain.get());
}

void KvDbOle2Frame::beforeClose() {
  KvDbOleFrame::beforeClose();
  if (!testState0x200() || !isOpenForWrite() || !hasId()) return;
  KvDbDatabase* database = owningDatabase();
  if (!database || database->isLoading()) return;
  try {
    implOf(this)->item->setItemId(kvdbNextOleItemNumber(database));
  } catch (const KvError&) {
    // A drawing whose "ACAD" data holds a damaged counter (or that cannot hold extended data)
    // numbers nothing: the item keeps the id it has, and closing goes on.
  }
}

// --- Class defaults and drawing ---------------------------------------------------------------

void KvDbOle2Frame::applyClassDefaults(KvDbDatabase* database) {
  if (!database) return;
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  requireOpenForWrite();
  const uint8_t quality = uint8_t(host->fetchOLEQUALITY());
  implOf(this)->plotQuality = quality;
  implOf(this)->item->setPlotQuality(quality);
}

KvResult KvDbOle2Frame::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbOleFrame::databaseDefaultsHook(database, subEntities);
  if (base != eOk) return base;
  applyClassDefaults(database);
  return eOk;
}

bool kvdbOleUniformScaling(const KvResBuf* acadChain) {
  const KvResBuf* at = acadChain;
  while (at && !(at->groupCode() == 1000 && at->stringValue() == KvString(u"OLEBEGIN")))
    at = at->nextInChain().get();
  if (!at) return true;
  bool uniform = true;
  // Each step moves on along the chain, which ends.
  for (at = at->nextInChain().get(); at; at = at->nextInChain().get()) {
    if (at->groupCode() == 1000 && at->stringValue() == KvString(u"OLEEND")) return uniform;
    if (at->groupCode() != 1070) continue;
    const int16_t key = at->int16Value();
    const KvResBufPtr value = at->nextInChain();
    if (!value || value->groupCode() != 1070) throw KvError_InvalidResBuf();
    if (key == 71) uniform = value->int16Value() != 0;
    at = value.get();
  }
  throw KvError_InvalidResBuf();
}

KvResult KvDbOle2Frame::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const Position p = position();
  const KvGePoint3d centre = matrix * (p.lowerLeft + (p.upperRight - p.lowerLeft) * 0.5);
  const KvGeVector3d u = p.lowerRight - p.lowerLeft;
  const KvGeVector3d v = p.upperLeft - p.lowerLeft;
  // Half the stretched length over the length: the half-side vectors of the new rectangle.
  const auto halfScale = [&matrix](const KvGeVector3d& side) {
    const double length = side.length();
    return length > 0.0 ? 0.5 * KvGeVector3d(side).applyMatrix(matrix).length() / length : 0.5;
  };
  const double su = halfScale(u);
  const KvResBufPtr acad = xDataFor(KvString(u"ACAD"));
  const double sv = kvdbOleUniformScaling(acad.get()) ? su : halfScale(v);
  const KvGeVector3d hu = u * su;
  const KvGeVector3d hv = v * sv;
  setPosition({centre - hu + hv, centre + hu + hv, centre - hu - hv, centre + hu - hv});
  transformXData(matrix);
  return eOk;
}

bool kvdbOleContentShown(int32_t oleHide, bool inModelSpace, bool dragging) {
  if (dragging) return false;
  switch (oleHide) {
    case 0:
      return true;
    case 1:
      return !inModelSpace;
    case 2:
      return inModelSpace;
    default:
      return false;
  }
}

namespace {

constexpr int32_t kRegenExtents = 7;

KvDbDatabase* drawDatabase(const KvDbOle2Frame* frame, const KvGiCommonDraw& draw) {
  if (const KvGiContext* context = draw.drawContext())
    if (KvDbDatabase* db = context->database()) return db;
  return frame->hasId() ? frame->owningDatabase() : nullptr;
}

// OLEFRAME: 0 no border, 1 a border, 2 a border except in plots; 2 when the drawing has none.
bool borderVisible(KvDbDatabase* database, const KvGiContext* context) {
  int32_t value = 2;
  // Drawing only looks: a drawing without its dictionaries has no OLEFRAME and makes none.
  if (database && !database->namedObjectsDictionaryId().isNull()) {
    const KvResBufPtr stored = kvdbSysVarGetOLEFRAME(database);
    if (stored) value = int8_t(stored->int8Value());
  }
  if (value == 0) return false;
  if (value == 2) return !(context && context->isPlotOutput());
  return true;
}

}  // namespace

bool KvDbOle2Frame::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvGePoint3d* c = implOf(this)->corners;
  KvGeExtents3d box;
  for (int i = 0; i < 4; ++i)
    box.include(c[i]);
  const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
  worldDraw->worldGeometry().declareExtents(corners);
  return worldDraw->regenKind() == kRegenExtents;
}

void KvDbOle2Frame::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  const KvDbOle2FrameImpl* impl = implOf(this);
  KvDbDatabase* database = drawDatabase(this, *viewportDraw);
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (kvdbOleContentShown(host ? host->fetchOLEHIDE() : 0, inModelSpace(this),
                          viewportDraw->whileDragging())) {
    // The device draws the content if it can: only it knows an OLE server.
    const Position p = position();
    viewportDraw->viewportGeometry().emitOwnerDraw(p.lowerLeft, p.lowerRight - p.lowerLeft,
                                                   p.upperLeft - p.lowerLeft, this, true, false);
  }
  const KvGePoint3d* c = impl->corners;
  const KvGePoint3d outline[5] = {c[0], c[1], c[2], c[3], c[0]};
  kvdbDrawFrameOutline(this, viewportDraw->viewportGeometry(), viewportDraw->traits(),
                       viewportDraw->regenKind(), outline, 5,
                       borderVisible(database, viewportDraw->drawContext()), 1);
}

// --- Item streams -----------------------------------------------------------------------------

uint8_t DWG_OLE_In_Stream::readByte() {
  uint8_t b = 0;
  readBytes(&b, 1);
  return b;
}

void DWG_OLE_In_Stream::readBytes(void* buffer, uint32_t count) {
  if (count > length_ - position_) kvThrowError(eDwgObjectImproperlyRead);
  filer_.readBytes(buffer, count);
  position_ += count;
}

uint8_t DXF_OLE_In_Stream::readByte() {
  uint8_t b = 0;
  readBytes(&b, 1);
  return b;
}

void DXF_OLE_In_Stream::readBytes(void* buffer, uint32_t count) {
  if (count > length_ - position_) kvThrowError(eEndOfFile);
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    if (used_ >= chunk_.length()) {
      // The next 310 chunk; other groups are passed over, and the subclass data's end means
      // the block is shorter than announced.
      for (;;) {
        if (filer_.atSubclassDataEnd()) kvThrowError(eEndOfFile);
        if (filer_.nextGroupCode() == 310) break;
      }
      chunk_ = KvBinaryData();
      filer_.readBinaryChunk(chunk_);
      used_ = 0;
      continue;
    }
    const uint32_t n = std::min(count, uint32_t(chunk_.length() - used_));
    std::memcpy(out, chunk_.data() + used_, n);
    used_ += int32_t(n);
    out += n;
    count -= n;
    position_ += n;
  }
}

DXF_OLE_Out_Stream::~DXF_OLE_Out_Stream() {
  try {
    finish();
  } catch (...) {
    // A writer that failed has already raised its error to the caller of writeBytes.
  }
}

void DXF_OLE_Out_Stream::writeBytes(const void* buffer, uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const uint32_t n = std::min(count, kChunkSize - pendingCount_);
    std::memcpy(pending_ + pendingCount_, in, n);
    pendingCount_ += n;
    in += n;
    count -= n;
    written_ += n;
    if (pendingCount_ == kChunkSize) {
      filer_.writeBinaryChunk(310, pending_, kChunkSize);
      pendingCount_ = 0;
    }
  }
}

void DXF_OLE_Out_Stream::finish() {
  if (pendingCount_ == 0) return;
  const uint32_t n = pendingCount_;
  pendingCount_ = 0;
  filer_.writeBinaryChunk(310, pending_, n);
}
