#include "KvRxClass.h"

#include <atomic>
#include <forward_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvRxChainExtension.h"
#include "KvRxClassConstructor.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxMember.h"

namespace {

KvRxObjectPtr constructNothing() { return KvRxObjectPtr(); }

struct ExtensionEntry {
  const KvRxClass* extensionClass;  // holds a reference
  KvRxObject* object;               // holds a reference
  ExtensionEntry* next;
};

// Raised by every change that can alter a lookup's answer anywhere: an extension added, replaced
// or removed, a parent set, a class destroyed. A remembered answer is good only while it still
// reads the generation it was found under.
std::atomic<uint64_t> gExtensionGeneration{1};

void extensionsChanged() { gExtensionGeneration.fetch_add(1, std::memory_order_acq_rel); }

// Stands for "the object itself" among remembered answers.
char gSelfAnswer;

// One remembered answer of a class's whole chain. The sequence is odd while a thread writes;
// only the thread that made it odd writes, so a reader that sees the same even sequence before
// and after reading the fields has read one answer whole.
struct ChainAnswer {
  std::atomic<uint32_t> sequence{0};
  std::atomic<uint64_t> generation{0};
  std::atomic<const KvRxClass*> requested{nullptr};
  std::atomic<KvRxObject*> answer{nullptr};
};

// Answers of the classes asked most often, by the requested class's address: a few slots
// serve the handful of extensions one pass asks of one class.
struct ChainAnswers {
  static constexpr uint32_t kSlots = 8;
  ChainAnswer slots[kSlots];
  static uint32_t slotOf(const KvRxClass* requested) {
    return uint32_t(reinterpret_cast<uintptr_t>(requested) >> 4) & (kSlots - 1);
  }
};

}  // namespace

struct KvRxClassImpl {
  ExtensionEntry* extensions = nullptr;  // newest first
  KvRxModule* owningModule = nullptr;
  KvRxClass* parentClass = nullptr;
  KvString name;
  KvPseudoConstructor constructorFunction = constructNothing;
  KvString dxfClassName;
  KvString applicationName;
  KvAppNameHook applicationNameHook = nullptr;
  int32_t proxyBits = 0;
  uint32_t customBits = 0;
  uint16_t maintenanceVersion = 0;
  uint16_t dwgVersion = 0;
  // Overrules of the graphics interface per kind; the class does not own them.
  std::forward_list<KvRxObject*> overruleChains[10];
  KvRxMemberCollectionConstructor memberConstructor = nullptr;
  void* memberUserData = nullptr;
  // Built on first request; owned here.
  KvRxMemberCollectionImpl* members = nullptr;
  KvArray<KvRxObjectPtr> attributes;
  // Made at the first chain lookup from this class; owned here.
  std::atomic<ChainAnswers*> chainAnswers{nullptr};
  // The class's ancestry from the root down to the class itself, so that a derivation test is
  // one comparison at the other class's depth: an object's class is asked several times for
  // every entity read or written. The classes whose parent this class is are listed with it,
  // so that a change of parent or a class destroyed renews the ancestry of those below.
  std::vector<const KvRxClass*> lineage;
  std::vector<KvRxClass*> children;

  ~KvRxClassImpl() {
    // A class below this one may remember an extension this class is about to release.
    extensionsChanged();
    delete chainAnswers.load(std::memory_order_acquire);
    delete members;
    while (ExtensionEntry* e = extensions) {
      extensions = e->next;
      e->object->release();
      e->extensionClass->release();
      delete e;
    }
  }
};

// Gives the class the ancestry of its parent with itself below it, and so on down the classes
// that derive from it.
void KvRxClass::renewLineage() {
  KvRxClassImpl* r = impl_;
  r->lineage.clear();
  if (r->parentClass) r->lineage = r->parentClass->impl_->lineage;
  r->lineage.push_back(this);
  lineage_ = r->lineage.data();
  depth_ = uint32_t(r->lineage.size() - 1);
  for (KvRxClass* child : r->children)
    child->renewLineage();
}

