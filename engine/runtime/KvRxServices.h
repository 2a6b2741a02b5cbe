// What one library leaves for another under a name in the runtime's service dictionary: a library
// low in the stack asks for what only a library above it can do, and the one above provides it when
// it loads and withdraws it when it unloads.
#ifndef KV_RX_SERVICES_H
#define KV_RX_SERVICES_H

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxObject.h"
#include "KvString.h"

// What is stored under the name; null without a service dictionary or with nothing stored.
KvRxObjectPtr kvrxFindServiceObject(const KvChar* name);

// The service under the name as a T. Anything else stored there is its provider's mistake and
// reads as no provider, rather than being called through the wrong interface.
template <typename T>
KvSmartPtr<T> kvrxFindService(const KvChar* name) {
  return KvSmartPtr<T>(dynamic_cast<T*>(kvrxFindServiceObject(name).get()));
}

// Both raise eNotInitializedYet without a service dictionary.
void kvrxProvideService(const KvChar* name, KvRxObject* service);
void kvrxWithdrawService(const KvChar* name);

// A plain function offered as a service; Function is a function pointer type.
template <typename Function>
class KvRxFunctionService : public KvRxObject {
 public:
  explicit KvRxFunctionService(Function function) : function(function) {}
  const Function function;
};

// Null when no library provides the function.
template <typename Function>
Function kvrxFindFunctionService(const KvChar* name) {
  const KvSmartPtr<KvRxFunctionService<Function>> service =
      kvrxFindService<KvRxFunctionService<Function>>(name);
  return service ? service->function : nullptr;
}

// A null function raises eNullObjectPointer.
template <typename Function>
void kvrxProvideFunctionService(const KvChar* name, Function function) {
  if (!function) kvThrowError(eNullObjectPointer);
  kvrxProvideService(name,
                     KvRxObjectImpl<KvRxFunctionService<Function>>::createObject(function).get());
}

#endif  // KV_RX_SERVICES_H
