#include "KvDbObjectId.h"

#include <bit>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectOverrule.h"
#include "KvDbResidentObject.h"
#include "KvDbWorkerReadScope.h"
#include "KvResultMessages.h"
#include "KvThreadRegistry.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_STUB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KV_STUB_ASAN)
#define KV_STUB_ASAN 1
#endif
#ifdef KV_STUB_ASAN
#include <sanitizer/asan_interface.h>
// Stubs come from blocks of the factory's own: the address checker learns from these which
// places are free, so that a freed stub's use is reported as a heap chunk's would be.
#define KV_STUB_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KV_STUB_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KV_STUB_POISON(address, size) ((void)(address), (void)(size))
#define KV_STUB_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

using namespace KvDbStubFlags;

const KvDbObjectId KvDbObjectId::kNull;

// Every open of an object not shared between threads ends here: made part of its callers in
// this file, so that an open costs one call.
[[gnu::always_inline]] KvResult kvdbOpenStubObject(KvDbStub* stub, KvSmartPtr<KvDbObject>& out,
                                                   KvDb::OpenMode mode, bool openErased,
                                                   int32_t* previousMode);

namespace {

const KvDbHandle kZeroHandle;

// Where a freed stub's place keeps the next free place of its block: after the flags and the
// block offset, which a use of the freed stub reads first.
constexpr size_t kFreeLinkOffset = 8;

KvDbStub* redirectTarget(const KvDbStub* s) {
  return static_cast<KvDbStub*>(s->attachedValue(kRedirectTarget));
}

KvDbDatabaseImpl* databaseImplOf(const KvDbStub* s) {
  return s->database() ? s->database()->databaseImpl() : nullptr;
}

// The pool lock of a stub in shared-reading mode; nothing is locked otherwise.
class KvDbStubLock {
 public:
  explicit KvDbStubLock(KvDbStub* stub) {
    if (stub->hasFlag(kUnlocked) || kvrxActiveThreads().activeCount.load() <= 1) return;
    KvDbDatabaseImpl* db = databaseImplOf(stub);
    if (!db || db->multiThreadMode_ != 2 || !db->mutexPool_) return;
    lock_.emplace(stub, db->mutexPool_.get());
  }

 private:
  std::optional<KvMutexPoolLock> lock_;
};

KvResult openUnderLock(KvDbStub* stub, KvSmartPtr<KvDbObject>& out, KvDb::OpenMode mode,
                       bool openErased) {
  if (mode == KvDb::openForReading && stub->hasFlag(kPinned)) {
    out = stub->object();
    return eOk;
  }
  int32_t previous = -1;
  KvResult r;
  {
    KvDbStubLock lock(stub);
    r = kvdbOpenStubObject(stub, out, mode, openErased, &previous);
    if (r == eOk && out) {
      if (mode == KvDb::openForReading && previous == -1 && !stub->hasFlag(kPinned)) {
        out->addReference();
        stub->setFlags(kPinned);
      } else if (mode != KvDb::openForReading && stub->hasFlag(kPinned)) {
        stub->clearFlags(kPinned);
        out->release();
      }
    }
  }
  return r;
}

}  // namespace

// --- stub ---------------------------------------------------------------------------------------

KvDbStub::~KvDbStub() { freeAttachedValues(); }

KvDbObject* KvDbStub::object() const noexcept {
  KvRxObject* const o = objectField();
  if (!o || hasFlag(kUnread | kPlaceholder)) return nullptr;
  return static_cast<KvDbObject*>(o);
}

void KvDbStub::setObject(KvDbObject* object) {
  if (object) {
    object->addReference();
    KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
    impl->id_ = KvDbObjectId(this);
    impl->database_ = database();
  }
  KvRxObject* old = object_.exchange(object, std::memory_order_acq_rel);
  // Most stubs of a file being read have none of them: a test costs less than the atomic change.
  if (hasFlag(kUnread | kPlaceholder | kErased | kGone))
    clearFlags(kUnread | kPlaceholder | kErased | kGone);
  if (old) old->release();
}

