// Channel maps with a texture of each kind, for the tests of materials, alone and through whole
// saves: every value differs from the defaults, so that a value lost on the way shows. Each call
// makes a new texture object.
#ifndef KV_MATERIAL_TEST_TEXTURES_H
#define KV_MATERIAL_TEST_TEXTURES_H

#include "KvDbMaterial.h"
#include "KvGiMaterialTexture.h"
#include "KvGiVariant.h"
#include "KvGiVariantValue.h"

inline KvSmartPtr<KvGiMaterialTexture> kvtestWoodTexture() {
  const KvGiWoodTexturePtr t = KvGiWoodTexture::createInstance();
  t->setColor1({1, 0.25, KvCmEntityColor(0xC2102030)});
  t->setColor2({1, 0.75, KvCmEntityColor(0xC2405060)});
  t->setParameter1(1.5);
  t->setParameter2(2.5);
  t->setParameter3(3.5);
  return t;
}

inline KvSmartPtr<KvGiMaterialTexture> kvtestMarbleTexture() {
  const KvGiMarbleTexturePtr t = KvGiMarbleTexture::createInstance();
  t->setColor1({1, 0.5, KvCmEntityColor(0xC2010203)});
  t->setColor2({1, 0.125, KvCmEntityColor(0xC2040506)});
  t->setParameter1(4.5);
  t->setParameter2(5.5);
  return t;
}

// A definition with every kind of value, a nested table among them; without undefined elements,
// which are never filed.
inline KvGiVariantValue kvtestGenericDefinition() {
  KvGiVariantValue inner;
  inner.setElement(KvString(u"on"), KvGiVariantValue::ofBool(true));
  inner.setElement(KvString(u"tint"), KvGiVariantValue::ofColor(0xC2203040));
  KvGiVariantValue definition;
  definition.setElement(KvString(u"name"), KvGiVariantValue::ofString(KvString(u"brick")));
  definition.setElement(KvString(u"rows"), KvGiVariantValue::ofInt(-12));
  definition.setElement(KvString(u"scale"), KvGiVariantValue::ofDouble(0.375));
  definition.setElement(KvString(u"mortar"), KvGiVariantValue::ofColor(0xC3000005));
  definition.setElement(KvString(u"options"), inner);
  return definition;
}

inline KvSmartPtr<KvGiMaterialTexture> kvtestGenericTexture(
    const KvGiVariantValue& definition = kvtestGenericDefinition()) {
  const KvGiGenericTexturePtr t = KvGiGenericTexture::createInstance();
  KvStaticRxObject<KvGiVariant> variant;
  variant.assignPlainValue(definition);
  t->setDefinition(variant);
  return t;
}

inline KvGiMaterialChannelMap kvtestTextureMap(const KvSmartPtr<KvGiMaterialTexture>& texture) {
  KvGiMaterialChannelMap map;
  map.setTexture(texture.get());
  return map;
}

#endif  // KV_MATERIAL_TEST_TEXTURES_H
