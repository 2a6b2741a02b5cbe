// A material node's cache record: every field of the material written, read back field by field
// and written again byte for byte; textures by kind, raster images through the raster services
// and without them; the vectorizer's section; bytes from outside that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiMaterialItems.h"
#include "KvGiMaterialTexture.h"
#include "KvGiModule.h"
#include "KvGiRasterImage.h"
#include "KvGiVariant.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsFiler.h"
#include "KvGsMaterialNodeRecord.h"
#include "KvGsNode.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRasterServicesModule.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvgsmaterialrecordtest {

namespace {

using MaterialBytes = std::vector<uint8_t>;

MaterialBytes materialBytesOf(KvStreamBuf& stream) {
  MaterialBytes bytes(static_cast<size_t>(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// A runtime whose module table holds the graphics interface and, when asked, the real raster
// services.
class MaterialRuntime {
 public:
  explicit MaterialRuntime(bool withRasterServices) {
    static bool classes = (kvgiInstallClassRegistration(), true);
    (void)classes;
    kvrxSetStaticModuleTable(withRasterServices ? kWithRaster : kWithoutRaster);
    started_ = kvrxStartRuntime(&system_);
    if (started_) kvgiAcquireModule();
  }
  ~MaterialRuntime() {
    if (started_)
      while (kvgiModule())
        kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  bool started() const { return started_; }

 private:
  static constexpr KvRxStaticModuleRecord kWithRaster[] = {
      {kKvGiModuleName, &kvgiModuleEntry},
      {kvgiRasterServicesModuleName, &kvgiRasterServicesEntry},
      {nullptr, nullptr}};
  static constexpr KvRxStaticModuleRecord kWithoutRaster[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                              {nullptr, nullptr}};
  KvFakeSystemServices system_;
  bool started_ = false;
};

// Registers the filer and node classes for one test.
class NodeClasses {
 public:
  NodeClasses() {
    KvGsFiler::registerClass();
    KvGsNode::registerClass();
    KvGsLayerNode::registerClass();
    KvGsMaterialNode::registerClass();
  }
  ~NodeClasses() {
    KvGsMaterialNode::unregisterClass();
    KvGsLayerNode::unregisterClass();
    KvGsNode::unregisterClass();
    KvGsFiler::unregisterClass();
  }
};

// A write filer over a fresh stream, or a read filer over bytes.
struct MaterialFiler {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(256);
  KvSmartPtr<KvGsFiler> filer;
  MaterialFiler() { filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr); }
  explicit MaterialFiler(const MaterialBytes& bytes) {
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->toStart();
    filer = kvgsFilerCreator().createFiler(stream.get(), false, nullptr);
  }
  MaterialBytes bytes() const { return materialBytesOf(*stream); }
};

// The bytes a write filer puts down for its header alone: what a record's bytes come after.
size_t headerLength() {
  MaterialFiler empty;
  return empty.bytes().size();
}

MaterialBytes tailAfterHeader(const MaterialBytes& all) {
  return MaterialBytes(all.begin() + ptrdiff_t(headerLength()), all.end());
}

// Little-endian pieces for bytes built by hand.
void put32(MaterialBytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(uint8_t(value >> shift));
}
void putDouble(MaterialBytes& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 0; shift < 64; shift += 8)
    out.push_back(uint8_t(bits >> shift));
}
void putText(MaterialBytes& out, const std::u16string& text) {
  put32(out, uint32_t(text.size()));
  for (char16_t unit : text) {
    out.push_back(uint8_t(unit));
    out.push_back(uint8_t(unit >> 8));
  }
}

// A small true-colour image whose every pixel differs.
KvSmartPtr<KvGiRasterImageBuffer> sampleImage(int32_t width, int32_t height) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(24);
  image->setSize(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image->setPixelColor(x, y, uint32_t(0x102030 + 0x3F0000 * x + 0x51 * y + 7 * x * y));
  return image;
}

void expectSameImage(const KvGiRasterImage* got, const KvGiRasterImage* want,
                     const std::string& label) {
  ASSERT_EQ(!got, !want) << label;
  if (!want) return;
  ASSERT_EQ(got->widthPixels(), want->widthPixels()) << label;
  ASSERT_EQ(got->heightPixels(), want->heightPixels()) << label;
  for (uint32_t y = 0; y < want->heightPixels(); ++y)
    for (uint32_t x = 0; x < want->widthPixels(); ++x)
      EXPECT_EQ(got->pixelColor(int32_t(x), int32_t(y)) & 0xFFFFFF,
                want->pixelColor(int32_t(x), int32_t(y)) & 0xFFFFFF)
          << label << " at " << x << "," << y;
}

const KvGiRasterImage* rasterOf(const KvGiMaterialTexture* texture) {
  if (const auto* raster = dynamic_cast<const KvGiRasterImageTexture*>(texture))
    return raster->rasterImage();
  if (const auto* file = dynamic_cast<const KvGiRasterImageFileTexture*>(texture))
    return file->rasterImage();
  return nullptr;
}

// Textures compare by their own equality, except images: a restored image is another object,
// so its pixels are compared instead.
void expectSameTexture(const KvGiMaterialTexture* got, const KvGiMaterialTexture* want,
                       const std::string& label) {
  ASSERT_EQ(!got, !want) << label;
  if (!want) return;
  ASSERT_EQ(std::string(typeid(*got).name()), std::string(typeid(*want).name())) << label;
  if (dynamic_cast<const KvGiRasterImageTexture*>(want) ||
      dynamic_cast<const KvGiRasterImageFileTexture*>(want)) {
    expectSameImage(rasterOf(got), rasterOf(want), label);
    if (const auto* file = dynamic_cast<const KvGiImageFileTexture*>(want))
      EXPECT_EQ(static_cast<const KvGiImageFileTexture*>(got)->sourceFileName(),
                file->sourceFileName())
          << label;
    return;
  }
  EXPECT_TRUE(got->equals(want)) << label;
}

void expectSameMap(const KvGiMaterialChannelMap& got, const KvGiMaterialChannelMap& want,
                   const std::string& label) {
  EXPECT_EQ(got.source(), want.source()) << label;
  EXPECT_EQ(got.sourceFileName(), want.sourceFileName()) << label;
  EXPECT_EQ(got.blendFactor, want.blendFactor) << label;
  EXPECT_TRUE(got.mapper == want.mapper) << label;
  expectSameTexture(got.texture(), want.texture(), label);
}

// Every scalar field of the material, so that one table sets distinct values and compares them.
struct RealField {
  const char* name;
  double KvGiMaterialTraitsData::*member;
};
const RealField kRealFields[] = {
    {"specular gloss", &KvGiMaterialTraitsData::specularGloss},
    {"opacity", &KvGiMaterialTraitsData::opacityPercentage},
    {"refraction index", &KvGiMaterialTraitsData::refractionIndex},
    {"translucence", &KvGiMaterialTraitsData::translucence},
    {"self-illumination", &KvGiMaterialTraitsData::selfIllumination},
    {"reflectivity", &KvGiMaterialTraitsData::reflectivity},
    {"colour bleed", &KvGiMaterialTraitsData::colorBleedScale},
    {"indirect bump", &KvGiMaterialTraitsData::indirectBumpScale},
    {"reflectance", &KvGiMaterialTraitsData::reflectanceScale},
    {"transmittance", &KvGiMaterialTraitsData::transmittanceScale},
    {"luminance", &KvGiMaterialTraitsData::luminance},
    {"normal strength", &KvGiMaterialTraitsData::normalMapStrength},
    {"further F", &KvGiMaterialTraitsData::furtherRealF},
    {"further H1", &KvGiMaterialTraitsData::furtherRealH1},
    {"further I", &KvGiMaterialTraitsData::furtherRealI},
};
struct IntegerField {
  const char* name;
  int32_t KvGiMaterialTraitsData::*member;
};
const IntegerField kIntegerFields[] = {
    {"illumination model", &KvGiMaterialTraitsData::illuminationModel},
    {"mode", &KvGiMaterialTraitsData::mode},
    {"luminance mode", &KvGiMaterialTraitsData::luminanceMode},
    {"normal method", &KvGiMaterialTraitsData::normalMapMethod},
    {"global illumination", &KvGiMaterialTraitsData::globalIllumination},
    {"final gather", &KvGiMaterialTraitsData::finalGather},
    {"further G", &KvGiMaterialTraitsData::furtherIntegerG},
};
struct ColorField {
  const char* name;
  KvGiMaterialColor KvGiMaterialTraitsData::*member;
};
const ColorField kColorFields[] = {
    {"ambient", &KvGiMaterialTraitsData::ambientColor},
    {"diffuse", &KvGiMaterialTraitsData::diffuseColor},
    {"specular", &KvGiMaterialTraitsData::specularColor},
    {"further A", &KvGiMaterialTraitsData::furtherColorA},
    {"further B", &KvGiMaterialTraitsData::furtherColorB},
    {"further C", &KvGiMaterialTraitsData::furtherColorC},
    {"further D", &KvGiMaterialTraitsData::furtherColorD},
    {"further E", &KvGiMaterialTraitsData::furtherColorE},
};
struct MapField {
  const char* name;
  KvGiMaterialChannelMap KvGiMaterialTraitsData::*member;
};
const MapField kMapFields[] = {
    {"diffuse map", &KvGiMaterialTraitsData::diffuseMap},
    {"specular map", &KvGiMaterialTraitsData::specularMap},
    {"reflection map", &KvGiMaterialTraitsData::reflectionMap},
    {"opacity map", &KvGiMaterialTraitsData::opacityMap},
    {"bump map", &KvGiMaterialTraitsData::bumpMap},
    {"refraction map", &KvGiMaterialTraitsData::refractionMap},
    {"normal map", &KvGiMaterialTraitsData::normalMap},
    {"further map", &KvGiMaterialTraitsData::furtherMapA},
};

KvSmartPtr<KvGiVariant> twoEntryTable() {
  const KvSmartPtr<KvGiVariant> table = KvGiVariant::createInstance();
  const KvSmartPtr<KvGiVariant> seven = KvGiVariant::createFromInt(7);
  const KvSmartPtr<KvGiVariant> yes = KvGiVariant::createFromBool(true);
  table->assignTableValue(KvString(), *seven);
  table->assignTableValue(KvString(u"b"), *yes);
  return table;
}

// A material with every field away from its default and a texture of each kind a map holds.
KvGiMaterialTraitsData fullMaterial() {
  KvGiMaterialTraitsData data;
  double real = 0.5;
  for (const RealField& f : kRealFields)
    data.*f.member = (real += 1.25);
  int32_t integer = 3;
  for (const IntegerField& f : kIntegerFields)
    data.*f.member = (integer += 5);
  uint32_t rgb = 0x123456;
  int32_t method = 1;
  for (const ColorField& f : kColorFields) {
    KvGiMaterialColor& c = data.*f.member;
    c.method = method++;
    c.factor = 0.125 * method;
    c.color = KvCmEntityColor(0xC2000000 | (rgb += 0x030507));
  }
  data.furtherColorC.color = KvCmEntityColor(0xC3000005);
  data.channelFlags = 0xA5;
  data.twoSided = false;
  int32_t n = 0;
  for (const MapField& f : kMapFields) {
    KvGiMaterialChannelMap& map = data.*f.member;
    map.blendFactor = 0.25 + 0.5 * n;
    map.mapper.projection = 2 + n;
    map.mapper.uTiling = 3;
    map.mapper.vTiling = 2 - n % 2;
    map.mapper.autoTransform = 4 + n;
    map.mapper.transform.entry[0][3] = 1.5 * n;
    map.mapper.transform.entry[1][2] = -0.75;
    ++n;
  }
  data.diffuseMap.setSourceFileName(KvString(u"grain.png"));
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  wood->setColor1({1, 0.5, KvCmEntityColor(0xC2804020)});
  wood->setColor2({2, 0.75, KvCmEntityColor(0xC3000009)});
  wood->setParameter1(1.5);
  wood->setParameter2(-2.25);
  wood->setParameter3(8.0);
  data.specularMap.setTexture(wood.get());
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  marble->setColor1({0, 1.0, KvCmEntityColor(0xC2FFEEDD)});
  marble->setColor2({3, 0.0, KvCmEntityColor(0xC2010203)});
  marble->setParameter1(0.375);
  marble->setParameter2(12.0);
  data.reflectionMap.setTexture(marble.get());
  const KvSmartPtr<KvGiGenericTexture> generic = KvGiGenericTexture::createInstance();
  generic->setDefinition(*twoEntryTable());
  data.opacityMap.setTexture(generic.get());
  const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
  raster->setRasterImage(sampleImage(5, 3).get());
  data.bumpMap.setTexture(raster.get());
  data.refractionMap.setSource(0);
  const KvSmartPtr<KvGiRasterImageTexture> empty = KvGiRasterImageTexture::createInstance();
  data.normalMap.setTexture(empty.get());
  const KvSmartPtr<KvGiGenericTexture> undefined = KvGiGenericTexture::createInstance();
  data.furtherMapA.setTexture(undefined.get());
  return data;
}

void expectSameMaterial(const KvGiMaterialTraitsData& got, const KvGiMaterialTraitsData& want) {
  for (const RealField& f : kRealFields)
    EXPECT_EQ(got.*f.member, want.*f.member) << f.name;
  for (const IntegerField& f : kIntegerFields)
    EXPECT_EQ(got.*f.member, want.*f.member) << f.name;
  for (const ColorField& f : kColorFields) {
    EXPECT_EQ((got.*f.member).method, (want.*f.member).method) << f.name;
    EXPECT_EQ((got.*f.member).factor, (want.*f.member).factor) << f.name;
    EXPECT_EQ((got.*f.member).color.color(), (want.*f.member).color.color()) << f.name;
  }
  for (const MapField& f : kMapFields)
    expectSameMap(got.*f.member, want.*f.member, f.name);
  EXPECT_EQ(got.channelFlags, want.channelFlags);
  EXPECT_EQ(got.twoSided, want.twoSided);
}

// A vectorizer that keeps one word of its own per material node, recording every call.
class MaterialWordVectorizer : public KvGsBaseVectorizer {
 public:
  bool saveMaterialNodeData(const KvGsMaterialNode* node, KvGsFiler* filer) override {
    saved.push_back(node);
    filer->writeUInt32(word);
    return saveAnswer;
  }
  bool loadMaterialNodeData(KvGsMaterialNode* node, KvGsFiler* filer) override {
    loaded.push_back(node);
    read.push_back(filer->readUInt32());
    return loadAnswer;
  }
  uint32_t word = 0xABCD1234;
  bool saveAnswer = true;
  bool loadAnswer = true;
  std::vector<const KvGsMaterialNode*> saved;
  std::vector<KvGsMaterialNode*> loaded;
  std::vector<uint32_t> read;
};

template <bool WithRasterServices>
class MaterialRecordFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(runtime_.started()); }

  // The model's record, or the answer of the save through ok.
  MaterialBytes storeModel(const KvGsBaseModel& model, KvGsBaseVectorizer* vectorizer = nullptr,
                           bool* ok = nullptr) {
    MaterialFiler out;
    const bool saved = model.saveModelState(out.filer.get(), vectorizer);
    if (ok)
      *ok = saved;
    else
      EXPECT_TRUE(saved);
    return out.bytes();
  }

  MaterialRuntime runtime_{WithRasterServices};
  NodeClasses classes_;
};

using GsMaterialRecord = MaterialRecordFixture<true>;
using GsMaterialRecordWithoutRaster = MaterialRecordFixture<false>;

// Two materials in the model's material cache, A then B.
struct MaterialModel {
  KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  KvGsMaterialNode* a = nullptr;
  KvGsMaterialNode* b = nullptr;

