// What an unread id of a DWG file holds until its object is loaded: a resolver that knows the
// address of the object's record and has the loader read it the first time the id is opened.
#ifndef KV_OBJ_LOAD_RESOLVER_H
#define KV_OBJ_LOAD_RESOLVER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvDbFilerController.h"

#include "KvDwgLoadPlaceholder.h"
#include "KvSizeClassPool.h"

class KvDbStub;
class KvDwgFileLoader;
class KvObjMTLoadResolver;

// The loader the resolvers of one read load through; cleared when the loader goes, so that ids
// left unread then give no object.
struct KvDwgLoaderLink {
  KvDwgFileLoader* loader = nullptr;
};

// Loads the record at its address when the id is opened. In a partial load a record that cannot
// be read is reported to the host as a warning naming the file, and the id gives no object; in
// a full load the error goes on to the reading entry, which may recover the file.
class KvObjLoadResolver : public KvDwgLoadPlaceholder {
 public:
  explicit KvObjLoadResolver(uint64_t address) : address_(address) {}
  // The resolver an unread stub holds, or null.
  static KvObjLoadResolver* of(const KvDbStub* stub);

  uint64_t address() const { return address_; }
  // This resolver when it is of the workers' kind, else null: cheaper than a cast, asked of
  // every id of a pass on several threads.
  virtual KvObjMTLoadResolver* workerResolver() { return nullptr; }

 protected:
  KvSmartPtr<KvDbObject> load() const override;
  // The link to the loader, alive as long as the resolver.
  virtual const KvDwgLoaderLink& link() const = 0;
  // The object read by the loader, errors passed on.
  virtual KvSmartPtr<KvDbObject> read(KvDwgFileLoader& loader) const;
  // The id a failed read on demand names; null where the resolver keeps none.
  virtual KvDbStub* stubToName() const { return nullptr; }

  uint64_t address_;
};

// Makes resolvers in blocks: every unread id of a file holds one, all made as its map is read and
// let go one by one as the objects are read (on whichever thread reads them). A block goes when
// the last of its resolvers is released, and the link to the loader with it. A block holds
// resolvers of one kind: a full load on one thread makes the plain ones, which keep no more than
// they need; a pass on several threads and a partial load make the ones of workers. Where the
// runtime leaves every block to the C heap for memory checkers, each resolver is a block of its
// own, so that a checker sees each misuse.
class KvObjLoadResolverMaker {
 public:
  // `expected`: how many resolvers are to come, which sizes the blocks. `pool`: where the blocks
  // of a large map come from, a whole slab each (the runtime's, or none where it has none).
  KvObjLoadResolverMaker(std::shared_ptr<KvDwgLoaderLink> link, size_t expected,
                         KvSizeClassPool* pool = kvrxClassPool());
  KvObjLoadResolverMaker(const KvObjLoadResolverMaker&) = delete;
  KvObjLoadResolverMaker& operator=(const KvObjLoadResolverMaker&) = delete;
  ~KvObjLoadResolverMaker();

  // A new resolver with no reference yet: the stub's placeholder takes the first.
  KvObjLoadResolver* make(uint64_t address);
  // The same holding one reference already, for a stub to take over
  // (KvDbStub::adoptPlaceholderUnshared): the map's stubs are placed before any other thread
  // can see them, and every object of a file is.
  KvObjLoadResolver* makeHeld(uint64_t address);
  // The same for a resolver that workers fill in and that names its stub.
  KvObjMTLoadResolver* makeForWorkers(KvDbStub* stub, uint64_t address);

  // The most resolvers a block of the heap holds; 1 for memory checkers. Tests set it to try
  // the sharing of blocks where it would be 1, and blocks then always come from the heap; 0
  // restores the default.
  static size_t blockCapacity();
  static void setBlockCapacityForTesting(size_t capacity);

  // The resolver a stub's object field holds, or null: the field is asked first whether it is
  // of one of the maker's own two types, which is cheaper than the search of its bases, asked
  // for each of hundreds of thousands of ids while an object pass shares them out.
  static KvObjLoadResolver* resolverIn(KvRxObject* field);

 private:
  struct Block;
  template <class Resolver>
  class Item;
  template <class Resolver, class... Args>
  Resolver* emplace(int32_t references, Args... args);
  void leaveBlock();

  std::shared_ptr<KvDwgLoaderLink> link_;
  size_t remaining_;
  KvSizeClassPool* pool_;
  Block* block_ = nullptr;
};

// A resolver whose record a worker of the multi-threaded pass may read in part: when the
// object's class may not load on a worker, the worker stops after the object type and keeps here
// where the data starts, the running CRC there and the lengths, so that the main thread reads on
// from there without decoding the length fields again.
// It also knows its id, which a partial load names when a record read on demand fails.
// KvObjLoadResolverMaker makes them.
class KvObjMTLoadResolver : public KvObjLoadResolver {
 public:
  KvObjMTLoadResolver(KvDbStub* stub, uint64_t address) : KvObjLoadResolver(address), stub_(stub) {}
  static KvObjMTLoadResolver* of(const KvDbStub* stub);

  KvObjMTLoadResolver* workerResolver() override { return this; }
  KvDbStub* stub() const { return stub_; }

  bool filled = false;
  uint16_t type = 0;
  uint16_t crc = 0;
  uint16_t prefixLength = 0;
  uint64_t dataLength = 0;
  uint64_t handleBits = 0;
  uint64_t dataPosition = 0;
  // An object a worker read in full, waiting for its id to be opened on the main thread, which
  // finishes it there (KvDwgFileLoader::takePreparedObject) in the order a load on one thread
  // would have read it.
  KvSmartPtr<KvDbObject> prepared;
  std::vector<KvDbTypedId> references;
  bool restorable = false;
  // Set by the worker that takes the id: a map that lists one handle twice puts its id in two
  // batches, and only the first worker to claim it reads the record.
  std::atomic<bool> claimed{false};

 protected:
  KvSmartPtr<KvDbObject> read(KvDwgFileLoader& loader) const override;
  KvDbStub* stubToName() const override { return stub_; }

 private:
  KvDbStub* stub_;
};

#endif  // KV_OBJ_LOAD_RESOLVER_H
