// A page setup copied into another page setup or a layout, its device entry handed on with its
// identity, and the trusted setters touching only the dependency of the value they store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDxfLoader.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbRenderSettings.h"
#include "KvDbSetPlotSettingsPE.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewTableRecord.h"
#include "KvDbVisualStyle.h"
#include "KvDbXrecord.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbplotsettingstest {

namespace {

class PlotSettings : public KvDbLayoutTest {
 protected:
  int32_t registrations(const KvChar* feature, const KvChar* file) {
    return database->databaseImpl()->fileDependencies_.registrationCount(KvString(feature),
                                                                         KvString(file));
  }
  // A page setup of the drawing, closed once, with a plot configuration file as its device.
  KvDbObjectId addSettings(const KvChar* device) {
    const KvSmartPtr<KvDbPlotSettings> settings =
        KvDbPlotSettings::cast(KvDbPlotSettings::createInstance().get());
    KvDbPlotSettingsImpl::of(settings.get())->deviceName = KvString(device);
    return database->addObject(settings.get());
  }
  // What a copy must carry: values of every kind of the plot-settings part, the requested
  // medium and extended data.
  static void fillSource(KvDbPlotSettings* source) {
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(source);
    p->deviceName = KvString(u"Copied.pc3");
    p->mediaName = KvString(u"ISO_A3_(420.00_x_297.00_MM)");
    p->requestedMediaName = KvString(u"ISO_A3_(420.00_x_297.00_MM)");
    p->pageSetupName = KvString(u"Setup A3");
    p->paperWidth = 420.0;
    p->paperHeight = 297.0;
    p->leftMargin = 7.25;
    p->plotRotation = 3;
    p->plotType = KvDbPlotSettings::kWindow;
    p->plotWindowMax = KvGePoint2d(80, 60);
    p->customScaleDenominator = 48.0;
    p->layoutFlags = 0x40C;
    p->shadePlotResLevel = 4;
    source->putPlotTransparency(true);
  }
  static void expectCopied(const KvDbPlotSettings* copy) {
    const KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(copy);
    EXPECT_EQ(std::string(p->deviceName.toAnsi()), "Copied.pc3");
    EXPECT_EQ(std::string(p->mediaName.toAnsi()), "ISO_A3_(420.00_x_297.00_MM)");
    EXPECT_EQ(std::string(p->requestedMediaName.toAnsi()), "ISO_A3_(420.00_x_297.00_MM)");
    EXPECT_EQ(std::string(p->pageSetupName.toAnsi()), "Setup A3");
    EXPECT_EQ(p->paperWidth, 420.0);
    EXPECT_EQ(p->paperHeight, 297.0);
    EXPECT_EQ(p->leftMargin, 7.25);
    EXPECT_EQ(p->plotRotation, 3);
    EXPECT_EQ(p->plotType, KvDbPlotSettings::kWindow);
    EXPECT_EQ(p->plotWindowMax.x, 80.0);
    EXPECT_EQ(p->customScaleDenominator, 48.0);
    EXPECT_EQ(p->layoutFlags, 0x40C);
    EXPECT_EQ(p->shadePlotResLevel, 4);
    EXPECT_TRUE(copy->fetchPlotTransparency());
  }
};

// ---- copying
// -------------------------------------------------------------------------------------

TEST_F(PlotSettings, CopyingCarriesThePlotSettingsPartIntoPageSetupsAndLayoutsAlike) {
  struct Case {
    const char* name;
    bool sourceIsLayout;
    bool targetIsLayout;
  };
  for (const Case& c :
       {Case{"page setup into layout", false, true}, Case{"layout into page setup", true, false},
        Case{"page setup into page setup", false, false}, Case{"layout into layout", true, true}}) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId sourceId =
        c.sourceIsLayout ? addLayout(u"From", addPaperBlock(), 4) : addSettings(u"none_device");
    fillSource(KvDbPlotSettings::cast(sourceId.openOrThrow(KvDb::openForWriting).get()).get());
    const KvDbObjectId targetBlock = addPaperBlock();
    const KvDbObjectId targetId =
        c.targetIsLayout ? addLayout(u"To", targetBlock, 5) : addSettings(u"none_device");
    const KvDbObjectId reactor = addSettings(u"none_device");
    targetId.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(reactor);
    const auto reactorsOf = [](KvDbObjectId id) {
      const KvArray<KvDbObjectId>& list =
          KvDbObjectImpl::of(id.openOrThrow().get())->persistentReactors();
      return std::vector<KvDbObjectId>(list.begin(), list.end());
    };
    const std::vector<KvDbObjectId> ownReactors = reactorsOf(targetId);
    ASSERT_NE(reactorsOf(sourceId), ownReactors);
    const int32_t devicesBefore = registrations(u"Acad:PlotConfig", u"Copied.pc3");
    {
      const KvSmartPtr<KvDbPlotSettings> target =
          KvDbPlotSettings::cast(targetId.openOrThrow(KvDb::openForWriting).get());
      target->assignFrom(sourceId.openOrThrow().get());
      EXPECT_EQ(registrations(u"Acad:PlotConfig", u"Copied.pc3"), devicesBefore);
    }
    const KvSmartPtr<KvDbPlotSettings> target =
        KvDbPlotSettings::cast(targetId.openOrThrow().get());
    expectCopied(target.get());
    EXPECT_EQ(reactorsOf(targetId), ownReactors);
    if (c.targetIsLayout) {
      const KvDbLayoutPtr layout = KvDbLayout::cast(target.get());
      EXPECT_EQ(std::string(layout->nameText().toAnsi()), "To");
      EXPECT_EQ(layout->fetchTabOrder(), 5);
      EXPECT_EQ(layout->spaceBlockId(), targetBlock);
    }
    if (c.sourceIsLayout) layoutDictionary(KvDb::openForWriting)->removeKey(KvString(u"From"));
    if (c.targetIsLayout) layoutDictionary(KvDb::openForWriting)->removeKey(KvString(u"To"));
  }
}

