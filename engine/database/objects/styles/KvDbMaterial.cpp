#include "KvDbMaterial.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbFiler.h"
#include "KvDbMaterialImpl.h"
#include "KvDbRawHeader.h"
#include "KvDbVariantFiling.h"
#include "KvError.h"
#include "KvGiMaterialTraits.h"
#include "KvGiVariant.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbMaterial";

// Up to this version the files carry no translucence, self-illumination, reflectivity,
// illumination model, channel flags or mode in the object itself.
constexpr KvDb::DwgVersion kLastOldLayout = KvDb::kDwgAC1018;

struct ChannelCodes {
  int blend, source, file, projection, tiling, autoTransform, transform;
};
constexpr ChannelCodes kCodes[KvDbMaterial::kChannelCount] = {
    {42, 72, 3, 73, 74, 75, 43},       {46, 77, 4, 78, 79, 170, 47},
    {48, 171, 6, 172, 173, 174, 49},   {141, 175, 7, 176, 177, 178, 142},
    {143, 179, 8, 270, 271, 272, 144}, {146, 273, 9, 274, 275, 276, 147},
};

KvDbMaterialImpl* implOf(const KvDbMaterial* material) {
  return static_cast<KvDbMaterialImpl*>(KvDbObjectImpl::of(material));
}

bool isFileFiler(const KvDbFiler& filer) { return filer.filerKind() == KvDb::kFileFiler; }

// --- DWG forms ----------------------------------------------------------------------------------

void writeColor(KvDbDwgFiler& filer, const KvGiMaterialColor& color) {
  filer.writeUInt8(uint8_t(color.method));
  filer.writeDouble(color.factor);
  if (color.method == 1) filer.writeInt32(int32_t(color.color.color()));
}

void readColor(KvDbDwgFiler& filer, KvGiMaterialColor& color) {
  color.method = filer.readUInt8();
  color.factor = filer.readDouble();
  if (color.method == 1) color.color.assignColor(uint32_t(filer.readInt32()));
}

void writeProcedural(KvDbDwgFiler& filer, const KvGiMaterialChannelMap& map) {
  // A source 2 without a procedural texture still names a kind, one that reads back as no
  // texture, so that the reader stays in step.
  const KvGiProceduralTexture* t = kvdbProceduralTextureOf(map);
  if (!t) {
    filer.writeInt16(-1);
    return;
  }
  filer.writeInt16(int16_t(t->procedureType()));
  if (const auto* generic = dynamic_cast<const KvGiGenericTexture*>(t)) {
    // File readers take the kind alone and attach no texture; a definition written there would
    // put them out of step.
    if (!isFileFiler(filer)) kvdbWriteVariantDwg(filer, kvdbTextureDefinition(*generic));
    return;
  }
  writeColor(filer, kvdbTextureColor(*t, 0));
  writeColor(filer, kvdbTextureColor(*t, 1));
  for (int i = 0; i < kvdbTextureParameterCount(*t); ++i)
    filer.writeDouble(kvdbTextureParameter(*t, i));
}

KvSmartPtr<KvGiMaterialTexture> readProcedural(KvDbDwgFiler& filer) {
  const int16_t kind = filer.readInt16();
  if (kind == KvGiProceduralTexture::kGeneric) {
    if (isFileFiler(filer)) return nullptr;
    return kvdbNewGenericTexture(kvdbReadVariantDwg(filer));
  }
  const KvSmartPtr<KvGiProceduralTexture> t = kvdbNewColoredTexture(kind);
  if (!t) return nullptr;
  for (int which = 0; which < 2; ++which) {
    KvGiMaterialColor color;
    readColor(filer, color);
    kvdbSetTextureColor(*t, which, color);
  }
  for (int i = 0; i < kvdbTextureParameterCount(*t); ++i)
    kvdbSetTextureParameter(*t, i, filer.readDouble());
  return t;
}

void writeMap(KvDbDwgFiler& filer, const KvGiMaterialChannelMap& map) {
  filer.writeDouble(map.blendFactor);
  filer.writeUInt8(uint8_t(map.mapper.projection));
  filer.writeUInt8(uint8_t(map.mapper.uTiling));
  if (!isFileFiler(filer)) filer.writeUInt8(uint8_t(map.mapper.vTiling));
  filer.writeUInt8(uint8_t(map.mapper.autoTransform));
  for (const auto& row : map.mapper.transform.entry)
    for (double e : row)
      filer.writeDouble(e);
  filer.writeUInt8(uint8_t(map.source()));
  if (map.source() == 1)
    filer.writeString(map.sourceFileName());
  else if (map.source() == 2)
    writeProcedural(filer, map);
}

void readMap(KvDbDwgFiler& filer, KvGiMaterialChannelMap& map) {
  map.blendFactor = filer.readDouble();
  map.mapper.projection = filer.readUInt8();
  map.mapper.uTiling = filer.readUInt8();
  map.mapper.vTiling = isFileFiler(filer) ? map.mapper.uTiling : filer.readUInt8();
  map.mapper.autoTransform = filer.readUInt8();
  for (auto& row : map.mapper.transform.entry)
    for (double& e : row)
      e = filer.readDouble();
  map.setSource(filer.readUInt8());
  if (map.source() == 1) {
    const KvString name = filer.readString();
    // An empty name leaves a plain untextured map, as a new one is.
    if (!name.isEmpty())
      map.setSourceFileName(name);
    else
      map.setTexture(nullptr);
  } else if (map.source() == 2) {
    map.setTexture(readProcedural(filer).get());
  }
}

