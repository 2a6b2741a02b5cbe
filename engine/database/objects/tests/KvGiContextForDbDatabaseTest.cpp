#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseForId.h"
#include "KvDbDatabasePE.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbMaterial.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbPlaceHolder.h"
#include "KvDbRasterVariables.h"
#include "KvDbSymbolTables.h"
#include "KvDbTestEntity.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiContextualColors.h"
#include "KvGiDrawable.h"
#include "KvGiModuleClasses.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageLoader.h"
#include "KvGiSelectionStyle.h"
#include "KvGiTextStyle.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvMemoryStream.h"
#include "KvPsPlotStyleData.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"
#include "KvRxRuntime.h"

namespace kvgicontextfordbdatabasetest {

namespace {

// A style that writes its position into value1 and its lineweight mark as given.
class Style : public KvPsPlotStyle {
 public:
  Style(int16_t position, double lineweightMark) : position_(position), mark_(lineweightMark) {}
  void writeData(KvPsPlotStyleData& data) const override {
    data.value1 = position_;
    data.lineweight = mark_;
  }

 private:
  int16_t position_;
  double mark_;
};

// Three styles "Thin", "Wide", "Own" with lineweight marks 1, 3 and 0, and the list
// 0.13, 0.25, 0.5 mm; a fourth "Lost" whose mark 9 is past the list.
class Table : public KvPsPlotStyleTable {
 public:
  Table() {
    const std::pair<const char16_t*, double> made[] = {
        {u"Thin", 1.0}, {u"Wide", 3.0}, {u"Own", 0.0}, {u"Lost", 9.0}};
    for (const auto& [name, mark] : made) {
      names_.push_back(KvString(name));
      styles_.push_back(KvRxObjectImpl<Style>::createObject(int16_t(styles_.size()), mark));
    }
  }
  int32_t plotStyleCount() const override { return int32_t(styles_.size()); }
  KvSmartPtr<KvPsPlotStyle> plotStyleAt(int32_t position) const override {
    if (position < 0 || position >= plotStyleCount()) return {};
    return styles_[size_t(position)];
  }
  KvSmartPtr<KvPsPlotStyle> plotStyleNamed(const KvString& name) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return styles_[i];
    return {};
  }
  int32_t lineweightCount() const override { return 3; }
  double lineweightAt(int32_t position) const override {
    constexpr double kList[] = {0.13, 0.25, 0.5};
    return kList[position];
  }

 private:
  std::vector<KvString> names_;
  std::vector<KvSmartPtr<KvPsPlotStyle>> styles_;
};

KvStreamBuf* gStreamSeen = nullptr;

class PlotStyleServices : public KvPsPlotStyleServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  KvSmartPtr<KvPsPlotStyleTable> loadPlotStyleTable(KvStreamBuf* stream) override {
    gStreamSeen = stream;
    return KvRxObjectImpl<Table>::createObject();
  }
};

using ProbeStream = KvStaticRxObject<KvStreamBuf>;

constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbRasterVariablesObject>(),
};

}  // namespace

