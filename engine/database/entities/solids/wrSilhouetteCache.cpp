#include "wrSilhouetteCache.h"

#include <algorithm>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbObjectIterator.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbViewportTable.h"
#include "KvRaise.h"

namespace {

constexpr double kViewTolerance = 1e-7;

bool sameDirection(const KvGeVector3d& a, const KvGeVector3d& b) {
  return (a - b).isNotLongerThan(kViewTolerance);
}

}  // namespace

bool wrSilhouette::matchesView(const KvGeVector3d& direction, const KvGeVector3d& upVector,
                               bool isPerspective) const {
  KvGeVector3d own = first - second;
  if (own.normalizeGetLength(1e-10) == 0.0) return false;
  KvGeVector3d ownUp = up;
  ownUp.normalizeGetLength(1e-10);
  return sameDirection(own, direction) && sameDirection(ownUp, upVector) &&
         perspective == isPerspective;
}

void wrSilhouetteCache::clear() {
  records_.clear();
  unchanged = true;
  keysPending = true;
}

wrSilhouette* wrSilhouetteCache::findByView(const KvDbObjectId& viewId) {
  if (viewId.isNull()) return nullptr;
  for (wrSilhouette& s : records_)
    if (s.viewId == viewId) return &s;
  return nullptr;
}

wrSilhouette* wrSilhouetteCache::findByKey(int64_t key) {
  for (wrSilhouette& s : records_)
    if (s.viewKey == key) return &s;
  return nullptr;
}

size_t wrSilhouetteCache::markedForSavingCount() const {
  return size_t(std::count_if(records_.begin(), records_.end(),
                              [](const wrSilhouette& s) { return s.markedForSaving; }));
}

void wrSilhouetteCache::bindKeysToViews(KvDbDatabase* database) {
  if (!keysPending) return;
  keysPending = false;
  const std::vector<KvDbObjectId> views = kvdbSilhouetteViews(database);
  for (size_t k = 0; k < views.size(); ++k)
    if (wrSilhouette* s = findByKey(int64_t(k))) s->viewId = views[k];
}

void wrSilhouetteCache::resetKeys() {
  for (wrSilhouette& s : records_)
    s.viewKey = -1;
}

void wrSilhouetteCache::removeUnkeyed() {
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [](const wrSilhouette& s) { return s.hasNoKey(); }),
                 records_.end());
}

void wrSilhouetteCache::prepareForSave(KvDbDatabase* database) {
  if (unchanged) return;
  bindKeysToViews(database);
  resetKeys();
  const std::vector<KvDbObjectId> views = kvdbSilhouetteViews(database);
  for (size_t k = 0; k < views.size(); ++k)
    if (wrSilhouette* s = findByView(views[k])) s->viewKey = int64_t(k);
  removeUnkeyed();
}

void wrSilhouetteCache::transformBy(const KvGeMatrix3d& matrix) {
  for (wrSilhouette& s : records_)
    s.matrix.multiplyLeft(matrix);
}

void wrSilhouetteCache::setColor(int32_t packedColor) {
  for (wrSilhouette& s : records_) {
    if (s.wires)
      for (wrWire& w : *s.wires)
        w.color = packedColor;
    s.verified = true;
  }
}

std::vector<KvDbObjectId> kvdbSilhouetteViews(KvDbDatabase* database) {
  std::vector<KvDbObjectId> views;
  if (!database) return views;
  const KvDbObjectId space = database->currentSpaceBlockId();
  if (space.isNull() || space == database->modelSpaceBlockId()) {
    const KvSmartPtr<KvDbObject> object = database->viewportTableId().open(KvDb::openForReading);
    if (!object) return views;
    auto* table = dynamic_cast<KvDbViewportTable*>(object.get());
    if (!table)
      kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbViewportTable::staticClass());
    for (auto it = table->newIterator(); !it->done(); it->step())
      views.push_back(it->recordId());
    return views;
  }
  const KvSmartPtr<KvDbObject> block = space.open(KvDb::openForReading);
  auto* record = dynamic_cast<KvDbBlockTableRecord*>(block.get());
  if (!record) {
    if (block)
      kvrxThrowNotThatKindOfClass(block->dynamicClass(), KvDbBlockTableRecord::staticClass());
    return views;
  }
  const KvSmartPtr<KvDbObject> owner = record->owningLayoutId().open(KvDb::openForReading);
  if (!owner) return views;
  auto* layout = dynamic_cast<KvDbLayout*>(owner.get());
  if (!layout) kvrxThrowNotThatKindOfClass(owner->dynamicClass(), KvDbLayout::staticClass());
  for (KvDbObjectIteratorPtr it = layout->newViewportIterator(); it && !it->done(); it->step()) {
    const KvDbObjectPtr viewport = it->entity(KvDb::openForReading);
    if (!viewport) continue;
    auto* v = dynamic_cast<KvDbViewport*>(viewport.get());
    if (!v) kvrxThrowNotThatKindOfClass(viewport->dynamicClass(), KvDbViewport::staticClass());
    if (v->isDisplayed()) views.push_back(it->objectId());
  }
  return views;
}
