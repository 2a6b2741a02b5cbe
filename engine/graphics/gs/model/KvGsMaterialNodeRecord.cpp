#include "KvGsMaterialNodeRecord.h"

#include <vector>

#include "KvError.h"
#include "KvGiMaterialItems.h"
#include "KvGiMaterialTexture.h"
#include "KvGiRasterImage.h"
#include "KvGiVariant.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsFiler.h"
#include "KvGsFilerVariant.h"
#include "KvGsNode.h"
#include "KvGsNodeRecordFormat.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

using namespace kvgsnoderecord;

KV_RX_DEFINE_MEMBERS(KvGsMaterialNode, KvGsNode, nullptr)

namespace {

constexpr const KvChar* kRasterServicesName = u"RxRasterServices";
// The smallest image record: the bitmap file header alone is 14 bytes.
constexpr uint64_t kSmallestImageBytes = 14;

// --- raster images ----------------------------------------------------------------------------

void saveRasterImageBlock(KvGsFiler& filer, const KvGiRasterImage* image) {
  if (image) {
    if (const KvSmartPtr<KvRxRasterServices> services = kvgiRasterServices()) {
      // The image goes to memory first: the present flag is written only for an image the
      // services wrote whole, and a save that fails half way leaves nothing in the file.
      const KvSmartPtr<KvMemoryStream> memory = KvMemoryStream::createNew(4096);
      // Saving only reads the image; the services' interface is not const-qualified.
      auto* writable = const_cast<KvGiRasterImage*>(image);
      if (services->saveImage(writable, memory.get(), kKvGsMaterialImageFormat)) {
        const uint64_t size = memory->size();
        if (size >= kSmallestImageBytes && size <= UINT32_MAX) {
          std::vector<uint8_t> bytes(static_cast<size_t>(size));
          memory->toStart();
          memory->readBytes(bytes.data(), uint32_t(size));
          filer.writeBool(true);
          filer.writeRawData(bytes.data(), uint32_t(size));
          return;
        }
      }
    }
  }
  filer.writeBool(false);
}

KvSmartPtr<const KvGiRasterImage> loadRasterImageBlock(KvGsFiler& filer) {
  if (!filer.readBool()) return {};
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  // Not quiet: a missing module is the loader's error. A name tried before answers null
  // without a second report, so that case is reported here in the loader's words.
  const KvSmartPtr<KvRxModule> module =
      linker ? linker->openModule(KvString(kRasterServicesName), false) : KvSmartPtr<KvRxModule>();
  if (!module) throw KvError_FileNotFound(KvString(kRasterServicesName));
  auto* services = dynamic_cast<KvRxRasterServices*>(module.get());
  if (!services)
    kvrxThrowNotThatKindOfClass(module->dynamicClass(), KvRxRasterServices::staticClass());
  const KvStreamBufPtr stream = filer.stream();
  if (!stream || filer.bytesLeft() < kSmallestImageBytes) throw KvError(eInvalidInput);
  // The services read one bitmap file to the length its header states, refusing one longer
  // than the bytes left or than the largest image they decode.
  const KvSmartPtr<KvGiRasterImage> image = services->loadImage(stream.get());
  if (!image) throw KvError(eInvalidInput);
  return KvSmartPtr<const KvGiRasterImage>(image.get());
}

// --- colours and maps ---------------------------------------------------------------------------

void saveColor(KvGsFiler& filer, const KvGiMaterialColor& color) {
  filer.writeUInt32(uint32_t(color.method));
  filer.writeDouble(color.factor);
  filer.writeUInt32(color.color.color());
}

KvGiMaterialColor loadColor(KvGsFiler& filer) {
  KvGiMaterialColor color;
  color.method = int32_t(filer.readUInt32());
  color.factor = filer.readDouble();
  // Through the colour's own check: a method byte it refuses raises eInvalidInput.
  color.color.assignColor(filer.readUInt32());
  return color;
}

void saveMap(KvGsFiler& filer, const KvGiMaterialChannelMap& map) {
  filer.writeUInt32(uint32_t(map.source()));
  filer.writeString(map.sourceFileName());
  filer.writeDouble(map.blendFactor);
  filer.writeUInt32(uint32_t(map.mapper.projection));
  filer.writeUInt32(uint32_t(map.mapper.uTiling));
  filer.writeUInt32(uint32_t(map.mapper.vTiling));
  filer.writeUInt32(uint32_t(map.mapper.autoTransform));
  filer.writeMatrix3d(map.mapper.transform);
  // A map of a file keeps its texture as the file's name, written above.
  kvgsSaveMaterialTexture(filer, map.source() == 1 ? nullptr : map.texture());
}

KvGiMaterialChannelMap loadMap(KvGsFiler& filer) {
  KvGiMaterialChannelMap map;
  const int32_t source = int32_t(filer.readUInt32());
  KvString fileName;
  filer.readString(fileName);
  map.blendFactor = filer.readDouble();
  map.mapper.projection = int32_t(filer.readUInt32());
  map.mapper.uTiling = int32_t(filer.readUInt32());
  map.mapper.vTiling = int32_t(filer.readUInt32());
  map.mapper.autoTransform = int32_t(filer.readUInt32());
  filer.readMatrix3d(map.mapper.transform);
  const KvSmartPtr<KvGiMaterialTexture> texture = kvgsLoadMaterialTexture(filer);
  map.setSource(source);
  if (source == 1) {
    // An empty name is a file map without its file, as it was written.
    if (!fileName.isEmpty()) map.setSourceFileName(fileName);
  } else if (texture) {
    // The map takes its source from the texture's class, as whenever a texture is set.
    map.setTexture(texture.get());
  }
  return map;
}

void saveColorAndMap(KvGsFiler& filer, const KvGiMaterialColor& color,
                     const KvGiMaterialChannelMap& map) {
  saveColor(filer, color);
  saveMap(filer, map);
}

void loadColorAndMap(KvGsFiler& filer, KvGiMaterialColor& color, KvGiMaterialChannelMap& map) {
  color = loadColor(filer);
  map = loadMap(filer);
}

}  // namespace