class GiContextForDbDatabase : public KvDbObjectsFilingTest {
 protected:
  static constexpr KvRxStaticModuleRecord kWithPlotStyles[] = {
      kModules[0],
      kModules[1],
      kModules[2],
      {u"PlotStyleServices", KvRxStaticModule<PlotStyleServices>::entry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    classes_.registerClasses(kClasses);
    // The bare test drawing gets the named objects dictionary the queries look into.
    database->databaseImpl()->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
    context.attachDatabase(database.get(), true);
  }
  void TearDown() override {
    context.attachDatabase(nullptr, false);
    drawing.reset();
    database = nullptr;
    std::exchange(classes_, {}).unwind();
    KvDbObjectsFilingTest::TearDown();
  }
  void loadTable() {
    kvrxSetStaticModuleTable(kWithPlotStyles);
    ProbeStream stream;
    context.loadPlotStyleTable(&stream);
    EXPECT_EQ(gStreamSeen, &stream);
  }
  bool hasImageVars() {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
    return named->hasKey(KvString(u"ACAD_IMAGE_VARS"));
  }
  void addImageVars(int32_t quality) {
    const KvSmartPtr<KvDbRasterVariablesObject> made = KvDbRasterVariablesObject::createInstance();
    made->putImageQuality(quality);
    KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_IMAGE_VARS"), made.get());
  }

  KvGiContextForDbDatabase context;
  KvRxModuleSteps classes_;
};

TEST_F(GiContextForDbDatabase, WithoutADatabaseEveryAnswerIsNeutral) {
  KvGiContextForDbDatabase alone;
  EXPECT_EQ(alone.isolineCount(), 4);
  EXPECT_EQ(alone.textQuality(), 50);
  EXPECT_EQ(alone.linetypeScale(), 1.0);
  EXPECT_TRUE(alone.textFillMode());
  EXPECT_TRUE(alone.solidFillEnabled());
  EXPECT_FALSE(alone.quickTextEnabled());
  EXPECT_EQ(alone.defaultLineWeight(), 0);
  EXPECT_TRUE(alone.highImageQuality());
  EXPECT_EQ(alone.fadingPercent(0), 0);
  EXPECT_EQ(alone.contextFlags(), 0u);
  // Without a drawing the plain highlight of a context without one.
  KvGiSelectionStyle style;
  style.entries[1].middle = 77;
  EXPECT_TRUE(alone.fillSelectionStyle(0, style));
  EXPECT_EQ(style.entries[1].middle, 0u);
  EXPECT_EQ(style.entries[0].first.flags, 3u);
  EXPECT_FALSE(alone.createSectionGeometryManager()) << "no section service class is registered";
}

TEST_F(GiContextForDbDatabase, SettingsComeFromTheDrawingAndTheHost) {
  database->assignLTSCALE(2.5);
  database->assignISOLINES(12);
  database->assignFILLMODE(false);
  database->assignQTEXTMODE(true);
  database->assignTEXTQLTY(80);
  host.assignTEXTFILL(false);
  host.assignLWDEFAULT(35);
  host.assignIMAGEHLT(2);
  host.assignLINESMOOTHING(3);
  EXPECT_EQ(context.linetypeScale(), 2.5);
  EXPECT_EQ(context.isolineCount(), 12);
  EXPECT_FALSE(context.solidFillEnabled());
  EXPECT_TRUE(context.quickTextEnabled());
  EXPECT_EQ(context.textQuality(), 80);
  EXPECT_FALSE(context.textFillMode());
  EXPECT_EQ(context.defaultLineWeight(), 35);
  EXPECT_EQ(context.imageHighlightSetting(), 2);
  EXPECT_TRUE(context.lineSmoothingEnabled());
  EXPECT_FALSE(context.xrefOverride());
  database->assignXREFOVERRIDE(1);
  EXPECT_TRUE(context.xrefOverride());
}

TEST_F(GiContextForDbDatabase, SilhouettesAreAskedForOnlyWithDispsilh) {
  EXPECT_EQ(context.contextFlags(), 0u);
  context.setPlotGenerationMode(true);
  EXPECT_EQ(context.contextFlags(), 0u);
  database->assignDISPSILH(true);
  EXPECT_EQ(context.contextFlags(), 3u);
  context.setPlotGenerationMode(false);
  EXPECT_EQ(context.contextFlags(), 2u);
  context.setOptionFlags(KvGiContextForDbDatabase::kSilhouettesAsInPlots, true);
  EXPECT_EQ(context.contextFlags(), 3u);
}

TEST_F(GiContextForDbDatabase, FadingPercentByKind) {
  host.assignLAYLOCKFADECTL(-50);
  host.assignXDWGFADECTL(30);
  host.assignXFADECTL(70);
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 30}, {2, 70}, {3, 0}, {-1, 0}};
  for (const auto& [kind, expected] : cases)
    EXPECT_EQ(context.fadingPercent(kind), expected) << "kind " << kind;
  host.assignLAYLOCKFADECTL(40);
  EXPECT_EQ(context.fadingPercent(0), 40);
}

TEST_F(GiContextForDbDatabase, DestroyingAWatchedDatabaseLeavesTheAnswersWithoutOne) {
  database->assignISOLINES(9);
  EXPECT_EQ(context.isolineCount(), 9);
  EXPECT_TRUE(context.hasReactor());
  drawing.reset();
  database = nullptr;
  EXPECT_EQ(context.database(), nullptr);
  EXPECT_FALSE(context.hasReactor());
  EXPECT_EQ(context.isolineCount(), 4);
}

