#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbSetPlotSettingsPE.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbplotsettingsvalidatortest {

namespace {

constexpr double kInch = 25.4;

class PlotSettingsValidator : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    if (HasFatalFailure()) return;
    validator =
        KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
  }
  void TearDown() override {
    validator = nullptr;
    KvDbLayoutTest::TearDown();
  }
  KvDbLayoutPtr model() { return openLayout(layoutNamed(u"Model"), KvDb::openForWriting); }

  KvDbPlotSettingsValidatorPtr validator;
};

TEST_F(PlotSettingsValidator, WithoutAProviderTheOnlyDeviceIsNoneWithItsLetterPaper) {
  validator->refreshLists(nullptr);
  KvArray<KvString> devices;
  validator->deviceNames(devices);
  ASSERT_EQ(devices.length(), 1);
  EXPECT_EQ(devices[0], KvString(u"None"));

  const KvDbLayoutPtr layout = model();
  EXPECT_EQ(validator->changeDevice(layout.get(), KvString(u"none_device"), KvString()),
            eInvalidInput);
  ASSERT_EQ(validator->changeDevice(layout.get(), KvString(u"NONE"), KvString()), eOk);
  const KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  EXPECT_EQ(p->deviceName, KvString(kvdbNoneDeviceName));
  EXPECT_EQ(p->mediaName, KvString(u"Letter_(8.50_x_11.00_Inches)"));
  EXPECT_DOUBLE_EQ(p->paperWidth, 8.5 * kInch);
  EXPECT_DOUBLE_EQ(p->paperHeight, 11 * kInch);
  EXPECT_DOUBLE_EQ(p->leftMargin, 0.25 * kInch);
  EXPECT_DOUBLE_EQ(p->bottomMargin, 0.25 * kInch);
  EXPECT_DOUBLE_EQ(p->rightMargin, 0.2500002 * kInch);
  EXPECT_DOUBLE_EQ(p->topMargin, 0.2500002 * kInch);

  KvArray<KvString> media;
  ASSERT_EQ(validator->mediaNames(layout.get(), media), eOk);
  ASSERT_EQ(media.length(), 46);
  EXPECT_EQ(media[20], KvString(u"ISO_A4_(210.00_x_297.00_MM)"));
  EXPECT_EQ(media[45], KvString(u"Sun_Standard_(900.00_x_1152.00_Pixels)"));
  EXPECT_EQ(validator->localMediaNameAt(layout.get(), 21),
            KvString(u"ISO A4 (297.00 x 210.00 MM)"));
  EXPECT_EQ(validator->localMediaName(layout.get(), KvString(u"legal_(8.50_x_14.0_inches)")),
            KvString(u"Legal (8.50 x 14.0 Inches)"));
  EXPECT_EQ(validator->localMediaNameAt(layout.get(), 46), KvString());
}

TEST_F(PlotSettingsValidator, StandardScalesAreFoundFromTheLastTypeDown) {
  const struct {
    double scale;
    KvResult result;
    int16_t type;
    double numerator, denominator;
  } kCases[] = {
      {0.125, eOk, 34, 1, 8},   {1.0, eOk, 16, 1, 1},       {0.5, eOk, 17, 1, 2},
      {0.0625, eOk, 22, 1, 16}, {1000.0, eOk, 33, 1000, 1}, {0.126, eInvalidInput, 0, 0, 0},
  };
  const KvDbLayoutPtr layout = model();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scale);
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->standardScaleType = 5;
    p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
    // The recompute that follows may fail without a plotted view; the scale is stored first.
    validator->changeStandardScale(layout.get(), c.scale);
    if (c.result != eOk) {
      EXPECT_EQ(p->standardScaleType, 5);
      EXPECT_FALSE(p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed));
      continue;
    }
    EXPECT_EQ(p->standardScaleType, c.type);
    EXPECT_TRUE(p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed));
    EXPECT_EQ(p->customScaleNumerator, c.numerator);
    EXPECT_EQ(p->customScaleDenominator, c.denominator);
  }
  EXPECT_EQ(validator->changeStandardScaleType(layout.get(), 35), eInvalidInput);
  EXPECT_EQ(validator->changeStandardScaleType(layout.get(), -1), eInvalidInput);
}

TEST_F(PlotSettingsValidator, RefusedValuesLeaveTheSettingsAsTheyWere) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->customScaleNumerator = 3;
  p->customScaleDenominator = 7;
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  EXPECT_EQ(validator->changeCustomScale(layout.get(), 0, 2), eInvalidInput);
  EXPECT_EQ(validator->changeCustomScale(layout.get(), 1, -2), eInvalidInput);
  EXPECT_EQ(p->customScaleNumerator, 3);
  EXPECT_EQ(p->customScaleDenominator, 7);
  EXPECT_TRUE(p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed));

  p->plotWindowMin = KvGePoint2d();
  p->plotWindowMax = KvGePoint2d();
  p->plotType = 0;
  EXPECT_EQ(validator->changePlotType(layout.get(), KvDbPlotSettings::kWindow), eInvalidInput);
  EXPECT_EQ(validator->changePlotType(layout.get(), KvDbPlotSettings::kLayout), eInvalidInput);
  EXPECT_EQ(validator->changePlotRotation(layout.get(), 4), eInvalidInput);
  EXPECT_EQ(p->plotType, 0);
  const KvDbLayoutPtr paper = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  EXPECT_EQ(validator->changePlotType(paper.get(), KvDbPlotSettings::kLimits), eInvalidInput);

  // Without a provider there are no plot style tables: only the empty name is taken.
  p->styleSheetName = KvString(u"old.ctb");
  EXPECT_EQ(validator->changeStyleSheet(layout.get(), KvString(u"monochrome.ctb")), eInvalidInput);
  EXPECT_EQ(p->styleSheetName, KvString(u"old.ctb"));
  EXPECT_EQ(validator->changeStyleSheet(layout.get(), KvString()), eOk);
  EXPECT_TRUE(p->styleSheetName.isEmpty());
  EXPECT_EQ(validator->changeDevice(nullptr, KvString(u"None"), KvString()), eInvalidInput);
}

