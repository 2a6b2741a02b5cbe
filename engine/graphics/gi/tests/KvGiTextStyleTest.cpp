#include "KvGiTextStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvResult.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvgitextstyletest {

namespace {

constexpr double kPi = std::numbers::pi;

class FakeFont : public KvFont {
 public:
  explicit FakeFont(bool shx) : shx_(shx) {}
  bool isShxFont() const override { return shx_; }

 private:
  bool shx_;
};

class FakeFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase*) override {
    ++loads;
    if (fail) throw KvError(eFileNotFound);
    style.assignFont(loadedFont);
    style.assignBigFont(bigFont);
    style.assignFontPath(KvString(u"/fonts/") + style.fontFileName());
  }
  KvString styleFontPath(const KvGiTextStyle& style, KvDbDatabase*) override {
    ++lookups;
    return KvString(u"/found/") + style.fontFileName();
  }
  KvSmartPtr<KvFont> defaultFont() override { return fallback; }

  KvSmartPtr<KvFont> fallback = KvRxObjectImpl<FakeFont>::createObject(true);
  KvSmartPtr<KvFont> loadedFont = KvRxObjectImpl<FakeFont>::createObject(false);
  KvSmartPtr<KvFont> bigFont = KvRxObjectImpl<FakeFont>::createObject(true);
  int loads = 0;
  int lookups = 0;
  bool fail = false;
};

// A running runtime, with font services registered under their service name when asked.
class KvGiTextStyleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override {
    if (registered_) kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
    kvrxStopRuntime();
  }
  FakeFontServices& registerServices() {
    services_ = KvRxObjectImpl<FakeFontServices>::createObject();
    kvrxRootDictionary()->store(kvrxFontServicesName(), services_.get());
    registered_ = true;
    return static_cast<FakeFontServices&>(*services_);
  }

  KvFakeSystemServices system_;
  KvSmartPtr<KvFontServices> services_;
  bool registered_ = false;
};

void expectSameStyle(const KvGiTextStyle& a, const KvGiTextStyle& b) {
  EXPECT_EQ(a.fontDescriptor(), b.fontDescriptor());
  EXPECT_EQ(a.fontFileName(), b.fontFileName());
  EXPECT_EQ(a.typefaceName(), b.typefaceName());
  EXPECT_EQ(a.font(), b.font());
  EXPECT_EQ(a.bigFont(), b.bigFont());
  EXPECT_EQ(a.fontPath(), b.fontPath());
  EXPECT_EQ(a.bigFontPath(), b.bigFontPath());
  EXPECT_EQ(a.bigFontFileName(), b.bigFontFileName());
  EXPECT_EQ(a.textHeight(), b.textHeight());
  EXPECT_EQ(a.widthFactor(), b.widthFactor());
  EXPECT_EQ(a.slantAngle(), b.slantAngle());
  EXPECT_EQ(a.trackingFactor(), b.trackingFactor());
  EXPECT_EQ(a.styleFlags(), b.styleFlags());
  EXPECT_EQ(a.codePage, b.codePage);
  EXPECT_EQ(a.styleName, b.styleName);
}

TEST_F(KvGiTextStyleTest, NewStyleHasTheDefaultsAndTheServicesDefaultFont) {
  {
    KvGiTextStyle bare;
    EXPECT_EQ(bare.font(), nullptr) << "no font services: no font, no error";
    EXPECT_EQ(bare.textHeight(), 0.2);
    EXPECT_EQ(bare.widthFactor(), 1.0);
    EXPECT_EQ(bare.slantAngle(), 0.0);
    EXPECT_EQ(bare.trackingFactor(), 1.0);
    EXPECT_EQ(bare.styleFlags(), 0);
    EXPECT_EQ(bare.fontDescriptor(), 0u);
    EXPECT_EQ(bare.codePage, 0);
    EXPECT_TRUE(bare.fontFileName().isEmpty());
    EXPECT_TRUE(bare.typefaceName().isEmpty());
    EXPECT_TRUE(bare.styleName.isEmpty());
    EXPECT_EQ(bare.bigFont(), nullptr);
  }
  FakeFontServices& services = registerServices();
  KvGiTextStyle style;
  EXPECT_EQ(style.font(), services.fallback);
  EXPECT_EQ(services.fallback->referenceCount(), 2);
}

TEST_F(KvGiTextStyleTest, ServicesOfAnotherClassAreRefused) {
  KvSmartPtr<KvRxDictionary> impostor = KvRxDictionary::createInstance();
  kvrxRootDictionary()->store(kvrxFontServicesName(), impostor.get());
  registered_ = true;
  EXPECT_EQ(errorRaisedBy([] { KvGiTextStyle style; }), eNotThatKindOfClass);
}

