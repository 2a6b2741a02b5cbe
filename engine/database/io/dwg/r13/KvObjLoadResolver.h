// What an unread id of a DWG file holds until its object is loaded: a resolver that knows the
// address of the object's record and has the loader read it the first time the id is opened.
#ifndef KV_OBJ_LOAD_RESOLVER_H
#define KV_OBJ_LOAD_RESOLVER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvDbFilerController.h"

#include "KvDwgLoadPlaceholder.h"

class KvDbStub;
class KvDwgFileLoader;

// The loader the resolvers of one read load through; cleared when the loader goes, so that ids
// left unread then give no object.
struct KvDwgLoaderLink {
  KvDwgFileLoader* loader = nullptr;
};

// Loads the record at its address when the id is opened. In a partial load a record that cannot
// be read is reported to the host as a warning naming the file, and the id gives no object; in
// a full load the error goes on to the reading entry, which may recover the file.
// Every unread id of a file holds one until its object is read, so a full load on one thread
// takes this kind, which keeps no more than it needs.
class KvObjLoadResolver : public KvDwgLoadPlaceholder {
 public:
  KvObjLoadResolver(std::shared_ptr<KvDwgLoaderLink> link, uint64_t address)
      : link_(std::move(link)), address_(address) {}
  static KvRxObjectPtr create(std::shared_ptr<KvDwgLoaderLink> link, uint64_t address);
  // The resolver an unread stub holds, or null.
  static KvObjLoadResolver* of(const KvDbStub* stub);

  uint64_t address() const { return address_; }

 protected:
  KvSmartPtr<KvDbObject> load() const override;
  // The object read by the loader, errors passed on.
  virtual KvSmartPtr<KvDbObject> read(KvDwgFileLoader& loader) const;
  // The id a failed read on demand names; null where the resolver keeps none.
  virtual KvDbStub* stubToName() const { return nullptr; }

  std::shared_ptr<KvDwgLoaderLink> link_;
  uint64_t address_;
};

// A resolver whose record a worker of the multi-threaded pass may read in part: when the
// object's class may not load on a worker, the worker stops after the object type and keeps here
// where the data starts, the running CRC there and the lengths, so that the main thread reads on
// from there without decoding the length fields again.
// It also knows its id, which a partial load names when a record read on demand fails.
class KvObjMTLoadResolver : public KvObjLoadResolver {
 public:
  KvObjMTLoadResolver(std::shared_ptr<KvDwgLoaderLink> link, KvDbStub* stub, uint64_t address)
      : KvObjLoadResolver(std::move(link), address), stub_(stub) {}
  static KvRxObjectPtr create(std::shared_ptr<KvDwgLoaderLink> link, KvDbStub* stub,
                              uint64_t address);
  static KvObjMTLoadResolver* of(const KvDbStub* stub);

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

 protected:
  KvSmartPtr<KvDbObject> read(KvDwgFileLoader& loader) const override;
  KvDbStub* stubToName() const override { return stub_; }

 private:
  KvDbStub* stub_;
};

#endif  // KV_OBJ_LOAD_RESOLVER_H