TEST_F(PlotSettingsValidator, TheClosestMediumComesStraightOrTurned) {
  const struct {
    double width, height;
    int16_t units;
    const KvChar* medium;
    int16_t rotation;
  } kCases[] = {
      {297, 210, 1, u"ISO_A4_(297.00_x_210.00_MM)", 0},
      {210, 297, 1, u"ISO_A4_(210.00_x_297.00_MM)", 0},
      {8.5, 11, 0, u"ANSI_A_(8.50_x_11.00_Inches)", 0},
      {1024, 768, 2, u"XGA_(768.00_x_1024.00_Pixels)", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.medium).toAnsi());
    const KvDbLayoutPtr layout = model();
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->plotRotation = 0;
    validator->pickClosestMedia(layout.get(), c.width, c.height, c.units, false);
    EXPECT_EQ(p->mediaName, KvString(c.medium));
    EXPECT_EQ(p->requestedMediaName, KvString(c.medium));
    EXPECT_EQ(p->plotRotation, c.rotation);
  }
  EXPECT_EQ(validator->pickClosestMedia(model().get(), 1, 1, 3, false), eInvalidInput);
  // Measured by the printable area, A4's 195 x 257 fits exactly; by the whole sheet, B5 is closer.
  for (const bool printable : {true, false}) {
    const KvDbLayoutPtr layout = model();
    validator->pickClosestMedia(layout.get(), 195, 257, 1, printable);
    EXPECT_EQ(KvDbPlotSettingsImpl::of(layout.get())->mediaName,
              KvString(printable ? u"ISO_A4_(210.00_x_297.00_MM)" : u"ISO_B5_(182.00_x_237.00_MM)"));
  }
}

