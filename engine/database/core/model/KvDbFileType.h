// The file types of a save: the fileType of writeDrawing and KvDbDatabase::saveToStream, and the
// format that the conversions a save runs before the file is written (the objects' downgrade
// and round-trip steps) are told.
#ifndef KV_DB_FILE_TYPE_H
#define KV_DB_FILE_TYPE_H

#include <cstdint>

enum KvDbFileType : int32_t { kFileTypeDwg = 0, kFileTypeAsciiDxf = 1, kFileTypeBinaryDxf = 2 };

#endif  // KV_DB_FILE_TYPE_H
