#include "KvGiMaterialTraitsTaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "KvGiClasses.h"
#include "KvGiMaterialTexture.h"
#include "KvTestSupport.h"

namespace kvgimaterialtraitstakertest {

namespace {

using Traits = KvGiMaterialTraits;
using Fingerprint = std::vector<double>;

KvGiMaterialColor takerColor(double seed) {
  KvGiMaterialColor color;
  color.method = int32_t(seed) % 3;
  color.factor = seed / 7;
  color.color = KvCmEntityColor(0xC2000000u | (uint32_t(seed * 1000) & 0xFFFFFF));
  return color;
}
KvGiMaterialChannelMap takerMap(double seed) {
  KvGiMaterialChannelMap map;
  map.setSource(int32_t(seed) % 2 ? 2 : 0);
  map.blendFactor = seed / 11;
  map.mapper.projection = int32_t(seed) + 2;
  map.mapper.uTiling = int32_t(seed) + 3;
  map.mapper.vTiling = int32_t(seed) + 4;
  map.mapper.autoTransform = int32_t(seed) + 5;
  map.mapper.transform.entry[0][3] = seed;
  return map;
}
void takerAdd(Fingerprint& f, const KvGiMaterialColor& c) {
  f.insert(f.end(), {double(c.method), c.factor, double(c.color.color())});
}
void takerAdd(Fingerprint& f, const KvGiMaterialChannelMap& m) {
  f.insert(f.end(),
           {double(m.source()), m.blendFactor, double(m.mapper.projection),
            double(m.mapper.uTiling), double(m.mapper.vTiling), double(m.mapper.autoTransform),
            m.mapper.transform.entry[0][3], double(m.texture() != nullptr)});
}
Fingerprint takerOf(const KvGiMaterialColor& c) {
  Fingerprint f;
  takerAdd(f, c);
  return f;
}
Fingerprint takerOf(const KvGiMaterialColor& c, const KvGiMaterialChannelMap& m) {
  Fingerprint f = takerOf(c);
  takerAdd(f, m);
  return f;
}
Fingerprint takerOf(const KvGiMaterialChannelMap& m) {
  Fingerprint f;
  takerAdd(f, m);
  return f;
}

const KvGiMaterialColor kTakerBlack{0, 1.0, KvCmEntityColor(0xC2000000)};
const KvGiMaterialChannelMap kTakerNewMap;

// One property: how it is set through the interface, how it is read back, and its default as
// the record's table gives it.
struct TakerRow {
  std::string name;
  std::function<void(Traits&, double)> set;
  std::function<Fingerprint(const Traits&)> get;
  std::function<Fingerprint(double)> want;
  Fingerprint defaults;
};

std::vector<TakerRow> takerRows() {
  auto colorRow = [](std::string name, void (Traits::*set)(const KvGiMaterialColor&),
                     void (Traits::*get)(KvGiMaterialColor&) const, KvGiMaterialColor initial) {
    return TakerRow{name, [=](Traits& t, double s) { (t.*set)(takerColor(s)); },
                    [=](const Traits& t) {
                      KvGiMaterialColor c;
                      (t.*get)(c);
                      return takerOf(c);
                    },
                    [](double s) { return takerOf(takerColor(s)); }, takerOf(initial)};
  };
  auto realRow = [](std::string name, void (Traits::*set)(double), double (Traits::*get)() const,
                    double initial) {
    return TakerRow{name, [=](Traits& t, double s) { (t.*set)(s); },
                    [=](const Traits& t) { return Fingerprint{(t.*get)()}; },
                    [](double s) { return Fingerprint{s}; }, Fingerprint{initial}};
  };
  auto mapRow = [](std::string name, void (Traits::*set)(const KvGiMaterialChannelMap&),
                   void (Traits::*get)(KvGiMaterialChannelMap&) const) {
    return TakerRow{name, [=](Traits& t, double s) { (t.*set)(takerMap(s)); },
                    [=](const Traits& t) {
                      KvGiMaterialChannelMap m;
                      (t.*get)(m);
                      return takerOf(m);
                    },
                    [](double s) { return takerOf(takerMap(s)); }, takerOf(kTakerNewMap)};
  };
  auto realMapRow = [](std::string name, void (Traits::*set)(double, const KvGiMaterialChannelMap&),
                       void (Traits::*get)(double&, KvGiMaterialChannelMap&) const,
                       double initial) {
    return TakerRow{name, [=](Traits& t, double s) { (t.*set)(s + 0.5, takerMap(s)); },
                    [=](const Traits& t) {
                      double r = -1;
                      KvGiMaterialChannelMap m;
                      (t.*get)(r, m);
                      Fingerprint f{r};
                      takerAdd(f, m);
                      return f;
                    },
                    [](double s) {
                      Fingerprint f{s + 0.5};
                      takerAdd(f, takerMap(s));
                      return f;
                    },
                    [=] {
                      Fingerprint f{initial};
                      takerAdd(f, kTakerNewMap);
                      return f;
                    }()};
  };
  auto enumRow = [](std::string name, auto set, auto get, int32_t initial) {
    return TakerRow{name,
                    [=](Traits& t, double s) {
                      using Arg = decltype((t.*get)());
                      (t.*set)(Arg(int32_t(s) * 3 + 1));
                    },
                    [=](const Traits& t) { return Fingerprint{double(int32_t((t.*get)()))}; },
                    [](double s) { return Fingerprint{double(int32_t(s) * 3 + 1)}; },
                    Fingerprint{double(initial)}};
  };
  KvGiMaterialColor furtherA{1, 1.0, KvCmEntityColor(0xC2000000)};
  KvGiMaterialColor furtherB{1, 1.0, KvCmEntityColor(0xC2FFFFFF)};
  return {
      colorRow("ambient", &Traits::assignAmbient, &Traits::getAmbient, kTakerBlack),
      {"diffuse", [](Traits& t, double s) { t.assignDiffuse(takerColor(s), takerMap(s + 1)); },
       [](const Traits& t) {
         KvGiMaterialColor c;
         KvGiMaterialChannelMap m;
         t.getDiffuse(c, m);
         return takerOf(c, m);
       },
       [](double s) { return takerOf(takerColor(s), takerMap(s + 1)); },
       takerOf(kTakerBlack, kTakerNewMap)},
      {"specular",
       [](Traits& t, double s) { t.assignSpecular(takerColor(s), takerMap(s + 1), s + 2); },
       [](const Traits& t) {
         KvGiMaterialColor c;
         KvGiMaterialChannelMap m;
         double gloss = -1;
         t.getSpecular(c, m, gloss);
         Fingerprint f = takerOf(c, m);
         f.push_back(gloss);
         return f;
       },
       [](double s) {
         Fingerprint f = takerOf(takerColor(s), takerMap(s + 1));
         f.push_back(s + 2);
         return f;
       },
       [] {
         Fingerprint f = takerOf(kTakerBlack, kTakerNewMap);
         f.push_back(0.0);
         return f;
       }()},
      mapRow("reflection", &Traits::assignReflection, &Traits::getReflection),
      realMapRow("opacity", &Traits::assignOpacity, &Traits::getOpacity, 1.0),
      mapRow("bump", &Traits::assignBump, &Traits::getBump),
      realMapRow("refraction", &Traits::assignRefraction, &Traits::getRefraction, 0.0),
      realRow("translucence", &Traits::assignTranslucence, &Traits::getTranslucence, 0.0),
      realRow("self-illumination", &Traits::assignSelfIllumination, &Traits::getSelfIllumination,
              0.0),
      realRow("reflectivity", &Traits::assignReflectivity, &Traits::getReflectivity, 0.0),
      enumRow("illumination model", &Traits::assignIlluminationModel, &Traits::getIlluminationModel,
              0),
      enumRow("channel flags", &Traits::assignChannelFlags, &Traits::getChannelFlags, 1),
      enumRow("mode", &Traits::assignMode, &Traits::getMode, 0),
      realRow("colour bleed scale", &Traits::assignColorBleedScale, &Traits::getColorBleedScale,
              100.0),
      realRow("indirect bump scale", &Traits::assignIndirectBumpScale,
              &Traits::getIndirectBumpScale, 100.0),
      realRow("reflectance scale", &Traits::assignReflectanceScale, &Traits::getReflectanceScale,
              100.0),
      realRow("transmittance scale", &Traits::assignTransmittanceScale,
              &Traits::getTransmittanceScale, 100.0),
      {"two-sided", [](Traits& t, double s) { t.assignTwoSided(int32_t(s) % 2 != 0); },
       [](const Traits& t) { return Fingerprint{double(t.getTwoSided())}; },
       [](double s) { return Fingerprint{double(int32_t(s) % 2 != 0)}; }, Fingerprint{1.0}},
      enumRow("luminance mode", &Traits::assignLuminanceMode, &Traits::getLuminanceMode, 0),
      realRow("luminance", &Traits::assignLuminance, &Traits::getLuminance, 0.0),
      {"normal map",
       [](Traits& t, double s) { t.assignNormalMap(takerMap(s), int32_t(s) + 1, s / 3); },
       [](const Traits& t) {
         KvGiMaterialChannelMap m;
         int32_t method = -1;
         double strength = -1;
         t.getNormalMap(m, method, strength);
         Fingerprint f = takerOf(m);
         f.insert(f.end(), {double(method), strength});
         return f;
       },
       [](double s) {
         Fingerprint f = takerOf(takerMap(s));
         f.insert(f.end(), {double(int32_t(s) + 1), s / 3});
         return f;
       },
       [] {
         Fingerprint f = takerOf(kTakerNewMap);
         f.insert(f.end(), {0.0, 1.0});
         return f;
       }()},
      enumRow("global illumination", &Traits::assignGlobalIllumination,
              &Traits::getGlobalIllumination, 3),
      enumRow("final gather", &Traits::assignFinalGather, &Traits::getFinalGather, 3),
      {"further colour A",
       [](Traits& t, double s) { t.assignFurtherColorA(takerColor(s), takerMap(s + 1)); },
       [](const Traits& t) {
         KvGiMaterialColor c;
         KvGiMaterialChannelMap m;
         t.getFurtherColorA(c, m);
         return takerOf(c, m);
       },
       [](double s) { return takerOf(takerColor(s), takerMap(s + 1)); },
       takerOf(furtherA, kTakerNewMap)},
      colorRow("further colour B", &Traits::assignFurtherColorB, &Traits::getFurtherColorB,
               furtherB),
      colorRow("further colour C", &Traits::assignFurtherColorC, &Traits::getFurtherColorC,
               kTakerBlack),
      colorRow("further colour D", &Traits::assignFurtherColorD, &Traits::getFurtherColorD,
               kTakerBlack),
      colorRow("further colour E", &Traits::assignFurtherColorE, &Traits::getFurtherColorE,
               kTakerBlack),
      {"further real F", [](Traits& t, double s) { t.assignFurtherRealF(s); },
       [](const Traits& t) {
         double v = -1;
         t.getFurtherRealF(v);
         return Fingerprint{v};
       },
       [](double s) { return Fingerprint{s}; }, Fingerprint{1.0}},
      {"further integer G", [](Traits& t, double s) { t.assignFurtherIntegerG(int32_t(s) - 9); },
       [](const Traits& t) { return Fingerprint{double(t.getFurtherIntegerG())}; },
       [](double s) { return Fingerprint{double(int32_t(s) - 9)}; }, Fingerprint{0.0}},
      {"further reals H", [](Traits& t, double s) { t.assignFurtherRealsH(s, s * 2); },
       [](const Traits& t) {
         double h2 = -1;
         const double h1 = t.getFurtherRealsH(h2);
         return Fingerprint{h1, h2};
       },
       [](double s) {
         return Fingerprint{s, s * 2};
       },
       Fingerprint{1.0, 1.0}},
      realRow("further real I", &Traits::assignFurtherRealI, &Traits::getFurtherRealI, 0.0),
  };
}

class MaterialTraitsTaker : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRxModule::registerClass();
    KvRxOverrule::registerClass();
    kvgiRegisterClasses();
  }
  void TearDown() override {
    kvgiUnregisterClasses();
    KvRxOverrule::unregisterClass();
    KvRxModule::unregisterClass();
  }
};

