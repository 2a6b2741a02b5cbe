// The mapper entry, item and render item behind the interfaces of KvGiMapperItems.h.
#ifndef KV_GI_MAPPER_ITEMS_IMPL_H
#define KV_GI_MAPPER_ITEMS_IMPL_H

#include <array>
#include <cstdint>

#include "KvGiMapperItems.h"

class KvGiMapperItemEntryImpl : public KvGiMapperItemEntry {
 public:
  enum Flags : uint32_t { kEntityMapper = 0x1, kDerivedValid = 0x2, kSuppliedValid = 0x4 };

  void assignFrom(const KvRxObject* source) override;

  const KvGiMapper& mapper() const override { return settings_; }
  void setMaterialMapperAndObjectMatrix(const KvGiMapper& materialMapper,
                                        const KvGeMatrix3d& objectMatrix) override;
  void setMaterialMapper(const KvGiMapper& materialMapper) override;
  void setMappersAndObjectMatrix(const KvGiMapper& entityMapper, const KvGiMapper& materialMapper,
                                 const KvGeMatrix3d& objectMatrix) override;
  void setMappers(const KvGiMapper& entityMapper, const KvGiMapper& materialMapper) override;
  const KvGeMatrix3d& inputTransform() const override { return input_; }
  void setInputTransform(const KvGeMatrix3d& matrix) override;
  const KvGeMatrix3d& modelTransform() const override { return model_; }
  void setModelTransform(const KvGeMatrix3d& matrix) override;
  const KvGeMatrix3d& objectMatrix() const override { return object_; }
  void setObjectMatrix(const KvGeMatrix3d& matrix) override { object_ = matrix; }
  void setObjectExtents(const KvGeExtents3d& extents) override;
  void setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points) override;
  const KvGeMatrix3d& coordinateTransform() const override { return coordinate_; }
  void setCoordinateTransform(const KvGeMatrix3d& matrix) override { coordinate_ = matrix; }
  void recompute() override;
  bool mapCoordinates(int32_t vertexCount, const KvGePoint3d* points, KvGePoint2d* texCoords,
                      int32_t listCount, const int32_t* list, int32_t kind,
                      const KvGeVector3d* singleNormal, const KvGeVector3d* faceNormals,
                      const KvGeVector3d* vertexNormals) override;
  void mapTriangle(const KvGePoint3d* points, const KvGeVector3d& normal,
                   KvGePoint2d* texCoords) override;
  void mapTriangleAutoNormal(const KvGePoint3d* points, KvGePoint2d* texCoords) override;
  void mapSuppliedCoordinates(const KvGePoint2d* points, KvGePoint2d* texCoords,
                              int32_t count) override;
  bool hasEntityMapper() const override { return (flags_ & kEntityMapper) != 0; }
  bool isObjectAutoTransform() const override { return settings_.autoTransform == 2; }
  bool isModelAutoTransform() const override { return settings_.autoTransform == 4; }
  bool needsObjectGeometry() const override {
    return isObjectAutoTransform() || needsInputOrigin();
  }
  bool needsInputOrigin() const override {
    return !hasEntityMapper() && !isModelAutoTransform() && !isObjectAutoTransform();
  }
  void setInputOrigin(const KvGePoint3d& point) override;
  void setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) override;

  uint32_t flags() const { return flags_; }
  const KvGeMatrix3d& pointMatrix() const { return point_; }
  const KvGeMatrix3d& normalMatrix() const { return normal_; }

 private:
  void updateDerived();

  KvGiMapper settings_;
  KvGeMatrix3d input_;
  KvGeMatrix3d model_;
  KvGeMatrix3d object_;
  KvGeMatrix3d coordinate_;
  KvGeMatrix3d entity_;
  KvGeMatrix3d point_;
  KvGeMatrix3d normal_;
  KvGeMatrix3d supplied_;
  uint32_t flags_ = 0;
};

class KvGiMapperItemImpl : public KvGiMapperItem {
 public:
  void assignFrom(const KvRxObject* source) override;

