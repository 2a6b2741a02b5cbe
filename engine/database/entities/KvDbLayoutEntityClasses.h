// The entity classes that layouts hold: the paper-space viewport with its view-data protocol
// extension, and the OLE frames. The entities module registers them, in this order, after its
// other classes; a runtime that stands something else in for the entities module registers
// them through this list.
#ifndef KV_DB_LAYOUT_ENTITY_CLASSES_H
#define KV_DB_LAYOUT_ENTITY_CLASSES_H

#include <span>

#include "KvRxModuleSteps.h"

std::span<const KvRxClassRegistration> kvdbLayoutEntityClasses();

#endif  // KV_DB_LAYOUT_ENTITY_CLASSES_H