// --- textures
// -------------------------------------------------------------------------------------

void kvgsSaveMaterialTexture(KvGsFiler& filer, const KvGiMaterialTexture* texture) {
  if (const auto* file = dynamic_cast<const KvGiImageFileTexture*>(texture)) {
    if (const auto* rasterFile = dynamic_cast<const KvGiRasterImageFileTexture*>(file)) {
      filer.writeUInt32(uint32_t(KvGsMaterialTextureKind::kRasterImageFile));
      const KvGiRasterImageTexture* inner = rasterFile->rasterImageTexture();
      filer.writeBool(inner != nullptr);
      if (inner) saveRasterImageBlock(filer, inner->rasterImage());
      filer.writeString(rasterFile->sourceFileName());
      return;
    }
    filer.writeUInt32(uint32_t(KvGsMaterialTextureKind::kImageFile));
    filer.writeString(file->sourceFileName());
    return;
  }
  if (const auto* procedural = dynamic_cast<const KvGiProceduralTexture*>(texture)) {
    filer.writeUInt32(uint32_t(KvGsMaterialTextureKind::kProcedural));
    filer.writeUInt32(uint32_t(procedural->procedureType()));
    if (const auto* wood = dynamic_cast<const KvGiWoodTexture*>(procedural)) {
      saveColor(filer, wood->color1());
      saveColor(filer, wood->color2());
      filer.writeDouble(wood->parameter1());
      filer.writeDouble(wood->parameter2());
      filer.writeDouble(wood->parameter3());
    } else if (const auto* marble = dynamic_cast<const KvGiMarbleTexture*>(procedural)) {
      saveColor(filer, marble->color1());
      saveColor(filer, marble->color2());
      filer.writeDouble(marble->parameter1());
      filer.writeDouble(marble->parameter2());
    } else if (const auto* generic = dynamic_cast<const KvGiGenericTexture*>(procedural)) {
      kvgsSaveVariant(filer, generic->definitionObject().get());
    }
    return;
  }
  if (const auto* raster = dynamic_cast<const KvGiRasterImageTexture*>(texture)) {
    filer.writeUInt32(uint32_t(KvGsMaterialTextureKind::kRasterImage));
    saveRasterImageBlock(filer, raster->rasterImage());
    return;
  }
  filer.writeUInt32(uint32_t(KvGsMaterialTextureKind::kNone));
}

