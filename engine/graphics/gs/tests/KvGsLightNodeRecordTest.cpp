// A light node's cache record: transform, the traits record of each light kind, owner link, id
// pairs and viewport overrides, written, read back field by field and written again byte for
// byte; the field layout against hand-laid bytes; shadow map sizes a file may give; counts and
// types a file forges; a light its container holds that is also on the model's entity list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KvArrayCompanions.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsFiler.h"
#include "KvGsLightData.h"
#include "KvGsNode.h"
#include "KvMemoryStream.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

namespace kvgslightnoderecordtest {

// A drawing whose ids are stub addresses: handle = address + 7.
class LightRecordDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(LightRecordDrawing)
};

}  // namespace kvgslightnoderecordtest

using kvgslightnoderecordtest::LightRecordDrawing;
KV_RX_DEFINE_MEMBERS(LightRecordDrawing, KvRxObject, nullptr)

namespace kvgslightnoderecordtest {

namespace {

class LightRecordLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject*) const override { return {}; }
  uint64_t handleOfId(KvDbStub* id) const override { return id ? uint64_t(uintptr_t(id)) + 7 : 0; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return handle ? reinterpret_cast<KvDbStub*>(uintptr_t(handle - 7)) : nullptr;
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

using LightBytes = std::vector<uint8_t>;

LightBytes lightBytesOf(KvStreamBuf& stream) {
  LightBytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> lightStreamOf(const LightBytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  return stream;
}

KvDbStub* lightStub(uintptr_t address) { return reinterpret_cast<KvDbStub*>(address); }

// Every field of a record as text, doubles to the last bit, so that two records compare field
// by field and a difference names its field.
std::string fieldsOf(const KvGsLightData* data) {
  if (!data) return "none";
  std::string out;
  const auto put = [&](const char* name, double v) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=%.17g", name, v);
    out += text;
  };
  const auto putPoint = [&](const char* name, double x, double y, double z) {
    put(name, x);
    put("y", y);
    put("z", z);
  };
  const KvGiLightTraitsData& h = data->head();
  out += "type" + std::to_string(data->type());
  put("on", h.on);
  put("intensity", h.intensity);
  put("color", h.lightColor.color());
  const KvGiShadowParameters& s = h.shadowParameters;
  put("shadows", s.shadowsOn);
  put("softness", s.shadowSoftness);
  put("shape-shown", s.shapeVisibility);
  put("shadow-type", s.shadowType);
  put("map", s.shadowMapSize);
  put("samples", s.shadowSamples);
  put("shape", s.extendedLightShape);
  put("length", s.extendedLightLength);
  put("width", s.extendedLightWidth);
  put("radius", s.extendedLightRadius);
  const auto putAttenuation = [&](const KvGiLightAttenuation& a) {
    put("att", a.attenuationType);
    put("limits", a.useLimits);
    put("start", a.startLimit);
    put("end", a.endLimit);
  };
  const auto putLamp = [&](const KvGiLampColor& c) { putPoint("lamp", c[0], c[1], c[2]); };
  const auto putPointLight = [&](const KvGiPointLightTraitsData& p) {
    putPoint("position", p.position.x, p.position.y, p.position.z);
    putAttenuation(p.attenuation);
    put("physical", p.physicalIntensity);
    putLamp(p.lampColor);
    put("has-target", p.hasTarget);
    putPoint("target", p.targetLocation.x, p.targetLocation.y, p.targetLocation.z);
    put("aux", p.auxiliaryFlag);
  };
  if (const auto* d = std::get_if<KvGiDistantLightTraitsData>(&data->record)) {
    putPoint("direction", d->direction.x, d->direction.y, d->direction.z);
    put("sun", d->isSunlight);
    put("physical", d->physicalIntensity);
    putLamp(d->lampColor);
  } else if (const auto* p = std::get_if<KvGiPointLightTraitsData>(&data->record)) {
    putPointLight(*p);
  } else if (const auto* sp = std::get_if<KvGiSpotLightTraitsData>(&data->record)) {
    putPoint("position", sp->position.x, sp->position.y, sp->position.z);
    putPoint("target", sp->targetLocation.x, sp->targetLocation.y, sp->targetLocation.z);
    putAttenuation(sp->attenuation);
    put("physical", sp->physicalIntensity);
    put("hotspot", sp->hotspot);
    put("falloff", sp->falloff);
    putLamp(sp->lampColor);
  } else if (const auto* w = std::get_if<KvGiWebLightTraitsData>(&data->record)) {
    putPointLight(*w);
    out += " file=" + std::string(w->webFile.toAnsi());
    putPoint("rotation", w->webRotation.x, w->webRotation.y, w->webRotation.z);
    put("flux", w->webFlux);
    put("photometric", w->webPhotometricType);
    put("symmetry", w->webSymmetry);
    put("angle", w->webAngleFlag);
  }
  return out;
}

// The head away from every default.
void fillHead(KvGiLightTraitsData& h, double seed) {
  h.on = true;
  h.intensity = 0.75 * seed;
  h.lightColor = KvCmEntityColor(0xC2102030u + uint32_t(seed));
  h.shadowParameters.shadowsOn = false;
  h.shadowParameters.shadowType = KvGiShadowParameters::kShadowMaps;
  h.shadowParameters.shadowMapSize = 1024;
  h.shadowParameters.shadowSoftness = 5;
  h.shadowParameters.shapeVisibility = true;
  h.shadowParameters.extendedLightShape = KvGiShadowParameters::kDisk;
  h.shadowParameters.extendedLightLength = 1.5 + seed;
  h.shadowParameters.extendedLightWidth = -2.25;
  h.shadowParameters.extendedLightRadius = 1e-300;
}

void fillPoint(KvGiPointLightTraitsData& p, double seed) {
  fillHead(p, seed);
  p.position = KvGePoint3d(seed, -seed, 0.1);
  p.attenuation.attenuationType = KvGiLightAttenuation::kInverseSquare;
  p.attenuation.useLimits = true;
  p.attenuation.startLimit = 2.5;
  p.attenuation.endLimit = 99.0;
  p.physicalIntensity = 800.0 + seed;
  p.lampColor = {0.25, 0.5, 0.125};
  p.hasTarget = true;
  p.targetLocation = KvGePoint3d(3, 4, 5);
  p.auxiliaryFlag = true;
}

std::unique_ptr<KvGsLightData> lightOfType(uint32_t type, double seed) {
  auto data = std::make_unique<KvGsLightData>(KvGsLightData::withDefaults(type));
  if (auto* d = std::get_if<KvGiDistantLightTraitsData>(&data->record)) {
    fillHead(*d, seed);
    d->direction = KvGeVector3d(0.6, 0.0, -0.8);
    d->isSunlight = true;
    d->physicalIntensity = 3.0e5;
    d->lampColor = {1.0, 0.9, 0.8};
  } else if (auto* p = std::get_if<KvGiPointLightTraitsData>(&data->record)) {
    fillPoint(*p, seed);
  } else if (auto* s = std::get_if<KvGiSpotLightTraitsData>(&data->record)) {
    fillHead(*s, seed);
    s->position = KvGePoint3d(1, 2, 3);
    s->targetLocation = KvGePoint3d(-1, -2, -3);
    s->attenuation.attenuationType = KvGiLightAttenuation::kInverseLinear;
    s->attenuation.startLimit = 0.5;
    s->physicalIntensity = 42.0;
    s->hotspot = 0.3;
    s->falloff = 0.6 + seed / 100;
    s->lampColor = {0.0, 1.0, 0.5};
  } else if (auto* w = std::get_if<KvGiWebLightTraitsData>(&data->record)) {
    fillPoint(*w, seed);
    w->webFile = KvString(u"lamps/\u00e9toile.ies");
    w->webRotation = KvGeVector3d(90, 0, 45);
    w->webFlux = 1234.5;
    w->webPhotometricType = 2;
    w->webSymmetry = 4;
    w->webAngleFlag = true;
  }
  return data;
}

class GsLightNodeRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    LightRecordDrawing::registerClass();
    LightRecordDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
    KvGsNode::registerClass();
    KvGsContainerNode::registerClass();
    KvGsEntityNode::registerClass();
    KvGsLightNode::registerClass();
  }
  void TearDown() override {
    KvGsLightNode::unregisterClass();
    KvGsEntityNode::unregisterClass();
    KvGsContainerNode::unregisterClass();
    KvGsNode::unregisterClass();
    LightRecordDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    LightRecordDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
  }

