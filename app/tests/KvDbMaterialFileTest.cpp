// A material's six channel maps through whole saves and loads of DWG and DXF files: each channel
// holds an image-file, wood or marble texture with its own blend factor and mapper, and every
// field of every map comes back, and the drawing saved keeps them as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbMaterial.h"
#include "KvGiMaterialTexture.h"
#include "KvIndependentReader.h"
#include "KvMaterialTestTextures.h"

namespace kvdbmaterialfiletest {

namespace {

struct SaveForm {
  const char* name;
  int32_t fileType;  // 0 DWG, 1 ASCII DXF
  KvDb::DwgVersion version;
};

constexpr SaveForm kForms[] = {
    {"DWG 2018", 0, KvDb::kDwgAC1032}, {"DWG 2007", 0, KvDb::kDwgAC1021},
    {"DWG 2000", 0, KvDb::kDwgAC1015}, {"DXF 2018", 1, KvDb::kDwgAC1032},
    {"DXF 2000", 1, KvDb::kDwgAC1015},
};

enum TextureKind { kImageFile, kWood, kMarble, kKindCount };

std::string colorText(const KvGiMaterialColor& c) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d %.17g %08x)", c.method, c.factor, c.color.color());
  return text;
}

// Every field of a map, its texture's included, in one line: a difference names the field.
std::string describe(const KvGiMaterialChannelMap& map) {
  std::string text = "source " + std::to_string(map.source());
  char number[64];
  std::snprintf(number, sizeof number, " blend %.17g", map.blendFactor);
  text += number;
  const KvGiMapper& m = map.mapper;
  text += " projection " + std::to_string(m.projection) + " tiling " + std::to_string(m.uTiling) +
          "x" + std::to_string(m.vTiling) + " auto " + std::to_string(m.autoTransform) + " [";
  for (const auto& row : m.transform.entry)
    for (double e : row) {
      std::snprintf(number, sizeof number, " %.17g", e);
      text += number;
    }
  text += " ]";
  const KvGiMaterialTexture* t = map.texture();
  if (!t) return text + " no texture";
  if (const auto* file = dynamic_cast<const KvGiImageFileTexture*>(t))
    return text + " file '" + file->sourceFileName().toAnsi() + "'";
  if (const auto* wood = dynamic_cast<const KvGiWoodTexture*>(t)) {
    std::snprintf(number, sizeof number, " %.17g %.17g %.17g", wood->parameter1(),
                  wood->parameter2(), wood->parameter3());
    return text + " wood " + colorText(wood->color1()) + colorText(wood->color2()) + number;
  }
  if (const auto* marble = dynamic_cast<const KvGiMarbleTexture*>(t)) {
    std::snprintf(number, sizeof number, " %.17g %.17g", marble->parameter1(),
                  marble->parameter2());
    return text + " marble " + colorText(marble->color1()) + colorText(marble->color2()) + number;
  }
  return text + " another texture";
}

// A map of the kind for the channel, every field away from its default and from the other
// channels' fields.
KvGiMaterialChannelMap channelMap(TextureKind kind, int channel) {
  KvGiMaterialChannelMap map;
  switch (kind) {
    case kImageFile: {
      KvString name;
      name.setFormatted(u"Textures/Brick %d.png", channel);
      map.setSourceFileName(name);
      break;
    }
    case kWood:
      map = kvtestTextureMap(kvtestWoodTexture());
      break;
    default:
      map = kvtestTextureMap(kvtestMarbleTexture());
      break;
  }
  map.blendFactor = 0.125 * (channel + 1);
  map.mapper.projection = 2 + channel % 3;
  map.mapper.uTiling = 2;
  // U and V differ in some channels: files keep V apart from the object itself.
  map.mapper.vTiling = channel % 2 ? 3 : 2;
  map.mapper.autoTransform = channel % 2 ? 2 : 4;
  map.mapper.transform.entry[0][0] = 1.5 + channel;
  map.mapper.transform.entry[0][3] = -2.25 * (channel + 1);
  map.mapper.transform.entry[1][2] = 0.75;
  return map;
}