TEST_F(PlotSettings, CopyingRefusesNothingAndWhatIsNoPageSetup) {
  const KvDbObjectId targetId = addSettings(u"none_device");
  const KvSmartPtr<KvDbPlotSettings> target =
      KvDbPlotSettings::cast(targetId.openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(nullptr); }), eNullObjectPointer);
  const KvDbObjectPtr block = paperBlock().openOrThrow();
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(block.get()); }), eWrongObjectType);
  EXPECT_EQ(std::string(KvDbPlotSettingsImpl::of(target.get())->deviceName.toAnsi()),
            "none_device");
}

// ---- the device entry and the identity
// -------------------------------------------------------------

TEST_F(PlotSettings, TheDeviceEntryGoesWithTheIdentityToTheObjectTakingItOver) {
  const KvDbObjectId id = addSettings(u"Handed.pc3");
  EXPECT_EQ(registrations(u"Acad:PlotConfig", u"Handed.pc3"), 1);
  {
    const KvSmartPtr<KvDbPlotSettings> taker =
        KvDbPlotSettings::cast(KvDbPlotSettings::createInstance().get());
    KvDbPlotSettingsImpl::of(taker.get())->deviceName = KvString(u"Handed.pc3");
    id.openOrThrow(KvDb::openForWriting)->passIdentityTo(taker.get(), false, false);
    EXPECT_EQ(registrations(u"Acad:PlotConfig", u"Handed.pc3"), 0);
  }
  // The taker lists the device when it is first closed in the drawing.
  id.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(registrations(u"Acad:PlotConfig", u"Handed.pc3"), 1);
}

// ---- trusted setters ----------------------------------------------------------------------------

TEST_F(PlotSettings, StoringADeviceOrAStyleSheetListsThatValueAlone) {
  const KvRxObjectPtr any = KvDbPlotSettings::createInstance();
  const auto* pe = dynamic_cast<const KvDbSetPlotSettingsPE*>(
      any->extensionFor(KvDbSetPlotSettingsPE::staticClass()));
  ASSERT_NE(pe, nullptr);
  struct Case {
    const char* name;
    bool storeDevice;
    int32_t devices;
    int32_t sheets;
  };
  for (const Case& c : {Case{"device", true, 1, 0}, Case{"device in capitals", true, 1, 0},
                        Case{"style sheet", false, 0, 1}}) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addSettings(u"none_device");
    const KvSmartPtr<KvDbPlotSettings> settings =
        KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
    // Values set without the setters, so not listed yet.
    p->deviceName = KvString(u"Unlisted.pc3");
    p->styleSheetName = KvString(u"unlisted.ctb");
    const bool capitals = std::string(c.name) == "device in capitals";
    const std::u16string device = std::u16string(u"Stored") + (c.storeDevice ? u"D" : u"S") +
                                  (capitals ? u".PC3" : u".pc3");
    if (c.storeDevice)
      EXPECT_EQ(pe->storeDeviceName(settings.get(), KvString(device.c_str())), eOk);
    else
      EXPECT_EQ(pe->storeStyleSheetName(settings.get(), KvString(u"stored.ctb")), eOk);
    EXPECT_EQ(registrations(u"Acad:PlotConfig", device.c_str()), c.devices);
    EXPECT_EQ(registrations(u"Acad:PlotStyle", u"stored.ctb"), c.sheets);
    EXPECT_EQ(registrations(u"Acad:PlotConfig", u"Unlisted.pc3"), 0);
    EXPECT_EQ(registrations(u"Acad:PlotStyle", u"unlisted.ctb"), 0);
    ASSERT_EQ(settings->setErased(true), eOk);
    if (!c.storeDevice) p->styleSheetLink.remove(true, database.get());
  }
}

