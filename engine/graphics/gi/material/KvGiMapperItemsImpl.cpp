#include "KvGiMapperItemsImpl.h"

#include <algorithm>
#include <cstdlib>

#include "KvError.h"
#include "KvGiMappingIterators.h"
#include "KvGiTextureProjection.h"
#include "KvRaise.h"

namespace {

namespace proj = KvGiTextureProjection;

// The lengths of the matrix's axes, the z one negated for a mirroring matrix.
KvGeMatrix3d axisScaling(const KvGeMatrix3d& m) {
  const double z = m.axisZ().length();
  return KvGeMatrix3d::scaleMatrix(
      KvGeScale3d(m.axisX().length(), m.axisY().length(), m.determinant3x3() > 0.0 ? z : -z));
}

// The four ways a channel's entry is set up from the material.
enum class Variant { kMappersAndMatrix, kMappers, kMapperAndMatrix, kMapper };

void setUpChannel(KvSmartPtr<KvGiMapperItemEntry>& entry, int32_t channel, Variant variant,
                  const KvGiMapper* entityMapper, const KvGiMaterialTraitsData& material,
                  const KvGeMatrix3d& objectMatrix) {
  if (channel < 1 || channel > KvGiMaterialTraitsData::kChannelCount) kvThrowError(eInvalidIndex);
  if (!(material.channelFlags & (1u << (channel - 1)))) {
    entry = nullptr;
    return;
  }
  if (!entry) entry = KvGiMapperItemEntry::createInstance();
  const KvGiMapper& channelMapper = material.channelMap(channel - 1).mapper;
  // Without the entity's mapper the material's stands alone rather than reading through null.
  if (!entityMapper && variant == Variant::kMappersAndMatrix) variant = Variant::kMapperAndMatrix;
  if (!entityMapper && variant == Variant::kMappers) variant = Variant::kMapper;
  switch (variant) {
    case Variant::kMappersAndMatrix:
      entry->setMappersAndObjectMatrix(*entityMapper, channelMapper, objectMatrix);
      break;
    case Variant::kMappers:
      entry->setMappers(*entityMapper, channelMapper);
      break;
    case Variant::kMapperAndMatrix:
      entry->setMaterialMapperAndObjectMatrix(channelMapper, objectMatrix);
      break;
    case Variant::kMapper:
      entry->setMaterialMapper(channelMapper);
      break;
  }
  entry->recompute();
}

KvSmartPtr<KvGiMapperItemEntry> duplicateEntry(const KvSmartPtr<KvGiMapperItemEntry>& source) {
  if (!source) return {};
  KvSmartPtr<KvGiMapperItemEntry> copy = KvGiMapperItemEntry::cast(source->duplicate().get());
  if (!copy) kvThrowError(eNotThatKindOfClass);
  return copy;
}

// Whether every index the list names is a vertex, and for a face list every loop fits the list,
// so that the cursors, which check nothing, stay inside the caller's arrays.
bool listFits(int32_t vertexCount, int32_t listCount, const int32_t* list, int32_t kind) {
  auto isVertex = [vertexCount](int32_t index) { return index >= 0 && index < vertexCount; };
  if (kind != KvGiMapperItemEntry::kShellFaceList)
    return std::all_of(list, list + listCount, isVertex);
  for (int32_t at = 0; at < listCount;) {
    const int64_t count = std::abs(int64_t(list[at]));
    if (count + 1 > int64_t(listCount) - at) return false;
    if (!std::all_of(list + at + 1, list + at + 1 + count, isVertex)) return false;
    at += int32_t(count) + 1;
  }
  return true;
}

}  // namespace

// --- entry -----------------------------------------------------------------------------------

void KvGiMapperItemEntryImpl::assignFrom(const KvRxObject* source) {
  const auto* other = dynamic_cast<const KvGiMapperItemEntryImpl*>(source);
  if (!other) kvThrowError(eNotApplicable);
  if (other != this) *this = *other;
}

void KvGiMapperItemEntryImpl::setMaterialMapperAndObjectMatrix(const KvGiMapper& materialMapper,
                                                               const KvGeMatrix3d& objectMatrix) {
  setMaterialMapper(materialMapper);
  setObjectMatrix(objectMatrix);
}

