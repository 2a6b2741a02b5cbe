#ifndef KV_GS_TRAITS_CLASSES_H
#define KV_GS_TRAITS_CLASSES_H

#include <span>

#include "KvRxClass.h"

// The graphics-system module registers the traits holders in two groups of its load: the view
// group (light, background, viewport and visual-style traits) after its view classes, and the
// render group (render environment and render settings traits) after its culling volumes.
enum class KvGsTraitsClassGroup { kAll, kView, kRender };

// Registers the classes of the traits holders of the group (all of them by default) in the order
// the graphics-system module's load gives them, each under its graphics-interface interface,
// which must be registered. A failure part way (a class already registered raises
// eExtendedError) unregisters what this call registered before the error goes on, so a failed
// load leaves nothing behind.
void kvgsRegisterTraitsClasses(KvGsTraitsClassGroup group = KvGsTraitsClassGroup::kAll);
// Unregisters them in the reverse order; classes that are not registered are passed over.
void kvgsUnregisterTraitsClasses(KvGsTraitsClassGroup group = KvGsTraitsClassGroup::kAll);

// The classes in registration order, as their class getters.
using KvGsClassGetter = KvRxClass* (*)();
std::span<const KvGsClassGetter> kvgsTraitsClassesInOrder();

#endif  // KV_GS_TRAITS_CLASSES_H
