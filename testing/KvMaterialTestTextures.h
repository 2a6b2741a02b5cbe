// Channel maps with a texture of each kind, for the tests of materials, alone and through whole
// saves: every value differs from the defaults, so that a value lost on the way shows.
#ifndef KV_MATERIAL_TEST_TEXTURES_H
#define KV_MATERIAL_TEST_TEXTURES_H

#include "KvDbMaterial.h"

inline KvGiProceduralTextureData kvtestWoodTexture() {
  KvGiProceduralTextureData t;
  t.kind = KvGiProceduralTextureData::kWood;
  t.colorA = {1, 0.25, KvCmEntityColor(0xC2102030)};
  t.colorB = {1, 0.75, KvCmEntityColor(0xC2405060)};
  t.parameters = {1.5, 2.5, 3.5};
  return t;
}

inline KvGiProceduralTextureData kvtestMarbleTexture() {
  KvGiProceduralTextureData t;
  t.kind = KvGiProceduralTextureData::kMarble;
  t.colorA = {1, 0.5, KvCmEntityColor(0xC2010203)};
  t.colorB = {1, 0.125, KvCmEntityColor(0xC2040506)};
  t.parameters = {4.5, 5.5, 0.0};
  return t;
}

// A definition with every kind of value, a nested table among them; without undefined elements,
// which are never filed.
inline KvGiProceduralTextureData kvtestGenericTexture() {
  KvGiVariantValue inner;
  inner.setElement(KvString(u"on"), KvGiVariantValue::ofBool(true));
  inner.setElement(KvString(u"tint"), KvGiVariantValue::ofColor(0xC2203040));
  KvGiVariantValue definition;
  definition.setElement(KvString(u"name"), KvGiVariantValue::ofString(KvString(u"brick")));
  definition.setElement(KvString(u"rows"), KvGiVariantValue::ofInt(-12));
  definition.setElement(KvString(u"scale"), KvGiVariantValue::ofDouble(0.375));
  definition.setElement(KvString(u"mortar"), KvGiVariantValue::ofColor(0xC3000005));
  definition.setElement(KvString(u"options"), inner);
  KvGiProceduralTextureData t;
  t.kind = KvGiProceduralTextureData::kGeneric;
  t.definition = definition;
  return t;
}

inline KvGiMaterialChannelMap kvtestTextureMap(const KvGiProceduralTextureData& texture) {
  KvGiMaterialChannelMap map;
  map.setTexture(texture);
  return map;
}

#endif  // KV_MATERIAL_TEST_TEXTURES_H