// Every entry of the built-in paper list, in its order and with its own units and margins, as
// choosing it stores them in millimetres (or pixels).
TEST_F(PlotSettingsValidator, TheNoneDeviceOffersItsPapersInOrderWithTheirSizesAndMargins) {
  const struct {
    const char16_t* name;
    double width, height;
    int16_t units;
    double left, bottom, right, top;
  } kMedia[] = {
      {u"Letter_(8.50_x_11.00_Inches)", 8.5, 11, 0, 0.25, 0.25, 0.2500002, 0.2500002},
      {u"Legal_(8.50_x_14.0_Inches)", 8.5, 14, 0, 0.25, 0.25, 0.2500002, 0.2500002},
      {u"ANSI_A_(8.50_x_11.00_Inches)", 8.5, 11, 0, 0.25, 0.75, 0.2500002, 0.7499995},
      {u"ANSI_A_(11.00_x_8.50_Inches)", 11, 8.5, 0, 0.25, 0.75, 0.2500002, 0.7500001},
      {u"ANSI_B_(11.00_x_17.00_Inches)", 11, 17, 0, 0.25, 0.75, 0.2500002, 0.7499995},
      {u"ANSI_B_(17.00_x_11.00_Inches)", 17, 11, 0, 0.25, 0.75, 0.2500002, 0.7499995},
      {u"ANSI_C_(17.00_x_22.00_Inches)", 17, 22, 0, 0.25, 0.75, 0.2500002, 0.7499995},
      {u"ANSI_C_(22.00_x_17.00_Inches)", 22, 17, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ANSI_D_(22.00_x_34.00_Inches)", 22, 34, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ANSI_D_(34.00_x_22.00_Inches)", 34, 22, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ANSI_E_(34.00_x_44.00_Inches)", 34, 44, 0, 0.25, 0.75, 0.249999, 0.7500019},
      {u"ANSI_E_(44.00_x_34.00_Inches)", 44, 34, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ARCH_C_(18.00_x_24.00_Inches)", 18, 24, 0, 0.25, 0.75, 0.2500002, 0.7499995},
      {u"ARCH_C_(24.00_x_18.00_Inches)", 24, 18, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ARCH_D_(24.00_x_36.00_Inches)", 24, 36, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ARCH_D_(36.00_x_24.00_Inches)", 36, 24, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ARCH_E_(36.00_x_48.00_Inches)", 36, 48, 0, 0.25, 0.75, 0.249999, 0.7500019},
      {u"ARCH_E_(48.00_x_36.00_Inches)", 48, 36, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ARCH_E1_(30.00_x_42.00_Inches)", 30, 42, 0, 0.25, 0.75, 0.249999, 0.7500019},
      {u"ARCH_E1_(42.00_x_30.00_Inches)", 42, 30, 0, 0.25, 0.75, 0.249999, 0.7499995},
      {u"ISO_A4_(210.00_x_297.00_MM)", 210, 297, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A4_(297.00_x_210.00_MM)", 297, 210, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A3_(297.00_x_420.00_MM)", 297, 420, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A3_(420.00_x_297.00_MM)", 420, 297, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A2_(420.00_x_594.00_MM)", 420, 594, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A2_(594.00_x_420.00_MM)", 594, 420, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A1_(594.00_x_841.00_MM)", 594, 841, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A1_(841.00_x_594.00_MM)", 841, 594, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A0_(841.00_x_1189.00_MM)", 841, 1189, 1, 7.5, 20, 7.5, 20},
      {u"ISO_A0_(1189.00_x_841.00_MM)", 1189, 841, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B5_(182.00_x_237.00_MM)", 182, 237, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B5_(237.00_x_182.00_MM)", 237, 182, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B4_(250.00_x_354.00_MM)", 250, 354, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B4_(354.00_x_250.00_MM)", 354, 250, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B2_(500.00_x_707.00_MM)", 500, 707, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B2_(707.00_x_500.00_MM)", 707, 500, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B1_(707.00_x_1000.00_MM)", 707, 1000, 1, 7.5, 20, 7.5, 20},
      {u"ISO_B1_(1000.00_x_707.00_MM)", 1000, 707, 1, 7.5, 20, 7.5, 20},
      {u"ISO_C5_(229.00_x_162.00_MM)", 229, 162, 1, 7.5, 20, 7.5, 20},
      {u"700mm_(700.00_x_1000.00_MM)", 700, 1000, 1, 7.5, 20, 7.5, 20},
      {u"VGA_(480.00_x_640.00_Pixels)", 480, 640, 2, 0, 0, 0, 0},
      {u"XGA_(768.00_x_1024.00_Pixels)", 768, 1024, 2, 0, 0, 0, 0},
      {u"Super_VGA_(600.00_x_800.00_Pixels)", 600, 800, 2, 0, 0, 0, 0},
      {u"XGA_Hi-Res_(1200.00_x_1600.00_Pixels)", 1200, 1600, 2, 0, 0, 0, 0},
      {u"Sun_Hi-Res_(1280.00_x_1600.00_Pixels)", 1280, 1600, 2, 0, 0, 0, 0},
      {u"Sun_Standard_(900.00_x_1152.00_Pixels)", 900, 1152, 2, 0, 0, 0, 0}};
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  ASSERT_EQ(validator->changeDevice(layout.get(), KvString(u"None"), KvString()), eOk);
  KvArray<KvString> names;
  ASSERT_EQ(validator->mediaNames(layout.get(), names), eOk);
  ASSERT_EQ(names.length(), int32_t(std::size(kMedia)));
  for (int32_t i = 0; i < names.length(); ++i) {
    const auto& m = kMedia[i];
    SCOPED_TRACE(KvString(m.name).toAnsi());
    EXPECT_EQ(names[i], KvString(m.name));
    std::u16string local(m.name);
    std::replace(local.begin(), local.end(), u'_', u' ');
    EXPECT_EQ(validator->localMediaNameAt(layout.get(), i), KvString(local.c_str()));
    // The recompute that follows needs a plotted view; the paper is stored before it.
    validator->changeMedia(layout.get(), KvString(m.name));
    const double f = m.units == 0 ? kInch : 1.0;
    EXPECT_EQ(p->mediaName, KvString(m.name));
    EXPECT_DOUBLE_EQ(p->paperWidth, m.width * f);
    EXPECT_DOUBLE_EQ(p->paperHeight, m.height * f);
    EXPECT_DOUBLE_EQ(p->leftMargin, m.left * f);
    EXPECT_DOUBLE_EQ(p->bottomMargin, m.bottom * f);
    EXPECT_DOUBLE_EQ(p->rightMargin, m.right * f);
    EXPECT_DOUBLE_EQ(p->topMargin, m.top * f);
    // Without a database the paper's own units would be taken; with one, only pixels switch.
    EXPECT_EQ(p->paperUnits == 2, m.units == 2);
  }
}

TEST_F(PlotSettingsValidator, EachStandardScaleTypeStoresItsRowOfTheTable) {
  const struct {
    int16_t type;
    double numerator, denominator, factor;
  } kScales[] = {
      {0, 1, 1, 1.0},
      {1, 1, 1536, 0.0006510416666667},
      {2, 1, 768, 0.0013020833333333},
      {3, 1, 384, 0.0026041666666667},
      {4, 1, 192, 0.0052083333333333},
      {5, 1, 128, 0.0078125},
      {6, 1, 96, 0.0104166666666667},
      {7, 1, 64, 0.015625},
      {8, 1, 48, 0.0208333333333333},
      {9, 1, 32, 0.03125},
      {10, 1, 24, 0.0416666666666667},
      {11, 1, 16, 0.0625},
      {12, 1, 12, 0.0833333333333333},
      {13, 1, 4, 0.25},
      {14, 1, 2, 0.5},
      {15, 1, 1, 1.0},
      {16, 1, 1, 1.0},
      {17, 1, 2, 0.5},
      {18, 1, 4, 0.25},
      {19, 1, 5, 0.2},
      {20, 1, 8, 0.125},
      {21, 1, 10, 0.1},
      {22, 1, 16, 0.0625},
      {23, 1, 20, 0.05},
      {24, 1, 30, 0.03333333333333},
      {25, 1, 40, 0.025},
      {26, 1, 50, 0.02},
      {27, 1, 100, 0.01},
      {28, 2, 1, 2.0},
      {29, 4, 1, 4.0},
      {30, 8, 1, 8.0},
      {31, 10, 1, 10.0},
      {32, 100, 1, 100.0},
      {33, 1000, 1, 1000.0},
      {34, 1, 8, 0.125}};
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  for (const auto& s : kScales) {
    SCOPED_TRACE(s.type);
    p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
    p->standardScale = p->customScaleNumerator = p->customScaleDenominator = -7;
    validator->changeStandardScaleType(layout.get(), s.type);
    EXPECT_EQ(p->standardScaleType, s.type);
    EXPECT_TRUE(p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed));
    // Scaled to fit is the recompute's to work out; the others are stored exactly as listed.
    if (s.type == 0) continue;
    EXPECT_EQ(p->customScaleNumerator, s.numerator);
    EXPECT_EQ(p->customScaleDenominator, s.denominator);
    EXPECT_EQ(p->standardScale, s.factor);
  }
}

TEST_F(PlotSettingsValidator, TheSimpleChangesStoreTheirValue) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  validator->changePlotOrigin(layout.get(), 12.5, -3);
  EXPECT_EQ(p->plotOrigin, KvGePoint2d(12.5, -3));
  for (const int16_t rotation : {3, 2, 1, 0}) {
    validator->changePlotRotation(layout.get(), rotation);
    EXPECT_EQ(p->plotRotation, rotation);
  }
  validator->changePlotWindow(layout.get(), 9, -1, -4, 6);
  EXPECT_EQ(p->plotWindowMin, KvGePoint2d(-4, -1));
  EXPECT_EQ(p->plotWindowMax, KvGePoint2d(9, 6));
  const struct {
    const char* name;
    std::function<void(bool)> change;
    uint16_t bit;
  } flags[] = {
      {"centred", [&](bool on) { validator->changeCenteredOnPaper(layout.get(), on); }, 0x4},
      {"standard scale",
       [&](bool on) { validator->changeStandardScaleUsed(layout.get(), on); }, 0x10},
      {"paper zoom", [&](bool on) { validator->changePaperZoomOnUpdate(layout.get(), on); },
       0x1000},
  };
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    for (const bool on : {true, false}) {
      p->layoutFlags = uint16_t(on ? 0x0222 : 0xFFFF) & uint16_t(~0x10);
      const uint16_t before = p->layoutFlags;
      f.change(on);
      EXPECT_EQ(p->layoutFlags, on ? (before | f.bit) : (before & ~f.bit));
    }
  }
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  validator->changeCustomScale(layout.get(), 3, 48);
  EXPECT_EQ(p->customScaleNumerator, 3);
  EXPECT_EQ(p->customScaleDenominator, 48);
  EXPECT_FALSE(p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed));
}

TEST_F(PlotSettingsValidator, PlottingTheLayoutDropsCentringAndAFitScale) {
  const KvDbLayoutPtr paper = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(paper.get());
  p->setFlag(KvDbPlotLayoutFlags::kCenteredOnPaper, true);
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 0;
  p->standardScale = p->customScaleNumerator = p->customScaleDenominator = 0.25;
  validator->changePlotType(paper.get(), KvDbPlotSettings::kLayout);
  EXPECT_EQ(p->plotType, KvDbPlotSettings::kLayout);
  EXPECT_FALSE(p->hasFlag(KvDbPlotLayoutFlags::kCenteredOnPaper));
  EXPECT_EQ(p->standardScale, 1.0);
  EXPECT_EQ(p->customScaleNumerator, 1.0);
  EXPECT_EQ(p->customScaleDenominator, 1.0);
  EXPECT_EQ(validator->changePlotType(paper.get(), 6), eInvalidInput);
}

TEST_F(PlotSettingsValidator, EveryChangeRefusesANullSettingsObject) {
  const std::function<KvResult()> changes[] = {
      [&] { return validator->changeMedia(nullptr, KvString(u"Letter_(8.50_x_11.00_Inches)")); },
      [&] { return validator->changePlotOrigin(nullptr, 1, 1); },
      [&] { return validator->changePaperUnits(nullptr, 1); },
      [&] { return validator->changePlotRotation(nullptr, 1); },
      [&] { return validator->changeCenteredOnPaper(nullptr, true); },
      [&] { return validator->changePlotType(nullptr, 1); },
      [&] { return validator->changePlotWindow(nullptr, 0, 0, 1, 1); },
      [&] { return validator->changePlotView(nullptr, KvString(u"Front")); },
      [&] { return validator->changeStandardScaleUsed(nullptr, true); },
      [&] { return validator->changeCustomScale(nullptr, 1, 2); },
      [&] { return validator->changeStyleSheet(nullptr, KvString()); },
      [&] { return validator->changeStandardScaleType(nullptr, 3); },
      [&] { return validator->changeStandardScale(nullptr, 1.0); },
      [&] { return validator->pickClosestMedia(nullptr, 210, 297, 1, false); },
      [&] { return validator->changePaperZoomOnUpdate(nullptr, true); },
      [&] { return validator->resetToDefaults(nullptr); },
      [&] { return validator->applyMedia(nullptr, KvString(u"Letter_(8.50_x_11.00_Inches)"), true); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(changes[i](), eInvalidInput);
  }
}

TEST_F(PlotSettingsValidator, UserMediaListThePreviousPaperSize) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->deviceName = KvString(kvdbNoneDeviceName);
  p->mediaName = KvString(u"none_user_media");
  p->paperUnits = 0;
  p->paperWidth = 8.5 * kInch;
  p->paperHeight = 11 * kInch;
  p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 0.5 * kInch;
  KvArray<KvString> media;
  ASSERT_EQ(validator->mediaNames(layout.get(), media), eOk);
  ASSERT_EQ(media.length(), 47);
  EXPECT_EQ(media[46], KvString(u"none_user_media"));
  EXPECT_EQ(validator->localMediaNameAt(layout.get(), 46),
            KvString(u"Previous paper size (8.50 x 11.00 Inches)"));
}

TEST_F(PlotSettingsValidator, ADeviceChosenWithoutAMediumTakesTheRequestedOneOrLetter) {
  const struct {
    const char16_t* requested;
    const char16_t* medium;
  } cases[] = {
      {u"iso_a3_(297.00_x_420.00_mm)", u"ISO_A3_(297.00_x_420.00_MM)"},
      {u"Tabloid", u"Letter_(8.50_x_11.00_Inches)"},
      {u"", u"Letter_(8.50_x_11.00_Inches)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.requested).toAnsi());
    const KvDbLayoutPtr layout = model();
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->mediaName = KvString(u"ISO_A4_(210.00_x_297.00_MM)");
    p->requestedMediaName = KvString(c.requested);
    validator->changeDevice(layout.get(), KvString(u"None"), KvString());
    EXPECT_EQ(p->mediaName, KvString(c.medium));
    // Not chosen explicitly: the request stays as it was.
    EXPECT_EQ(p->requestedMediaName, KvString(c.requested));
  }
}

TEST_F(PlotSettingsValidator, LeavingOrTakingTheUserPaperRebuildsThePaperList) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->deviceName = KvString(kvdbNoneDeviceName);
  p->mediaName = KvString(u"none_user_media");
  p->paperUnits = 1;
  p->paperWidth = 100;
  p->paperHeight = 50;
  p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 2;
  const auto mediaCount = [&] {
    KvArray<KvString> media;
    EXPECT_EQ(validator->mediaNames(layout.get(), media), eOk);
    return media.length();
  };
  ASSERT_EQ(mediaCount(), 47);
  validator->changeMedia(layout.get(), KvString(u"Letter_(8.50_x_11.00_Inches)"));
  EXPECT_EQ(p->mediaName, KvString(u"Letter_(8.50_x_11.00_Inches)"));
  EXPECT_EQ(mediaCount(), 46);
  // Taken again, the user paper is rebuilt from the settings' present (Letter) values.
  validator->changeMedia(layout.get(), KvString(u"none_user_media"));
  EXPECT_EQ(p->mediaName, KvString(u"none_user_media"));
  EXPECT_EQ(mediaCount(), 47);
  EXPECT_EQ(validator->localMediaNameAt(layout.get(), 46),
            KvString(u"Previous paper size (215.90 x 279.40 Millimeters)"));
  EXPECT_DOUBLE_EQ(p->paperWidth, 8.5 * kInch);
}

TEST_F(PlotSettingsValidator, OutsideADrawingThePaperUnitsAreThoseOfThePaper) {
  const struct {
    const char16_t* medium;
    int16_t units;
  } cases[] = {
      {u"ISO_A4_(210.00_x_297.00_MM)", 1},
      {u"Letter_(8.50_x_11.00_Inches)", 0},
      {u"VGA_(480.00_x_640.00_Pixels)", 2},
  };
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(KvDbPlotSettings::createInstance().get());
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.medium).toAnsi());
    p->paperUnits = 1 - c.units % 2;
    validator->changeDevice(settings.get(), KvString(u"None"), KvString(c.medium));
    EXPECT_EQ(p->paperUnits, c.units);
  }
}

