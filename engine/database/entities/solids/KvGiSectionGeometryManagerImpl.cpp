#include "KvGiSectionGeometryManagerImpl.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbSection.h"
#include "KvDbSectionManager.h"
#include "KvDbSectionSettings.h"
#include "KvError.h"
#include "KvGePlane.h"
#include "KvGiPathNode.h"

KV_RX_DEFINE_MEMBERS(KvGiSectionGeometryManagerImpl, KvGiSectionGeometryManager,
                     kvrxConstructPlain<KvGiSectionGeometryManagerImpl>)

namespace {

constexpr double kTolerance = 1e-10;
constexpr int32_t kLive = 1;
constexpr int32_t kFill = 2;
constexpr int32_t kForeground = 8;

int32_t signOf(double d) { return d < -kTolerance ? -1 : (d > kTolerance ? 1 : 0); }

// The side of the plane the whole box lies on, 0 when it touches or crosses it or lies on
// another side than the expected one (0: none expected).
int32_t classifyBox(const KvGePlane& plane, const KvGeExtents3d& box, int32_t expected) {
  const int32_t b = signOf(plane.signedDistanceTo(box.minPoint));
  if (expected != 0 && b != expected) return 0;
  for (int corner = 1; corner < 8; ++corner) {
    const KvGePoint3d p((corner & 1) ? box.maxPoint.x : box.minPoint.x,
                        (corner & 2) ? box.maxPoint.y : box.minPoint.y,
                        (corner & 4) ? box.maxPoint.z : box.minPoint.z);
    if (signOf(plane.signedDistanceTo(p)) != b) return 0;
  }
  return b;
}

void copyInto(const KvArray<KvDbEntityPtr>& from, KvArray<KvSmartPtr<KvGiDrawable>>& to) {
  to.clear();
  for (const KvDbEntityPtr& e : from)
    to.append(KvSmartPtr<KvGiDrawable>(e.get()));
}

}  // namespace

KvGiObjectId KvGiSectionGeometryManagerImpl::findLiveSection(KvGiObjectId blockId,
                                                             KvGiObjectId& settingsId) {
  const KvDbObjectId block(blockId);
  if (block.isNull()) return nullptr;
  KvDbDatabase* database = block.database();
  if (!database) return nullptr;
  const KvDbObjectPtr managerObject = database->sectionManagerId().open();
  const KvSmartPtr<KvDbSectionManager> manager =
      KvSmartPtr<KvDbSectionManager>::fromObject(managerObject.get());
  if (!manager) return nullptr;
  const KvDbObjectId live = manager->fetchLiveSection();
  if (live.isNull()) return nullptr;
  const KvDbObjectPtr liveObject = live.open();
  if (!liveObject || liveObject->ownerObjectId() != block) return nullptr;
  const KvSmartPtr<KvDbSection> section = KvDbSection::cast(liveObject.get());
  if (section->numVertices() < 2 || section->fetchVerticalDirection().isNotLongerThan(kTolerance))
    return nullptr;
  settingsId = section->fetchSettingsId().stub();
  return live.stub();
}

KvSmartPtr<KvGiDrawable> KvGiSectionGeometryManagerImpl::createLiveSection(
    KvDbDatabase* database, const void*, const KvArray<KvGePoint3d>& points,
    const KvGeVector3d& verticalDirection, const double* topHeight, const double* bottomHeight) {
  const KvSmartPtr<KvDbSection> section =
      KvDbSection::createWithVertices(points, verticalDirection);
  section->applyDatabaseDefaults(database);
  if (topHeight) section->putTopHeight(*topHeight);
  if (bottomHeight) section->putBottomHeight(*bottomHeight);
  if (topHeight || bottomHeight) {
    section->putState(KvDbSection::kVolume);
  } else {
    if (points.isEmpty()) throw KvError(eInvalidIndex);
    section->putState(points[0].isEqualTo(points[points.length() - 1]) ? KvDbSection::kBoundary
                                                                       : KvDbSection::kPlane);
  }
  section->putLiveSectionEnabled(true);
  const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  section->setSettingsObject(settings.get());
  settings->putGeometryVisible(kLive, kForeground, true);
  settings->putHatchVisible(kLive, kFill, false);
  settings->putFaceTransparency(kLive, kForeground, 0);
  settings->putEdgeTransparency(kLive, kForeground, 0);
  return KvSmartPtr<KvGiDrawable>::fromObject(section.get());
}

bool KvGiSectionGeometryManagerImpl::isLiveSection(const KvGiDrawable* drawable) {
  const KvSmartPtr<KvDbSection> section = KvDbSection::query(drawable);
  return section && section->isLiveSectionEnabled();
}