namespace {

// Classes are made and destroyed on whatever thread first needs one (a value type on its first
// value), and each one made or dropped changes the list of its parent's children: the lists and
// the ancestries renewed from them change under this one lock. It is never destroyed, since
// classes that are static objects are destroyed at exit in no order known to it.
std::mutex& classTreeLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void dropChild(KvRxClass* parent, KvRxClass* child) {
  std::vector<KvRxClass*>& children = parent->impl()->children;
  for (auto it = children.begin(); it != children.end(); ++it)
    if (*it == child) {
      children.erase(it);
      return;
    }
}

}  // namespace

KvRxClass::KvRxClass() : impl_(new KvRxClassImpl) {
  impl_->lineage.push_back(this);
  lineage_ = impl_->lineage.data();
}

KvRxClass::~KvRxClass() {
  {
    // A class below this one would keep an ancestor that is gone: it becomes a root of its own.
    std::lock_guard<std::mutex> guard(classTreeLock());
    if (impl_->parentClass) dropChild(impl_->parentClass, this);
    for (KvRxClass* child : std::exchange(impl_->children, {})) {
      child->impl()->parentClass = nullptr;
      child->renewLineage();
    }
  }
  delete impl_;
}

KvRxObjectPtr KvRxClass::newInstance() const {
  if (!impl_->constructorFunction) throw KvError(eNotApplicable);
  return impl_->constructorFunction();
}

bool KvRxClass::derivesFrom(const KvRxClass* other) const { return descendsFrom(other); }

KvString KvRxClass::className() const { return impl_->name; }
KvRxClass* KvRxClass::parentClass() const { return impl_->parentClass; }
KvRxModule* KvRxClass::owningModule() const { return impl_->owningModule; }
const KvString& KvRxClass::dxfClassName() const { return impl_->dxfClassName; }
KvString KvRxClass::applicationName() const { return impl_->applicationName; }
KvAppNameHook KvRxClass::applicationNameHook() const { return impl_->applicationNameHook; }
int32_t KvRxClass::proxyBits() const { return impl_->proxyBits; }
uint32_t KvRxClass::customBits() const { return impl_->customBits; }

uint16_t KvRxClass::classVersion(uint16_t* maintenance) const {
  if (maintenance) *maintenance = impl_->maintenanceVersion;
  return impl_->dwgVersion;
}

void KvRxClass::assignConstructor(KvPseudoConstructor constructor) {
  impl_->constructorFunction = constructor ? constructor : constructNothing;
}

bool kvrxHasConstructor(const KvRxClass* c) {
  if (!c) return false;
  const KvPseudoConstructor f = c->impl()->constructorFunction;
  return f && f != constructNothing;
}

static_assert(std::is_same_v<KvArray<KvRxObjectPtr>, KvArray<KvRxObjectPtr, KvObjectsAllocator>>);

KvArray<KvRxObjectPtr, KvObjectsAllocator>& KvRxClass::attributes() { return impl_->attributes; }

const KvArray<KvRxObjectPtr, KvObjectsAllocator>& KvRxClass::attributes() const {
  return impl_->attributes;
}

KvRxObjectPtr KvRxClass::getExtension(const KvRxClass* extensionClass) const {
  for (ExtensionEntry* e = impl_->extensions; e; e = e->next)
    if (e->extensionClass == extensionClass) return KvRxObjectPtr(e->object);
  return KvRxObjectPtr();
}

KvRxObjectPtr KvRxClass::addExtension(const KvRxClass* extensionClass, KvRxObject* object) {
  if (!object) return removeExtension(extensionClass);
  for (ExtensionEntry* e = impl_->extensions; e; e = e->next) {
    if (e->extensionClass != extensionClass) continue;
    KvRxObjectPtr previous(e->object);
    if (e->object != object) {
      object->addReference();
      e->object->release();
      e->object = object;
      extensionsChanged();
    }
    return previous;
  }
  extensionClass->addReference();
  object->addReference();
  impl_->extensions = new ExtensionEntry{extensionClass, object, impl_->extensions};
  extensionsChanged();
  return KvRxObjectPtr();
}

