#include "KvGiVisualStyleDataContainer.h"

#include "KvError.h"

KvSmartPtr<KvGiVisualStyleDataContainer> KvGiVisualStyleDataContainer::createObject() {
  return KvRxObjectImpl<KvGiVisualStyleDataContainer>::createObject();
}

KvGiVisualStyleDataContainer::KvGiVisualStyleDataContainer() {
  for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
    KvGiVariantValue& value = values_[id];
    switch (kvgiVisualStylePropertyType(id)) {
      case KvGiVariantValue::kBoolean:
        value.assignBool(false);
        break;
      case KvGiVariantValue::kInteger:
        value.assignInt(0);
        break;
      case KvGiVariantValue::kDouble:
        value.assignDouble(0.0);
        break;
      case KvGiVariantValue::kColor:
        value.assignColor(0);
        break;
      default:
        value.assignString(KvString());
        break;
    }
  }
}

bool KvGiVisualStyleDataContainer::configureForType(int32_t type) {
  try {
    // The edge group's apply setting belongs to no numbered property; every preset clears it.
    if (type >= 0 && type != 10 && type <= 31) edgeStyle().setEdgeStyleApply(0);
    kvgiConfigureVisualStyle(*this, type);
  } catch (const KvError&) {
    // What was set before the failure stays; the style keeps its recorded type.
    return false;
  }
  type_ = type;
  return true;
}

bool KvGiVisualStyleDataContainer::assignProperty(uint32_t id, const KvGiVariantValue& value,
                                                  int32_t operation) {
  if (id >= kvgiVisualStylePropertyCount) return false;
  if (value.typeOf() != kvgiVisualStylePropertyType(id)) return false;
  values_[id] = value;
  operations_[id] = operation;
  return true;
}

bool KvGiVisualStyleDataContainer::property(uint32_t id, KvGiVariantValue& value,
                                            int32_t* operation) const {
  if (id >= kvgiVisualStylePropertyCount) return false;
  value = values_[id];
  if (operation) *operation = operations_[id];
  return true;
}

bool KvGiVisualStyleDataContainer::assignPropertyOperation(uint32_t id, int32_t operation) {
  if (id >= kvgiVisualStylePropertyCount) return false;
  operations_[id] = operation;
  return true;
}

int32_t KvGiVisualStyleDataContainer::propertyOperation(uint32_t id) const {
  return id >= kvgiVisualStylePropertyCount ? -1 : operations_[id];
}