  LightBytes store(const KvGsBaseModel& model) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(filer);
    EXPECT_TRUE(model.saveModelState(filer.get(), nullptr));
    return lightBytesOf(*stream);
  }

  // Loads and substitutes; the filer is handed back, since the loaded nodes' links wait in it.
  KvSmartPtr<KvGsFiler> load(const LightBytes& bytes, KvGsBaseModel& model, bool* answer) {
    auto filer = kvgsFilerCreator().createFiler(lightStreamOf(bytes).get(), false, &drawing_);
    EXPECT_TRUE(filer);
    *answer = filer && model.loadModelState(filer.get(), nullptr) && filer->makeSubstitutions(true);
    return filer;
  }

  // The light's client record alone, as its own operation writes it after the file header.
  LightBytes clientRecordOf(const KvGsLightNode& light) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    EXPECT_TRUE(light.saveClientNodeState(filer.get(), nullptr));
    LightBytes all = lightBytesOf(*stream);
    return LightBytes(all.begin() + 20, all.end());
  }

  // Reads a client record laid out by hand into a fresh light node.
  KvSmartPtr<KvGsNode> lightFromClientRecord(KvGsBaseModel& model, const LightBytes& record,
                                             bool* answer) {
    LightBytes file = {0,   0,   0,    0, 12, 0, 0,    0,    'V',  'G',
                       'S', 'S', 0xC8, 0, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF};
    file.insert(file.end(), record.begin(), record.end());
    const auto filer = kvgsFilerCreator().createFiler(lightStreamOf(file).get(), false, &drawing_);
    KvSmartPtr<KvGsNode> node = model.createNodeOfKind(6, nullptr, false);
    *answer = filer && node->loadClientNodeState(filer.get(), nullptr);
    if (filer) EXPECT_EQ(filer->bytesLeft(), 0u);
    return node;
  }

  kvgi_pipeline_test::Runtime runtime_;
  LightRecordLink link_;
  KvStaticRxObject<LightRecordDrawing> drawing_;
};