TEST_F(KvGiTextStyleTest, WidthSlantAndTrackingAreCorrectedNotRefused) {
  struct Case {
    double given, width, slant, tracking;
  } const cases[] = {
      {0.5, 0.5, 0.5, 0.75},
      {0.0, 1.0, 0.0, 0.75},
      {-2.0, 1.0, 0.0, 0.75},  // 2pi - 2 is a steep back slant
      {-0.1, 1.0, 2 * kPi - 0.1, 0.75},
      {kPi / 2, kPi / 2, 0.0, kPi / 2},
      {7 * kPi / 6 + 2 * kPi, 7 * kPi / 6 + 2 * kPi, 0.0, 4.0},
      {1.4835298641951802, 1.4835298641951802, 1.4835298641951802, 1.4835298641951802},
      {4.799655442984406, 4.799655442984406, 4.799655442984406, 4.0},
      {5.0, 5.0, 5.0, 4.0},
  };
  for (const Case& c : cases) {
    KvGiTextStyle style;
    style.assignWidthFactor(c.given);
    style.assignSlantAngle(c.given);
    style.assignTracking(c.given);
    style.assignTextHeight(-c.given);
    EXPECT_EQ(style.widthFactor(), c.width) << c.given;
    EXPECT_NEAR(style.slantAngle(), c.slant, 1e-12) << c.given;
    EXPECT_EQ(style.trackingFactor(), c.tracking) << c.given;
    EXPECT_EQ(style.textHeight(), -c.given) << "the height is stored unchecked";
  }
}

TEST_F(KvGiTextStyleTest, EachFlagSetterChangesItsOwnBitOnly) {
  using Setter = void (KvGiTextStyle::*)(bool);
  struct Case {
    Setter set;
    uint16_t bit;
  } const cases[] = {
      {&KvGiTextStyle::assignMirroredX, 0x0080},     {&KvGiTextStyle::assignMirroredY, 0x0002},
      {&KvGiTextStyle::assignVertical, 0x0004},      {&KvGiTextStyle::assignUnderline, 0x0008},
      {&KvGiTextStyle::assignOverline, 0x0010},      {&KvGiTextStyle::assignStrikeThrough, 0x0200},
      {&KvGiTextStyle::assignFontsLoaded, 0x0040},   {&KvGiTextStyle::assignShxFontFlag, 0x0020},
      {&KvGiTextStyle::assignShapeResolved, 0x0100},
  };
  for (const Case& c : cases) {
    KvGiTextStyle style;
    (style.*c.set)(true);
    EXPECT_EQ(style.styleFlags(), c.bit);
    style.assignShapeFile(true);
    (style.*c.set)(false);
    EXPECT_EQ(style.styleFlags(), 0x0001) << std::hex << c.bit;
    for (const Case& other : cases)
      (style.*other.set)(true);
    (style.*c.set)(false);
    EXPECT_EQ(style.styleFlags(), uint16_t(0x03FF & ~c.bit)) << std::hex << c.bit;
  }
}

TEST_F(KvGiTextStyleTest, FontFileAndTypefaceReplaceEachOther) {
  KvGiTextStyle style;
  style.assignFontsLoaded(true);
  style.assignFontFile(u"txt.shx");
  style.assignBigFontFile(u"bigfont.shx");
  EXPECT_EQ(style.styleFlags(), KvGiTextStyle::kShxFont);

  style.assignFontsLoaded(true);
  style.assignTypeface(u"Arial", true, false, 0, 34);
  EXPECT_TRUE(style.fontFileName().isEmpty());
  EXPECT_TRUE(style.bigFontFileName().isEmpty());
  EXPECT_EQ(style.styleFlags(), 0) << "SHX and loaded bits cleared";
  EXPECT_EQ(style.fontDescriptor(), KvGiTextStyle::kBoldBit | 34u);
  KvString face;
  bool bold = false, italic = true;
  int charset = -1, pitch = -1;
  style.typefaceData(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, KvString(u"Arial"));
  EXPECT_TRUE(bold);
  EXPECT_FALSE(italic);
  EXPECT_EQ(charset, 0);
  EXPECT_EQ(pitch, 34);

  style.assignTypeface(u"Courier", false, true, 0x1A2, -1);  // only the low bytes count
  style.typefaceData(face, bold, italic, charset, pitch);
  EXPECT_EQ(style.fontDescriptor(), KvGiTextStyle::kItalicBit | 0xA2FFu);
  EXPECT_FALSE(bold);
  EXPECT_TRUE(italic);
  EXPECT_EQ(charset, 0xA2);
  EXPECT_EQ(pitch, 0xFF);

  style.assignFontFile(u"romans.shx");
  EXPECT_TRUE(style.typefaceName().isEmpty());
  EXPECT_EQ(style.fontDescriptor(), 0u);
  EXPECT_EQ(style.styleFlags(), KvGiTextStyle::kShxFont);
}

