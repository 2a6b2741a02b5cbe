// What a save to an older version changes without a replacement a reader would see, told to the
// host once per kind: the table record names it rewrote and, for Release 12, the paper-space
// layouts and the objects it has no room for.
#ifndef KV_DB_OLDER_VERSION_REPORT_H
#define KV_DB_OLDER_VERSION_REPORT_H

#include <cstdint>
#include <vector>

#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// The names of the records of every symbol table, taken before the tables convert their records
// for the target and compared with them afterwards. A name that changed beyond its case (cut,
// characters the old character set lacks replaced, made unique) is a rename; each table's
// renames are one warning with their count and the first few old and new names ("renamed for
// Release 12 DWG: 81 layer names, e.g. ..."). The space records' own Release 12 names are not
// renames, nor are records the conversion erased.
class KvDbRecordNameReport {
 public:
  void takeNames(KvDbDatabase* database);
  void reportRenames(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType) const;

 private:
  struct Named {
    KvDbObjectId id;
    KvString name;
    int32_t table = 0;
  };
  std::vector<Named> names_;
};

// Release 12 has one paper space, and so have Release 13 and 14 DXF files, whose save takes the
// layouts out: the blocks of the other paper-space layouts are not written. Those that hold
// entities are named in one warning with the layouts' names and their entities' count by class.
// Nothing is said for other targets. Run before the blocks are erased.
void kvdbReportOtherPaperSpaces(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType);

// Release 12 files hold entities and table records only: the other objects (extended records,
// groups, proxies, ...) are named in one warning with their count by class. Not counted: the
// dictionaries that hold them, the layouts, the dictionary variables, the clip filters (their
// references are exploded to what the clip leaves), the indexes, and the entries of the
// dictionaries of styles and scales, which every reader makes anew for a drawing. Nothing is said
// for other targets.
void kvdbReportObjectsLeftOut(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType);

#endif  // KV_DB_OLDER_VERSION_REPORT_H