KvGsLightNode* asLight(KvGsNode* node) { return static_cast<KvGsLightNode*>(node); }

// The light nodes of the entity list, head first.
std::vector<KvGsLightNode*> lightsOf(const KvGsBaseModel& model) {
  std::vector<KvGsLightNode*> lights;
  for (KvGsNode* n = model.firstNode(KvGsBaseModel::kEntityNode);
       n && int64_t(lights.size()) <= model.adoptedNodeCount(); n = n->next())
    if (n->isKindOf(KvGsLightNode::staticClass())) lights.push_back(asLight(n));
  return lights;
}

std::string overridesOf(const KvGsLightNode& light) {
  std::string out;
  for (const auto& [key, data] : light.viewportOverrides())
    out += "[" + std::to_string(key) + ": " + fieldsOf(data.get()) + "]";
  return out;
}

TEST_F(GsLightNodeRecord, EveryLightKindRoundTripsFieldByFieldAndWritesTheSameBytesAgain) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> owner = model->createNodeOfKind(3, nullptr, false);
  model->addNode(owner);
  // Added head first: the list runs none, web, spot, point, distant, then the owner entity.
  const uint32_t types[] = {KvGsLightData::kDistant, KvGsLightData::kPoint, KvGsLightData::kSpot,
                            KvGsLightData::kWeb, KvGsLightData::kNone};
  double seed = 1;
  for (uint32_t type : types) {
    const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(6, nullptr, false);
    KvGsLightNode* light = asLight(node.get());
    KvGeMatrix3d m;
    m.entry[0][3] = seed;
    m.entry[2][1] = -0.5;
    light->assignLightTransform(m);
    if (type != KvGsLightData::kNone) light->assignLightData(lightOfType(type, seed));
    light->assignOwnerNode(type == KvGsLightData::kSpot ? owner.get() : nullptr);
    light->assignIdPairs({{true, lightStub(0x4000 + uintptr_t(seed))}, {false, nullptr}});
    if (type == KvGsLightData::kPoint || type == KvGsLightData::kWeb) {
      light->assignViewportOverride(9, lightOfType(KvGsLightData::kSpot, seed + 10));
      light->assignViewportOverride(2, lightOfType(KvGsLightData::kDistant, seed + 20));
      light->assignViewportOverride(5, nullptr);
    }
    model->addNode(node);
    seed += 1;
  }
  const LightBytes first = store(*model);

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  const std::vector<KvGsLightNode*> want = lightsOf(*model);
  const std::vector<KvGsLightNode*> got = lightsOf(*back);
  ASSERT_EQ(want.size(), 5u);
  ASSERT_EQ(got.size(), want.size());
  KvGsNode* gotOwner = back->firstNode(KvGsBaseModel::kEntityNode);
  while (gotOwner && gotOwner->isKindOf(KvGsLightNode::staticClass()))
    gotOwner = gotOwner->next();
  ASSERT_NE(gotOwner, nullptr);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(fieldsOf(got[i]->lightData()), fieldsOf(want[i]->lightData())) << i;
    EXPECT_TRUE(got[i]->lightTransform().isEqualTo(want[i]->lightTransform(), 0.0)) << i;
    EXPECT_EQ(got[i]->ownerNode(), want[i]->ownerNode() ? gotOwner : nullptr) << i;
    ASSERT_EQ(got[i]->idPairs().size(), 2u) << i;
    EXPECT_TRUE(got[i]->idPairs()[0].present);
    EXPECT_EQ(got[i]->idPairs()[0].id, want[i]->idPairs()[0].id);
    EXPECT_FALSE(got[i]->idPairs()[1].present);
    EXPECT_EQ(got[i]->idPairs()[1].id, nullptr);
    EXPECT_EQ(got[i]->flags(), want[i]->flags()) << i;
    EXPECT_EQ(overridesOf(*got[i]), overridesOf(*want[i])) << i;
  }
  // The overridden lights: keys in ascending order, the null entry kept under its key.
  EXPECT_EQ(got[1]->flags() & KvGsNode::kLightViewportOverrides, KvGsNode::kLightViewportOverrides);
  std::vector<uint32_t> keys;
  for (const auto& entry : got[1]->viewportOverrides())
    keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<uint32_t>{2, 5, 9}));
  EXPECT_EQ(got[1]->viewportOverrides().at(5), nullptr);
  EXPECT_EQ(store(*back), first);
}