  explicit MaterialModel(const KvGiMaterialTraitsData& first) {
    const KvSmartPtr<KvGsNode> na = model->createNodeOfKind(4, nullptr, false);
    const KvSmartPtr<KvGsNode> nb = model->createNodeOfKind(4, nullptr, false);
    model->addNode(nb);
    model->addNode(na);
    a = static_cast<KvGsMaterialNode*>(na.get());
    b = static_cast<KvGsMaterialNode*>(nb.get());
    a->assignMaterialData(first);
    a->assignStateFlags(true, false);
    b->assignStateFlags(false, true);
    a->linkMaterialsBetween(nullptr, b);
    b->linkMaterialsBetween(a, nullptr);
    model->assignMaterialCache(2, a);
  }
};

// The material nodes of a restored model, from its material cache head.
std::vector<KvGsMaterialNode*> restoredMaterials(const KvGsBaseModel& model) {
  std::vector<KvGsMaterialNode*> nodes;
  for (KvGsNode* n = model.materialCacheHead(); n && nodes.size() < 8;) {
    auto* material = dynamic_cast<KvGsMaterialNode*>(n);
    if (!material) break;
    nodes.push_back(material);
    n = material->nextMaterial();
  }
  return nodes;
}

TEST_F(GsMaterialRecord, EveryFieldAndImageRoundTripAndTheSecondStoreIsByteIdentical) {
  const KvGiMaterialTraitsData want = fullMaterial();
  MaterialModel source(want);
  const MaterialBytes first = storeModel(*source.model);

  MaterialFiler in(first);
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  ASSERT_TRUE(back->loadModelState(in.filer.get(), nullptr));
  ASSERT_TRUE(in.filer->makeSubstitutions(true));
  EXPECT_EQ(in.filer->bytesLeft(), 0u);
  const std::vector<KvGsMaterialNode*> got = restoredMaterials(*back);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(back->materialCacheCount(), 2u);
  for (KvGsMaterialNode* node : got)
    EXPECT_TRUE(node->completeLoading(in.filer.get()));
  EXPECT_EQ(got[0]->previousMaterial(), nullptr);
  EXPECT_EQ(got[1]->previousMaterial(), got[0]);
  EXPECT_EQ(got[1]->nextMaterial(), nullptr);
  EXPECT_TRUE(got[0]->stateFlag(0));
  EXPECT_FALSE(got[0]->stateFlag(1));
  EXPECT_FALSE(got[1]->stateFlag(0));
  EXPECT_TRUE(got[1]->stateFlag(1));
  expectSameMaterial(got[0]->materialData(), want);
  expectSameMaterial(got[1]->materialData(), KvGiMaterialTraitsData());
  // The image really went through: the bump map holds pixels, the normal map an empty texture.
  ASSERT_NE(rasterOf(got[0]->materialData().bumpMap.texture()), nullptr);
  EXPECT_EQ(rasterOf(got[0]->materialData().normalMap.texture()), nullptr);

  EXPECT_EQ(storeModel(*back), first);
}

// The material's record value by value in the file's order, closing with four values (F, G,
// H1, I) and nothing after them: a reader of the layout finds the node's flags next. The
// second H value is not part of the record and a restored material has its default.
TEST_F(GsMaterialRecord, MaterialDataIsWrittenInTheLayoutsOrderAndReadToItsEnd) {
  KvGiMaterialTraitsData data;
  double real = 0.5;
  for (const RealField& f : kRealFields)
    data.*f.member = (real += 1.25);
  int32_t integer = 3;
  for (const IntegerField& f : kIntegerFields)
    data.*f.member = (integer += 5);
  int32_t method = 1;
  for (const ColorField& f : kColorFields) {
    KvGiMaterialColor& c = data.*f.member;
    c.method = method;
    c.factor = 0.125 * method;
    c.color = KvCmEntityColor(0xC2000000u | uint32_t(0x010203 * method++));
  }
  data.channelFlags = 0xA5;
  data.twoSided = false;
  data.furtherRealH2 = 9.5;

  // Colours and maps as the layout gives them; every map here is a file map without name.
  const auto color = [&](MaterialBytes& b, const KvGiMaterialColor& c) {
    put32(b, uint32_t(c.method));
    putDouble(b, c.factor);
    put32(b, c.color.color());
  };
  const auto map = [&](MaterialBytes& b) {
    put32(b, 1);
    putText(b, u"");
    putDouble(b, 1.0);
    const KvGiMaterialChannelMap plain;
    for (int32_t word : {plain.mapper.projection, plain.mapper.uTiling, plain.mapper.vTiling,
                         plain.mapper.autoTransform})
      put32(b, uint32_t(word));
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        putDouble(b, plain.mapper.transform.entry[r][c]);
    put32(b, 0);
  };
  MaterialBytes want;
  color(want, data.ambientColor);
  color(want, data.diffuseColor);
  map(want);
  color(want, data.specularColor);
  map(want);
  putDouble(want, data.specularGloss);
  map(want);
  putDouble(want, data.opacityPercentage);
  map(want);
  map(want);
  putDouble(want, data.refractionIndex);
  map(want);
  for (double v : {data.translucence, data.selfIllumination, data.reflectivity})
    putDouble(want, v);
  put32(want, uint32_t(data.illuminationModel));
  put32(want, data.channelFlags);
  put32(want, uint32_t(data.mode));
  for (double v : {data.colorBleedScale, data.indirectBumpScale, data.reflectanceScale,
                   data.transmittanceScale})
    putDouble(want, v);
  want.push_back(0);
  put32(want, uint32_t(data.luminanceMode));
  putDouble(want, data.luminance);
  map(want);
  put32(want, uint32_t(data.normalMapMethod));
  putDouble(want, data.normalMapStrength);
  put32(want, uint32_t(data.globalIllumination));
  put32(want, uint32_t(data.finalGather));
  color(want, data.furtherColorA);
  map(want);
  for (const KvGiMaterialColor* c :
       {&data.furtherColorB, &data.furtherColorC, &data.furtherColorD, &data.furtherColorE})
    color(want, *c);
  putDouble(want, data.furtherRealF);
  put32(want, uint32_t(data.furtherIntegerG));
  putDouble(want, data.furtherRealH1);
  putDouble(want, data.furtherRealI);

  MaterialFiler out;
  kvgsSaveMaterialTraitsData(*out.filer, data);
  const MaterialBytes record = tailAfterHeader(out.bytes());
  EXPECT_EQ(record.size(), want.size());
  EXPECT_EQ(record, want);

  // Read back with the node's two flags behind it: the reader stops where the record ends.
  MaterialFiler empty;
  MaterialBytes all = empty.bytes();
  all.insert(all.end(), want.begin(), want.end());
  all.push_back(1);
  all.push_back(0);
  MaterialFiler in(all);
  in.stream->moveTo(int64_t(headerLength()), KvStreamBuf::kBegin);
  KvGiMaterialTraitsData back;
  kvgsLoadMaterialTraitsData(*in.filer, back);
  EXPECT_EQ(in.filer->bytesLeft(), 2u);
  expectSameMaterial(back, data);
  EXPECT_EQ(back.furtherRealH2, KvGiMaterialTraitsData().furtherRealH2);
}

// Each texture kind by itself: the kind the writer chooses and what reads back.
TEST_F(GsMaterialRecord, TexturesAreStoredByKindAndReadBackAsTheSameClass) {
  const KvSmartPtr<KvGiImageFileTexture> file = KvGiImageFileTexture::createInstance();
  file->setSourceFileName(KvString(u"C:/maps/brick.jpg"));
  const KvSmartPtr<KvGiRasterImageFileTexture> rasterFile =
      KvGiRasterImageFileTexture::createInstance();
  rasterFile->setSourceFileName(KvString(u"tile.bmp"));
  rasterFile->setRasterImage(sampleImage(2, 4).get());
  const KvSmartPtr<KvGiRasterImageFileTexture> nameOnly =
      KvGiRasterImageFileTexture::createInstance();
  nameOnly->setSourceFileName(KvString(u"later.bmp"));
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  wood->setParameter3(4.5);
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  marble->setColor2({7, 0.25, KvCmEntityColor(0xC2112233)});
  const KvSmartPtr<KvGiGenericTexture> generic = KvGiGenericTexture::createInstance();
  generic->setDefinition(*twoEntryTable());
  const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
  raster->setRasterImage(sampleImage(3, 3).get());
  const struct {
    const char* label;
    const KvGiMaterialTexture* texture;
    uint32_t kind;
  } cases[] = {
      {"none", nullptr, 0},
      {"image file", file.get(), 1},
      {"wood", wood.get(), 2},
      {"marble", marble.get(), 2},
      {"generic", generic.get(), 2},
      {"raster image", raster.get(), 3},
      {"raster file", rasterFile.get(), 4},
      {"raster file without image", nameOnly.get(), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MaterialFiler out;
    kvgsSaveMaterialTexture(*out.filer, c.texture);
    const MaterialBytes all = out.bytes();
    const MaterialBytes record = tailAfterHeader(all);
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ(record[0] | record[1] << 8 | record[2] << 16 | uint32_t(record[3]) << 24, c.kind);
    MaterialFiler in(all);
    in.stream->moveTo(int64_t(headerLength()), KvStreamBuf::kBegin);
    const KvSmartPtr<KvGiMaterialTexture> back = kvgsLoadMaterialTexture(*in.filer);
    EXPECT_EQ(in.filer->bytesLeft(), 0u);
    expectSameTexture(back.get(), c.texture, c.label);
  }
}

// Hand-made bytes: a generic texture whose definition is a table of two entries, the first
// named by the empty string.
TEST_F(GsMaterialRecord, GenericTableIsWrittenAsCountNamesAndValues) {
  const KvSmartPtr<KvGiGenericTexture> generic = KvGiGenericTexture::createInstance();
  generic->setDefinition(*twoEntryTable());
  MaterialFiler out;
  kvgsSaveMaterialTexture(*out.filer, generic.get());
  MaterialBytes want;
  put32(want, 2);  // procedural
  put32(want, 2);  // generic
  want.push_back(1);
  put32(want, 6);  // table
  put32(want, 2);
  putText(want, u"");
  want.push_back(1);
  put32(want, 2);  // int
  put32(want, 7);
  putText(want, u"b");
  want.push_back(1);
  put32(want, 1);  // bool
  want.push_back(1);
  EXPECT_EQ(tailAfterHeader(out.bytes()), want);
}

// A map of a file writes its name and no texture; a map of a texture writes the texture, and a
// name found beside it is dropped on reading.
TEST_F(GsMaterialRecord, MapSourceDecidesBetweenFileNameAndTexture) {
  KvGiMaterialTraitsData data;
  data.diffuseMap.setSourceFileName(KvString(u"a.png"));
  MaterialFiler out;
  kvgsSaveMaterialTraitsData(*out.filer, data);
  const MaterialBytes record = tailAfterHeader(out.bytes());
  // ambient colour (16 bytes), diffuse colour (16), then the diffuse map.
  MaterialBytes mapStart;
  put32(mapStart, 1);
  putText(mapStart, u"a.png");
  ASSERT_GE(record.size(), 32 + mapStart.size());
  EXPECT_TRUE(std::equal(mapStart.begin(), mapStart.end(), record.begin() + 32));
  // After the name: blend, four mapper words, the matrix, then kind 0.
  const size_t kindAt = 32 + mapStart.size() + 8 + 16 + 16 * 8;
  ASSERT_GE(record.size(), kindAt + 4);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + ptrdiff_t(kindAt),
                                 record.begin() + ptrdiff_t(kindAt + 4)),
            (std::vector<uint8_t>{0, 0, 0, 0}));

