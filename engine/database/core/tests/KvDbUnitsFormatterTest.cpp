#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbLoadedCore.h"
#include "KvDbSelectionClasses.h"
#include "KvDbUnitsFormatter.h"
#include "KvEdCommandStack.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbunitsformattertest {

namespace {

std::string str(const KvString& s) { return s.toAnsi(); }
KvString wide(const std::string& s) { return KvString(std::u16string(s.begin(), s.end())); }

// Records what the database formatter hands to the number texts of its base, and answers with
// a text that names those arguments.
class Recording : public KvDbUnitsFormatterImpl {
 public:
  using KvDbUnitsFormatterImpl::KvDbUnitsFormatterImpl;
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvString formatDistanceText(double v, int32_t units, int32_t precision, int32_t zin,
                              int32_t mode) const override {
    KvString t;
    return t.setFormatted(u"D(%g u%d p%d z%d m%d)", v, units, precision, zin, mode);
  }
  KvString formatAngleText(double v, int32_t units, int32_t precision, int32_t zin,
                           int32_t mode) const override {
    KvString t;
    return t.setFormatted(u"A(%g u%d p%d z%d m%d)", v, units, precision, zin, mode);
  }
  double parseDistanceText(const KvString& text) const override {
    parsed.push_back(text.toAnsi());
    return double(parsed.size()) * 10;
  }
  mutable std::vector<std::string> parsed;
};

KvCmColor rgb(int r, int g, int b) {
  KvCmColor c;
  c.assignRgb(uint8_t(r), uint8_t(g), uint8_t(b));
  return c;
}
KvCmColor index(int16_t i) {
  KvCmColor c;
  c.setIndexColor(i);
  return c;
}
KvCmColor method(uint8_t m) {
  KvCmColor c;
  c.changeMethod(m);
  return c;
}

class UnitsFormatter : public KvDbLoadedCore {};

TEST_F(UnitsFormatter, ColourTexts) {
  const struct {
    KvCmColor color;
    const char* text;
  } cases[] = {
      {rgb(255, 128, 0), "RGB:255,128,0"},
      {index(7), "7"},
      {index(1), "1"},
      {method(0xC0), "BYLAYER"},
      {method(0xC1), "BYBLOCK"},
      {method(0xC8), "NONE"},
      {method(0xC4), ""},
      {method(0xC5), "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str(KvDbUnitsFormatterImpl::formatColor(c.color)), std::string(c.text));
  }
  // A colour of another kind that reports the foreground method prints its index.
  class Foreground : public KvCmColor {
   public:
    uint8_t methodCode() const override { return 0xC5; }
    int16_t indexValue() const override { return 9; }
  };
  EXPECT_EQ(str(KvDbUnitsFormatterImpl::formatColor(Foreground())), "9");
}

TEST_F(UnitsFormatter, ColourParsing) {
  const struct {
    const char* text;
    KvResult error;
    KvCmColor color;
  } cases[] = {
      {"rgb:10,20,30", eOk, rgb(10, 20, 30)},
      {"10,20,30", eOk, rgb(10, 20, 30)},
      {"RGB:0,0,255", eOk, rgb(0, 0, 255)},
      {"\"ByBlock\"", eOk, method(0xC1)},
      {"bylayer", eOk, method(0xC0)},
      {"green", eOk, index(3)},
      {"RED", eOk, index(1)},
      {"White", eOk, index(7)},
      {"256", eOk, method(0xC0)},
      {"0", eOk, method(0xC1)},
      {"42", eOk, index(42)},
      {".", eOk, method(0xC8)},
      // What formatColor writes for none reads back as none.
      {"NONE", eOk, method(0xC8)},
      {"none", eOk, method(0xC8)},
      {"10,20", eInvalidInput, {}},
      {"256,0,0", eInvalidInput, {}},
      {"1,2,3,4", eInvalidInput, {}},
      {"RGB:1,x,3", eInvalidInput, {}},
      {"257", eInvalidInput, {}},
      {"-1", eInvalidInput, {}},
      {"purple", eInvalidInput, {}},
      {"", eInvalidInput, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    KvCmColor parsed;
    EXPECT_EQ(errorRaisedBy([&] { parsed = KvDbUnitsFormatterImpl::parseColor(wide(c.text)); }),
              c.error);
    if (c.error == eOk) {
      EXPECT_EQ(parsed.methodCode(), c.color.methodCode());
      EXPECT_EQ(parsed.packedColor(), c.color.packedColor());
    }
  }
}

TEST_F(UnitsFormatter, ColourTextsReadBack) {
  for (const KvCmColor& color :
       {rgb(1, 2, 3), index(200), method(0xC0), method(0xC1), method(0xC8)}) {
    const KvString text = KvDbUnitsFormatterImpl::formatColor(color);
    SCOPED_TRACE(str(text));
    EXPECT_EQ(KvDbUnitsFormatterImpl::parseColor(text).packedColor(), color.packedColor());
  }
}

TEST_F(UnitsFormatter, SeparatedNumbersAndTokens) {
  const struct {
    const char* text;
    int32_t count;
  } counts[] = {{"12,-3,4", 2}, {"12,,3", 1}, {"", 0},    {"1,2,", 2},
                {"+-1,2", 0},   {"1-,2", 0},  {"a,1", 0}, {"-7,+8,9", 2}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kvCountSeparatedNumbers(wide(c.text), u','), c.count);
  }
  KvString text(u"ab::cd::");
  EXPECT_EQ(kvStringTakeToken(text, KvString(u"::")), KvString(u"ab"));
  EXPECT_EQ(text, KvString(u"cd::"));
  EXPECT_EQ(kvStringTakeToken(text, KvString(u"::")), KvString(u"cd"));
  EXPECT_EQ(text, KvString());
  text = KvString(u"whole");
  EXPECT_EQ(kvStringTakeToken(text, KvString(u",")), KvString(u"whole"));
  EXPECT_TRUE(text.isEmpty());
}

TEST_F(UnitsFormatter, NumberTextsUseTheDrawingsSettings) {
  const Recording unbound;
  EXPECT_EQ(str(unbound.lengthText(1.5)), "D(1.5 u2 p4 z0 m0)");
  EXPECT_EQ(str(unbound.angleText(0.5)), "A(0.5 u0 p0 z0 m0)");

  // Every unit mode and precision of the drawing reaches the base, with its zero suppression.
  const Recording bound(database.get());
  for (int16_t units = 1; units <= 5; ++units) {
    for (int16_t precision : {0, 2, 8}) {
      for (int8_t zin : {0, 3, 8}) {
        for (int16_t mode : {0, 1}) {
          database->assignLUNITS(units);
          database->assignLUPREC(precision);
          database->assignDIMZIN(zin);
          database->assignUNITMODE(mode);
          database->assignAUNITS(int16_t(units - 1));
          database->assignAUPREC(precision);
          KvString want;
          want.setFormatted(u"D(2 u%d p%d z%d m%d)", units, precision, zin, mode);
          EXPECT_EQ(bound.lengthText(2), want);
          want.setFormatted(u"A(3 u%d p%d z%d m%d)", units - 1, precision, zin, mode);
          EXPECT_EQ(bound.angleText(3), want);
        }
      }
    }
  }
}

TEST_F(UnitsFormatter, PointsAndBaseAngles) {
  const Recording bound(database.get());
  database->assignLUPREC(2);
  EXPECT_EQ(str(bound.pointText(KvGePoint3d(1, 2, 3))),
            "D(1 u2 p2 z0 m0),D(2 u2 p2 z0 m0),D(3 u2 p2 z0 m0)");
  EXPECT_EQ(bound.parsePoint(KvString(u"1,2")), KvGePoint3d(10, 20, 0));
  EXPECT_EQ(bound.parsed, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(bound.parsePoint(KvString()), KvGePoint3d(0, 0, 0));

  database->assignANGBASE(0.5);
  database->assignANGDIR(1);
  EXPECT_DOUBLE_EQ(bound.angleFromBase(1.0), -0.5);
  EXPECT_DOUBLE_EQ(bound.angleToBase(-0.5), 1.0);
  const Recording unbound;
  EXPECT_EQ(errorRaisedBy([&] { unbound.angleFromBase(1); }), eNoDatabase);
  EXPECT_EQ(errorRaisedBy([&] { unbound.worldToUcs(KvGePoint3d()); }), eNoDatabase);
}

TEST_F(UnitsFormatter, UcsConversionsAreInverse) {
  database->databaseImpl()->storeUCSORG(KvGePoint3d(10, 0, 0));
  database->databaseImpl()->storeUCSXDIR(KvGeVector3d(0, 1, 0));
  database->databaseImpl()->storeUCSYDIR(KvGeVector3d(-1, 0, 0));
  KvDbUnitsFormatter& f = kvdbUnitsFormatterOf(database.get());
  EXPECT_EQ(&f, &kvdbUnitsFormatterOf(database.get()));
  const KvGePoint3d world = f.ucsToWorld(KvGePoint3d(1, 2, 3));
  EXPECT_TRUE(world.isEqualTo(KvGePoint3d(8, 1, 3)));
  EXPECT_TRUE(f.worldToUcs(world).isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_EQ(f.dynamicClass(), KvDbUnitsFormatter::staticClass());
  EXPECT_NE(KvDbUnitsFormatter::staticClass(), nullptr);
}

// The formatter's class and the editor's selection tracker come with the core; the formatter
// answers a query for its own class with itself.
TEST_F(UnitsFormatter, ClassesComeWithTheCore) {
  const struct {
    const char* name;
    KvRxClass* own;
    KvRxClass* parent;
  } cases[] = {
      {"KvDbUnitsFormatter", KvDbUnitsFormatter::staticClass(), KvUnitsFormatter::staticClass()},
      {"KvEdSSetTracker", KvEdSSetTracker::staticClass(), KvSSetTracker::staticClass()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.own, nullptr);
    EXPECT_EQ(str(c.own->className()), c.name);
    EXPECT_EQ(c.own->parentClass(), c.parent);
  }
  KvDbUnitsFormatter& f = database->unitsFormatter();
  EXPECT_EQ(KvDbUnitsFormatter::query(&f).get(), &f);
}

TEST_F(UnitsFormatter, ParsedColoursAndAnglesComeThroughTheFormatter) {
  const KvDbUnitsFormatter& f = database->unitsFormatter();
  const std::shared_ptr<KvCmColor> first = f.parseColorShared(KvString(u"RGB:1,2,3"));
  const std::shared_ptr<KvCmColor> second = f.parseColorShared(KvString(u"RGB:1,2,3"));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(first->packedColor(), rgb(1, 2, 3).packedColor());
  EXPECT_EQ(f.parseColorShared(KvString(u"green"))->packedColor(), index(3).packedColor());
  EXPECT_EQ(errorRaisedBy([&] { f.parseColorShared(KvString(u"10,20")); }), eInvalidInput);

  EXPECT_NEAR(f.parseAngle(KvString(u"90")), std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(f.parseAngle(KvString(u"-90")), 3 * std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(errorRaisedBy([&] { f.parseAngle(KvString(u"north-ish")); }), eInvalidInput);
}

TEST_F(UnitsFormatter, EachDatabaseHasOneFormatterBoundToItself) {
  KvDbUnitsFormatter& f = database->unitsFormatter();
  EXPECT_EQ(&f, &database->unitsFormatter());
  EXPECT_EQ(&f, &kvdbUnitsFormatterOf(database.get()));
  EXPECT_EQ(static_cast<KvDbUnitsFormatterImpl&>(f).database(), database.get());

  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  EXPECT_NE(&other->unitsFormatter(), &f);
  database->assignLUNITS(4);
  other->assignLUNITS(2);
  other->assignLUPREC(2);
  EXPECT_EQ(str(f.lengthText(30)), "2'-6\"");
  EXPECT_EQ(str(other->unitsFormatter().lengthText(30)), "30.00");
}

TEST_F(UnitsFormatter, SystemVariableTexts) {
  auto text = [&](int32_t code, auto set) {
    KvResBufPtr r = KvResBuf::create(code);
    set(*r);
    return str(kvdbFormatSysVarValue(database.get(), *r));
  };
  EXPECT_EQ(text(290, [](KvResBuf& r) { r.storeBool(true); }), "ON");
  EXPECT_EQ(text(290, [](KvResBuf& r) { r.storeBool(false); }), "OFF");
  EXPECT_EQ(text(5003, [](KvResBuf& r) { r.storeInt16(-1); }), "-1");
  EXPECT_EQ(text(5010, [](KvResBuf& r) { r.storeInt32(123456); }), "123456");
  EXPECT_EQ(text(160, [](KvResBuf& r) { r.storeInt64(-9000000000LL); }), "-9000000000");
  EXPECT_EQ(text(5005, [](KvResBuf& r) { r.storeString(KvString(u"abc")); }), "abc");
  EXPECT_EQ(text(5006, [](KvResBuf&) {}), "");
  EXPECT_EQ(text(5011, [](KvResBuf& r) { r.storeColor(rgb(1, 2, 3)); }), "RGB:1,2,3");
  EXPECT_EQ(text(280, [](KvResBuf& r) { r.storeInt8(12); }), "12");

  // Reals, points and angles: a plain real keeps four decimal places whatever the drawing says;
  // points take the drawing's units without zero suppression; an angle is measured from ANGBASE,
  // an orientation is not.
  database->assignLUNITS(2);
  database->assignLUPREC(2);
  database->assignDIMZIN(8);
  database->assignAUNITS(0);
  database->assignAUPREC(1);
  database->assignANGBASE(std::numbers::pi / 4);
  EXPECT_EQ(text(5001, [](KvResBuf& r) { r.storeDouble(1.5); }), "1.5000");
  EXPECT_EQ(text(5002, [](KvResBuf& r) { r.storePoint3d(KvGePoint3d(1.5, 2, 9)); }), "1.50,2.00");
  EXPECT_EQ(text(5009, [](KvResBuf& r) { r.storePoint3d(KvGePoint3d(1.5, 2, 3)); }),
            "1.50,2.00,3.00");
  EXPECT_EQ(text(5004, [](KvResBuf& r) { r.storeDouble(std::numbers::pi / 2); }), "45.0");
  EXPECT_EQ(text(5008, [](KvResBuf& r) { r.storeDouble(std::numbers::pi / 2); }), "90.0");
}

}  // namespace

}  // namespace kvdbunitsformattertest
