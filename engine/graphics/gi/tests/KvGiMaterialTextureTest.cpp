#include "KvGiMaterialTexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvGiClasses.h"
#include "KvGiRasterImage.h"
#include "KvGiVariant.h"
#include "KvResult.h"
#include "KvTestSupport.h"

namespace kvgimaterialtexturetest {

class KvGiMaterialTextureTest : public ::testing::Test {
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

KvGiMaterialColor colorOf(int32_t method, double factor, uint32_t packed) {
  KvGiMaterialColor c;
  c.method = method;
  c.factor = factor;
  c.color = KvCmEntityColor(packed);
  return c;
}

// Every concrete texture is made by its class object, as an object of exactly that class, and
// two fresh ones of a class are equal while they differ from every other class's.
TEST_F(KvGiMaterialTextureTest, ConcreteTexturesAreMadeByTheirClassesAndEqualOnlyTheirOwn) {
  const std::vector<KvSmartPtr<KvGiMaterialTexture>> first = {
      KvGiImageFileTexture::createInstance(), KvGiRasterImageTexture::createInstance(),
      KvGiRasterImageFileTexture::createInstance(), KvGiWoodTexture::createInstance(),
      KvGiMarbleTexture::createInstance(), KvGiGenericTexture::createInstance()};
  const std::vector<KvRxClass*> classes = {
      KvGiImageFileTexture::staticClass(), KvGiRasterImageTexture::staticClass(),
      KvGiRasterImageFileTexture::staticClass(), KvGiWoodTexture::staticClass(),
      KvGiMarbleTexture::staticClass(), KvGiGenericTexture::staticClass()};
  for (size_t i = 0; i < classes.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(first[i]);
    EXPECT_EQ(first[i]->dynamicClass(), classes[i]);
    EXPECT_EQ(first[i]->referenceCount(), 1);
    const KvSmartPtr<KvGiMaterialTexture> second =
        KvGiMaterialTexture::cast(classes[i]->newInstance().get());
    ASSERT_TRUE(second);
    EXPECT_TRUE(first[i]->equals(second.get()));
    EXPECT_FALSE(first[i]->equals(nullptr));
    for (size_t j = 0; j < classes.size(); ++j)
      if (j != i) EXPECT_FALSE(first[i]->equals(first[j].get())) << "against " << j;
  }
  EXPECT_EQ(KvGiWoodTexture::createInstance()->procedureType(), KvGiProceduralTexture::kWood);
  EXPECT_EQ(KvGiMarbleTexture::createInstance()->procedureType(), KvGiProceduralTexture::kMarble);
  EXPECT_EQ(KvGiGenericTexture::createInstance()->procedureType(),
            KvGiProceduralTexture::kGeneric);
  // The abstract classes make nothing.
  for (KvRxClass* c : {KvGiMaterialTexture::staticClass(), KvGiImageTexture::staticClass(),
                       KvGiProceduralTexture::staticClass()})
    EXPECT_EQ(errorRaisedBy([c] { c->newInstance(); }), eNotApplicable);
}

TEST_F(KvGiMaterialTextureTest, ProceduralTexturesStartBlackByColourWithZeroParameters) {
  const KvGiWoodTexturePtr wood = KvGiWoodTexture::createInstance();
  const KvGiMarbleTexturePtr marble = KvGiMarbleTexture::createInstance();
  for (const KvGiMaterialColor& c : {wood->color1(), wood->color2(), marble->color1(),
                                     marble->color2()}) {
    EXPECT_EQ(c.method, 0);
    EXPECT_EQ(c.factor, 1.0);
    EXPECT_EQ(c.color.color(), 0xC2000000u);
  }
  EXPECT_EQ(wood->parameter1(), 0.0);
  EXPECT_EQ(wood->parameter2(), 0.0);
  EXPECT_EQ(wood->parameter3(), 0.0);
  EXPECT_EQ(marble->parameter1(), 0.0);
  EXPECT_EQ(marble->parameter2(), 0.0);
}

// Each field of a wood texture takes part in equality, and a copy takes every field.
TEST_F(KvGiMaterialTextureTest, WoodComparesAndCopiesEveryField) {
  using Change = std::function<void(KvGiWoodTexture&)>;
  const std::vector<std::pair<const char*, Change>> changes = {
      {"colour 1 method", [](KvGiWoodTexture& t) { t.setColor1(colorOf(1, 1.0, 0xC2000000)); }},
      {"colour 1 factor", [](KvGiWoodTexture& t) { t.setColor1(colorOf(0, 0.5, 0xC2000000)); }},
      {"colour 1 colour", [](KvGiWoodTexture& t) { t.setColor1(colorOf(0, 1.0, 0xC3000001)); }},
      {"colour 2", [](KvGiWoodTexture& t) { t.setColor2(colorOf(0, 1.0, 0xC2010203)); }},
      {"parameter 1", [](KvGiWoodTexture& t) { t.setParameter1(-2.5); }},
      {"parameter 2", [](KvGiWoodTexture& t) { t.setParameter2(1e300); }},
      {"parameter 3", [](KvGiWoodTexture& t) { t.setParameter3(0.1 + 0.2); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const KvGiWoodTexturePtr a = KvGiWoodTexture::createInstance();
    const KvGiWoodTexturePtr b = KvGiWoodTexture::createInstance();
    change(*a);
    EXPECT_FALSE(a->equals(b.get()));
    EXPECT_FALSE(b->equals(a.get()));
    b->assignFrom(a.get());
    EXPECT_TRUE(b->equals(a.get()));
  }
  // Exactly compared: 0.1 + 0.2 is not 0.3.
  const KvGiWoodTexturePtr a = KvGiWoodTexture::createInstance();
  const KvGiWoodTexturePtr b = KvGiWoodTexture::createInstance();
  a->setParameter3(0.1 + 0.2);
  b->setParameter3(0.3);
  EXPECT_FALSE(a->equals(b.get()));
}

TEST_F(KvGiMaterialTextureTest, MarbleComparesAndCopiesEveryField) {
  const KvGiMarbleTexturePtr a = KvGiMarbleTexture::createInstance();
  a->setColor1(colorOf(3, 0.25, 0xC2102030));
  a->setColor2(colorOf(-1, 2.0, 0xC3000005));
  a->setParameter1(7.0);
  a->setParameter2(-0.5);
  const KvGiMarbleTexturePtr b = KvGiMarbleTexture::createInstance();
  EXPECT_FALSE(b->equals(a.get()));
  b->assignFrom(a.get());
  EXPECT_EQ(b->color1(), a->color1());
  EXPECT_EQ(b->color2(), a->color2());
  EXPECT_EQ(b->parameter1(), 7.0);
  EXPECT_EQ(b->parameter2(), -0.5);
  EXPECT_TRUE(b->equals(a.get()));
  b->setParameter2(-0.25);
  EXPECT_FALSE(b->equals(a.get()));
}

// A copy from another class is refused before anything changes; an image-file texture takes
// the name of a raster image file texture (its own class by derivation), not the reverse.
TEST_F(KvGiMaterialTextureTest, CopiesFromAnotherClassAreRefusedAndChangeNothing) {
  const KvGiWoodTexturePtr wood = KvGiWoodTexture::createInstance();
  wood->setParameter1(4.0);
  const KvGiMarbleTexturePtr marble = KvGiMarbleTexture::createInstance();
  marble->setParameter1(9.0);
  const KvGiImageFileTexturePtr file = KvGiImageFileTexture::createInstance();
  file->setSourceFileName(KvString(u"oak.png"));
  const KvGiRasterImageFileTexturePtr rasterFile = KvGiRasterImageFileTexture::createInstance();
  rasterFile->setSourceFileName(KvString(u"Birch.png"));
  const KvGiGenericTexturePtr generic = KvGiGenericTexture::createInstance();
  const KvGiRasterImageTexturePtr raster = KvGiRasterImageTexture::createInstance();

  struct Case {
    const char* name;
    KvGiMaterialTexture* target;
    const KvRxObject* source;
  };
  const std::vector<Case> refused = {
      {"marble into wood", wood.get(), marble.get()},
      {"wood into marble", marble.get(), wood.get()},
      {"image file into raster image file", rasterFile.get(), file.get()},
      {"wood into generic", generic.get(), wood.get()},
      {"image file into raster image", raster.get(), file.get()},
      {"null into wood", wood.get(), nullptr},
      {"null into image file", file.get(), nullptr},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const KvRxObjectPtr before = c.target->dynamicClass()->newInstance();
    before->assignFrom(c.target);
    EXPECT_EQ(errorRaisedBy([&] { c.target->assignFrom(c.source); }), eNotApplicable);
    EXPECT_TRUE(c.target->equals(static_cast<const KvGiMaterialTexture*>(before.get())));
  }
  EXPECT_EQ(wood->parameter1(), 4.0);
  EXPECT_EQ(rasterFile->sourceFileName(), KvString(u"Birch.png"));

  file->assignFrom(rasterFile.get());
  EXPECT_EQ(file->sourceFileName(), KvString(u"Birch.png"));
}

TEST_F(KvGiMaterialTextureTest, ImageFileNamesCompareCaseSensitively) {
  const KvGiImageFileTexturePtr a = KvGiImageFileTexture::createInstance();
  const KvGiImageFileTexturePtr b = KvGiImageFileTexture::createInstance();
  a->setSourceFileName(KvString(u"Maple.JPG"));
  b->setSourceFileName(KvString(u"maple.jpg"));
  EXPECT_FALSE(a->equals(b.get()));
  b->setSourceFileName(KvString(u"Maple.JPG"));
  EXPECT_TRUE(a->equals(b.get()));
}

// Raster textures compare by the image object and keep it alive by a reference of their own.
TEST_F(KvGiMaterialTextureTest, RasterTexturesHoldAndCompareTheImageObject) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  const KvSmartPtr<KvGiRasterImageBuffer> twin = KvGiRasterImageBuffer::createNew();
  image->setSize(4, 2);
  twin->setSize(4, 2);
  const KvGiRasterImageTexturePtr a = KvGiRasterImageTexture::createInstance();
  const KvGiRasterImageTexturePtr b = KvGiRasterImageTexture::createInstance();
  a->setRasterImage(image.get());
  EXPECT_EQ(image->referenceCount(), 2);
  b->setRasterImage(twin.get());
  EXPECT_FALSE(a->equals(b.get())) << "identical images, distinct objects";
  b->assignFrom(a.get());
  EXPECT_EQ(b->rasterImage(), image.get());
  EXPECT_EQ(twin->referenceCount(), 1) << "the previous image is released";
  EXPECT_EQ(image->referenceCount(), 3);
  EXPECT_TRUE(a->equals(b.get()));
  a->setRasterImage(nullptr);
  b->setRasterImage(nullptr);
  EXPECT_EQ(image->referenceCount(), 1);
  EXPECT_TRUE(a->equals(b.get()));

  const KvGiRasterImageFileTexturePtr f = KvGiRasterImageFileTexture::createInstance();
  const KvGiRasterImageFileTexturePtr g = KvGiRasterImageFileTexture::createInstance();
  EXPECT_EQ(f->rasterImageTexture(), nullptr);
  f->setRasterImage(image.get());
  ASSERT_NE(f->rasterImageTexture(), nullptr);
  KvGiRasterImageTexture* inner = f->rasterImageTexture();
  EXPECT_EQ(inner->rasterImage(), image.get());
  EXPECT_EQ(f->rasterImage(), image.get());
  f->setRasterImage(twin.get());
  EXPECT_EQ(f->rasterImageTexture(), inner) << "the inner texture is reused";
  EXPECT_FALSE(f->equals(g.get()));
  f->setSourceFileName(KvString(u"a.bmp"));
  g->assignFrom(f.get());
  EXPECT_EQ(g->rasterImage(), twin.get());
  EXPECT_EQ(g->sourceFileName(), KvString(u"a.bmp"));
  EXPECT_TRUE(g->equals(f.get()));
  g->setSourceFileName(KvString(u"b.bmp"));
  EXPECT_FALSE(g->equals(f.get())) << "same image, other name";

  f->setRasterImage(nullptr);
  EXPECT_EQ(f->rasterImageTexture(), nullptr);
  EXPECT_EQ(f->rasterImage(), nullptr);

  // An inner texture handed over is shared, not copied; setting it again changes nothing.
  const KvGiRasterImageTexturePtr shared = KvGiRasterImageTexture::createInstance();
  shared->setRasterImage(image.get());
  f->setRasterImageTexture(shared.get());
  f->setRasterImageTexture(shared.get());
  EXPECT_EQ(shared->referenceCount(), 2);
  EXPECT_EQ(f->rasterImage(), image.get());
  f->setRasterImageTexture(nullptr);
  EXPECT_EQ(shared->referenceCount(), 1);
}

TEST_F(KvGiMaterialTextureTest, GenericTexturesCopyTheirDefinition) {
  const KvGiGenericTexturePtr a = KvGiGenericTexture::createInstance();
  const KvGiGenericTexturePtr b = KvGiGenericTexture::createInstance();
  EXPECT_EQ(a->definitionObject(), nullptr);
  const KvSmartPtr<KvGiVariant> empty = a->definition();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->type(), KvGiVariant::kUndefined);
  EXPECT_EQ(a->definitionObject(), nullptr) << "asking for the definition makes none";
  EXPECT_TRUE(a->equals(b.get()));

  KvStaticRxObject<KvGiVariant> table;
  table.assignTableValue(KvString(u"grain"), *KvGiVariant::createFromDouble(0.75));
  table.assignTableValue(KvString(u"name"), *KvGiVariant::createFromString(KvString(u"ash")));
  a->setDefinition(table);
  EXPECT_FALSE(a->equals(b.get()));
  EXPECT_FALSE(b->equals(a.get()));
  const KvSmartPtr<KvGiVariant> held = a->definitionObject();
  ASSERT_TRUE(held);
  EXPECT_NE(held.get(), &table) << "the argument is copied";
  EXPECT_TRUE(held->isEqual(table));

  // A second definition goes into the same held object.
  KvStaticRxObject<KvGiVariant> other;
  other.assignInt(12);
  a->setDefinition(other);
  EXPECT_EQ(a->definitionObject(), held);
  EXPECT_EQ(held->type(), KvGiVariant::kInt);

  // What definition() hands back is a copy.
  const KvSmartPtr<KvGiVariant> copy = a->definition();
  copy->assignInt(13);
  EXPECT_EQ(a->definitionObject()->intValue(), 12);

  b->assignFrom(a.get());
  ASSERT_TRUE(b->definitionObject());
  EXPECT_NE(b->definitionObject(), a->definitionObject());
  EXPECT_TRUE(b->equals(a.get()));
  b->definitionObject()->assignInt(14);
  EXPECT_FALSE(b->equals(a.get()));

  // Copying a texture without definition gives one without definition, equal to its source.
  const KvGiGenericTexturePtr none = KvGiGenericTexture::createInstance();
  b->assignFrom(none.get());
  EXPECT_EQ(b->definitionObject(), nullptr);
  EXPECT_TRUE(b->equals(none.get()));
}

// Textures that make objects through class objects fail plainly while those classes are not
// registered.
TEST_F(KvGiMaterialTextureTest, MissingClassesRaiseNotInitialized) {
  const KvGiRasterImageFileTexturePtr f = KvGiRasterImageFileTexture::createInstance();
  const KvGiGenericTexturePtr g = KvGiGenericTexture::createInstance();
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  KvGiRasterImageTexture::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] { f->setRasterImage(image.get()); }), eNotInitializedYet);
  EXPECT_EQ(f->rasterImageTexture(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvGiRasterImageTexture::createInstance(); }),
            eNotInitializedYet);
  KvGiRasterImageTexture::registerClass();

  KvGiVariant::unregisterClass();
  EXPECT_EQ(errorRaisedBy([&] { g->definition(); }), eNotInitializedYet);
  KvGiVariant::registerClass();
}

}  // namespace kvgimaterialtexturetest
