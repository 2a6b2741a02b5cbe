#include "KvDbPolylineVertexCache.h"

#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntityImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbUndoSuspended.h"
#include "KvError.h"

namespace {

using KvDb3dVertexFlags::k3dPolyline;

// Values are kept bit for bit: a rebuilt vertex must file as the vertex did (-0.0 included).
bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
template <class T>
bool same(const T& a, const T& b) {
  return a == b;
}
bool same(const KvDb2dPolylineCache::Widths& a, const KvDb2dPolylineCache::Widths& b) {
  return same(a.start, b.start) && same(a.end, b.end);
}

// Appends the value of vertex i to an array that is in use; an array not in use starts only at
// a value that differs from its empty one, with the empty value for each vertex before.
template <class T>
void keepValue(std::vector<T>& values, size_t i, const T& value, const T& empty, size_t room) {
  if (values.empty()) {
    if (same(value, empty)) return;
    values.reserve(room);
    values.assign(i, empty);
  }
  values.push_back(value);
}

// Stores the value of entry i of an array as long as the points; an array not in use is made
// only for a value that differs from its empty one.
template <class T>
void storeValue(std::vector<T>& values, size_t i, const T& value, const T& empty, size_t size) {
  if (values.empty()) {
    if (same(value, empty)) return;
    values.assign(size, empty);
  }
  if (values.size() < size) values.resize(size, empty);
  values[i] = value;
}

int32_t idCount(KvEntityContainer& list) {
  int32_t n = 0;
  for (KvDbObjectIteratorPtr it = list.newIterator(true, false); !it->done(); it->step(true, false))
    ++n;
  return n;
}

// The index of the vertex among the live ones and their count; -1 when it is not among them.
int32_t liveIndexOf(KvEntityContainer& list, KvDbObjectId vertex, int32_t& live) {
  int32_t found = -1;
  live = 0;
  for (KvDbObjectIteratorPtr it = list.newIterator(true, true); !it->done(); it->step(true, true)) {
    if (it->objectId() == vertex) found = live;
    ++live;
  }
  return found;
}

bool cacheWanted(const KvDbDatabase* database) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host && host->fetchPLINECACHE();
}

// A full read goes on after the load conversion (handles given back, every object scanned for
// them), and each vertex it opened would be rebuilt: such a read builds the caches last.
bool leftToTheRead(const KvDbDatabase* database) {
  const KvDbDatabaseImpl* db = database->databaseImpl();
  return db->isLoadingFlag_ && !db->loadsOnDemand_;
}

// Lets a polyline's cache go once every vertex is back: opening each id rebuilds the vertices
// that went, and the cache answers until all are back.
template <class Cache>
void releaseCache(KvEntityContainer& list, KvSmartPtr<Cache>& slot, KvDbObject* self) {
  if (!slot) return;
  const KvSmartPtr<Cache> cache = slot;
  for (KvDbObjectIteratorPtr it = list.newIterator(true, true); !it->done(); it->step(true, true))
    it->entity(KvDb::openForReading, false);
  slot = nullptr;
  self->removeTransientReactor(cache.get());
}

// The owner of an unloaded vertex's stub, open for read, as the polyline class P.
template <class P>
KvSmartPtr<P> ownerPolyline(const KvDbStub* stub) {
  KvSmartPtr<KvDbObject> owner;
  if (stub->owner().openCore(owner, KvDb::openForReading, true) != eOk) return KvSmartPtr<P>();
  return P::cast(owner.get());
}

}  // namespace

// --- caches -------------------------------------------------------------------------------------

KvSmartPtr<KvDb2dPolylineCache> KvDb2dPolylineCache::newCache() {
  return KvSmartPtr<KvDb2dPolylineCache>(new KvRxObjectImpl<KvDb2dPolylineCache>(), kvAdopt);
}

void KvDb2dPolylineCache::onFirstChange(const KvDbObject* object) {
  const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::query(object);
  if (polyline) polyline->polylineImpl()->dropVertexCache(polyline.get());
}