void KvDbStub::setPlaceholder(KvRxObject* placeholder) {
  if (placeholder) placeholder->addReference();
  if (KvRxObject* old = object_.exchange(placeholder, std::memory_order_acq_rel)) old->release();
}

void KvDbStub::adoptPlaceholderUnshared(KvRxObject* placeholder, uint32_t flags) noexcept {
  KvRxObject* old = object_.load(std::memory_order_relaxed);
  object_.store(placeholder, std::memory_order_relaxed);
  flags_.store(flags_.load(std::memory_order_relaxed) | flags, std::memory_order_relaxed);
  if (old) old->release();
}

void KvDbStub::releaseObject() {
  KvRxObject* o = objectField();
  if (!o) return;
  if (o->referenceCount() >= 2 && !hasFlag(kUnread | kPlaceholder)) {
    KvDbObjectImpl* impl = KvDbObjectImpl::of(static_cast<KvDbObject*>(o));
    if (impl->id_.stub() == this) {
      impl->id_ = KvDbObjectId();
      impl->setExtensionDictionary(KvDbObjectId());
      impl->database_ = nullptr;
    }
  }
  object_.store(nullptr, std::memory_order_release);
  o->release();
}

void KvDbStub::detachObject() {
  KvRxObject* const o = objectField();
  if (o && o->referenceCount() >= 2 && !hasFlag(kUnread | kPlaceholder)) {
    // The record's bytes in the file it came from are no longer used by anything.
    if (KvDbDatabaseImpl* db = databaseImplOf(this))
      db->freedSpaceTotal_ += KvDbObjectImpl::of(static_cast<KvDbObject*>(o))->fileRecordSize_;
  }
  setFlags(kGone);
  releaseObject();
}

void* KvDbStub::attachedWord() const noexcept {
  void** const words = KvDbStubBlock::of(this)->attached.load(std::memory_order_acquire);
  return words ? words[KvDbStubBlock::indexOf(this)] : nullptr;
}

void*& KvDbStub::attachedWordToWrite() {
  KvDbStubBlock* block = KvDbStubBlock::of(this);
  void** words = block->attached.load(std::memory_order_acquire);
  if (!words) {
    words = new void*[KvDbStubBlock::kCapacity]();
    block->attached.store(words, std::memory_order_release);
  }
  return words[KvDbStubBlock::indexOf(this)];
}

void* KvDbStub::attachedValue(uint32_t kind) const noexcept {
  const uint32_t f = flags();
  if (!(f & kind) || !(kind & kAttachedValueBits)) return nullptr;
  if (f & kSingleAttachedValue) return attachedWord();
  const Node* n = static_cast<const Node*>(attachedWord());
  for (uint32_t below = f & kAttachedValueBits & (kind - 1); below && n; below &= below - 1)
    n = n->next;
  return n ? n->value : nullptr;
}

void KvDbObjectId::setStubExtensionData(KvDbStub* stub, uint32_t kind, void* value) {
  constexpr uint32_t kExtensionKinds = 0x10000 | 0x20000 | 0x40000;
  if (!stub) throw KvError(eNullObjectId);
  if ((kind & ~kExtensionKinds) != 0 || std::popcount(kind) != 1) throw KvError(eInvalidInput);
  stub->setAttachedValue(kind, value);
}

void KvDbStub::setAttachedValue(uint32_t kind, void* value) {
  if (!(kind & kAttachedValueBits) || std::popcount(kind) != 1) throw KvError(eInvalidInput);
  void*& word = attachedWordToWrite();
  uint32_t f = flags();
  if (!(f & kAttachedValueBits)) {
    word = value;
    setFlags(kind | kSingleAttachedValue);
    return;
  }
  if (f & kSingleAttachedValue) {
    if (f & kind) {
      word = value;
      return;
    }
    // Becomes a list: one node for the value held inline.
    word = new Node{word, nullptr};
    clearFlags(kSingleAttachedValue);
    f = flags();
  }
  Node** link = reinterpret_cast<Node**>(&word);
  for (uint32_t below = f & kAttachedValueBits & (kind - 1); below; below &= below - 1)
    link = &(*link)->next;
  if (f & kind) {
    (*link)->value = value;
    return;
  }
  *link = new Node{value, *link};
  setFlags(kind);
}