TEST_F(PlotSettingsValidator, ResetToDefaultsKeepsFlagsAndRequestedMedia) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  validator->changeDevice(layout.get(), KvString(u"None"),
                          KvString(u"ISO_A3_(297.00_x_420.00_MM)"));
  const uint16_t flags = p->layoutFlags;
  ASSERT_EQ(validator->resetToDefaults(layout.get()), eOk);
  EXPECT_EQ(p->layoutFlags, flags);
  EXPECT_EQ(p->requestedMediaName, KvString(u"ISO_A3_(297.00_x_420.00_MM)"));
  EXPECT_TRUE(p->mediaName.isEmpty());
  EXPECT_EQ(p->paperWidth, 0.0);
  EXPECT_EQ(p->standardScaleType, 0);
  EXPECT_EQ(p->deviceName, KvString(kvdbNoneDeviceName));
}

// Scaled to fit on the model layout, plotting a window: the fit is the larger of the two ratios
// of area to printable paper.
TEST_F(PlotSettingsValidator, RecomputeFitsTheWindowToThePrintablePaper) {
  const struct {
    const char* name;
    int16_t units;
    double left, right;
    double x1, y1, x2, y2;
    double denominator;
  } kCases[] = {
      {"millimetres", 1, 0, 0, 0, 0, 400, 100, 2.0},
      {"inches", 0, 0, 0, 0, 0, 400, 100, 2.0 * kInch},
      {"swapped corners", 1, 0, 0, 400, 100, 0, 0, 2.0},
      {"margins eat the width", 1, 100, 100, 0, 0, 400, 100, 1.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbLayoutPtr layout = model();
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->paperUnits = c.units;
    p->paperWidth = 200;
    p->paperHeight = 100;
    p->leftMargin = c.left;
    p->rightMargin = c.right;
    p->topMargin = p->bottomMargin = 0;
    p->plotRotation = 0;
    ASSERT_EQ(validator->changePlotWindow(layout.get(), c.x1, c.y1, c.x2, c.y2), eOk);
    ASSERT_EQ(validator->changePlotType(layout.get(), KvDbPlotSettings::kWindow), eOk);
    ASSERT_EQ(validator->changeStandardScaleType(layout.get(), 0), eOk);
    EXPECT_EQ(p->plotWindowMin, KvGePoint2d(0, 0));
    EXPECT_EQ(p->plotWindowMax, KvGePoint2d(400, 100));
    EXPECT_DOUBLE_EQ(p->customScaleNumerator, 1.0);
    EXPECT_DOUBLE_EQ(p->customScaleDenominator, c.denominator);
    EXPECT_DOUBLE_EQ(p->standardScale, 1.0 / c.denominator);
    EXPECT_TRUE(p->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed));
  }
}