// --- DXF forms ----------------------------------------------------------------------------------

void writeDxfColor(KvDbDxfFiler& filer, int methodCode, int factorCode, int valueCode,
                   const KvGiMaterialColor& color) {
  filer.writeInt16IfNotDefault(methodCode, int16_t(color.method), 0);
  filer.writeDoubleIfNotDefault(factorCode, color.factor, 1.0);
  if (color.method == 1) filer.writeUInt32(valueCode, color.color.color());
}

// The procedural groups are always written, defaults included: readers take the colours, and
// filers other than files every value, by position.
void writeDxfProcedural(KvDbDxfFiler& filer, int channel, const KvGiMaterialChannelMap& map) {
  const KvGiProceduralTexture* t = kvdbProceduralTextureOf(map);
  if (!t) return;
  if (!isFileFiler(filer)) {
    filer.writeBool(292, true);
    filer.writeInt16(277, int16_t(channel));
  }
  filer.writeInt16(277, int16_t(t->procedureType()));
  if (const auto* generic = dynamic_cast<const KvGiGenericTexture*>(t)) {
    // As in DWG, file readers take no definition.
    if (!isFileFiler(filer)) kvdbWriteVariantDxf(filer, kvdbTextureDefinition(*generic));
    return;
  }
  const KvGiMaterialColor a = kvdbTextureColor(*t, 0);
  const KvGiMaterialColor b = kvdbTextureColor(*t, 1);
  if (t->procedureType() == KvGiProceduralTexture::kWood) {
    filer.writeUInt16(278, uint16_t(a.method));
    filer.writeDouble(460, a.factor);
    filer.writeUInt32(95, a.color.color());
    filer.writeUInt16(279, uint16_t(b.method));
    filer.writeDouble(461, b.factor);
    filer.writeUInt32(96, b.color.color());
    filer.writeDouble(462, kvdbTextureParameter(*t, 0));
    filer.writeDouble(463, kvdbTextureParameter(*t, 1));
    filer.writeDouble(464, kvdbTextureParameter(*t, 2));
  } else {
    filer.writeUInt8(280, uint8_t(a.method));
    filer.writeDouble(465, a.factor);
    filer.writeUInt32(97, a.color.color());
    filer.writeUInt8(281, uint8_t(b.method));
    filer.writeDouble(466, b.factor);
    filer.writeUInt32(98, b.color.color());
    filer.writeDouble(466, kvdbTextureParameter(*t, 0));
    filer.writeDouble(467, kvdbTextureParameter(*t, 1));
  }
}

void writeDxfMap(KvDbDxfFiler& filer, int channel, const KvGiMaterialChannelMap& map,
                 bool sourceAlways) {
  const ChannelCodes& c = kCodes[channel];
  filer.writeDoubleIfNotDefault(c.blend, map.blendFactor, 1.0);
  if (sourceAlways)
    filer.writeInt16(c.source, int16_t(map.source()));
  else
    filer.writeInt16IfNotDefault(c.source, int16_t(map.source()),
                                 channel == KvDbMaterial::kRefraction ? 0 : 1);
  filer.writeStringIfNotEmpty(c.file, map.sourceFileName());
  filer.writeInt16IfNotDefault(c.projection, int16_t(map.mapper.projection), 1);
  if (isFileFiler(filer) || map.mapper.uTiling == map.mapper.vTiling) {
    filer.writeInt16IfNotDefault(c.tiling, int16_t(map.mapper.uTiling), 1);
    if (!isFileFiler(filer)) filer.writeInt16IfNotDefault(c.tiling, int16_t(map.mapper.vTiling), 1);
  } else {
    filer.writeInt16(c.tiling, int16_t(map.mapper.uTiling));
    filer.writeInt16(c.tiling, int16_t(map.mapper.vTiling));
  }
  filer.writeInt16IfNotDefault(c.autoTransform, int16_t(map.mapper.autoTransform), 1);
  if (!map.mapper.transform.isEqualTo(KvGeMatrix3d(), 1e-10))
    for (const auto& row : map.mapper.transform.entry)
      for (double e : row)
        filer.writeDouble(c.transform, e);
}

int channelOfCode(int code, int ChannelCodes::*member) {
  for (int i = 0; i < KvDbMaterial::kChannelCount; ++i)
    if (kCodes[i].*member == code) return i;
  return -1;
}

// A group taken by position: its code is not looked at.
int16_t takeInt16(KvDbDxfFiler& filer) {
  filer.nextGroupCode();
  return filer.readInt16();
}
double takeDouble(KvDbDxfFiler& filer) {
  filer.nextGroupCode();
  return filer.readDouble();
}
bool takeBool(KvDbDxfFiler& filer) {
  filer.nextGroupCode();
  return filer.readBool();
}
uint32_t takeUInt32(KvDbDxfFiler& filer) {
  filer.nextGroupCode();
  return filer.readUInt32();
}

