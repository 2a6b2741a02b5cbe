#include "KvMdBodyValidationHook.h"

#include <atomic>

#include "KvError.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"

namespace {
std::atomic<KvMdBodyValidateFunction> gValidateFunction{nullptr};
}  // namespace

KvMdBodyValidateFunction kvmdSetBodyValidateFunction(KvMdBodyValidateFunction function) {
  return gValidateFunction.exchange(function);
}

KvMdBodyValidateFunction kvmdBodyValidateFunction() { return gValidateFunction.load(); }

bool KvMdBody::validate(const KvMdValidatorOptions& options,
                        KvArray<KvMdTopologyValidationError>* errors) {
  const KvMdBodyValidateFunction function = gValidateFunction.load();
  if (!function) throw KvError(eNotImplementedYet, "no topology validator is installed");
  return function(this, options, errors);
}

bool kvmdIsBodyValid(KvMdBody* body, const KvMdValidatorOptions& options) {
  if (!body || body->complexes.isEmpty()) return true;
  const KvMdValidatorOptions copy = options;
  try {
    return body->validate(copy, nullptr);
  } catch (...) {
    return false;
  }
}
