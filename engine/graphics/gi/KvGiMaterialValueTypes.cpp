#include "KvGiMaterialValueTypes.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

const KvChar* const kMaterialValueTypeNames[kvgiMaterialValueTypeCount] = {
    u"KvGiMaterialTraits::IlluminationModel",
    u"KvGiMaterialTraits::ChannelFlags",
    u"KvGiMaterialTraits::Mode",
    u"KvGiMaterialTraits::LuminanceMode",
    u"KvGiMaterialTraits::GlobalIlluminationMode",
    u"KvGiMaterialTraits::FinalGatherMode",
};

// Written under the lock, read through atomic references: a value may be made on any thread
// while the graphics classes are registered.
KvRxValueType* gMaterialValueTypes[kvgiMaterialValueTypeCount] = {};

std::mutex& materialValueTypeLock() {
  static std::mutex m;
  return m;
}

int32_t materialValueTypeSlot(KvGiMaterialValueTypeId id) {
  const auto index = int32_t(id);
  return index >= 0 && index < kvgiMaterialValueTypeCount ? index : -1;
}

}  // namespace

KvRxValue KvGiMaterialEnumValueType::defaultValue() const {
  const int32_t zero = 0;
  return KvRxValue(this, &zero);
}

KvString KvGiMaterialEnumValueType::toStringBody(const void* datum, int32_t) const {
  int32_t value = 0;
  std::memcpy(&value, datum, sizeof value);
  KvString text;
  text.setFormatted(u"%d", int(value));
  return text;
}

bool KvGiMaterialEnumValueType::isEqualBody(const void* a, const void* b) const {
  return std::memcmp(a, b, sizeof(int32_t)) == 0;
}

const KvChar* kvgiMaterialValueTypeName(KvGiMaterialValueTypeId id) {
  const int32_t slot = materialValueTypeSlot(id);
  return slot < 0 ? nullptr : kMaterialValueTypeNames[slot];
}

const KvRxValueType* kvgiMaterialValueType(KvGiMaterialValueTypeId id) {
  const int32_t slot = materialValueTypeSlot(id);
  if (slot < 0) return nullptr;
  return std::atomic_ref<KvRxValueType*>(gMaterialValueTypes[slot]).load(std::memory_order_acquire);
}

void kvgiRegisterMaterialValueTypes() {
  if (!KvRxValueType::staticClass()) return;
  std::lock_guard<std::mutex> hold(materialValueTypeLock());
  for (int32_t i = 0; i < kvgiMaterialValueTypeCount; ++i) {
    std::atomic_ref<KvRxValueType*> slot(gMaterialValueTypes[i]);
    if (!slot.load(std::memory_order_relaxed))
      slot.store(new KvGiMaterialEnumValueType(kMaterialValueTypeNames[i]),
                 std::memory_order_release);
  }
}

void kvgiUnregisterMaterialValueTypes() {
  std::lock_guard<std::mutex> hold(materialValueTypeLock());
  for (int32_t i = kvgiMaterialValueTypeCount - 1; i >= 0; --i) {
    KvRxValueType* type = std::atomic_ref<KvRxValueType*>(gMaterialValueTypes[i]).exchange(nullptr);
    kvrxRemoveValueType(type, kMaterialValueTypeNames[i], false);
  }
}
