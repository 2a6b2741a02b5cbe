#include "KvObjLoadResolver.h"

#include <algorithm>
#include <new>
#include <typeinfo>
#include <utility>

#include "KvDbObjectId.h"
#include "KvDwgFileLoader.h"
#include "KvError.h"
#include "KvInterlockedCounter.h"
#include "KvSizeClassPool.h"

// --- blocks of resolvers --------------------------------------------------------------------

namespace {

// A drawing of 200,000 objects takes some fifty blocks; they go as the pass reads on.
constexpr size_t kDefaultBlockCapacity = 4096;
size_t blockCapacityForTesting = 0;

}  // namespace

template <class Resolver>
class KvObjLoadResolverMaker::Item final : public Resolver {
 public:
  template <class... Args>
  explicit Item(Block* block, Args... args) : Resolver(args...), block_(block) {}

  void addReference() const override { refs_.increment(); }
  void release() const override;
  int32_t referenceCount() const override { return refs_.read(); }

 protected:
  const KvDwgLoaderLink& link() const override;

 private:
  Block* block_;
  mutable KvInterlockedCounter refs_{0};
};

namespace {

// Every kind of resolver a block may hold starts on a multiple of this.
constexpr size_t kItemAlignment =
    std::max({alignof(KvObjLoadResolver), alignof(KvObjMTLoadResolver), alignof(void*)});

}  // namespace

struct KvObjLoadResolverMaker::Block {
  static Block* create(std::shared_ptr<KvDwgLoaderLink> link, size_t capacity, size_t itemBytes);
  static size_t headerBytes() {
    return (sizeof(Block) + kItemAlignment - 1) / kItemAlignment * kItemAlignment;
  }
  void* slot(size_t index) {
    return reinterpret_cast<char*>(this) + headerBytes() + index * itemBytes;
  }
  void drop() noexcept {
    if (live.decrement() != 0) return;
    this->~Block();
    ::operator delete(this);
  }

  std::shared_ptr<KvDwgLoaderLink> link;
  // The resolvers made and not yet released, and one while the maker fills the block.
  KvInterlockedCounter live{1};
  size_t capacity = 0;
  size_t used = 0;
  // The size of the block's one kind of resolver, a multiple of kItemAlignment.
  size_t itemBytes = 0;
};

template <class Resolver>
const KvDwgLoaderLink& KvObjLoadResolverMaker::Item<Resolver>::link() const {
  return *block_->link;
}

template <class Resolver>
void KvObjLoadResolverMaker::Item<Resolver>::release() const {
  if (refs_.decrement() != 0) return;
  Block* block = block_;
  this->~Item();
  block->drop();
}

KvObjLoadResolverMaker::Block* KvObjLoadResolverMaker::Block::create(
    std::shared_ptr<KvDwgLoaderLink> link, size_t capacity, size_t itemBytes) {
  void* place = ::operator new(headerBytes() + capacity * itemBytes);
  Block* block = new (place) Block;
  block->link = std::move(link);
  block->capacity = capacity;
  block->itemBytes = itemBytes;
  return block;
}

KvObjLoadResolverMaker::KvObjLoadResolverMaker(std::shared_ptr<KvDwgLoaderLink> link,
                                               size_t expected)
    : link_(std::move(link)), remaining_(expected) {}

KvObjLoadResolverMaker::~KvObjLoadResolverMaker() { leaveBlock(); }

void KvObjLoadResolverMaker::leaveBlock() {
  if (Block* block = std::exchange(block_, nullptr)) block->drop();
}

template <class Resolver, class... Args>
Resolver* KvObjLoadResolverMaker::emplace(Args... args) {
  using Made = Item<Resolver>;
  constexpr size_t bytes = (sizeof(Made) + kItemAlignment - 1) / kItemAlignment * kItemAlignment;
  if (block_ && (block_->used == block_->capacity || block_->itemBytes != bytes)) leaveBlock();
  if (!block_) {
    const size_t capacity = std::clamp<size_t>(remaining_, 1, blockCapacity());
    block_ = Block::create(link_, capacity, bytes);
  }
  if (remaining_) --remaining_;
  Made* item = new (block_->slot(block_->used++)) Made(block_, args...);
  block_->live.increment();
  return item;
}

KvObjLoadResolver* KvObjLoadResolverMaker::make(uint64_t address) {
  static_assert(sizeof(Item<KvObjLoadResolver>) <= 40, "a resolver of a block stays small");
  return emplace<KvObjLoadResolver>(address);
}

KvObjMTLoadResolver* KvObjLoadResolverMaker::makeForWorkers(KvDbStub* stub, uint64_t address) {
  return emplace<KvObjMTLoadResolver>(stub, address);
}

size_t KvObjLoadResolverMaker::blockCapacity() {
  if (blockCapacityForTesting) return blockCapacityForTesting;
  return kvrxClassPool() ? kDefaultBlockCapacity : 1;
}

void KvObjLoadResolverMaker::setBlockCapacityForTesting(size_t capacity) {
  blockCapacityForTesting = capacity;
}

// --- resolvers ----------------------------------------------------------------------------------

KvObjLoadResolver* KvObjLoadResolverMaker::resolverIn(KvRxObject* field) {
  if (!field) return nullptr;
  const std::type_info& type = typeid(*field);
  if (type == typeid(Item<KvObjMTLoadResolver>))
    return static_cast<Item<KvObjMTLoadResolver>*>(field);
  if (type == typeid(Item<KvObjLoadResolver>)) return static_cast<Item<KvObjLoadResolver>*>(field);
  return dynamic_cast<KvObjLoadResolver*>(field);
}

KvObjLoadResolver* KvObjLoadResolver::of(const KvDbStub* stub) {
  if (!stub || !stub->isUnread()) return nullptr;
  return KvObjLoadResolverMaker::resolverIn(stub->objectField());
}

KvObjMTLoadResolver* KvObjMTLoadResolver::of(const KvDbStub* stub) {
  KvObjLoadResolver* resolver = KvObjLoadResolver::of(stub);
  return resolver ? resolver->workerResolver() : nullptr;
}

KvSmartPtr<KvDbObject> KvObjLoadResolver::load() const {
  KvDwgFileLoader* loader = link().loader;
  if (!loader) return KvSmartPtr<KvDbObject>();
  if (!loader->partialLoad()) return read(*loader);
  // An object opened long after the drawing was opened: its record's damage is the drawing's,
  // not the caller's, and the rest of the drawing stays usable.
  try {
    return read(*loader);
  } catch (const KvError& e) {
    loader->reportOnDemandFailure(stubToName(), e);
    return KvSmartPtr<KvDbObject>();
  }
}

KvSmartPtr<KvDbObject> KvObjLoadResolver::read(KvDwgFileLoader& loader) const {
  return loader.readObjectRecordEagerly(address_);
}

KvSmartPtr<KvDbObject> KvObjMTLoadResolver::read(KvDwgFileLoader& loader) const {
  if (prepared) return loader.takePreparedObject(const_cast<KvObjMTLoadResolver&>(*this));
  if (!filled) return KvObjLoadResolver::read(loader);
  KvSmartPtr<KvDbObject> object;
  loader.readObjectRecord(const_cast<KvObjMTLoadResolver&>(*this), object, -1);
  return object;
}
