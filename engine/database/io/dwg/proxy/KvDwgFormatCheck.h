// The rules of the DWG format that the loaders' format check (KvDbHostAppServices::checksDwgFormat)
// holds the parts of a record to, beyond what reading them needs: a reader that trusts a size or
// a count must never be led past the bytes it describes. Each answer is the first rule the part
// breaks, in words for the error that names the object, or empty when it keeps them all.
#ifndef KV_DWG_FORMAT_CHECK_H
#define KV_DWG_FORMAT_CHECK_H

#include <cstddef>
#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvString.h"

class KvDbDatabase;
class KvProxyStuff;

// A proxy graphics stream stored in a record of a file of the version: its header's length is
// the stream's, its count of records is the number of records that fill it exactly, every record
// frame fits what is left, a record of fixed size has that size and one with a count holds the
// bytes the count describes, and the version holds the record's type.
KvString kvdbProxyGraphicsBreach(const uint8_t* bytes, size_t size, KvDb::DwgVersion version);

// A proxy whose data holds DXF items (the proxy record said so, or the file is of Release 14 or
// older, whose readers take every proxy's data for items): the items end with group code 0
// within the data's last byte, every value lies inside the data, and the ids they name are the
// proxy's references, one id item for each.
KvString kvdbProxyItemsBreach(KvDbDatabase* database, KvProxyStuff& proxy);

#endif  // KV_DWG_FORMAT_CHECK_H
