// The runtime-class members of an entity class that lives in the DWG class map under a fixed
// type number.
#ifndef KV_DB_BUILTIN_ENTITY_MEMBERS_H
#define KV_DB_BUILTIN_ENTITY_MEMBERS_H

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgClassMap.h"
#include "KvRxChainExtension.h"
#include "KvRxClass.h"

// In a source file: staticClass (the map's class of the number, null while not registered),
// registration into the map under ParentClass, dynamicClass, extensionFor (own extensions, then
// ParentClass's answer), the pseudo-constructor and createInstance.
#define KV_DB_DEFINE_BUILTIN_ENTITY(ClassName, Number, ParentClass) \
  KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(ClassName, Number, ParentClass, ParentClass::staticClass())

// The same for a class whose parent is itself a built-in class: the map supplies the parent, so
// outsideParent is null there.
#define KV_DB_DEFINE_BUILTIN_ENTITY_UNDER(ClassName, Number, ParentClass, outsideParent)           \
  KvRxClass* ClassName::staticClass() { return kvdbBuiltinClass(Number); }                         \
  void ClassName::registerClass() {                                                                \
    kvdbRegisterBuiltinClass(Number, &ClassName::pseudoConstructor, outsideParent);                \
  }                                                                                                \
  void ClassName::unregisterClass() { kvdbUnregisterBuiltinClass(Number); }                        \
  KvRxClass* ClassName::dynamicClass() const { return staticClass(); }                             \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                          \
    if (!requested) return nullptr;                                                                \
    /* Every level above asks as this one does, so the class remembers the whole answer. */        \
    KvRxObject* answer = nullptr;                                                                  \
    if (kvrxChainExtension(this, requested, staticClass(), answer)) return answer;                 \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;            \
    return ParentClass::extensionFor(requested);                                                   \
  }                                                                                                \
  KvRxObjectPtr ClassName::pseudoConstructor() { return KvRxObjectPtr(new ClassName(), kvAdopt); } \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                              \
    return kvdbCreateBuiltinInstanceOf<ClassName>(Number);                                         \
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

#endif  // KV_DB_BUILTIN_ENTITY_MEMBERS_H