TEST_F(GiContextForDbDatabase, ImageQualityIsLookedUpWithoutMakingTheVariables) {
  EXPECT_TRUE(context.highImageQuality());
  EXPECT_FALSE(hasImageVars()) << "a query while drawing made ACAD_IMAGE_VARS";
  addImageVars(0);
  EXPECT_FALSE(context.highImageQuality());
}

TEST_F(GiContextForDbDatabase, ImageQualityHighWhenTheVariablesSayHigh) {
  addImageVars(1);
  EXPECT_TRUE(context.highImageQuality());
}

TEST_F(GiContextForDbDatabase, NoPlotStylesWithoutTheModule) {
  ProbeStream stream;
  context.loadPlotStyleTable(&stream);
  EXPECT_EQ(context.plotStyleTable(), nullptr);
  EXPECT_EQ(context.plotStyleKind(), 0);
  KvPsPlotStyleData data;
  data.value1 = 5;
  context.plotStyleByColourIndex(1, data);
  EXPECT_EQ(data.value1, KvPsPlotStyleData().value1);
}

TEST_F(GiContextForDbDatabase, PlotStyleKindFollowsPstylemodeOnlyOnceATableIsLoaded) {
  database->databaseImpl()->header_.vars.PSTYLEMODE = false;
  EXPECT_EQ(context.plotStyleKind(), 0);
  loadTable();
  EXPECT_EQ(context.plotStyleKind(), 2);
  database->databaseImpl()->header_.vars.PSTYLEMODE = true;
  EXPECT_EQ(context.plotStyleKind(), 1);
}