KvSmartPtr<KvDb3dPolylineCache> KvDb3dPolylineCache::newCache() {
  return KvSmartPtr<KvDb3dPolylineCache>(new KvRxObjectImpl<KvDb3dPolylineCache>(), kvAdopt);
}

void KvDb3dPolylineCache::onFirstChange(const KvDbObject* object) {
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::query(object);
  if (polyline) polyline->polylineImpl()->dropVertexCache(polyline.get());
}

uint8_t KvDb3dPolylineCache::flagAt(int32_t i) const {
  return size_t(i) < flags.size() ? flags[size_t(i)] : k3dPolyline;
}

// --- unloading and rebuilding -------------------------------------------------------------------

void KvDbVertexCommonProperties::takeFrom(const KvDbEntityImpl& vertex) {
  setFlags = vertex.setFlags_;
  layer = vertex.layerId_;
  color = vertex.color_;
  colorObject = vertex.colorId();
  transparency = vertex.transparency_;
  linetypeScale = vertex.linetypeScale_;
  lineWeightIndex = vertex.lineWeightIndex_;
  linetype = vertex.linetypeId_;
  plotStyle = vertex.plotStyleId();
  plotStyleType = vertex.plotStyleType_;
  entityFlags = uint8_t(vertex.entityFlags_ & kFiledEntityFlags);
  material = vertex.materialId();
  taken = true;
}

bool KvDbVertexCommonProperties::sameAs(const KvDbEntityImpl& v) const {
  return taken && v.setFlags_ == setFlags && v.layerId_ == layer && v.color_ == color &&
         v.colorId() == colorObject && v.transparency_ == transparency &&
         same(v.linetypeScale_, linetypeScale) && v.lineWeightIndex_ == lineWeightIndex &&
         v.linetypeId_ == linetype && v.plotStyleId() == plotStyle &&
         v.plotStyleType_ == plotStyleType &&
         uint8_t(v.entityFlags_ & kFiledEntityFlags) == entityFlags && v.materialId() == material;
}

void KvDbVertexCommonProperties::giveTo(KvDbEntityImpl& v) const {
  v.setFlags_ = setFlags;
  v.layerId_ = layer;
  v.color_ = color;
  v.putColorId(colorObject);
  v.transparency_ = transparency;
  v.linetypeScale_ = linetypeScale;
  v.lineWeightIndex_ = lineWeightIndex;
  v.linetypeId_ = linetype;
  v.putPlotStyleId(plotStyle);
  v.plotStyleType_ = plotStyleType;
  v.entityFlags_ = uint8_t((v.entityFlags_ & ~kFiledEntityFlags) | entityFlags);
  v.putStoredMaterialId(material);
}

bool kvdbVertexHoldsOnlyItsOwn(const KvDbEntity& vertex, const KvRxClass* rebuiltClass) {
  if (vertex.dynamicClass() != rebuiltClass) return false;
  const KvDbEntityImpl& a = *KvDbEntityImpl::of(&vertex);
  if (vertex.xDataFor() || !a.extensionDictionary().isNull() || !a.persistentReactors().isEmpty() ||
      !a.transientReactors().isEmpty() || a.hasPendingFields() || !a.graphicsData().isEmpty() ||
      !a.hasNoLinks() || a.contextDataManager() || a.hasVisualStyle())
    return false;
  return true;
}

// Whether the vertex can go: it holds nothing but its own values and the common properties the
// cache gives every rebuilt vertex (those of the first such vertex).
static bool mayGo(const KvDbEntity& vertex, const KvRxClass* rebuiltClass,
                  KvDbVertexCommonProperties& common) {
  if (!kvdbVertexHoldsOnlyItsOwn(vertex, rebuiltClass)) return false;
  const KvDbEntityImpl& impl = *KvDbEntityImpl::of(&vertex);
  if (!common.taken) common.takeFrom(impl);
  return common.sameAs(impl);
}

