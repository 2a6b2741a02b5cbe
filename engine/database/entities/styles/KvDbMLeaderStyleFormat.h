// File-format facts of the multileader style shared by its record filing and its version
// conversion.
#ifndef KV_DB_MLEADER_STYLE_FORMAT_H
#define KV_DB_MLEADER_STYLE_FORMAT_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvString.h"

namespace KvDbMLeaderStyleFormat {

inline constexpr KvChar kSubclassName[] = u"AcDbMLeaderStyle";
// The record format that Release 2010 and later files write first (DWG int16, DXF 179).
inline constexpr int16_t kFormatVersion = 2;
// Files up to this version lack the attachment direction and the top and bottom attachments;
// the ones written for R2000 to this version are stamped with "ACAD_MLEADERVER".
inline constexpr KvDb::DwgVersion kLastStampedVersion = KvDb::kDwgAC1021;
// Version 27 files of later maintenance releases carry the text angle type and align-left flag.
inline constexpr int32_t kLastShortMaintenance = 21;
// Files up to this version lack the leader-extended-to-text flag.
inline constexpr KvDb::DwgVersion kLastWithoutExtendedLeader = KvDb::kDwgAC1024;

inline constexpr KvChar kVersionStampApplication[] = u"ACAD_MLEADERVER";
inline constexpr int16_t kVersionStampValue = 2;

// The round-trip record of the extension dictionary and its sections.
inline constexpr KvChar kRoundTripRecord[] = u"ACAD_XREC_ROUNDTRIP";
inline constexpr KvChar kRoundTrip2010Section[] = u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE";
inline constexpr KvChar kRoundTrip2012Section[] = u"ACAD_ROUNDTRIP_2012_MLEADER_STYLE";
// In the 2010 section, unlike the DXF record, 273 is the bottom and 274 the top attachment.
inline constexpr int32_t kRoundTripDirection = 272;
inline constexpr int32_t kRoundTripBottom = 273;
inline constexpr int32_t kRoundTripTop = 274;
inline constexpr int32_t kRoundTripExtendedLeader = 298;

}  // namespace KvDbMLeaderStyleFormat

#endif  // KV_DB_MLEADER_STYLE_FORMAT_H
