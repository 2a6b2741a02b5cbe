// The data of a material. Each channel has two maps: the live one that accessors and drawing
// see, and the filed one that file filers write and read and that the conversions before saving
// adapt to the target version.
#ifndef KV_DB_MATERIAL_IMPL_H
#define KV_DB_MATERIAL_IMPL_H

#include <array>

#include "KvDbMaterial.h"
#include "KvDbObjectImpl.h"
#include "KvGiMaterialTexture.h"
#include "KvGiVariantValue.h"

class KvDbMaterialImpl : public KvDbObjectImpl {
 public:
  using Maps = std::array<KvGiMaterialChannelMap, KvDbMaterial::kChannelCount>;

  // Stores the map as live and filed.
  void setChannel(int channel, const KvGiMaterialChannelMap& map);

  // Before a save: textures and tilings the file cannot hold and the advanced properties go to
  // records of the extension dictionary ("DIFFUSE" ... containers, "...TILE", "ADVMATERIAL",
  // and for 2000 to 2004 files "ACAD_XREC_ROUNDTRIP").
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // After a load: the records are read back, applied and removed; the filed maps become live.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvString name;
  KvString description;
  KvGiMaterialColor ambient;
  KvGiMaterialColor diffuse;
  KvGiMaterialColor specular;
  double gloss = 0.5;
  double opacity = 1.0;
  double refractionIndex = 1.0;
  double translucence = 0.0;
  double selfIllumination = 0.0;
  double reflectivity = 0.0;
  int32_t mode = 0;
  int32_t channelFlags = 127;
  int32_t illuminationModel = 0;
  double colorBleedScale = 100.0;
  double indirectBumpScale = 100.0;
  double reflectanceScale = 100.0;
  double transmittanceScale = 100.0;
  bool twoSided = true;
  int32_t luminanceMode = 0;
  double luminance = 0.0;
  KvGiMaterialChannelMap normalMap;
  int32_t normalMapMethod = 0;
  double normalMapStrength = 1.0;
  bool anonymous = false;
  int32_t globalIlluminationMode = 3;
  int32_t finalGatherMode = 3;
  // Set by the setters of the advanced properties; governs the record "ADVMATERIAL".
  bool advancedSet = false;
  Maps filed;
  Maps live;
};

// The procedural textures as the material files them. Wood and marble carry two colours (0 is
// colour A, 1 colour B) and three or two real parameters but share no interface for them.

// A new wood (kind 0) or marble (kind 1) texture; null for any other kind.
KvSmartPtr<KvGiProceduralTexture> kvdbNewColoredTexture(int32_t kind);
// 3 for wood, 2 for marble, 0 for any other texture.
int kvdbTextureParameterCount(const KvGiProceduralTexture& texture);
KvGiMaterialColor kvdbTextureColor(const KvGiProceduralTexture& texture, int which);
void kvdbSetTextureColor(KvGiProceduralTexture& texture, int which, const KvGiMaterialColor& color);
double kvdbTextureParameter(const KvGiProceduralTexture& texture, int index);
void kvdbSetTextureParameter(KvGiProceduralTexture& texture, int index, double value);
// A generic texture's definition as a plain value (undefined without one), and a new generic
// texture holding a definition.
KvGiVariantValue kvdbTextureDefinition(const KvGiGenericTexture& texture);
KvSmartPtr<KvGiGenericTexture> kvdbNewGenericTexture(const KvGiVariantValue& definition);
// The map's texture when it is procedural; null otherwise.
const KvGiProceduralTexture* kvdbProceduralTextureOf(const KvGiMaterialChannelMap& map);

#endif  // KV_DB_MATERIAL_IMPL_H
