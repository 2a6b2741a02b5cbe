// The material and colour helper of a fill: what of a face's material, material mapping and
// colour and of an edge's colour travels to the target, and in which form. Between two different
// databases it finds or creates a matching material in the target, remembering every answer.
#ifndef KV_BASE_MATERIAL_AND_COLOR_HELPER_H
#define KV_BASE_MATERIAL_AND_COLOR_HELPER_H

#include <cstdint>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGiMapper.h"
#include "KvIMaterialAndColorHelper.h"
#include "KvRuntimeTypes.h"
#include "KvRxObject.h"

class KvGiMaterialTraitsTaker;
class KvString;

// What the helper asks of a database, over the database's own protocol extension: implemented
// above the entities (the access layer sees no database names). Material ids travel as their
// pointer-sized values; 0 is no material.
class KvBrMaterialDatabaseAccess {
 public:
  virtual ~KvBrMaterialDatabaseAccess() = default;
  // Whether the database offers what the operations below need (the drawing database's protocol
  // extension); a helper answers eNotInitializedYet for a database that does not.
  virtual bool servesDatabase(const KvRxObject* database) const {
    (void)database;
    return true;
  }
  // A drawing context (a KvGiContext) over the database; the helper only hands it back to the
  // lookups below.
  virtual KvRxObjectPtr newGiContext(KvRxObject* database) const = 0;
  virtual uintptr_t materialIdOfHandle(KvRxObject& context, uint64_t handle) const = 0;
  virtual uintptr_t materialIdOfName(KvRxObject& context, const KvString& name) const = 0;
  // The object of the id, opened for reading; null when it does not open.
  virtual KvRxObjectPtr openObject(KvRxObject* database, uintptr_t id) const = 0;
  // The handle of the database's object of the id: the value a face names its material by once
  // a builder has stored it. 0 for no id or an id of no object of that database.
  virtual uint64_t materialHandleOfId(KvRxObject* database, uintptr_t id) const = 0;
  // A new material in the target database with what the taker recorded, carrying the mapping
  // and the colour where given; its id into id.
  virtual KvResult createMaterial(KvRxObject* target, KvRxObject* source,
                                  const KvGiMaterialTraitsTaker& taker, const KvGiMapper* mapping,
                                  const KvCmEntityColor* color, uintptr_t& id) const = 0;
};

// The runtime service under which the layer above the entities leaves its implementation of
// the interface above, for helpers that cannot see the database.
inline constexpr const KvChar* kvBrMaterialDatabaseAccessService = u"KvBrMaterialDatabaseAccess";

// One answer of the helper between two databases: the first three fields are the key.
struct KvBrMaterialCacheEntry {
  uintptr_t sourceMaterial = 0;
  KvGiMapper mapping;
  KvCmEntityColor color{0xC8000000u};
  uintptr_t targetMaterial = 0;
};

class KvBaseMaterialAndColorHelper : public KvIMaterialAndColorHelper {
 public:
  explicit KvBaseMaterialAndColorHelper(uintptr_t defaultMaterial = 0);
  ~KvBaseMaterialAndColorHelper() override;

  // Stores the two ends (both the other side's database when one side is the modeller), the
  // transfer flags and a drawing context over the source. Keeps the cache.
  KvResult prepare(const KvBrepBuilderFillerParams& params) override;
  KvResult faceAppearance(const KvBrFace& face, uintptr_t& material, KvGiMapper& mapping,
                          bool& hasMapping, KvCmEntityColor& color, bool& hasColor) override;
  KvResult edgeColor(const KvBrEdge& edge, KvCmEntityColor& color, bool& hasColor) override;

  // The mapping every output and every new key starts from: 1, 1, 1, 1 and identity.
  static const KvGiMapper& defaultMappingValue();

  // transferFlags bits.
  static constexpr uint32_t kPassFaceColors = 1;
  static constexpr uint32_t kPassMappings = 2;
  static constexpr uint32_t kGiveEdgeColors = 4;

  KvRxObject* sourceDatabase() const { return sourceDatabase_.get(); }
  KvRxObject* targetDatabase() const { return targetDatabase_.get(); }
  KvRxObject* context() const { return context_.get(); }
  uint32_t transferFlags() const { return transferFlags_; }
  bool sameKind() const { return sameKind_; }
  const KvArray<KvBrMaterialCacheEntry>& materialCache() const { return materialCache_; }

 protected:
  // The hooks of derived helpers: colour conversion between databases (the base cannot:
  // eNotImplementedYet), an existing target material for a key (the base knows none: 0), and
  // notice of a material made for a key.
  virtual KvResult convertColor(const KvCmEntityColor& source, KvCmEntityColor& target);
  virtual uintptr_t findMaterial(const KvBrMaterialCacheEntry& entry);
  virtual void materialCreated(const KvBrMaterialCacheEntry& entry);
  // The database services of a database; null when it offers none (the helper then answers
  // eNotInitializedYet). The base asks the runtime service kvBrMaterialDatabaseAccessService,
  // which the layer above the entities provides while its module is loaded; without it, none.
  // The pointer is good while that module stays loaded.
  virtual const KvBrMaterialDatabaseAccess* databaseAccess(const KvRxObject* database) const;

  uintptr_t readFaceMaterial(const KvBrFace& face) const;
  bool readFaceMapping(const KvBrFace& face, KvGiMapper& mapping) const;
  bool readFaceColor(const KvBrFace& face, KvCmEntityColor& color) const;
  bool readEdgeColor(const KvBrEdge& edge, KvCmEntityColor& color) const;
  void releaseContext();

  KvRxObjectPtr sourceDatabase_;
  KvRxObjectPtr targetDatabase_;
  KvRxObjectPtr context_;
  uintptr_t defaultMaterial_ = 0;
  bool useDefaultMapping_ = false;
  KvGiMapper defaultMapping_;
  bool useDefaultFaceColor_ = false;
  KvCmEntityColor defaultFaceColor_{0xC8000000u};
  bool useDefaultEdgeColor_ = false;
  KvCmEntityColor defaultEdgeColor_{0xC8000000u};
  uint32_t transferFlags_ = 0;
  bool sameKind_ = false;
  KvArray<KvBrMaterialCacheEntry> materialCache_;
};

// The colour-only helper of fills between the drawing and the modeller: no databases, no
// materials; the colours pass as they are.
class KvBaseColorHelper : public KvBaseMaterialAndColorHelper {
 public:
  KvBaseColorHelper() : KvBaseMaterialAndColorHelper(0) {}
  // 0 for a drawing and modeller pair either way round, else eNotApplicable.
  KvResult prepare(const KvBrepBuilderFillerParams& params) override;
  KvResult faceAppearance(const KvBrFace& face, uintptr_t& material, KvGiMapper& mapping,
                          bool& hasMapping, KvCmEntityColor& color, bool& hasColor) override;
  KvResult edgeColor(const KvBrEdge& edge, KvCmEntityColor& color, bool& hasColor) override;
};

#endif  // KV_BASE_MATERIAL_AND_COLOR_HELPER_H