  // The same record with the map's source set to 2, a name and a wood texture put in by hand.
  MaterialBytes forged(record.begin(), record.begin() + 32);
  put32(forged, 2);
  putText(forged, u"dropped.png");
  forged.insert(forged.end(), record.begin() + ptrdiff_t(32 + mapStart.size()),
                record.begin() + ptrdiff_t(kindAt));
  put32(forged, 2);  // procedural
  put32(forged, 0);  // wood
  for (int k = 0; k < 2; ++k) {
    put32(forged, 0);
    putDouble(forged, 1.0);
    put32(forged, 0xC2000000);
  }
  for (double p : {1.0, 2.0, 3.0})
    putDouble(forged, p);
  forged.insert(forged.end(), record.begin() + ptrdiff_t(kindAt + 4), record.end());
  MaterialFiler empty;
  MaterialBytes all = empty.bytes();
  all.insert(all.end(), forged.begin(), forged.end());
  MaterialFiler in(all);
  in.stream->moveTo(int64_t(headerLength()), KvStreamBuf::kBegin);
  KvGiMaterialTraitsData back;
  kvgsLoadMaterialTraitsData(*in.filer, back);
  EXPECT_EQ(in.filer->bytesLeft(), 0u);
  EXPECT_EQ(back.diffuseMap.source(), 2);
  EXPECT_TRUE(back.diffuseMap.sourceFileName().isEmpty());
  const auto* wood = dynamic_cast<const KvGiWoodTexture*>(back.diffuseMap.texture());
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->parameter3(), 3.0);
}