TEST_F(GiContextForDbDatabase, PlotStyleByColourIndexStaysInsideTheTable) {
  loadTable();
  const KvPsPlotStyleData defaults;
  const struct {
    int32_t index;
    int16_t position;  // -1: the defaults
    double lineweight;
  } cases[] = {
      {1, 0, 0.13},    // mark 1: the first lineweight of the list
      {2, 1, 0.5},     // mark 3: the third
      {3, 2, -1.0},    // mark 0: the object's own, made -1
      {4, 3, -1.0},    // mark 9 is past the list: the object's own
      {5, -1, 0.0},    // past the table's styles
      {0, -1, 0.0},    // by block has no style of its own
      {256, -1, 0.0},  // nor has by layer
      {-3, -1, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    KvPsPlotStyleData data;
    data.value1 = 99;
    context.plotStyleByColourIndex(c.index, data);
    if (c.position < 0) {
      EXPECT_EQ(data.value1, defaults.value1);
      EXPECT_EQ(data.lineweight, defaults.lineweight);
    } else {
      EXPECT_EQ(data.value1, c.position);
      EXPECT_DOUBLE_EQ(data.lineweight, c.lineweight);
    }
  }
}

TEST_F(GiContextForDbDatabase, PlotStyleByNameIdTakesTheNameOfTheDictionaryEntry) {
  loadTable();
  const KvDbDictionaryPtr names = KvDbDictionary::cast(
      database->plotStyleNameDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbPlaceHolder> wide = KvDbPlaceHolder::createInstance();
  const KvDbObjectId wideId = names->store(KvString(u"Wide"), wide.get());
  const KvSmartPtr<KvDbPlaceHolder> other = KvDbPlaceHolder::createInstance();
  const KvDbObjectId otherId = names->store(KvString(u"Not in the table"), other.get());
  names->downgradeToRead();
  KvPsPlotStyleData data;
  context.plotStyleByNameId(wideId.stub(), data);
  EXPECT_EQ(data.value1, 1);
  EXPECT_DOUBLE_EQ(data.lineweight, 0.5);
  data.value1 = 99;
  context.plotStyleByNameId(otherId.stub(), data);
  EXPECT_EQ(data.value1, KvPsPlotStyleData().value1);
}

TEST_F(GiContextForDbDatabase, SelectionStyleFromTheHostsSelectionEffect) {
  host.assignSELECTIONEFFECT(0);
  KvGiSelectionStyle style;
  ASSERT_TRUE(context.fillSelectionStyle(0, style));
  EXPECT_EQ(style.entries[0].first.flags, 3u) << "the plain highlight";
  EXPECT_EQ(style.entries[1].middle, 0u);

  host.assignSELECTIONEFFECT(1);
  style.entries[3].first.flags = 0x8;
  ASSERT_TRUE(context.fillSelectionStyle(0, style));
  const KvGiSelectionStyleEntry* e = style.entries;
  EXPECT_EQ(e[0].first.flags, 0x11u);
  EXPECT_EQ(e[0].first.value, 255);
  EXPECT_EQ(e[0].first.colour.color() & 0xFFFFFF, 0u);
  EXPECT_EQ(e[0].second.flags, 0x1u);
  EXPECT_EQ(e[1].first.flags, 0x15u);
  EXPECT_EQ(e[1].first.colour.red(), 48);
  EXPECT_EQ(e[1].first.colour.green(), 115);
  EXPECT_EQ(e[1].first.colour.blue(), 250);
  EXPECT_EQ(e[1].first.value, 128);
  EXPECT_EQ(e[1].middle, 5u);
  EXPECT_EQ(e[1].second.flags, 0x5u);
  EXPECT_EQ(e[1].second.value, 140);
  EXPECT_EQ(e[2].first.flags, e[0].first.flags);
  EXPECT_EQ(e[2].second.value, e[0].second.value);
  // Entry 3 is entry 1 with its own bit 0x8 kept.
  EXPECT_EQ(e[3].first.flags, 0x1Du);
  EXPECT_EQ(e[3].second.flags, 0x5u);
  EXPECT_EQ(e[3].middle, 5u);

  host.assignSELECTIONEFFECTCOLOR(3);
  ASSERT_TRUE(context.fillSelectionStyle(0, style));
  for (int i = 0; i < KvGiSelectionStyle::kEntryCount; ++i) {
    SCOPED_TRACE(i);
    for (const KvGiSelectionStylePart* part : {&style.entries[i].first, &style.entries[i].second}) {
      if (part->flags & 0x4) {
        EXPECT_TRUE(part->colour.isByACI());
        EXPECT_EQ(part->colour.indexValue(), 3);
      } else {
        EXPECT_TRUE(part->colour.isByColor());
      }
    }
  }
}

TEST_F(GiContextForDbDatabase, OptionBitsAndTheTwoBitMode) {
  const std::pair<int32_t, int32_t> modes[] = {{1, 1}, {2, 2}, {3, 0}, {0, 0}};
  for (const auto& [set, read] : modes) {
    context.setTwoBitMode(set);
    EXPECT_EQ(context.twoBitMode(), read) << set;
  }
  int value = 0;
  EXPECT_EQ(context.filterThroughBit12(&value), &value);
  context.setOptionFlags(KvGiContextForDbDatabase::kOptionBit12, true);
  EXPECT_EQ(context.filterThroughBit12(&value), nullptr);
  // The watch bit belongs to attachDatabase.
  context.setOptionFlags(0x20, false);
  EXPECT_TRUE(context.hasReactor());
  context.setGsModelEnabled(true);
  EXPECT_TRUE(context.gsModelEnabled());
  EXPECT_EQ(context.twoBitMode(), 0);
}

TEST_F(GiContextForDbDatabase, TheRuntimeClassMakesCountedContextsThatLoadImages) {
  const KvRxClass* c = KvGiContextForDbDatabase::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"KvGiContextForDbDatabase"));
  const KvSmartPtr<KvGiContextForDbDatabase> made =
      KvGiContextForDbDatabase::cast(c->newInstance().get());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_NE(KvSmartPtr<KvGiRasterImageLoaderPE>::queryFrom(made.get()).get(), nullptr);
}

// A raster-services module that reads every stream as a 4 x 2 image and counts its reads.
class CountingRasterServices : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t) const override { return true; }
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf*) override {
    ++reads;
    KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setSize(4, 2);
    return image;
  }
  bool saveImage(KvGiRasterImage*, KvStreamBuf*, uint32_t) override { return false; }
  static inline int reads = 0;
};

