// The host services with the real engine behind them: new drawings, reading and recovering
// drawings, the objects the host makes and keeps, and the services of subsystems this program
// does not have.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "ExBitmapDevice.h"
#include "ExHostAppServices.h"
#include "KvAppTestSupport.h"
#include "KvAuditInfo.h"
#include "KvBaseFileBuf.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbLayoutManager.h"
#include "KvDbPlotSettingsValidator.h"
#include "KvDbSymbolTable.h"
#include "KvDbAbstractViewportData.h"
#include "KvError.h"
#include "KvFontDescriptor.h"
#include "KvGiTextStyle.h"
#include "KvGiRasterImage.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsViewVisibility.h"
#include "KvHatchPatternManager.h"
#include "KvModelerGeometry.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvqServices.h"
#include "ThumbnailExtractionDevice.h"

namespace exhostappdrawingstest {

namespace {

// The converter's services with every engine module it links, started for one test.
class ExHostAppDrawings : public ::testing::Test {
 protected:
  void SetUp() override {
    host.initializeKit();
    ASSERT_TRUE(host.isKitInitialized());
  }

  // A new metric drawing with a few values that differ from the defaults, saved as DXF.
  void writeDrawing(const std::string& path, KvDb::DwgVersion version = KvDb::kDwgAC1032) {
    KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 1);
    database->assignLTSCALE(2.5);
    database->assignFILLETRAD(0.75);
    database->assignUSERI1(42);
    KvSmartPtr<KvWrFileBuf> out = KvRxObjectImpl<KvWrFileBuf>::createObject();
    out->open(wideOf(path), KvBaseFileBuf::kDenyNone, KvBaseFileBuf::kWrite,
              KvBaseFileBuf::kCreateAlways);
    database->saveToStream(out.get(), kFileTypeAsciiDxf, version, false, 16);
    out->close();
  }
  static void expectWrittenValues(KvDbDatabase* database) {
    EXPECT_EQ(database->fetchLTSCALE(), 2.5);
    EXPECT_EQ(database->fetchFILLETRAD(), 0.75);
    EXPECT_EQ(database->fetchUSERI1(), 42);
    EXPECT_EQ(database->fetchMEASUREMENT(), 1);
    EXPECT_EQ(database->fetchLIMMAX(), KvGePoint2d(420, 297));
  }
  KvSmartPtr<KvStreamBuf> openForReading(const std::string& path) {
    return host.createFile(wideOf(path), KvBaseFileBuf::kRead, KvBaseFileBuf::kDenyNone,
                           KvBaseFileBuf::kOpenExisting);
  }

  KvTempFolder temp;
  KvqServices host;
};

// An audit that counts what it is told.
class CountingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString&, const KvString&, const KvString&) override {
    ++reported;
  }
  int reported = 0;
};

}  // namespace

TEST_F(ExHostAppDrawings, NewDatabasesAreImperialForMeasurement0AndMetricOtherwise) {
  const struct {
    int32_t measurement;
    int32_t MEASUREMENT;
    KvGePoint2d LIMMAX;
    double TEXTSIZE;
    int32_t INSUNITS;
    const char16_t* CENTERLTYPEFILE;
  } cases[] = {
      {0, 0, KvGePoint2d(12, 9), 0.2, 1, u"acad.lin"},
      {1, 1, KvGePoint2d(420, 297), 2.5, 4, u"acadiso.lin"},
      {7, 1, KvGePoint2d(420, 297), 2.5, 4, u"acadiso.lin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    const KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, c.measurement);
    ASSERT_TRUE(database);
    EXPECT_EQ(database->hostServices(), static_cast<KvDbHostAppServices*>(&host));
    EXPECT_TRUE(database->fileName().isEmpty());
    EXPECT_EQ(database->fetchMEASUREMENT(), c.MEASUREMENT);
    EXPECT_EQ(database->fetchLIMMAX(), c.LIMMAX);
    EXPECT_EQ(database->fetchTEXTSIZE(), c.TEXTSIZE);
    EXPECT_EQ(database->fetchINSUNITS(), c.INSUNITS);
    EXPECT_EQ(database->fetchCENTERLTYPEFILE(), KvString(c.CENTERLTYPEFILE));
    // The default contents: the layer "0", the model space and the layouts.
    const KvSmartPtr<KvDbSymbolTable> layers =
        KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
    EXPECT_TRUE(layers->containsName(KvString(u"0")));
    EXPECT_FALSE(database->modelSpaceBlockId().isNull());
    const KvDbLayoutManagerPtr manager = kvdbLayoutManagerOf(database.get());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->layoutCount(database.get()), 3);
  }
}

