// The preview a save writes: drawn anew on the host's bitmap device when the host has one, else
// the images the drawing was read with, converted to the form the target file keeps when the
// raster services can convert them.
#ifndef KV_DB_PREPARE_PREVIEW_H
#define KV_DB_PREPARE_PREVIEW_H

#include <cstdint>

#include "KvDbDwgVersion.h"

class KvDbDatabase;
class KvDbPreviewImage;

// The database's preview holder. Unless the database keeps the preview it holds, the active
// layout is drawn as an 8-bit bitmap on the host's bitmap device (the PNG form, now stale, is
// dropped and the header block becomes 80 zero bytes). Without a device the holder is returned
// as it is: the images read with the drawing are the only preview there is.
KvDbPreviewImage& kvdbPreparePreview(KvDbDatabase* database);

// kvdbPreparePreview, then the images converted for the target: a PNG for DWG of 2013 and later
// (file type 0, version 31 and above), a bitmap for every other target.
KvDbPreviewImage& kvdbPrepareThumbnailForSave(KvDbDatabase* database, int32_t fileType,
                                              KvDb::DwgVersion version);

// For a save that draws no preview: the images the drawing was read with, converted for the
// target as above, since they are the drawing's own and a conversion must not lose them. Null
// when there are none, or when the target has no place for them (DWG of Release 12 and older,
// DXF before 2000), which the host is told in a warning.
KvDbPreviewImage* kvdbReadPreviewForSave(KvDbDatabase* database, int32_t fileType,
                                         KvDb::DwgVersion version);

#endif  // KV_DB_PREPARE_PREVIEW_H