TEST_F(PlotSettingsValidator, CentredPlotsTurnTheOriginWithThePaper) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->paperUnits = 1;
  p->paperWidth = 200;
  p->paperHeight = 100;
  p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 0;
  ASSERT_EQ(validator->changePlotWindow(layout.get(), 0, 0, 50, 20), eOk);
  ASSERT_EQ(validator->changePlotType(layout.get(), KvDbPlotSettings::kWindow), eOk);
  ASSERT_EQ(validator->changeCustomScale(layout.get(), 1, 1), eOk);
  ASSERT_EQ(validator->changeCenteredOnPaper(layout.get(), true), eOk);
  // Straight: x = -(50 - 200) / 2 = 75, y = -(20 - 100) / 2 = 40.
  EXPECT_EQ(p->plotOrigin, KvGePoint2d(75, 40));
  // A quarter turn swaps the printable sides and the origin's coordinates.
  ASSERT_EQ(validator->changePlotRotation(layout.get(), 1), eOk);
  EXPECT_EQ(p->plotOrigin, KvGePoint2d(90, 25));
}

// The trusted setters store as given: no ordering, no recompute, and nothing for a null object.
TEST_F(PlotSettingsValidator, TrustedSettersStoreValuesAsGiven) {
  const KvDbLayoutPtr layout = model();
  const auto* pe = dynamic_cast<const KvDbSetPlotSettingsPE*>(
      layout->extensionFor(KvDbSetPlotSettingsPE::staticClass()));
  ASSERT_NE(pe, nullptr);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 0;
  EXPECT_EQ(pe->storePlotWindow(layout.get(), 400, 100, 0, 0), eOk);
  EXPECT_EQ(p->plotWindowMin, KvGePoint2d(400, 100));
  EXPECT_EQ(p->plotWindowMax, KvGePoint2d(0, 0));
  EXPECT_EQ(pe->storeCustomScale(layout.get(), -1, 0), eOk);
  EXPECT_EQ(p->customScaleNumerator, -1);
  EXPECT_EQ(pe->storeStandardScaleType(layout.get(), 27), eOk);
  EXPECT_EQ(p->standardScaleType, 27);
  EXPECT_EQ(p->standardScale, 1.0);
  EXPECT_EQ(pe->storeMediaName(layout.get(), KvString(u"anything")), eOk);
  EXPECT_EQ(p->mediaName, KvString(u"anything"));
  EXPECT_EQ(pe->storeLayoutFlags(layout.get(), 0x1234), eOk);
  EXPECT_EQ(p->layoutFlags, 0x1234);
  EXPECT_EQ(pe->storePlotWindow(nullptr, 0, 0, 1, 1), eNullPtr);
  EXPECT_EQ(pe->storeDeviceName(nullptr, KvString(u"x.pc3")), eNullPtr);
  EXPECT_EQ(pe->storeStandardScale(nullptr, 2), eNullPtr);
}

