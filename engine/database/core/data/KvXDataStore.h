// An object's extended data as drawings store it: a sequence of application blocks, each an
// application key, a 16-bit data size and that many bytes of items (KvXDataIteratorImpl.h).
#ifndef KV_XDATA_STORE_H
#define KV_XDATA_STORE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvXDataIterator;
template <class T>
class KvSmartPtr;

// The registered applications of a database, for stores that key their blocks by application,
// and the layers that items name. A key is a number of 32 bits that stays the same for one
// application while the database lives (an index of its registry, never a memory address); 0
// is no application. Until the application and layer tables exist, a database has none of
// these and its extended data keeps its applications by name.
class KvXDataApplications {
 public:
  virtual ~KvXDataApplications() = default;
  // The key of the registered application of that name (compared without regard to case); 0
  // when there is none.
  virtual uint32_t keyOf(const KvString& name) const = 0;
  // The name of the application of the key; empty when the key is unknown.
  virtual KvString nameOf(uint32_t key) const = 0;
  // The key of the application of that name, registering it when it is missing; 0 when it
  // cannot be registered.
  virtual uint32_t registerApplication(const KvString& name) = 0;
  // The application's record, through which files refer to it; null when the key is unknown.
  virtual KvDbObjectId recordOf(uint32_t key) const = 0;
  // The key of the application whose record that is; 0 for any other object.
  virtual uint32_t keyOfRecord(KvDbObjectId record) const = 0;
  // The layer of that name; the null handle when there is none.
  virtual KvDbHandle layerHandleOf(const KvString& name) const = 0;
  // The name of the layer of that handle; empty when there is none.
  virtual KvString layerNameOf(KvDbHandle layer) const = 0;
};

class KvDbDatabase;
// The registry a database's extended data uses; null until one is set. The database does not own
// it: the registry takes itself out again when the drawing goes.
KvXDataApplications* kvdbXDataApplications(const KvDbDatabase* database);
void kvdbSetXDataApplications(KvDbDatabase* database, KvXDataApplications* applications);

// One block while it is read or written. Key and name may each be missing; the store fills the
// one it needs from the other.
struct KvXDataBlockEntry {
  uint32_t applicationKey = 0;
  KvString applicationName;
  int32_t dataSize = 0;
  // The items: read from a block, or to be copied into one; null asks writeBlock for the address
  // where the caller writes them.
  const uint8_t* data = nullptr;
  uint8_t* writableData = nullptr;
};

// Blocks keyed in key form (4 bytes) or name form (16-bit length and the name's narrow bytes in
// the system code page). The form is chosen when the first block goes into an empty store: key
// form when applications can be resolved, name form otherwise. Values are little-endian.
class KvXDataStore {
 public:
  KvArray<uint8_t>& bytes() { return bytes_; }
  const KvArray<uint8_t>& bytes() const { return bytes_; }
  bool usesKeyForm() const { return keyForm_; }
  // The layout of the items: 16-bit text (files from AC1021 on) or narrow text.
  bool usesWideText() const { return wideText_; }
  void setWideText(bool wide) { wideText_ = wide; }
  void clear() { bytes_.clear(); }
  // Store bytes taken over from a file or another object, in the form they were written in.
  void assign(const KvArray<uint8_t>& bytes, bool keyForm);

  // The block at position into entry and the position after it; false at the end of the store.
  // A block that runs past the store raises eInvalidInput.
  bool readBlock(int32_t position, KvXDataBlockEntry& entry, int32_t& next) const;
  // The whole size of the block at position: key, size field and data.
  int32_t blockSize(int32_t position) const;
  // Inserts bytes 0xCD at, or removes bytes from, the start of the block at position until it
  // has the new size; gives the block's address.
  uint8_t* resizeBlock(int32_t position, int32_t newSize);
  // Writes the entry's block at position (over the block there, or appended at the end) and
  // moves position past it. An entry without data removes the block. An application that
  // cannot be identified raises eRegappIdNotFound; more than 65535 bytes of items eInvalidInput.
  void writeBlock(int32_t& position, KvXDataBlockEntry& entry,
                  const KvXDataApplications* applications);
  // A counted iterator over the items of a block readBlock gave, in the store's own text layout,
  // standing on the block's first item. The iterator keeps its own copy of the items.
  KvSmartPtr<KvXDataIterator> openApplicationIterator(const KvXDataBlockEntry& block) const;

  // The record of the registered application of that name (compared without regard to case)
  // in the database's application table; the null id without a database or such a record.
  static KvDbObjectId findApplicationId(KvDbDatabase* database, const KvString& name);
  // The name of an application's record; empty when the id is null or no readable record.
  static KvString applicationName(KvDbObjectId id);

 private:
  int32_t keySize(int32_t position) const;

  KvArray<uint8_t> bytes_;
  bool keyForm_ = false;
  bool wideText_ = false;
};

// The extended-data buffer of an object under the name the file formats' code gives it.
using KvXDataBlock = KvXDataStore;

#endif  // KV_XDATA_STORE_H
