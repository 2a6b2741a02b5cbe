// The value types of the material traits' enumerated fields, known to the property system by
// their names ("KvGiMaterialTraits::IlluminationModel" and the others). The graphics interface
// module's load makes them and its unload ends them.
#ifndef KV_GI_MATERIAL_VALUE_TYPES_H
#define KV_GI_MATERIAL_VALUE_TYPES_H

#include <cstdint>

#include "KvGiMaterialTraits.h"
#include "KvRxValue.h"

// A 32-bit enumeration: its datum is the enumerator's value, shown as that number.
class KvGiMaterialEnumValueType final : public KvRxValueType {
 public:
  explicit KvGiMaterialEnumValueType(const KvChar* name) : KvRxValueType(name, sizeof(int32_t)) {}
  // The enumerator 0.
  KvRxValue defaultValue() const override;

 protected:
  KvString toStringBody(const void* datum, int32_t format) const override;
  bool isEqualBody(const void* a, const void* b) const override;
};

// The six types in record order; null while not registered.
enum class KvGiMaterialValueTypeId : int32_t {
  kIlluminationModel,
  kChannelFlags,
  kMode,
  kLuminanceMode,
  kGlobalIlluminationMode,
  kFinalGatherMode,
};
constexpr int32_t kvgiMaterialValueTypeCount = 6;
const KvChar* kvgiMaterialValueTypeName(KvGiMaterialValueTypeId id);
const KvRxValueType* kvgiMaterialValueType(KvGiMaterialValueTypeId id);

// The type of each field's enumeration, for values made from a field.
template <class E>
const KvRxValueType* kvgiValueTypeOf();
template <>
inline const KvRxValueType* kvgiValueTypeOf<KvGiMaterialTraits::IlluminationModel>() {
  return kvgiMaterialValueType(KvGiMaterialValueTypeId::kIlluminationModel);
}
template <>
inline const KvRxValueType* kvgiValueTypeOf<KvGiMaterialTraits::ChannelFlags>() {
  return kvgiMaterialValueType(KvGiMaterialValueTypeId::kChannelFlags);
}
template <>
inline const KvRxValueType* kvgiValueTypeOf<KvGiMaterialTraits::Mode>() {
  return kvgiMaterialValueType(KvGiMaterialValueTypeId::kMode);
}
template <>
inline const KvRxValueType* kvgiValueTypeOf<KvGiMaterialTraits::LuminanceMode>() {
  return kvgiMaterialValueType(KvGiMaterialValueTypeId::kLuminanceMode);
}
template <>
inline const KvRxValueType* kvgiValueTypeOf<KvGiMaterialTraits::GlobalIlluminationMode>() {
  return kvgiMaterialValueType(KvGiMaterialValueTypeId::kGlobalIlluminationMode);
}
template <>
inline const KvRxValueType* kvgiValueTypeOf<KvGiMaterialTraits::FinalGatherMode>() {
  return kvgiMaterialValueType(KvGiMaterialValueTypeId::kFinalGatherMode);
}

// Makes the six types, each entered under its name; a type already made stays as it is.
// Nothing is made while the property system is not running: a type needs its parent class.
void kvgiRegisterMaterialValueTypes();
// Ends them; each leaves the class dictionary. Nothing happens for one not made.
void kvgiUnregisterMaterialValueTypes();

#endif  // KV_GI_MATERIAL_VALUE_TYPES_H