// Little-endian values as the record's tables lay them out.
void putLightWord(LightBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(v >> (8 * i)));
}
void putLightHalf(LightBytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void putLightDouble(LightBytes& out, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  putLightWord(out, uint32_t(bits));
  putLightWord(out, uint32_t(bits >> 32));
}
void putLightDoubles(LightBytes& out, std::initializer_list<double> values) {
  for (double d : values)
    putLightDouble(out, d);
}
void putIdentity(LightBytes& out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      putLightDouble(out, r == c ? 1.0 : 0.0);
}
// The standard part with the head fillHead(seed) gives, shadow map size as given.
void putFilledHead(LightBytes& out, double seed, uint16_t mapSize = 1024) {
  out.push_back(1);
  putLightDouble(out, 0.75 * seed);
  putLightWord(out, 0xC2102030u + uint32_t(seed));
  out.push_back(0);  // shadows off
  out.push_back(1);  // shadow maps
  putLightHalf(out, mapSize);
  out.push_back(5);  // softness
  out.push_back(1);  // shape shown
  out.push_back(2);  // disk
  putLightDoubles(out, {1.5 + seed, -2.25, 1e-300});
}

TEST_F(GsLightNodeRecord, RecordFieldsLieInTheOrderAndWidthsOfTheLayout) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  struct Case {
    const char* what;
    uint32_t type;
    bool overridden;
  } const cases[] = {
      {"no light data, no overrides", KvGsLightData::kNone, false},
      {"spot light", KvGsLightData::kSpot, false},
      {"distant light", KvGsLightData::kDistant, false},
      {"web light with an override", KvGsLightData::kWeb, true},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(6, nullptr, false);
    KvGsLightNode* light = asLight(node.get());
    if (c.type != KvGsLightData::kNone) light->assignLightData(lightOfType(c.type, 3));
    light->assignIdPairs({{false, lightStub(0x10)}, {true, lightStub(0x20)}});
    if (c.overridden) light->assignViewportOverride(7, lightOfType(KvGsLightData::kDistant, 3));

    LightBytes want;
    putIdentity(want);
    putLightWord(want, c.type);
    const auto putDistant = [&](LightBytes& out) {
      putFilledHead(out, 3);
      putLightDoubles(out, {0.6, 0.0, -0.8});
      out.push_back(1);
      putLightDoubles(out, {3.0e5, 1.0, 0.9, 0.8});
    };
    if (c.type == KvGsLightData::kSpot) {
      putFilledHead(want, 3);
      putLightDoubles(want, {1, 2, 3, -1, -2, -3});
      want.push_back(1);  // inverse linear
      want.push_back(0);
      putLightDoubles(want, {0.5, 10.0, 42.0, 0.3, 0.6 + 3.0 / 100, 0.0, 1.0, 0.5});
    } else if (c.type == KvGsLightData::kDistant) {
      putDistant(want);
    } else if (c.type == KvGsLightData::kWeb) {
      putFilledHead(want, 3);
      putLightDoubles(want, {3, -3, 0.1});
      want.push_back(2);  // inverse square
      want.push_back(1);
      putLightDoubles(want, {2.5, 99.0, 803.0, 0.25, 0.5, 0.125});
      want.push_back(1);
      putLightDoubles(want, {3, 4, 5});
      want.push_back(1);
      const std::u16string file = u"lamps/\u00e9toile.ies";
      putLightWord(want, uint32_t(file.size()));
      for (char16_t unit : file)
        putLightHalf(want, uint16_t(unit));
      putLightDoubles(want, {90, 0, 45, 1234.5});
      want.insert(want.end(), {2, 4, 1});
    }
    putLightWord(want, 0);  // no owner
    putLightWord(want, 2);
    putLightDouble(want, 0.0);  // the pair without its flag: the null id
    putLightWord(want, 0x20 + 7);
    putLightWord(want, 0);
    want.push_back(c.overridden ? 1 : 0);
    if (c.overridden) {
      putLightWord(want, 1);
      putLightWord(want, KvGsLightData::kDistant);
      putDistant(want);
      putLightWord(want, 7);
    }
    EXPECT_EQ(clientRecordOf(*light), want) << c.what;

    // Read back from the hand-laid bytes: the same fields, the flagless pair now without id.
    bool loaded = false;
    const KvSmartPtr<KvGsNode> read = lightFromClientRecord(*model, want, &loaded);
    ASSERT_TRUE(loaded) << c.what;
    EXPECT_EQ(fieldsOf(asLight(read.get())->lightData()), fieldsOf(light->lightData())) << c.what;
    EXPECT_EQ(overridesOf(*asLight(read.get())), overridesOf(*light)) << c.what;
    ASSERT_EQ(asLight(read.get())->idPairs().size(), 2u);
    EXPECT_FALSE(asLight(read.get())->idPairs()[0].present);
    EXPECT_EQ(asLight(read.get())->idPairs()[1].id, lightStub(0x20));
  }
}

