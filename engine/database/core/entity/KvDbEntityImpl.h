// The data of an entity: the common properties every entity class carries.
#ifndef KV_DB_ENTITY_IMPL_H
#define KV_DB_ENTITY_IMPL_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbObjectImpl.h"

class KvDbDxfFiler;
class KvDbEntity;
class KvEntityContainer;
class KvDbObjectContextData;
class KvGiMapper;

// Bits of the entity flags.
namespace KvDbEntityFlags {
inline constexpr uint8_t kNoReceiveShadows = 0x01;
inline constexpr uint8_t kNoCastShadows = 0x02;
inline constexpr uint8_t kShadowBits = 0x03;
inline constexpr uint8_t kInvisible = 0x04;
inline constexpr uint8_t kMaterialKindShift = 3;
inline constexpr uint8_t kMaterialKindBits = 0x18;
// Caches: cleared whenever the graphics change.
inline constexpr uint8_t kCacheBits = 0xE0;
inline constexpr uint8_t kMapperCached = 0x20;
}  // namespace KvDbEntityFlags

// Properties given explicitly, which database defaults leave alone.
namespace KvDbEntitySetFlags {
inline constexpr uint8_t kLinetypeScale = 0x02;
inline constexpr uint8_t kColor = 0x04;
inline constexpr uint8_t kTransparency = 0x08;
inline constexpr uint8_t kLineWeight = 0x10;
inline constexpr uint8_t kPlotStyle = 0x20;
inline constexpr uint8_t kThickness = 0x40;
// Reading an entity from a file marks all of them.
inline constexpr uint8_t kAllFromFile = 0x7E;
}  // namespace KvDbEntitySetFlags

inline constexpr uint8_t kvdbLineWeightIndexByLayer = 29;

// The previous and next entity of a Release 13 to 2000 chain, kept between reading an entity and
// resolving its container's list, and between writing the container and writing the entity.
struct KvDbEntityLinks {
  KvDbObjectId previous;
  KvDbObjectId next;
};

// The entity properties that nearly every entity of a drawing leaves at their defaults. An
// entity carries them in a block of their own, made when one of them is first given a value
// other than its default: a drawing holds hundreds of thousands of entities, and the fields
// inline cost each of them 80 bytes.
struct KvDbEntityRareFields {
  KvDbEntityRareFields();
  ~KvDbEntityRareFields();
  KvDbEntityRareFields(const KvDbEntityRareFields&) = delete;
  KvDbEntityRareFields& operator=(const KvDbEntityRareFields&) = delete;

  KvDbObjectId plotStyleId;
  KvDbObjectId colorId;
  KvDbObjectId materialId;
  KvDbObjectId visualStyleIds[3];
  // Both null while the entity has no chain links.
  KvDbEntityLinks links;
  KvArray<uint8_t> graphics;
  std::unique_ptr<KvDbObjectContextDataManager> contextDataManager;
  // Valid while the entity flags have kMapperCached.
  std::shared_ptr<const KvGiMapper> mapperCache;
};

// The implementation setters take a sub-entity flag and do not check the open state (the public
// operations do). Entity classes derive it to add their own data.
class KvDbEntityImpl : public KvDbObjectImpl {
 public:
  KvDbEntityImpl();
  ~KvDbEntityImpl() override;

  static KvDbEntityImpl* of(const KvDbEntity* entity);

  // The container of owned entities (attributes, vertices); null for classes without one.
  virtual KvEntityContainer* subEntityContainer() { return nullptr; }
  // A DXF group of the entity's subclass data that the common groups do not know; classes with
  // groups of their own there read them and answer true. The default leaves the value unread.
  bool readUnknownDxfGroup(KvDbDxfFiler& filer, int32_t code) override;
  // Gives owned vertices whose widths are unset (negative) the owner's default widths; only 2D
  // polylines have any. A sequence end read through a bag filer asks its owner for it.
  virtual void applyDefaultWidths() {}
  // Thickness for classes that have one.
  virtual double thickness() const { return 0.0; }
  virtual void putThickness(double) {}

  // One group of the common entity data, for entity classes whose DXF readers take their own
  // groups and the common ones in one loop; the filer stands after the group's code. A group the
  // entity base does not know is left unread.
  void readDxfCommonGroup(KvDbDxfFiler& filer, KvDbEntity& entity, int32_t code);

  // Turning on also marks the object changed and drops the caches of the entity flags.
  void setGraphicsChanged(bool changed);

