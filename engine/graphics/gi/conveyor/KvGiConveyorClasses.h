// The pseudo-constructors of the conveyor nodes built in this library.
#ifndef KV_GI_CONVEYOR_CLASSES_H
#define KV_GI_CONVEYOR_CLASSES_H

#include "KvGiClassInstall.h"

// Installs the pseudo-constructors of KvGiXform, KvGiTranslationXform, KvGiExtAccum,
// KvGiConveyorEmbranchment and KvGiLinetypeRedir on their class objects, which the graphics
// interface module registers without them. Classes not registered yet are passed over; call it again after the module loads.
// A class that can already make instances keeps its constructor.
void kvgiInstallConveyorClasses();

#endif  // KV_GI_CONVEYOR_CLASSES_H
