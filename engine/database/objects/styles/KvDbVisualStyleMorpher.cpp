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
  const bool wireframe = source_->property(kDrawAs2dWireframe, flag, nullptr) &&
                         flag.typeOf() == KvGiVariantValue::kBoolean && flag.boolValue();
  if (!wireframe) {
    active_ = source_;
    return;
  }
  if (!derived_) {
    derived_ = KvGiVisualStyleDataContainer::createObject();
    derived_->configureForType(k2dWireframe);
  }
  active_ = derived_.get();
}

void KvDbVisualStyleMorpher::detachSource() {
  source_ = nullptr;
  active_ = nullptr;
}

bool KvDbVisualStyleMorpher::configureForType(int32_t type) {
  return active_ && active_->configureForType(type);
}

int32_t KvDbVisualStyleMorpher::styleType() const { return active_ ? active_->styleType() : -1; }

bool KvDbVisualStyleMorpher::assignProperty(uint32_t id, const KvGiVariantValue& value,
                                            int32_t operation) {
  return active_ && active_->assignProperty(id, value, operation);
}

bool KvDbVisualStyleMorpher::property(uint32_t id, KvGiVariantValue& value,
                                      int32_t* operation) const {
  if (!active_) return false;
  if (id == kSilhouetteColor) {
    value.assignColor(kNoColor);
    return true;
  }
  return active_->property(id, value, operation);
}

bool KvDbVisualStyleMorpher::assignPropertyOperation(uint32_t id, int32_t operation) {
  return active_ && active_->assignPropertyOperation(id, operation);
}

int32_t KvDbVisualStyleMorpher::propertyOperation(uint32_t id) const {
  return active_ ? active_->propertyOperation(id) : -1;
}