  // The stored material, or for a missing one the drawing's standard material of the kind
  // (null for kind 3 or while the drawing has none).
  KvDbObjectId materialOfKind() const;
  // The plot style id, or for a missing one the default entry of the drawing's
  // "ACAD_PLOTSTYLENAME" dictionary; the dictionary is never made by asking.
  KvDbObjectId effectivePlotStyleId() const;
  KvDbObjectId effectiveLinetypeId() const;
  KvDbObjectId effectiveMaterialId() const;
  uint8_t materialKind() const {
    return uint8_t((entityFlags_ & KvDbEntityFlags::kMaterialKindBits) >>
                   KvDbEntityFlags::kMaterialKindShift);
  }
  void setMaterialKind(uint8_t kind);

  void putLinetypeId(KvDbObjectId id);
  void putMaterialId(KvDbObjectId id, bool subEntities);
  void putLayerId(KvDbObjectId id, bool subEntities);
  void putColorIndex(int16_t index, bool subEntities);
  void putColorValue(KvCmEntityColor color, KvDbObjectId colorId, bool subEntities);
  // The colour of the colour object when the colour id opens (an object of another class raises
  // the not-that-kind-of-class error), else the packed colour.
  KvCmColor effectiveColor() const;
  void putLinetypeScale(double scale, bool subEntities);
  void putLineWeight(int32_t lineWeight, bool subEntities);
  void putPlotStyleName(int8_t type, KvDbObjectId id, bool subEntities);
  void putVisibility(bool invisible, bool subEntities);
  // Stores the mapper's extended data (null removes it) and caches the record.
  void putMaterialMapper(KvDbEntity* self, const KvGiMapper* mapper);
  void copyCommonProperties(const KvDbEntityImpl& source);
  // Run by the public colour, material and mapper setters once the value is stored (never by
  // filing), for classes whose geometry carries such values of its own per face or edge.
  enum class EditedProperty { kColor, kMaterial, kMapper };
  virtual void propertyEdited(KvDbEntity* /*self*/, EditedProperty /*what*/, bool /*subEntities*/) {}

  // Stored graphics: resizes them to count and gives the bytes (null for 0).
  uint8_t* graphicsBuffer(size_t count);
  const KvArray<uint8_t>& graphicsData() const;
  void putGraphicsData(KvArray<uint8_t>&& bytes);

  // The fields of the rare block: reading one the entity never set answers its default and
  // makes no block; setting one to its default on an entity without a block makes none either.
  // The stored material; putMaterialId also sets the material kind, putStoredMaterialId not.
  KvDbObjectId materialId() const { return rare_ ? rare_->materialId : KvDbObjectId(); }
  void putStoredMaterialId(KvDbObjectId id) {
    if (rare_ || !id.isNull()) rareFields().materialId = id;
  }
  KvDbObjectId plotStyleId() const { return rare_ ? rare_->plotStyleId : KvDbObjectId(); }
  void putPlotStyleId(KvDbObjectId id) {
    if (rare_ || !id.isNull()) rareFields().plotStyleId = id;
  }
  KvDbObjectId colorId() const { return rare_ ? rare_->colorId : KvDbObjectId(); }
  void putColorId(KvDbObjectId id) {
    if (rare_ || !id.isNull()) rareFields().colorId = id;
  }
  // kind is 0 to 2 (callers check it).
  KvDbObjectId entityVisualStyleId(int32_t kind) const {
    return rare_ ? rare_->visualStyleIds[kind] : KvDbObjectId();
  }
  void putEntityVisualStyleId(int32_t kind, KvDbObjectId id) {
    if (rare_ || !id.isNull()) rareFields().visualStyleIds[kind] = id;
  }
  bool hasVisualStyle() const;
  const std::shared_ptr<const KvGiMapper>& mapperCache() const;
  void putMapperCache(std::shared_ptr<const KvGiMapper> mapper);
  // The block itself, for copies of every rare field at once; null when the entity has none.
  const KvDbEntityRareFields* rareFieldsIfAny() const { return rare_.get(); }

  bool hasNoLinks() const {
    return !rare_ || (rare_->links.previous.isNull() && rare_->links.next.isNull());
  }
  void putEntityLinks(const KvDbEntityLinks& links);
  // Gives the pair and removes it from the entity; null ids when it has none.
  KvDbEntityLinks takeEntityLinks();
  const KvDbEntityLinks* entityLinks() const { return hasNoLinks() ? nullptr : &rare_->links; }
  // An entity read from a chained file keeps its links until its owner's walk takes them; one
  // erased before that (a line of a split multiline attribute, which the load of the first line
  // joins and erases) stays in memory, erased, so that the walk still finds its next entity.
  bool mayEraseForever() const override { return hasNoLinks(); }

