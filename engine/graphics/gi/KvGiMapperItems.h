// How a drawable's material maps are placed on its geometry: an entry combines the entity's own
// mapper with a material channel's, keeps the matrices into the mapper's space and back, and
// computes texture coordinates for points, polygons, triangle lists and shells; an item holds
// the entry of the first channel with what it was built from, a render item all eight channels.
// The implementations come with the material library, which installs their pseudo-constructors.
#ifndef KV_GI_MAPPER_ITEMS_H
#define KV_GI_MAPPER_ITEMS_H

#include <cstdint>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiMapper.h"
#include "KvGiMaterialItems.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiMapperItemEntry : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMapperItemEntry)
 public:
  // What mapCoordinates is given: a shell face list, index triples or one polygon.
  enum ListKind : int32_t { kShellFaceList = 0, kTriangles = 1, kPolygon = 2 };

  // A new entry through the registered class (eNotInitializedYet without it).
  static KvSmartPtr<KvGiMapperItemEntry> createInstance();

  // The effective mapper.
  virtual const KvGiMapper& mapper() const = 0;
  virtual void setMaterialMapperAndObjectMatrix(const KvGiMapper& materialMapper,
                                                const KvGeMatrix3d& objectMatrix) = 0;
  // The material's mapper alone: no entity mapper is present afterwards.
  virtual void setMaterialMapper(const KvGiMapper& materialMapper) = 0;
  virtual void setMappersAndObjectMatrix(const KvGiMapper& entityMapper,
                                         const KvGiMapper& materialMapper,
                                         const KvGeMatrix3d& objectMatrix) = 0;
  // The entity's mapper with the material's filling what it leaves unset (code 0).
  virtual void setMappers(const KvGiMapper& entityMapper, const KvGiMapper& materialMapper) = 0;
  virtual const KvGeMatrix3d& inputTransform() const = 0;
  virtual void setInputTransform(const KvGeMatrix3d& matrix) = 0;
  virtual const KvGeMatrix3d& modelTransform() const = 0;
  virtual void setModelTransform(const KvGeMatrix3d& matrix) = 0;
  // The unit cube mapped onto the object.
  virtual const KvGeMatrix3d& objectMatrix() const = 0;
  virtual void setObjectMatrix(const KvGeMatrix3d& matrix) = 0;
  // Flat sizes count as 1, so the cube never collapses.
  virtual void setObjectExtents(const KvGeExtents3d& extents) = 0;
  virtual void setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points) = 0;
  virtual const KvGeMatrix3d& coordinateTransform() const = 0;
  virtual void setCoordinateTransform(const KvGeMatrix3d& matrix) = 0;
  // Applies the automatic transform.
  virtual void recompute() = 0;
  // Texture coordinates (indexed by vertex index, or by position without a list) of a primitive;
  // each normal argument may be null, faceNormals has one normal per face.
  virtual bool mapCoordinates(int32_t vertexCount, const KvGePoint3d* points,
                              KvGePoint2d* texCoords, int32_t listCount, const int32_t* list,
                              int32_t kind, const KvGeVector3d* singleNormal,
                              const KvGeVector3d* faceNormals,
                              const KvGeVector3d* vertexNormals) = 0;
  virtual void mapTriangle(const KvGePoint3d* points, const KvGeVector3d& normal,
                           KvGePoint2d* texCoords) = 0;
  virtual void mapTriangleAutoNormal(const KvGePoint3d* points, KvGePoint2d* texCoords) = 0;
  // Coordinates the primitive already carries, through the mapper's transform only.
  virtual void mapSuppliedCoordinates(const KvGePoint2d* points, KvGePoint2d* texCoords,
                                      int32_t count) = 0;
  virtual bool hasEntityMapper() const = 0;
  virtual bool isObjectAutoTransform() const = 0;
  virtual bool isModelAutoTransform() const = 0;
  virtual bool needsObjectGeometry() const = 0;
  virtual bool needsInputOrigin() const = 0;
  virtual void setInputOrigin(const KvGePoint3d& point) = 0;
  virtual void setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) = 0;
};