KvGiMaterialColor takeColor(KvDbDxfFiler& filer, bool eightBitMethod) {
  KvGiMaterialColor color;
  filer.nextGroupCode();
  color.method = eightBitMethod ? filer.readUInt8() : filer.readUInt16();
  color.factor = takeDouble(filer);
  color.color.assignColor(takeUInt32(filer));
  return color;
}

// The procedural texture of a map; for filers other than files the current group is the one
// before the texture's groups, for files it is the 277 kind group.
void readDxfProcedural(KvDbDxfFiler& filer, KvGiMaterialChannelMap& map) {
  const bool file = isFileFiler(filer);
  int code = 277;
  if (!file) {
    if (filer.atSubclassDataEnd()) return;
    code = filer.nextGroupCode();
    if (filer.readInt16() == -1) return;
    filer.pushBackItem();
    filer.nextGroupCode();
  }
  if (code != 277) return;
  const int16_t kind = filer.readInt16();
  KvSmartPtr<KvGiMaterialTexture> texture;
  if (kind == KvGiProceduralTexture::kGeneric && !file) {
    texture = kvdbNewGenericTexture(kvdbReadVariantDxf(filer));
  } else if (const KvSmartPtr<KvGiProceduralTexture> t = kvdbNewColoredTexture(kind)) {
    if (!file) {
      // A marble's colour methods are read as the 8-bit groups they are written as, not as 16 bits.
      const bool marble = kind == KvGiProceduralTexture::kMarble;
      kvdbSetTextureColor(*t, 0, takeColor(filer, marble));
      kvdbSetTextureColor(*t, 1, takeColor(filer, marble));
      for (int i = 0; i < kvdbTextureParameterCount(*t); ++i)
        kvdbSetTextureParameter(*t, i, takeDouble(filer));
    }
    texture = t;
  }
  map.setTexture(texture.get());
}

// The diffuse map's texture for the file groups that set its colours and parameters, which
// must be of the kind the group names. A texture the map shares (with the live map, or with
// whoever gave it) is replaced by a copy of its own first: the groups change only this map.
KvGiProceduralTexture& diffuseTexture(KvGiMaterialChannelMap& map,
                                      KvGiProceduralTexture::ProcedureType kind) {
  if (!map.texture()) kvThrowError(eNullObjectPointer);
  auto* t = dynamic_cast<KvGiProceduralTexture*>(map.texture());
  if (!t || t->procedureType() != kind) kvThrowError(eNotThatKindOfClass);
  if (t->referenceCount() > 1) {
    const KvRxObjectPtr copy = t->duplicate();
    map.setTexture(static_cast<KvGiMaterialTexture*>(copy.get()));
    t = static_cast<KvGiProceduralTexture*>(map.texture());
  }
  return *t;
}

}  // namespace

// --- procedural textures -----------------------------------------------------------------------

namespace {

// Wood and marble keep the same values under the same accessor names in two unrelated classes.
template <class F>
auto onColored(const KvGiProceduralTexture& texture, F&& f) {
  if (const auto* wood = dynamic_cast<const KvGiWoodTexture*>(&texture))
    return f(const_cast<KvGiWoodTexture&>(*wood));
  if (const auto* marble = dynamic_cast<const KvGiMarbleTexture*>(&texture))
    return f(const_cast<KvGiMarbleTexture&>(*marble));
  kvThrowError(eNotThatKindOfClass);
}

}  // namespace

KvSmartPtr<KvGiProceduralTexture> kvdbNewColoredTexture(int32_t kind) {
  if (kind == KvGiProceduralTexture::kWood) return KvGiWoodTexture::createInstance();
  if (kind == KvGiProceduralTexture::kMarble) return KvGiMarbleTexture::createInstance();
  return nullptr;
}

int kvdbTextureParameterCount(const KvGiProceduralTexture& texture) {
  switch (texture.procedureType()) {
    case KvGiProceduralTexture::kWood:
      return 3;
    case KvGiProceduralTexture::kMarble:
      return 2;
    default:
      return 0;
  }
}

KvGiMaterialColor kvdbTextureColor(const KvGiProceduralTexture& texture, int which) {
  return onColored(texture, [which](auto& t) { return which == 0 ? t.color1() : t.color2(); });
}

void kvdbSetTextureColor(KvGiProceduralTexture& texture, int which,
                         const KvGiMaterialColor& color) {
  onColored(texture, [which, &color](auto& t) {
    if (which == 0)
      t.setColor1(color);
    else
      t.setColor2(color);
  });
}

double kvdbTextureParameter(const KvGiProceduralTexture& texture, int index) {
  if (const auto* wood = dynamic_cast<const KvGiWoodTexture*>(&texture))
    return index == 0 ? wood->parameter1() : index == 1 ? wood->parameter2() : wood->parameter3();
  return onColored(texture,
                   [index](auto& t) { return index == 0 ? t.parameter1() : t.parameter2(); });
}

void kvdbSetTextureParameter(KvGiProceduralTexture& texture, int index, double value) {
  if (auto* wood = dynamic_cast<KvGiWoodTexture*>(&texture)) {
    if (index == 0) wood->setParameter1(value);
    if (index == 1) wood->setParameter2(value);
    if (index == 2) wood->setParameter3(value);
    return;
  }
  onColored(texture, [index, value](auto& t) {
    if (index == 0) t.setParameter1(value);
    if (index == 1) t.setParameter2(value);
  });
}

