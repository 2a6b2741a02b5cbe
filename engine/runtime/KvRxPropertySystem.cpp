#include "KvRxPropertySystem.h"

namespace {

// Creates a plain instance of a class that the runtime can instantiate.
template <class T>
KvRxObjectPtr constructPlain() {
  return KvRxObjectImpl<T>::createObject();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvRxBoxedValue, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxBoxedValueOnStack, KvRxBoxedValue, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxValueType, KvRxClass, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxAttribute, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxResourceLoader, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxLocalizedNameAttribute, KvRxAttribute,
                     constructPlain<KvRxLocalizedNameAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxAlternateLocalizedNameAttribute, KvRxLocalizedNameAttribute,
                     constructPlain<KvRxAlternateLocalizedNameAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUiPlacementAttribute, KvRxAttribute,
                     constructPlain<KvRxUiPlacementAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxLMVAttribute, KvRxAttribute, constructPlain<KvRxLMVAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDescriptionAttribute, KvRxAttribute,
                     constructPlain<KvRxDescriptionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxRefersToAttribute, KvRxAttribute, constructPlain<KvRxRefersToAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxCOMAttribute, KvRxAttribute, constructPlain<KvRxCOMAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxFilePathAttribute, KvRxAttribute, constructPlain<KvRxFilePathAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxFlagsAttribute, KvRxAttribute, constructPlain<KvRxFlagsAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUnitTypeAttribute, KvRxAttribute, constructPlain<KvRxUnitTypeAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUseDialogForReferredCollectionAttribute, KvRxAttribute,
                     constructPlain<KvRxUseDialogForReferredCollectionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUiCascadingContextMenuAttribute, KvRxAttribute,
                     constructPlain<KvRxUiCascadingContextMenuAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxCumulativeAttribute, KvRxAttribute,
                     constructPlain<KvRxCumulativeAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxAffinityAttribute, KvRxAttribute, constructPlain<KvRxAffinityAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxTypePromotionAttribute, KvRxAttribute,
                     constructPlain<KvRxTypePromotionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUnionTypeAttribute, KvRxAttribute, constructPlain<KvRxUnionTypeAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDefaultValueAttribute, KvRxAttribute,
                     constructPlain<KvRxDefaultValueAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxHierarchyLevelAttribute, KvRxAttribute,
                     constructPlain<KvRxHierarchyLevelAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDisplayAsAttribute, KvRxAttribute, constructPlain<KvRxDisplayAsAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDynamicAttribute, KvRxAttribute, constructPlain<KvRxDynamicAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDynamicCollectionAttribute, KvRxAttribute,
                     constructPlain<KvRxDynamicCollectionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxMember, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxEnumTag, KvRxMember, constructPlain<KvRxEnumTag>)
KV_RX_DEFINE_MEMBERS(KvRxMemberQueryContext, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxFacetProvider, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxMemberOverrule, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxMethod, KvRxMember, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPropertyBase, KvRxMember, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxProperty, KvRxPropertyBase, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPropertyOverrule, KvRxMemberOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxPromotingQueryContext, KvRxMemberQueryContext, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxValueIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxCollectionProperty, KvRxPropertyBase, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxCollectionPropertyOverrule, KvRxMemberOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxIndexedProperty, KvRxCollectionProperty, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxDictionaryProperty, KvRxCollectionProperty, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxCategory, KvRxMember, constructPlain<KvRxCategory>)

namespace {

using RegistrationStep = void (*)();

constexpr RegistrationStep kRegistrationOrder[] = {
    &KvRxBoxedValue::registerClass,
    &KvRxBoxedValueOnStack::registerClass,
    &KvRxValueType::registerClass,
    &KvRxAttribute::registerClass,
    &KvRxResourceLoader::registerClass,
    &KvRxLocalizedNameAttribute::registerClass,
    &KvRxAlternateLocalizedNameAttribute::registerClass,
    &KvRxUiPlacementAttribute::registerClass,
    &KvRxLMVAttribute::registerClass,
    &KvRxDescriptionAttribute::registerClass,
    &KvRxRefersToAttribute::registerClass,
    &KvRxCOMAttribute::registerClass,
    &KvRxFilePathAttribute::registerClass,
    &KvRxFlagsAttribute::registerClass,
    &KvRxUnitTypeAttribute::registerClass,
    &KvRxUseDialogForReferredCollectionAttribute::registerClass,
    &KvRxUiCascadingContextMenuAttribute::registerClass,
    &KvRxCumulativeAttribute::registerClass,
    &KvRxAffinityAttribute::registerClass,
    &KvRxTypePromotionAttribute::registerClass,
    &KvRxUnionTypeAttribute::registerClass,
    &KvRxDefaultValueAttribute::registerClass,
    &KvRxHierarchyLevelAttribute::registerClass,
    &KvRxDisplayAsAttribute::registerClass,
    &KvRxDynamicAttribute::registerClass,
    &KvRxDynamicCollectionAttribute::registerClass,
    &KvRxMember::registerClass,
    &KvRxEnumTag::registerClass,
    &KvRxMemberQueryContext::registerClass,
    &KvRxFacetProvider::registerClass,
    &KvRxMemberOverrule::registerClass,
    &KvRxMethod::registerClass,
    &KvRxPropertyBase::registerClass,
    &KvRxProperty::registerClass,
    &KvRxPropertyOverrule::registerClass,
    &KvRxPromotingQueryContext::registerClass,
    &KvRxValueIterator::registerClass,
    &KvRxCollectionProperty::registerClass,
    &KvRxCollectionPropertyOverrule::registerClass,
    &KvRxIndexedProperty::registerClass,
    &KvRxDictionaryProperty::registerClass,
    &KvRxCategory::registerClass,
};

// The shutdown's own order rather than the reverse of registration. A child may go after its
// parent because a class object points to its parent without holding a reference to it.
constexpr RegistrationStep kUnregistrationOrder[] = {
    &KvRxCategory::unregisterClass,
    &KvRxBoxedValue::unregisterClass,
    &KvRxBoxedValueOnStack::unregisterClass,
    &KvRxResourceLoader::unregisterClass,
    &KvRxLocalizedNameAttribute::unregisterClass,
    &KvRxAlternateLocalizedNameAttribute::unregisterClass,
    &KvRxUiPlacementAttribute::unregisterClass,
    &KvRxLMVAttribute::unregisterClass,
    &KvRxDescriptionAttribute::unregisterClass,
    &KvRxRefersToAttribute::unregisterClass,
    &KvRxCOMAttribute::unregisterClass,
    &KvRxFilePathAttribute::unregisterClass,
    &KvRxFlagsAttribute::unregisterClass,
    &KvRxUnitTypeAttribute::unregisterClass,
    &KvRxUseDialogForReferredCollectionAttribute::unregisterClass,
    &KvRxUiCascadingContextMenuAttribute::unregisterClass,
    &KvRxCumulativeAttribute::unregisterClass,
    &KvRxAffinityAttribute::unregisterClass,
    &KvRxUnionTypeAttribute::unregisterClass,
    &KvRxTypePromotionAttribute::unregisterClass,
    &KvRxDefaultValueAttribute::unregisterClass,
    &KvRxHierarchyLevelAttribute::unregisterClass,
    &KvRxDisplayAsAttribute::unregisterClass,
    &KvRxDynamicAttribute::unregisterClass,
    &KvRxDynamicCollectionAttribute::unregisterClass,
    &KvRxValueType::unregisterClass,
    &KvRxAttribute::unregisterClass,
    &KvRxMember::unregisterClass,
    &KvRxEnumTag::unregisterClass,
    &KvRxMemberQueryContext::unregisterClass,
    &KvRxFacetProvider::unregisterClass,
    &KvRxMemberOverrule::unregisterClass,
    &KvRxMethod::unregisterClass,
    &KvRxPropertyBase::unregisterClass,
    &KvRxProperty::unregisterClass,
    &KvRxPropertyOverrule::unregisterClass,
    &KvRxPromotingQueryContext::unregisterClass,
    &KvRxValueIterator::unregisterClass,
    &KvRxCollectionProperty::unregisterClass,
    &KvRxCollectionPropertyOverrule::unregisterClass,
    &KvRxIndexedProperty::unregisterClass,
    &KvRxDictionaryProperty::unregisterClass,
};

}  // namespace

void kvrxInitPropertySystem() {
  for (RegistrationStep step : kRegistrationOrder)
    step();
}

void kvrxUninitPropertySystem() {
  for (RegistrationStep step : kUnregistrationOrder)
    step();
}