TEST_F(ExHostAppDrawings, ANewDatabaseWithoutDefaultsIsEmpty) {
  const KvSmartPtr<KvDbDatabase> database = host.newDatabase(false);
  ASSERT_TRUE(database);
  EXPECT_EQ(database->hostServices(), static_cast<KvDbHostAppServices*>(&host));
  EXPECT_TRUE(database->layerTableId().isNull());
  EXPECT_TRUE(database->blockTableId().isNull());
}

TEST_F(ExHostAppDrawings, LoadsADrawingFileAndStream) {
  const std::string path = temp.path("plan.dxf");
  writeDrawing(path);
  {
    const KvSmartPtr<KvDbDatabase> database =
        host.loadDrawingFile(wideOf(path), false, false, KvBaseFileBuf::kDenyNone, KvString());
    ASSERT_TRUE(database);
    EXPECT_EQ(database->hostServices(), static_cast<KvDbHostAppServices*>(&host));
    EXPECT_EQ(utf8Of(database->fileName()), path);
    expectWrittenValues(database.get());
  }
  const KvSmartPtr<KvStreamBuf> stream = openForReading(path);
  const KvSmartPtr<KvDbDatabase> database =
      host.loadDrawingStream(stream.get(), true, false, KvString());
  ASSERT_TRUE(database);
  expectWrittenValues(database.get());
}

TEST_F(ExHostAppDrawings, LoadingAMissingFileRaisesFileNotFoundWithItsName) {
  const std::string path = temp.path("nowhere.dxf");
  const KvRaised r = raisedBy([&] {
    host.loadDrawingFile(wideOf(path), false, false, KvBaseFileBuf::kDenyNone, KvString());
  });
  EXPECT_TRUE(r.fileException);
  EXPECT_EQ(r.code, eFileNotFound);
  EXPECT_NE(r.text.find(path), std::string::npos) << r.text;
}

TEST_F(ExHostAppDrawings, RecoveryReadsWhatTheNormalReadRefuses) {
  const std::string good = temp.path("good.dxf");
  writeDrawing(good, KvDb::kDwgAC1015);
  // The same drawing cut off inside its entities: the normal read stops at the end of the file,
  // recovery keeps what it read and completes the rest.
  const std::vector<uint8_t> bytes = readWholeFile(good);
  const std::string text(bytes.begin(), bytes.end());
  const size_t tables = text.find("ENTITIES");
  ASSERT_NE(tables, std::string::npos);
  ASSERT_LT(tables + 300, bytes.size());
  const std::string damaged = temp.path("damaged.dxf");
  writeWholeFile(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + tables + 300));

  const KvRaised refused = raisedBy([&] {
    host.loadDrawingFile(wideOf(damaged), false, false, KvBaseFileBuf::kDenyNone, KvString());
  });
  ASSERT_TRUE(refused.raised);
  EXPECT_EQ(refused.code, eEndOfFile) << refused.text;

  // Without an audit information the entities module makes one for the call.
  {
    const KvSmartPtr<KvStreamBuf> stream = openForReading(damaged);
    KvSmartPtr<KvDbDatabase> database;
    const KvRaised r =
        raisedBy([&] { database = host.recoverDrawingStream(stream.get(), nullptr, KvString()); });
    ASSERT_FALSE(r.raised) << r.text;
    ASSERT_TRUE(database);
    expectWrittenValues(database.get());
  }
  // A given audit information is used with fixing switched on.
  CountingAudit audit;
  const KvSmartPtr<KvStreamBuf> stream = openForReading(damaged);
  KvSmartPtr<KvDbDatabase> database;
  const KvRaised r =
      raisedBy([&] { database = host.recoverDrawingStream(stream.get(), &audit, KvString()); });
  ASSERT_FALSE(r.raised) << r.text;
  ASSERT_TRUE(database);
  EXPECT_TRUE(audit.isFixing());
  EXPECT_GT(audit.numErrors() + audit.reported, 0);
  expectWrittenValues(database.get());
}