bool kvdbUnloadVertex(KvSmartPtr<KvDbObject>& vertex, KvDbObjectId polyline,
                      const KvRxObjectPtr& resolver) {
  using namespace KvDbStubFlags;
  if (!vertex || !resolver) return false;
  KvDbStub* stub = KvDbObjectImpl::of(vertex.get())->id_.stub();
  if (!stub || stub->objectField() != vertex.get() ||
      stub->hasFlag(kUnread | kPlaceholder | kPinned | kRedirected | kRedirectTarget))
    return false;
  // The stub's reference and the caller's: anybody else would be left holding an object that is
  // no longer the id's.
  if (vertex->referenceCount() != 2) return false;
  if (stub->owner() != polyline) stub->setOwner(polyline);
  stub->releaseObject();
  stub->setPlaceholder(resolver.get());
  stub->setFlags(kPlaceholder);
  vertex = nullptr;
  return true;
}

void kvdbAttachRebuiltVertex(KvDbStub* stub, KvDbEntity* vertex) {
  using namespace KvDbObjectState;
  KvDbObjectImpl* impl = KvDbObjectImpl::of(vertex);
  impl->clearState(kNew | kModified | kXDataModified | kGraphicsModified);
  impl->applyOpenMode(KvDb::kNotOpen);
  stub->setObject(vertex);
}

namespace {

void fillFromCache(const KvDb2dPolylineCache& cache, int32_t index, KvDb2dVertexImpl& v) {
  const KvGePoint2d& at = cache.points[size_t(index)];
  v.position_ = KvGePoint3d(at.x, at.y, cache.heightAt(index));
  v.flags_ = cache.flagAt(index);
  const KvDb2dPolylineCache::Widths widths = cache.widthsAt(index);
  v.startWidth_ = widths.start;
  v.endWidth_ = widths.end;
  v.bulge_ = cache.bulgeAt(index);
  v.tangent_ = cache.tangentAt(index);
  v.identifier_ = cache.identifierAt(index);
}

void fillFromCache(const KvDb3dPolylineCache& cache, int32_t index, KvDb3dPolylineVertexImpl& v) {
  v.position_ = cache.points[size_t(index)];
  v.flags_ = cache.flagAt(index);
}

}  // namespace

template <class Polyline, class Vertex>
KvSmartPtr<KvDbObject> KvDbPolylineCacheResolverOf<Polyline, Vertex>::resolve() const {
  KvDbStub* stub = stub_;
  const int32_t index = index_;
  const KvSmartPtr<Polyline> polyline = ownerPolyline<Polyline>(stub);
  if (!polyline) return KvSmartPtr<KvDbObject>();
  const auto* cache = polyline->polylineImpl()->cache_.get();
  if (!cache || index < 0 || index >= cache->size()) throw KvError_InvalidIndex();
  std::optional<KvDbUndoSuspended> undoOff;
  if (KvDbDatabase* database = stub->database()) undoOff.emplace(database);
  const KvSmartPtr<Vertex> vertex = Vertex::createInstance();
  auto* v = vertex->vertexImpl();
  cache->common.giveTo(*v);
  fillFromCache(*cache, index, *v);
  kvdbAttachRebuiltVertex(stub, vertex.get());
  return KvSmartPtr<KvDbObject>(vertex.get());
}

template class KvDbPolylineCacheResolverOf<KvDb2dPolyline, KvDb2dVertex>;
template class KvDbPolylineCacheResolverOf<KvDb3dPolyline, KvDb3dPolylineVertex>;

KvRxObjectPtr KvPlineCacheResolver::newResolver(KvDbStub* stub, int32_t index) {
  return KvRxObjectPtr(new KvRxObjectImpl<KvPlineCacheResolver>(stub, index), kvAdopt);
}

KvRxObjectPtr Kv3dPolylineCacheResolver::newResolver(KvDbStub* stub, int32_t index) {
  return KvRxObjectPtr(new KvRxObjectImpl<Kv3dPolylineCacheResolver>(stub, index), kvAdopt);
}