void KvGiMapperItemEntryImpl::setMaterialMapper(const KvGiMapper& materialMapper) {
  setMappers(materialMapper, materialMapper);
  flags_ &= ~kEntityMapper;
}

void KvGiMapperItemEntryImpl::setMappersAndObjectMatrix(const KvGiMapper& entityMapper,
                                                        const KvGiMapper& materialMapper,
                                                        const KvGeMatrix3d& objectMatrix) {
  setMappers(entityMapper, materialMapper);
  setObjectMatrix(objectMatrix);
}

void KvGiMapperItemEntryImpl::setMappers(const KvGiMapper& entityMapper,
                                         const KvGiMapper& materialMapper) {
  // The material's mapper may be the settings themselves: read it before they change.
  const KvGiMapper material = materialMapper;
  flags_ |= kEntityMapper;
  if (&entityMapper != &settings_) settings_ = entityMapper;
  if (settings_.autoTransform == 0) settings_.autoTransform = material.autoTransform;
  input_ = settings_.transform.inverted();
  entity_ = settings_.transform;
  settings_.transform = material.transform;
  flags_ &= ~kSuppliedValid;
  if (settings_.projection == 0) settings_.projection = material.projection;
  if (settings_.uTiling == 0) settings_.uTiling = material.uTiling;
  if (settings_.vTiling == 0) settings_.vTiling = material.vTiling;
  model_.setToIdentity();
  flags_ &= ~kDerivedValid;
}

void KvGiMapperItemEntryImpl::setInputTransform(const KvGeMatrix3d& matrix) {
  input_ = matrix;
  flags_ &= ~kDerivedValid;
}

void KvGiMapperItemEntryImpl::setModelTransform(const KvGeMatrix3d& matrix) {
  model_ = matrix;
  flags_ &= ~kDerivedValid;
}

void KvGiMapperItemEntryImpl::setObjectExtents(const KvGeExtents3d& extents) {
  const KvGePoint3d& low = extents.minPoint;
  const KvGePoint3d& high = extents.maxPoint;
  auto size = [](double s) { return std::abs(s) <= 1e-10 ? 1.0 : s; };
  const KvGeScale3d scale(size(high.x - low.x), size(high.y - low.y), size(high.z - low.z));
  setObjectMatrix(KvGeMatrix3d::translationMatrix(low - KvGePoint3d::kOrigin) *
                  KvGeMatrix3d::scaleMatrix(scale));
}

void KvGiMapperItemEntryImpl::setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points) {
  KvGeExtents3d extents;
  for (int32_t i = 0; points && i < count; ++i)
    extents.include(points[i]);
  setObjectExtents(extents);
}

void KvGiMapperItemEntryImpl::recompute() {
  coordinate_ = settings_.transform;
  switch (settings_.autoTransform) {
    case 0:
      coordinate_ = object_;
      break;
    case 2:
      input_ = hasEntityMapper() ? (entity_ * axisScaling(object_)).inverted() : object_.inverted();
      break;
    case 4:
      input_ = object_.inverted();
      break;
    default:
      break;
  }
  flags_ &= ~kDerivedValid;
  updateDerived();
}

void KvGiMapperItemEntryImpl::updateDerived() {
  if (flags_ & kDerivedValid) return;
  point_ = input_ * model_.inverted();
  normal_ = point_.isUniformOrthogonal() ? point_ : point_.inverted().transposed();
  flags_ |= kDerivedValid;
}

