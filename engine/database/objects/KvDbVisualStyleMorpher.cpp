#include "KvDbVisualStyleMorpher.h"

#include "KvGiVisualStyleDataContainer.h"

namespace {

constexpr uint32_t kDrawAs2dWireframe = 28;
constexpr uint32_t kSilhouetteColor = 20;
constexpr int32_t k2dWireframe = 4;
constexpr uint32_t kNoColor = 0xC8000000;

}  // namespace

KvSmartPtr<KvDbVisualStyleMorpher> KvDbVisualStyleMorpher::createObject(KvGiVisualStyle* source) {
  return KvRxObjectImpl<KvDbVisualStyleMorpher>::createObject(source);
}

KvDbVisualStyleMorpher::KvDbVisualStyleMorpher(KvGiVisualStyle* source)
    : source_(source), active_(source) {}

KvDbVisualStyleMorpher::~KvDbVisualStyleMorpher() = default;

void KvDbVisualStyleMorpher::refresh() {
  if (!source_) return;
  KvGiVariantValue flag;
  const bool wireframe = source_->readProperty(kDrawAs2dWireframe, flag, nullptr) &&
                         flag.typeOf() == KvGiVariantValue::kBoolean && flag.boolValue();
  if (!wireframe) {
    active_ = source_;
    return;
  }
  if (!derived_) {
    derived_ = KvGiVisualStyleDataContainer::createObject();
    derived_->putType(k2dWireframe);
  }
  active_ = derived_.get();
}

void KvDbVisualStyleMorpher::detachSource() {
  source_ = nullptr;
  active_ = nullptr;
}

bool KvDbVisualStyleMorpher::putType(int32_t type) { return active_ && active_->putType(type); }

int32_t KvDbVisualStyleMorpher::fetchType() const { return active_ ? active_->fetchType() : -1; }

bool KvDbVisualStyleMorpher::putProperty(uint32_t id, const KvGiVariantValue& value,
                                         int32_t operation) {
  return active_ && active_->putProperty(id, value, operation);
}

bool KvDbVisualStyleMorpher::readProperty(uint32_t id, KvGiVariantValue& value,
                                          int32_t* operation) const {
  if (!active_) return false;
  if (id == kSilhouetteColor) {
    value.assignColor(kNoColor);
    return true;
  }
  return active_->readProperty(id, value, operation);
}

bool KvDbVisualStyleMorpher::putOperation(uint32_t id, int32_t operation) {
  return active_ && active_->putOperation(id, operation);
}

int32_t KvDbVisualStyleMorpher::fetchOperation(uint32_t id) const {
  return active_ ? active_->fetchOperation(id) : -1;
}
