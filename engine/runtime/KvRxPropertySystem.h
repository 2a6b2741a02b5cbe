#pragma once

#include "KvRxClass.h"
#include "KvRxObject.h"

// The runtime classes of the property system: boxed values and value types, attributes, members
// and their query contexts. Parents come before their children.

class KvRxBoxedValue : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxBoxedValue)
};

class KvRxBoxedValueOnStack : public KvRxBoxedValue {
  KV_RX_DECLARE_MEMBERS(KvRxBoxedValueOnStack)
};

class KvRxValueType : public KvRxClass {
  KV_RX_DECLARE_MEMBERS(KvRxValueType)
};

class KvRxAttribute : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxAttribute)
};

class KvRxResourceLoader : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxResourceLoader)
};

class KvRxLocalizedNameAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxLocalizedNameAttribute)
};

class KvRxAlternateLocalizedNameAttribute : public KvRxLocalizedNameAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxAlternateLocalizedNameAttribute)
};

class KvRxUiPlacementAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxUiPlacementAttribute)
};

class KvRxLMVAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxLMVAttribute)
};

class KvRxDescriptionAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDescriptionAttribute)
};

class KvRxRefersToAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxRefersToAttribute)
};

class KvRxCOMAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxCOMAttribute)
};

class KvRxFilePathAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxFilePathAttribute)
};

class KvRxFlagsAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxFlagsAttribute)
};

class KvRxUnitTypeAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxUnitTypeAttribute)
};

class KvRxUseDialogForReferredCollectionAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxUseDialogForReferredCollectionAttribute)
};

class KvRxUiCascadingContextMenuAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxUiCascadingContextMenuAttribute)
};

class KvRxCumulativeAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxCumulativeAttribute)
};

class KvRxAffinityAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxAffinityAttribute)
};

class KvRxTypePromotionAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxTypePromotionAttribute)
};

class KvRxUnionTypeAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxUnionTypeAttribute)
};

class KvRxDefaultValueAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDefaultValueAttribute)
};

class KvRxHierarchyLevelAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxHierarchyLevelAttribute)
};

class KvRxDisplayAsAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDisplayAsAttribute)
};

class KvRxDynamicAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDynamicAttribute)
};

class KvRxDynamicCollectionAttribute : public KvRxAttribute {
  KV_RX_DECLARE_MEMBERS(KvRxDynamicCollectionAttribute)
};

class KvRxMember : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxMember)
};

class KvRxEnumTag : public KvRxMember {
  KV_RX_DECLARE_MEMBERS(KvRxEnumTag)
};

class KvRxMemberQueryContext : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxMemberQueryContext)
};

class KvRxFacetProvider : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxFacetProvider)
};

class KvRxMemberOverrule : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxMemberOverrule)
};

class KvRxMethod : public KvRxMember {
  KV_RX_DECLARE_MEMBERS(KvRxMethod)
};

class KvRxPropertyBase : public KvRxMember {
  KV_RX_DECLARE_MEMBERS(KvRxPropertyBase)
};

class KvRxProperty : public KvRxPropertyBase {
  KV_RX_DECLARE_MEMBERS(KvRxProperty)
};

class KvRxPropertyOverrule : public KvRxMemberOverrule {
  KV_RX_DECLARE_MEMBERS(KvRxPropertyOverrule)
};

class KvRxPromotingQueryContext : public KvRxMemberQueryContext {
  KV_RX_DECLARE_MEMBERS(KvRxPromotingQueryContext)
};

class KvRxValueIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxValueIterator)
};

class KvRxCollectionProperty : public KvRxPropertyBase {
  KV_RX_DECLARE_MEMBERS(KvRxCollectionProperty)
};

class KvRxCollectionPropertyOverrule : public KvRxMemberOverrule {
  KV_RX_DECLARE_MEMBERS(KvRxCollectionPropertyOverrule)
};

class KvRxIndexedProperty : public KvRxCollectionProperty {
  KV_RX_DECLARE_MEMBERS(KvRxIndexedProperty)
};

class KvRxDictionaryProperty : public KvRxCollectionProperty {
  KV_RX_DECLARE_MEMBERS(KvRxDictionaryProperty)
};

class KvRxCategory : public KvRxMember {
  KV_RX_DECLARE_MEMBERS(KvRxCategory)
};

// Registers every class above, parents first; the last step of the runtime start-up. Raises
// eExtendedError at the first class already registered: the classes before it stay registered
// and the rest are not registered.
void kvrxInitPropertySystem();
// Unregisters the classes; the first step of the runtime shutdown once the modules are unloaded.
// Raises eNotInitializedYet at the first class that is not registered: the classes unregistered
// before it stay unregistered and the rest stay registered.
void kvrxUninitPropertySystem();