TEST_F(GsLightNodeRecord, OnlyPowersOfTwoFrom64To4096AreTakenAsShadowMapSizes) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  struct Case {
    uint16_t stored;
    uint16_t read;
  } const cases[] = {{100, 256}, {8192, 256}, {64, 64},  {4096, 4096}, {512, 512},
                     {32, 256},  {0, 256},    {96, 256}, {65535, 256}, {2048, 2048}};
  for (const Case& c : cases) {
    LightBytes record;
    putIdentity(record);
    putLightWord(record, KvGsLightData::kDistant);
    putFilledHead(record, 1, c.stored);
    putLightDoubles(record, {0, 0, 1});
    record.push_back(0);
    putLightDoubles(record, {1500, 1, 1, 1});
    putLightWord(record, 0);
    putLightWord(record, 0);
    record.push_back(0);
    bool loaded = false;
    const KvSmartPtr<KvGsNode> read = lightFromClientRecord(*model, record, &loaded);
    ASSERT_TRUE(loaded) << c.stored;
    const KvGsLightData* data = asLight(read.get())->lightData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->head().shadowParameters.shadowMapSize, c.read) << c.stored;
    // The fields around it are read in their places whatever the size.
    EXPECT_EQ(data->head().shadowParameters.shadowSoftness, 5) << c.stored;
  }
}

