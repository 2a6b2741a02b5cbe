// File-format facts of the multileader shared by its record filing and its version conversion.
#ifndef KV_DB_MLEADER_FORMAT_H
#define KV_DB_MLEADER_FORMAT_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvString.h"

namespace KvDbMLeaderFormat {

inline constexpr KvChar kSubclassName[] = u"AcDbMLeader";
// The record format that Release 2010 and later files write first (DWG int16, DXF 270).
inline constexpr int16_t kFormatVersion = 2;
// Files up to this version (R2007) lack the format version, the attachment direction, the top
// and bottom attachments and the per-line properties, and carry the legacy arrowhead list.
inline constexpr KvDb::DwgVersion kLastWithoutAttachments = KvDb::kDwgAC1021;
// Files up to this version (R2010) lack the leader-extended-to-text flag.
inline constexpr KvDb::DwgVersion kLastWithoutExtendedLeader = KvDb::kDwgAC1024;

// Release 13 and older files have no multileader.
inline constexpr int32_t kLastRelease13Version = 19;

// DXF markers of the context block, its leader roots and their lines.
inline constexpr KvChar kContextOpen[] = u"CONTEXT_DATA{";
inline constexpr KvChar kLeaderOpen[] = u"LEADER{";
inline constexpr KvChar kLeaderLineOpen[] = u"LEADER_LINE{";
inline constexpr KvChar kClose[] = u"}";
inline constexpr int32_t kContextOpenCode = 300;
inline constexpr int32_t kContextCloseCode = 301;
inline constexpr int32_t kLeaderOpenCode = 302;
inline constexpr int32_t kLeaderCloseCode = 303;
inline constexpr int32_t kLeaderLineOpenCode = 304;
inline constexpr int32_t kLeaderLineCloseCode = 305;

// Sixteen doubles, row by row.
inline constexpr int32_t kTransformValues = 16;
// The recognised groups of a DXF block content: normal, location, scale, rotation, colour, the
// block record and sixteen transform values.
inline constexpr int32_t kBlockContentGroups = 22;
// Larger background scale factors read from DXF are taken as unset.
inline constexpr double kLargestFloat = 3.4028235e38;

inline constexpr KvChar kVersionStampApplication[] = u"ACAD_MLEADERVER";

// The round-trip record of the extension dictionary and its sections.
inline constexpr KvChar kRoundTripRecord[] = u"ACAD_XREC_ROUNDTRIP";
inline constexpr KvChar kRoundTrip2012Section[] = u"ACAD_ROUNDTRIP_2012_MLEADER";
inline constexpr KvChar kRoundTripContextSection[] = u"ROUNDTRIP_MLCONTEXT";
inline constexpr KvChar kRoundTripLinePrefix[] = u"Leaderline";
inline constexpr int32_t kRoundTripLinePrefixLength = 10;
inline constexpr KvChar kRoundTrip2010Section[] = u"ACAD_ROUNDTRIP_2010_MLEADER";
// The value of the top and bottom attachments that is never written to a round-trip section.
inline constexpr int16_t kDefaultVerticalAttachment = 9;
// The attachment of a vertically attached text that the save-side rewrite turns horizontal.
inline constexpr int16_t kCentreAttachment = 10;

}  // namespace KvDbMLeaderFormat

#endif  // KV_DB_MLEADER_FORMAT_H