// A new taker answers the record's defaults, and each setter reaches its own getter and no
// other: after setting one property every other still reads its default.
TEST_F(MaterialTraitsTaker, EachSetterIsReadBackByItsGetterAlone) {
  const std::vector<TakerRow> rows = takerRows();
  ASSERT_EQ(rows.size(), 32u);
  {
    KvGiMaterialTraitsTaker fresh;
    for (const TakerRow& row : rows)
      EXPECT_EQ(row.get(fresh), row.defaults) << row.name;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    for (double seed : {4.0, 6.0}) {
      KvGiMaterialTraitsTaker taker;
      Traits& traits = taker;
      rows[i].set(traits, seed);
      EXPECT_EQ(rows[i].get(traits), rows[i].want(seed));
      EXPECT_NE(rows[i].get(traits), rows[i].defaults);
      for (size_t j = 0; j < rows.size(); ++j)
        if (j != i) EXPECT_EQ(rows[j].get(traits), rows[j].defaults) << rows[j].name;
    }
  }
  // All at once, each with its own seed, then the record copied and assigned.
  KvGiMaterialTraitsTaker all;
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i].set(all, double(i + 20));
  KvGiMaterialTraitsTaker copied;
  copied.data() = all.data();
  const KvGiMaterialTraitsData constructed(all.data());
  KvGiMaterialTraitsTaker fromConstructed;
  fromConstructed.data() = constructed;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].get(all), rows[i].want(double(i + 20))) << rows[i].name;
    EXPECT_EQ(rows[i].get(copied), rows[i].want(double(i + 20))) << rows[i].name;
    EXPECT_EQ(rows[i].get(fromConstructed), rows[i].want(double(i + 20))) << rows[i].name;
  }
}

