#include "KvGiOverrule.h"

#include <atomic>

#include "KvRxClass.h"

namespace {
// Switched on only by hosts and tests that register overrules; the lookups stay free otherwise.
std::atomic<bool> gOverruling{false};
}  // namespace

void kvrxSetOverruling(bool on) { gOverruling.store(on, std::memory_order_relaxed); }

bool kvrxIsOverruling() { return gOverruling.load(std::memory_order_relaxed); }

KvRxOverrule* kvrxFindOverrule(const KvRxObject* object, int32_t kind) {
  if (!object || !kvrxIsOverruling()) return nullptr;
  std::forward_list<KvRxObject*>* chain = kvrxOverruleChain(object->dynamicClass(), kind);
  if (!chain) return nullptr;
  for (auto it = chain->begin(); it != chain->end(); ++it) {
    KvRxOverrule* overrule = static_cast<KvRxOverrule*>(*it);
    if (!overrule->isApplicable(object)) continue;
    auto next = std::next(it);
    overrule->setNextInChain(next == chain->end() ? nullptr : static_cast<KvRxOverrule*>(*next));
    return overrule;
  }
  return nullptr;
}

bool kvrxAddOverrule(const KvRxClass* c, int32_t kind, KvRxOverrule* overrule) {
  std::forward_list<KvRxObject*>* chain = kvrxOverruleChain(c, kind);
  if (!chain || !overrule) return false;
  auto last = chain->before_begin();
  for (auto it = chain->begin(); it != chain->end(); ++it, ++last)
    if (*it == overrule) return false;
  chain->insert_after(last, overrule);
  return true;
}

bool kvrxRemoveOverrule(const KvRxClass* c, int32_t kind, KvRxOverrule* overrule) {
  std::forward_list<KvRxObject*>* chain = kvrxOverruleChain(c, kind);
  if (!chain || !overrule) return false;
  for (auto before = chain->before_begin(), it = chain->begin(); it != chain->end();
       before = it, ++it)
    if (*it == overrule) {
      chain->erase_after(before);
      return true;
    }
  return false;
}
