#include "KvXDataIterator.h"

#include <cstring>

#include "KvDbDatabase.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvDbDxfValueKind.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

KV_RX_DEFINE_MEMBERS(KvXDataIterator, KvRxObject, nullptr)

namespace {

[[noreturn]] void badItem() { kvThrowError(eInvalidGroupCode); }

const KvRxClass* entityClass() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr entry = classes ? classes->lookup(KvString(u"AcDbEntity")) : KvRxObjectPtr();
  return KvSmartPtr<KvRxClass>::queryFrom(entry.get()).get();
}

// A file holds no record of an object that the save leaves out or that is erased, itself or with
// an owner (the plot-style placeholders, whose dictionary a Release 14 or older file does not
// hold): a handle naming it would dangle for every reader of the file, so it goes out null, as
// the references of the object's own groups do.
KvDbHandle handleForFile(KvDbDxfFiler& filer, KvDbHandle handle) {
  if (handle.isNull() || filer.filerKind() != KvDb::kFileFiler) return handle;
  KvDbDatabase* database = filer.database();
  if (!database) return handle;
  const KvDbObjectId id = database->getObjectIdByHandle(handle);
  if (id.isNull()) return handle;
  if (kvdbLeftOutOfFile(id) || id.isErasedOrOwnerErased()) return KvDbHandle();
  // A Release 12 file keeps the handles of its entities only: its table records are numbered
  // anew by every reader, and it holds no other objects.
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) {
    const KvRxClass* const entity = entityClass();
    const KvRxClass* c = id.objectClass();
    if (!entity || !c || !c->derivesFrom(entity)) return KvDbHandle();
  }
  return handle;
}

template <class T>
T loadLittleEndian(const uint8_t* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    v |= uint64_t(p[i]) << (8 * i);
  return T(v);
}

template <class T>
void storeLittleEndian(uint8_t* p, T value) {
  const uint64_t v = uint64_t(value);
  for (size_t i = 0; i < sizeof(T); ++i)
    p[i] = uint8_t(v >> (8 * i));
}

double loadDouble(const uint8_t* p) {
  const uint64_t bits = loadLittleEndian<uint64_t>(p);
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void storeDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  storeLittleEndian(p, bits);
}

}  // namespace

std::unique_ptr<KvXDataIteratorImpl> kvdbNewXDataIteratorImpl(KvArray<uint8_t>& items,
                                                              KvXDataLayout layout,
                                                              const KvDwgR12XDataTables* tables) {
  switch (layout) {
    case KvXDataLayout::kR12:
      return std::make_unique<KvDwgR12XDataIteratorImpl>(
          items, tables, tables ? tables->codePage() : kvCodePageUndefined);
    case KvXDataLayout::kR21:
      return std::make_unique<KvXDataR21IteratorImpl>(items);
    default:
      return std::make_unique<KvXDataIteratorImpl>(items);
  }
}

KvXDataIterator::KvXDataIterator(const KvArray<uint8_t>& items, KvXDataLayout layout,
                                 const KvDwgR12XDataTables* tables)
    : items_(items), layout_(layout), impl_(kvdbNewXDataIteratorImpl(items_, layout, tables)) {}

KvXDataIterator::~KvXDataIterator() = default;

KvSmartPtr<KvXDataIterator> kvdbNewXDataIterator(const KvArray<uint8_t>& items,
                                                 KvXDataLayout layout,
                                                 const KvDwgR12XDataTables* tables) {
  return KvRxObjectImpl<KvXDataIterator>::createObject(items, layout, tables);
}

// --- positioning -------------------------------------------------------------------------------

void KvXDataIterator::rewind() { impl_->start(); }
void KvXDataIterator::seek(int32_t position) {
  if (position < 0) kvThrowError(eInvalidInput);
  impl_->seek(position);
}
int32_t KvXDataIterator::position() const { return impl_->position(); }
void KvXDataIterator::next() { impl_->next(); }

bool KvXDataIterator::advance() {
  impl_->next();
  return !impl_->done();
}

bool KvXDataIterator::atEnd() const { return impl_->done(); }
bool KvXDataIterator::atEnd(int32_t limit) const {
  return impl_->done() || impl_->position() >= limit;
}

void KvXDataIterator::eraseRange(int32_t from, int32_t to) {
  if (from < 0 || to < from || to > items_.length()) kvThrowError(eInvalidInput);
  items_.eraseRange(from, to);
  impl_->seek(from);
}

int32_t KvXDataIterator::currentGroupCode() const { return impl_->groupCode(); }

bool KvXDataIterator::currentHasValue() const {
  return kvdbGroupCodeKind(impl_->groupCode()) != KvDb::kNone;
}

// --- typed reads and writes --------------------------------------------------------------------

bool KvXDataIterator::readBool() const { return *impl_->requireValue(1) != 0; }
int8_t KvXDataIterator::readInt8() const { return int8_t(*impl_->requireValue(1)); }
int16_t KvXDataIterator::readInt16() const {
  return loadLittleEndian<int16_t>(impl_->requireValue(2));
}
int32_t KvXDataIterator::readInt32() const {
  return loadLittleEndian<int32_t>(impl_->requireValue(4));
}
int64_t KvXDataIterator::readInt64() const {
  return loadLittleEndian<int64_t>(impl_->requireValue(8));
}
double KvXDataIterator::readDouble() const { return loadDouble(impl_->requireValue(8)); }

