#include "KvXDataStore.h"

#include <cstring>

#include "KvAnsiString.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvXDataIterator.h"

namespace {

constexpr uint8_t kFill = 0xCD;
constexpr int32_t kMaxDataSize = 0xFFFF;

uint16_t loadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void storeU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

[[noreturn]] void corruptStore() { kvThrowError(eInvalidInput); }

}  // namespace

void KvXDataStore::assign(const KvArray<uint8_t>& bytes, bool keyForm) {
  bytes_ = bytes;
  keyForm_ = keyForm;
}

int32_t KvXDataStore::keySize(int32_t position) const {
  const int32_t available = bytes_.length() - position;
  if (keyForm_) return 4;
  if (available < 2) corruptStore();
  return 2 + loadU16(bytes_.data() + position);
}

int32_t KvXDataStore::blockSize(int32_t position) const {
  if (position < 0 || position >= bytes_.length()) kvThrowError(eInvalidIndex);
  const int32_t key = keySize(position);
  const int32_t available = bytes_.length() - position;
  if (available < key + 2) corruptStore();
  const int32_t size = key + 2 + loadU16(bytes_.data() + position + key);
  if (size > available) corruptStore();
  return size;
}

bool KvXDataStore::readBlock(int32_t position, KvXDataBlockEntry& entry, int32_t& next) const {
  if (position < 0 || position >= bytes_.length()) return false;
  const int32_t size = blockSize(position);
  const uint8_t* block = bytes_.data() + position;
  const int32_t key = keySize(position);
  entry = KvXDataBlockEntry();
  if (keyForm_) {
    entry.applicationKey = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                           uint32_t(block[3]) << 24;
  } else {
    entry.applicationName =
        KvString(reinterpret_cast<const char*>(block + 2), key - 2, kvCodePageSystem);
  }
  entry.dataSize = loadU16(block + key);
  entry.data = block + key + 2;
  next = position + size;
  return true;
}

KvSmartPtr<KvXDataIterator> KvXDataStore::openApplicationIterator(
    const KvXDataBlockEntry& block) const {
  if (block.dataSize < 0 || (block.dataSize > 0 && !block.data)) kvThrowError(eInvalidInput);
  KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(block.dataSize);
  items.resize(block.dataSize);
  if (block.dataSize) std::memcpy(items.writableData(), block.data, size_t(block.dataSize));
  return kvdbNewXDataIterator(items, wideText_ ? KvXDataLayout::kR21 : KvXDataLayout::kR15);
}

uint8_t* KvXDataStore::resizeBlock(int32_t position, int32_t newSize) {
  if (position < 0 || position > bytes_.length() || newSize < 0) kvThrowError(eInvalidInput);
  const int32_t current = position == bytes_.length() ? 0 : blockSize(position);
  if (newSize > current) {
    KvArray<uint8_t> fill = KvArray<uint8_t>::constructWithCapacity(newSize - current);
    fill.resize(newSize - current, kFill);
    bytes_.insertRange(position, fill.begin(), fill.end());
  } else if (newSize < current) {
    bytes_.eraseRange(position, position + (current - newSize));
  }
  return newSize ? bytes_.writableData() + position : nullptr;
}

void KvXDataStore::writeBlock(int32_t& position, KvXDataBlockEntry& entry,
                              const KvXDataApplications* applications) {
  if (entry.dataSize <= 0) {
    // A block without items is no block.
    if (position < bytes_.length()) resizeBlock(position, 0);
    return;
  }
  if (entry.dataSize > kMaxDataSize) kvThrowError(eInvalidInput);
  if (bytes_.isEmpty()) keyForm_ = applications != nullptr;

  uint32_t key = entry.applicationKey;
  KvAnsiString name;
  if (keyForm_) {
    if (key == 0 && applications && !entry.applicationName.isEmpty())
      key = applications->keyOf(entry.applicationName);
    if (key == 0) kvThrowError(eRegappIdNotFound);
    entry.applicationKey = key;
  } else {
    if (entry.applicationName.isEmpty() && applications && key != 0)
      entry.applicationName = applications->nameOf(key);
    if (entry.applicationName.isEmpty()) kvThrowError(eRegappIdNotFound);
    name = KvAnsiString(entry.applicationName, kvCodePageSystem);
    if (name.length() > kMaxDataSize) kvThrowError(eInvalidInput);
  }

  const int32_t keyBytes = keyForm_ ? 4 : 2 + name.length();
  // The items may lie in this very store: keep a copy until the block is rebuilt.
  KvArray<uint8_t> items;
  if (entry.data) {
    items = KvArray<uint8_t>::constructWithCapacity(entry.dataSize);
    items.resize(entry.dataSize);
    std::memcpy(items.writableData(), entry.data, size_t(entry.dataSize));
  }
  uint8_t* block = resizeBlock(position, keyBytes + 2 + entry.dataSize);
  if (keyForm_) {
    for (int i = 0; i < 4; ++i)
      block[i] = uint8_t(key >> (8 * i));
  } else {
    storeU16(block, uint16_t(name.length()));
    if (name.length()) std::memcpy(block + 2, name.c_str(), size_t(name.length()));
  }
  storeU16(block + keyBytes, uint16_t(entry.dataSize));
  uint8_t* data = block + keyBytes + 2;
  if (entry.data) std::memcpy(data, items.data(), size_t(entry.dataSize));
  entry.writableData = data;
  entry.data = data;
  position += keyBytes + 2 + entry.dataSize;
}

KvDbObjectId KvXDataStore::findApplicationId(KvDbDatabase* database, const KvString& name) {
  if (!database || name.isEmpty()) return KvDbObjectId();
  const KvDbObjectId tableId = database->regAppTableId();
  if (tableId.isNull()) return KvDbObjectId();
  KvDbObjectPtr object;
  if (tableId.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

KvString KvXDataStore::applicationName(KvDbObjectId id) {
  if (id.isNull()) return KvString();
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return KvString();
  const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
  return record ? record->fetchName() : KvString();
}