KvGiVariantValue kvdbTextureDefinition(const KvGiGenericTexture& texture) {
  const KvSmartPtr<KvGiVariant> definition = texture.definitionObject();
  return definition ? definition->plainValue() : KvGiVariantValue();
}

KvSmartPtr<KvGiGenericTexture> kvdbNewGenericTexture(const KvGiVariantValue& definition) {
  const KvSmartPtr<KvGiGenericTexture> texture = KvGiGenericTexture::createInstance();
  KvStaticRxObject<KvGiVariant> variant;
  variant.assignPlainValue(definition);
  texture->setDefinition(variant);
  return texture;
}

const KvGiProceduralTexture* kvdbProceduralTextureOf(const KvGiMaterialChannelMap& map) {
  return dynamic_cast<const KvGiProceduralTexture*>(map.texture());
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbMaterial::staticClass() { return gClass; }

void KvDbMaterial::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbMaterial");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbMaterial::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 14;
  d.proxyFlags = 0x481;
  d.dxfClassName = KvString(u"MATERIAL");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbMaterial::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbMaterial::dynamicClass() const { return gClass; }

KvRxObject* KvDbMaterial::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbMaterial::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMaterial(), kvAdopt);
}

KvSmartPtr<KvDbMaterial> KvDbMaterial::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbMaterial::KvDbMaterial() : KvDbObject(new KvDbMaterialImpl()) {}

KvDbMaterial::~KvDbMaterial() = default;

// --- accessors ----------------------------------------------------------------------------------

KvResult KvDbMaterial::putName(const KvString& name) {
  requireOpenForWrite();
  implOf(this)->name = name;
  const KvDbObjectId owner = ownerObjectId();
  if (owner.isNull() || owner.objectErased()) return eOk;
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::castByBuiltinClass(owner.openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) return eOk;
  const KvString oldKey = dictionary->keyOfId(id());
  if (oldKey.isEmpty() || name.isEmpty() || !dictionary->renameKey(oldKey, name))
    return eInvalidKey;
  return eOk;
}

KvString KvDbMaterial::fetchName() const {
  requireOpenForRead();
  const KvDbObjectId owner = ownerObjectId();
  if (!owner.isNull() && !owner.objectErased())
    if (const KvDbDictionaryPtr d = KvDbDictionary::castByBuiltinClass(owner.openOrThrow().get()))
      return d->keyOfId(id());
  return implOf(this)->name;
}

#define KV_MATERIAL_VALUE(NAME, TYPE, FIELD, ADVANCED) \
  TYPE KvDbMaterial::fetch##NAME() const {             \
    requireOpenForRead();                              \
    return implOf(this)->FIELD;                        \
  }                                                    \
  void KvDbMaterial::put##NAME(TYPE value) {           \
    requireOpenForWrite();                             \
    implOf(this)->FIELD = value;                       \
    if (ADVANCED) implOf(this)->advancedSet = true;    \
  }
KV_MATERIAL_VALUE(Translucence, double, translucence, false)
KV_MATERIAL_VALUE(SelfIllumination, double, selfIllumination, false)
KV_MATERIAL_VALUE(Reflectivity, double, reflectivity, false)
KV_MATERIAL_VALUE(Mode, int32_t, mode, false)
KV_MATERIAL_VALUE(ChannelFlags, int32_t, channelFlags, false)
KV_MATERIAL_VALUE(IlluminationModel, int32_t, illuminationModel, false)
KV_MATERIAL_VALUE(ColorBleedScale, double, colorBleedScale, true)
KV_MATERIAL_VALUE(IndirectBumpScale, double, indirectBumpScale, true)
KV_MATERIAL_VALUE(ReflectanceScale, double, reflectanceScale, true)
KV_MATERIAL_VALUE(TransmittanceScale, double, transmittanceScale, true)
KV_MATERIAL_VALUE(TwoSided, bool, twoSided, true)
KV_MATERIAL_VALUE(LuminanceMode, int32_t, luminanceMode, true)
KV_MATERIAL_VALUE(Luminance, double, luminance, true)
KV_MATERIAL_VALUE(Gloss, double, gloss, false)
KV_MATERIAL_VALUE(Anonymous, bool, anonymous, true)
KV_MATERIAL_VALUE(GlobalIlluminationMode, int32_t, globalIlluminationMode, true)
KV_MATERIAL_VALUE(FinalGatherMode, int32_t, finalGatherMode, true)
#undef KV_MATERIAL_VALUE