TEST_F(PlotSettingsValidator, PaperUnitsFollowTheKindOfTheSelectedMedium) {
  const struct {
    const char16_t* medium;
    int16_t units;
    KvResult result;
  } cases[] = {
      {u"Letter_(8.50_x_11.00_Inches)", 0, eOk},
      {u"Letter_(8.50_x_11.00_Inches)", 1, eOk},
      {u"Letter_(8.50_x_11.00_Inches)", 2, eInvalidInput},
      {u"Letter_(8.50_x_11.00_Inches)", 3, eInvalidInput},
      {u"VGA_(480.00_x_640.00_Pixels)", 2, eOk},
      {u"VGA_(480.00_x_640.00_Pixels)", 1, eInvalidInput},
  };
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << KvString(c.medium).toAnsi() << " " << c.units);
    ASSERT_EQ(validator->changeDevice(layout.get(), KvString(u"None"), KvString(c.medium)), eOk);
    const int16_t before = p->paperUnits;
    EXPECT_EQ(validator->changePaperUnits(layout.get(), c.units), c.result);
    EXPECT_EQ(p->paperUnits, c.result == eOk ? c.units : before);
  }
  // A device the validator does not know: a value in range is stored, but refused all the same.
  p->deviceName = KvString(u"Gone.pc3");
  EXPECT_EQ(validator->changePaperUnits(layout.get(), 1), eInvalidInput);
  EXPECT_EQ(p->paperUnits, 1);
  EXPECT_EQ(validator->changePaperUnits(layout.get(), 7), eInvalidInput);
  EXPECT_EQ(p->paperUnits, 1);
}

TEST_F(PlotSettingsValidator, APixelMediumSwitchesThePaperUnitsAndBackByTheMeasurement) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  for (const int16_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    database->assignMEASUREMENT(measurement);
    ASSERT_EQ(validator->changeDevice(layout.get(), KvString(u"None"),
                                      KvString(u"VGA_(480.00_x_640.00_Pixels)")),
              eOk);
    EXPECT_EQ(p->paperUnits, 2);
    // Pixel lengths are stored as they are.
    EXPECT_EQ(p->paperWidth, 480.0);
    ASSERT_EQ(validator->changeMedia(layout.get(), KvString(u"ISO_A4_(210.00_x_297.00_MM)")), eOk);
    EXPECT_EQ(p->paperUnits, measurement != 0 ? 1 : 0);
    EXPECT_EQ(p->paperWidth, 210.0);
  }
  // A medium of another length unit keeps the units a caller chose.
  p->paperUnits = 0;
  ASSERT_EQ(validator->changeMedia(layout.get(), KvString(u"ISO_A3_(297.00_x_420.00_MM)")), eOk);
  EXPECT_EQ(p->paperUnits, 0);
}

TEST_F(PlotSettingsValidator, APlotViewIsLookedUpByNameInTheDrawing) {
  KvDbObjectId view;
  {
    const auto record = KvDbViewTableRecord::createInstance();
    record->putName(KvString(u"Front"));
    view = KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
               ->addRecord(record.get());
  }
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  const int16_t type = p->plotType;
  EXPECT_EQ(validator->changePlotView(layout.get(), KvString(u"front")), eOk);
  EXPECT_EQ(p->plotViewId, view);
  EXPECT_EQ(p->plotType, type);
  EXPECT_EQ(validator->changePlotView(layout.get(), KvString(u"Back")), eInvalidInput);
  EXPECT_EQ(p->plotViewId, view);
  EXPECT_EQ(validator->changePlotView(layout.get(), KvString()), eOk);
  EXPECT_TRUE(p->plotViewId.isNull());
  const KvDbLayoutPtr loose = KvDbLayout::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { validator->changePlotView(loose.get(), KvString(u"Front")); }),
            eNoDatabase);
}

TEST_F(PlotSettingsValidator, PaperZoomOnUpdateIsOneFlagAndRecomputesNothing) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->paperImageOrigin = KvGePoint2d(3, 4);
  for (const bool on : {true, false}) {
    EXPECT_EQ(validator->changePaperZoomOnUpdate(layout.get(), on), eOk);
    EXPECT_EQ(p->hasFlag(KvDbPlotLayoutFlags::kPaperZoomOnUpdate), on);
  }
  EXPECT_EQ(p->paperImageOrigin, KvGePoint2d(3, 4));
  EXPECT_EQ(validator->changePaperZoomOnUpdate(nullptr, true), eInvalidInput);
}