bool KvGiMapperItemEntryImpl::mapCoordinates(int32_t vertexCount, const KvGePoint3d* points,
                                             KvGePoint2d* texCoords, int32_t listCount,
                                             const int32_t* list, int32_t kind,
                                             const KvGeVector3d* singleNormal,
                                             const KvGeVector3d* faceNormals,
                                             const KvGeVector3d* vertexNormals) {
  if (!points || !texCoords || vertexCount <= 0) return false;
  if (kind < kShellFaceList || kind > kPolygon) return false;
  if (list && (listCount <= 0 || !listFits(vertexCount, listCount, list, kind))) return false;
  updateDerived();
  const KvGiProjectionContext context{proj::slotOf(settings_.projection), point_, normal_,
                                      coordinate_};
  const uint32_t flags = proj::slotFlags(context.slot);
  const bool perFace = (flags & proj::kPerFace) && kind != kPolygon && (list || kind == kTriangles);

  // A loop whose count runs past the list ends the mapping there.
  auto loopFits = [&]() { return std::abs(int64_t(list[0])) + 1 <= int64_t(listCount); };

  KvGiMappingIteratorSimple simple(0, points, texCoords);
  KvGiMappingIteratorPoly poly(points, texCoords, 0, nullptr);
  KvGiMappingIteratorTri tri(points, texCoords, 0, nullptr);
  KvGiMappingIteratorShell shell(points, texCoords, 0, nullptr);
  KvGiMappingIterator* it = nullptr;
  if (!list) {
    // Fewer than three points make no triangle: mapping them would read past the caller's array.
    if (perFace && vertexCount < 3) return false;
    simple.rebind(perFace ? 3 : vertexCount, points, texCoords, 0, nullptr);
    it = &simple;
  } else if (kind == kShellFaceList && perFace) {
    if (!loopFits()) return false;
    poly.rebind(0, points, texCoords, std::abs(list[0]), list + 1);
    it = &poly;
  } else if (kind == kShellFaceList) {
    shell.rebind(0, points, texCoords, listCount, list);
    it = &shell;
  } else if (kind == kTriangles && perFace) {
    // A list shorter than one triple names no triangle.
    if (listCount < 3) return false;
    tri.rebind(0, points, texCoords, 3, list);
    it = &tri;
  } else {
    poly.rebind(0, points, texCoords, listCount, list);
    it = &poly;
  }

  for (;;) {
    if (!(flags & proj::kNoNormals)) {
      const KvGeVector3d* perVertex = (flags & proj::kFaceNormalsOnly) ? nullptr : vertexNormals;
      const KvGeVector3d* single = singleNormal ? singleNormal : faceNormals;
      if (!single && vertexNormals && !it->isDone()) single = vertexNormals + it->vertexIndex();
      KvGeVector3d computed;
      if (!single) {
        computed = -kvgiIteratorPolygonNormal(*it, it->vertexCount());
        it->restart();
        single = &computed;
      }
      it->setNormals(single, faceNormals, perVertex);
      proj::walk(context, *it);
    } else {
      it->setNormals(nullptr, nullptr, nullptr);
      proj::walk(context, *it);
    }
    if (!perFace) return true;
    if (faceNormals) ++faceNormals;
    if (!list) {
      vertexCount -= 3;
      // A partial triangle left over at the end is not mapped rather than read past the points.
      if (vertexCount < 3) return true;
      points += 3;
      texCoords += 3;
      simple.rebind(3, points, texCoords, 0, nullptr);
    } else if (kind == kShellFaceList) {
      listCount -= std::abs(list[0]) + 1;
      if (listCount <= 0) return true;
      list += std::abs(list[0]) + 1;
      if (!loopFits()) return false;
      poly.rebind(0, points, texCoords, std::abs(list[0]), list + 1);
    } else {
      listCount -= 3;
      // So is a partial index triple at the end of the list.
      if (listCount < 3) return true;
      list += 3;
      tri.rebind(0, points, texCoords, 3, list);
    }
  }
}

void KvGiMapperItemEntryImpl::mapTriangle(const KvGePoint3d* points, const KvGeVector3d& normal,
                                          KvGePoint2d* texCoords) {
  if (!points || !texCoords) return;
  updateDerived();
  const KvGiProjectionContext context{proj::slotOf(settings_.projection), point_, normal_,
                                      coordinate_};
  KvGiMappingIteratorSimple it(3, points, texCoords);
  it.setNormals(&normal, nullptr, nullptr);
  proj::walk(context, it);
}

void KvGiMapperItemEntryImpl::mapTriangleAutoNormal(const KvGePoint3d* points,
                                                    KvGePoint2d* texCoords) {
  if (!points || !texCoords) return;
  std::fill(texCoords, texCoords + 3, KvGePoint2d{0.0, 0.0});
  mapTriangle(points, -kvgiPolygonNormal(3, points), texCoords);
}

