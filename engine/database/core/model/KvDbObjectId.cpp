#include "KvDbObjectId.h"

#include <bit>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectOverrule.h"
#include "KvDbResidentObject.h"
#include "KvDbWorkerReadScope.h"
#include "KvResultMessages.h"
#include "KvRuntimeHeap.h"
#include "KvThreadRegistry.h"

using namespace KvDbStubFlags;

const KvDbObjectId KvDbObjectId::kNull;

namespace {

const KvDbHandle kZeroHandle;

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
    impl->database_ = database_;
  }
  KvRxObject* old = object_.exchange(object, std::memory_order_acq_rel);
  clearFlags(kUnread | kPlaceholder | kErased | kGone);
  if (old) old->release();
}

void KvDbStub::setPlaceholder(KvRxObject* placeholder) {
  if (placeholder) placeholder->addReference();
  if (KvRxObject* old = object_.exchange(placeholder, std::memory_order_acq_rel)) old->release();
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

void* KvDbStub::attachedValue(uint32_t kind) const noexcept {
  const uint32_t f = flags();
  if (!(f & kind) || !(kind & kAttachedValueBits)) return nullptr;
  if (f & kSingleAttachedValue) return attached_;
  const Node* n = static_cast<const Node*>(attached_);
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
  uint32_t f = flags();
  if (!(f & kAttachedValueBits)) {
    attached_ = value;
    setFlags(kind | kSingleAttachedValue);
    return;
  }
  if (f & kSingleAttachedValue) {
    if (f & kind) {
      attached_ = value;
      return;
    }
    // Becomes a list: one node for the value held inline.
    attached_ = new Node{attached_, nullptr};
    clearFlags(kSingleAttachedValue);
    f = flags();
  }
  Node** link = reinterpret_cast<Node**>(&attached_);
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
  if (f & kSingleAttachedValue) {
    attached_ = nullptr;
    clearFlags(kind | kSingleAttachedValue);
    return;
  }
  Node** link = reinterpret_cast<Node**>(&attached_);
  for (uint32_t below = f & kAttachedValueBits & (kind - 1); below; below &= below - 1)
    link = &(*link)->next;
  Node* gone = *link;
  *link = gone->next;
  delete gone;
  clearFlags(kind);
}

void KvDbStub::freeAttachedValues() noexcept {
  const uint32_t f = flags();
  if (!(f & kSingleAttachedValue)) {
    for (Node* n = static_cast<Node*>(attached_); n;)
      delete std::exchange(n, n->next);
  }
  attached_ = nullptr;
  clearFlags(kAttachedValueBits | kSingleAttachedValue);
}

// --- factory ------------------------------------------------------------------------------------

KvDbStub* KvDbStubExtFactory::createStub(KvDbDatabase* database, KvDbHandle handle) {
  // A drawing has a stub per handle, made in one burst as its map is read: from the runtime's
  // class pool, side by side, not one heap chunk each.
  void* place = kvrxOperatorNew(sizeof(KvDbStub));
  return new (place) KvDbStub(database, handle);
}

void KvDbStubExtFactory::freeStub(KvDbStub* stub) {
  if (!stub) return;
  stub->releaseObject();
  stub->freeAttachedValues();
  stub->~KvDbStub();
  kvrxOperatorDelete(stub);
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

bool KvDbObjectId::objectErased() const {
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

bool operator==(const KvDbObjectId& a, const KvDbObjectId& b) {
  KvDbStub* sa = a.stub_;
  KvDbStub* sb = b.stub_;
  if (sa && sb && sa->database() != sb->database()) {
    KvDbObjectId ra = a, rb = b;
    ra.resolveRedirection();
    rb.resolveRedirection();
    return ra.stub_ == rb.stub_;
  }
  return sa == sb;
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

KvDbDatabase* KvDbObjectId::database() const { return stub_ ? stub_->database() : nullptr; }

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
    // Found erased only once it was read: refused like any erased object.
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
