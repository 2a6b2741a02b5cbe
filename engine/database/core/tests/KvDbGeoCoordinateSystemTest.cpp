#include "KvDbGeoCoordinateSystem.h"

#include <functional>

#include "KvDbDatabaseReactor.h"
#include "KvDbLoadedCore.h"
#include "KvTestSupport.h"

namespace kvdbgeocoordinatesystemtest {

namespace {

class NamedSystem : public KvStaticRxObject<KvDbGeoCoordinateSystem> {
 public:
  explicit NamedSystem(const KvString& name) : name_(name) {}
  KvResult id(KvString& id) const override {
    id = name_;
    return eOk;
  }

 private:
  KvString name_;
};

// Answers every request with a fixed result and keeps what it was asked.
class Systems : public KvStaticRxObject<KvDbGeoCoordinateSystemPE> {
 public:
  KvResult create(const KvString& text,
                  KvSmartPtr<KvDbGeoCoordinateSystem>& created) const override {
    asked = text;
    if (answer == eOk) created = KvSmartPtr<KvDbGeoCoordinateSystem>(&system);
    return answer;
  }
  mutable KvString asked;
  KvResult answer = eOk;
  mutable NamedSystem system{KvString(u"LL84")};
};

class Transformers : public KvStaticRxObject<KvDbGeoCoordinateSystemTransformerPE> {
 public:
  KvResult transformPoint(const KvString& source, const KvString& target, const KvGePoint3d& point,
                          KvGePoint3d& transformed) const override {
    asked = source + u">" + target;
    transformed = KvGePoint3d(point.x + 1, point.y + 2, point.z + 3);
    return eOk;
  }
  KvResult transformPoints(const KvString&, const KvString&, const KvGePoint3d*, int32_t,
                           KvGePoint3d*) const override {
    return eNotImplementedYet;
  }
  KvResult createTransformer(const KvString& source, const KvString& target,
                             KvSmartPtr<KvDbGeoCoordinateSystemTransformer>&) const override {
    asked = source + u"+" + target;
    return eInvalidInput;
  }
  mutable KvString asked;
};

using GeoCoordinateSystems = KvDbLoadedCore;

}  // namespace

TEST_F(GeoCoordinateSystems, WithoutAnExtensionThereIsNothingToForwardTo) {
  KvSmartPtr<KvDbGeoCoordinateSystem> system;
  EXPECT_EQ(kvdbCreateGeoCoordinateSystem(KvString(u"<xml/>"), system), eNullPtr);
  EXPECT_FALSE(system);
  KvGePoint3d out(7, 7, 7);
  EXPECT_EQ(kvdbGeoTransformPoint(KvString(u"A"), KvString(u"B"), KvGePoint3d(1, 1, 1), out),
            eNullPtr);
  EXPECT_TRUE(out.isEqualTo(KvGePoint3d(7, 7, 7)));
  KvSmartPtr<KvDbGeoCoordinateSystemTransformer> transformer;
  EXPECT_EQ(kvdbCreateGeoTransformer(KvString(u"A"), KvString(u"B"), transformer), eNullPtr);
}

TEST_F(GeoCoordinateSystems, AttachedExtensionsAnswerWithTheirOwnResults) {
  Systems systems;
  KvDbGeoCoordinateSystem::staticClass()->addExtension(KvDbGeoCoordinateSystemPE::staticClass(),
                                                       &systems);
  KvSmartPtr<KvDbGeoCoordinateSystem> system;
  EXPECT_EQ(kvdbCreateGeoCoordinateSystem(KvString(u"<cs id='LL84'/>"), system), eOk);
  EXPECT_EQ(systems.asked, KvString(u"<cs id='LL84'/>"));
  ASSERT_TRUE(system);
  KvString id;
  EXPECT_EQ(system->id(id), eOk);
  EXPECT_EQ(id, KvString(u"LL84"));
  systems.answer = eInvalidInput;
  EXPECT_EQ(kvdbCreateGeoCoordinateSystem(KvString(u"x"), system), eInvalidInput);

  Transformers transformers;
  KvDbGeoCoordinateSystemTransformer::staticClass()->addExtension(
      KvDbGeoCoordinateSystemTransformerPE::staticClass(), &transformers);
  KvGePoint3d out;
  EXPECT_EQ(kvdbGeoTransformPoint(KvString(u"A"), KvString(u"B"), KvGePoint3d(1, 1, 1), out), eOk);
  EXPECT_EQ(transformers.asked, KvString(u"A>B"));
  EXPECT_TRUE(out.isEqualTo(KvGePoint3d(2, 3, 4)));
  KvSmartPtr<KvDbGeoCoordinateSystemTransformer> transformer;
  EXPECT_EQ(kvdbCreateGeoTransformer(KvString(u"A"), KvString(u"B"), transformer), eInvalidInput);
  EXPECT_EQ(transformers.asked, KvString(u"A+B"));

  // The extension on the parent class is not asked for; one of another class is refused.
  KvDbGeoCoordinateSystem::staticClass()->removeExtension(KvDbGeoCoordinateSystemPE::staticClass());
  KvRxObject::staticClass()->addExtension(KvDbGeoCoordinateSystemPE::staticClass(), &systems);
  EXPECT_EQ(kvdbCreateGeoCoordinateSystem(KvString(u"x"), system), eNullPtr);
  KvRxObject::staticClass()->removeExtension(KvDbGeoCoordinateSystemPE::staticClass());
  KvDbGeoCoordinateSystemTransformer::staticClass()->addExtension(
      KvDbGeoCoordinateSystemTransformerPE::staticClass(), &systems);
  EXPECT_EQ(
      errorRaisedBy([&] { kvdbCreateGeoTransformer(KvString(u"A"), KvString(u"B"), transformer); }),
      eNotThatKindOfClass);
  KvDbGeoCoordinateSystemTransformer::staticClass()->removeExtension(
      KvDbGeoCoordinateSystemTransformerPE::staticClass());
}

TEST_F(GeoCoordinateSystems, EachClassIsRegisteredOnce) {
  const struct {
    const char* name;
    std::function<void()> registerClass;
    std::function<void()> unregisterClass;
    std::function<KvRxClass*()> staticClass;
  } classes[] = {
      {"category", KvDbGeoCoordinateSystemCategory::registerClass,
       KvDbGeoCoordinateSystemCategory::unregisterClass,
       KvDbGeoCoordinateSystemCategory::staticClass},
      {"system", KvDbGeoCoordinateSystem::registerClass, KvDbGeoCoordinateSystem::unregisterClass,
       KvDbGeoCoordinateSystem::staticClass},
      {"transformer", KvDbGeoCoordinateSystemTransformer::registerClass,
       KvDbGeoCoordinateSystemTransformer::unregisterClass,
       KvDbGeoCoordinateSystemTransformer::staticClass},
      {"category extension", KvDbGeoCoordinateSystemCategoryPE::registerClass,
       KvDbGeoCoordinateSystemCategoryPE::unregisterClass,
       KvDbGeoCoordinateSystemCategoryPE::staticClass},
      {"system extension", KvDbGeoCoordinateSystemPE::registerClass,
       KvDbGeoCoordinateSystemPE::unregisterClass, KvDbGeoCoordinateSystemPE::staticClass},
      {"transformer extension", KvDbGeoCoordinateSystemTransformerPE::registerClass,
       KvDbGeoCoordinateSystemTransformerPE::unregisterClass,
       KvDbGeoCoordinateSystemTransformerPE::staticClass},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    // The core module's load registered it, without a constructor and under KvRxObject.
    ASSERT_NE(c.staticClass(), nullptr);
    EXPECT_EQ(c.staticClass()->parentClass(), KvRxObject::staticClass());
    EXPECT_EQ(errorRaisedBy([&] { c.staticClass()->newInstance(); }), eNotApplicable);
    EXPECT_EQ(errorRaisedBy(c.registerClass), eExtendedError);
    c.unregisterClass();
    EXPECT_EQ(c.staticClass(), nullptr);
    EXPECT_EQ(errorRaisedBy(c.unregisterClass), eNotInitializedYet);
    c.registerClass();  // for the module's unload
  }
}

}  // namespace kvdbgeocoordinatesystemtest