TEST_F(KvGiTextStyleTest, ConfigureSetsEverythingButStrikeThroughAndShapeBits) {
  KvGiTextStyle style;
  style.assignTypeface(u"Arial", true, true, 1, 2);
  style.assignStrikeThrough(true);
  style.assignShapeFile(true);
  style.assignShapeResolved(true);
  style.assignFontsLoaded(true);
  style.configure(u"simplex.shx", u"big.shx", 2.5, 0, -0.1, 0, true, false, true, false, true);
  EXPECT_EQ(style.fontFileName(), KvString(u"simplex.shx"));
  EXPECT_EQ(style.bigFontFileName(), KvString(u"big.shx"));
  EXPECT_TRUE(style.typefaceName().isEmpty());
  EXPECT_EQ(style.fontDescriptor(), 0u);
  EXPECT_EQ(style.textHeight(), 2.5);
  EXPECT_EQ(style.widthFactor(), 1.0);
  EXPECT_NEAR(style.slantAngle(), 2 * kPi - 0.1, 1e-12);
  EXPECT_EQ(style.trackingFactor(), 0.75);
  EXPECT_EQ(style.styleFlags(), KvGiTextStyle::kShapeFile | KvGiTextStyle::kShapeResolved |
                                    KvGiTextStyle::kStrikeThrough | KvGiTextStyle::kShxFont |
                                    KvGiTextStyle::kBackwards | KvGiTextStyle::kVertical |
                                    KvGiTextStyle::kUnderlined);
}

TEST_F(KvGiTextStyleTest, LoadsOnceUntilAFontIsNamedAgain) {
  FakeFontServices& services = registerServices();
  KvGiTextStyle style;
  style.assignFontFile(u"arial.ttf");
  style.loadFonts(nullptr);
  EXPECT_EQ(services.loads, 1);
  EXPECT_EQ(style.font(), services.loadedFont);
  EXPECT_EQ(style.bigFont(), services.bigFont);
  EXPECT_EQ(style.fontPath(), KvString(u"/fonts/arial.ttf"));
  EXPECT_TRUE(style.fontsLoaded());
  EXPECT_FALSE(style.isShxFont()) << "the loaded TrueType font decides, not the file name";

  style.loadFonts(nullptr);
  EXPECT_EQ(style.locateFontFile(nullptr), KvString(u"/fonts/arial.ttf"));
  EXPECT_EQ(services.loads, 1);
  EXPECT_EQ(services.lookups, 0);

  style.assignBigFontFile(u"big.shx");
  EXPECT_FALSE(style.fontsLoaded());
  EXPECT_EQ(style.locateFontFile(nullptr), KvString(u"/found/arial.ttf"));
  EXPECT_EQ(style.fontPath(), KvString(u"/found/arial.ttf"));
  EXPECT_FALSE(style.fontsLoaded()) << "locating a file loads nothing";
  style.loadFonts(nullptr);
  EXPECT_EQ(services.loads, 2);
}

TEST_F(KvGiTextStyleTest, FailedLoadLeavesTheStyleUnloaded) {
  KvGiTextStyle style;
  EXPECT_EQ(errorRaisedBy([&] { style.loadFonts(nullptr); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([&] { style.locateFontFile(nullptr); }), eNotInitializedYet);
  EXPECT_FALSE(style.fontsLoaded());

  FakeFontServices& services = registerServices();
  services.fail = true;
  EXPECT_EQ(errorRaisedBy([&] { style.loadFonts(nullptr); }), eFileNotFound);
  EXPECT_FALSE(style.fontsLoaded());
  services.fail = false;
  style.loadFonts(nullptr);
  EXPECT_EQ(services.loads, 2) << "a failed load is tried again";
  EXPECT_TRUE(style.fontsLoaded());
}

TEST_F(KvGiTextStyleTest, CopiesCarryEveryMemberAndShareTheFonts) {
  FakeFontServices& services = registerServices();
  KvGiTextStyle style;
  style.configure(u"txt.shx", u"big.shx", 3, 0.8, 0.2, 1.5, true, true, false, true, false);
  style.loadFonts(nullptr);
  style.assignStrikeThrough(true);
  style.codePage = 30;
  style.styleName = u"Notes";
  const int32_t fontRefs = services.loadedFont->referenceCount();
  const int32_t bigRefs = services.bigFont->referenceCount();
  {
    KvGiTextStyle copy(style);
    expectSameStyle(copy, style);
    EXPECT_EQ(services.loadedFont->referenceCount(), fontRefs + 1);
    EXPECT_EQ(services.bigFont->referenceCount(), bigRefs + 1);

    KvGiTextStyle assigned;
    EXPECT_EQ(assigned.font(), services.fallback);
    const int32_t fallbackRefs = services.fallback->referenceCount();
    assigned = style;
    expectSameStyle(assigned, style);
    EXPECT_EQ(services.fallback->referenceCount(), fallbackRefs - 1);
    EXPECT_EQ(services.loadedFont->referenceCount(), fontRefs + 2);

    KvGiTextStyle& self = assigned;
    assigned = self;
    EXPECT_EQ(services.loadedFont->referenceCount(), fontRefs + 2);
    expectSameStyle(assigned, style);

    // The copy owns its strings: changing it leaves the original.
    copy.styleName = u"Other";
    copy.assignFontFile(u"other.shx");
    EXPECT_EQ(style.styleName, KvString(u"Notes"));
    EXPECT_EQ(style.fontFileName(), KvString(u"txt.shx"));
  }
  EXPECT_EQ(services.loadedFont->referenceCount(), fontRefs);
  EXPECT_EQ(services.bigFont->referenceCount(), bigRefs);
}

}  // namespace

}  // namespace kvgitextstyletest