KvSmartPtr<KvGiMaterialTexture> kvgsLoadMaterialTexture(KvGsFiler& filer) {
  switch (KvGsMaterialTextureKind(filer.readUInt32())) {
    case KvGsMaterialTextureKind::kImageFile: {
      const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::createInstance();
      KvString name;
      filer.readString(name);
      file->setSourceFileName(name);
      return KvSmartPtr<KvGiMaterialTexture>(file.get());
    }
    case KvGsMaterialTextureKind::kProcedural:
      switch (filer.readUInt32()) {
        case KvGiProceduralTexture::kWood: {
          const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
          wood->setColor1(loadColor(filer));
          wood->setColor2(loadColor(filer));
          wood->setParameter1(filer.readDouble());
          wood->setParameter2(filer.readDouble());
          wood->setParameter3(filer.readDouble());
          return KvSmartPtr<KvGiMaterialTexture>(wood.get());
        }
        case KvGiProceduralTexture::kMarble: {
          const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
          marble->setColor1(loadColor(filer));
          marble->setColor2(loadColor(filer));
          marble->setParameter1(filer.readDouble());
          marble->setParameter2(filer.readDouble());
          return KvSmartPtr<KvGiMaterialTexture>(marble.get());
        }
        case KvGiProceduralTexture::kGeneric: {
          const KvSmartPtr<KvGiGenericTexture> generic = KvGiGenericTexture::createInstance();
          if (const KvSmartPtr<KvGiVariant> definition = kvgsLoadVariant(filer))
            generic->setDefinition(*definition);
          return KvSmartPtr<KvGiMaterialTexture>(generic.get());
        }
        default:
          return {};
      }
    case KvGsMaterialTextureKind::kRasterImage: {
      const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
      raster->setRasterImage(loadRasterImageBlock(filer).get());
      return KvSmartPtr<KvGiMaterialTexture>(raster.get());
    }
    case KvGsMaterialTextureKind::kRasterImageFile: {
      const KvSmartPtr<KvGiRasterImageFileTexture> file =
          KvGiRasterImageFileTexture::createInstance();
      if (filer.readBool()) {
        const KvSmartPtr<KvGiRasterImageTexture> inner = KvGiRasterImageTexture::createInstance();
        inner->setRasterImage(loadRasterImageBlock(filer).get());
        file->setRasterImageTexture(inner.get());
      }
      KvString name;
      filer.readString(name);
      file->setSourceFileName(name);
      return KvSmartPtr<KvGiMaterialTexture>(file.get());
    }
    default:
      return {};
  }
}

// --- the material's traits ---------------------------------------------------------------------

void kvgsSaveMaterialTraitsData(KvGsFiler& filer, const KvGiMaterialTraitsData& data) {
  saveColor(filer, data.ambientColor);
  saveColorAndMap(filer, data.diffuseColor, data.diffuseMap);
  saveColorAndMap(filer, data.specularColor, data.specularMap);
  filer.writeDouble(data.specularGloss);
  saveMap(filer, data.reflectionMap);
  filer.writeDouble(data.opacityPercentage);
  saveMap(filer, data.opacityMap);
  saveMap(filer, data.bumpMap);
  filer.writeDouble(data.refractionIndex);
  saveMap(filer, data.refractionMap);
  for (double value : {data.translucence, data.selfIllumination, data.reflectivity})
    filer.writeDouble(value);
  filer.writeUInt32(uint32_t(data.illuminationModel));
  filer.writeUInt32(data.channelFlags);
  filer.writeUInt32(uint32_t(data.mode));
  for (double value : {data.colorBleedScale, data.indirectBumpScale, data.reflectanceScale,
                       data.transmittanceScale})
    filer.writeDouble(value);
  filer.writeBool(data.twoSided);
  filer.writeUInt32(uint32_t(data.luminanceMode));
  filer.writeDouble(data.luminance);
  saveMap(filer, data.normalMap);
  filer.writeUInt32(uint32_t(data.normalMapMethod));
  filer.writeDouble(data.normalMapStrength);
  filer.writeUInt32(uint32_t(data.globalIllumination));
  filer.writeUInt32(uint32_t(data.finalGather));
  saveColorAndMap(filer, data.furtherColorA, data.furtherMapA);
  for (const KvGiMaterialColor* color :
       {&data.furtherColorB, &data.furtherColorC, &data.furtherColorD, &data.furtherColorE})
    saveColor(filer, *color);
  filer.writeDouble(data.furtherRealF);
  filer.writeUInt32(uint32_t(data.furtherIntegerG));
  filer.writeDouble(data.furtherRealH1);
  filer.writeDouble(data.furtherRealI);
  // The record closes with these four values. The second of the H pair is not in the file's
  // layout (nothing draws with it) and is left out, so that readers of the layout find the
  // node's flags next; a restored material has its default.
}

