// What the object streams of older files cannot carry of a material travels in records of its
// extension dictionary: generic textures, and wood and marble textures of channels other than
// diffuse ("DIFFUSE" ... "REFRACTION", marked 300 "Container"), different U and V tilings
// ("...TILE"), the advanced properties ("ADVMATERIAL") and, for 2000 to 2004 files, the fields
// and diffuse texture those versions lack ("ACAD_XREC_ROUNDTRIP", after 102 "MATERIAL").
#include "KvDbDwgVersion.h"
#include "KvDbExtensionRecords.h"
#include "KvDbMaterialImpl.h"
#include "KvDbObject.h"
#include "KvDbVariantFiling.h"
#include "KvError.h"

namespace {

constexpr const KvChar* kChannelNames[KvDbMaterial::kChannelCount] = {
    u"DIFFUSE", u"SPECULAR", u"REFLECTION", u"OPACITY", u"BUMP", u"REFRACTION"};
constexpr int kSourceCodes[KvDbMaterial::kChannelCount] = {72, 77, 171, 175, 179, 273};
const KvChar kAdvancedKey[] = u"ADVMATERIAL";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kRoundTripMarker[] = u"MATERIAL";
const KvChar kContainerMarker[] = u"Container";

// Versions above this one (Release 13 on) hold the records.
constexpr KvDb::DwgVersion kRecordsFrom = KvDb::kDwgAC1009;
constexpr KvDb::DwgVersion kLastRoundTrip = KvDb::kDwgAC1018;

KvString tileKey(int channel) { return KvString(kChannelNames[channel]) + KvString(u"TILE"); }

// Colour and parameter items of a wood or marble texture, in the codes of the records.
struct TextureCodes {
  int methodA, factorA, valueA, methodB, factorB, valueB;
  int parameters[3];
  int parameterCount;
};
constexpr TextureCodes kWoodCodes{278, 140, 95, 279, 141, 96, {142, 143, 144}, 3};
constexpr TextureCodes kMarbleCodes{280, 145, 97, 281, 146, 98, {147, 148, 0}, 2};

const TextureCodes& codesOf(int32_t kind) {
  return kind == KvGiProceduralTexture::kWood ? kWoodCodes : kMarbleCodes;
}

void appendTexture(KvResBufPtr& head, KvResBufPtr& tail, const KvGiProceduralTexture& t) {
  const TextureCodes& c = codesOf(t.procedureType());
  const bool marble = t.procedureType() == KvGiProceduralTexture::kMarble;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(277, int16_t(t.procedureType())));
  auto method = [&](int code, int32_t value) {
    return marble ? KvResBuf::createWithInt8(code, int8_t(value))
                  : KvResBuf::createWithInt16(code, int16_t(value));
  };
  const KvGiMaterialColor a = kvdbTextureColor(t, 0);
  const KvGiMaterialColor b = kvdbTextureColor(t, 1);
  tail = kvdbAppendItem(head, tail, method(c.methodA, a.method));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(c.factorA, a.factor));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(c.valueA, int32_t(a.color.color())));
  tail = kvdbAppendItem(head, tail, method(c.methodB, b.method));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(c.factorB, b.factor));
  tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(c.valueB, int32_t(b.color.color())));
  for (int i = 0; i < c.parameterCount; ++i)
    tail = kvdbAppendItem(head, tail,
                          KvResBuf::createWithReal(c.parameters[i], kvdbTextureParameter(t, i)));
}

int32_t methodOf(const KvResBuf& item) {
  return item.groupCode() >= 280 ? int32_t(item.int8Value()) : int32_t(uint16_t(item.int16Value()));
}

// Reads texture items from item (the 277 kind) on, in any order, until an item with another
// code; returns the first item not taken. Items before a kind, or of an unknown kind, are
// taken without effect.
KvResBufPtr readTexture(KvResBufPtr item, KvSmartPtr<KvGiProceduralTexture>& texture) {
  texture = nullptr;
  while (item) {
    const int code = item->groupCode();
    if (code == 277) {
      texture = kvdbNewColoredTexture(item->int16Value());
      item = item->nextInChain();
      continue;
    }
    bool known = false;
    for (const TextureCodes* c : {&kWoodCodes, &kMarbleCodes}) {
      const bool matches = code == c->methodA || code == c->factorA || code == c->valueA ||
                           code == c->methodB || code == c->factorB || code == c->valueB ||
                           code == c->parameters[0] || code == c->parameters[1] ||
                           (c->parameterCount == 3 && code == c->parameters[2]);
      if (!matches) continue;
      known = true;
      if (!texture || &codesOf(texture->procedureType()) != c) break;
      KvGiProceduralTexture& t = *texture;
      const int which = code == c->methodA || code == c->factorA || code == c->valueA ? 0 : 1;
      if (code == c->methodA || code == c->methodB || code == c->factorA || code == c->factorB ||
          code == c->valueA || code == c->valueB) {
        KvGiMaterialColor color = kvdbTextureColor(t, which);
        if (code == c->methodA || code == c->methodB)
          color.method = methodOf(*item);
        else if (code == c->factorA || code == c->factorB)
          color.factor = item->doubleValue();
        else
          color.color.assignColor(uint32_t(item->intValue()));
        kvdbSetTextureColor(t, which, color);
      } else {
        for (int i = 0; i < c->parameterCount; ++i)
          if (code == c->parameters[i]) kvdbSetTextureParameter(t, i, item->doubleValue());
      }
      break;
    }
    if (!known) break;
    item = item->nextInChain();
  }
  return item;
}

