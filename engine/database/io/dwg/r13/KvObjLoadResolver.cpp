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

// The most resolvers a block of the heap holds; a large map's resolvers fill slabs of the pool.
constexpr size_t kDefaultBlockCapacity = 4096;
size_t blockCapacityForTesting = 0;
constexpr size_t kFewestInSlabs = 512;

}  // namespace

template <class Resolver>
class KvObjLoadResolverMaker::Item final : public Resolver {
 public:
  template <class... Args>
  Item(Block* block, int32_t references, Args... args)
      : Resolver(args...), block_(block), refs_(references) {}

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
  // A block for `expected` resolvers more at most, or fewer: one whole slab of `pool` when
  // given and it has one, else one of the heap.
  static Block* create(std::shared_ptr<KvDwgLoaderLink> link, size_t expected, size_t itemBytes,
                       KvSizeClassPool* pool);
  static size_t headerBytes() {
    return (sizeof(Block) + kItemAlignment - 1) / kItemAlignment * kItemAlignment;
  }
  void* slot(size_t index) {
    return reinterpret_cast<char*>(this) + headerBytes() + index * itemBytes;
  }
  // Lets go of `holds` of the block's count: a resolver's one, or the maker's with the slots it
  // leaves unused.
  void drop(int32_t holds = 1) noexcept {
    if (live.subtract(holds) != 0) return;
    KvSizeClassPool* const pool = slabOf;
    this->~Block();
    if (pool)
      pool->giveSlab(this);
    else
      ::operator delete(this);
  }

  std::shared_ptr<KvDwgLoaderLink> link;
  // One for every slot not yet released, made or not, and one while the maker fills the block:
  // the maker makes a resolver with no atomic change, and gives back the slots it did not use
  // when it leaves the block.
  KvInterlockedCounter live{1};
  size_t capacity = 0;
  size_t used = 0;
  // The size of the block's one kind of resolver, a multiple of kItemAlignment.
  size_t itemBytes = 0;
  // A slab of the pool: the resolvers of a large drawing go as its objects come, and a slab
  // given back holds the next objects. From the heap, their blocks went back to the system
  // (each is above the size the C library keeps) while the objects faulted in fresh pages.
  KvSizeClassPool* slabOf = nullptr;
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
    std::shared_ptr<KvDwgLoaderLink> link, size_t expected, size_t itemBytes,
    KvSizeClassPool* pool) {
  void* place = nullptr;
  size_t capacity = std::clamp<size_t>(expected, 1, blockCapacity());
  const size_t slabHolds = (KvSizeClassPool::kSlabBytes - headerBytes()) / itemBytes;
  if (pool) {
    place = pool->takeSlab();
    if (place) capacity = slabHolds;
  }
  KvSizeClassPool* const slabOf = place ? pool : nullptr;
  if (!place) place = ::operator new(headerBytes() + capacity * itemBytes);
  Block* block = new (place) Block;
  block->link = std::move(link);
  block->capacity = capacity;
  block->live.set(int32_t(capacity) + 1);
  block->itemBytes = itemBytes;
  block->slabOf = slabOf;
  return block;
}

KvObjLoadResolverMaker::KvObjLoadResolverMaker(std::shared_ptr<KvDwgLoaderLink> link,
                                               size_t expected, KvSizeClassPool* pool)
    : link_(std::move(link)),
      remaining_(expected),
      // A slab holds some 1,600 resolvers: a map of fewer than a few hundred would leave most of
      // one unused, and a test that sets the capacity tries the blocks of the heap.
      pool_(expected >= kFewestInSlabs && !blockCapacityForTesting ? pool : nullptr) {}

KvObjLoadResolverMaker::~KvObjLoadResolverMaker() { leaveBlock(); }

void KvObjLoadResolverMaker::leaveBlock() {
  if (Block* block = std::exchange(block_, nullptr))
    block->drop(int32_t(block->capacity - block->used) + 1);
}

template <class Resolver, class... Args>
Resolver* KvObjLoadResolverMaker::emplace(int32_t references, Args... args) {
  using Made = Item<Resolver>;
  constexpr size_t bytes = (sizeof(Made) + kItemAlignment - 1) / kItemAlignment * kItemAlignment;
  if (block_ && (block_->used == block_->capacity || block_->itemBytes != bytes)) leaveBlock();
  if (!block_) block_ = Block::create(link_, remaining_, bytes, pool_);
  if (remaining_) --remaining_;
  return new (block_->slot(block_->used++)) Made(block_, references, args...);
}

KvObjLoadResolver* KvObjLoadResolverMaker::make(uint64_t address) {
  static_assert(sizeof(Item<KvObjLoadResolver>) <= 40, "a resolver of a block stays small");
  return emplace<KvObjLoadResolver>(0, address);
}

KvObjLoadResolver* KvObjLoadResolverMaker::makeHeld(uint64_t address) {
  return emplace<KvObjLoadResolver>(1, address);
}

KvObjMTLoadResolver* KvObjLoadResolverMaker::makeForWorkers(KvDbStub* stub, uint64_t address) {
  return emplace<KvObjMTLoadResolver>(0, stub, address);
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