void KvDbMaterial::putDescription(const KvString& text) {
  requireOpenForWrite();
  implOf(this)->description = text;
}
KvString KvDbMaterial::fetchDescription() const {
  requireOpenForRead();
  return implOf(this)->description;
}
void KvDbMaterial::putAmbient(const KvGiMaterialColor& color) {
  requireOpenForWrite();
  implOf(this)->ambient = color;
}
KvGiMaterialColor KvDbMaterial::fetchAmbient() const {
  requireOpenForRead();
  return implOf(this)->ambient;
}
void KvDbMaterial::putDiffuse(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map) {
  requireOpenForWrite();
  implOf(this)->diffuse = color;
  implOf(this)->setChannel(kDiffuse, map);
}
void KvDbMaterial::fetchDiffuse(KvGiMaterialColor& color, KvGiMaterialChannelMap& map) const {
  requireOpenForRead();
  color = implOf(this)->diffuse;
  map = implOf(this)->live[kDiffuse];
}
void KvDbMaterial::putSpecular(const KvGiMaterialColor& color, const KvGiMaterialChannelMap& map,
                               double gloss) {
  requireOpenForWrite();
  implOf(this)->specular = color;
  implOf(this)->gloss = gloss;
  implOf(this)->setChannel(kSpecular, map);
}
void KvDbMaterial::fetchSpecular(KvGiMaterialColor& color, KvGiMaterialChannelMap& map,
                                 double& gloss) const {
  requireOpenForRead();
  color = implOf(this)->specular;
  map = implOf(this)->live[kSpecular];
  gloss = implOf(this)->gloss;
}
void KvDbMaterial::putReflection(const KvGiMaterialChannelMap& map) {
  requireOpenForWrite();
  implOf(this)->setChannel(kReflection, map);
}
KvGiMaterialChannelMap KvDbMaterial::fetchReflection() const {
  requireOpenForRead();
  return implOf(this)->live[kReflection];
}
void KvDbMaterial::putOpacity(double opacity, const KvGiMaterialChannelMap& map) {
  requireOpenForWrite();
  implOf(this)->opacity = opacity;
  implOf(this)->setChannel(kOpacity, map);
}
void KvDbMaterial::fetchOpacity(double& opacity, KvGiMaterialChannelMap& map) const {
  requireOpenForRead();
  opacity = implOf(this)->opacity;
  map = implOf(this)->live[kOpacity];
}
void KvDbMaterial::putBump(const KvGiMaterialChannelMap& map) {
  requireOpenForWrite();
  implOf(this)->setChannel(kBump, map);
}
KvGiMaterialChannelMap KvDbMaterial::fetchBump() const {
  requireOpenForRead();
  return implOf(this)->live[kBump];
}
void KvDbMaterial::putRefraction(double index, const KvGiMaterialChannelMap& map) {
  requireOpenForWrite();
  implOf(this)->refractionIndex = index;
  implOf(this)->setChannel(kRefraction, map);
}
void KvDbMaterial::fetchRefraction(double& index, KvGiMaterialChannelMap& map) const {
  requireOpenForRead();
  index = implOf(this)->refractionIndex;
  map = implOf(this)->live[kRefraction];
}
void KvDbMaterial::fetchNormalMap(KvGiMaterialChannelMap& map, int32_t& method,
                                  double& strength) const {
  requireOpenForRead();
  map = implOf(this)->normalMap;
  method = implOf(this)->normalMapMethod;
  strength = implOf(this)->normalMapStrength;
}
void KvDbMaterial::putNormalMap(const KvGiMaterialChannelMap& map, int32_t method,
                                double strength) {
  requireOpenForWrite();
  implOf(this)->normalMap = map;
  implOf(this)->normalMapMethod = method;
  implOf(this)->normalMapStrength = strength;
}
bool KvDbMaterial::advancedPropertiesSet() const {
  requireOpenForRead();
  return implOf(this)->advancedSet;
}

KvResult KvDbMaterial::eraseHook(bool erasing) {
  if (erasing)
    if (KvDbDatabase* database = owningDatabase())
      if (database->fetchCMATERIAL() == id()) return eCannotBeErasedByCaller;
  return KvDbObject::eraseHook(erasing);
}

void KvDbMaterialImpl::setChannel(int channel, const KvGiMaterialChannelMap& map) {
  live[size_t(channel)] = map;
  filed[size_t(channel)] = map;
}

// --- DWG filing ---------------------------------------------------------------------------------

void KvDbMaterial::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbMaterialImpl* m = implOf(this);
  const bool file = isFileFiler(filer);
  // Files carry the filed maps; other filers the live ones, written from where they are rather
  // than copied over the filed ones first: the same groups, and writing changes nothing.
  const auto& maps = file ? m->filed : m->live;
  filer.writeString(fetchName());
  filer.writeString(m->description);
  writeColor(filer, m->ambient);
  writeColor(filer, m->diffuse);
  writeMap(filer, maps[kDiffuse]);
  writeColor(filer, m->specular);
  writeMap(filer, maps[kSpecular]);
  filer.writeDouble(m->gloss);
  writeMap(filer, maps[kReflection]);
  filer.writeDouble(m->opacity);
  writeMap(filer, maps[kOpacity]);
  writeMap(filer, maps[kBump]);
  filer.writeDouble(m->refractionIndex);
  writeMap(filer, maps[kRefraction]);
  if (filer.dwgVersion() > kLastOldLayout) {
    filer.writeDouble(m->translucence);
    filer.writeDouble(m->selfIllumination);
    filer.writeDouble(m->reflectivity);
    filer.writeInt32(m->illuminationModel);
    filer.writeInt32(m->channelFlags);
    filer.writeInt32(m->mode);
  }
  if (file) return;
  filer.writeBool(m->advancedSet);
  filer.writeDouble(m->colorBleedScale);
  filer.writeDouble(m->indirectBumpScale);
  filer.writeDouble(m->reflectanceScale);
  filer.writeDouble(m->transmittanceScale);
  filer.writeBool(m->twoSided);
  filer.writeInt16(int16_t(m->luminanceMode));
  filer.writeDouble(m->luminance);
  filer.writeBool(m->anonymous);
  filer.writeInt16(int16_t(m->globalIlluminationMode));
  filer.writeInt16(int16_t(m->finalGatherMode));
}

