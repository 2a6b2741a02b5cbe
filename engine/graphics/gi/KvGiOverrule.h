// The overrule registry: overrules registered on a runtime class for one kind of operation
// (0 drawable, 1 object steps, 2 properties, 3 geometry, 4 highlight, 5 sub-entities, 6 grips,
// 7 transform and explode, 8 object snap, 9 visibility) take those operations of the objects of
// exactly that class. Nothing is found while overruling is switched off, as it is at start.
#ifndef KV_GI_OVERRULE_H
#define KV_GI_OVERRULE_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"

class KvRxClass;
class KvRxObject;

// The first overrule of the kind on the object's own class (ancestors are not searched) that
// applies to the object, its next-in-chain set to the overrule after it; null while overruling is
// off, for a null object, or when none applies.
KvRxOverrule* kvrxFindOverrule(const KvRxObject* object, int32_t kind);

// Appends the overrule to the chain of the kind on the class; the class does not own it, so the
// caller removes it before releasing it. False for a null class or overrule, a kind out of range
// or an overrule that is in the chain already.
bool kvrxAddOverrule(const KvRxClass* c, int32_t kind, KvRxOverrule* overrule);
// False when the overrule is not in that chain.
bool kvrxRemoveOverrule(const KvRxClass* c, int32_t kind, KvRxOverrule* overrule);

void kvrxSetOverruling(bool on);
bool kvrxIsOverruling();

// Switches overruling on for its lifetime and puts the former state back.
class KvRxOverrulingScope {
 public:
  KvRxOverrulingScope() : was_(kvrxIsOverruling()) { kvrxSetOverruling(true); }
  ~KvRxOverrulingScope() { kvrxSetOverruling(was_); }
  KvRxOverrulingScope(const KvRxOverrulingScope&) = delete;
  KvRxOverrulingScope& operator=(const KvRxOverrulingScope&) = delete;

 private:
  bool was_;
};

#endif  // KV_GI_OVERRULE_H