TEST_F(PlotSettings, ADeviceThatIsNoPlotConfigFileLetsGoOfTheFileBefore) {
  const KvRxObjectPtr any = KvDbPlotSettings::createInstance();
  const auto* pe = dynamic_cast<const KvDbSetPlotSettingsPE*>(
      any->extensionFor(KvDbSetPlotSettingsPE::staticClass()));
  ASSERT_NE(pe, nullptr);
  const KvDbPlotSettingsValidatorPtr validator =
      KvDbPlotSettingsValidator::cast(KvDbPlotSettingsValidator::pseudoConstructor().get());
  struct Case {
    const char* name;
    const KvChar* device;
    bool throughValidator;
    int32_t oldListed;
    int32_t newListed;
  };
  for (const Case& c : {Case{"validator, None", u"None", true, 0, 0},
                        Case{"trusted setter, none_device", u"none_device", false, 0, 0},
                        Case{"trusted setter, a system printer", u"Office Printer", false, 0, 0},
                        Case{"trusted setter, another file", u"Next.pc3", false, 0, 1}}) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addSettings(u"Old.pc3");
    ASSERT_EQ(registrations(u"Acad:PlotConfig", u"Old.pc3"), 1);
    const KvSmartPtr<KvDbPlotSettings> settings =
        KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
    if (c.throughValidator)
      validator->changeDevice(settings.get(), KvString(c.device), KvString());
    else
      EXPECT_EQ(pe->storeDeviceName(settings.get(), KvString(c.device)), eOk);
    EXPECT_EQ(registrations(u"Acad:PlotConfig", u"Old.pc3"), c.oldListed);
    EXPECT_EQ(registrations(u"Acad:PlotConfig", c.device), c.newListed);
    ASSERT_EQ(settings->setErased(true), eOk);
    EXPECT_EQ(registrations(u"Acad:PlotConfig", c.device), 0);
  }
}

// ---- shade plot kind ---------------------------------------------------------------------------