void KvGiMapperItemEntryImpl::mapSuppliedCoordinates(const KvGePoint2d* points,
                                                     KvGePoint2d* texCoords, int32_t count) {
  if (count <= 0 || !points || !texCoords) return;
  if (!(flags_ & kSuppliedValid)) {
    const KvGeMatrix3d& t = settings_.transform;
    KvGeMatrix3d rotation = t;
    rotation.setTranslationPart({0, 0, 0});
    const KvGeMatrix3d inverse = t.inverted();
    const KvGeVector3d shift = t.translationPart();
    const KvGeVector3d s{inverse.axisX().length() * shift.x, inverse.axisY().length() * shift.y,
                         inverse.axisZ().length() * shift.z};
    KvGeMatrix3d flip;
    flip.makeFromOriginAndAxes({0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1});
    supplied_ = rotation * KvGeMatrix3d::translationMatrix(s) * flip;
    flags_ |= kSuppliedValid;
  }
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d q = supplied_ * KvGePoint3d{points[i].x, points[i].y, 0.0};
    texCoords[i] = {q.x, q.y};
  }
}

void KvGiMapperItemEntryImpl::setInputOrigin(const KvGePoint3d& point) {
  input_ = KvGeMatrix3d::translationMatrix(KvGePoint3d::kOrigin - point);
  flags_ &= ~kDerivedValid;
}

void KvGiMapperItemEntryImpl::setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) {
  if (count <= 0 || !points) {
    input_.setToIdentity();
  } else {
    KvGePoint3d low = points[0];
    for (int32_t i = 1; i < count; ++i)
      low = {std::min(low.x, points[i].x), std::min(low.y, points[i].y),
             std::min(low.z, points[i].z)};
    input_ = KvGeMatrix3d::translationMatrix(KvGePoint3d::kOrigin - low);
  }
  flags_ &= ~kDerivedValid;
}

// --- item ------------------------------------------------------------------------------------

void KvGiMapperItemImpl::assignFrom(const KvRxObject* source) {
  const auto* other = dynamic_cast<const KvGiMapperItemImpl*>(source);
  if (!other) kvThrowError(eNotApplicable);
  if (other == this) return;
  entry_ = duplicateEntry(other->entry_);
  hasEntityMapper_ = other->hasEntityMapper_;
  entityMapper_ = other->entityMapper_;
  key_ = other->key_;
  objectMatrix_ = other->objectMatrix_;
}

void KvGiMapperItemImpl::applyMaterialMappersAndMatrix(const KvGiMapper& entityMapper,
                                                       const KvGiMaterialTraitsData& material,
                                                       const KvGeMatrix3d& objectMatrix) {
  setUpChannel(entry_, 1, Variant::kMappersAndMatrix, &entityMapper, material, objectMatrix);
}
void KvGiMapperItemImpl::applyMaterialMappers(const KvGiMapper& entityMapper,
                                              const KvGiMaterialTraitsData& material) {
  setUpChannel(entry_, 1, Variant::kMappers, &entityMapper, material, KvGeMatrix3d::kIdentity);
}
void KvGiMapperItemImpl::applyMaterialMapperAndMatrix(const KvGiMaterialTraitsData& material,
                                                      const KvGeMatrix3d& objectMatrix) {
  setUpChannel(entry_, 1, Variant::kMapperAndMatrix, nullptr, material, objectMatrix);
}
void KvGiMapperItemImpl::applyMaterialMapper(const KvGiMaterialTraitsData& material) {
  setUpChannel(entry_, 1, Variant::kMapper, nullptr, material, KvGeMatrix3d::kIdentity);
}

void KvGiMapperItemImpl::record(const KvGiMapper* entityMapper, uint32_t materialKey,
                                const KvGeMatrix3d& objectMatrix) {
  hasEntityMapper_ = entityMapper != nullptr;
  entityMapper_ = entityMapper ? *entityMapper : KvGiMapper();
  key_ = materialKey;
  objectMatrix_ = objectMatrix;
}