void storeRecord(KvDbObject* self, const KvString& key, const KvResBufPtr& chain) {
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, key, true);
  if (record) record->storeResBufChain(chain.get(), self->owningDatabase());
}

KvResBufPtr recordChain(KvDbObject* self, const KvString& key) {
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, key, false);
  if (!record) return nullptr;
  KvResBufPtr chain = record->dataChain(self->owningDatabase());
  // An empty record still counts as present.
  return chain ? chain : KvResBuf::createWithString(0, u"");
}

// Reads the round-trip chain after 102 "MATERIAL"; false when it breaks off.
bool readRoundTrip(KvDbMaterialImpl& m, KvResBufPtr item) {
  while (item && !(item->groupCode() == 102 && item->stringValue() == KvString(kRoundTripMarker)))
    item = item->nextInChain();
  if (!item) return false;
  item = item->nextInChain();
  auto expect = [&item](int code) {
    if (!item || item->groupCode() != code) return KvResBufPtr();
    KvResBufPtr current = item;
    item = item->nextInChain();
    return current;
  };
  KvResBufPtr v;
  if (!(v = expect(148))) return false;
  m.translucence = v->doubleValue();
  if (!(v = expect(149))) return false;
  m.selfIllumination = v->doubleValue();
  if (!(v = expect(149))) return false;
  m.reflectivity = v->doubleValue();
  if (!(v = expect(93))) return false;
  m.illuminationModel = v->intValue();
  if (!(v = expect(94))) return false;
  m.channelFlags = v->intValue();
  if (!(v = expect(282))) return false;
  m.mode = v->int8Value();
  for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
    if (!(v = expect(kSourceCodes[channel]))) return false;
    KvGiMaterialChannelMap& map = m.filed[size_t(channel)];
    map.setSource(v->int16Value());
    if (map.source() == 2 && item && item->groupCode() == 277) {
      KvSmartPtr<KvGiProceduralTexture> texture;
      item = readTexture(item, texture);
      map.setTexture(texture.get());
    }
  }
  return true;
}

}  // namespace

void KvDbMaterialImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  self->requireOpenForWrite();
  const bool records = version > kRecordsFrom;
  for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
    KvGiMaterialChannelMap& map = filed[size_t(channel)];
    map = live[size_t(channel)];
    if (!records) {
      if (map.texture() && map.source() == 2) map.setTexture(nullptr);
      continue;
    }
    kvdbRemoveExtensionRecord(self, KvString(kChannelNames[channel]));
    if (!map.texture() || map.source() != 2) continue;
    const KvGiProceduralTexture* procedural = kvdbProceduralTextureOf(map);
    if (!procedural) {
      // An image held in memory has no filed form at all: no container is written for it, since
      // a container with nothing after its marker would come back as an empty generic texture.
      map.setTexture(nullptr);
      continue;
    }
    const auto* generic = dynamic_cast<const KvGiGenericTexture*>(procedural);
    // A diffuse wood or marble texture travels in the object itself.
    if (channel == KvDbMaterial::kDiffuse && !generic) continue;
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(300, kContainerMarker));
    if (generic) {
      kvdbAppendVariantItems(head, tail, kvdbTextureDefinition(*generic));
    } else {
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(kSourceCodes[channel], 2));
      // The container form has no kind item before the colours apart from 277.
      KvResBufPtr textureHead, textureTail;
      appendTexture(textureHead, textureTail, *procedural);
      tail->linkNext(textureHead.get());
    }
    storeRecord(self, KvString(kChannelNames[channel]), head);
    map.setTexture(nullptr);
  }
  if (records) {
    for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
      kvdbRemoveExtensionRecord(self, tileKey(channel));
      const KvGiTextureMapper& mapper = filed[size_t(channel)].mapper;
      if (mapper.uTiling == mapper.vTiling) continue;
      KvResBufPtr head, tail;
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(270, int16_t(mapper.uTiling)));
      kvdbAppendItem(head, tail, KvResBuf::createWithInt16(271, int16_t(mapper.vTiling)));
      storeRecord(self, tileKey(channel), head);
    }
    kvdbRemoveExtensionRecord(self, KvString(kAdvancedKey));
    if (advancedSet) {
      KvResBufPtr head, tail;
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(460, colorBleedScale));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(461, indirectBumpScale));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(462, reflectanceScale));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(463, transmittanceScale));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithBool(290, twoSided));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(270, int16_t(luminanceMode)));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(464, luminance));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithBool(293, anonymous));
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::createWithInt16(272, int16_t(globalIlluminationMode)));
      kvdbAppendItem(head, tail, KvResBuf::createWithInt16(273, int16_t(finalGatherMode)));
      storeRecord(self, KvString(kAdvancedKey), head);
    }
  }
  if (records && version <= kLastRoundTrip && kvdbSaveRoundTrip(self)) {
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kRoundTripMarker));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(148, translucence));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(149, selfIllumination));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(149, reflectivity));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(93, illuminationModel));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(94, channelFlags));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt8(282, int8_t(mode)));
    for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
      const KvGiMaterialChannelMap& map = filed[size_t(channel)];
      tail = kvdbAppendItem(
          head, tail, KvResBuf::createWithInt16(kSourceCodes[channel], int16_t(map.source())));
      const KvGiProceduralTexture* procedural = kvdbProceduralTextureOf(map);
      if (channel == KvDbMaterial::kDiffuse && map.source() == 2 && procedural &&
          kvdbTextureParameterCount(*procedural) > 0)
        appendTexture(head, tail, *procedural);
    }
    storeRecord(self, KvString(kRoundTripKey), head);
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
  // The diffuse texture travels in the stream from Release 2007 on only.
  if (version <= kLastRoundTrip && filed[KvDbMaterial::kDiffuse].source() == 2)
    filed[KvDbMaterial::kDiffuse].setSource(1);
}

void KvDbMaterialImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  if (version <= kLastRoundTrip) {
    if (const KvResBufPtr chain = recordChain(self, KvString(kRoundTripKey)))
      // A chain that breaks off keeps its record and what was read; the other records are still
      // applied, so that the live maps get their textures and tilings all the same.
      if (readRoundTrip(*this, chain)) kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
  }
  if (const KvResBufPtr chain = recordChain(self, KvString(kAdvancedKey))) {
    for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
      switch (item->groupCode()) {
        case 270:
          luminanceMode = item->int16Value();
          break;
        case 272:
          globalIlluminationMode = item->int16Value();
          break;
        case 273:
          finalGatherMode = item->int16Value();
          break;
        case 290:
          twoSided = item->boolValue();
          break;
        case 293:
          anonymous = item->boolValue();
          break;
        case 460:
          colorBleedScale = item->doubleValue();
          break;
        case 461:
          indirectBumpScale = item->doubleValue();
          break;
        case 462:
          reflectanceScale = item->doubleValue();
          break;
        case 463:
          transmittanceScale = item->doubleValue();
          break;
        case 464:
          luminance = item->doubleValue();
          break;
        default:
          break;
      }
    }
    kvdbRemoveExtensionRecord(self, KvString(kAdvancedKey));
    advancedSet = true;
  }
  for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
    const KvResBufPtr chain = recordChain(self, tileKey(channel));
    if (!chain) continue;
    KvGiTextureMapper& mapper = filed[size_t(channel)].mapper;
    for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
      if (item->groupCode() == 270) mapper.uTiling = item->int16Value();
      if (item->groupCode() == 271) mapper.vTiling = item->int16Value();
    }
    kvdbRemoveExtensionRecord(self, tileKey(channel));
  }
  for (int channel = 0; channel < KvDbMaterial::kChannelCount; ++channel) {
    live[size_t(channel)] = filed[size_t(channel)];
    const KvResBufPtr chain = recordChain(self, KvString(kChannelNames[channel]));
    if (!chain) continue;
    KvResBufPtr item = chain;
    while (item && !(item->groupCode() == 300 && item->stringValue() == KvString(kContainerMarker)))
      item = item->nextInChain();
    if (!item) continue;
    item = item->nextInChain();
    bool sourceCode = false;
    for (int code : kSourceCodes)
      sourceCode = sourceCode || (item && item->groupCode() == code);
    KvSmartPtr<KvGiMaterialTexture> texture;
    if (sourceCode) {
      KvSmartPtr<KvGiProceduralTexture> colored;
      readTexture(item->nextInChain(), colored);
      texture = colored;
    } else {
      // Anything else after the marker is the definition of a generic texture.
      KvGiVariantValue definition;
      kvdbReadVariantItems(item, definition);
      texture = kvdbNewGenericTexture(definition);
    }
    live[size_t(channel)].setTexture(texture.get());
    kvdbRemoveExtensionRecord(self, KvString(kChannelNames[channel]));
  }
}