// The database's loader reads the file where the host finds it, and nothing when the host finds
// nothing or opens no referenced files, though the file exists under its own name.
TEST_F(GiContextForDbDatabase, ImagesAreReadWhereTheHostFindsThem) {
  static constexpr KvRxStaticModuleRecord kWithRaster[] = {
      kModules[0], kModules[1], kModules[2],
      {u"RxRasterServices", KvRxStaticModule<CountingRasterServices>::entry},
      {nullptr, nullptr},
  };
  kvrxSetStaticModuleTable(kWithRaster);
  services.onAccessFile = [](const KvString& name, uint32_t) {
    return name == KvString(u"wood.png") || name == KvString(u"maps/wood.png");
  };
  services.onCreateFile = [](const KvString&, uint32_t, uint32_t, uint32_t) {
    return KvSmartPtr<KvStreamBuf>(KvMemoryStream::createNew(64));
  };
  const KvSmartPtr<KvGiRasterImageLoaderPE> loader =
      KvSmartPtr<KvGiRasterImageLoaderPE>::queryFrom(&context);
  ASSERT_TRUE(loader);
  CountingRasterServices::reads = 0;
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"wood.png"), database.get(), 10));
  EXPECT_EQ(CountingRasterServices::reads, 0) << "the host found nothing";

  std::vector<std::pair<std::string, int32_t>> asked;
  host.onFindFile = [&](const KvString& name, int32_t hint) {
    asked.emplace_back(name.toAnsi(), hint);
    return KvString(u"maps/") + name;
  };
  const KvSmartPtr<KvGiRasterImage> read =
      loader->loadRasterImage(KvString(u"wood.png"), database.get(), 10);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->widthPixels(), 4u);
  EXPECT_EQ(CountingRasterServices::reads, 1);
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int32_t>>{{"wood.png", 10}}));

  host.setOpensReferencedFiles(false);
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"wood.png"), database.get(), 10));
  EXPECT_EQ(CountingRasterServices::reads, 1);
  host.setOpensReferencedFiles(true);
  host.onFindFile = nullptr;
  kvrxDynamicLinker()->closeUnusedModules();
  kvrxSetStaticModuleTable(kModules);
}

// A view gets its viewport's id and, only while the context prepares them, contextual colours of
// its own. Each update gives them the context of what the view shows and fills them with that
// context's defaults, once: colours set since are kept while the view's kind stays.
TEST_F(GiContextForDbDatabase, ViewsGetContextualColoursForWhatTheyShow) {
  const KvDbObjectId viewport = database->namedObjectsDictionaryId();
  KvGsClientViewInfo info;
  info.acadWindowId = 5;
  context.prepareViewInfo(viewport.stub(), info);
  EXPECT_EQ(info.viewportObjectId, viewport.stub());
  EXPECT_EQ(info.acadWindowId, 0);
  EXPECT_EQ(info.contextualColors, nullptr);

  context.setOptionFlags(KvGiContextForDbDatabase::kContextualColours, true);
  KvGsClientViewInfo model, paper;
  context.prepareViewInfo(viewport.stub(), model);
  context.prepareViewInfo(viewport.stub(), paper);
  auto* modelColours = dynamic_cast<KvGiContextualColorsImpl*>(model.contextualColors);
  auto* paperColours = dynamic_cast<KvGiContextualColorsImpl*>(paper.contextualColors);
  ASSERT_NE(modelColours, nullptr);
  ASSERT_NE(paperColours, nullptr);
  EXPECT_NE(modelColours, paperColours);
  EXPECT_EQ(modelColours->context(), -1);

  const KvSmartPtr<KvGsViewWrapperMinimalImpl> modelView = KvGsViewWrapperMinimalImpl::createNew();
  const KvSmartPtr<KvGsViewWrapperMinimalImpl> paperView = KvGsViewWrapperMinimalImpl::createNew();
  paper.viewportFlags = 0x2;
  modelView->assignClientViewInfo(model);
  paperView->assignClientViewInfo(paper);
  const struct {
    KvGsViewWrapperMinimalImpl* view;
    int32_t mode;
    int32_t context;
    uint32_t colour0;  // the first default colour of that context
  } rows[] = {
      {paperView.get(), 3, 1, 0xC29DB0EAu},  // paper space, whatever the mode
      {modelView.get(), 0, 2, 0xC2DCDCDCu},  // a model view in 2D wireframe
      {modelView.get(), 3, 3, 0xC2E6E6E6u},  // any other model view
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.context);
    row.view->assignMode(row.mode);
    auto* colours =
        dynamic_cast<KvGiContextualColorsImpl*>(row.view->clientViewInfo().contextualColors);
    context.updateContextualColours(row.view);
    EXPECT_EQ(colours->context(), row.context);
    EXPECT_EQ(colours->colorAt(0).color(), row.colour0);
    // The same kind again: no refill.
    colours->setColorAt(0, KvCmEntityColor(0xC2010203u));
    context.updateContextualColours(row.view);
    EXPECT_EQ(colours->colorAt(0).color(), 0xC2010203u);
  }
  // Colours of another kind, and a view without any, are left alone.
  const KvRxObjectPtr redirect = kvgiConstructContextualColorsRedir();
  KvGsClientViewInfo other;
  other.contextualColors = KvGiContextualColors::cast(redirect.get()).get();
  modelView->assignClientViewInfo(other);
  context.updateContextualColours(modelView.get());
  context.updateContextualColours(nullptr);
}