  void applyMaterialMappersAndMatrix(const KvGiMapper& entityMapper,
                                     const KvGiMaterialTraitsData& material,
                                     const KvGeMatrix3d& objectMatrix) override;
  void applyMaterialMappers(const KvGiMapper& entityMapper,
                            const KvGiMaterialTraitsData& material) override;
  void applyMaterialMapperAndMatrix(const KvGiMaterialTraitsData& material,
                                    const KvGeMatrix3d& objectMatrix) override;
  void applyMaterialMapper(const KvGiMaterialTraitsData& material) override;
  KvSmartPtr<KvGiMapperItemEntry> entry() const override { return entry_; }
  void setup(const KvGiMapper* entityMapper, const KvGiMaterialTraitsData& material,
             const KvGeMatrix3d& objectMatrix, uint32_t materialKey) override;
  void setupWithoutMatrix(const KvGiMapper* entityMapper, const KvGiMaterialTraitsData& material,
                          uint32_t materialKey) override;
  void setupMaterialOnly(const KvGiMaterialTraitsData& material, const KvGeMatrix3d& objectMatrix,
                         uint32_t materialKey) override;
  void setupMaterialOnlyWithoutMatrix(const KvGiMaterialTraitsData& material,
                                      uint32_t materialKey) override;
  void setModelMatrix(const KvGeMatrix3d& matrix, bool recompute) override;
  void setObjectExtents(const KvGeExtents3d& extents, bool recompute) override;
  void setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points,
                                  bool recompute) override;
  void setObjectMatrix(const KvGeMatrix3d& matrix, bool recompute) override;
  void setModelTransform(const KvGeMatrix3d& matrix, bool recompute) override;
  bool isObjectMatrix(const KvGeMatrix3d& matrix) const override;
  bool isSameSetup(const KvGiMapper* entityMapper, uint32_t materialKey,
                   const KvGeMatrix3d& objectMatrix) const override;
  bool isSameMapper(const KvGiMapper* entityMapper, uint32_t materialKey) const override;
  bool isSameKeyAndMatrix(uint32_t materialKey, const KvGeMatrix3d& objectMatrix) const override;
  bool isSameKey(uint32_t materialKey) const override { return key_ == materialKey; }
  bool hasEntityMapper() const override { return !entry_ || entry_->hasEntityMapper(); }
  bool isObjectAutoTransform() const override { return entry_ && entry_->isObjectAutoTransform(); }
  bool isModelAutoTransform() const override { return entry_ && entry_->isModelAutoTransform(); }
  bool needsObjectGeometry() const override { return entry_ && entry_->needsObjectGeometry(); }
  bool needsInputOrigin() const override { return entry_ && entry_->needsInputOrigin(); }
  void setInputOrigin(const KvGePoint3d& point) override;
  void setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) override;
  void setInputTransform(const KvGeMatrix3d& matrix, bool onlyWhereNeeded) override;

 private:
  void record(const KvGiMapper* entityMapper, uint32_t materialKey,
              const KvGeMatrix3d& objectMatrix);

  KvSmartPtr<KvGiMapperItemEntry> entry_;
  bool hasEntityMapper_ = false;
  KvGiMapper entityMapper_;
  uint32_t key_ = 0;
  KvGeMatrix3d objectMatrix_;
};

class KvGiMapperRenderItemImpl : public KvGiMapperRenderItem {
 public:
  KvGiMapperRenderItemImpl();
  void assignFrom(const KvRxObject* source) override;