TEST_F(GsLightNodeRecord, ForgedTypesAndCountsAreReadAsNothingOrRefused) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  // A record of no data, two pairs and one override of type 0.
  const auto recordWith = [](uint32_t type, uint32_t pairs, uint32_t overrides,
                             uint32_t overrideType) {
    LightBytes r;
    putIdentity(r);
    putLightWord(r, type);
    putLightWord(r, 0);
    putLightWord(r, pairs);
    putLightDouble(r, 0.0);
    putLightDouble(r, 0.0);
    r.push_back(1);
    putLightWord(r, overrides);
    putLightWord(r, overrideType);
    putLightWord(r, 11);
    return r;
  };
  struct Case {
    const char* what;
    LightBytes record;
    bool refused;
  } const cases[] = {
      {"as written", recordWith(0, 2, 1, 0), false},
      {"a light type of no kind reads nothing", recordWith(5, 2, 1, 0), false},
      {"an override type of no kind reads nothing", recordWith(0, 2, 1, 4), false},
      {"pairs beyond the bytes left", recordWith(0, 5, 1, 0), true},
      {"pairs wrapping 32 bits", recordWith(0, 0x20000001u, 1, 0), true},
      {"overrides beyond the bytes left", recordWith(0, 2, 2, 0), true},
      {"overrides of every count", recordWith(0, 2, 0xFFFFFFFFu, 0), true},
  };
  for (const Case& c : cases) {
    bool loaded = false;
    try {
      const KvSmartPtr<KvGsNode> read = lightFromClientRecord(*model, c.record, &loaded);
      EXPECT_FALSE(c.refused) << c.what;
      EXPECT_TRUE(loaded) << c.what;
      const KvGsLightNode* light = asLight(read.get());
      EXPECT_EQ(light->lightData(), nullptr) << c.what;
      EXPECT_EQ(light->idPairs().size(), 2u) << c.what;
      EXPECT_EQ(overridesOf(*light), "[11: none]") << c.what;
      EXPECT_TRUE(light->flags() & KvGsNode::kLightViewportOverrides) << c.what;
    } catch (const KvError& e) {
      EXPECT_TRUE(c.refused) << c.what;
      EXPECT_EQ(e.resultCode(), eInvalidInput) << c.what;
    }
  }
}