void KvDbStub::removeAttachedValue(uint32_t kind) {
  const uint32_t f = flags();
  if (!(f & kind) || !(kind & kAttachedValueBits)) return;
  void*& word = attachedWordToWrite();
  if (f & kSingleAttachedValue) {
    word = nullptr;
    clearFlags(kind | kSingleAttachedValue);
    return;
  }
  Node** link = reinterpret_cast<Node**>(&word);
  for (uint32_t below = f & kAttachedValueBits & (kind - 1); below; below &= below - 1)
    link = &(*link)->next;
  Node* gone = *link;
  *link = gone->next;
  delete gone;
  clearFlags(kind);
}

void KvDbStub::freeAttachedValues() noexcept {
  const uint32_t f = flags();
  if (!(f & kAttachedValueBits)) return;
  // A stub that has a value has its word: no block is made here.
  void** const words = KvDbStubBlock::of(this)->attached.load(std::memory_order_acquire);
  if (!words) return;
  void*& word = words[KvDbStubBlock::indexOf(this)];
  if (!(f & kSingleAttachedValue)) {
    for (Node* n = static_cast<Node*>(word); n;)
      delete std::exchange(n, n->next);
  }
  word = nullptr;
  clearFlags(kAttachedValueBits | kSingleAttachedValue);
}

// --- factory ------------------------------------------------------------------------------------

KvDbStubExtFactory::~KvDbStubExtFactory() {
  for (KvDbStubBlock* block : blocks_) {
    delete[] block->attached.load(std::memory_order_relaxed);
    KV_STUB_UNPOISON(block, KvDbStubBlock::kBytes);
    block->~KvDbStubBlock();
    ::operator delete(block, std::align_val_t(KvDbStubBlock::kFirstStub));
  }
}

KvDbStubBlock* KvDbStubExtFactory::newBlock(KvDbDatabase* database) {
  // A drawing has a stub per handle, made in one burst as its map is read: side by side in
  // blocks of some two thousand, not one heap chunk each.
  blocks_.reserve(blocks_.size() + 1);
  void* place = ::operator new(KvDbStubBlock::kBytes, std::align_val_t(KvDbStubBlock::kFirstStub));
  auto* block = new (place) KvDbStubBlock;
  block->database = database;
  blocks_.push_back(block);
  // Until a stub is cut from them, the places are no one's.
  KV_STUB_POISON(static_cast<char*>(place) + KvDbStubBlock::kFirstStub,
                 KvDbStubBlock::kBytes - KvDbStubBlock::kFirstStub);
  return block;
}

KvDbStub* KvDbStubExtFactory::createStub(KvDbDatabase* database, KvDbHandle handle) {
  KvDbStubBlock* block = nullptr;
  size_t slot = 0;
  for (; slot < filling_.size(); ++slot)
    if (filling_[slot]->database == database) {
      block = filling_[slot];
      break;
    }
  if (block && !block->freeStubs && block->used == KvDbStubBlock::kCapacity) block = nullptr;
  if (!block) {
    filling_.reserve(filling_.size() + 1);
    block = newBlock(database);
    if (slot == filling_.size())
      filling_.push_back(block);
    else
      filling_[slot] = block;
  }
  char* place;
  if (void* freed = block->freeStubs) {
    place = static_cast<char*>(freed);
    KV_STUB_UNPOISON(place, sizeof(KvDbStub));
    block->freeStubs = *reinterpret_cast<void**>(place + kFreeLinkOffset);
  } else {
    place = reinterpret_cast<char*>(block) + KvDbStubBlock::kFirstStub +
            size_t(block->used++) * sizeof(KvDbStub);
    KV_STUB_UNPOISON(place, sizeof(KvDbStub));
  }
  const auto offset = uint32_t(place - reinterpret_cast<char*>(block));
  return new (place) KvDbStub(handle, offset);
}

