// The markers of the nested DXF records of table styles, cell style maps and table data, shared
// by their readers and writers. A block opens with a group 1 marker ending in "_BEGIN" and closes
// with a group 309 marker ending in "_END"; list elements are announced in group 300, 301 or 302.
// Markers are compared exactly, code unit by code unit.
#ifndef KV_TABLE_FORMAT_DXF_H
#define KV_TABLE_FORMAT_DXF_H

#include "KvString.h"

class KvDbDxfFiler;

namespace KvTableDxfMarkers {
inline constexpr const KvChar* kTableFormatBegin = u"TABLEFORMAT_BEGIN";
inline constexpr const KvChar* kTableFormatEnd = u"TABLEFORMAT_END";
inline constexpr const KvChar* kContentFormat = u"CONTENTFORMAT";
inline constexpr const KvChar* kContentFormatBegin = u"CONTENTFORMAT_BEGIN";
inline constexpr const KvChar* kContentFormatEnd = u"CONTENTFORMAT_END";
inline constexpr const KvChar* kMargin = u"MARGIN";
inline constexpr const KvChar* kCellMarginBegin = u"CELLMARGIN_BEGIN";
inline constexpr const KvChar* kCellMarginEnd = u"CELLMARGIN_END";
inline constexpr const KvChar* kGridFormat = u"GRIDFORMAT";
inline constexpr const KvChar* kGridFormatBegin = u"GRIDFORMAT_BEGIN";
inline constexpr const KvChar* kGridFormatEnd = u"GRIDFORMAT_END";
inline constexpr const KvChar* kCellStyle = u"CELLSTYLE";
inline constexpr const KvChar* kCellStyleBegin = u"CELLSTYLE_BEGIN";
inline constexpr const KvChar* kCellStyleEnd = u"CELLSTYLE_END";
}  // namespace KvTableDxfMarkers

// Reads the next item when it is group 1 and answers whether its value is the begin marker; any
// other group is pushed back, and nothing is read at the end of the subclass data.
bool kvdbEnterDxfBlock(KvDbDxfFiler& filer, const KvChar* beginMarker);

#endif  // KV_TABLE_FORMAT_DXF_H
