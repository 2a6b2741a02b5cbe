#ifndef KVQ_DRAWING_SAVE_H
#define KVQ_DRAWING_SAVE_H
// A drawing written to a file on disk as the converter writes one, for the tests that make a
// fixture with the engine and hand it to the program or the independent reader.

#include <string>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDbDatabase.h"
#include "KvRxObject.h"

inline void saveDrawingFile(KvDbDatabase* database, const std::string& path, int32_t fileType,
                            KvDb::DwgVersion version) {
  KvSmartPtr<KvWrFileBuf> out = KvRxObjectImpl<KvWrFileBuf>::createObject();
  out->open(wideOf(path), KvBaseFileBuf::kDenyNone, KvBaseFileBuf::kWrite,
            KvBaseFileBuf::kCreateAlways);
  database->saveToStream(out.get(), fileType, version, false, 16);
  out->close();
}

#endif  // KVQ_DRAWING_SAVE_H
