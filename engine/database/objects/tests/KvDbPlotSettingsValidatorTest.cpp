#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace

}  // namespace kvdbplotsettingsvalidatortest