TEST_F(GsLightNodeRecord, CutsOfAStoredLightAreRefusedUnlessOnlyTheListEndGoes) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> node = model->createNodeOfKind(6, nullptr, false);
  asLight(node.get())->assignLightData(lightOfType(KvGsLightData::kWeb, 2));
  asLight(node.get())->assignViewportOverride(1, lightOfType(KvGsLightData::kSpot, 2));
  asLight(node.get())->assignIdPairs({{true, lightStub(0x30)}});
  model->addNode(node);
  const LightBytes whole = store(*model);
  // The node section starts where an empty model's record has its chains' end.
  const size_t chainStart = store(*KvGsBaseModel::createNew()).size() - 4;
  // A stream that ends early ends every list of sections, but a section must lie whole inside
  // the stream: only the chains' end mark, after the node section, may go.
  for (size_t cut = chainStart + 1; cut < whole.size(); ++cut) {
    const LightBytes shorter(whole.begin(), whole.begin() + long(cut));
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = true;
    try {
      const auto filer = load(shorter, *back, &loaded);
    } catch (const KvError& e) {
      EXPECT_TRUE(e.resultCode() == eEndOfFile || e.resultCode() == eInvalidInput) << cut;
      loaded = false;
    }
    const bool onlyListEndCut = cut == whole.size() - 4;
    EXPECT_EQ(loaded, onlyListEndCut) << cut;
    if (loaded && onlyListEndCut) {
      const std::vector<KvGsLightNode*> lights = lightsOf(*back);
      ASSERT_EQ(lights.size(), 1u);
      EXPECT_EQ(fieldsOf(lights[0]->lightData()), fieldsOf(asLight(node.get())->lightData()));
      EXPECT_EQ(overridesOf(*lights[0]), overridesOf(*asLight(node.get())));
    }
  }
}

TEST_F(GsLightNodeRecord, LightHeldByItsContainerAndOnTheEntityListIsStoredOnce) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  const KvSmartPtr<KvGsNode> entity = model->createNodeOfKind(3, nullptr, false);
  model->addNode(entity);
  const KvSmartPtr<KvGsNode> light = model->createNodeOfKind(6, nullptr, false);
  model->addNode(light);
  const KvSmartPtr<KvGsNode> container = model->createNodeOfKind(1, nullptr, false);
  model->addNode(container);
  asLight(light.get())->assignOwnerNode(container.get());
  asLight(light.get())->assignLightData(lightOfType(KvGsLightData::kPoint, 4));
  static_cast<KvGsContainerNode*>(container.get())->sharedData()->lights.push_back(light.get());
  const LightBytes first = store(*model);

  const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
  bool loaded = false;
  const auto filer = load(first, *back, &loaded);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(back->adoptedNodeCount(), 3);
  auto* gotContainer =
      static_cast<KvGsContainerNode*>(back->firstNode(KvGsBaseModel::kContainerNode));
  ASSERT_TRUE(gotContainer && gotContainer->sharedData());
  ASSERT_EQ(gotContainer->sharedData()->lights.size(), 1u);
  KvGsNode* gotLight = back->firstNode(KvGsBaseModel::kEntityNode);
  // The one light node is the container's and the list's, its owner the restored container.
  EXPECT_EQ(gotContainer->sharedData()->lights[0], gotLight);
  ASSERT_TRUE(gotLight && gotLight->isKindOf(KvGsLightNode::staticClass()));
  EXPECT_EQ(asLight(gotLight)->ownerNode(), gotContainer);
  EXPECT_EQ(fieldsOf(asLight(gotLight)->lightData()), fieldsOf(asLight(light.get())->lightData()));
  ASSERT_NE(gotLight->next(), nullptr);
  EXPECT_TRUE(gotLight->next()->isKindOf(KvGsEntityNode::staticClass()));
  EXPECT_EQ(gotLight->next()->previous(), gotLight);
  EXPECT_EQ(store(*back), first);
}