KvRxObjectPtr KvRxClass::removeExtension(const KvRxClass* extensionClass) {
  for (ExtensionEntry** link = &impl_->extensions; *link; link = &(*link)->next) {
    ExtensionEntry* e = *link;
    if (e->extensionClass != extensionClass) continue;
    *link = e->next;
    extensionsChanged();
    KvRxObjectPtr removed(e->object, kvAdopt);  // takes over the entry's reference
    e->extensionClass->release();
    delete e;
    return removed;
  }
  return KvRxObjectPtr();
}

KvRxMemberCollection* KvRxClass::members() const {
  if (impl_->members) return impl_->members;
  if (!impl_->memberConstructor) return nullptr;
  auto collection = std::make_unique<KvRxMemberCollectionImpl>();
  KvRxMemberCollectionBuilder builder{const_cast<KvRxClass*>(this), collection.get()};
  impl_->memberConstructor(builder, impl_->memberUserData);
  if (collection->count() == 0) return nullptr;
  impl_->members = collection.release();
  return impl_->members;
}

void KvRxClass::removeMember(const KvRxMember* member) {
  if (!impl_->members) return;
  impl_->members->removeMember(member);
  if (impl_->members->count() == 0) {
    delete impl_->members;
    impl_->members = nullptr;
  }
}

// --- the class of KvRxClass and of KvRxObject -------------------------------------------------

namespace {
KvRxClass* KvRxClass_classSlot = nullptr;
KvRxObjectPtr constructBlankClass() { return KvRxObjectImpl<KvRxClass>::createObject(); }
}  // namespace

KvRxClass* KvRxClass::staticClass() { return KvRxClass_classSlot; }
void KvRxClass::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvRxClass");
  d.parent = KvRxObject::staticClass();
  d.constructor = constructBlankClass;
  kvrxRegisterClassInto(KvRxClass_classSlot, d);
}
void KvRxClass::unregisterClass() { kvrxUnregisterClassFrom(KvRxClass_classSlot); }
KvRxClass* KvRxClass::dynamicClass() const { return KvRxClass_classSlot; }
KvRxObject* KvRxClass::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, KvRxClass_classSlot)) return own;
  return KvRxObject::extensionFor(requested);
}

KvRxClass* KvRxObject::staticClass() {
  // Not entered among the registered classes; it lives from its first use to program exit.
  struct RootClass : KvStaticRxObject<KvRxClass> {
    RootClass() { impl()->name = KvString(u"KvRxObject"); }
  };
  static RootClass root;
  return &root;
}

// --- registration ---------------------------------------------------------------------------

namespace {
// The class dictionary while the runtime runs; classes registered before it exists are reachable
// through their static slots only.
KvRxDictionary* gClassDictionary = nullptr;
}  // namespace

void kvrxSetClassDictionaryCache(KvRxDictionary* classes) { gClassDictionary = classes; }

void kvrxInitializeClass(KvRxClass& c, const KvRxClassDescription& d) {
  KvRxClassImpl* r = c.impl();
  {
    std::lock_guard<std::mutex> guard(classTreeLock());
    // A parent that derives from the class would make it its own ancestor, and every walk up
    // its chain endless.
    if (d.parent && d.parent->descendsFrom(&c)) throw KvError(eSelfReference);
    if (r->parentClass != d.parent) {
      if (r->parentClass) dropChild(r->parentClass, &c);
      r->parentClass = d.parent;
      if (d.parent) d.parent->impl()->children.push_back(&c);
      c.renewLineage();
    }
  }
  r->owningModule = kvrxModuleBeingLoaded();
  extensionsChanged();
  r->constructorFunction = d.constructor;
  r->name = d.name;
  r->dxfClassName = d.dxfClassName;
  r->applicationName = d.applicationName;
  // Built now so that the file writers never build them lazily on a shared class object.
  r->name.toAnsi();
  r->dxfClassName.toAnsi();
  r->applicationName.toAnsi();
  r->applicationNameHook = d.applicationNameHook;
  r->proxyBits = d.proxyFlags;
  r->customBits = d.customFlags;
  r->dwgVersion = d.dwgVersion;
  r->maintenanceVersion = d.maintenanceVersion;
  // A collection built before came from the previous constructor, possibly of a module that is
  // gone since: keeping it would show members the new description does not have and leave
  // objects whose code may be unloaded. The next members call builds from the new constructor.
  delete r->members;
  r->members = nullptr;
  r->memberConstructor = d.memberConstructor;
  r->memberUserData = d.memberUserData;
}

