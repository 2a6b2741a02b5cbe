// The pseudo-constructors of the complex linetype classes built in this library.
#ifndef KV_GI_DG_LINETYPE_CLASSES_H
#define KV_GI_DG_LINETYPE_CLASSES_H

// Installs the constructor of KvGiDgLinetyper on its class object, which the graphics interface
// module registers without it. A class not registered yet is passed over.
void kvgiInstallDgLinetypeClasses();

#endif  // KV_GI_DG_LINETYPE_CLASSES_H