namespace {

// Builds a polyline's cache: keep takes each live vertex's values (the cache, the vertex, its
// index and the list's length), and the vertex goes for a resolver of its index unless it holds
// more than a rebuild gives back. A list with a vertex of another class, or one where more than
// half the vertices stay, keeps its entities.
template <class Cache, class Vertex, class Resolver, class Impl, class Keep>
void buildCache(Impl& impl, KvDbObject* self, Keep keep) {
  impl.dropVertexCache(self);
  const int32_t n = idCount(impl);
  if (n == 0 || impl.id_.isNull()) return;
  const KvSmartPtr<Cache> cache = Cache::newCache();
  Cache& c = *cache;
  c.points.reserve(size_t(n));
  // In place before the first vertex goes: its id answers from the cache at once.
  impl.cache_ = cache;
  int32_t kept = 0;
  size_t i = 0;
  for (KvDbObjectIteratorPtr it = impl.newIterator(true, true); !it->done();
       it->step(true, true), ++i) {
    KvSmartPtr<KvDbObject> object = it->entity(KvDb::openForReading, false);
    bool alike = false;
    {
      const KvSmartPtr<Vertex> vertex = Vertex::query(object.get());
      if (!vertex) {
        impl.dropVertexCache(self);
        return;
      }
      keep(c, *vertex->vertexImpl(), i, size_t(n));
      alike = mayGo(*vertex, Vertex::staticClass(), c.common);
    }
    if (!alike || !kvdbUnloadVertex(object, impl.id_,
                                    Resolver::newResolver(it->objectId().stub(), int32_t(i))))
      ++kept;
  }
  if (kept > n / 2) {
    impl.dropVertexCache(self);
    return;
  }
  self->addTransientReactor(cache.get());
}

// Brings the cache entry of a changed vertex up to date through store (the cache, the vertex,
// its index and the list's length).
template <class Impl, class Vertex, class Store>
void refreshEntry(Impl& impl, KvDbObject* self, const Vertex& vertex, Store store) {
  if (!impl.cache_) return;
  int32_t live = 0;
  const int32_t found = liveIndexOf(impl, vertex.id(), live);
  // An erased, unerased or added vertex moves the others' places: the cache cannot follow.
  if (found < 0 || live != impl.cache_->size()) {
    impl.dropVertexCache(self);
    return;
  }
  store(*impl.cache_, *vertex.vertexImpl(), size_t(found), size_t(live));
}

// A loaded polyline gets its cache now, or after a full read that goes on scanning its objects.
template <class Impl>
void cacheAfterLoad(Impl& impl, KvDbObject* self) {
  if (!cacheWanted(impl.database_)) return;
  if (leftToTheRead(impl.database_))
    impl.cacheAfterRead_ = true;
  else
    impl.buildVertexCache(self);
}

}  // namespace

// --- the 2D polyline ----------------------------------------------------------------------------

KvDb2dPolylineImpl::~KvDb2dPolylineImpl() = default;

void KvDb2dPolylineImpl::buildVertexCache(KvDbObject* self) {
  buildCache<KvDb2dPolylineCache, KvDb2dVertex, KvPlineCacheResolver>(
      *this, self, [](KvDb2dPolylineCache& c, const KvDb2dVertexImpl& v, size_t i, size_t room) {
        if (i == 0) c.constantWidth = v.startWidth_;
        c.points.emplace_back(v.position_.x, v.position_.y);
        keepValue(c.heights, i, v.position_.z, 0.0, room);
        keepValue(c.flags, i, v.flags_, uint8_t(0), room);
        keepValue(c.widths, i, KvDb2dPolylineCache::Widths{v.startWidth_, v.endWidth_},
                  KvDb2dPolylineCache::Widths{c.constantWidth, c.constantWidth}, room);
        keepValue(c.bulges, i, v.bulge_, 0.0, room);
        keepValue(c.tangents, i, v.tangent_, 0.0, room);
        keepValue(c.identifiers, i, v.identifier_, int32_t(0), room);
      });
}

void KvDb2dPolylineImpl::dropVertexCache(KvDbObject* self) { releaseCache(*this, cache_, self); }