KvGePoint3d KvXDataIterator::readPoint3d() const {
  const uint8_t* v = impl_->requireValue(24);
  return KvGePoint3d(loadDouble(v), loadDouble(v + 8), loadDouble(v + 16));
}

KvArray<uint8_t> KvXDataIterator::readBinaryChunk() const {
  const uint8_t* v = impl_->requireValue(1);
  v = impl_->requireValue(1 + v[0]);
  KvArray<uint8_t> chunk = KvArray<uint8_t>::constructWithCapacity(v[0]);
  chunk.resize(v[0]);
  if (v[0]) std::memcpy(chunk.writableData(), v + 1, v[0]);
  return chunk;
}

KvString KvXDataIterator::readText() const { return impl_->readText(); }
KvDbHandle KvXDataIterator::readHandle() const { return impl_->readHandle(); }

void KvXDataIterator::writeInt8(int32_t code, int8_t value) { impl_->putItem(code, &value, 1); }

void KvXDataIterator::writeInt16(int32_t code, int16_t value) {
  uint8_t b[2];
  storeLittleEndian(b, value);
  impl_->putItem(code, b, 2);
}

void KvXDataIterator::writeInt32(int32_t code, int32_t value) {
  uint8_t b[4];
  storeLittleEndian(b, value);
  impl_->putItem(code, b, 4);
}

void KvXDataIterator::writeInt64(int32_t code, int64_t value) {
  uint8_t b[8];
  storeLittleEndian(b, value);
  impl_->putItem(code, b, 8);
}

void KvXDataIterator::writeDouble(int32_t code, double value) {
  uint8_t b[8];
  storeDouble(b, value);
  impl_->putItem(code, b, 8);
}

void KvXDataIterator::writePoint3d(int32_t code, const KvGePoint3d& value) {
  uint8_t b[24];
  storeDouble(b, value.x);
  storeDouble(b + 8, value.y);
  storeDouble(b + 16, value.z);
  impl_->putItem(code, b, 24);
}

void KvXDataIterator::writeBinaryChunk(int32_t code, const uint8_t* data, int32_t length) {
  // The length is one byte: a longer chunk would lose its end.
  if (length < 0 || length > 255) kvThrowError(eInvalidInput);
  uint8_t b[256];
  b[0] = uint8_t(length);
  if (length) std::memcpy(b + 1, data, size_t(length));
  impl_->putItem(code, b, 1 + length);
}

void KvXDataIterator::writeText(int32_t code, const KvString& text) {
  impl_->writeText(code, text);
}

void KvXDataIterator::writeHandle(int32_t code, KvDbHandle handle) {
  impl_->writeHandle(code, handle);
}

// --- DXF form ----------------------------------------------------------------------------------

bool KvXDataIterator::appendFromDxf(KvDbDxfFiler& filer, const KvXDataApplications* names,
                                    int32_t* codeRead) {
  const int code = filer.nextGroupCode();
  if (codeRead) *codeRead = code;
  if (code < 1000) {
    filer.pushBackItem();
    return false;
  }
  // A code the byte cannot hold is no item either, whatever its kind.
  const KvDb::DxfValueKind kind = code <= 1255 ? kvdbGroupCodeKind(code) : KvDb::kNone;
  impl_->seek(items_.length());
  switch (kind) {
    case KvDb::kSymbolName:
    case KvDb::kString:
      writeText(code, filer.readStringValue());
      break;
    case KvDb::kBool:
      writeInt8(code, int8_t(filer.readBool()));
      break;
    case KvDb::kInt8:
      writeInt8(code, filer.readInt8());
      break;
    case KvDb::kInt16:
      writeInt16(code, filer.readInt16());
      break;
    case KvDb::kInt32:
      writeInt32(code, filer.readInt32());
      break;
    case KvDb::kReal:
      writeDouble(code, filer.readDouble());
      break;
    case KvDb::kAngle:
      writeDouble(code, filer.readAngle());
      break;
    case KvDb::kPoint: {
      KvGePoint3d p;
      filer.readPoint3d(p);
      writePoint3d(code, p);
      break;
    }
    case KvDb::kBinaryChunk: {
      KvBinaryData data;
      filer.readBinaryChunk(data);
      if (data.length() > 255) badItem();
      writeBinaryChunk(code, data.data(), data.length());
      break;
    }
    case KvDb::kXDataLayerName: {
      const KvString layer = filer.readStringValue();
      writeHandle(code, names ? names->layerHandleOf(layer) : KvDbHandle());
      break;
    }
    case KvDb::kHandleText:
      writeHandle(code, filer.readHandle());
      break;
    case KvDb::kInt64:
      writeInt64(code, filer.readInt64());
      break;
    default:
      badItem();
  }
  impl_->next();
  return true;
}

