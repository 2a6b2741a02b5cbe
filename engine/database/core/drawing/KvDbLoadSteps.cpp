#include "KvDbLoadSteps.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvDbLoadStep, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbObjectStep, KvRxObject, nullptr)

bool kvdbRunLoadStep(const KvChar* name, KvDbDatabase* database, int32_t version, int32_t flags) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return false;
  const KvRxObjectPtr entry = services->lookup(KvString(name));
  // A step object of another kind under the name is a programming error of its provider; the
  // step is skipped as if absent rather than called through the wrong interface.
  auto* step = dynamic_cast<KvDbLoadStep*>(entry.get());
  if (!step) return false;
  step->run(database, version, flags);
  return true;
}

bool kvdbRunObjectStep(const KvChar* name, KvDbObject* object, int32_t value) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) return false;
  const KvRxObjectPtr entry = services->lookup(KvString(name));
  auto* step = dynamic_cast<KvDbObjectStep*>(entry.get());
  if (!step) return false;
  step->run(object, value);
  return true;
}

void kvdbProvideLoadStep(const KvChar* name, KvDbLoadStep* step) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(name), step);
}

void kvdbWithdrawLoadStep(const KvChar* name) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->removeByKey(KvString(name));
}

namespace {

class KvDbFunctionLoadStep : public KvDbLoadStep {
 public:
  explicit KvDbFunctionLoadStep(KvDbLoadStepFunction function) : function_(function) {}
  void run(KvDbDatabase* database, int32_t version, int32_t flags) override {
    function_(database, version, flags);
  }

 private:
  KvDbLoadStepFunction function_;
};

class KvDbFunctionObjectStep : public KvDbObjectStep {
 public:
  explicit KvDbFunctionObjectStep(KvDbObjectStepFunction function) : function_(function) {}
  void run(KvDbObject* object, int32_t value) override { function_(object, value); }

 private:
  KvDbObjectStepFunction function_;
};

}  // namespace

void kvdbProvideLoadStepFunction(const KvChar* name, KvDbLoadStepFunction function) {
  if (!function) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvDbLoadStep> step =
      KvRxObjectImpl<KvDbFunctionLoadStep>::createObject(function);
  kvdbProvideLoadStep(name, step.get());
}

void kvdbProvideObjectStepFunction(const KvChar* name, KvDbObjectStepFunction function) {
  if (!function) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvDbObjectStep> step =
      KvRxObjectImpl<KvDbFunctionObjectStep>::createObject(function);
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  if (!services) kvThrowError(eNotInitializedYet);
  services->store(KvString(name), step.get());
}
