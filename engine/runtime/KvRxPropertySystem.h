#ifndef KV_RX_PROPERTY_SYSTEM_H
#define KV_RX_PROPERTY_SYSTEM_H

#include "KvRxAttribute.h"
#include "KvRxMember.h"
#include "KvRxValue.h"

// Registers the runtime classes of the property system (boxed values and value types, attributes,
// members and their query contexts), parents first; the last step of the runtime start-up. Raises
// eExtendedError at the first class already registered: the classes before it stay registered
// and the rest are not registered.
void kvrxInitPropertySystem();
// Releases the shared empty value and the built-in value types, then unregisters the classes;
// the first step of the runtime shutdown once the modules are unloaded.
// Raises eNotInitializedYet at the first class that is not registered: the classes unregistered
// before it stay unregistered and the rest stay registered.
void kvrxUninitPropertySystem();

#endif  // KV_RX_PROPERTY_SYSTEM_H
