#include "KvRxPropertySystem.h"

KV_RX_DEFINE_MEMBERS(KvRxBoxedValue, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxBoxedValueOnStack, KvRxBoxedValue, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxValueType, KvRxClass, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxAttribute, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxResourceLoader, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxLocalizedNameAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxLocalizedNameAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxAlternateLocalizedNameAttribute, KvRxLocalizedNameAttribute,
                     kvrxConstructPlain<KvRxAlternateLocalizedNameAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUiPlacementAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxUiPlacementAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxLMVAttribute, KvRxAttribute, kvrxConstructPlain<KvRxLMVAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDescriptionAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxDescriptionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxRefersToAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxRefersToAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxCOMAttribute, KvRxAttribute, kvrxConstructPlain<KvRxCOMAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxFilePathAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxFilePathAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxFlagsAttribute, KvRxAttribute, kvrxConstructPlain<KvRxFlagsAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUnitTypeAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxUnitTypeAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUseDialogForReferredCollectionAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxUseDialogForReferredCollectionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUiCascadingContextMenuAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxUiCascadingContextMenuAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxCumulativeAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxCumulativeAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxAffinityAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxAffinityAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxTypePromotionAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxTypePromotionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxUnionTypeAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxUnionTypeAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDefaultValueAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxDefaultValueAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxHierarchyLevelAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxHierarchyLevelAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDisplayAsAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxDisplayAsAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDynamicAttribute, KvRxAttribute, kvrxConstructPlain<KvRxDynamicAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxDynamicCollectionAttribute, KvRxAttribute,
                     kvrxConstructPlain<KvRxDynamicCollectionAttribute>)
KV_RX_DEFINE_MEMBERS(KvRxMember, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRxEnumTag, KvRxMember, kvrxConstructPlain<KvRxEnumTag>)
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
KV_RX_DEFINE_MEMBERS(KvRxCategory, KvRxMember, kvrxConstructPlain<KvRxCategory>)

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
  kvrxReleaseValueTypes();
  for (RegistrationStep step : kUnregistrationOrder)
    step();
}
