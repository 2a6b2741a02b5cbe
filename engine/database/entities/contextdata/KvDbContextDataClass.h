// The class plumbing every context data class repeats: its runtime class with the registration
// values of its row in the entities class table, the class query and the pseudo-constructor.
#ifndef KV_DB_CONTEXT_DATA_CLASS_H
#define KV_DB_CONTEXT_DATA_CLASS_H

#include "KvDbAnnotScaleObjectContextData.h"
#include "KvError.h"

#define KV_DB_DECLARE_CONTEXT_DATA(Cls)                                              \
 public:                                                                             \
  static KvRxClass* staticClass();                                                   \
  static void registerClass();                                                       \
  static void unregisterClass();                                                     \
  KvRxClass* dynamicClass() const override;                                          \
  KvRxObject* extensionFor(const KvRxClass* requested) const override;               \
  static KvSmartPtr<Cls> cast(const KvRxObject* object) {                            \
    return KvSmartPtr<Cls>::fromObject(object);                                      \
  }                                                                                  \
  static KvSmartPtr<Cls> query(const KvRxObject* object) {                           \
    return KvSmartPtr<Cls>::queryFrom(object);                                       \
  }                                                                                  \
  static KvRxObjectPtr pseudoConstructor();                                          \
  /* Through the registered class: eNotInitializedYet while it is not registered. */ \
  static KvSmartPtr<Cls> createInstance();

// Defines what the declaration names; the class's default constructor makes a new object.
#define KV_DB_DEFINE_CONTEXT_DATA(Cls, Parent, ClassName)                               \
  namespace {                                                                           \
  KvRxClass* g##Cls##Class = nullptr;                                                   \
  }                                                                                     \
  KvRxClass* Cls::staticClass() { return g##Cls##Class; }                               \
  void Cls::registerClass() {                                                           \
    kvdbRegisterContextDataClass(g##Cls##Class, ClassName, Parent::staticClass(),       \
                                 &Cls::pseudoConstructor);                              \
  }                                                                                     \
  void Cls::unregisterClass() { kvrxUnregisterClassFrom(g##Cls##Class); }               \
  KvRxClass* Cls::dynamicClass() const { return g##Cls##Class; }                        \
  KvRxObject* Cls::extensionFor(const KvRxClass* requested) const {                     \
    if (!requested) return nullptr;                                                     \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, g##Cls##Class)) return own; \
    return Parent::extensionFor(requested);                                             \
  }                                                                                     \
  KvRxObjectPtr Cls::pseudoConstructor() { return KvRxObjectPtr(new Cls(), kvAdopt); }  \
  KvSmartPtr<Cls> Cls::createInstance() {                                               \
    if (!g##Cls##Class) throw KvError(eNotInitializedYet);                              \
    return cast(g##Cls##Class->newInstance().get());                                    \
  }

#endif  // KV_DB_CONTEXT_DATA_CLASS_H
