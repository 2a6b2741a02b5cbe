// A material (DXF "MATERIAL"): ambient, diffuse and specular colours, six texture channels
// (diffuse, specular, reflection, opacity, bump, refraction) each with a map, and scalar
// rendering properties. Drawings keep materials in the dictionary "ACAD_MATERIAL" under their
// names; "ByLayer", "ByBlock" and "Global" are the standard ones.
#ifndef KV_DB_MATERIAL_H
#define KV_DB_MATERIAL_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvDbObject.h"
#include "KvGiMaterialChannelMap.h"
#include "KvGiMaterialColor.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbMaterial : public KvDbObject {
 public:
  enum Channel { kDiffuse = 0, kSpecular, kReflection, kOpacity, kBump, kRefraction };
  static constexpr int kChannelCount = 6;

  // Registered as "AcDbMaterial" (DXF "MATERIAL", "ObjectDBX Classes", version 23/14, proxy
  // flags 0x481, class flags 0x180).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbMaterial> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbMaterial>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet without a registered class.
  static KvSmartPtr<KvDbMaterial> createInstance();

  KvDbMaterial();
  ~KvDbMaterial() override;

  // The key under which the owner dictionary holds the material (empty when it does not), or
  // the stored name without a dictionary owner. Renaming renames the dictionary entry too:
  // eInvalidKey when the dictionary refuses, the stored name changed all the same.
  KvResult putName(const KvString& name);
  KvString fetchName() const;
  void putDescription(const KvString& text);
  KvString fetchDescription() const;
  void putAmbient(const KvGiMaterialColor& color);
  KvGiMaterialColor fetchAmbient() const;
  // The channel setters store the map as the one seen by accessors and drawing and copy it into
  // the form filed to files; the getters give the former. Maps share their textures: the
  // material holds a reference to the very texture it was given, and hands out references.
  void putDiffuse(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map);
  void fetchDiffuse(KvGiMaterialColor& color, KvGiMaterialChannelMap& map) const;
  void putSpecular(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map, double gloss);
  void fetchSpecular(KvGiMaterialColor& color, KvGiMaterialChannelMap& map, double& gloss) const;
  void putReflection(const KvGiMaterialChannelMap& map);
  KvGiMaterialChannelMap fetchReflection() const;
  void putOpacity(double opacity, const KvGiMaterialChannelMap& map);
  void fetchOpacity(double& opacity, KvGiMaterialChannelMap& map) const;
  void putBump(const KvGiMaterialChannelMap& map);
  KvGiMaterialChannelMap fetchBump() const;
  void putRefraction(double index, const KvGiMaterialChannelMap& map);
  void fetchRefraction(double& index, KvGiMaterialChannelMap& map) const;
  double fetchTranslucence() const;
  void putTranslucence(double value);
  double fetchSelfIllumination() const;
  void putSelfIllumination(double value);
  double fetchReflectivity() const;
  void putReflectivity(double value);
  int32_t fetchMode() const;
  void putMode(int32_t value);
  int32_t fetchChannelFlags() const;
  void putChannelFlags(int32_t value);
  int32_t fetchIlluminationModel() const;
  void putIlluminationModel(int32_t value);
  // The advanced properties: each setter also marks them as set.
  double fetchColorBleedScale() const;
  void putColorBleedScale(double value);
  double fetchIndirectBumpScale() const;
  void putIndirectBumpScale(double value);
  double fetchReflectanceScale() const;
  void putReflectanceScale(double value);
  double fetchTransmittanceScale() const;
  void putTransmittanceScale(double value);
  bool fetchTwoSided() const;
  void putTwoSided(bool value);
  int32_t fetchLuminanceMode() const;
  void putLuminanceMode(int32_t value);
  double fetchLuminance() const;
  void putLuminance(double value);
  double fetchGloss() const;
  void putGloss(double value);
  // Never filed; the setter stores its three values (recorded for undo).
  void fetchNormalMap(KvGiMaterialChannelMap& map, int32_t& method, double& strength) const;
  void putNormalMap(const KvGiMaterialChannelMap& map, int32_t method, double strength);
  bool fetchAnonymous() const;
  void putAnonymous(bool value);
  int32_t fetchGlobalIlluminationMode() const;
  void putGlobalIlluminationMode(int32_t value);
  int32_t fetchFinalGatherMode() const;
  void putFinalGatherMode(int32_t value);
  bool advancedPropertiesSet() const;

  // The current material (CMATERIAL) refuses to be erased: eCannotBeErasedByCaller.
  KvResult eraseHook(bool erasing) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // 0x20000 for the drawing's by-block material, 0x40000 for its by-layer material: what a
  // vectorizer asks (with no traits) to resolve materials by block and by layer. Material traits
  // receive every property with the live maps, closed by the factor -0.1 for the drawing's
  // global material and 0.96 for any other.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
};

// A new drawing's "ACAD_MATERIAL" with "ByLayer", "ByBlock" and "Global" in the standard grey;
// CMATERIAL names "ByLayer".
void kvdbCreateStandardMaterials(KvDbDatabase* database);
// Finds or creates the dictionary and each missing standard material (with the constructor's
// defaults); entries found are used unchanged. A null CMATERIAL becomes "ByLayer".
void kvdbEnsureStandardMaterials(KvDbDatabase* database);

#endif  // KV_DB_MATERIAL_H