// Section 13: written only with a vectorizer and the section enabled; a vectorizer that answers
// false stops the store or the restore.
TEST_F(GsMaterialRecord, VectorizerSectionFollowsMaskVectorizerAndItsAnswers) {
  MaterialModel source{KvGiMaterialTraitsData()};
  KvGsMaterialNode& node = *source.a;
  const auto nodeBytes = [&](KvGsBaseVectorizer* v, bool enabled, bool* ok) {
    MaterialFiler out;
    out.filer->setWriteSection(13, enabled);
    *ok = node.saveNodeState(out.filer.get(), v);
    return out.bytes();
  };
  bool ok = false;
  const MaterialBytes plain = nodeBytes(nullptr, true, &ok);
  ASSERT_TRUE(ok);
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(MaterialBytes(plain.end() - 4, plain.end()), (MaterialBytes{0xFF, 0xFF, 0xFF, 0xFF}));

  KvGsBaseVectorizer base;
  MaterialWordVectorizer words;
  const struct {
    const char* label;
    KvGsBaseVectorizer* vectorizer;
    bool enabled;
    bool saved;
    bool withSection;
  } cases[] = {
      {"no vectorizer", nullptr, true, true, false},
      {"section off", &words, false, true, false},
      {"base vectorizer keeps nothing", &base, true, false, true},
      {"vectorizer's word", &words, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    words.saved.clear();
    const MaterialBytes got = nodeBytes(c.vectorizer, c.enabled, &ok);
    EXPECT_EQ(ok, c.saved);
    if (!c.saved) continue;
    if (!c.withSection) {
      EXPECT_EQ(got, plain);
      EXPECT_TRUE(words.saved.empty());
      continue;
    }
    MaterialBytes want(plain.begin(), plain.end() - 4);
    put32(want, 13);
    put32(want, 8);
    put32(want, words.word);
    put32(want, 0xFFFFFFFF);
    EXPECT_EQ(got, want);
    EXPECT_EQ(words.saved, (std::vector<const KvGsMaterialNode*>{&node}));
  }

  // Through the model: the first material node ends the store when the vectorizer keeps nothing.
  bool modelSaved = true;
  (void)storeModel(*source.model, &base, &modelSaved);
  EXPECT_FALSE(modelSaved);
  words.saved.clear();
  (void)storeModel(*source.model, &words, &modelSaved);
  EXPECT_TRUE(modelSaved);
  EXPECT_EQ(words.saved, (std::vector<const KvGsMaterialNode*>{source.a, source.b}));

  // Reading the section back: through the vectorizer, passed over without one, and refused when
  // the vectorizer answers false.
  const MaterialBytes withWord = nodeBytes(&words, true, &ok);
  ASSERT_TRUE(ok);
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    MaterialWordVectorizer reader;
    reader.loadAnswer = answer;
    MaterialFiler in(withWord);
    const KvSmartPtr<KvGsNode> fresh = source.model->createNodeOfKind(4, nullptr, false);
    EXPECT_EQ(fresh->loadNodeState(in.filer.get(), &reader), answer);
    EXPECT_EQ(reader.read, (std::vector<uint32_t>{words.word}));
    ASSERT_EQ(reader.loaded.size(), 1u);
    EXPECT_EQ(reader.loaded[0], fresh.get());
  }
  MaterialFiler in(withWord);
  const KvSmartPtr<KvGsNode> fresh = source.model->createNodeOfKind(4, nullptr, false);
  EXPECT_TRUE(fresh->loadNodeState(in.filer.get(), nullptr));
  EXPECT_EQ(in.filer->bytesLeft(), 0u);
}