void KvDbMaterial::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbMaterialImpl* m = implOf(this);
  const bool file = isFileFiler(filer);
  m->name = filer.readString();
  m->description = filer.readString();
  readColor(filer, m->ambient);
  readColor(filer, m->diffuse);
  readMap(filer, m->filed[kDiffuse]);
  readColor(filer, m->specular);
  readMap(filer, m->filed[kSpecular]);
  m->gloss = filer.readDouble();
  readMap(filer, m->filed[kReflection]);
  m->opacity = filer.readDouble();
  readMap(filer, m->filed[kOpacity]);
  readMap(filer, m->filed[kBump]);
  m->refractionIndex = filer.readDouble();
  readMap(filer, m->filed[kRefraction]);
  if (filer.dwgVersion() > kLastOldLayout) {
    m->translucence = filer.readDouble();
    m->selfIllumination = filer.readDouble();
    m->reflectivity = filer.readDouble();
    m->illuminationModel = filer.readInt32();
    m->channelFlags = filer.readInt32();
    m->mode = filer.readInt32();
  }
  if (file) return;
  m->advancedSet = filer.readBool();
  m->colorBleedScale = filer.readDouble();
  m->indirectBumpScale = filer.readDouble();
  m->reflectanceScale = filer.readDouble();
  m->transmittanceScale = filer.readDouble();
  m->twoSided = filer.readBool();
  m->luminanceMode = filer.readInt16();
  m->luminance = filer.readDouble();
  m->anonymous = filer.readBool();
  m->globalIlluminationMode = filer.readInt16();
  m->finalGatherMode = filer.readInt16();
  m->live = m->filed;
}

// --- DXF filing ---------------------------------------------------------------------------------

void KvDbMaterial::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbMaterialImpl* m = implOf(this);
  const bool file = isFileFiler(filer);
  const bool newLayout = filer.dwgVersion() > kLastOldLayout;
  // As in DWG: other filers are given the live maps without copying them over the filed ones.
  const auto& maps = file ? m->filed : m->live;
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeString(1, fetchName());
  filer.writeStringIfNotEmpty(2, m->description);
  writeDxfColor(filer, 70, 40, 90, m->ambient);
  writeDxfColor(filer, 71, 41, 91, m->diffuse);
  writeDxfMap(filer, kDiffuse, maps[kDiffuse], newLayout);
  if (newLayout) writeDxfProcedural(filer, kDiffuse, maps[kDiffuse]);
  filer.writeDoubleIfNotDefault(44, m->gloss, 0.5);
  writeDxfColor(filer, 76, 45, 92, m->specular);
  writeDxfMap(filer, kSpecular, maps[kSpecular], false);
  if (!file) writeDxfProcedural(filer, kSpecular, maps[kSpecular]);
  writeDxfMap(filer, kReflection, maps[kReflection], false);
  if (!file) writeDxfProcedural(filer, kReflection, maps[kReflection]);
  filer.writeDoubleIfNotDefault(140, m->opacity, 1.0);
  writeDxfMap(filer, kOpacity, maps[kOpacity], false);
  if (!file) writeDxfProcedural(filer, kOpacity, maps[kOpacity]);
  writeDxfMap(filer, kBump, maps[kBump], false);
  if (!file) writeDxfProcedural(filer, kBump, maps[kBump]);
  filer.writeDoubleIfNotDefault(145, m->refractionIndex, 1.0);
  writeDxfMap(filer, kRefraction, maps[kRefraction], false);
  if (!file) writeDxfProcedural(filer, kRefraction, maps[kRefraction]);
  if (newLayout) {
    filer.writeDoubleIfNotDefault(148, m->translucence, 0.0);
    filer.writeDoubleIfNotDefault(149, m->selfIllumination, 0.0);
    filer.writeDoubleIfNotDefault(468, m->reflectivity, 0.0);
    filer.writeInt32IfNotDefault(93, m->illuminationModel, 0);
    filer.writeInt32IfNotDefault(94, m->channelFlags, 0);
    filer.writeUInt8IfNotDefault(282, uint8_t(m->mode), 0);
  }
  if (file) return;
  filer.writeBool(291, m->advancedSet);
  filer.writeDouble(460, m->colorBleedScale);
  filer.writeDouble(461, m->indirectBumpScale);
  filer.writeDouble(462, m->reflectanceScale);
  filer.writeDouble(463, m->transmittanceScale);
  filer.writeBool(290, m->twoSided);
  filer.writeInt16(270, int16_t(m->luminanceMode));
  filer.writeDouble(464, m->luminance);
  filer.writeBool(293, m->anonymous);
  filer.writeInt16(272, int16_t(m->globalIlluminationMode));
  filer.writeInt16(273, int16_t(m->finalGatherMode));
}

