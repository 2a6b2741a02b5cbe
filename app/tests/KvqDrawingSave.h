#ifndef KVQ_DRAWING_SAVE_H
#define KVQ_DRAWING_SAVE_H
// A drawing written to a file on disk as the converter writes one, for the tests that make a
// fixture with the engine and hand it to the program or the independent reader, and the live
// entities of model space of a drawing read back.

#include <cstdint>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDbBlockTableRecord.h"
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

// Model space's live entities in their order, bounded by the drawing's objects.
inline std::vector<KvDbObjectId> modelSpaceEntityIds(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> ids;
  const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      drawing->modelSpaceBlockId().openOrThrow().get());
  const uint64_t bound = uint64_t(drawing->handleTreeCount()) + 1;
  KvDbObjectId id = space->nextEntityId(KvDbObjectId());
  for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = space->nextEntityId(id))
    if (!id.objectErased()) ids.push_back(id);
  return ids;
}

#endif  // KVQ_DRAWING_SAVE_H