TEST_F(GsMaterialRecord, CacheLinkForgedOntoAnotherKindFailsTheLoading) {
  MaterialModel source{KvGiMaterialTraitsData()};
  const KvSmartPtr<KvGsNode> layer = source.model->createNodeOfKind(2, nullptr, false);
  source.model->addNode(layer);
  source.b->linkMaterialsBetween(layer.get(), nullptr);
  MaterialFiler in(storeModel(*source.model));
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  ASSERT_TRUE(back->loadModelState(in.filer.get(), nullptr));
  ASSERT_TRUE(in.filer->makeSubstitutions(true));
  const std::vector<KvGsMaterialNode*> got = restoredMaterials(*back);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0]->completeLoading(in.filer.get()));
  ASSERT_NE(got[1]->previousMaterial(), nullptr);
  EXPECT_FALSE(got[1]->completeLoading(in.filer.get()));
}

TEST_F(GsMaterialRecord, OptionalSectionsLeftOutOfTheReadArePassedOverWithinTheirRecord) {
  // Both materials carry the vectorizer's section after their own fields.
  MaterialModel source(fullMaterial());
  MaterialWordVectorizer writer;
  const MaterialBytes all = storeModel(*source.model, &writer);
  ASSERT_EQ(writer.saved.size(), 2u);
  const auto storeWithout = [](const KvGsBaseModel& model, const std::vector<int32_t>& off) {
    MaterialFiler out;
    for (int32_t type : off)
      out.filer->setWriteSection(type, false);
    MaterialWordVectorizer words;
    EXPECT_TRUE(model.saveModelState(out.filer.get(), &words));
    return out.bytes();
  };
  const struct {
    const char* what;
    std::vector<int32_t> off;
  } cases[] = {
      {"the vectorizer's sections", {13}},
      {"the nodes' client sections", {10}},
      {"both", {10, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialFiler in(all);
    for (int32_t type : c.off)
      in.filer->setReadSection(type, false);
    MaterialWordVectorizer reader;
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    try {
      loaded = back->loadModelState(in.filer.get(), &reader);
    } catch (const KvError& error) {
      ADD_FAILURE() << "refused with " << error.resultCode();
    }
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(in.filer->makeSubstitutions(true));
    EXPECT_EQ(in.filer->bytesLeft(), 0u);
    const bool vectorizerRead = std::find(c.off.begin(), c.off.end(), 13) == c.off.end();
    EXPECT_EQ(reader.read.size(), vectorizerRead ? 2u : 0u);
    const std::vector<KvGsMaterialNode*> got = restoredMaterials(*back);
    ASSERT_EQ(got.size(), 2u);
    for (KvGsMaterialNode* node : got)
      EXPECT_TRUE(node->completeLoading(in.filer.get()));
    expectSameMaterial(got[0]->materialData(), source.a->materialData());
    EXPECT_TRUE(got[1]->stateFlag(1));
    // What was read is the record without the left-out sections.
    EXPECT_EQ(storeWithout(*back, c.off), storeWithout(*source.model, c.off));
  }
}

// Bytes from outside: each must be refused without reading past what is there.
TEST_F(GsMaterialRecord, HostileTextureBytesAreRefused) {
  const std::vector<uint8_t> bmp = kvgiEncodeBmp(*sampleImage(2, 2));
  ASSERT_FALSE(bmp.empty());
  const auto rasterWith = [](const std::vector<uint8_t>& image) {
    MaterialBytes b;
    put32(b, 3);
    b.push_back(1);
    b.insert(b.end(), image.begin(), image.end());
    return b;
  };
  // The bitmap's own header claims more bytes than follow.
  std::vector<uint8_t> longer = bmp;
  const uint32_t claimed = uint32_t(bmp.size() + 1);
  for (int k = 0; k < 4; ++k)
    longer[2 + size_t(k)] = uint8_t(claimed >> (8 * k));
  // A header for an image above the decoder's cap: 40000 x 40000 pixels.
  std::vector<uint8_t> huge = bmp;
  for (size_t at : {size_t(18), size_t(22)})
    for (int k = 0; k < 4; ++k)
      huge[at + size_t(k)] = uint8_t(40000u >> (8 * k));
  MaterialBytes badColor;
  put32(badColor, 2);
  put32(badColor, 0);
  put32(badColor, 0);
  putDouble(badColor, 1.0);
  put32(badColor, 0xC6000000);  // layer off: refused by the colour
  MaterialBytes tableTooLong;
  put32(tableTooLong, 2);
  put32(tableTooLong, 2);
  tableTooLong.push_back(1);
  put32(tableTooLong, 6);
  put32(tableTooLong, 0x7FFFFFFF);
  MaterialBytes negativeName;
  put32(negativeName, 1);
  put32(negativeName, 0xFFFFFFFE);
  MaterialBytes nameTooLong;
  put32(nameTooLong, 4);
  nameTooLong.push_back(0);
  put32(nameTooLong, 0x40000000);
  const struct {
    const char* label;
    MaterialBytes bytes;
  } cases[] = {
      {"image claims more than follows", rasterWith(longer)},
      {"image cut short", rasterWith(std::vector<uint8_t>(bmp.begin(), bmp.end() - 5))},
      {"image above the size cap", rasterWith(huge)},
      {"image fewer bytes than a header", rasterWith({'B', 'M', 1, 2})},
      {"image that is no image", rasterWith(std::vector<uint8_t>(64, 0x5A))},
      {"colour method refused", badColor},
      {"table count past the end", tableTooLong},
      {"negative name length", negativeName},
      {"name longer than the bytes", nameTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MaterialFiler empty;
    MaterialBytes all = empty.bytes();
    all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    MaterialFiler in(all);
    in.stream->moveTo(int64_t(headerLength()), KvStreamBuf::kBegin);
    try {
      (void)kvgsLoadMaterialTexture(*in.filer);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eInvalidInput);
    }
  }
  // Kinds and procedure types the record does not know give no texture.
  for (const uint32_t kind : {5u, 0xFFFFFFFFu}) {
    MaterialFiler out;
    out.filer->writeUInt32(kind);
    MaterialFiler in(out.bytes());
    in.stream->moveTo(int64_t(headerLength()), KvStreamBuf::kBegin);
    EXPECT_FALSE(kvgsLoadMaterialTexture(*in.filer)) << kind;
  }
}

TEST_F(GsMaterialRecordWithoutRaster, ImageIsDroppedOnWriteAndRefusedOnReadWithoutServices) {
  ASSERT_FALSE(kvgiRasterServices());
  KvGiMaterialTraitsData data;
  const KvSmartPtr<KvGiRasterImageTexture> raster = KvGiRasterImageTexture::createInstance();
  raster->setRasterImage(sampleImage(2, 2).get());
  data.bumpMap.setTexture(raster.get());

  MaterialFiler out;
  kvgsSaveMaterialTexture(*out.filer, raster.get());
  MaterialBytes want;
  put32(want, 3);
  want.push_back(0);
  EXPECT_EQ(tailAfterHeader(out.bytes()), want);

  MaterialModel source(data);
  const MaterialBytes stored = storeModel(*source.model);
  MaterialFiler in(stored);
  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  ASSERT_TRUE(back->loadModelState(in.filer.get(), nullptr));
  ASSERT_TRUE(in.filer->makeSubstitutions(true));
  const std::vector<KvGsMaterialNode*> got = restoredMaterials(*back);
  ASSERT_EQ(got.size(), 2u);
  const auto* texture =
      dynamic_cast<const KvGiRasterImageTexture*>(got[0]->materialData().bumpMap.texture());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->rasterImage(), nullptr);
  EXPECT_EQ(storeModel(*back), stored);

  // An image stored where the services were: reading it here is the module loader's error.
  MaterialBytes present;
  put32(present, 3);
  present.push_back(1);
  const std::vector<uint8_t> bmp = kvgiEncodeBmp(*sampleImage(2, 2));
  present.insert(present.end(), bmp.begin(), bmp.end());
  MaterialFiler empty;
  MaterialBytes all = empty.bytes();
  all.insert(all.end(), present.begin(), present.end());
  MaterialFiler reader(all);
  reader.stream->moveTo(int64_t(headerLength()), KvStreamBuf::kBegin);
  try {
    (void)kvgsLoadMaterialTexture(*reader.filer);
    ADD_FAILURE() << "an image was read without the raster services";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eFileNotFound);
  }
}

}  // namespace

}  // namespace kvgsmaterialrecordtest
