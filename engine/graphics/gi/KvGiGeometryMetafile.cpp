#include "KvGiGeometryMetafile.h"

#include "KvGiRecordStorage.h"

void* KvGiGeometryMetafile::Record::operator new(size_t size) { return kvgiRecordAllocate(size); }

void KvGiGeometryMetafile::Record::operator delete(void* block) noexcept {
  kvgiRecordRelease(block);
}


namespace {

// The counted form whose storage is the metafile store's; the plain KvRxObjectImpl form keeps the
// runtime heap.
class StoredMetafile : public KvRxObjectImpl<KvGiGeometryMetafile> {
 public:
  static void* operator new(size_t size) {
    return kvgiRecordAllocate(size, KvGiRecordStore::kMetafiles);
  }
  static void operator delete(void* block) noexcept { kvgiRecordRelease(block); }
};

KvRxObjectPtr constructMetafile() { return KvGiGeometryMetafile::createInstance(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvGiGeometryMetafile, KvRxObject, constructMetafile)

KvGiGeometryMetafile::~KvGiGeometryMetafile() {
  for (Record* r = first_; r;) {
    Record* next = r->next;
    delete r;
    r = next;
  }
}

uint64_t KvGiGeometryMetafile::memoryUsage() const {
  uint64_t sum = 0;
  for (const Record* r = first_; r; r = r->next) sum += r->memoryUsage();
  return sum;
}

void KvGiGeometryMetafile::play(KvGiConveyorGeometry& geometry,
                                KvGiConveyorContext* context) const {
  for (const Record* r = first_; r; r = r->next) r->play(geometry, context);
}

KvGiGeometryMetafile::Record* KvGiGeometryMetafile::lastRecord() const {
  Record* r = first_;
  while (r && r->next) r = r->next;
  return r;
}

KvSmartPtr<KvGiGeometryMetafile> KvGiGeometryMetafile::createInstance() {
  return KvSmartPtr<KvGiGeometryMetafile>(new StoredMetafile, kvAdopt);
}
