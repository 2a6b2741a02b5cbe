#include "KvMdBodyRepairHook.h"

#include <atomic>

namespace {
std::atomic<KvMdBodyRepairFunction> gRepairFunction{nullptr};
}  // namespace

KvMdBodyRepairFunction kvmdSetBodyRepairFunction(KvMdBodyRepairFunction function) {
  return gRepairFunction.exchange(function);
}

KvMdBodyRepairFunction kvmdBodyRepairFunction() { return gRepairFunction.load(); }