namespace {

// The drawings' own protocol, recording what it is asked to open; a set answer stands in for
// the object.
class RecordingDatabasePE : public KvDbDatabasePE {
 public:
  KvRxObjectPtr openObjectForRead(KvDbObjectId id) const override {
    opened.push_back(id);
    return answer ? answer : KvDbDatabasePE::openObjectForRead(id);
  }
  mutable std::vector<KvDbObjectId> opened;
  KvRxObjectPtr answer;
};

class NotDrawable : public KvRxObject {};

KvDbDatabase* gResolved = nullptr;
KvDbDatabase* resolvedDatabase(const KvDbObjectId&) { return gResolved; }

}  // namespace

// An id of the attached drawing opens directly; an id of another drawing through that drawing's
// protocol, whose answer must be drawable; a drawing without the protocol opens nothing, unless
// a resolver names the attached drawing as the one serving the id.
TEST_F(GiContextForDbDatabase, DrawablesOpenThroughTheirOwnDrawing) {
  const KvDbObjectId own = database->addObject(KvDbDictionary::createInstance().get());
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId foreign = other->addObject(KvDbDictionary::createInstance().get());
  ASSERT_EQ(foreign.database(), other.get());

  KvStaticRxObject<RecordingDatabasePE> pe;
  KvRxClass* databaseClass = KvDbDatabase::staticClass();
  const KvRxObjectPtr previous = databaseClass->addExtension(KvDbBaseDatabasePE::staticClass(), &pe);
  EXPECT_EQ(context.openDrawable(own.stub()).get(), own.openOrThrow(KvDb::openForReading).get());
  EXPECT_TRUE(pe.opened.empty());
  EXPECT_EQ(context.openDrawable(foreign.stub()).get(),
            foreign.openOrThrow(KvDb::openForReading).get());
  ASSERT_EQ(pe.opened.size(), 1u);
  EXPECT_EQ(pe.opened[0], foreign);
  pe.answer = KvRxObjectPtr(new KvRxObjectImpl<NotDrawable>(), kvAdopt);
  try {
    context.openDrawable(foreign.stub());
    ADD_FAILURE() << "an object that cannot be drawn was handed out";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  pe.answer = nullptr;

  databaseClass->removeExtension(KvDbBaseDatabasePE::staticClass());
  EXPECT_FALSE(context.openDrawable(foreign.stub()));
  gResolved = database.get();
  kvdbAddDatabaseResolver(resolvedDatabase);
  EXPECT_EQ(context.openDrawable(foreign.stub()).get(),
            foreign.openOrThrow(KvDb::openForReading).get());
  kvdbRemoveDatabaseResolver(resolvedDatabase);
  gResolved = nullptr;
  if (previous) databaseClass->addExtension(KvDbBaseDatabasePE::staticClass(), previous.get());
  EXPECT_EQ(pe.opened.size(), 2u);
}

// Ids by handle, extended data and material lookups come from the drawing the context is
// attached to (or the one a caller names); without a drawing they find nothing.
TEST_F(GiContextForDbDatabase, IdsByHandleAndSynergyDataComeFromTheAttachedDrawing) {
  const KvDbObjectId plain = database->addObject(KvDbDictionary::createInstance().get());
  const KvDbObjectId marked = database->addObject(KvDbDictionary::createInstance().get());
  const KvDbObjectId otherApp = database->addObject(KvDbDictionary::createInstance().get());
  const auto giveXData = [](KvDbObjectId id, const char16_t* application) {
    KvResBufPtr chain = KvResBuf::createWithString(1001, application);
    chain->linkNext(KvResBuf::createWithString(1000, u"data").get());
    id.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  };
  giveXData(marked, u"AcSynergy");
  giveXData(otherApp, u"NOTSYNERGY");
  const uint64_t handle = marked.handle().value();
  EXPECT_EQ(context.idOfHandle(uint32_t(handle), uint32_t(handle >> 32)), marked.stub());
  EXPECT_EQ(context.idOfHandle(0xFFFFFF, 0), nullptr) << "a handle the drawing does not hold";
  const struct {
    KvGiObjectId id;
    bool expected;
  } cases[] = {{marked.stub(), true}, {otherApp.stub(), false}, {plain.stub(), false},
               {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(context.hasSynergyData(c.id), c.expected);

  KvGiContextForDbDatabase alone;
  EXPECT_EQ(alone.idOfHandle(uint32_t(handle), uint32_t(handle >> 32)), nullptr);
  EXPECT_FALSE(alone.hasSynergyData(marked.stub()));
}

TEST_F(GiContextForDbDatabase, MaterialsAreFoundByNameAndByHandle) {
  KvRxModuleSteps materials;
  static constexpr KvRxClassRegistration kMaterial[] = {kvrxRegistrationOf<KvDbMaterial>()};
  if (!KvDbMaterial::staticClass()) materials.registerClasses(kMaterial);
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
      database->materialDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId steel = dictionary->store(KvString(u"Steel"), KvDbMaterial::createInstance().get());
  const KvDbObjectId notMaterial =
      dictionary->store(KvString(u"Odd"), KvDbPlaceHolder::createInstance().get());
  dictionary->downgradeToRead();

  EXPECT_EQ(context.materialIdByName(nullptr, KvString(u"Steel")), steel.stub());
  EXPECT_EQ(context.materialIdByName(database.get(), KvString(u"Steel")), steel.stub());
  EXPECT_EQ(context.materialIdByName(nullptr, KvString(u"Glass")), nullptr);
  EXPECT_EQ(context.materialIdByHandle(nullptr, steel.handle().value()), steel.stub());
  EXPECT_EQ(context.materialIdByHandle(nullptr, notMaterial.handle().value()), nullptr)
      << "an object that is not a material";
  EXPECT_EQ(context.materialIdByHandle(nullptr, 0), nullptr);

  // A drawing the caller names is searched in place of the attached one.
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->databaseImpl()->header_.ids.namedObjectsDictionary =
      other->addObject(KvDbDictionary::createInstance().get());
  EXPECT_EQ(context.materialIdByName(other.get(), KvString(u"Steel")), nullptr);
  EXPECT_EQ(context.materialIdByHandle(other.get(), steel.handle().value()), nullptr);

  KvGiContextForDbDatabase alone;
  EXPECT_EQ(alone.materialIdByName(nullptr, KvString(u"Steel")), nullptr);
  EXPECT_EQ(alone.materialIdByHandle(nullptr, steel.handle().value()), nullptr);
  std::exchange(materials, {}).unwind();
}

// The circle zoom percent is the viewport's circle sides through its view data; an id that opens
// nothing gives 100, an object without view data the not-that-kind-of-class error.
TEST_F(GiContextForDbDatabase, CircleZoomPercentComesFromTheViewportsViewData) {
  const KvSmartPtr<KvDbViewportTableRecord> record = KvDbViewportTableRecord::createInstance();
  record->putCircleSides(1250);
  const KvDbObjectId vport = database->addObject(record.get());
  record->downgradeToRead();
  EXPECT_EQ(context.viewportCircleZoomPercent(vport.stub()), 1250);
  EXPECT_EQ(context.viewportCircleZoomPercent(nullptr), 100);
  const KvDbObjectId dictionary = database->addObject(KvDbDictionary::createInstance().get());
  try {
    context.viewportCircleZoomPercent(dictionary.stub());
    ADD_FAILURE() << "a dictionary answered as a viewport";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

namespace {

// A drawable of a given runtime class and stored id.
class NamedDrawable : public KvGiDrawable {
 public:
  NamedDrawable(KvRxClass* c, KvGiObjectId id) : class_(c), id_(id) {}
  KvRxClass* dynamicClass() const override { return class_; }
  bool isStored() const override { return id_ != nullptr; }
  KvGiObjectId storedId() const override { return id_; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvRxClass* class_;
  KvGiObjectId id_;
};

}  // namespace

TEST_F(GiContextForDbDatabase, ResidentDrawablesNeedModeBitStoredIdAndAnOrdinaryClass) {
  KvRxClassDescription named;
  named.name = KvString(u"AcModelDocObj");
  named.parent = KvGiDrawable::staticClass();
  KvRxClass* modelDoc = kvrxRegisterClass(named);
  const KvDbObjectId id = database->addObject(KvDbDictionary::createInstance().get());
  KvStaticRxObject<NamedDrawable> stored(KvGiDrawable::staticClass(), id.stub());
  KvStaticRxObject<NamedDrawable> unstored(KvGiDrawable::staticClass(), nullptr);
  KvStaticRxObject<NamedDrawable> document(modelDoc, id.stub());
  const struct {
    uint8_t mode;
    const KvGiDrawable* drawable;
    uint32_t flags;
    bool expected;
  } cases[] = {
      {1, &stored, 0, true},         {3, &stored, 0x00FFFFFF, true},
      {2, &stored, 0, false},        {1, &stored, 1u << 24, false},
      {1, &unstored, 0, false},      {1, nullptr, 0, false},
      {1, &document, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(context.acceptsResidentDrawable(cases[i].mode, cases[i].drawable, cases[i].flags),
              cases[i].expected)
        << "case " << i;
  kvrxUnregisterClass(modelDoc);
}

// Font services that load nothing, so that a style can be filled without font files.
class NoFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle&, KvDbDatabase*) override {}
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }
};

// The default text style is the first record of the drawing's text style table; without a
// drawing, or a drawing without the table, the style stays as it was.
TEST_F(GiContextForDbDatabase, DefaultTextStyleIsTheFirstStyleOfTheDrawing) {
  const KvSmartPtr<NoFontServices> fonts = KvRxObjectImpl<NoFontServices>::createObject();
  kvrxRootDictionary()->store(kvrxFontServicesName(), fonts.get());
  KvGiTextStyle style;
  style.assignFontFile(KvString(u"kept.shx"));
  context.defaultTextStyle(style);
  EXPECT_EQ(style.fontFileName(), KvString(u"kept.shx")) << "a drawing without the table";

  const KvDbObjectId table = database->addObject(KvDbTextStyleTable::createInstance().get());
  database->databaseImpl()->header_.ids.textStyleTable = table;
  KvRxClass* recordClass = KvDbTextStyleTableRecord::staticClass();
  const std::pair<const char16_t*, const char16_t*> records[] = {{u"First", u"first.shx"},
                                                                 {u"Second", u"second.shx"}};
  for (const auto& [name, file] : records) {
    const KvDbObjectId id = KvDbTestDrawing::addRecord(database.get(), table, name, recordClass);
    KvSmartPtr<KvDbTextStyleTableRecord>::fromObject(id.openOrThrow(KvDb::openForWriting).get())
        ->putFileName(KvString(file));
  }
  context.defaultTextStyle(style);
  EXPECT_EQ(style.fontFileName(), KvString(u"first.shx"));

  KvGiTextStyle unchanged;
  unchanged.assignFontFile(KvString(u"kept.shx"));
  KvGiContextForDbDatabase alone;
  alone.defaultTextStyle(unchanged);
  EXPECT_EQ(unchanged.fontFileName(), KvString(u"kept.shx"));
  kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
}

}  // namespace kvgicontextfordbdatabasetest