TEST_F(MaterialTraitsTaker, CountsNoReferencesAndIsOfTheTraitsClass) {
  KvGiMaterialTraitsTaker taker;
  taker.addReference();
  taker.addReference();
  EXPECT_EQ(taker.referenceCount(), 1);
  taker.release();
  EXPECT_EQ(taker.referenceCount(), 1);
  EXPECT_EQ(taker.dynamicClass(), KvGiMaterialTraits::staticClass());
  EXPECT_TRUE(taker.isKindOf(KvGiDrawableTraits::staticClass()));
}

// Maps travel by assignment: the getter's map shares the very texture, and it outlives the
// taker.
TEST_F(MaterialTraitsTaker, MapsShareTheirTextureAndOutliveTheTaker) {
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  const int32_t before = marble->referenceCount();
  KvGiMaterialChannelMap mine;
  {
    KvGiMaterialTraitsTaker taker;
    KvGiMaterialChannelMap given;
    given.setTexture(marble.get());
    given.blendFactor = 0.75;
    taker.assignDiffuse(kTakerBlack, given);
    EXPECT_EQ(marble->referenceCount(), before + 2);
    KvGiMaterialColor color;
    taker.getDiffuse(color, mine);
    EXPECT_EQ(mine.texture(), marble.get());
    EXPECT_EQ(mine.blendFactor, 0.75);
    EXPECT_EQ(mine.source(), 2);
    EXPECT_EQ(marble->referenceCount(), before + 3);
    // Copies of the record share the texture too, one reference each.
    const KvGiMaterialTraitsData copy = taker.data();
    EXPECT_EQ(copy.diffuseMap.texture(), marble.get());
    EXPECT_EQ(marble->referenceCount(), before + 4);
  }
  EXPECT_EQ(marble->referenceCount(), before + 1);
  EXPECT_EQ(mine.texture(), marble.get());
  // A map assigned to itself keeps its texture.
  KvGiMaterialChannelMap& alias = mine;
  mine = alias;
  EXPECT_EQ(mine.texture(), marble.get());
  EXPECT_EQ(marble->referenceCount(), before + 1);
}

