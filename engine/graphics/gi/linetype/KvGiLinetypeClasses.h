// The pseudo-constructors of the linetype classes built in this library.
#ifndef KV_GI_LINETYPE_CLASSES_H
#define KV_GI_LINETYPE_CLASSES_H

// Installs the constructors of KvGiLinetypeApplier and KvGiLinetyper on their class objects,
// which the graphics interface module registers without them. Classes not registered yet are
// passed over.
void kvgiInstallLinetypeClasses();

#endif  // KV_GI_LINETYPE_CLASSES_H