void kvrxResetClass(KvRxClass& c) {
  kvrxInitializeClass(c, KvRxClassDescription());
  c.impl()->owningModule = nullptr;
}

KvRxClass* kvrxRegisterClass(const KvRxClassDescription& d) {
  KvRxClass* c = KvRxObjectImpl<KvRxClass>::createObject().detach();
  KvRxClassImpl* r = c->impl();
  kvrxInitializeClass(*c, d);
  // A class of a module keeps its parent, and the parent's module, alive while it exists.
  if (r->owningModule && d.parent) {
    KvRxModule* parentModule = d.parent->owningModule();
    if (parentModule && parentModule != r->owningModule) parentModule->addReference();
    d.parent->addReference();
  }
  if (gClassDictionary) gClassDictionary->store(d.name, c);
  return c;
}

void kvrxUnregisterClass(KvRxClass* c) {
  if (!c) return;
  // Only this very class leaves the dictionary: another class whose name differs only in case
  // may have taken the entry since, and stays registered.
  if (gClassDictionary && gClassDictionary->lookup(c->className()).get() == c)
    gClassDictionary->removeByKey(c->className());
  KvRxClassImpl* r = c->impl();
  if (r->owningModule && r->parentClass) {
    KvRxModule* parentModule = r->parentClass->owningModule();
    if (parentModule && parentModule != r->owningModule) parentModule->release();
    r->parentClass->release();
  }
  c->release();
}

void kvrxRegisterClassInto(KvRxClass*& slot, const KvRxClassDescription& description) {
  if (slot) throw KvError(eExtendedError);
  slot = kvrxRegisterClass(description);
}

void kvrxUnregisterClassFrom(KvRxClass*& slot) {
  if (!slot) throw KvError(eNotInitializedYet);
  KvRxClass* c = slot;
  slot = nullptr;
  kvrxUnregisterClass(c);
}

KvRxObject* kvrxOwnExtension(const KvRxObject* self, const KvRxClass* requested,
                             const KvRxClass* ownClass) {
  if (!ownClass) return nullptr;
  if (requested == ownClass) {
    self->addReference();
    return const_cast<KvRxObject*>(self);
  }
  return ownClass->getExtension(requested).detach();
}