  // Annotative classes make an empty manager in their constructors; a new one replaces it.
  KvDbObjectContextDataManager* contextDataManager() const override {
    return rare_ ? rare_->contextDataManager.get() : nullptr;
  }
  void createContextDataManager();
  // Drops every representation an annotative entity kept: a manager there is takes an empty
  // one's place; an entity without one stays without.
  void resetContextDataManager();
  // Whether the entity counts among the drawing's annotative objects (the database's count,
  // raised when such an entity is loaded or unerased and lowered when it is erased): here an
  // entity that keeps context data and whose "AcadAnnotative" data mark it annotative (data
  // that mark it not annotative do not count); classes with a test of their own replace it.
  virtual bool isAnnotative() const { return contextDataManager() && isAnnotativeByXData(); }
  // The common properties: plot style, colour index, linetype scale, linetype, layer and
  // material (KvDbEntityAudit.cpp). Entity classes run it first in their own audits.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Rebuilds the representations from the extension dictionary after the base conversion; the
  // colour object of a named colour gives the packed colour, and a true colour saved to an
  // older DWG version comes back from its round-trip record.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // DWG saves of Release 13 to 2007 keep what the version lacks (lineweight, true colour,
  // material, shadows, visual styles) in round-trip records of the "ACAD" extended data, unless
  // the host's round-trip setting is off (KvDbEntityRoundTrip.cpp).
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Whether the conversions before a save and after a load may do more for self than the entity
  // base's part does. A class whose conversions are the base's answers false for objects of its
  // own exact type: a derived class, a host's among them, may replace any conversion.
  virtual bool addsToConversions(const KvDbObject* /*self*/) const { return true; }
  // Takes the round-trip records out of the extended data and restores what they kept (a true
  // colour only while the entity's index still matches it); a damaged record is reported and
  // left, the others are still restored. False when nothing was taken out.
  bool restoreRoundTripData(KvDbObject* self);

  // Annotative representations (KvDbEntityContextData.cpp). The representation of the current
  // annotation scale, else the default, else the first (which becomes the default); null
  // without a database or without representations.
  KvSmartPtr<KvDbObjectContextData> currentContextData();
  // Applies the default representation, when there is one, through applyContextData.
  void applyDefaultContextData(KvDbObject* self);
  // An entity that a save for an older version put on a per-scale layer (one carrying
  // "AcadAnnotativeDecomposition", whose "ASDK_XREC_ANNO_SCALE_INFO" names the scale and the
  // layer the entity was on) goes back to that layer and, when its class keeps representations
  // and the scale is one of the drawing's, regains that scale's representation and is annotative
  // again. An entity on an erased layer without such data goes to layer "0". Self must be open
  // for write when anything changes.
  void restoreAnnotativeLayer(KvDbObject* self);
  // Gives the entity the representation's data; nothing in the base.
  virtual void applyContextData(KvDbObject* self, KvDbObjectContextData* data);
  // After an older file was read: exactly one representation is the default (the first of the
  // default's scale, else the first), and an annotative entity, or one without a representation
  // of the current scale (an MText read from a file newer than 2013 keeps its own), takes the
  // current scale's representation or the default.
  void fixDefaultContextData(KvDbObject* self, int32_t format, KvDb::DwgVersion version);
  // Stores the extended data, then clears the annotative flag (the second 1070 after the
  // application name) of its "AcadAnnotative" data and stores that again.
  static void clearAnnotativeFlag(KvDbObject* object, const KvResBuf* xdata);

  KvDbObjectId linetypeId_;
  KvDbObjectId layerId_;
  double linetypeScale_ = 1.0;
  KvCmEntityColor color_{uint32_t(KvCmEntityColor::kByLayer) << 24};
  uint32_t transparency_ = 0;
  uint8_t lineWeightIndex_ = kvdbLineWeightIndexByLayer;
  int8_t plotStyleType_ = 0;
  uint8_t entityFlags_ = 0;
  uint8_t setFlags_ = 0;

 private:
  // Makes the block on first use.
  KvDbEntityRareFields& rareFields();
  // Drops the block once nothing in it differs from the defaults (the chain links of a
  // Release 13 to 2000 load are in every entity's block until the container takes them).
  void dropRareFieldsIfDefault();

  std::unique_ptr<KvDbEntityRareFields> rare_;
};

#endif  // KV_DB_ENTITY_IMPL_H