TEST_F(ExHostAppDrawings, RecoveringSomethingThatIsNoDrawingRaises) {
  const std::string path = temp.path("noise.dxf");
  writeWholeFile(path, patternBytes(0, 3000));
  const KvSmartPtr<KvStreamBuf> stream = openForReading(path);
  EXPECT_TRUE(
      raisedBy([&] { host.recoverDrawingStream(stream.get(), nullptr, KvString()); }).raised);
}

TEST_F(ExHostAppDrawings, TheLayoutManagerAndValidatorAreTheEnginesAndMadeOnce) {
  std::vector<KvRxObject*> managers(4);
  std::vector<KvRxObject*> validators(4);
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < managers.size(); ++i)
      threads.emplace_back([&, i] {
        managers[i] = host.layoutManager().get();
        validators[i] = host.plotSettingsValidator();
      });
    for (std::thread& t : threads)
      t.join();
  }
  ASSERT_TRUE(KvDbLayoutManager::query(managers[0]));
  ASSERT_TRUE(KvDbPlotSettingsValidator::query(validators[0]));
  for (size_t i = 1; i < managers.size(); ++i) {
    EXPECT_EQ(managers[i], managers[0]);
    EXPECT_EQ(validators[i], validators[0]);
  }
  // The drawings of this host tell its manager of their layouts.
  const KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
  EXPECT_EQ(kvdbLayoutManagerOf(database.get()).get(), managers[0]);
}

// A font of the kind bits, with the characters it has, the face it names and the face it
// offers for a character it lacks.
class FaceFont : public KvFont {
 public:
  FaceFont(uint32_t kind, bool shx, std::vector<uint32_t> has, const char16_t* face,
           const char16_t* offered)
      : kind_(kind), shx_(shx), has_(std::move(has)), face_(face), offered_(offered) {}
  bool isShxFont() const override { return shx_; }
  uint32_t kindFlags() const override { return kind_; }
  bool hasCharacter(uint32_t code) const override {
    return std::find(has_.begin(), has_.end(), code) != has_.end();
  }
  void fontDescriptor(KvFontDescriptor& descriptor) const override {
    descriptor.typeface = KvString(face_);
  }
  KvString substituteFace(uint32_t, int32_t flags) const override {
    askedFlags = flags;
    return KvString(offered_);
  }
  mutable int32_t askedFlags = -1;

 private:
  uint32_t kind_;
  bool shx_;
  std::vector<uint32_t> has_;
  const char16_t* face_;
  const char16_t* offered_;
};

// Font services that record the styles they are asked to load and give them one font.
class FaceRecordingFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase* database) override {
    Load load;
    style.typefaceData(load.typeface, load.bold, load.italic, load.charset, load.pitchAndFamily);
    load.database = database;
    loads.push_back(load);
    style.assignFont(font);
  }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return KvString(); }
  KvSmartPtr<KvFont> defaultFont() override { return font; }

  struct Load {
    KvString typeface;
    bool bold = true;
    bool italic = true;
    int charset = -1;
    int pitchAndFamily = -1;
    KvDbDatabase* database = nullptr;
  };
  std::vector<Load> loads;
  KvSmartPtr<KvFont> font;
};