class MaterialFile : public KvDbDrawingEngineTest<> {
 protected:
  KvSmartPtr<KvDbDatabase> saveAndLoad(const SaveForm& form, std::string* dxf = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), form.fileType, form.version);
    if (!stream) return nullptr;
    if (dxf) *dxf = contentsOf(stream.get());
    return loadDrawing(stream.get());
  }
  static void fetchMaps(const KvDbMaterial& material,
                        KvGiMaterialChannelMap (&maps)[KvDbMaterial::kChannelCount]) {
    KvGiMaterialColor color;
    double value = 0.0;
    material.fetchDiffuse(color, maps[KvDbMaterial::kDiffuse]);
    material.fetchSpecular(color, maps[KvDbMaterial::kSpecular], value);
    maps[KvDbMaterial::kReflection] = material.fetchReflection();
    material.fetchOpacity(value, maps[KvDbMaterial::kOpacity]);
    maps[KvDbMaterial::kBump] = material.fetchBump();
    material.fetchRefraction(value, maps[KvDbMaterial::kRefraction]);
  }
  void storeMaterial(const KvChar* name, const KvGiMaterialChannelMap (&maps)[6]) {
    const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
    material->putDiffuse({}, maps[KvDbMaterial::kDiffuse]);
    material->putSpecular({}, maps[KvDbMaterial::kSpecular], 0.5);
    material->putReflection(maps[KvDbMaterial::kReflection]);
    material->putOpacity(1.0, maps[KvDbMaterial::kOpacity]);
    material->putBump(maps[KvDbMaterial::kBump]);
    material->putRefraction(1.0, maps[KvDbMaterial::kRefraction]);
    openAs<KvDbDictionary>(database->materialDictionaryId(true))
        ->store(KvString(name), material.get());
  }
  static KvSmartPtr<KvDbMaterial> materialNamed(KvDbDatabase* drawing, const KvChar* name) {
    const auto materials = openAs<KvDbDictionary>(drawing->materialDictionaryId(false));
    if (!materials) return nullptr;
    return openAs<KvDbMaterial>(materials->idFor(KvString(name)), KvDb::openForReading);
  }
};

// Three materials, each channel of each with another kind, so that every kind travels through
// every channel, the diffuse channel (whose wood and marble the object itself carries from 2007
// on) among them.
TEST_F(MaterialFile, EveryChannelMapComesBackFieldByFieldFromEachFileForm) {
  const KvChar* const kNames[kKindCount] = {u"Rotation0", u"Rotation1", u"Rotation2"};
  KvGiMaterialChannelMap given[kKindCount][KvDbMaterial::kChannelCount];
  for (int r = 0; r < kKindCount; ++r) {
    for (int c = 0; c < KvDbMaterial::kChannelCount; ++c)
      given[r][c] = channelMap(TextureKind((c + r) % kKindCount), c);
    storeMaterial(kNames[r], given[r]);
  }
  KvDxfAuditBatch audit("material-maps");
  for (const SaveForm& form : kForms) {
    SCOPED_TRACE(form.name);
    std::string dxf;
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(form, form.fileType ? &dxf : nullptr);
    ASSERT_TRUE(loaded);
    if (form.fileType) audit.add(form.name, dxf);
    for (int r = 0; r < kKindCount; ++r) {
      const KvSmartPtr<KvDbMaterial> material = materialNamed(loaded.get(), kNames[r]);
      ASSERT_TRUE(material) << r;
      KvGiMaterialChannelMap read[KvDbMaterial::kChannelCount];
      fetchMaps(*material, read);
      for (int c = 0; c < KvDbMaterial::kChannelCount; ++c)
        EXPECT_EQ(describe(read[c]), describe(given[r][c])) << "rotation " << r << " channel " << c;
      // The records that carried what the object could not are gone again.
      EXPECT_TRUE(material->extensionDictionaryId().isNull()) << r;
    }
    // The save leaves the drawing as it was. It puts the material back from its undo record,
    // so the maps hold equal textures, not the very objects they were given.
    for (int r = 0; r < kKindCount; ++r) {
      const KvSmartPtr<KvDbMaterial> material = materialNamed(database.get(), kNames[r]);
      ASSERT_TRUE(material);
      KvGiMaterialChannelMap held[KvDbMaterial::kChannelCount];
      fetchMaps(*material, held);
      for (int c = 0; c < KvDbMaterial::kChannelCount; ++c)
        EXPECT_EQ(describe(held[c]), describe(given[r][c])) << "rotation " << r << " channel " << c;
    }
  }
  audit.check();
}

}  // namespace

}  // namespace kvdbmaterialfiletest
