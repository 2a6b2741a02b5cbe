#include "KvDbLoadSteps.h"

#include "KvError.h"
#include "KvRaise.h"
#include "KvRxServices.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvDbLoadStep, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbObjectStep, KvRxObject, nullptr)

bool kvdbRunLoadStep(const KvChar* name, KvDbDatabase* database, int32_t version, int32_t flags) {
  const KvSmartPtr<KvDbLoadStep> step = kvrxFindService<KvDbLoadStep>(name);
  if (!step) return false;
  step->run(database, version, flags);
  return true;
}

bool kvdbRunObjectStep(const KvChar* name, KvDbObject* object, int32_t value) {
  const KvSmartPtr<KvDbObjectStep> step = kvrxFindService<KvDbObjectStep>(name);
  if (!step) return false;
  step->run(object, value);
  return true;
}

void kvdbProvideLoadStep(const KvChar* name, KvDbLoadStep* step) { kvrxProvideService(name, step); }

void kvdbWithdrawLoadStep(const KvChar* name) { kvrxWithdrawService(name); }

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
  kvrxProvideService(name, step.get());
}
