// The material mapper of an entity, kept in its extended data:
//   "ACAD_MATERIAL_MAPPER": 1070 projection, 1070 tiling, 1070 auto-transform, then four world
//   points (1011): the transform's origin and the origin plus each of its three axes;
//   "ACAD_MATERIAL_MAPPER_2", only while u and v tiling differ: 1070 u tiling, 1070 v tiling.
// The parsed record is cached in the entity until its graphics change.
#include <atomic>
#include <memory>
#include <optional>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvEntityContainer.h"
#include "KvGiMapper.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"

namespace {

const KvChar kMapperApp[] = u"ACAD_MATERIAL_MAPPER";
const KvChar kTilingApp[] = u"ACAD_MATERIAL_MAPPER_2";
constexpr int32_t kInteger = 1070;
constexpr int32_t kWorldPoint = 1011;

// The record of the first list, or null when the list breaks the expected order.
std::shared_ptr<KvGiMapper> parseMapperList(const KvResBufPtr& chain) {
  auto mapper = std::make_shared<KvGiMapper>();
  int32_t integers = 0;
  KvResBufPtr item = chain ? chain->nextInChain() : KvResBufPtr();
  for (; item && item->groupCode() != kWorldPoint; item = item->nextInChain()) {
    if (item->groupCode() != kInteger) continue;
    const int32_t value = item->int16Value();
    if (integers == 0) {
      mapper->projection = value;
    } else if (integers == 1) {
      mapper->uTiling = value;
      mapper->vTiling = value;
    } else if (integers == 2) {
      mapper->autoTransform = value;
    }
    ++integers;
  }
  KvGePoint3d points[4];
  for (KvGePoint3d& point : points) {
    if (!item || item->groupCode() != kWorldPoint) return nullptr;
    point = item->point3dValue();
    item = item->nextInChain();
  }
  mapper->transform.makeFromOriginAndAxes(points[0], points[1] - points[0], points[2] - points[0],
                                          points[3] - points[0]);
  return mapper;
}

void readTilings(const KvResBufPtr& chain, KvGiMapper& mapper) {
  const KvResBufPtr u = chain ? chain->nextInChain() : KvResBufPtr();
  const KvResBufPtr v = u ? u->nextInChain() : KvResBufPtr();
  if (!v || u->groupCode() != kInteger || v->groupCode() != kInteger) return;
  mapper.uTiling = u->int16Value();
  mapper.vTiling = v->int16Value();
}

KvResBufPtr append(KvResBufPtr tail, const KvResBufPtr& item) { return tail->linkNext(item.get()); }

}  // namespace

std::shared_ptr<const KvGiMapper> KvDbEntity::fetchMaterialMapper() const {
  requireOpenForRead();
  KvDbEntityImpl* impl = entityImpl();
  // Drawing threads share entities open for read: the first to ask fills the cache under the
  // entity's pool lock and publishes the flag after the record, so that a thread that sees the
  // flag finds the whole record.
  std::atomic_ref<uint8_t> flags(impl->entityFlags_);
  if (flags.load(std::memory_order_acquire) & KvDbEntityFlags::kMapperCached)
    return impl->mapperCache();
  std::optional<KvMutexPoolLock> lock;
  kvdbPoolLockWhileThreaded(impl, lock);
  if (flags.load(std::memory_order_acquire) & KvDbEntityFlags::kMapperCached)
    return impl->mapperCache();
  std::shared_ptr<KvGiMapper> mapper;
  if (const KvResBufPtr first = xDataFor(KvString(kMapperApp))) {
    mapper = parseMapperList(first);
    if (mapper) readTilings(xDataFor(KvString(kTilingApp)), *mapper);
  }
  impl->putMapperCache(mapper);
  flags.fetch_or(KvDbEntityFlags::kMapperCached, std::memory_order_release);
  return impl->mapperCache();
}

void KvDbEntity::putMaterialMapper(const KvGiMapper* mapper, bool subEntities) {
  requireOpenForWrite();
  entityImpl()->putMaterialMapper(this, mapper);
  if (KvEntityContainer* c = subEntities ? entityImpl()->subEntityContainer() : nullptr)
    c->propagateMaterialMapper(mapper);
  entityImpl()->propertyEdited(this, KvDbEntityImpl::EditedProperty::kMapper, subEntities);
}

void KvDbEntityImpl::putMaterialMapper(KvDbEntity* self, const KvGiMapper* mapper) {
  const KvResBufPtr first = KvResBuf::createWithString(1001, kMapperApp);
  const KvResBufPtr second = KvResBuf::createWithString(1001, kTilingApp);
  if (!mapper) {
    putMapperCache(nullptr);
    // An application given without items loses its data.
    first->linkNext(second.get());
    self->setXData(first.get());
    entityFlags_ |= KvDbEntityFlags::kMapperCached;
    return;
  }
  putMapperCache(std::make_shared<const KvGiMapper>(*mapper));
  if (KvDbDatabase* database = database_) {
    database->ensureRegApp(KvString(kMapperApp));
    if (mapper->uTiling != mapper->vTiling) database->ensureRegApp(KvString(kTilingApp));
  }
  KvGePoint3d origin;
  KvGeVector3d x, y, z;
  mapper->transform.getOriginAndAxes(origin, x, y, z);
  KvResBufPtr tail =
      append(first, KvResBuf::createWithInt16(kInteger, int16_t(mapper->projection)));
  tail = append(tail, KvResBuf::createWithInt16(kInteger, int16_t(mapper->uTiling)));
  tail = append(tail, KvResBuf::createWithInt16(kInteger, int16_t(mapper->autoTransform)));
  for (const KvGePoint3d& p : {origin, origin + x, origin + y, origin + z})
    tail = append(tail, KvResBuf::createWithPoint3d(kWorldPoint, p));
  tail = append(tail, second);
  if (mapper->uTiling != mapper->vTiling) {
    tail = append(tail, KvResBuf::createWithInt16(kInteger, int16_t(mapper->uTiling)));
    append(tail, KvResBuf::createWithInt16(kInteger, int16_t(mapper->vTiling)));
  }
  self->setXData(first.get());
  entityFlags_ |= KvDbEntityFlags::kMapperCached;
}
