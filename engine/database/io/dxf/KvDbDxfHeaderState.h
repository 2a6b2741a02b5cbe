// What the DXF loader keeps from the HEADER section until the end of the load.
#ifndef KV_DB_DXF_HEADER_STATE_H
#define KV_DB_DXF_HEADER_STATE_H

#include <array>
#include <cstdint>

#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfHeaderTable.h"
#include "KvDbHandle.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvString.h"

struct KvDbDxfHeaderState {
  // The pre-scan's results (the defaults stand for a file without a HEADER section).
  KvDb::DwgVersion version = KvDb::DwgVersion(16);
  KvDbHandle handseed;
  int64_t headerPosition = 0;
  int64_t headerLine = 0;

  // Record names as read (no trimming, no case change), by variable; empty when absent. They
  // name records of sections that come after the header.
  std::array<KvString, size_t(KvDbDxfHeaderVar::kCount)> pendingNames;
  KvString& pendingName(KvDbDxfHeaderVar v) { return pendingNames[size_t(v)]; }
  const KvString& pendingName(KvDbDxfHeaderVar v) const { return pendingNames[size_t(v)]; }

  // The active viewport of files that carry its values in the header (Release 12 and older
  // writers), built at the end of the load when the file brings no "*Active" record. The six
  // values every such viewport takes are cleared when the header is read; the others are used
  // only when read.
  double viewSize = 0;
  int16_t snapMode = 0;
  double snapAngle = 0;
  int16_t snapStyle = 0;
  int16_t gridMode = 0;
  int16_t fastZoom = 0;
  bool viewCenterRead = false, viewDirectionRead = false, snapBaseRead = false,
       snapUnitRead = false, gridUnitRead = false, snapIsoPairRead = false, viewSizeRead = false;
  KvGePoint2d viewCenter;
  KvGePoint3d viewDirection{0, 0, 1};
  KvGePoint2d snapBase;
  KvGePoint2d snapUnit;
  KvGePoint2d gridUnit;
  int16_t snapIsoPair = 0;

  // The drawing properties being read, fetched with the first of their variables and stored in
  // the database when the section ends; the tag that the next "$CUSTOMPROPERTY" files under.
  KvDbDatabaseSummaryInfoPtr summaryInfo;
  KvString customPropertyTag;

  // The properties the section is filling, fetched from the database with the first of them.
  KvDbDatabaseSummaryInfo& summaryBeingRead(KvDbDatabase& db) {
    if (!summaryInfo) summaryInfo = kvdbSummaryInfoOf(&db);
    return *summaryInfo;
  }
};

#endif  // KV_DB_DXF_HEADER_STATE_H
