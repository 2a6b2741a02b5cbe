// The state behind the block indexes, shared by the index classes of this folder only.
#ifndef KV_DB_INDEX_IMPL_H
#define KV_DB_INDEX_IMPL_H

#include <cstdint>
#include <vector>

#include "KvDbDate.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvString.h"

class KvDbIndexImpl : public KvDbObjectImpl {
 public:
  // When the index was last brought up to date; the empty date when made.
  KvDbDate lastUpdated;
};

struct KvDbLayerIndexEntry {
  KvString layerName;
  int32_t entityCount = 0;
  KvDbObjectId idBuffer;  // hard-owned by the index
};

class KvDbLayerIndexImpl : public KvDbIndexImpl {
 public:
  // The id buffer of the first entry whose name equals the layer's without regard to case; the
  // null id when none does.
  KvDbObjectId idBufferFor(const KvString& layerName) const;

  std::vector<KvDbLayerIndexEntry> layerEntries;
};

class KvDbSpatialIndexImpl : public KvDbIndexImpl {
 public:
  // Kept as the file gave them, never interpreted.
  double indexReals[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> indexBytes;
  std::vector<KvDbObjectId> indexedEntities;
};

#endif  // KV_DB_INDEX_IMPL_H