void KvGiMapperItemImpl::setup(const KvGiMapper* entityMapper,
                               const KvGiMaterialTraitsData& material,
                               const KvGeMatrix3d& objectMatrix, uint32_t materialKey) {
  setUpChannel(entry_, 1, Variant::kMappersAndMatrix, entityMapper, material, objectMatrix);
  record(entityMapper, materialKey, objectMatrix);
}
void KvGiMapperItemImpl::setupWithoutMatrix(const KvGiMapper* entityMapper,
                                            const KvGiMaterialTraitsData& material,
                                            uint32_t materialKey) {
  setUpChannel(entry_, 1, Variant::kMappers, entityMapper, material, KvGeMatrix3d::kIdentity);
  record(entityMapper, materialKey, KvGeMatrix3d::kIdentity);
}
void KvGiMapperItemImpl::setupMaterialOnly(const KvGiMaterialTraitsData& material,
                                           const KvGeMatrix3d& objectMatrix, uint32_t materialKey) {
  setUpChannel(entry_, 1, Variant::kMapperAndMatrix, nullptr, material, objectMatrix);
  record(nullptr, materialKey, objectMatrix);
}
void KvGiMapperItemImpl::setupMaterialOnlyWithoutMatrix(const KvGiMaterialTraitsData& material,
                                                        uint32_t materialKey) {
  setUpChannel(entry_, 1, Variant::kMapper, nullptr, material, KvGeMatrix3d::kIdentity);
  record(nullptr, materialKey, KvGeMatrix3d::kIdentity);
}

void KvGiMapperItemImpl::setModelMatrix(const KvGeMatrix3d& matrix, bool recompute) {
  if (!entry_ || !entry_->isModelAutoTransform()) return;
  entry_->setObjectMatrix(matrix);
  if (recompute) entry_->recompute();
  objectMatrix_ = matrix;
}

void KvGiMapperItemImpl::setObjectExtents(const KvGeExtents3d& extents, bool recompute) {
  if (!entry_ || !entry_->isObjectAutoTransform()) return;
  entry_->setObjectExtents(extents);
  if (recompute) entry_->recompute();
  objectMatrix_ = entry_->objectMatrix();
}

void KvGiMapperItemImpl::setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points,
                                                    bool recompute) {
  if (!entry_ || !entry_->isObjectAutoTransform()) return;
  entry_->setObjectExtentsFromPoints(count, points);
  if (recompute) entry_->recompute();
  objectMatrix_ = entry_->objectMatrix();
}

void KvGiMapperItemImpl::setObjectMatrix(const KvGeMatrix3d& matrix, bool recompute) {
  if (!entry_ || !entry_->isObjectAutoTransform()) return;
  entry_->setObjectMatrix(matrix);
  if (recompute) entry_->recompute();
  objectMatrix_ = matrix;
}

void KvGiMapperItemImpl::setModelTransform(const KvGeMatrix3d& matrix, bool recompute) {
  if (!entry_) return;
  entry_->setModelTransform(matrix);
  if (recompute) entry_->recompute();
}

bool KvGiMapperItemImpl::isObjectMatrix(const KvGeMatrix3d& matrix) const {
  return objectMatrix_.isEqualTo(matrix, 1e-10);
}

bool KvGiMapperItemImpl::isSameMapper(const KvGiMapper* entityMapper, uint32_t materialKey) const {
  const bool mapperMatches =
      hasEntityMapper_ ? entityMapper && *entityMapper == entityMapper_ : !entityMapper;
  return mapperMatches && key_ == materialKey;
}

bool KvGiMapperItemImpl::isSameSetup(const KvGiMapper* entityMapper, uint32_t materialKey,
                                     const KvGeMatrix3d& objectMatrix) const {
  return isSameMapper(entityMapper, materialKey) && isObjectMatrix(objectMatrix);
}

bool KvGiMapperItemImpl::isSameKeyAndMatrix(uint32_t materialKey,
                                            const KvGeMatrix3d& objectMatrix) const {
  return key_ == materialKey && isObjectMatrix(objectMatrix);
}

void KvGiMapperItemImpl::setInputOrigin(const KvGePoint3d& point) {
  if (entry_ && entry_->needsInputOrigin()) entry_->setInputOrigin(point);
}

void KvGiMapperItemImpl::setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) {
  if (entry_ && entry_->needsInputOrigin()) entry_->setInputOriginFromPoints(count, points);
}

void KvGiMapperItemImpl::setInputTransform(const KvGeMatrix3d& matrix, bool onlyWhereNeeded) {
  if (entry_ && (!onlyWhereNeeded || entry_->needsInputOrigin())) entry_->setInputTransform(matrix);
}

// --- render item -----------------------------------------------------------------------------

KvGiMapperRenderItemImpl::KvGiMapperRenderItemImpl() : inner_(KvGiMapperItem::createInstance()) {}

