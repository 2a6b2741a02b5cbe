#ifndef KV_GS_TRAITS_CLASSES_H
#define KV_GS_TRAITS_CLASSES_H

#include <span>

#include "KvRxClass.h"

// Registers the classes of the traits holders, in the order the graphics-system module's load
// gives them (light, background, viewport and visual-style traits, then render environment and
// render settings), each under its graphics-interface interface, which must be registered. A
// failure part way (a class already registered raises eExtendedError) unregisters what this call
// registered before the error goes on, so a failed load leaves nothing behind.
void kvgsRegisterTraitsClasses();
// Unregisters them in the reverse order; classes that are not registered are passed over.
void kvgsUnregisterTraitsClasses();

// The classes in registration order, as their class getters.
using KvGsClassGetter = KvRxClass* (*)();
std::span<const KvGsClassGetter> kvgsTraitsClassesInOrder();

#endif  // KV_GS_TRAITS_CLASSES_H