KvSmartPtr<KvFont> faceFont(uint32_t kind, bool shx, std::vector<uint32_t> has,
                            const char16_t* face, const char16_t* offered) {
  return KvSmartPtr<KvFont>(
      new KvRxObjectImpl<FaceFont>(kind, shx, std::move(has), face, offered), kvAdopt);
}

// Puts the recording services in the place of the engine's for one test.
class FontServicesSwap {
 public:
  explicit FontServicesSwap(bool registerFake) {
    previous_ = kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
    if (registerFake) kvrxRootDictionary()->store(kvrxFontServicesName(), fake.get());
  }
  ~FontServicesSwap() {
    kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
    if (previous_) kvrxRootDictionary()->store(kvrxFontServicesName(), previous_.get());
  }
  FontServicesSwap(const FontServicesSwap&) = delete;
  FontServicesSwap& operator=(const FontServicesSwap&) = delete;

  KvSmartPtr<FaceRecordingFontServices> fake =
      KvRxObjectImpl<FaceRecordingFontServices>::createObject();

 private:
  KvRxObjectPtr previous_;
};

TEST_F(ExHostAppDrawings, SubstituteFaceForACharacter) {
  constexpr uint32_t kTrueType = 0x20;
  enum class Arial { kNone, kHasIt, kTrueTypeLacksIt, kOfferingLacksIt, kFaceless };
  const struct {
    const char* name;
    bool font;
    uint32_t kind;
    bool shx;
    const char16_t* offered;  // what the font itself offers
    Arial arial;              // what the font services load for "Arial"
    bool services;
    uint32_t character;
    const char16_t* face;
    bool loadsArial;
  } cases[] = {
      {"TrueType, Arial has it", true, kTrueType, false, u"", Arial::kHasIt, true, 0x4E00,
       u"Arial", true},
      {"TrueType, its own answer", true, kTrueType, false, u"Batang", Arial::kTrueTypeLacksIt,
       true, 0xAC00, u"Batang", true},
      {"TrueType, Hangul first", true, kTrueType, false, u"", Arial::kTrueTypeLacksIt, true,
       0xAC00, u"Gulim", true},
      {"TrueType, Hangul last", true, kTrueType, false, u"", Arial::kTrueTypeLacksIt, true,
       0xD7AF, u"Gulim", true},
      {"TrueType, before Hangul", true, kTrueType, false, u"", Arial::kTrueTypeLacksIt, true,
       0xABFF, u"SimSun", true},
      {"TrueType, after Hangul", true, kTrueType, false, u"", Arial::kTrueTypeLacksIt, true,
       0xD7B0, u"SimSun", true},
      {"TrueType, CJK", true, kTrueType, false, u"", Arial::kTrueTypeLacksIt, true, 0x4E00,
       u"SimSun", true},
      {"TrueType, fallback without a face", true, kTrueType, false, u"", Arial::kFaceless, true,
       0x4E00, u"SimSun", true},
      {"TrueType, no font services", true, kTrueType, false, u"", Arial::kNone, false, 0xAC00,
       u"Gulim", false},
      {"shape, Arial has it", true, 0, true, u"", Arial::kHasIt, true, 0x4E00, u"Arial", true},
      {"shape, Arial's answer", true, 0, true, u"", Arial::kOfferingLacksIt, true, 0x4E00,
       u"MS Mincho", true},
      {"shape, Arial without answer", true, 0, true, u"", Arial::kTrueTypeLacksIt, true, 0xAC00,
       u"Gulim", true},
      {"shape, loaded a shape font", true, 0, true, u"", Arial::kFaceless, true, 0x4E00, u"",
       true},
      {"shape, no font services", true, 0, true, u"", Arial::kNone, false, 0x4E00, u"", false},
      {"neither kind", true, 0, false, u"Batang", Arial::kHasIt, true, 0x4E00, u"", false},
      {"no font", false, 0, false, u"", Arial::kHasIt, true, 0x4E00, u"", false},
  };
  const KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontServicesSwap swap(c.services);
    switch (c.arial) {
      case Arial::kNone:
        break;
      case Arial::kHasIt:
        swap.fake->font = faceFont(kTrueType, false, {c.character}, u"Arial", u"");
        break;
      case Arial::kTrueTypeLacksIt:
        swap.fake->font = faceFont(kTrueType, false, {}, u"Arial", u"");
        break;
      case Arial::kOfferingLacksIt:
        swap.fake->font = faceFont(kTrueType, false, {}, u"Arial", u"MS Mincho");
        break;
      case Arial::kFaceless:
        swap.fake->font = faceFont(0, true, {c.character}, u"", u"Batang");
        break;
    }
    const KvSmartPtr<KvFont> font =
        c.font ? faceFont(c.kind, c.shx, {}, u"Given", c.offered) : KvSmartPtr<KvFont>();
    EXPECT_EQ(host.substituteFontForChar(font.get(), c.character, database.get()),
              KvString(c.face));
    ASSERT_EQ(swap.fake->loads.size(), c.loadsArial ? 1u : 0u);
    if (!c.loadsArial) continue;
    const FaceRecordingFontServices::Load& load = swap.fake->loads.front();
    EXPECT_EQ(load.typeface, KvString(u"Arial"));
    EXPECT_FALSE(load.bold);
    EXPECT_FALSE(load.italic);
    EXPECT_EQ(load.charset, 0);
    EXPECT_EQ(load.pitchAndFamily, 34);
    EXPECT_EQ(load.database, database.get());
  }
}