TEST_F(PlotSettingsValidator, RecomputeNeedsADatabaseAndTheSheetsOverallViewport) {
  // Outside a database there is nothing to plot from.
  const KvDbLayoutPtr loose = KvDbLayout::createInstance();
  EXPECT_EQ(validator->recompute(loose.get()), eNoDatabase);
  const KvDbLayoutPtr paper = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(paper.get());
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 0;
  p->customScaleDenominator = 7;
  p->paperImageOrigin = KvGePoint2d(3, 4);
  p->paperWidth = 200;
  p->paperHeight = 100;
  // Every plot type of a sheet is taken from the sheet's overall viewport, which this one has not;
  // the settings stay as they were.
  const struct {
    int16_t plotType;
    KvResult result;
  } cases[] = {
      {KvDbPlotSettings::kLayout, eNullObjectId},
      {KvDbPlotSettings::kExtents, eNullObjectId},
      {KvDbPlotSettings::kWindow, eNullObjectId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plotType);
    p->plotType = c.plotType;
    EXPECT_EQ(validator->recompute(paper.get()), c.result);
    EXPECT_EQ(p->customScaleDenominator, 7);
    EXPECT_EQ(p->paperImageOrigin, KvGePoint2d(3, 4));
  }
}

TEST_F(PlotSettingsValidator, AModelPlanViewPlotsTheLimitsAndATiltedOneDoesNot) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->paperUnits = 1;
  p->paperWidth = 200;
  p->paperHeight = 100;
  p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 0;
  p->plotRotation = 0;
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
  p->standardScaleType = 0;
  p->plotType = KvDbPlotSettings::kLimits;
  const KvDbObjectId active =
      KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())->activeViewportId();
  ASSERT_FALSE(active.isNull());
  const auto look = [&](const KvGeVector3d& direction) {
    KvSmartPtr<KvDbAbstractViewTableRecord>::fromObject(
        active.openOrThrow(KvDb::openForWriting).get())
        ->putViewDirection(direction);
  };
  look(KvGeVector3d(0, 0, 3));
  database->assignLIMMIN(KvGePoint2d(0, 0));
  database->assignLIMMAX(KvGePoint2d(400, 100));
  ASSERT_EQ(validator->recompute(layout.get()), eOk);
  EXPECT_DOUBLE_EQ(p->customScaleDenominator, 2.0);
  const KvGePoint2d origin = p->paperImageOrigin;
  // Limits given the other way round are ordered; moved, they move the image origin against them.
  database->assignLIMMIN(KvGePoint2d(410, 120));
  database->assignLIMMAX(KvGePoint2d(10, 20));
  ASSERT_EQ(validator->recompute(layout.get()), eOk);
  EXPECT_DOUBLE_EQ(p->customScaleDenominator, 2.0);
  EXPECT_NEAR(p->paperImageOrigin.x, origin.x - 10, 1e-9);
  EXPECT_NEAR(p->paperImageOrigin.y, origin.y - 20, 1e-9);
  // Tilted, the same plot type takes the view's extents instead of the limits.
  look(KvGeVector3d(1, 1, 1));
  ASSERT_EQ(validator->recompute(layout.get()), eOk);
  EXPECT_NE(p->customScaleDenominator, 2.0);
}

// The model layout's display is the active viewport record's field; its centre is the record's
// stored target in eye coordinates, and the image origin is measured from the area's corner.
TEST_F(PlotSettingsValidator, AModelDisplayFitsTheActiveRecordsFieldFromItsTarget) {
  const KvDbObjectId active =
      KvDbViewportTable::query(database->viewportTableId().openOrThrow().get())->activeViewportId();
  ASSERT_FALSE(active.isNull());
  {
    const auto record = KvSmartPtr<KvDbAbstractViewTableRecord>::fromObject(
        active.openOrThrow(KvDb::openForWriting).get());
    record->putTarget(KvGePoint3d(30, 40, 0));
  }
  const KvDbObjectPtr record = active.openOrThrow();
  const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(record.get());
  const double fw = view->fetchFieldWidth(record.get());
  const double fh = view->fetchFieldHeight(record.get());
  const KvGePoint3d centre =
      view->fetchWorldToEye(record.get()) *
      KvSmartPtr<KvDbAbstractViewTableRecord>::fromObject(record.get())->fetchTarget();
  ASSERT_GT(fw, 0);
  ASSERT_GT(fh, 0);
  for (const int16_t units : {1, 0}) {
    SCOPED_TRACE(units);
    const KvDbLayoutPtr layout = model();
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->paperUnits = units;
    p->paperWidth = 200;
    p->paperHeight = 100;
    p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 0;
    p->plotRotation = 0;
    p->plotType = KvDbPlotSettings::kDisplay;
    p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
    p->standardScaleType = 0;
    ASSERT_EQ(validator->recompute(layout.get()), eOk);
    const double k = units == 0 ? kInch : 1.0;
    EXPECT_DOUBLE_EQ(p->customScaleDenominator, std::max(fw / 200, fh / 100) * k);
    EXPECT_NEAR(p->paperImageOrigin.x, (centre.x + fw / 2) * k, 1e-9);
    EXPECT_NEAR(p->paperImageOrigin.y, (centre.y + fh / 2) * k, 1e-9);
  }
}

TEST_F(PlotSettingsValidator, ACentredPlotOnInchPaperScalesItsOriginByTheInch) {
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->paperUnits = 0;
  p->paperWidth = 200;
  p->paperHeight = 100;
  p->leftMargin = p->rightMargin = p->topMargin = p->bottomMargin = 0;
  p->plotRotation = 0;
  ASSERT_EQ(validator->changePlotWindow(layout.get(), 0, 0, 50, 20), eOk);
  ASSERT_EQ(validator->changePlotType(layout.get(), KvDbPlotSettings::kWindow), eOk);
  ASSERT_EQ(validator->changeCustomScale(layout.get(), 1, 1), eOk);
  ASSERT_EQ(validator->changeCenteredOnPaper(layout.get(), true), eOk);
  // x = -(50 * 25.4 - 200) / 2, y = -(20 * 25.4 - 100) / 2.
  EXPECT_NEAR(p->plotOrigin.x, -535, 1e-9);
  EXPECT_NEAR(p->plotOrigin.y, -204, 1e-9);
  // A standard scale in use takes its factor in place of the custom pair.
  ASSERT_EQ(validator->changeStandardScaleType(layout.get(), 14), eOk);
  EXPECT_NEAR(p->plotOrigin.x, -(25 * kInch - 200) / 2, 1e-9);
  EXPECT_NEAR(p->plotOrigin.y, -(10 * kInch - 100) / 2, 1e-9);
}