void KvDb2dPolylineImpl::refreshCacheEntry(KvDbObject* self, const KvDb2dVertex& vertex) {
  refreshEntry(*this, self, vertex,
               [](KvDb2dPolylineCache& c, const KvDb2dVertexImpl& v, size_t i, size_t size) {
                 c.points[i] = KvGePoint2d(v.position_.x, v.position_.y);
                 storeValue(c.heights, i, v.position_.z, 0.0, size);
                 storeValue(c.flags, i, v.flags_, uint8_t(0), size);
                 storeValue(c.widths, i, KvDb2dPolylineCache::Widths{v.startWidth_, v.endWidth_},
                            KvDb2dPolylineCache::Widths{c.constantWidth, c.constantWidth}, size);
                 storeValue(c.bulges, i, v.bulge_, 0.0, size);
                 storeValue(c.tangents, i, v.tangent_, 0.0, size);
                 storeValue(c.identifiers, i, v.identifier_, int32_t(0), size);
               });
}

void KvDb2dPolylineImpl::buildVertexCacheAfterLoad(KvDbObject* self) {
  cacheAfterLoad(*this, self);
}

void KvDb2dPolyline::ownedObjectModified(KvDbObject* owned) {
  KvDbCurve::ownedObjectModified(owned);
  KvDb2dPolylineImpl* impl = polylineImpl();
  if (!impl->cache_) return;
  if (const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::query(owned))
    impl->refreshCacheEntry(this, *vertex);
}

// --- the 3D polyline ----------------------------------------------------------------------------

KvDb3dPolylineImpl::~KvDb3dPolylineImpl() = default;

void KvDb3dPolylineImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                          KvDb::DwgVersion version) {
  KvPolylineBaseImpl::upgradeAfterLoad(self, format, version);
  cacheAfterLoad(*this, self);
}

void KvDb3dPolylineImpl::buildVertexCache(KvDbObject* self) {
  buildCache<KvDb3dPolylineCache, KvDb3dPolylineVertex, Kv3dPolylineCacheResolver>(
      *this, self,
      [](KvDb3dPolylineCache& c, const KvDb3dPolylineVertexImpl& v, size_t i, size_t room) {
        c.points.push_back(v.position_);
        keepValue(c.flags, i, v.flags_, k3dPolyline, room);
      });
}

void KvDb3dPolylineImpl::dropVertexCache(KvDbObject* self) { releaseCache(*this, cache_, self); }

void KvDb3dPolylineImpl::refreshCacheEntry(KvDbObject* self, const KvDb3dPolylineVertex& vertex) {
  refreshEntry(
      *this, self, vertex,
      [](KvDb3dPolylineCache& c, const KvDb3dPolylineVertexImpl& v, size_t i, size_t size) {
        c.points[i] = v.position_;
        storeValue(c.flags, i, v.flags_, k3dPolyline, size);
      });
}

void KvDb3dPolyline::ownedObjectModified(KvDbObject* owned) {
  KvDbCurve::ownedObjectModified(owned);
  KvDb3dPolylineImpl* impl = polylineImpl();
  if (!impl->cache_) return;
  if (const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::query(owned))
    impl->refreshCacheEntry(this, *vertex);
}

// --- after a read --------------------------------------------------------------------------------

void kvdbBuildVertexCachesAfterRead(KvDbDatabase* database) {
  if (!database || !cacheWanted(database)) return;
  KvSmartPtr<KvDbObject> table;
  if (database->blockTableId().openCore(table, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbSymbolTable> blocks = KvDbSymbolTable::cast(table.get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvDbBlockTableRecord::query(it->openRecord(KvDb::openForReading).get());
    if (!block) continue;
    for (KvDbObjectIteratorPtr e = block->newEntityIterator(); !e->done(); e->step()) {
      const KvDbObjectPtr entity = e->entity(KvDb::openForReading, false);
      if (const KvSmartPtr<KvDb2dPolyline> flat = KvDb2dPolyline::query(entity.get())) {
        KvDb2dPolylineImpl* impl = flat->polylineImpl();
        if (std::exchange(impl->cacheAfterRead_, false)) impl->buildVertexCache(flat.get());
      } else if (const KvSmartPtr<KvDb3dPolyline> spatial = KvDb3dPolyline::query(entity.get())) {
        KvDb3dPolylineImpl* impl = spatial->polylineImpl();
        if (std::exchange(impl->cacheAfterRead_, false)) impl->buildVertexCache(spatial.get());
      }
    }
  }
}