void KvGiMapperRenderItemImpl::assignFrom(const KvRxObject* source) {
  const auto* other = dynamic_cast<const KvGiMapperRenderItemImpl*>(source);
  if (!other) kvThrowError(eNotApplicable);
  if (other == this) return;
  KvSmartPtr<KvGiMapperItem> inner = KvGiMapperItem::cast(other->inner_->duplicate().get());
  if (!inner) kvThrowError(eNotThatKindOfClass);
  std::array<KvSmartPtr<KvGiMapperItemEntry>, kFurther> channels;
  for (size_t i = 0; i < channels.size(); ++i)
    channels[i] = duplicateEntry(other->channels_[i]);
  inner_ = inner;
  channels_ = channels;
}

KvSmartPtr<KvGiMapperItemEntry>& KvGiMapperRenderItemImpl::slot(int32_t channel) {
  if (channel < kFirstFurtherChannel || channel > kLastChannel) kvThrowError(eInvalidIndex);
  return channels_[size_t(channel - kFirstFurtherChannel)];
}

KvSmartPtr<KvGiMapperItemEntry> KvGiMapperRenderItemImpl::channelEntry(int32_t channel) const {
  if (channel == 1) return inner_->entry();
  return const_cast<KvGiMapperRenderItemImpl*>(this)->slot(channel);
}

void KvGiMapperRenderItemImpl::applyChannelMappersAndMatrix(int32_t channel,
                                                            const KvGiMapper& entityMapper,
                                                            const KvGiMaterialTraitsData& material,
                                                            const KvGeMatrix3d& objectMatrix) {
  setUpChannel(slot(channel), channel, Variant::kMappersAndMatrix, &entityMapper, material,
               objectMatrix);
}
void KvGiMapperRenderItemImpl::applyChannelMappers(int32_t channel, const KvGiMapper& entityMapper,
                                                   const KvGiMaterialTraitsData& material) {
  setUpChannel(slot(channel), channel, Variant::kMappers, &entityMapper, material,
               KvGeMatrix3d::kIdentity);
}
void KvGiMapperRenderItemImpl::applyChannelMapperAndMatrix(int32_t channel,
                                                           const KvGiMaterialTraitsData& material,
                                                           const KvGeMatrix3d& objectMatrix) {
  setUpChannel(slot(channel), channel, Variant::kMapperAndMatrix, nullptr, material, objectMatrix);
}
void KvGiMapperRenderItemImpl::applyChannelMapper(int32_t channel,
                                                  const KvGiMaterialTraitsData& material) {
  setUpChannel(slot(channel), channel, Variant::kMapper, nullptr, material,
               KvGeMatrix3d::kIdentity);
}

void KvGiMapperRenderItemImpl::setup(const KvGiMapper* entityMapper,
                                     const KvGiMaterialTraitsData& material,
                                     const KvGeMatrix3d& objectMatrix, uint32_t materialKey) {
  inner_->setup(entityMapper, material, objectMatrix, materialKey);
  for (int32_t c = kFirstFurtherChannel; c <= kLastChannel; ++c)
    setUpChannel(slot(c), c, Variant::kMappersAndMatrix, entityMapper, material, objectMatrix);
}
void KvGiMapperRenderItemImpl::setupWithoutMatrix(const KvGiMapper* entityMapper,
                                                  const KvGiMaterialTraitsData& material,
                                                  uint32_t materialKey) {
  inner_->setupWithoutMatrix(entityMapper, material, materialKey);
  for (int32_t c = kFirstFurtherChannel; c <= kLastChannel; ++c)
    setUpChannel(slot(c), c, Variant::kMappers, entityMapper, material, KvGeMatrix3d::kIdentity);
}
void KvGiMapperRenderItemImpl::setupMaterialOnly(const KvGiMaterialTraitsData& material,
                                                 const KvGeMatrix3d& objectMatrix,
                                                 uint32_t materialKey) {
  inner_->setupMaterialOnly(material, objectMatrix, materialKey);
  for (int32_t c = kFirstFurtherChannel; c <= kLastChannel; ++c)
    setUpChannel(slot(c), c, Variant::kMapperAndMatrix, nullptr, material, objectMatrix);
}
void KvGiMapperRenderItemImpl::setupMaterialOnlyWithoutMatrix(
    const KvGiMaterialTraitsData& material, uint32_t materialKey) {
  inner_->setupMaterialOnlyWithoutMatrix(material, materialKey);
  for (int32_t c = kFirstFurtherChannel; c <= kLastChannel; ++c)
    setUpChannel(slot(c), c, Variant::kMapper, nullptr, material, KvGeMatrix3d::kIdentity);
}