TEST_F(PlotSettings, AShadePlotIsWireframeWithoutAnObjectOrForAWireframeStyle) {
  struct Case {
    const char* name;
    bool style;  // else no shade-plot object
    int32_t type;
    int32_t lighting;  // visual style property 0
    int32_t edges;     // visual style property 7
    bool wireframe;
  };
  const std::vector<Case> cases = {
      {"no object", false, 0, 0, 0, true},
      {"a 2D wireframe style", true, 4, 1, 2, true},
      {"a wireframe style", true, 5, 1, 2, true},
      {"unlit faces with isolines", true, 1, 0, 1, true},
      {"lit faces with isolines", true, 1, 1, 1, false},
      {"unlit faces with facet edges", true, 1, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addSettings(u"none_device");
    const KvSmartPtr<KvDbPlotSettings> settings =
        KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
    if (c.style) {
      const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
      style->setType(c.type);
      style->setPropertyValue(0, c.lighting, 1);
      style->setPropertyValue(7, c.edges, 1);
      ASSERT_EQ(
          settings->putShadePlot(KvDbPlotSettings::kVisualStyle, database->addObject(style.get())),
          eOk);
    }
    EXPECT_EQ(settings->isShadePlotWireframe(), c.wireframe);
    EXPECT_EQ(settings->isShadePlotShaded(), !c.wireframe);
  }
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(addSettings(u"none_device").openOrThrow(KvDb::openForWriting).get());
  ASSERT_EQ(settings->putShadePlot(KvDbPlotSettings::kRenderPreset, paperBlock()), eOk);
  EXPECT_EQ(errorRaisedBy([&] { settings->isShadePlotWireframe(); }), eNotThatKindOfClass);
}

TEST_F(PlotSettings, AShadePlotByARenderPresetIsShaded) {
  ASSERT_NE(KvDbRenderSettings::staticClass(), nullptr);
  const KvSmartPtr<KvDbRenderSettings> preset = KvDbRenderSettings::createInstance();
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(addSettings(u"none_device").openOrThrow(KvDb::openForWriting).get());
  ASSERT_EQ(settings->putShadePlot(KvDbPlotSettings::kRenderPreset,
                                   database->addObject(preset.get())),
            eOk);
  EXPECT_FALSE(settings->isShadePlotWireframe());
  EXPECT_TRUE(settings->isShadePlotShaded());
}

// ---- the object's own values ----------------------------------------------------------------

TEST_F(PlotSettings, ANewPageSetupHasEveryDefault) {
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(KvDbPlotSettings::createInstance().get());
  const KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
  EXPECT_EQ(p->paperImageOrigin, KvGePoint2d(0, 0));
  EXPECT_EQ(p->standardScale, 1.0);
  EXPECT_EQ(p->standardScaleType, 16);
  EXPECT_TRUE(p->styleSheetName.isEmpty());
  EXPECT_EQ(p->plotType, 5);
  EXPECT_EQ(p->plotRotation, 0);
  EXPECT_EQ(p->paperUnits, 0);
  EXPECT_EQ(p->customScaleDenominator, 1.0);
  EXPECT_EQ(p->customScaleNumerator, 1.0);
  EXPECT_EQ(p->plotWindowMax, KvGePoint2d(0, 0));
  EXPECT_EQ(p->plotWindowMin, KvGePoint2d(0, 0));
  EXPECT_EQ(p->plotOrigin, KvGePoint2d(0, 0));
  for (double v : {p->paperHeight, p->paperWidth, p->topMargin, p->rightMargin, p->bottomMargin,
                   p->leftMargin})
    EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(p->plotViewId.isNull());
  EXPECT_TRUE(p->shadePlotId.isNull());
  EXPECT_TRUE(p->mediaName.isEmpty());
  EXPECT_EQ(p->deviceName, KvString(u"none_device"));
  EXPECT_TRUE(p->requestedMediaName.isEmpty());
  EXPECT_TRUE(p->pageSetupName.isEmpty());
  EXPECT_EQ(p->layoutFlags, 688);
  EXPECT_EQ(p->shadePlotMode, 0);
  EXPECT_EQ(p->shadePlotResLevel, 2);
  EXPECT_EQ(p->shadePlotCustomDpi, 300);
  EXPECT_TRUE(settings->fetchStandardScaleUsed());
  EXPECT_TRUE(settings->fetchPlotStylesApplied());
  EXPECT_TRUE(settings->fetchLineweightsPlotted());
  EXPECT_TRUE(settings->fetchViewportsPlottedFirst());
  EXPECT_FALSE(settings->fetchLineweightsScaled());
}

TEST_F(PlotSettings, EachFlagGetterReadsItsOwnBitAndTheSettersTouchOnlyTheirs) {
  using Getter = bool (KvDbPlotSettings::*)() const;
  const struct {
    const char* name;
    uint16_t bit;
    Getter getter;
  } getters[] = {
      {"plot styles displayed", 0x2, &KvDbPlotSettings::fetchPlotStylesDisplayed},
      {"centred on paper", 0x4, &KvDbPlotSettings::fetchCenteredOnPaper},
      {"hidden lines removed", 0x8, &KvDbPlotSettings::fetchHiddenLinesRemoved},
      {"standard scale used", 0x10, &KvDbPlotSettings::fetchStandardScaleUsed},
      {"plot styles applied", 0x20, &KvDbPlotSettings::fetchPlotStylesApplied},
      {"lineweights scaled", 0x40, &KvDbPlotSettings::fetchLineweightsScaled},
      {"lineweights plotted", 0x80, &KvDbPlotSettings::fetchLineweightsPlotted},
      {"viewports plotted first", 0x200, &KvDbPlotSettings::fetchViewportsPlottedFirst},
      {"model layout", 0x400, &KvDbPlotSettings::fetchModelLayout},
  };
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(addSettings(u"none_device").openOrThrow(KvDb::openForWriting).get());
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
  for (const auto& g : getters) {
    SCOPED_TRACE(g.name);
    p->layoutFlags = g.bit;
    EXPECT_TRUE((settings.get()->*g.getter)());
    p->layoutFlags = uint16_t(~g.bit);
    EXPECT_FALSE((settings.get()->*g.getter)());
  }
  const struct {
    const char* name;
    void (KvDbPlotSettings::*setter)(bool);
    uint16_t bit;
  } setters[] = {
      {"hidden lines removed", &KvDbPlotSettings::putHiddenLinesRemoved, 0x8},
      {"model layout", &KvDbPlotSettings::putModelLayout, 0x400},
  };
  for (const auto& s : setters) {
    SCOPED_TRACE(s.name);
    p->layoutFlags = 0x1234 & ~s.bit;
    (settings.get()->*s.setter)(true);
    EXPECT_EQ(p->layoutFlags, (0x1234 & ~s.bit) | s.bit);
    p->layoutFlags = 0xFFFF;
    (settings.get()->*s.setter)(false);
    EXPECT_EQ(p->layoutFlags, 0xFFFF & ~s.bit);
  }
}

TEST_F(PlotSettings, TheNoneDeviceReadsAsNoneInAnyLetterCase) {
  const struct {
    const char16_t* stored;
    const char16_t* read;
  } cases[] = {
      {u"none_device", u"None"},
      {u"NONE_DEVICE", u"None"},
      {u"Plotter.pc3", u"Plotter.pc3"},
      {u"none", u"none"},
  };
  const KvSmartPtr<KvDbPlotSettings> settings =
      KvDbPlotSettings::cast(KvDbPlotSettings::createInstance().get());
  for (const auto& c : cases) {
    KvDbPlotSettingsImpl::of(settings.get())->deviceName = KvString(c.stored);
    EXPECT_EQ(settings->fetchDeviceName(), KvString(c.read)) << KvString(c.stored).toAnsi();
  }
}

TEST_F(PlotSettings, ThePlotViewNameIsTheNamedViewsOrEmpty) {
  KvDbObjectId view;
  {
    const auto record = KvDbViewTableRecord::createInstance();
    record->putName(KvString(u"Front"));
    view = KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
               ->addRecord(record.get());
  }
  const KvDbObjectId settingsId = addSettings(u"none_device");
  const struct {
    const char* what;
    KvDbObjectId id;
    const char16_t* name;
  } cases[] = {
      {"a view", view, u"Front"},
      {"none", KvDbObjectId(), u""},
      {"not a view", database->layoutDictionaryId(false), u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto settings =
        KvDbPlotSettings::cast(settingsId.openOrThrow(KvDb::openForWriting).get());
    KvDbPlotSettingsImpl::of(settings.get())->plotViewId = c.id;
    EXPECT_EQ(settings->fetchPlotViewName(), KvString(c.name));
  }
}

TEST_F(PlotSettings, PlotTransparencyLivesInItsExtendedDataAndAnUnchangedValueWritesNothing) {
  const KvDbObjectId id = addSettings(u"none_device");
  const auto settings = KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
  const auto apps = [&] {
    return KvDbSymbolTable::cast(database->regAppTableId().openOrThrow().get());
  };
  EXPECT_FALSE(settings->fetchPlotTransparency());
  settings->putPlotTransparency(false);
  EXPECT_FALSE(settings->xDataFor(KvString(u"PLOTTRANSPARENCY")));
  EXPECT_TRUE(apps()->fetchRecordId(KvString(u"PLOTTRANSPARENCY")).isNull());
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    settings->putPlotTransparency(on);
    EXPECT_EQ(settings->fetchPlotTransparency(), on);
    const KvResBufPtr data = settings->xDataFor(KvString(u"PLOTTRANSPARENCY"));
    ASSERT_TRUE(data && data->nextInChain());
    EXPECT_EQ(data->nextInChain()->groupCode(), 1071);
    EXPECT_EQ(data->nextInChain()->intValue(), on ? 1 : 0);
    EXPECT_FALSE(apps()->fetchRecordId(KvString(u"PLOTTRANSPARENCY")).isNull());
  }
}

namespace {
// The group codes of a text DXF, in order.
std::vector<int> groupCodes(const std::string& text) {
  std::vector<int> codes;
  size_t at = 0;
  bool code = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (code) codes.push_back(std::stoi(text.substr(at, end - at)));
    code = !code;
    at = end + 1;
  }
  return codes;
}
bool holds(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}
}  // namespace