bool KvXDataIterator::writeToDxf(KvDbDxfFiler& filer, const KvXDataApplications* names) {
  const int32_t code = impl_->groupCode();
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kSymbolName:
    case KvDb::kString:
      filer.writeString(code, readText());
      break;
    case KvDb::kBool:
      filer.writeBool(code, readBool());
      break;
    case KvDb::kInt8:
      filer.writeInt8(code, readInt8());
      break;
    case KvDb::kInt16:
      filer.writeInt16(code, readInt16());
      break;
    case KvDb::kInt32:
      filer.writeInt32(code, readInt32());
      break;
    case KvDb::kReal:
      filer.writeDouble(code, readDouble());
      break;
    case KvDb::kAngle:
      filer.writeAngle(code, readDouble());
      break;
    case KvDb::kPoint:
      filer.writePoint3d(code, readPoint3d(), 16);
      break;
    case KvDb::kBinaryChunk: {
      const KvArray<uint8_t> chunk = readBinaryChunk();
      filer.writeBinaryChunk(code, chunk.data(), uint32_t(chunk.length()));
      break;
    }
    case KvDb::kXDataLayerName: {
      const KvDbHandle layer = readHandle();
      if (rawHandles_) {
        filer.writeHandle(code, layer);
      } else {
        filer.writeString(code, names ? names->layerNameOf(layer) : KvString());
      }
      break;
    }
    case KvDb::kHandleText:
      filer.writeHandle(code, handleForFile(filer, readHandle()));
      break;
    case KvDb::kInt64:
      filer.writeInt64(code, readInt64());
      break;
    default:
      return false;
  }
  impl_->next();
  return true;
}

// --- result buffers ----------------------------------------------------------------------------

KvSmartPtr<KvResBuf> KvXDataIterator::readItem(const KvXDataApplications* names) {
  const int32_t code = impl_->groupCode();
  KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
  if (kind == KvDb::kXDataLayerName && rawHandles_) kind = KvDb::kHandleText;
  KvSmartPtr<KvResBuf> buffer = KvResBuf::create(code);
  switch (kind) {
    case KvDb::kSymbolName:
    case KvDb::kString:
      buffer->storeString(readText());
      break;
    case KvDb::kBool:
      buffer->storeBool(readBool());
      break;
    case KvDb::kInt8:
      buffer->storeInt8(readInt8());
      break;
    case KvDb::kInt16:
      buffer->storeInt16(readInt16());
      break;
    case KvDb::kInt32:
      buffer->storeInt32(readInt32());
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      buffer->storeDouble(readDouble());
      break;
    case KvDb::kPoint:
      buffer->storePoint3d(readPoint3d());
      break;
    case KvDb::kBinaryChunk:
      buffer->storeByteArray(readBinaryChunk());
      break;
    case KvDb::kXDataLayerName:
      buffer->storeString(names ? names->layerNameOf(readHandle()) : KvString());
      break;
    case KvDb::kHandleText:
    case KvDb::kObjectRef:
    case KvDb::kSoftPointerRef:
    case KvDb::kHardPointerRef:
    case KvDb::kSoftOwnerRef:
    case KvDb::kHardOwnerRef:
      buffer->storeHandle(readHandle());
      break;
    case KvDb::kInt64:
      buffer->storeInt64(readInt64());
      break;
    default:
      impl_->seek(items_.length());
      return buffer;
  }
  impl_->next();
  return buffer;
}

void KvXDataIterator::writeItem(const KvResBuf& buffer, const KvXDataApplications* names) {
  const int32_t code = buffer.groupCode();
  KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
  if (kind == KvDb::kXDataLayerName && rawHandles_) kind = KvDb::kHandleText;
  switch (kind) {
    case KvDb::kSymbolName:
    case KvDb::kString:
      writeText(code, buffer.stringValue());
      break;
    case KvDb::kBool:
      writeInt8(code, int8_t(buffer.boolValue()));
      break;
    case KvDb::kInt8:
      writeInt8(code, int8_t(buffer.int8Value()));
      break;
    case KvDb::kInt16:
      writeInt16(code, buffer.int16Value());
      break;
    case KvDb::kInt32:
      writeInt32(code, buffer.intValue());
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      writeDouble(code, buffer.doubleValue());
      break;
    case KvDb::kPoint:
      writePoint3d(code, buffer.point3dValue());
      break;
    case KvDb::kBinaryChunk: {
      const KvBinaryData bytes = buffer.byteArrayValue();
      writeBinaryChunk(code, bytes.data(), bytes.length());
      break;
    }
    case KvDb::kXDataLayerName:
      writeHandle(code, names ? names->layerHandleOf(buffer.stringValue()) : KvDbHandle());
      break;
    case KvDb::kHandleText:
    case KvDb::kObjectRef:
    case KvDb::kSoftPointerRef:
    case KvDb::kHardPointerRef:
    case KvDb::kSoftOwnerRef:
    case KvDb::kHardOwnerRef:
      writeHandle(code, buffer.handleValue());
      break;
    case KvDb::kInt64:
      writeInt64(code, buffer.int64Value());
      break;
    default:
      return;
  }
  impl_->next();
}
