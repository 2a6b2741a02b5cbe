#ifndef KV_GI_MATERIAL_CLASSES_H
#define KV_GI_MATERIAL_CLASSES_H

// Gives the creatable material classes their pseudo-constructors on the class objects the
// graphics module registered; classes not registered are skipped.
void kvgiInstallMaterialClasses();

#endif  // KV_GI_MATERIAL_CLASSES_H