bool KvGiSectionGeometryManagerImpl::generateForEntity(const KvGiDrawable* sectionDrawable,
                                                       const KvGiDrawable* entityDrawable,
                                                       const KvGeMatrix3d& matrix,
                                                       KvGiSectionGeometryRecord& record, void*) {
  KvSmartPtr<KvDbSection> section = KvDbSection::query(sectionDrawable);
  if (!section) return false;
  KvDbEntityPtr entity = KvDbEntityPtr::queryFrom(entityDrawable);
  if (!entity) return false;
  bool transformBack = !matrix.isEqualTo(KvGeMatrix3d::kIdentity, kTolerance);
  if (transformBack) {
    KvDbEntityPtr copy;
    const KvResult r = entity->transformedCopy(matrix, copy);
    if (r == eCannotScaleNonUniformly) {
      // The entity cannot take the matrix: the section is moved the other way instead.
      const KvRxObjectPtr duplicate = section->duplicate();
      const KvDbEntityPtr moved = KvDbEntityPtr::fromObject(duplicate.get());
      if (!moved) return false;
      const KvSmartPtr<KvDbSection> movedSection = KvDbSection::cast(moved.get());
      movedSection->setSettingsObject(section->fetchSettings().get());
      if (moved->transformEntity(matrix.inverted()) != eOk) return false;
      section = movedSection;
      transformBack = false;
    } else if (r != eOk || !copy) {
      return false;
    } else {
      entity = copy;
    }
  }
  KvArray<KvDbEntityPtr> boundary, fill, background, foreground, tangency;
  if (section->generateSectionGeometry(entity.get(), boundary, fill, background, foreground,
                                       tangency, true) != eOk)
    return false;
  if (!sectionDrawable->isStored()) {
    boundary.clear();
    for (const KvDbEntityPtr& e : foreground)
      e->copyPropertiesFrom(entity.get(), true);
  }
  if (transformBack) {
    const KvGeMatrix3d back = matrix.inverted();
    for (KvArray<KvDbEntityPtr>* list : {&boundary, &fill, &background, &foreground})
      for (const KvDbEntityPtr& e : *list)
        e->transformEntity(back);
  }
  copyInto(boundary, record.boundaryEntities);
  copyInto(fill, record.fillEntities);
  copyInto(background, record.backgroundEntities);
  copyInto(foreground, record.foregroundEntities);
  if (!foreground.isEmpty()) {
    const KvSmartPtr<KvDbSectionSettings> settings = section->fetchSettings();
    record.foregroundFaceTransparency =
        settings ? settings->fetchFaceTransparency(kLive, kForeground) : 50;
    record.foregroundEdgeTransparency =
        settings ? settings->fetchEdgeTransparency(kLive, kForeground) : 50;
  }
  return true;
}

KvSmartPtr<KvGiSectionGeometryMap> KvGiSectionGeometryManagerImpl::createMap() {
  return KvSmartPtr<KvGiSectionGeometryMap>(
      new KvRxObjectImpl<KvGiSectionGeometryMapImpl>(this), kvAdopt);
}

int32_t KvGiSectionGeometryManagerImpl::classifyExtents(const KvGiDrawable* drawable,
                                                        const KvGeExtents3d& box) {
  const KvSmartPtr<KvDbSection> section = KvDbSection::query(drawable);
  if (!section || section->fetchState() != KvDbSection::kPlane) return -2;
  const bool flip =
      section->fetchBackDirection().dotProduct(section->fetchPlaneNormal()) < 0.0;
  KvArray<KvGePoint3d> p;
  section->fetchVertices(p);
  const KvGeVector3d vertical = section->fetchVerticalDirection();
  int32_t side = 0;
  for (int32_t i = 1; i < p.length(); ++i) {
    const KvGeVector3d segment = p[i] - p[i - 1];
    const double length = segment.length();
    if (length <= kTolerance) continue;
    KvGeVector3d n = vertical.cross(segment * (1.0 / length));
    const double nl = n.length();
    if (nl <= kTolerance) continue;
    n = n * (1.0 / nl);
    if (flip) n = -n;
    side = classifyBox(KvGePlane(p[i - 1], n), box, side);
    if (side == 0) break;
  }
  return -side;
}

KvGiSectionGeometryRecord* KvGiSectionGeometryMapImpl::getGeometry(
    const KvGiDrawable* sectionDrawable, const KvGiPathNode* path,
    const KvGiDrawable* entityDrawable, const KvGeMatrix3d& matrix) {
  KvGiSectionGeometryEntry* entry = nullptr;
  {
    const KvMutexAuxGuard hold(mutex_);
    std::unique_ptr<KvGiSectionGeometryEntry>& slot =
        sectionDrawable->isStored() ? storedSections_[sectionDrawable->storedId()]
                                    : transientSections_[sectionDrawable];
    if (!slot) slot = std::make_unique<KvGiSectionGeometryEntry>();
    entry = slot.get();
  }
  std::vector<KvGiObjectId> ids;
  if (path && path->parent()) {
    for (const KvGiPathNode* node = path; node && node->persistentDrawableId();
         node = node->parent())
      ids.insert(ids.begin(), node->persistentDrawableId());
    if (ids.empty()) return nullptr;
  } else {
    ids.push_back(path ? path->persistentDrawableId() : nullptr);
  }
  const bool single = ids.size() == 1;
  KvMutexAux& innerMutex = single ? entry->byDrawableIdMutex : entry->byPathMutex;
  KvMutexAuxGuard inner(innerMutex);
  std::unique_ptr<KvGiSectionGeometrySlot>* found = nullptr;
  if (single) {
    auto it = entry->byDrawableId.find(ids[0]);
    if (it != entry->byDrawableId.end()) found = &it->second;
  } else {
    auto it = entry->byPath.find(ids);
    if (it != entry->byPath.end()) found = &it->second;
  }
  if (found) {
    KvGiSectionGeometrySlot* slot = found->get();
    inner.unlock();
    // A slot being filled by another thread is held until its record is there.
    const KvMutexAuxGuard wait(slot->mutex);
    return slot->record.get();
  }
  auto made = std::make_unique<KvGiSectionGeometrySlot>();
  KvGiSectionGeometrySlot* slot = made.get();
  const KvMutexAuxGuard filling(slot->mutex);
  if (single)
    entry->byDrawableId[ids[0]] = std::move(made);
  else
    entry->byPath[ids] = std::move(made);
  inner.unlock();
  auto record = std::make_unique<KvGiSectionGeometryRecord>();
  if (manager_->generateForEntity(sectionDrawable, entityDrawable, matrix, *record, nullptr))
    slot->record = std::move(record);
  return slot->record.get();
}

void KvGiSectionGeometryMapImpl::clear() {
  storedSections_.clear();
  transientSections_.clear();
}
