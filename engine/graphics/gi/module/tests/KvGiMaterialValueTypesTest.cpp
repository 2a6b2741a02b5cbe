// The value types of the material traits' enumerations: entered in the class dictionary under
// their names while the graphics interface module is loaded, holding a field's value as its
// number, gone when it unloads.
#include "KvGiMaterialValueTypes.h"

#include <gtest/gtest.h>

#include <string>

#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiMaterialTraitsTaker.h"
#include "KvGiModule.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace {

using Id = KvGiMaterialValueTypeId;

struct MaterialValueTypeRow {
  Id id;
  const char16_t* name;
};

const MaterialValueTypeRow kMaterialValueTypeRows[] = {
    {Id::kIlluminationModel, u"KvGiMaterialTraits::IlluminationModel"},
    {Id::kChannelFlags, u"KvGiMaterialTraits::ChannelFlags"},
    {Id::kMode, u"KvGiMaterialTraits::Mode"},
    {Id::kLuminanceMode, u"KvGiMaterialTraits::LuminanceMode"},
    {Id::kGlobalIlluminationMode, u"KvGiMaterialTraits::GlobalIlluminationMode"},
    {Id::kFinalGatherMode, u"KvGiMaterialTraits::FinalGatherMode"},
};

std::string materialValueTypeAscii(const KvString& text) {
  std::string out;
  for (const char16_t ch : text.view())
    out.push_back(char(ch));
  return out;
}

const KvRxStaticModuleRecord kMaterialValueTypeModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                            {nullptr, nullptr}};

class MaterialValueTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kMaterialValueTypeModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvgiAcquireModule();
  }
  void TearDown() override {
    while (kvgiModule())
      kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
    kvrxSetGraphicsClassRegistration(nullptr, nullptr);
  }
  KvFakeSystemServices services_;
};

}  // namespace

TEST_F(MaterialValueTypes, EachIsEnteredUnderItsNameAsAValueTypeOfOneInteger) {
  KvRxDictionaryPtr classes = kvrxClassDictionary();
  ASSERT_TRUE(classes);
  for (const MaterialValueTypeRow& row : kMaterialValueTypeRows) {
    const KvRxValueType* type = kvgiMaterialValueType(row.id);
    ASSERT_NE(type, nullptr) << materialValueTypeAscii(KvString(row.name));
    EXPECT_EQ(KvString(kvgiMaterialValueTypeName(row.id)), KvString(row.name));
    EXPECT_EQ(classes->lookup(KvString(row.name)).get(), type);
    EXPECT_EQ(type->className(), KvString(row.name));
    EXPECT_EQ(type->parentClass(), KvRxValueType::staticClass());
    EXPECT_EQ(type->dynamicClass(), KvRxValueType::staticClass());
    EXPECT_EQ(type->size(), 4u);
    for (const MaterialValueTypeRow& other : kMaterialValueTypeRows)
      if (other.id != row.id) EXPECT_NE(kvgiMaterialValueType(other.id), type);
  }
  EXPECT_EQ(kvgiMaterialValueType(Id(6)), nullptr);
  EXPECT_EQ(kvgiMaterialValueType(Id(-1)), nullptr);
}

TEST_F(MaterialValueTypes, ValuesOfTheTakersFieldsShowTheirNumbersAndCompareWithinOneType) {
  KvGiMaterialTraitsTaker taker;
  taker.assignIlluminationModel(KvGiMaterialTraits::IlluminationModel(1));
  const KvGiMaterialTraits::IlluminationModel model = taker.getIlluminationModel();
  const KvGiMaterialTraits::ChannelFlags flags = taker.getChannelFlags();
  const KvGiMaterialTraits::GlobalIlluminationMode gi = taker.getGlobalIllumination();
  const KvGiMaterialTraits::FinalGatherMode fg = taker.getFinalGather();
  const KvRxValue modelValue(kvgiValueTypeOf<KvGiMaterialTraits::IlluminationModel>(), &model);
  const KvRxValue flagsValue(kvgiValueTypeOf<KvGiMaterialTraits::ChannelFlags>(), &flags);
  const KvRxValue giValue(kvgiValueTypeOf<KvGiMaterialTraits::GlobalIlluminationMode>(), &gi);
  const KvRxValue fgValue(kvgiValueTypeOf<KvGiMaterialTraits::FinalGatherMode>(), &fg);
  EXPECT_EQ(materialValueTypeAscii(modelValue.toString()), "1");
  EXPECT_EQ(materialValueTypeAscii(flagsValue.toString()), "1");  // the record's default
  EXPECT_EQ(materialValueTypeAscii(giValue.toString()), "3");
  EXPECT_EQ(materialValueTypeAscii(fgValue.toString()), "3");
  // The same number under two types is two different values.
  EXPECT_FALSE(modelValue == flagsValue);
  EXPECT_TRUE(giValue.isEqualTo(KvRxValue(giValue.type(), &gi)));
  const int32_t other = 2;
  EXPECT_FALSE(giValue == KvRxValue(giValue.type(), &other));
  const int32_t minusSeven = -7;
  const KvRxValue negative(kvgiValueTypeOf<KvGiMaterialTraits::Mode>(), &minusSeven);
  EXPECT_EQ(materialValueTypeAscii(negative.toString()), "-7");
  const KvRxValue fresh = kvgiValueTypeOf<KvGiMaterialTraits::Mode>()->defaultValue();
  EXPECT_EQ(fresh.type(), kvgiValueTypeOf<KvGiMaterialTraits::Mode>());
  EXPECT_EQ(materialValueTypeAscii(fresh.toString()), "0");
}

TEST_F(MaterialValueTypes, TheUnloadEndsThemAndTheNextLoadMakesThemAgain) {
  for (int run = 0; run < 2; ++run) {
    KvRxDictionaryPtr classes = kvrxClassDictionary();
    for (const MaterialValueTypeRow& row : kMaterialValueTypeRows)
      EXPECT_NE(classes->lookup(KvString(row.name)).get(), nullptr) << run;
    while (kvgiModule())
      kvgiReleaseModule();
    for (const MaterialValueTypeRow& row : kMaterialValueTypeRows) {
      EXPECT_EQ(kvgiMaterialValueType(row.id), nullptr) << run;
      EXPECT_EQ(classes->lookup(KvString(row.name)).get(), nullptr) << run;
    }
    kvgiAcquireModule();
  }
}
