#ifndef KV_GI_CLIP_CLASSES_H
#define KV_GI_CLIP_CLASSES_H

// Gives every creatable class of the clipping, hidden-line and selection nodes its
// pseudo-constructor. The class objects are made afresh by each load of the graphics module, so
// the module calls this after registering them; classes not registered are skipped.
void kvgiInstallClipClasses();

#endif  // KV_GI_CLIP_CLASSES_H
