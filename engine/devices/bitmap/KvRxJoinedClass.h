// Runtime-class members for a device that joins two runtime objects in one: its device (the
// primary base, whose line its class continues) and its property dictionary (the secondary base,
// a line of its own from the root class). The class's own members take the object's device face;
// a request for a class of the dictionary's line answers the dictionary face, so each face cast
// back from what extensionFor answers is the face asked for.
#ifndef KV_RX_JOINED_CLASS_H
#define KV_RX_JOINED_CLASS_H

#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// The face of the secondary line that answers a request for one of its classes below the root
// class, with a reference; null when the class is not of that line.
KvRxObject* kvrxJoinedFaceFor(const KvRxObject* face, const KvRxClass* faceClass,
                              const KvRxClass* requested);

#define KV_RX_DECLARE_JOINED_MEMBERS(ClassName)                        \
 public:                                                               \
  static KvRxClass* staticClass();                                     \
  static void registerClass();                                         \
  static void unregisterClass();                                       \
  KvRxClass* dynamicClass() const override;                            \
  KvRxObject* extensionFor(const KvRxClass* requested) const override; \
  static KvSmartPtr<ClassName> cast(const KvRxObject* object);         \
  static KvSmartPtr<ClassName> query(const KvRxObject* object);

// Parent: the registered parent, on the primary line. Primary, Secondary: the two direct bases.
#define KV_RX_DEFINE_JOINED_MEMBERS(ClassName, ParentName, Primary, Secondary)                    \
  namespace {                                                                                     \
  KvRxClass* ClassName##_classSlot = nullptr;                                                     \
  }                                                                                               \
  KvRxClass* ClassName::staticClass() { return ClassName##_classSlot; }                           \
  void ClassName::registerClass() {                                                               \
    KvRxClassDescription d;                                                                       \
    d.name = KvString(u"" #ClassName);                                                            \
    d.parent = ParentName::staticClass();                                                         \
    d.constructor = nullptr;                                                                      \
    kvrxRegisterClassInto(ClassName##_classSlot, d);                                              \
  }                                                                                               \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(ClassName##_classSlot); }           \
  KvRxClass* ClassName::dynamicClass() const { return ClassName##_classSlot; }                    \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {                         \
    if (!requested) return nullptr;                                                               \
    const KvRxObject* device = static_cast<const Primary*>(this);                                 \
    if (KvRxObject* own = kvrxOwnExtension(device, requested, ClassName##_classSlot)) return own; \
    if (KvRxObject* face = kvrxJoinedFaceFor(static_cast<const Secondary*>(this),                 \
                                             Secondary::staticClass(), requested))                \
      return face;                                                                                \
    return ParentName::extensionFor(requested);                                                   \
  }                                                                                               \
  KvSmartPtr<ClassName> ClassName::cast(const KvRxObject* object) {                               \
    if (!object) return {};                                                                       \
    KvSmartPtr<ClassName> found = query(object);                                                  \
    if (!found) kvrxThrowNotThatKindOfClass(object->dynamicClass(), staticClass());               \
    return found;                                                                                 \
  }                                                                                               \
  KvSmartPtr<ClassName> ClassName::query(const KvRxObject* object) {                              \
    if (!object) return {};                                                                       \
    KvRxObject* found = object->extensionFor(staticClass());                                      \
    if (!found) return {};                                                                        \
    return KvSmartPtr<ClassName>(static_cast<ClassName*>(static_cast<Primary*>(found)), kvAdopt); \
  }

#endif  // KV_RX_JOINED_CLASS_H