KvResult KvDbMaterial::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbMaterialImpl* m = implOf(this);
  const bool file = isFileFiler(filer);
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    int channel = -1;
    if (!file && code == 291) {
      filer.pushBackItem();
      m->advancedSet = takeBool(filer);
      m->colorBleedScale = takeDouble(filer);
      m->indirectBumpScale = takeDouble(filer);
      m->reflectanceScale = takeDouble(filer);
      m->transmittanceScale = takeDouble(filer);
      m->twoSided = takeBool(filer);
      m->luminanceMode = takeInt16(filer);
      m->luminance = takeDouble(filer);
      m->anonymous = takeBool(filer);
      m->globalIlluminationMode = takeInt16(filer);
      m->finalGatherMode = takeInt16(filer);
      continue;
    }
    if (!file && code == 292) {
      filer.readBool();
      const int16_t which = takeInt16(filer);
      // No channel of that number: the groups after it cannot be placed, so the record is refused.
      if (which < 0 || which >= kChannelCount) kvThrowError(eDwgObjectImproperlyRead);
      readDxfProcedural(filer, m->filed[size_t(which)]);
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::file)) >= 0) {
      KvString name;
      filer.readString(name);
      m->filed[size_t(channel)].setSourceFileName(name);
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::blend)) >= 0) {
      m->filed[size_t(channel)].blendFactor = filer.readDouble();
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::transform)) >= 0) {
      KvGeMatrix3d matrix;
      matrix.entry[0][0] = filer.readDouble();
      bool complete = true;
      for (int i = 1; i < 16; ++i) {
        // Asking for the end after taking a group would read past it: the group that breaks
        // the run goes back untouched, for the next step to read.
        if (filer.atSubclassDataEnd()) {
          complete = false;
          break;
        }
        if (filer.nextGroupCode() != code) {
          filer.pushBackItem();
          complete = false;
          break;
        }
        matrix.entry[i / 4][i % 4] = filer.readDouble();
      }
      m->filed[size_t(channel)].mapper.transform = complete ? matrix : KvGeMatrix3d();
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::source)) >= 0) {
      m->filed[size_t(channel)].setSource(filer.readInt16());
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::projection)) >= 0) {
      m->filed[size_t(channel)].mapper.projection = filer.readInt16();
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::tiling)) >= 0) {
      KvGiTextureMapper& mapper = m->filed[size_t(channel)].mapper;
      mapper.uTiling = filer.readInt16();
      mapper.vTiling = mapper.uTiling;
      if (!file && !filer.atSubclassDataEnd()) {
        if (filer.nextGroupCode() == code)
          mapper.vTiling = filer.readInt16();
        else
          filer.pushBackItem();
      }
      continue;
    }
    if ((channel = channelOfCode(code, &ChannelCodes::autoTransform)) >= 0) {
      m->filed[size_t(channel)].mapper.autoTransform = filer.readInt16();
      continue;
    }
    const bool colorsInFile = filer.dwgVersion() >= KvDb::DwgVersion(26);
    switch (code) {
      case 1:
        filer.readString(m->name);
        break;
      case 2:
        filer.readString(m->description);
        break;
      case 40:
        m->ambient.factor = filer.readDouble();
        break;
      case 41:
        m->diffuse.factor = filer.readDouble();
        break;
      case 45:
        m->specular.factor = filer.readDouble();
        break;
      case 44:
        m->gloss = filer.readDouble();
        break;
      case 70:
        m->ambient.method = filer.readInt16();
        break;
      case 71:
        m->diffuse.method = filer.readInt16();
        break;
      case 76:
        m->specular.method = filer.readInt16();
        break;
      case 90:
        m->ambient.color.assignColor(uint32_t(filer.readInt32()));
        break;
      case 91:
        m->diffuse.color.assignColor(filer.readUInt32());
        break;
      case 92:
        m->specular.color.assignColor(filer.readUInt32());
        break;
      case 93:
        m->illuminationModel = filer.readInt32();
        break;
      case 94:
        m->channelFlags = filer.readInt32();
        break;
      case 140:
        m->opacity = filer.readDouble();
        break;
      case 145:
        m->refractionIndex = filer.readDouble();
        break;
      case 148:
        m->translucence = filer.readDouble();
        break;
      case 149:
        m->selfIllumination = filer.readDouble();
        break;
      case 468:
        m->reflectivity = filer.readDouble();
        break;
      case 282:
        m->mode = filer.readUInt8();
        break;
      case 277:
        if (file) readDxfProcedural(filer, m->filed[kDiffuse]);
        break;
      case 278:
      case 279:
      case 280:
      case 281: {
        const bool marble = code >= 280;
        KvGiProceduralTexture& t =
            diffuseTexture(m->filed[kDiffuse],
                           marble ? KvGiProceduralTexture::kMarble : KvGiProceduralTexture::kWood);
        if (colorsInFile) {
          filer.pushBackItem();
          kvdbSetTextureColor(t, (code == 278 || code == 280) ? 0 : 1, takeColor(filer, marble));
        }
        break;
      }
      case 462:
      case 463:
      case 464:
        kvdbSetTextureParameter(diffuseTexture(m->filed[kDiffuse], KvGiProceduralTexture::kWood),
                                code - 462, filer.readDouble());
        break;
      case 466:
      case 467:
        kvdbSetTextureParameter(diffuseTexture(m->filed[kDiffuse], KvGiProceduralTexture::kMarble),
                                code - 466, filer.readDouble());
        break;
      default:
        break;
    }
  }
  if (!file) m->live = m->filed;
  return eOk;
}

