#pragma once

#include "KvRxClass.h"
#include "KvRxObject.h"

// The runtime classes of the property system: boxed values and value types, attributes, members
// and their query contexts. Parents come before their children.

KV_RX_DECLARE_INTERFACE(KvRxBoxedValue, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxBoxedValueOnStack, KvRxBoxedValue)

KV_RX_DECLARE_INTERFACE(KvRxValueType, KvRxClass)

KV_RX_DECLARE_INTERFACE(KvRxAttribute, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxResourceLoader, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxLocalizedNameAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxAlternateLocalizedNameAttribute, KvRxLocalizedNameAttribute)

KV_RX_DECLARE_INTERFACE(KvRxUiPlacementAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxLMVAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxDescriptionAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxRefersToAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxCOMAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxFilePathAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxFlagsAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxUnitTypeAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxUseDialogForReferredCollectionAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxUiCascadingContextMenuAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxCumulativeAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxAffinityAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxTypePromotionAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxUnionTypeAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxDefaultValueAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxHierarchyLevelAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxDisplayAsAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxDynamicAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxDynamicCollectionAttribute, KvRxAttribute)

KV_RX_DECLARE_INTERFACE(KvRxMember, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxEnumTag, KvRxMember)

KV_RX_DECLARE_INTERFACE(KvRxMemberQueryContext, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxFacetProvider, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxMemberOverrule, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxMethod, KvRxMember)

KV_RX_DECLARE_INTERFACE(KvRxPropertyBase, KvRxMember)

KV_RX_DECLARE_INTERFACE(KvRxProperty, KvRxPropertyBase)

KV_RX_DECLARE_INTERFACE(KvRxPropertyOverrule, KvRxMemberOverrule)

KV_RX_DECLARE_INTERFACE(KvRxPromotingQueryContext, KvRxMemberQueryContext)

KV_RX_DECLARE_INTERFACE(KvRxValueIterator, KvRxObject)

KV_RX_DECLARE_INTERFACE(KvRxCollectionProperty, KvRxPropertyBase)

KV_RX_DECLARE_INTERFACE(KvRxCollectionPropertyOverrule, KvRxMemberOverrule)

KV_RX_DECLARE_INTERFACE(KvRxIndexedProperty, KvRxCollectionProperty)

KV_RX_DECLARE_INTERFACE(KvRxDictionaryProperty, KvRxCollectionProperty)

KV_RX_DECLARE_INTERFACE(KvRxCategory, KvRxMember)

// Registers every class above, parents first; the last step of the runtime start-up. Raises
// eExtendedError at the first class already registered: the classes before it stay registered
// and the rest are not registered.
void kvrxInitPropertySystem();
// Unregisters the classes; the first step of the runtime shutdown once the modules are unloaded.
// Raises eNotInitializedYet at the first class that is not registered: the classes unregistered
// before it stay unregistered and the rest stay registered.
void kvrxUninitPropertySystem();