// One manager for the host's lifetime, handed the host whose file search it uses.
TEST_F(ExHostAppDrawings, TheHatchPatternManagerIsMadeOnceAndSearchesWithTheHost) {
  const KvRxObjectPtr first = host.hatchPatternManager();
  ASSERT_TRUE(KvHatchPatternManager::query(first.get()));
  EXPECT_EQ(host.hatchPatternManager(), first);
  const KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
  const KvHatchPatternManagerPtr manager = kvdbHatchPatternManagerOf(database.get());
  EXPECT_EQ(manager.get(), first.get());
  EXPECT_EQ(manager->services(), static_cast<KvDbHostAppServices*>(&host));
}

TEST_F(ExHostAppDrawings, ModelerGeometryCreatorAnswersNoInterfaceWithoutACreator) {
  std::unique_ptr<AcisBrepBuilderVZ> builder;
  EXPECT_EQ(host.modelerGeometryCreator(builder, 0), eNoInterface);
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  ASSERT_TRUE(services);
  const KvString name(u"KvModelerGeometryCreator");
  // A service of the wrong kind is refused; a class whose instances are no creators cannot be
  // asked for a builder either.
  services->store(name, KvDbDictionary::createInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { host.modelerGeometryCreator(builder, 0); }), eNotThatKindOfClass);
  services->store(name, KvDbDictionary::staticClass());
  EXPECT_EQ(host.modelerGeometryCreator(builder, 1), eNoInterface);
  services->removeByKey(name);
  EXPECT_FALSE(builder);
}

// A creator that records what it is asked and answers as told.
class ExHostRecordingCreator : public KvModelerGeometryCreator {
  KV_RX_DECLARE_MEMBERS(ExHostRecordingCreator)

 public:
  ExHostRecordingCreator() { ++made; }
  ~ExHostRecordingCreator() override { ++released; }
  int32_t createFromStream(std::vector<KvModelerGeometryPtr>&, const uint8_t*, size_t,
                           KvAuditInfo*, bool, bool, int32_t) override {
    return 0;
  }
  KvResult createBrepBuilder(AcisBrepBuilderVZ*& builder, int32_t constructionFlag) override {
    kinds.push_back(constructionFlag);
    builder = makesBuilder ? new AcisBrepBuilderVZ(constructionFlag) : nullptr;
    return answer;
  }
  static KvRxObjectPtr construct() {
    return KvRxObjectImpl<ExHostRecordingCreator>::createObject();
  }
  static inline std::vector<int32_t> kinds;
  static inline KvResult answer = eOk;
  static inline bool makesBuilder = true;
  static inline int made = 0;
  static inline int released = 0;
};

