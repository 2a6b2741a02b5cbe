#ifndef KV_BLOB_H
#define KV_BLOB_H

#include "KvMemoryStream.h"

// A memory stream that lives inside the object that embeds it as a base: counting references
// does nothing, and the stream's pages go with its owner. Empty at construction; the page size
// may be set until the first byte is written.
class KvBlob : public KvStaticRxObject<KvMemoryStreamImpl<KvMemoryStream>> {
 public:
  KvBlob() = default;
  KvBlob(const KvBlob&) = delete;
  KvBlob& operator=(const KvBlob&) = delete;
};

#endif  // KV_BLOB_H