// A container node's section as the layout has it, whose shared list holds one light followed
// by a chain of one more such container, depth times.
void writeNestingContainer(KvGsFiler& filer, int32_t depth) {
  filer.beginWriteSection(9);
  filer.writePointer(nullptr);
  filer.writeInt(KvGsBaseModel::kContainerNode);
  filer.writeUInt32(0);  // common record: flags, id, links, no client section
  filer.writeId(nullptr);
  filer.writePointer(nullptr);
  filer.writePointer(nullptr);
  filer.writeSectionListEnd();
  filer.writeUInt32(0);  // no per-viewport data
  filer.writeBool(true);
  filer.writeUInt32(0);  // shared data: flags, two entities, one light
  filer.writePointer(nullptr);
  filer.writePointer(nullptr);
  filer.writeUInt32(1);
  filer.writePointer(nullptr);
  filer.writeBool(depth > 0);
  if (depth > 0) {
    writeNestingContainer(filer, depth - 1);
    filer.writeSectionListEnd();
  }
  filer.writeInt(0);
  filer.writeExtents3d(KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1)));
  filer.writeUInt32(0);
  filer.writeInt32Vector(KvVector<int32_t>());
  filer.endWriteSection();
}

TEST_F(GsLightNodeRecord, ChainsNestedInsideContainersAreBoundedBothWays) {
  const int32_t limit = KvGsBaseModel::kChainNestingLimit;
  // Containers each holding a light whose model-list successor is the next container: the
  // model's chain and each light's chain nest one more deep.
  for (int32_t lights : {limit - 1, limit}) {
    const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
    std::vector<KvGsContainerNode*> containers;
    for (int32_t i = 0; i <= lights; ++i) {
      const KvSmartPtr<KvGsNode> c = model->createNodeOfKind(1, nullptr, false);
      if (i == 0)
        model->addNode(c);
      else
        model->adoptNode(c);
      containers.push_back(static_cast<KvGsContainerNode*>(c.get()));
    }
    for (int32_t i = 0; i < lights; ++i) {
      const KvSmartPtr<KvGsNode> light = model->createNodeOfKind(6, nullptr, false);
      model->adoptNode(light);
      asLight(light.get())->assignOwnerNode(containers[size_t(i)]);
      light->linkBetween(nullptr, containers[size_t(i) + 1]);
      containers[size_t(i)]->sharedData()->lights.push_back(light.get());
    }
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing_);
    const bool stored = model->saveModelState(filer.get(), nullptr);
    EXPECT_EQ(stored, lights < limit) << lights;
    if (!stored) continue;
    const LightBytes bytes = lightBytesOf(*stream);
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    const auto reader = load(bytes, *back, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(back->adoptedNodeCount(), model->adoptedNodeCount());
    EXPECT_EQ(store(*back), bytes);
  }

  // A file nesting containers past the bound, laid out by hand after an empty model's settings.
  const LightBytes empty = store(*KvGsBaseModel::createNew());
  for (int32_t depth : {limit - 1, limit}) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto writer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
    writeNestingContainer(*writer, depth);
    writer->writeSectionListEnd();
    const LightBytes chain = lightBytesOf(*stream);
    LightBytes file(empty.begin(), empty.end() - 4);
    file.insert(file.end(), chain.begin() + 20, chain.end());
    const KvSmartPtr<KvGsBaseModel> back = KvGsBaseModel::createNew();
    bool loaded = false;
    try {
      const auto reader = load(file, *back, &loaded);
      EXPECT_LT(depth, limit);
      EXPECT_TRUE(loaded);
      EXPECT_EQ(back->adoptedNodeCount(), depth + 1);
    } catch (const KvError& e) {
      EXPECT_EQ(depth, limit);
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
}

}  // namespace

}  // namespace kvgslightnoderecordtest