void KvDbStubExtFactory::freeStub(KvDbStub* stub) {
  if (!stub) return;
  stub->releaseObject();
  stub->freeAttachedValues();
  KvDbStubBlock* block = KvDbStubBlock::of(stub);
  stub->~KvDbStub();
  char* place = reinterpret_cast<char*>(stub);
  *reinterpret_cast<void**>(place + kFreeLinkOffset) = block->freeStubs;
  block->freeStubs = place;
  // The link stays readable; the rest of the place, the flags first, is no one's until it is
  // made again.
  KV_STUB_POISON(place, kFreeLinkOffset);
  KV_STUB_POISON(place + kFreeLinkOffset + sizeof(void*),
                 sizeof(KvDbStub) - kFreeLinkOffset - sizeof(void*));
}

KvSmartPtr<KvDbStubFactory> kvdbNewStubExtFactory() {
  return KvRxObjectImpl<KvDbStubExtFactory>::createObject();
}

// --- id -----------------------------------------------------------------------------------------

KvDbDatabase* KvDbObjectId::owningDatabase() const {
  if (!stub_) return nullptr;
  if (stub_->hasFlag(kRedirected)) {
    KvDbStub* t = redirectTarget(stub_);
    return t ? t->database() : nullptr;
  }
  return stub_->database();
}

KvDbStub* kvdbStubSetNoOpenLock(KvDbStub* stub, bool on) noexcept {
  if (!stub) return stub;
  if (on)
    stub->setFlags(kUnlocked);
  else
    stub->clearFlags(kUnlocked);
  return stub;
}

KvDbHandle KvDbObjectId::handleValue() const {
  if (!stub_) return KvDbHandle();
  if (stub_->hasFlag(kRedirected)) {
    KvDbStub* t = redirectTarget(stub_);
    return t ? t->handle() : KvDbHandle();
  }
  return stub_->handle();
}

void KvDbObjectId::resolveRedirection() {
  if (stub_ && stub_->hasFlag(kRedirected)) stub_ = redirectTarget(stub_);
}

bool KvDbObjectId::canLoad() const {
  if (!stub_) return false;
  if (stub_->objectField()) return true;
  KvDbDatabaseImpl* db = databaseImplOf(stub_);
  return db && db->loadsOnDemand_ && stub_->hasFlag(kLoadable);
}

bool KvDbObjectId::erasedOutOfMemory() const {
  if (!stub_ || !canLoad()) return true;
  return stub_->hasFlag(kErased | kGone);
}

bool KvDbObjectId::isErasedOrOwnerErased() const {
  // Owner chains come from files: bound the walk by the handles a database can hold.
  KvDbObjectId id = *this;
  for (int64_t steps = 0; steps <= int64_t(UINT32_MAX); ++steps) {
    if (id.objectErased()) return true;
    KvSmartPtr<KvDbObject> o;
    if (id.openCore(o, KvDb::openForReading) != eOk) return true;
    const KvDbObjectId owner = id.stub()->owner();
    if (owner.isNull()) return false;
    if (owner == id) return false;
    id = owner;
  }
  return true;
}

KvRxClass* KvDbObjectId::objectClass() const {
  if (stub_ && stub_->objectField()) {
    if (stub_->hasFlag(kUnread | kPlaceholder)) {
      KvSmartPtr<KvDbObject> o(
          static_cast<KvDbObject*>(stub_->objectField()->extensionFor(KvDbObject::staticClass())),
          kvAdopt);
      if (o) return o->dynamicClass();
    } else {
      return stub_->objectField()->dynamicClass();
    }
  }
  return KvRxObject::staticClass();
}

bool KvDbObjectId::sameAcrossDatabases(KvDbObjectId a, KvDbObjectId b) {
  a.resolveRedirection();
  b.resolveRedirection();
  return a.stub_ == b.stub_;
}