KV_RX_DEFINE_MEMBERS(ExHostRecordingCreator, KvModelerGeometryCreator,
                     ExHostRecordingCreator::construct)

// One instance per request, asked with the kind, released, and its answer passed on unchanged.
TEST_F(ExHostAppDrawings, ModelerGeometryCreatorAsksOneInstanceOfTheServiceClass) {
  ExHostRecordingCreator::registerClass();
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  ASSERT_TRUE(services);
  const KvString name(u"KvModelerGeometryCreator");
  const KvRxObjectPtr earlier = services->lookup(name);
  services->store(name, ExHostRecordingCreator::staticClass());
  const struct {
    int32_t kind;
    KvResult answer;
    bool makesBuilder;
  } cases[] = {
      {1, eOk, true},
      {0, eOk, true},
      {1, eGeneralModelingFailure, false},
      {0, eNotImplementedYet, false},
  };
  for (const auto& c : cases) {
    ExHostRecordingCreator::kinds.clear();
    ExHostRecordingCreator::answer = c.answer;
    ExHostRecordingCreator::makesBuilder = c.makesBuilder;
    const int made = ExHostRecordingCreator::made;
    const int released = ExHostRecordingCreator::released;
    std::unique_ptr<AcisBrepBuilderVZ> builder;
    EXPECT_EQ(host.modelerGeometryCreator(builder, c.kind), c.answer) << c.kind;
    EXPECT_EQ(ExHostRecordingCreator::kinds, std::vector<int32_t>{c.kind});
    EXPECT_EQ(ExHostRecordingCreator::made, made + 1);
    EXPECT_EQ(ExHostRecordingCreator::released, released + 1);
    EXPECT_EQ(builder != nullptr, c.makesBuilder);
  }
  if (earlier)
    services->store(name, earlier.get());
  else
    services->removeByKey(name);
  ExHostRecordingCreator::unregisterClass();
}