TEST_F(PlotSettingsValidator, EveryTrustedSetterStoresItsFieldsAndRefusesANullObject) {
  const KvDbLayoutPtr layout = model();
  const auto* pe = dynamic_cast<const KvDbSetPlotSettingsPE*>(
      layout->extensionFor(KvDbSetPlotSettingsPE::staticClass()));
  ASSERT_NE(pe, nullptr);
  const KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  const KvDbObjectId someId = database->viewTableId();
  using Store = std::function<KvResult(KvDbPlotSettings*)>;
  using Check = std::function<bool()>;
  const struct {
    const char* name;
    Store store;
    Check stored;
  } cases[] = {
      {"margins", [&](KvDbPlotSettings* s) { return pe->storePaperMargins(s, 1, 2, 3, 4); },
       [&] {
         return p->leftMargin == 1 && p->bottomMargin == 2 && p->rightMargin == 3 &&
                p->topMargin == 4;
       }},
      {"paper size", [&](KvDbPlotSettings* s) { return pe->storePaperSize(s, -5, 0); },
       [&] { return p->paperWidth == -5 && p->paperHeight == 0; }},
      {"plot origin",
       [&](KvDbPlotSettings* s) { return pe->storePlotOrigin(s, KvGePoint2d(6, 7)); },
       [&] { return p->plotOrigin == KvGePoint2d(6, 7); }},
      {"paper units", [&](KvDbPlotSettings* s) { return pe->storePaperUnits(s, 9); },
       [&] { return p->paperUnits == 9; }},
      {"rotation", [&](KvDbPlotSettings* s) { return pe->storePlotRotation(s, 7); },
       [&] { return p->plotRotation == 7; }},
      {"plot type", [&](KvDbPlotSettings* s) { return pe->storePlotType(s, 8); },
       [&] { return p->plotType == 8; }},
      {"plot view", [&](KvDbPlotSettings* s) { return pe->storePlotViewId(s, someId); },
       [&] { return p->plotViewId == someId; }},
      {"standard scale", [&](KvDbPlotSettings* s) { return pe->storeStandardScale(s, 0.3); },
       [&] { return p->standardScale == 0.3; }},
  };
  const uint16_t flags = p->layoutFlags;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.store(nullptr), eNullPtr);
    EXPECT_FALSE(c.stored());
    EXPECT_EQ(c.store(layout.get()), eOk);
    EXPECT_TRUE(c.stored());
  }
  EXPECT_EQ(p->layoutFlags, flags);
}

TEST_F(PlotSettingsValidator, TrustedSettersRefuseNullAndNeedTheObjectOpenForWrite) {
  const auto* pe = dynamic_cast<const KvDbSetPlotSettingsPE*>(
      model()->extensionFor(KvDbSetPlotSettingsPE::staticClass()));
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(KvDbSetPlotSettingsPE::staticClass()->className(),
            KvString(u"KvDbSetPlotSettingsPE"));
  using Store = std::function<KvResult(KvDbPlotSettings*)>;
  const struct {
    const char* name;
    Store store;
  } cases[] = {
      {"device", [&](KvDbPlotSettings* s) { return pe->storeDeviceName(s, KvString(u"a.pc3")); }},
      {"flags", [&](KvDbPlotSettings* s) { return pe->storeLayoutFlags(s, 0x55); }},
      {"margins", [&](KvDbPlotSettings* s) { return pe->storePaperMargins(s, 1, 2, 3, 4); }},
      {"paper size", [&](KvDbPlotSettings* s) { return pe->storePaperSize(s, 1, 2); }},
      {"medium", [&](KvDbPlotSettings* s) { return pe->storeMediaName(s, KvString(u"m")); }},
      {"origin", [&](KvDbPlotSettings* s) { return pe->storePlotOrigin(s, KvGePoint2d(1, 2)); }},
      {"units", [&](KvDbPlotSettings* s) { return pe->storePaperUnits(s, 1); }},
      {"rotation", [&](KvDbPlotSettings* s) { return pe->storePlotRotation(s, 1); }},
      {"type", [&](KvDbPlotSettings* s) { return pe->storePlotType(s, 1); }},
      {"window", [&](KvDbPlotSettings* s) { return pe->storePlotWindow(s, 0, 0, 1, 1); }},
      {"view", [&](KvDbPlotSettings* s) { return pe->storePlotViewId(s, KvDbObjectId()); }},
      {"custom scale", [&](KvDbPlotSettings* s) { return pe->storeCustomScale(s, 1, 2); }},
      {"style sheet",
       [&](KvDbPlotSettings* s) { return pe->storeStyleSheetName(s, KvString(u"a.ctb")); }},
      {"scale type", [&](KvDbPlotSettings* s) { return pe->storeStandardScaleType(s, 3); }},
      {"scale", [&](KvDbPlotSettings* s) { return pe->storeStandardScale(s, 2); }},
  };
  const KvDbObjectId sheet = layoutNamed(u"Layout1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.store(nullptr), eNullPtr);
    const KvDbLayoutPtr reading = openLayout(sheet, KvDb::openForReading);
    EXPECT_EQ(errorRaisedBy([&] { c.store(reading.get()); }), eNotOpenForWrite);
  }
  // The scale type alone: the factor and the custom scale stay.
  const KvDbLayoutPtr layout = model();
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->standardScale = 0.75;
  p->customScaleNumerator = 3;
  p->customScaleDenominator = 4;
  ASSERT_EQ(pe->storeStandardScaleType(layout.get(), 13), eOk);
  EXPECT_EQ(p->standardScaleType, 13);
  EXPECT_EQ(p->standardScale, 0.75);
  EXPECT_EQ(p->customScaleNumerator, 3);
  EXPECT_EQ(p->customScaleDenominator, 4);
}

}  // namespace

}  // namespace kvdbplotsettingsvalidatortest