bool operator<(const KvDbObjectId& a, const KvDbObjectId& b) {
  KvDbObjectId ra = a, rb = b;
  if (ra.stub_ && rb.stub_ && ra.stub_->database() != rb.stub_->database()) {
    ra.resolveRedirection();
    rb.resolveRedirection();
  }
  return std::less<const KvDbStub*>()(ra.stub_, rb.stub_);
}

KvString KvDbObjectId::handleText() const {
  if (!stub_) return KvString(u"(0)");
  return kvdbHandleInParentheses(stub_->handle());
}

const KvDbHandle& KvDbObjectId::handle() const { return stub_ ? stub_->handle() : kZeroHandle; }

KvResult KvDbObjectId::openCore(KvSmartPtr<KvDbObject>& object, KvDb::OpenMode mode,
                                bool openErased) const {
  object = nullptr;
  if (!stub_) return eNullObjectId;
  if (KvDbWorkerReadScope::current()) kvdbRequireSharedState();
  if (stub_->hasFlag(kRedirected)) {
    KvDbObjectId target(redirectTarget(stub_));
    if (target.stub_ != stub_) return target.openCore(object, mode, openErased);
  }
  if (!openErased && objectErased()) return eWasErased;
  KvDbDatabaseImpl* db = databaseImplOf(stub_);
  const int32_t threading = db ? db->multiThreadMode_ : 0;
  if (threading == 1 && db->loadsOnDemand_) {
    if (stub_->hasFlag(kPinned)) {
      object = stub_->object();
      return eOk;
    }
    if (stub_->hasFlag(kLoadable | kUnread)) return eWrongObjectType;
    return openUnderLock(stub_, object, mode, openErased);
  }
  if (threading == 2) return openUnderLock(stub_, object, mode, openErased);
  return kvdbOpenStubObject(stub_, object, mode, openErased);
}

const KvDbObject* kvdbObjectReadableInPlace(const KvDbObjectId& id, const KvRxClass* exactClass) {
  const KvDbObject* object = kvdbResidentObject(id);
  if (!object || !exactClass || object->dynamicClass() != exactClass) return nullptr;
  if (KvDbWorkerReadScope::current()) return nullptr;
  const KvDbDatabaseImpl* db = databaseImplOf(id.stub());
  if (db && db->multiThreadMode_ != 0) return nullptr;
  const KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  if (impl->currentOpenMode() != -1 || impl->hasState(KvDbObjectState::kNew)) return nullptr;
  if (object->referenceCount() != 1) return nullptr;
  if (kvdbObjectOverrule(object, id)) return nullptr;
  return object;
}

KvSmartPtr<KvDbObject> KvDbObjectId::open(KvDb::OpenMode mode, bool openErased) const {
  KvSmartPtr<KvDbObject> o;
  openCore(o, mode, openErased);
  return o;
}

KvSmartPtr<KvDbObject> KvDbObjectId::openOrThrow(KvDb::OpenMode mode, bool openErased) const {
  KvSmartPtr<KvDbObject> o;
  const KvResult r = openCore(o, mode, openErased);
  if (r != eOk) throw KvError_WithId(r, *this);
  return o;
}