// Without a view to snapshot, the offscreen device of the program's bitmap-device module, new at
// each request.
TEST_F(ExHostAppDrawings, PreviewDeviceWithoutAViewIsTheBitmapModulesOffscreenDevice) {
  const KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
  const KvRxObjectPtr notADatabase = KvDbDictionary::createInstance();
  const KvSmartPtr<KvGsDevice> first = host.previewDevice(nullptr, database.get(), 0);
  const KvSmartPtr<KvGsDevice> second = host.previewDevice(nullptr, nullptr, 0);
  const KvSmartPtr<KvGsDevice> third = host.previewDevice(nullptr, database.get(), 0x8);
  for (const KvSmartPtr<KvGsDevice>& device : {first, second, third}) {
    ASSERT_NE(dynamic_cast<ExBitmapDevice*>(device.get()), nullptr);
    EXPECT_EQ(dynamic_cast<KvGsBaseVectorizeDevice*>(device.get())->moduleName(),
              KvString(u"WinBitmap.vxv"));
  }
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(errorRaisedBy([&] { host.previewDevice(nullptr, notADatabase.get(), 0x8); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { host.previewDevice(nullptr, nullptr, 0x8); }), eNotThatKindOfClass);
}

// A device whose snapshots are a fixed image, recording the area each one was asked for.
class ExHostSnapshotDevice : public KvGsDeviceWrapperMinimalImpl {
 public:
  static KvSmartPtr<ExHostSnapshotDevice> createNew() {
    return KvRxObjectImpl<ExHostSnapshotDevice>::createObject();
  }
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override {
    areas.push_back(area);
    return image;
  }
  KvSmartPtr<KvGiRasterImage> image;
  std::vector<KvGsDCRect> areas;

 protected:
  ExHostSnapshotDevice() : KvGsDeviceWrapperMinimalImpl(nullptr) {}
};

// Links a graphics view to the drawing's active viewport for as long as it lives.
class ActiveViewportLink {
 public:
  ActiveViewportLink(KvDbDatabase* database, KvGsView* view)
      : viewport_(database->activeViewportId().open(KvDb::openForReading)) {
    data_ = KvDbAbstractViewportData::query(viewport_.get());
    if (data_) data_->putGsView(viewport_.get(), dynamic_cast<KvGsViewVisibility*>(view));
  }
  ~ActiveViewportLink() {
    if (data_) data_->putGsView(viewport_.get(), nullptr);
  }
  ActiveViewportLink(const ActiveViewportLink&) = delete;
  ActiveViewportLink& operator=(const ActiveViewportLink&) = delete;
  bool linked() const { return data_ != nullptr; }

 private:
  KvDbObjectPtr viewport_;
  KvSmartPtr<KvDbAbstractViewportData> data_;
};

TEST_F(ExHostAppDrawings, PreviewFromTheViewThatShowsTheActiveViewport) {
  const struct {
    const char* name;
    uint32_t flags;
    bool viewShown;
    int32_t imageWidth;  // 0: an empty snapshot
    bool preview;        // else the bitmap module's offscreen device
    size_t snapshots;
  } cases[] = {
      {"bit 0x8 with a view", 0x8, true, 1, true, 1},
      {"other bits too", 0x8 | 0x1, true, 1, true, 1},
      {"without bit 0x8", 0, true, 1, false, 0},
      {"no view shows it", 0x8, false, 1, false, 0},
      {"an empty snapshot", 0x8, true, 0, false, 1},
  };
  const KvSmartPtr<KvDbDatabase> database = host.newDatabase(true, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<ExHostSnapshotDevice> shown = ExHostSnapshotDevice::createNew();
    shown->resize({0, 300, 400, 0});
    const KvSmartPtr<KvGsView> view = shown->makeView(nullptr);
    const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(24);
    image->setSize(c.imageWidth, 1);
    shown->image = image;
    std::unique_ptr<ActiveViewportLink> link;
    if (c.viewShown) {
      link = std::make_unique<ActiveViewportLink>(database.get(), view.get());
      ASSERT_TRUE(link->linked());
    }
    const KvSmartPtr<KvGsDevice> preview = host.previewDevice(nullptr, database.get(), c.flags);
    ASSERT_EQ(shown->areas.size(), c.snapshots);
    // The centred square of the device's 400 by 300 output.
    if (c.snapshots) EXPECT_EQ(shown->areas[0], (KvGsDCRect{50, 300, 350, 0}));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(dynamic_cast<ExBitmapDevice*>(preview.get()) != nullptr, !c.preview);
    // A save's bitmap device is the preview device of a view that shows the drawing, whatever
    // flags the case tried, else the bitmap module's offscreen device; no other kind of drawing
    // device is made.
    const KvSmartPtr<KvGsDevice> drawingDevice =
        host.createDrawingDevice(KvDbHostAppServices::kDrawingDeviceBitmap, database.get());
    ASSERT_NE(drawingDevice, nullptr);
    const bool snapshot = c.viewShown && c.imageWidth > 0;
    EXPECT_EQ(dynamic_cast<ThumbnailExtractionDevice*>(drawingDevice.get()) != nullptr, snapshot);
    EXPECT_EQ(dynamic_cast<ExBitmapDevice*>(drawingDevice.get()) != nullptr, !snapshot);
    EXPECT_FALSE(host.createDrawingDevice(KvDbHostAppServices::kDrawingDeviceBitmap + 1,
                                          database.get()));
    if (!c.preview) continue;
    const auto* thumbnail = dynamic_cast<ThumbnailExtractionDevice*>(preview.get());
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->image(), image.get());
  }
}

}  // namespace exhostappdrawingstest
