// The validator with a host's provider of devices, media and plot style tables: what it asks the
// provider, with which arguments, and what it does with the answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbPlotSettingsValidator.h"

namespace kvdbplotsettingsvalidatorprovidertest {

namespace {

constexpr double kMmPerInch = 25.4;

std::string text(const KvString& s) { return std::string(s.toAnsi()); }

// Two devices; the plotter has a roll in inches whose margins it gives only when asked, and an
// A1 sheet in millimetres with margins known.
class RecordingProvider : public KvDbPlotSettingsValidatorPE {
 public:
  void appendDeviceNames(KvArray<KvString>& names) override {
    calls.push_back("devices after " + std::to_string(names.length()));
    names.pushBack(KvString(u"Plotter.pc3"));
    names.pushBack(KvString(u"Office Printer"));
  }
  int32_t fillMediaList(const KvString& device, KvArray<KvDbPlotMedia>& media,
                        int32_t reserved) override {
    calls.push_back("media of " + text(device) + " into " + std::to_string(media.length()) + ", " +
                    std::to_string(reserved));
    if (failMedia) return 7;
    KvDbPlotMedia roll;
    roll.canonicalName = KvString(u"Roll_36in");
    roll.localName = KvString(u"Roll 36 in");
    roll.width = 36;
    roll.height = 48;
    roll.units = 0;
    media.pushBack(roll);
    KvDbPlotMedia sheet;
    sheet.canonicalName = KvString(u"Sheet_A1");
    sheet.localName = KvString(u"Sheet A1");
    sheet.width = 841;
    sheet.height = 594;
    sheet.units = 1;
    sheet.leftMargin = sheet.rightMargin = sheet.topMargin = sheet.bottomMargin = 10;
    media.pushBack(sheet);
    return 0;
  }
  void defaultMediaName(const KvString& device, KvString& localName) override {
    calls.push_back("default medium of " + text(device));
    localName = KvString(u"Roll 36 in");
  }
  int32_t fillMediaMargins(const KvString& device, KvDbPlotMedia& media) override {
    calls.push_back("margins of " + text(device) + " " + text(media.canonicalName));
    media.leftMargin = 0.5;
    media.rightMargin = 0.25;
    media.topMargin = 1;
    media.bottomMargin = 2;
    return failMargins;
  }
  void appendStyleSheetNames(KvArray<KvString>& names, KvDbDatabase* database) override {
    calls.push_back(std::string("style sheets for ") + (database ? "the drawing" : "no drawing"));
    names.pushBack(KvString(u"Monochrome.ctb"));
  }

  std::vector<std::string> calls;
  bool failMedia = false;
  int32_t failMargins = 0;
};

class ValidatorProvider : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    if (HasFatalFailure()) return;
    provider = KvSmartPtr<RecordingProvider>(new KvRxObjectImpl<RecordingProvider>(), kvAdopt);
    KvDbPlotSettingsValidator::staticClass()->addExtension(
        KvDbPlotSettingsValidatorPE::staticClass(), provider.get());
    validator =
        KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
  }
  void TearDown() override {
    validator = nullptr;
    KvDbPlotSettingsValidator::staticClass()->removeExtension(
        KvDbPlotSettingsValidatorPE::staticClass());
    provider = nullptr;
    KvDbLayoutTest::TearDown();
  }
  KvDbLayoutPtr sheet() { return openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting); }
  std::vector<std::string> devices() {
    KvArray<KvString> names;
    validator->deviceNames(names);
    std::vector<std::string> out;
    for (const KvString& n : names)
      out.push_back(text(n));
    return out;
  }

  KvSmartPtr<RecordingProvider> provider;
  KvDbPlotSettingsValidatorPtr validator;
};