void KvGiMapperRenderItemImpl::setModelMatrix(const KvGeMatrix3d& matrix, bool recompute) {
  if (inner_->isModelAutoTransform()) inner_->setModelMatrix(matrix, recompute);
  for (auto& e : channels_) {
    if (!e || !e->isModelAutoTransform()) continue;
    e->setObjectMatrix(matrix);
    if (recompute) e->recompute();
  }
}

void KvGiMapperRenderItemImpl::setObjectExtents(const KvGeExtents3d& extents, bool recompute) {
  if (inner_->isObjectAutoTransform()) inner_->setObjectExtents(extents, recompute);
  for (auto& e : channels_) {
    if (!e || !e->isObjectAutoTransform()) continue;
    e->setObjectExtents(extents);
    if (recompute) e->recompute();
  }
}

void KvGiMapperRenderItemImpl::setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points,
                                                          bool recompute) {
  if (inner_->isObjectAutoTransform()) inner_->setObjectExtentsFromPoints(count, points, recompute);
  for (auto& e : channels_) {
    if (!e || !e->isObjectAutoTransform()) continue;
    e->setObjectExtentsFromPoints(count, points);
    if (recompute) e->recompute();
  }
}

void KvGiMapperRenderItemImpl::setObjectMatrix(const KvGeMatrix3d& matrix, bool recompute) {
  if (inner_->isObjectAutoTransform()) inner_->setObjectMatrix(matrix, recompute);
  for (auto& e : channels_) {
    if (!e || !e->isObjectAutoTransform()) continue;
    e->setObjectMatrix(matrix);
    if (recompute) e->recompute();
  }
}

void KvGiMapperRenderItemImpl::setModelTransform(const KvGeMatrix3d& matrix, bool recompute) {
  inner_->setModelTransform(matrix, recompute);
  for (auto& e : channels_) {
    if (!e) continue;
    e->setModelTransform(matrix);
    if (recompute) e->recompute();
  }
}

template <class Ask>
bool KvGiMapperRenderItemImpl::any(Ask ask) const {
  if (ask(*inner_)) return true;
  return std::any_of(channels_.begin(), channels_.end(),
                     [&](const KvSmartPtr<KvGiMapperItemEntry>& e) { return e && ask(*e); });
}

bool KvGiMapperRenderItemImpl::hasEntityMapper() const {
  if (!inner_->hasEntityMapper()) return false;
  return std::all_of(
      channels_.begin(), channels_.end(),
      [](const KvSmartPtr<KvGiMapperItemEntry>& e) { return !e || e->hasEntityMapper(); });
}
bool KvGiMapperRenderItemImpl::isObjectAutoTransform() const {
  return any([](const auto& o) { return o.isObjectAutoTransform(); });
}
bool KvGiMapperRenderItemImpl::isModelAutoTransform() const {
  return any([](const auto& o) { return o.isModelAutoTransform(); });
}
bool KvGiMapperRenderItemImpl::needsObjectGeometry() const {
  return any([](const auto& o) { return o.needsObjectGeometry(); });
}
bool KvGiMapperRenderItemImpl::needsInputOrigin() const {
  return any([](const auto& o) { return o.needsInputOrigin(); });
}

void KvGiMapperRenderItemImpl::setInputOrigin(const KvGePoint3d& point) {
  if (inner_->needsInputOrigin()) inner_->setInputOrigin(point);
  for (auto& e : channels_)
    if (e && e->needsInputOrigin()) e->setInputOrigin(point);
}

void KvGiMapperRenderItemImpl::setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) {
  if (inner_->needsInputOrigin()) inner_->setInputOriginFromPoints(count, points);
  for (auto& e : channels_)
    if (e && e->needsInputOrigin()) e->setInputOriginFromPoints(count, points);
}

void KvGiMapperRenderItemImpl::setInputTransform(const KvGeMatrix3d& matrix, bool onlyWhereNeeded) {
  inner_->setInputTransform(matrix, onlyWhereNeeded);
  for (auto& e : channels_)
    if (e && (!onlyWhereNeeded || e->needsInputOrigin())) e->setInputTransform(matrix);
}
