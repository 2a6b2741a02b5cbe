// The runtime-class members of an entity class that lives in the DWG class map under a fixed
// type number.
#ifndef KV_DB_BUILTIN_ENTITY_MEMBERS_H
#define KV_DB_BUILTIN_ENTITY_MEMBERS_H

#include <cstddef>
#include <new>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvRuntimeHeap.h"
#include "KvRxChainExtension.h"
#include "KvRxClass.h"

class KvDbEntityImpl;

// In a source file: staticClass (the map's class of the number, null while not registered),
// registration into the map under ParentClass, dynamicClass, extensionFor (own extensions, then
// ParentClass's answer), the pseudo-constructor and createInstance.
#define KV_DB_DEFINE_BUILTIN_ENTITY(ClassName, Number, ParentClass) \
  KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(ClassName, Number, ParentClass, ParentClass::staticClass())

// The same for a class whose parent is itself a built-in class: the map supplies the parent, so
// outsideParent is null there.
#define KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(ClassName, Number, ParentClass, outsideParent) \
  KV_DB_DEFINE_BUILTIN_ENTITY_CLASS(ClassName, Number, ParentClass, outsideParent)       \
  KvRxObjectPtr ClassName::pseudoConstructor() { return KvRxObjectPtr(new ClassName(), kvAdopt); }

// The same for an entity made with its implementation in one block (KvDbBuiltinBlock); the
// class is declared with KV_DB_DECLARE_BUILTIN_ENTITY_IN_BLOCK and ImplClass is what its default
// constructor would make.
#define KV_DB_DEFINE_BUILTIN_ENTITY_IN_BLOCK(ClassName, Number, ParentClass, ImplClass)         \
  KV_DB_DEFINE_BUILTIN_ENTITY_CLASS(ClassName, Number, ParentClass, ParentClass::staticClass()) \
  ClassName::ClassName(KvDbEntityImpl* impl) : ParentClass(impl) {}                             \
  KvRxObjectPtr ClassName::pseudoConstructor() {                                                \
    return KvDbBuiltinBlock::make<ClassName, ImplClass>();                                      \
  }

// The members of both but the pseudo-constructor.
#define KV_DB_DEFINE_BUILTIN_ENTITY_CLASS(ClassName, Number, ParentClass, outsideParent)    \
  KvRxClass* ClassName::staticClass() { return kvdbBuiltinClass(Number); }                  \
  void ClassName::registerClass() {                                                         \
    kvdbRegisterBuiltinClass(Number, &ClassName::pseudoConstructor, outsideParent);         \
  }                                                                                         \
  void ClassName::unregisterClass() { kvdbUnregisterBuiltinClass(Number); }                 \
  KvRxClass* ClassName::dynamicClass() const { return staticClass(); }                      \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                   \
    if (!requested) return nullptr;                                                         \
    /* Every level above asks as this one does, so the class remembers the whole answer. */ \
    KvRxObject* answer = nullptr;                                                           \
    if (kvrxChainExtension(this, requested, staticClass(), answer)) return answer;          \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;     \
    return ParentClass::extensionFor(requested);                                            \
  }                                                                                         \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                       \
    return kvdbCreateBuiltinInstanceOf<ClassName>(Number);                                  \
  }

// In a class body: the declarations that go with KV_DB_DEFINE_BUILTIN_ENTITY.
#define KV_DB_DECLARE_BUILTIN_ENTITY(ClassName)                        \
 public:                                                               \
  static KvRxClass* staticClass();                                     \
  static void registerClass();                                         \
  static void unregisterClass();                                       \
  KvRxClass* dynamicClass() const override;                            \
  KvRxObject* extensionFor(const KvRxClass* requested) const override; \
  static KvSmartPtr<ClassName> cast(const KvRxObject* object) {        \
    return KvSmartPtr<ClassName>::fromObject(object);                  \
  }                                                                    \
  /* Without its own query a class would answer its base's. */        \
  static KvSmartPtr<ClassName> query(const KvRxObject* object) {       \
    return KvSmartPtr<ClassName>::queryFrom(object);                   \
  }                                                                    \
  static KvRxObjectPtr pseudoConstructor();                            \
  /* A new object through the class registered under the number. */    \
  static KvSmartPtr<ClassName> createInstance();

// The same, for a class whose pseudo-constructor makes it in one block with its implementation.
#define KV_DB_DECLARE_BUILTIN_ENTITY_IN_BLOCK(ClassName) \
  KV_DB_DECLARE_BUILTIN_ENTITY(ClassName)                \
                                                         \
 private:                                                \
  friend struct KvDbBuiltinBlock;                        \
  explicit ClassName(KvDbEntityImpl* impl);              \
                                                         \
 public:

// Makes an entity and its implementation in one block of the runtime heap: a drawing holds
// hundreds of thousands of the common entities, and two blocks each cost one more allocation,
// one more release and the heap's bookkeeping of one more block. The object owns the
// implementation as it owns one of its own (its base deletes it); the implementation's storage
// goes with the object's block, which the object's own operator delete frees.
struct KvDbBuiltinBlock {
  template <class Impl>
  class InBlock final : public Impl {
   public:
    // The storage belongs to the object's block.
    static void operator delete(void*) noexcept {}
  };

  template <class Entity, class Impl>
  static KvRxObjectPtr make() {
    using Placed = InBlock<Impl>;
    static_assert(alignof(Entity) <= alignof(std::max_align_t) &&
                      alignof(Placed) <= alignof(std::max_align_t),
                  "the heap aligns blocks for standard types only");
    constexpr size_t implAt =
        (sizeof(Entity) + alignof(Placed) - 1) / alignof(Placed) * alignof(Placed);
    char* block = static_cast<char*>(kvrxOperatorNew(implAt + sizeof(Placed)));
    Placed* impl = nullptr;
    try {
      impl = ::new (block + implAt) Placed();
    } catch (...) {
      kvrxOperatorDelete(block);
      throw;
    }
    Entity* entity = nullptr;
    try {
      entity = ::new (block) Entity(impl);
    } catch (...) {
      // The object base, made first, has deleted the implementation on the way out.
      kvrxOperatorDelete(block);
      throw;
    }
    return KvRxObjectPtr(entity, kvAdopt);
  }
};

#endif  // KV_DB_BUILTIN_ENTITY_MEMBERS_H