TEST_F(ValidatorProvider, AMadeValidatorListsTheProvidersDevicesAndStyleSheetsOnce) {
  EXPECT_EQ(provider->calls,
            (std::vector<std::string>{"devices after 1", "style sheets for no drawing"}));
  EXPECT_EQ(devices(), (std::vector<std::string>{"None", "Plotter.pc3", "Office Printer"}));
  KvArray<KvString> sheets;
  ASSERT_EQ(validator->styleSheetNames(sheets), eOk);
  ASSERT_EQ(sheets.length(), 1);
  EXPECT_EQ(text(sheets[0]), "Monochrome.ctb");
  const KvDbLayoutPtr layout = sheet();
  EXPECT_EQ(validator->changeStyleSheet(layout.get(), KvString(u"MONOCHROME.CTB")), eOk);
  EXPECT_EQ(text(KvDbPlotSettingsImpl::of(layout.get())->styleSheetName), "MONOCHROME.CTB");
  EXPECT_EQ(validator->changeStyleSheet(layout.get(), KvString(u"other.ctb")), eInvalidInput);
}

TEST_F(ValidatorProvider, RefreshingWithSettingsSelectsTheirDeviceThroughTheProvider) {
  const KvDbLayoutPtr layout = sheet();
  KvDbPlotSettingsImpl::of(layout.get())->deviceName = KvString(u"plotter.PC3");
  provider->calls.clear();
  validator->refreshLists(layout.get());
  EXPECT_EQ(provider->calls,
            (std::vector<std::string>{"devices after 1", "media of Plotter.pc3 into 0, 0",
                                      "style sheets for the drawing"}));
}

TEST_F(ValidatorProvider, ChangingToAProviderDeviceTakesItsDefaultMediumAndAsksForMargins) {
  struct Case {
    const char* name;
    const KvChar* medium;  // empty: the device's default
    bool failMedia;
    int32_t failMargins;
    KvResult result;
    std::vector<std::string> calls;
    std::string mediaName;
    std::string requested;
    double width, left, top;  // millimetres; 0 width: the paper is unchanged
  };
  const std::vector<Case> cases = {
      {"the default medium, margins asked for",
       u"",
       false,
       0,
       eOk,
       {"media of Plotter.pc3 into 0, 0", "default medium of Plotter.pc3",
        "margins of Plotter.pc3 Roll_36in"},
       "Roll_36in",
       "",
       36 * kMmPerInch,
       0.5 * kMmPerInch,
       1 * kMmPerInch},
      {"a medium with its margins, by its local name",
       u"sheet a1",
       false,
       0,
       eOk,
       {"media of Plotter.pc3 into 0, 0"},
       "sheet a1",
       "sheet a1",
       841,
       10,
       10},
      {"margins the provider cannot give",
       u"Roll_36in",
       false,
       9,
       KvResult(9),
       {"media of Plotter.pc3 into 0, 0", "margins of Plotter.pc3 Roll_36in"},
       "Roll_36in",
       "Roll_36in",
       0,
       0,
       0},
      {"a device without media",
       u"",
       true,
       0,
       eInvalidInput,
       {"media of Plotter.pc3 into 0, 0"},
       "",
       "",
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The model layout, whose recompute has the "*Active" view to work from.
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Model"), KvDb::openForWriting);
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->deviceName = KvString(kvdbNoneDeviceName);
    p->mediaName = KvString();
    p->requestedMediaName = KvString();
    p->paperWidth = p->leftMargin = p->topMargin = 0;
    validator->refreshLists(nullptr);
    provider->calls.clear();
    provider->failMedia = c.failMedia;
    provider->failMargins = c.failMargins;
    EXPECT_EQ(validator->changeDevice(layout.get(), KvString(u"Plotter.pc3"), KvString(c.medium)),
              c.result);
    EXPECT_EQ(provider->calls, c.calls);
    EXPECT_EQ(text(p->deviceName), c.failMedia ? "none_device" : "Plotter.pc3");
    EXPECT_EQ(text(p->mediaName), c.mediaName);
    EXPECT_EQ(text(p->requestedMediaName), c.requested);
    EXPECT_DOUBLE_EQ(p->paperWidth, c.width);
    EXPECT_DOUBLE_EQ(p->leftMargin, c.left);
    EXPECT_DOUBLE_EQ(p->topMargin, c.top);
  }
}

}  // namespace

}  // namespace kvdbplotsettingsvalidatorprovidertest