TEST_F(PlotSettings, ShadeGroupsAndTheShadeObjectAreWrittenFromTheirVersionsOn) {
  const KvDbObjectId id = addSettings(u"none_device");
  const struct {
    KvDb::DwgVersion version;
    bool withId;
    bool shadeValues, shadeId;
  } cases[] = {
      {KvDb::kDwgAC1015, true, false, false}, {KvDb::kDwgAC1018, true, true, false},
      {KvDb::kDwgAC1021, true, true, true},   {KvDb::kDwgAC1021, false, true, false},
      {KvDb::kDwgAC1032, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << (c.withId ? " with id" : ""));
    {
      const auto settings = KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
      KvDbPlotSettingsImpl::of(settings.get())->shadePlotId =
          c.withId ? database->layoutDictionaryId(false) : KvDbObjectId();
    }
    const std::vector<int> codes = groupCodes(writeDxf(id, c.version, false));
    for (int code : {76, 77, 78})
      EXPECT_EQ(holds(codes, code), c.shadeValues) << code;
    EXPECT_EQ(holds(codes, 333), c.shadeId);
    EXPECT_TRUE(holds(codes, 6));
  }
}

namespace {
// The group codes that follow the subclass marker of the text DXF, up to the next marker or
// record.
std::vector<int> codesOfSubclass(const std::string& text, const std::string& marker) {
  std::vector<std::pair<int, std::string>> items;
  size_t at = 0;
  while (at < text.size()) {
    const size_t codeEnd = text.find('\n', at);
    const size_t valueEnd = text.find('\n', codeEnd + 1);
    std::string value = text.substr(codeEnd + 1, valueEnd - codeEnd - 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    items.emplace_back(std::stoi(text.substr(at, codeEnd - at)), value);
    if (valueEnd == std::string::npos) break;
    at = valueEnd + 1;
  }
  std::vector<int> codes;
  bool inside = false;
  for (const auto& [code, value] : items) {
    if (inside && (code == 0 || code == 100)) break;
    if (inside) codes.push_back(code);
    if (code == 100 && value == marker) inside = true;
  }
  return codes;
}
}  // namespace

TEST_F(PlotSettings, DxfGroupsFollowTheirOrderWithTheVersionsShadeGroups) {
  const KvDbObjectId id = addSettings(u"none_device");
  {
    const auto settings = KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbPlotSettingsImpl::of(settings.get())->shadePlotId = database->layoutDictionaryId(false);
  }
  const std::vector<int> common = {1,  2,   4,   6,   40,  41,  42, 43, 44, 45, 46, 47,
                                   48, 49,  140, 141, 142, 143, 70, 72, 73, 74, 7,  75};
  const auto with = [&](std::vector<int> tail) {
    std::vector<int> all = common;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const struct {
    KvDb::DwgVersion version;
    std::vector<int> codes;
  } cases[] = {
      {KvDb::kDwgAC1015, with({147, 148, 149})},
      {KvDb::kDwgAC1018, with({76, 77, 78, 147, 148, 149})},
      {KvDb::kDwgAC1032, with({76, 77, 78, 147, 148, 149, 333})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    EXPECT_EQ(codesOfSubclass(writeDxf(id, c.version, false), "AcDbPlotSettings"), c.codes);
  }
}

TEST_F(PlotSettings, ADwgFileLeavesTheRequestedMediumBehindAndAnUnknownViewNameGivesNoView) {
  KvDbObjectId view;
  {
    const auto record = KvDbViewTableRecord::createInstance();
    record->putName(KvString(u"Front"));
    view = KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get())
               ->addRecord(record.get());
  }
  const KvDbObjectId source = addSettings(u"none_device");
  {
    const auto settings = KvDbPlotSettings::cast(source.openOrThrow(KvDb::openForWriting).get());
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
    p->requestedMediaName = KvString(u"Letter");
    p->mediaName = KvString(u"A4");
    p->plotViewId = view;
  }
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy = addSettings(u"none_device");
    readDwg(copy, writeDwg(source, version), version);
    const KvDbPlotSettingsImpl* p =
        KvDbPlotSettingsImpl::of(KvDbPlotSettings::cast(copy.openOrThrow().get()).get());
    EXPECT_TRUE(p->requestedMediaName.isEmpty());
    EXPECT_EQ(p->mediaName, KvString(u"A4"));
    EXPECT_EQ(p->plotViewId, view);
  }
  // Release 2000 names the view; a name the reading drawing lacks gives no view.
  const KvArray<uint8_t> bytes = writeDwg(source, KvDb::kDwgAC1015);
  KvDbSymbolTableRecord::cast(view.openOrThrow(KvDb::openForWriting).get())
      ->putName(KvString(u"Renamed"));
  const KvDbObjectId copy = addSettings(u"none_device");
  readDwg(copy, bytes, KvDb::kDwgAC1015);
  EXPECT_TRUE(KvDbPlotSettingsImpl::of(KvDbPlotSettings::cast(copy.openOrThrow().get()).get())
                  ->plotViewId.isNull());
}

TEST_F(PlotSettings, RoundTripGroupsGoOnlyToTheVersionsThatLackTheValues) {
  const KvDbObjectId shade = database->layoutDictionaryId(false);
  const struct {
    KvDb::DwgVersion version;
    std::vector<std::string> groups;
  } cases[] = {
      {KvDb::kDwgAC1009, {"SHADEPLOT", "SHADEPLOTRESLEVEL", "SHADEPLOTCUSTOMDPI"}},
      {KvDb::kDwgAC1015, {"SHADEPLOTID", "SHADEPLOT", "SHADEPLOTRESLEVEL", "SHADEPLOTCUSTOMDPI"}},
      {KvDb::kDwgAC1018, {"SHADEPLOTID"}},
      {KvDb::kDwgAC1021, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addSettings(u"none_device");
    const auto settings = KvDbPlotSettings::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
    p->shadePlotMode = 5;
    p->shadePlotId = shade;
    p->downgradeForSave(settings.get(), 0, c.version);
    std::vector<std::string> groups;
    if (const auto xrecord =
            kvdbXrecordAtKey(settings.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false))
      for (KvResBufPtr item = xrecord->dataChain(database.get()); item; item = item->nextInChain())
        if (item->groupCode() == 102) groups.push_back(item->stringValue().toAnsi());
    EXPECT_EQ(groups, c.groups);
  }
}

TEST_F(PlotSettings, ADxfRecordWithoutThePlotSettingsPartLeavesTheValuesAlone) {
  const KvDbObjectId source = addSettings(u"none_device");
  std::string text = writeDxf(source, KvDb::kDwgAC1032, false);
  // Cut from the group code before the subclass marker up to the EOF group.
  const auto lineStart = [&](const char* what) {
    const size_t at = text.find(what);
    return at == std::string::npos ? at : text.rfind('\n', at - 2) + 1;
  };
  const size_t from = lineStart("AcDbPlotSettings");
  const size_t to = lineStart("EOF");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  text.erase(from, to - from);
  const KvDbObjectId target = addSettings(u"Kept.pc3");
  {
    const auto settings = KvDbPlotSettings::cast(target.openOrThrow(KvDb::openForWriting).get());
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(settings.get());
    p->shadePlotMode = 3;
    p->shadePlotResLevel = 4;
    p->shadePlotCustomDpi = 600;
  }
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(text.data(), uint32_t(text.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1032, 0);
  loader->setCurrentObjectId(target);
  const auto filer = newDxfFiler(false);
  filer->setController(loader.get());
  ASSERT_EQ(filer->nextGroupCode(), 0);
  ASSERT_EQ(filer->readStringValue().toAnsi(), std::string("PLOTSETTINGS"));
  ASSERT_EQ(target.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
  ASSERT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(filer->readStringValue().toAnsi(), std::string("EOF"));
  const KvDbPlotSettingsImpl* p =
      KvDbPlotSettingsImpl::of(KvDbPlotSettings::cast(target.openOrThrow().get()).get());
  EXPECT_EQ(p->deviceName, KvString(u"Kept.pc3"));
  EXPECT_EQ(p->shadePlotMode, 3);
  EXPECT_EQ(p->shadePlotResLevel, 4);
  EXPECT_EQ(p->shadePlotCustomDpi, 600);
}

}  // namespace

}  // namespace kvdbplotsettingstest
