// The properties every rasterising device of the bitmap-device module adds after its own:
// "EnableSoftwareHLR" and "PrecisionMode", booleans that switch the software hidden-line
// removal and the floating-point triangle filling of the rasterising device.
#ifndef KV_GS_BITMAP_DEVICE_PROPS_H
#define KV_GS_BITMAP_DEVICE_PROPS_H

#include "KvRxDictionary.h"

// Stores the two descriptors in the map, in that order. They read and write the rasterising
// device the dictionary face belongs to; another object raises NotThatKindOfClass.
void kvgsStoreRasterFlagProps(KvRxDictionary* map);

#endif  // KV_GS_BITMAP_DEVICE_PROPS_H
