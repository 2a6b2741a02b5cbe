#include "KvDbIdArrayFiling.h"

#include <algorithm>
#include <unordered_set>

#include "KvDbDwgFiler.h"
#include "KvDbFiler.h"
#include "KvRaise.h"

namespace {

constexpr int32_t kChunk = 65535;

struct StubHash {
  size_t operator()(const KvDbObjectId& id) const noexcept {
    return std::hash<const void*>()(id.stub());
  }
};

enum class RefKind { kHard, kSoft };

void writeRef(KvDbDwgFiler& filer, const KvDbObjectId& id, RefKind kind) {
  if (kind == RefKind::kSoft)
    filer.writeSoftPointerRef(id);
  else
    filer.writeHardPointerRef(id);
}

void readRef(KvDbDwgFiler& filer, KvDbObjectId& id, RefKind kind) {
  if (kind == RefKind::kSoft)
    filer.readSoftPointerRef(id);
  else
    filer.readHardPointerRef(id);
}

void writeIdArray(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids, RefKind kind) {
  if (filer.filerKind() != KvDb::kFileFiler) {
    filer.writeInt32(ids.length());
    for (const KvDbObjectId& id : ids) writeRef(filer, id, kind);
    return;
  }
  // The count is known before the references are written: with the references in a handle
  // stream of their own the order makes no difference, and where they are inline it is the
  // order in which reading takes them.
  int32_t live = 0;
  for (const KvDbObjectId& id : ids)
    if (!id.isNull() && !id.objectErased()) ++live;
  filer.writeInt32(live);
  for (const KvDbObjectId& id : ids)
    if (!id.isNull() && !id.objectErased()) writeRef(filer, id, kind);
}

void readIdArray(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids, bool skipDuplicates,
                 RefKind kind) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  KvArray<KvDbObjectId> read;
  std::unordered_set<KvDbObjectId, StubHash> seen;
  for (int32_t done = 0; done < count;) {
    const int32_t chunkEnd = done + std::min(kChunk, count - done);
    read.reserve(std::min(chunkEnd, read.length() + kChunk));
    for (; done < chunkEnd; ++done) {
      KvDbObjectId id;
      readRef(filer, id, kind);
      if (file) {
        if (id.isNull()) continue;
        if (skipDuplicates && !seen.insert(id).second) continue;
      }
      read.pushBack(id);
    }
  }
  ids = std::move(read);
}

}  // namespace

void kvdbWriteIdArray(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids) {
  writeIdArray(filer, ids, RefKind::kHard);
}

void kvdbWriteIdArrayHard(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids) {
  writeIdArray(filer, ids, RefKind::kHard);
}

void kvdbWriteIdArraySoft(KvDbDwgFiler& filer, const KvArray<KvDbObjectId>& ids) {
  writeIdArray(filer, ids, RefKind::kSoft);
}

void kvdbReadIdArray(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids, bool skipDuplicates) {
  readIdArray(filer, ids, skipDuplicates, RefKind::kHard);
}

void kvdbReadIdArrayHard(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids, bool skipDuplicates) {
  readIdArray(filer, ids, skipDuplicates, RefKind::kHard);
}

void kvdbReadIdArraySoft(KvDbDwgFiler& filer, KvArray<KvDbObjectId>& ids, bool skipDuplicates) {
  readIdArray(filer, ids, skipDuplicates, RefKind::kSoft);
}