namespace {

// The chain's answer walked level by level, as the classes' own lookups walk it: the first
// level that is the requested class answers the object itself, else the first level with an
// extension for it. False when the parents end before the root class, whose object lookups
// would go on through levels the class chain does not show.
bool walkChain(const KvRxClass* from, const KvRxClass* requested, KvRxObject*& answer) {
  const KvRxClass* root = KvRxObject::staticClass();
  for (const KvRxClass* c = from; c; c = c->impl()->parentClass) {
    if (c == requested) {
      answer = reinterpret_cast<KvRxObject*>(&gSelfAnswer);
      return true;
    }
    for (const ExtensionEntry* e = c->impl()->extensions; e; e = e->next)
      if (e->extensionClass == requested) {
        answer = e->object;
        return true;
      }
    if (c == root) {
      answer = nullptr;
      return true;
    }
  }
  return false;
}

ChainAnswers* answersOf(const KvRxClass* c) {
  std::atomic<ChainAnswers*>& slot = c->impl()->chainAnswers;
  ChainAnswers* answers = slot.load(std::memory_order_acquire);
  if (answers) return answers;
  auto made = std::make_unique<ChainAnswers>();
  if (slot.compare_exchange_strong(answers, made.get(), std::memory_order_acq_rel))
    return made.release();
  return answers;  // another thread made them first
}

bool recalled(const ChainAnswer& memo, const KvRxClass* requested, uint64_t generation,
              KvRxObject*& answer) {
  const uint32_t before = memo.sequence.load(std::memory_order_acquire);
  if (before & 1u) return false;
  const uint64_t madeUnder = memo.generation.load(std::memory_order_relaxed);
  const KvRxClass* askedFor = memo.requested.load(std::memory_order_relaxed);
  KvRxObject* found = memo.answer.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (memo.sequence.load(std::memory_order_relaxed) != before) return false;
  if (madeUnder != generation || askedFor != requested) return false;
  answer = found;
  return true;
}

void remember(ChainAnswer& memo, const KvRxClass* requested, uint64_t generation,
              KvRxObject* answer) {
  uint32_t sequence = memo.sequence.load(std::memory_order_relaxed);
  if ((sequence & 1u) ||
      !memo.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acq_rel))
    return;  // another thread is writing it: this answer is simply not kept
  // A reader that sees any field written below sees the odd sequence too.
  std::atomic_thread_fence(std::memory_order_release);
  memo.generation.store(generation, std::memory_order_relaxed);
  memo.requested.store(requested, std::memory_order_relaxed);
  memo.answer.store(answer, std::memory_order_relaxed);
  memo.sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace

uint64_t kvrxExtensionGeneration() { return gExtensionGeneration.load(std::memory_order_acquire); }

bool kvrxChainExtension(const KvRxObject* self, const KvRxClass* requested, const KvRxClass* from,
                        KvRxObject*& answer) {
  if (!requested || !from) return false;
  ChainAnswers* answers = answersOf(from);
  ChainAnswer& memo = answers->slots[ChainAnswers::slotOf(requested)];
  const uint64_t generation = gExtensionGeneration.load(std::memory_order_acquire);
  KvRxObject* found = nullptr;
  if (!recalled(memo, requested, generation, found)) {
    if (!walkChain(from, requested, found)) return false;
    remember(memo, requested, generation, found);
  }
  if (found == reinterpret_cast<KvRxObject*>(&gSelfAnswer)) found = const_cast<KvRxObject*>(self);
  if (found) found->addReference();
  answer = found;
  return true;
}

// --- classes by name --------------------------------------------------------------------------

namespace {
KvRxClass* classNamed(const KvString& name) {
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  return classes ? KvSmartPtr<KvRxClass>::queryFrom(classes->lookup(name).get()).get() : nullptr;
}
}  // namespace

void kvrxClearOverruleChains() {
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return;
  for (KvRxDictionaryIteratorPtr it = classes->createIterator(KvRxDictionary::kIdOrder);
       !it->finished(); it->advance()) {
    if (KvSmartPtr<KvRxClass> c = KvSmartPtr<KvRxClass>::queryFrom(it->currentObject().get()))
      for (auto& chain : c->impl()->overruleChains)
        chain.clear();
  }
}

std::forward_list<KvRxObject*>* kvrxOverruleChain(const KvRxClass* c, int32_t kind) {
  if (!c || kind < 0 || kind >= int32_t(std::size(c->impl()->overruleChains))) return nullptr;
  return &c->impl()->overruleChains[kind];
}

KvRxObjectPtr kvrxCreateInstanceByName(const KvString& name) {
  KvRxClass* c = classNamed(name);
  return c ? c->newInstance() : KvRxObjectPtr();
}

KvRxObjectPtr kvrxCastToNamedClass(const KvRxObject* object, const KvString& className) {
  if (!object) return KvRxObjectPtr();
  KvRxClass* c = classNamed(className);
  if (!c || !object->dynamicClass() || !object->dynamicClass()->derivesFrom(c))
    return KvRxObjectPtr();
  return KvRxObjectPtr(const_cast<KvRxObject*>(object));
}

KvRxObjectPtr kvrxCreateObjectOfClass(const KvString& className, const KvString& moduleName) {
  if (KvRxClass* c = classNamed(className)) return c->newInstance();
  if (!moduleName.isEmpty()) {
    if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) {
      // Quietly: a module that does not load leaves the caller with the class it lacks, not
      // the module's file name. A module that loads stays loaded.
      linker->openModuleForApp(moduleName, true);
      if (KvRxClass* c = classNamed(className)) return c->newInstance();
    }
  }
  throw KvError(className + u" class was not found");
}