KvResult kvdbOpenStubObject(KvDbStub* stub, KvSmartPtr<KvDbObject>& out, KvDb::OpenMode mode,
                            bool openErased, int32_t* previousMode) {
  using namespace KvDbObjectState;
  KvRxObject* field = stub->objectField();
  if (field && stub->hasFlag(kUnread | kPlaceholder)) {
    out.attach(static_cast<KvDbObject*>(field->extensionFor(KvDbObject::staticClass())));
  } else {
    out = static_cast<KvDbObject*>(field);
  }
  if (!out) {
    stub->setFlags(kGone);
    return ePermanentlyErased;
  }
  KvDbObjectImpl* impl = KvDbObjectImpl::of(out.get());
  const int32_t previous = impl->currentOpenMode();
  if (previousMode) *previousMode = previous;
  const KvDbObjectId id(stub);
  if (previous == -1) {
    if (id.objectErased())
      impl->setState(kErasedAtOpen);
    else
      impl->clearState(kErasedAtOpen);
  } else if (mode > KvDb::openForReading) {
    KvResult refused = eOk;
    if (impl->hasState(kNotifying))
      refused = eWasNotifying;
    else if (impl->hasState(kBeingUndone) && !impl->hasState(kOnTransactionList))
      refused = eWasOpenForUndo;
    if (refused != eOk) {
      out = nullptr;
      return refused;
    }
  }
  const uint32_t stateBefore = impl->state_;
  impl->applyOpenMode(mode);
  // Takes back the bits this open added, so the object keeps the open state it had.
  auto backOut = [&] {
    out = nullptr;
    impl->state_ = stateBefore;
  };
  KvDbObjectOverrule* overrule = kvdbObjectOverrule(out.get(), id);
  const KvResult hook = overrule ? overrule->open(out.get(), mode) : out->openHook(mode);
  if (hook != eOk) {
    KvDbObject* o = out.get();
    o->addReference();  // keeps the object while its bits are put back
    backOut();
    o->release();
    return hook;
  }
  if (stub->objectField() != out.get()) stub->setObject(out.get());
  if (!openErased && id.objectErased()) {
    // Found erased only once it was read: refused like any erased object, with eWasErased
    // rather than eOk and no object, so that no caller takes the empty result for a success.
    KvDbObject* o = out.get();
    o->addReference();
    backOut();
    o->release();
    return eWasErased;
  }
  return eOk;
}

// --- errors and texts ---------------------------------------------------------------------------

KvErrorContextWithId::KvErrorContextWithId(KvResult code, KvDbStub* stub, const KvString& className)
    : code_(code),
      stub_(stub),
      handle_(stub ? stub->handle() : KvDbHandle()),
      className_(className) {}

KvString KvErrorContextWithId::messageText() const {
  KvString text = kvrxFormatMessageV(code_, nullptr);
  text += u": <";
  text += className_.isEmpty() ? KvString(u"object") : className_;
  text += u"> (";
  text += handle_.toHexText();
  text += u")";
  return text;
}

KvError_WithId::KvError_WithId(KvResult code, KvDbObjectId id, const KvString& className)
    : KvError(KvSmartPtr<KvErrorContext>(
          new KvRxObjectImpl<KvErrorContextWithId>(code, id.stub(), className), kvAdopt)) {}

void kvdbRaiseNamingObject(const KvError& error, KvDbObjectId id, const KvString& className) {
  if (dynamic_cast<const KvErrorContextWithId*>(error.context().get())) throw error;
  // A file that fails (a full disk, a lost device) stops the save at whatever object it was
  // writing: the file and the reason are what the user must read, and the object had no part.
  if (kvdbFailsTheWholeFile(error.resultCode()) &&
      dynamic_cast<const KvFileExceptionContext*>(error.context().get()))
    throw error;
  // The object first, then the error as it was raised, with all it said.
  KvError named = KvError_WithId(error.resultCode(), id, className);
  named.setPrevious(error);
  throw named;
}

KvString kvdbHandleInParentheses(KvDbHandle handle) {
  return KvString(u"(") + handle.toHexText() + u")";
}

KvString kvdbObjectDescription(const KvDbObject* object) {
  if (!object) return KvString(u"Null");
  object->requireOpenForRead();
  // An object of a class no module registers has no class name; its handle still names it.
  const KvRxClass* c = object->dynamicClass();
  return (c ? c->className() : KvString()) + kvdbHandleInParentheses(object->objectHandle());
}

KvString kvdbAuditGeneratedName(KvDbHostAppServices* host) {
  if (host) return host->messageText(532);
  return KvString(u"$VZ_AUDIT_GENERATED");
}

KvString kvdbAuditGeneratedNameForId(KvDbObjectId id, KvDbHostAppServices* host) {
  return kvdbAuditGeneratedName(host) + u"_" + id.handleText();
}

KvString kvdbAuditGeneratedNameNumbered(int32_t number, KvDbHostAppServices* host) {
  KvString name;
  name.setFormatted(u"%ls_%d", kvdbAuditGeneratedName(host).c_str(), int(number));
  return name;
}
