// Per-viewport layer overrides: where they live and how one viewport's block is found and
// removed. Each kind of override is one xrecord of the layer's extension dictionary holding one
// block per overridden viewport:
//   102 "{<tag>", 335 <viewport handle>, <value item>, 102 "}"
// Colour and transparency values are read as the raw 32 bits of the item, linetype and plot
// style as references into the layer's database, lineweight as the item's integer.
#ifndef KV_DB_LAYER_VIEWPORT_OVERRIDES_H
#define KV_DB_LAYER_VIEWPORT_OVERRIDES_H

#include <optional>

#include "KvDbObjectId.h"
#include "KvDbXrecordIteratorEx.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbLayerTableRecord;
class KvDbXrecord;

enum class KvDbLayerOverrideKind { kColor, kLinetype, kLineweight, kPlotStyle, kTransparency };

struct KvDbLayerOverrideEntry {
  KvDbLayerOverrideKind kind;
  const char16_t* key;  // of the xrecord in the layer's extension dictionary
  const char16_t* tag;  // the text of the 102 item that opens each block
};

// The five kinds in the order every lookup walks them.
inline constexpr KvDbLayerOverrideEntry kvdbLayerOverrideKinds[] = {
    {KvDbLayerOverrideKind::kColor, u"ADSK_XREC_LAYER_COLOR_OVR", u"{ADSK_LYR_COLOR_OVERRIDE"},
    {KvDbLayerOverrideKind::kLinetype, u"ADSK_XREC_LAYER_LINETYPE_OVR",
     u"{ADSK_LYR_LINETYPE_OVERRIDE"},
    {KvDbLayerOverrideKind::kLineweight, u"ADSK_XREC_LAYER_LINEWT_OVR",
     u"{ADSK_LYR_LINEWT_OVERRIDE"},
    {KvDbLayerOverrideKind::kPlotStyle, u"ADSK_XREC_LAYER_PLOTSTYLE_OVR",
     u"{ADSK_LYR_PLOTSTYLE_OVERRIDE"},
    {KvDbLayerOverrideKind::kTransparency, u"ADSK_XREC_LAYER_ALPHA_OVR",
     u"{ADSK_LYR_ALPHA_OVERRIDE"},
};

const KvDbLayerOverrideEntry& kvdbLayerOverrideEntry(KvDbLayerOverrideKind kind);

// The xrecord under the key of the layer's extension dictionary, open for read; null without
// dictionary or entry, or for an entry of another class. A dictionary id that opens something
// other than a dictionary raises eNotThatKindOfClass. The layer must be open.
KvSmartPtr<KvDbXrecord> kvdbLayerOverrideXrecord(const KvDbLayerTableRecord* layer,
                                                 const KvString& key);
// A cursor on the first item of that xrecord; none when it is missing or empty.
std::optional<KvDbXrecordIteratorEx> kvdbLayerOverrideIterator(const KvDbLayerTableRecord* layer,
                                                               const KvString& key);
// Moves the cursor to the value item of the first block of the viewport whose opening tag is
// the given one; at the end when there is none. False at the end.
bool kvdbSeekLayerOverride(KvDbXrecordIteratorEx& items, KvDbObjectId viewportId,
                           const KvString& tag);
// A cursor on the value item of the viewport's block of that kind; none for the null id.
std::optional<KvDbXrecordIteratorEx> kvdbFindLayerOverride(const KvDbLayerTableRecord* layer,
                                                           KvDbObjectId viewportId,
                                                           const KvString& key,
                                                           const KvString& tag);
// Removes the viewport's first block of that kind; an xrecord that held nothing else is erased.
// A block that is not closed by 102 "}" before the next 102 item stays as it is. True when a
// block went. The layer must be open for write when the xrecord keeps other blocks.
bool kvdbRemoveLayerOverride(KvDbLayerTableRecord* layer, KvDbObjectId viewportId,
                             const KvString& key, const KvString& tag);

#endif  // KV_DB_LAYER_VIEWPORT_OVERRIDES_H