void KvDbMaterial::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

uint32_t KvDbMaterial::onApplyTraits(KvGiDrawableTraits* traits) const {
  uint32_t flags = KvDbObject::onApplyTraits(traits);
  KvDbDatabase* database = owningDatabase();
  const KvDbObjectId self = id();
  bool global = false;
  if (database && !self.isNull()) {
    if (self == database->byBlockMaterialId()) flags |= 0x20000;
    else if (self == database->byLayerMaterialId()) flags |= 0x40000;
    global = self == database->globalMaterialId();
  }
  auto* material = dynamic_cast<KvGiMaterialTraits*>(traits);
  if (!material) return flags;
  // The live maps are the ones a drawing shows; the filed ones only serve the file.
  const KvDbMaterialImpl* m = implOf(this);
  material->assignAmbient(m->ambient);
  material->assignDiffuse(m->diffuse, m->live[kDiffuse]);
  material->assignSpecular(m->specular, m->live[kSpecular], m->gloss);
  material->assignReflection(m->live[kReflection]);
  material->assignOpacity(m->opacity, m->live[kOpacity]);
  material->assignBump(m->live[kBump]);
  material->assignRefraction(m->refractionIndex, m->live[kRefraction]);
  material->assignTranslucence(m->translucence);
  material->assignSelfIllumination(m->selfIllumination);
  material->assignReflectivity(m->reflectivity);
  material->assignIlluminationModel(KvGiMaterialTraits::IlluminationModel(m->illuminationModel));
  material->assignChannelFlags(KvGiMaterialTraits::ChannelFlags(m->channelFlags));
  material->assignMode(KvGiMaterialTraits::Mode(m->mode));
  material->assignColorBleedScale(m->colorBleedScale);
  material->assignIndirectBumpScale(m->indirectBumpScale);
  material->assignReflectanceScale(m->reflectanceScale);
  material->assignTransmittanceScale(m->transmittanceScale);
  material->assignTwoSided(m->twoSided);
  material->assignLuminanceMode(KvGiMaterialTraits::LuminanceMode(m->luminanceMode));
  material->assignLuminance(m->luminance);
  material->assignNormalMap(m->normalMap, m->normalMapMethod, m->normalMapStrength);
  material->assignGlobalIllumination(
      KvGiMaterialTraits::GlobalIlluminationMode(m->globalIlluminationMode));
  material->assignFinalGather(KvGiMaterialTraits::FinalGatherMode(m->finalGatherMode));
  material->assignFurtherRealI(global ? -0.1 : 0.96);
  return flags;
}

KvResult KvDbMaterial::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

// --- standard materials -------------------------------------------------------------------------

namespace {

constexpr const KvChar* kStandardNames[] = {u"ByLayer", u"ByBlock", u"Global"};

KvDbDictionaryPtr openMaterialDictionary(KvDbDatabase* database) {
  const KvDbObjectId id = database->materialDictionaryId(true);
  KvDbDictionaryPtr dictionary = KvDbDictionary::cast(id.openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) kvThrowError(eNotThatKindOfClass);
  return dictionary;
}

}  // namespace

void kvdbCreateStandardMaterials(KvDbDatabase* database) {
  // Making the dictionary makes the three materials (kvdbEnsureStandardMaterials); those of a new
  // drawing are then grey.
  const bool madeNow = database->materialDictionaryId(false).isNull();
  const KvDbDictionaryPtr dictionary = openMaterialDictionary(database);
  KvGiMaterialColor grey;
  grey.color = KvCmEntityColor(0xC2808080);
  for (const KvChar* name : kStandardNames) {
    KvDbObjectId id = dictionary->idFor(KvString(name));
    if (id.isNull()) {
      id = dictionary->store(KvString(name), KvDbMaterial::createInstance().get());
    } else if (!madeNow) {
      continue;
    }
    const KvSmartPtr<KvDbMaterial> material =
        KvDbMaterial::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbMaterialImpl* m = implOf(material.get());
    m->name = KvString(name);
    m->ambient = m->diffuse = m->specular = grey;
    if (name == kStandardNames[0]) kvdbRawHeader(database).vars.CMATERIAL = id;
  }
}

void kvdbEnsureStandardMaterials(KvDbDatabase* database) {
  const KvDbDictionaryPtr dictionary = openMaterialDictionary(database);
  KvDbObjectId byLayer;
  for (const KvChar* name : kStandardNames) {
    KvDbObjectId id = dictionary->idFor(KvString(name));
    if (id.isNull()) {
      const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
      implOf(material.get())->name = KvString(name);
      id = dictionary->store(KvString(name), material.get());
    }
    if (name == kStandardNames[0]) byLayer = id;
  }
  // Stored as it stands, without notifications or undo: the standard materials come with the
  // dictionary, not as a change of the current material. A CMATERIAL that names something else
  // is left for the header audit to report.
  KvDbObjectId& current = kvdbRawHeader(database).vars.CMATERIAL;
  if (current.isNull()) current = byLayer;
}
