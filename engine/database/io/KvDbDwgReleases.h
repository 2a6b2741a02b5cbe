// The DWG releases the I/O module reads and writes, one row each: the versions a row covers, the
// loader and the recovering loader that read them, and the writer of the row's version. A
// drawing's version (KvDb::DwgVersion) travels from the sniffing to the writer; this table is the
// one place that turns it into a class.
#ifndef KV_DB_DWG_RELEASES_H
#define KV_DB_DWG_RELEASES_H

#include "KvDbDwgVersion.h"

class KvRxClass;

// The runtime class of a controller while it is registered, else null: X::staticClass. The
// module creates every DWG loader and writer through the class this answers.
using KvDbControllerClass = KvRxClass* (*)();

struct KvDbDwgRelease {
  // The newest version of the release, the one its writer writes. The row reads the versions
  // above the previous row's up to this one; the last row reads every later one as well.
  KvDb::DwgVersion version;
  KvDbControllerClass loader;
  KvDbControllerClass recoveringLoader;
  KvDbControllerClass writer;

  KvDbControllerClass loaderFor(bool recover) const { return recover ? recoveringLoader : loader; }
};

// The row whose loaders read the version; null for a negative version and for kDwgUnknown,
// which no release wrote.
const KvDbDwgRelease* kvdbDwgReleaseReading(KvDb::DwgVersion version);
// The row whose writer writes the version; null for a version no DWG writer writes (below 16,
// 17, 18, 20, 22, 24, 26, 28, 30, 32, above 33).
const KvDbDwgRelease* kvdbDwgReleaseWriting(KvDb::DwgVersion version);
// The version text of a version a DWG writer writes (kvdbDwgVersionString: "AC1015"), or null
// for a version kvdbDwgReleaseWriting has no row for.
const char* kvdbDwgVersionText(KvDb::DwgVersion version);

#endif  // KV_DB_DWG_RELEASES_H