TEST_F(MaterialTraitsTaker, TheCasesOfTheTable) {
  KvGiMaterialTraitsTaker taker;
  taker.assignNormalMap(takerMap(3), 2, 0.5);
  KvGiMaterialChannelMap map;
  int32_t method = 0;
  double strength = 0;
  taker.getNormalMap(map, method, strength);
  EXPECT_EQ(map, takerMap(3));
  EXPECT_EQ(method, 2);
  EXPECT_EQ(strength, 0.5);
  taker.assignFurtherRealsH(2.0, 3.0);
  double h2 = 0;
  EXPECT_EQ(taker.getFurtherRealsH(h2), 2.0);
  EXPECT_EQ(h2, 3.0);
}

// The channels of the mapper items: 1 to 8 by the maps in record order.
TEST_F(MaterialTraitsTaker, ChannelsNameTheMapsInRecordOrder) {
  KvGiMaterialTraitsData data;
  const KvGiMaterialChannelMap* expected[] = {
      &data.diffuseMap, &data.specularMap,   &data.reflectionMap, &data.opacityMap,
      &data.bumpMap,    &data.refractionMap, &data.normalMap,     &data.furtherMapA};
  ASSERT_EQ(std::size(expected), size_t(KvGiMaterialTraitsData::kChannelCount));
  for (int32_t k = 0; k < KvGiMaterialTraitsData::kChannelCount; ++k) {
    EXPECT_EQ(&data.channelMap(k), expected[k]) << k;
    EXPECT_EQ(&std::as_const(data).channelMap(k), expected[k]) << k;
  }
  EXPECT_EQ(errorRaisedBy([&] { data.channelMap(8); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { data.channelMap(-1); }), eInvalidIndex);
}

}  // namespace

}  // namespace kvgimaterialtraitstakertest