class KvGiMapperItem : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMapperItem)
 public:
  static KvSmartPtr<KvGiMapperItem> createInstance();

  // Each keeps the first channel's entry while the material has a map there, else drops it.
  virtual void applyMaterialMappersAndMatrix(const KvGiMapper& entityMapper,
                                             const KvGiMaterialTraitsData& material,
                                             const KvGeMatrix3d& objectMatrix) = 0;
  virtual void applyMaterialMappers(const KvGiMapper& entityMapper,
                                    const KvGiMaterialTraitsData& material) = 0;
  virtual void applyMaterialMapperAndMatrix(const KvGiMaterialTraitsData& material,
                                            const KvGeMatrix3d& objectMatrix) = 0;
  virtual void applyMaterialMapper(const KvGiMaterialTraitsData& material) = 0;
  virtual KvSmartPtr<KvGiMapperItemEntry> entry() const = 0;
  // The set-ups also record what they were built from for the comparisons; entityMapper may be
  // null only while the material has no map.
  virtual void setup(const KvGiMapper* entityMapper, const KvGiMaterialTraitsData& material,
                     const KvGeMatrix3d& objectMatrix, uint32_t materialKey) = 0;
  virtual void setupWithoutMatrix(const KvGiMapper* entityMapper,
                                  const KvGiMaterialTraitsData& material, uint32_t materialKey) = 0;
  virtual void setupMaterialOnly(const KvGiMaterialTraitsData& material,
                                 const KvGeMatrix3d& objectMatrix, uint32_t materialKey) = 0;
  virtual void setupMaterialOnlyWithoutMatrix(const KvGiMaterialTraitsData& material,
                                              uint32_t materialKey) = 0;
  virtual void setModelMatrix(const KvGeMatrix3d& matrix, bool recompute) = 0;
  virtual void setObjectExtents(const KvGeExtents3d& extents, bool recompute) = 0;
  virtual void setObjectExtentsFromPoints(int32_t count, const KvGePoint3d* points,
                                          bool recompute) = 0;
  virtual void setObjectMatrix(const KvGeMatrix3d& matrix, bool recompute) = 0;
  virtual void setModelTransform(const KvGeMatrix3d& matrix, bool recompute) = 0;
  virtual bool isObjectMatrix(const KvGeMatrix3d& matrix) const = 0;
  virtual bool isSameSetup(const KvGiMapper* entityMapper, uint32_t materialKey,
                           const KvGeMatrix3d& objectMatrix) const = 0;
  virtual bool isSameMapper(const KvGiMapper* entityMapper, uint32_t materialKey) const = 0;
  virtual bool isSameKeyAndMatrix(uint32_t materialKey, const KvGeMatrix3d& objectMatrix) const = 0;
  virtual bool isSameKey(uint32_t materialKey) const = 0;
  virtual bool hasEntityMapper() const = 0;
  virtual bool isObjectAutoTransform() const = 0;
  virtual bool isModelAutoTransform() const = 0;
  virtual bool needsObjectGeometry() const = 0;
  virtual bool needsInputOrigin() const = 0;
  virtual void setInputOrigin(const KvGePoint3d& point) = 0;
  virtual void setInputOriginFromPoints(int32_t count, const KvGePoint3d* points) = 0;
  virtual void setInputTransform(const KvGeMatrix3d& matrix, bool onlyWhereNeeded) = 0;
};

// All eight channels: channel 1 through an inner item, 2 to 8 through entries of their own
// (eInvalidIndex for another channel number).
class KvGiMapperRenderItem : public KvGiMapperItem {
  KV_RX_DECLARE_MEMBERS(KvGiMapperRenderItem)
 public:
  static constexpr int32_t kFirstFurtherChannel = 2;
  static constexpr int32_t kLastChannel = 8;

  static KvSmartPtr<KvGiMapperRenderItem> createInstance();

  virtual void applyChannelMappersAndMatrix(int32_t channel, const KvGiMapper& entityMapper,
                                            const KvGiMaterialTraitsData& material,
                                            const KvGeMatrix3d& objectMatrix) = 0;
  virtual void applyChannelMappers(int32_t channel, const KvGiMapper& entityMapper,
                                   const KvGiMaterialTraitsData& material) = 0;
  virtual void applyChannelMapperAndMatrix(int32_t channel, const KvGiMaterialTraitsData& material,
                                           const KvGeMatrix3d& objectMatrix) = 0;
  virtual void applyChannelMapper(int32_t channel, const KvGiMaterialTraitsData& material) = 0;
  // Channel 1 is the inner item's entry.
  virtual KvSmartPtr<KvGiMapperItemEntry> channelEntry(int32_t channel) const = 0;
};

#endif  // KV_GI_MAPPER_ITEMS_H