  void applyMaterialMappersAndMatrix(const KvGiMapper& entityMapper,
                                     const KvGiMaterialTraitsData& material,
                                     const KvGeMatrix3d& objectMatrix) override {
    inner_->applyMaterialMappersAndMatrix(entityMapper, material, objectMatrix);
  }
  void applyMaterialMappers(const KvGiMapper& entityMapper,
                            const KvGiMaterialTraitsData& material) override {
    inner_->applyMaterialMappers(entityMapper, material);
  }
  void applyMaterialMapperAndMatrix(const KvGiMaterialTraitsData& material,
                                    const KvGeMatrix3d& objectMatrix) override {
    inner_->applyMaterialMapperAndMatrix(material, objectMatrix);
  }
  void applyMaterialMapper(const KvGiMaterialTraitsData& material) override {
    inner_->applyMaterialMapper(material);
  }
  KvSmartPtr<KvGiMapperItemEntry> entry() const override { return inner_->entry(); }
  void setup(const KvGiMapper* entityMapper, const KvGiMaterialTraitsData& material,
             const KvGeMatrix3d& objectMatrix, uint32_t materialKey) override;
  void setupWithoutMatrix(const KvGiMapper* entityMapper, const KvGiMaterialTraitsData& material,
                          uint32_t materialKey) override;
  void setupMaterialOnly(const KvGiMaterialTraitsData& material, const KvGeMatrix3d& objectMatrix,
                         uint32_t materialKey) override;
  void setupMaterialOnlyWithoutMatrix(const KvGiMaterialTraitsData& material,
                                      uint32_t materialKey) override;
  void setModelMatrix(const KvGeMatrix3d& matrix, bool recompute) override;
  void setObjectExtents(const KvGeExtents3d& extents, bool recompute) override;
  void setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points,
                                  bool recompute) override;
  void setObjectMatrix(const KvGeMatrix3d& matrix, bool recompute) override;
  void setModelTransform(const KvGeMatrix3d& matrix, bool recompute) override;
  bool isObjectMatrix(const KvGeMatrix3d& matrix) const override {
    return inner_->isObjectMatrix(matrix);
  }
  bool isSameSetup(const KvGiMapper* entityMapper, uint32_t materialKey,
                   const KvGeMatrix3d& objectMatrix) const override {
    return inner_->isSameSetup(entityMapper, materialKey, objectMatrix);
  }
  bool isSameMapper(const KvGiMapper* entityMapper, uint32_t materialKey) const override {
    return inner_->isSameMapper(entityMapper, materialKey);
  }
  bool isSameKeyAndMatrix(uint32_t materialKey, const KvGeMatrix3d& objectMatrix) const override {
    return inner_->isSameKeyAndMatrix(materialKey, objectMatrix);
  }
  bool isSameKey(uint32_t materialKey) const override { return inner_->isSameKey(materialKey); }
  bool hasEntityMapper() const override;
  bool isObjectAutoTransform() const override;
  bool isModelAutoTransform() const override;
  bool needsObjectGeometry() const override;
  bool needsInputOrigin() const override;
  void setInputOrigin(const KvGePoint3d& point) override;
  void setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) override;
  void setInputTransform(const KvGeMatrix3d& matrix, bool onlyWhereNeeded) override;

  void applyChannelMappersAndMatrix(int32_t channel, const KvGiMapper& entityMapper,
                                    const KvGiMaterialTraitsData& material,
                                    const KvGeMatrix3d& objectMatrix) override;
  void applyChannelMappers(int32_t channel, const KvGiMapper& entityMapper,
                           const KvGiMaterialTraitsData& material) override;
  void applyChannelMapperAndMatrix(int32_t channel, const KvGiMaterialTraitsData& material,
                                   const KvGeMatrix3d& objectMatrix) override;
  void applyChannelMapper(int32_t channel, const KvGiMaterialTraitsData& material) override;
  KvSmartPtr<KvGiMapperItemEntry> channelEntry(int32_t channel) const override;

 private:
  static constexpr int32_t kFurther = kLastChannel - kFirstFurtherChannel + 1;
  KvSmartPtr<KvGiMapperItemEntry>& slot(int32_t channel);
  // Whether the inner item or any present channel entry answers true.
  template <class Ask>
  bool any(Ask ask) const;

  KvSmartPtr<KvGiMapperItem> inner_;
  std::array<KvSmartPtr<KvGiMapperItemEntry>, kFurther> channels_;
};

#endif  // KV_GI_MAPPER_ITEMS_IMPL_H