void kvgsLoadMaterialTraitsData(KvGsFiler& filer, KvGiMaterialTraitsData& data) {
  data.ambientColor = loadColor(filer);
  loadColorAndMap(filer, data.diffuseColor, data.diffuseMap);
  loadColorAndMap(filer, data.specularColor, data.specularMap);
  data.specularGloss = filer.readDouble();
  data.reflectionMap = loadMap(filer);
  data.opacityPercentage = filer.readDouble();
  data.opacityMap = loadMap(filer);
  data.bumpMap = loadMap(filer);
  data.refractionIndex = filer.readDouble();
  data.refractionMap = loadMap(filer);
  for (double* value : {&data.translucence, &data.selfIllumination, &data.reflectivity})
    *value = filer.readDouble();
  data.illuminationModel = int32_t(filer.readUInt32());
  data.channelFlags = filer.readUInt32();
  data.mode = int32_t(filer.readUInt32());
  for (double* value : {&data.colorBleedScale, &data.indirectBumpScale, &data.reflectanceScale,
                        &data.transmittanceScale})
    *value = filer.readDouble();
  data.twoSided = filer.readBool();
  data.luminanceMode = int32_t(filer.readUInt32());
  data.luminance = filer.readDouble();
  data.normalMap = loadMap(filer);
  data.normalMapMethod = int32_t(filer.readUInt32());
  data.normalMapStrength = filer.readDouble();
  data.globalIllumination = int32_t(filer.readUInt32());
  data.finalGather = int32_t(filer.readUInt32());
  loadColorAndMap(filer, data.furtherColorA, data.furtherMapA);
  for (KvGiMaterialColor* color :
       {&data.furtherColorB, &data.furtherColorC, &data.furtherColorD, &data.furtherColorE})
    *color = loadColor(filer);
  data.furtherRealF = filer.readDouble();
  data.furtherIntegerG = int32_t(filer.readUInt32());
  data.furtherRealH1 = filer.readDouble();
  data.furtherRealI = filer.readDouble();
}

// --- the node -----------------------------------------------------------------------------------

KvGsMaterialNode::KvGsMaterialNode(KvGsBaseModel* model, KvGiDrawable* drawable, bool holdsId)
    : KvGsNode(model, drawable, holdsId), data_(std::make_unique<KvGiMaterialTraitsData>()) {}

KvGsMaterialNode::~KvGsMaterialNode() = default;

void KvGsMaterialNode::assignMaterialData(const KvGiMaterialTraitsData& data) { *data_ = data; }

bool KvGsMaterialNode::saveNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) const {
  if (!saveCommonState(filer, vectorizer)) return false;
  kvgsSaveMaterialTraitsData(*filer, *data_);
  filer->writeBool(firstFlag_);
  filer->writeBool(secondFlag_);
  filer->writePointer(previousMaterial_);
  filer->writePointer(nextMaterial_);
  if (!vectorizer || !filer->isWriteSection(kMaterialClientSection)) {
    filer->writeSectionListEnd();
    return true;
  }
  filer->beginWriteSection(kMaterialClientSection);
  if (!vectorizer->saveMaterialNodeData(this, filer)) return false;
  filer->endWriteSection();
  return true;
}

bool KvGsMaterialNode::loadNodeState(KvGsFiler* filer, KvGsBaseVectorizer* vectorizer) {
  if (!loadCommonState(filer, vectorizer)) return false;
  // Read whole before the node takes it: a record that fails half way leaves the old data.
  KvGiMaterialTraitsData data;
  kvgsLoadMaterialTraitsData(*filer, data);
  *data_ = data;
  firstFlag_ = filer->readBool();
  secondFlag_ = filer->readBool();
  previousMaterial_ = nullptr;
  nextMaterial_ = nullptr;
  KvGsFiler::Substitutor* substitutor = filer->substitutor();
  for (KvGsNode** place : {&previousMaterial_, &nextMaterial_}) {
    const uint32_t key = filer->readPointer();
    if (key && substitutor)
      substitutor->requestPlainSubstitution(place, &key, kKeySize, true, true, nodeKind());
  }
  // The lone end mark, a section left out of the read or one that does not belong here is
  // passed over alone: the node's record ends after it.
  if (!kvgsReadOptionalSection(*filer, kMaterialClientSection)) return true;
  // Without a vectorizer nobody can read what one stored: the section is passed over.
  if (!vectorizer) {
    filer->skipSection();
    return true;
  }
  if (!vectorizer->loadMaterialNodeData(this, filer)) return false;
  return filer->readSectionEnd();
}

bool KvGsMaterialNode::completeLoading(KvGsFiler*) {
  for (const KvGsNode* link : {previousMaterial_, nextMaterial_})
    if (link && !dynamic_cast<const KvGsMaterialNode*>(link)) return false;
  return true;
}
