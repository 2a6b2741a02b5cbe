// What binds a device to a layout besides its helper: the device's palette and background for
// the layout, and the pixel widths of the standard lineweights on screen.
#ifndef KV_DB_LAYOUT_VIEWS_H
#define KV_DB_LAYOUT_VIEWS_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"

class KvGiContext;
class KvGsDevice;

// The palette and background of the device for a paper or model layout (null id: TILEMODE of
// the context's database decides). A colour whose top byte is 0 asks for the default: white on
// paper, black on model; otherwise its low 24 bits (red in the low byte) are the background.
// Entry 0 of the palette given to the device is the background; the context keeps it, and the
// device's own background is grey (173, 174, 173) for paper. Answers the device's background
// setter. The context must be a KvGiContextForDbDatabase; null arguments raise
// eNullObjectPointer.
bool kvdbSetupLayoutPalette(KvGsDevice* device, KvGiContext* context, KvDbObjectId layoutId,
                            uint32_t background);

// The 24 pixel widths of the standard lineweights, ascending, at the display scale: the low
// byte of scale times each lineweight's base width, rounded half up.
void kvdbBuildLineweightPixelTable(KvArray<uint8_t>& table, double scale);

#endif  // KV_DB_LAYOUT_VIEWS_H
