#include "KvGiMaterialChannelMap.h"

#include <gtest/gtest.h>

#include "KvGiClasses.h"
#include "KvTestSupport.h"

namespace kvgimaterialchannelmaptest {

class KvGiMaterialChannelMapTest : public ::testing::Test {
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

TEST_F(KvGiMaterialChannelMapTest, ANewMapIsAnUntexturedImageFileMap) {
  const KvGiMaterialChannelMap map;
  EXPECT_EQ(map.source(), 1);
  EXPECT_EQ(map.blendFactor, 1.0);
  EXPECT_EQ(map.mapper, KvGiMapper());
  EXPECT_EQ(map.texture(), nullptr);
  EXPECT_TRUE(map.sourceFileName().isEmpty());
  // The database's 144-byte mapper record travels inside the map unchanged.
  EXPECT_EQ(sizeof(KvGiTextureMapper), 144u);
}

TEST_F(KvGiMaterialChannelMapTest, AFileNameAttachesOneImageFileTextureUntilTheNameChanges) {
  KvGiMaterialChannelMap map;
  map.setSourceFileName(KvString(u"Wood.png"));
  ASSERT_NE(map.texture(), nullptr);
  EXPECT_EQ(map.source(), 1);
  EXPECT_TRUE(map.texture()->isKindOf(KvGiImageFileTexture::staticClass()));
  EXPECT_EQ(map.sourceFileName(), KvString(u"Wood.png"));
  const KvGiMaterialTexture* first = map.texture();
  map.setSourceFileName(KvString(u"Wood.png"));
  EXPECT_EQ(map.texture(), first) << "the same name keeps the very object";
  map.setSource(1);
  EXPECT_EQ(map.texture(), first) << "the same source keeps the texture";
  map.setSourceFileName(KvString(u"wood.png"));
  EXPECT_NE(map.texture(), first) << "case matters";
  EXPECT_EQ(map.sourceFileName(), KvString(u"wood.png"));
  // A file name turns a procedural map into a file map.
  map.setTexture(KvGiMarbleTexture::createInstance().get());
  ASSERT_EQ(map.source(), 2);
  map.setSourceFileName(KvString(u"wood.png"));
  EXPECT_EQ(map.source(), 1);
  EXPECT_EQ(map.sourceFileName(), KvString(u"wood.png"));
}

// A new source drops whatever texture the map held, and with it the map's reference.
TEST_F(KvGiMaterialChannelMapTest, ANewSourceDropsTheTexture) {
  const struct {
    const char* name;
    KvSmartPtr<KvGiMaterialTexture> texture;
    int32_t newSource;
  } kCases[] = {
      {"image file to procedural", KvGiImageFileTexture::createInstance(), 2},
      {"wood to image file", KvGiWoodTexture::createInstance(), 1},
      {"marble to an unknown source", KvGiMarbleTexture::createInstance(), 7},
      {"raster image to none", KvGiRasterImageTexture::createInstance(), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvGiMaterialChannelMap map;
    const int32_t alone = c.texture->referenceCount();
    map.setTexture(c.texture.get());
    ASSERT_EQ(map.texture(), c.texture.get());
    EXPECT_EQ(c.texture->referenceCount(), alone + 1);
    map.setSource(c.newSource);
    EXPECT_EQ(map.source(), c.newSource);
    EXPECT_EQ(map.texture(), nullptr);
    EXPECT_TRUE(map.sourceFileName().isEmpty());
    EXPECT_EQ(c.texture->referenceCount(), alone);
  }
}

TEST_F(KvGiMaterialChannelMapTest, ATextureSetsTheSourceItsKindCallsFor) {
  const struct {
    const char* name;
    KvSmartPtr<KvGiMaterialTexture> texture;
    int32_t source;
  } kCases[] = {
      {"image file", KvGiImageFileTexture::createInstance(), 1},
      {"raster image file", KvGiRasterImageFileTexture::createInstance(), 1},
      {"wood", KvGiWoodTexture::createInstance(), 2},
      {"marble", KvGiMarbleTexture::createInstance(), 2},
      {"generic", KvGiGenericTexture::createInstance(), 2},
      {"raster image", KvGiRasterImageTexture::createInstance(), 2},
      {"none", {}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvGiMaterialChannelMap map;
    map.setSource(7);
    map.setTexture(c.texture.get());
    EXPECT_EQ(map.source(), c.source);
    EXPECT_EQ(map.texture(), c.texture.get());
  }
}

// Copies share the texture: each one adds a reference and gives it back when it goes; neither
// construction nor assignment duplicates the texture.
TEST_F(KvGiMaterialChannelMapTest, CopiesShareTheTextureAndGiveTheirReferenceBack) {
  const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
  KvGiMaterialChannelMap map;
  map.setTexture(wood.get());
  map.blendFactor = 0.5;
  map.mapper.projection = 3;
  map.mapper.vTiling = 4;
  map.mapper.transform.entry[1][3] = -2.0;
  const int32_t held = wood->referenceCount();
  {
    const KvGiMaterialChannelMap copy(map);
    EXPECT_EQ(copy.texture(), wood.get());
    EXPECT_EQ(wood->referenceCount(), held + 1);
    EXPECT_EQ(copy.source(), 2);
    EXPECT_EQ(copy.blendFactor, 0.5);
    EXPECT_EQ(copy.mapper, map.mapper);
    EXPECT_TRUE(copy == map);
    KvGiMaterialChannelMap assigned;
    assigned.setSourceFileName(KvString(u"old.png"));
    const KvSmartPtr<KvGiMaterialTexture> old(assigned.texture());
    assigned = copy;
    EXPECT_EQ(assigned.texture(), wood.get());
    EXPECT_EQ(wood->referenceCount(), held + 2);
    EXPECT_EQ(old->referenceCount(), 1) << "the replaced texture lost the map's reference";
    const KvGiMaterialChannelMap& same = assigned;
    assigned = same;
    EXPECT_EQ(wood->referenceCount(), held + 2);
  }
  EXPECT_EQ(wood->referenceCount(), held);
  // The copy is no duplicate: a change to the shared texture shows through every map.
  const KvGiMaterialChannelMap copy = map;
  wood->setParameter1(9.0);
  EXPECT_EQ(static_cast<KvGiWoodTexture*>(copy.texture())->parameter1(), 9.0);
}

// Maps compare their textures by value: equal copies of a texture make equal maps, and every
// other field counts.
TEST_F(KvGiMaterialChannelMapTest, MapsCompareTexturesByValueAndEveryOtherField) {
  auto woodMap = [](double parameter) {
    const KvSmartPtr<KvGiWoodTexture> wood = KvGiWoodTexture::createInstance();
    wood->setParameter2(parameter);
    KvGiMaterialChannelMap map;
    map.setTexture(wood.get());
    return map;
  };
  const KvGiMaterialChannelMap base = woodMap(1.5);
  EXPECT_TRUE(base == woodMap(1.5));
  EXPECT_FALSE(base == woodMap(2.5));
  KvGiMaterialChannelMap marble;
  marble.setTexture(KvGiMarbleTexture::createInstance().get());
  EXPECT_FALSE(base == marble) << "wood and marble with equal values differ";
  KvGiMaterialChannelMap blended = base;
  blended.blendFactor = 0.25;
  EXPECT_FALSE(base == blended);
  KvGiMaterialChannelMap tiled = base;
  tiled.mapper.uTiling = 2;
  EXPECT_FALSE(base == tiled);
  KvGiMaterialChannelMap untextured = base;
  untextured.setTexture(nullptr);
  EXPECT_FALSE(base == untextured);
  EXPECT_FALSE(untextured == base);
  EXPECT_TRUE(KvGiMaterialChannelMap() == untextured);
}

// Without the image-file class a file name cannot be attached: the map stays as it was.
TEST_F(KvGiMaterialChannelMapTest, AFileNameWithoutTheClassLeavesTheMapAlone) {
  KvGiMaterialChannelMap map;
  const KvSmartPtr<KvGiMarbleTexture> marble = KvGiMarbleTexture::createInstance();
  map.setTexture(marble.get());
  KvGiRasterImageFileTexture::unregisterClass();
  KvGiImageFileTexture::unregisterClass();
  const KvResult raised = errorRaisedBy([&] { map.setSourceFileName(KvString(u"a.png")); });
  KvGiImageFileTexture::registerClass();
  KvGiRasterImageFileTexture::registerClass();
  EXPECT_EQ(raised, eNotInitializedYet);
  EXPECT_EQ(map.source(), 2);
  EXPECT_EQ(map.texture(), marble.get());
}

}  // namespace kvgimaterialchannelmaptest
