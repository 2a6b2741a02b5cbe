#include "KvDbIOModuleImpl.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCodePageNames.h"
#include "KvCodePageTable.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFileType.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbIOModuleSeam.h"
#include "KvDbLoadSteps.h"
#include "KvDbXrecord.h"
#include "KvDwgFileLoader.h"
#include "KvDwgFileWriter.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12FileWriter.h"
#include "KvDwgR12Recover.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR18Recover.h"
#include "KvDwgR21FileLoader.h"
#include "KvDwgR21FileWriter.h"
#include "KvDwgR21Recover.h"
#include "KvDwgR24FileLoader.h"
#include "KvDwgR24FileWriter.h"
#include "KvDwgRecover.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestStreams.h"
#include "KvTestSupport.h"

namespace kvdbiomoduletest {

namespace {

using KvDb::DwgVersion;

// --- what the tests control and observe ------------------------------------------------------

// What a stand-in step or conversion does when it runs: changes INSUNITS, or fails.
struct StepScript {
  void act(KvDbDatabase* database) const {
    if (setInsUnits >= 0) database->assignINSUNITS(setInsUnits);
    if (failWith != eOk) {
      const KvError failure(failWith);
      failure.tellPlace(placeTold);
      throw failure;
    }
  }
  int32_t setInsUnits = -1;
  KvResult failWith = eOk;
  // The place the failure is told before it leaves the step; empty: none.
  KvString placeTold;
};

struct ConversionRun {
  int32_t version;
  int32_t fileType;
  bool afterLoad;
  bool operator==(const ConversionRun&) const = default;
};

// Stands in for the header round trip's driver and counts its runs.
struct CountingConversion : StepScript {
  void run(KvDbDatabase* database, int32_t version, int32_t fileType, bool afterLoad) {
    runs.push_back({version, fileType, afterLoad});
    act(database);
  }
  std::vector<ConversionRun> runs;
};

// The stand-in loaders and writers report here; each test starts from a fresh script.
struct Script {
  int32_t maintenance = 0;  // what a loader "reads" from the file header
  int32_t codePage = -1;    // DWGCODEPAGE a loader "reads"; -1 leaves it
  std::vector<std::string> created;
  int attached = 0;
  int loadedObjects = 0;
  // The host meter's log, which the object pass marks; null: not watched.
  std::vector<std::string>* meterLog = nullptr;
  KvResult objectsFailure = eOk;
  // Writers
  std::vector<DwgVersion> writtenVersions;
  bool writerSawRecomposeRecord = false;
  KvResult writeFailure = eOk;
  // The scripted classes that create in place of the classes the release table names.
  std::vector<std::pair<KvDbControllerClass, KvRxClass*>> scripted;
  // The header conversion in place of the driver; null: none runs.
  CountingConversion* conversion = nullptr;
};
Script* gScript = nullptr;

// The module's seam while a test runs: only what the test registered creates controllers.
KvRxClass* scriptedClassOf(KvDbControllerClass rowClass) {
  for (const auto& [real, scripted] : gScript->scripted)
    if (real == rowClass) return scripted;
  return nullptr;
}

void scriptedConversion(KvDbDatabase* database, int32_t version, int32_t fileType,
                        bool afterLoad) {
  if (gScript->conversion) gScript->conversion->run(database, version, fileType, afterLoad);
}

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return name; }
  KvString name;
};

KvSmartPtr<NamedStream> streamOf(const std::string& bytes, const char16_t* name = u"plan.dwg") {
  KvSmartPtr<NamedStream> s(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  s->name = KvString(name);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

// A DWG file's first bytes: the version text and the rest of the 24.
std::string dwgHead(const char* versionText) {
  std::string head(versionText);
  head.resize(24, '\0');
  return head;
}

// A class the release table may name, and the name a scripted stand-in records when it creates.
struct Named {
  KvDbControllerClass real;
  const char* name;
};
constexpr std::array<Named, 9> kLoaders = {{
    {KvDwgFileLoader::staticClass, "KvDwgFileLoader"},
    {KvDwgRecover::staticClass, "KvDwgRecover"},
    {KvDwgR18FileLoader::staticClass, "KvDwgR18FileLoader"},
    {KvDwgR21FileLoader::staticClass, "KvDwgR21FileLoader"},
    {KvDwgR24FileLoader::staticClass, "KvDwgR24FileLoader"},
    {KvDwgR12Loader::staticClass, "KvDwgR12Loader"},
    {KvDwgR12Recover::staticClass, "KvDwgR12Recover"},
    {KvDwgR18Recover::staticClass, "KvDwgR18Recover"},
    {KvDwgR21Recover::staticClass, "KvDwgR21Recover"},
}};
constexpr std::array<Named, 6> kWriters = {{
    {KvDwgR12FileWriter::staticClass, "KvDwgR12FileWriter"},
    {KvDwgFileWriter::staticClass, "KvDwgFileWriter"},
    {KvDwgR18FileWriter::staticClass, "KvDwgR18FileWriter"},
    {KvDwgR21FileWriter::staticClass, "KvDwgR21FileWriter"},
    {KvDwgR24FileWriter::staticClass, "KvDwgR24FileWriter"},
    {KvDwgR27FileWriter::staticClass, "KvDwgR27FileWriter"},
}};

// Reads what a real loader would take from a file header, and loads no objects.
class TestLoader : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
  bool supportsPartialLoad() const override { return auditInfo() == nullptr; }
  void attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) override {
    KvDbFilerController::attachDatabase(database, meter);
    const DwgVersion v = version();
    setVersion(v, gScript->maintenance);
    KvDbDatabaseImpl* impl = KvDbDatabaseImpl::of(database);
    impl->fileVersion_ = v;
    impl->fileMaintenance_ = gScript->maintenance;
    if (gScript->codePage >= 0) impl->header_.vars.DWGCODEPAGE = gScript->codePage;
    ++gScript->attached;
  }
  void loadObjects() override {
    ++gScript->loadedObjects;
    if (gScript->meterLog) gScript->meterLog->push_back("objects");
    if (gScript->objectsFailure != eOk) throw KvError(gScript->objectsFailure);
  }
};

class TestWriter : public KvDbFilerController, public KvDwgDrawingWriter {
 public:
  void loadObjectAt(int64_t) override {}
  void writeFile(KvDbDatabase* database) override {
    gScript->writtenVersions.push_back(version());
    const KvDbObjectId named = database->namedObjectsDictionaryId();
    if (!named.isNull()) {
      const auto dictionary = KvDbDictionary::cast(named.openOrThrow().get());
      gScript->writerSawRecomposeRecord = dictionary->hasKey(KvString(u"ACDB_RECOMPOSE_DATA"));
    }
    stream()->writeBytes("DWG!", 4);
    if (gScript->writeFailure != eOk) throw KvError(gScript->writeFailure);
  }
};

template <size_t I>
KvRxObjectPtr newLoader() {
  gScript->created.push_back(kLoaders[I].name);
  return KvRxObjectPtr(new KvRxObjectImpl<TestLoader>(), kvAdopt);
}
template <size_t I>
KvRxObjectPtr newWriter() {
  gScript->created.push_back(kWriters[I].name);
  return KvRxObjectPtr(new KvRxObjectImpl<TestWriter>(), kvAdopt);
}

class RecordingEntities : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase* database, KvDbAuditInfo* info) override {
    audited.push_back({database, info});
    if (auditFailure != eOk) throw KvError(auditFailure);
  }
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return std::make_unique<KvAuditInfo>(); }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::vector<std::pair<KvDbDatabase*, KvDbAuditInfo*>> audited;
  KvResult auditFailure = eOk;
};

// The host's meter as a load drives it: what it shows, when it stops and goes back.
class LoggingMeterHost : public KvTestHostAppServices, public KvDbHostAppProgressMeter {
 public:
  KvDbHostAppProgressMeter* progressMeter() override { return this; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override { log.push_back("released"); }
  void start(const KvString& text) override { log.push_back(std::string("start ") + text.toAnsi()); }
  void stop() override { log.push_back("stop"); }
  void setLimit(int32_t) override {}
  void meterProgress() override {}
  std::vector<std::string> log;
};

class PrintingAuditInfo : public KvDbAuditInfo {
 public:
  void printInfo(const KvString& text) override { lines.push_back(text.toAnsi()); }
  std::vector<std::string> lines;
};

// A load step of another module: counts its runs.
class CountingStep : public KvDbLoadStep, public StepScript {
 public:
  void run(KvDbDatabase* database, int32_t version, int32_t flags) override {
    runs.push_back({version, flags});
    act(database);
  }
  std::vector<std::pair<int32_t, int32_t>> runs;
};

class SaveReactor : public KvRxEventReactor {
 public:
  void onSaveStarting(KvDbDatabase*, const KvString& name) override {
    events.push_back("starting " + std::string(name.toAnsi()));
    if (refuse) throw KvError(eVetoed);
  }
  void onSaveFinished(KvDbDatabase*, const KvString& name) override {
    events.push_back("finished " + std::string(name.toAnsi()));
  }
  void onSaveAbandoned(KvDbDatabase*) override { events.push_back("abandoned"); }
  void onPartialOpenStarting(KvDbDatabase*) override { events.push_back("partial"); }
  void onDatabaseRead(KvDbDatabase*) override { events.push_back("read"); }
  std::vector<std::string> events;
  bool refuse = false;
};

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<RecordingEntities>::entry},
    {nullptr, nullptr},
};

// A drawing with nothing but its named objects dictionary, which the header round trip's
// readers open after every DWG header and DXF file.
KvSmartPtr<KvDbDatabase> bareDrawing() {
  const KvSmartPtr<KvDbDatabase> drawing =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::createInstance();
  drawing->databaseImpl()->header_.ids.namedObjectsDictionary = drawing->addObject(named.get());
  return drawing;
}

class KvDbIOModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = &script;
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbIOModuleName)).get(), nullptr);
    // The entries' own steps are tested alone, on drawings without tables: the header round
    // trip's driver has tests of its own, and scripted loaders and writers stand in for the
    // real ones.
    seam.emplace(KvDbIOModuleSeam{scriptedClassOf, scriptedConversion});
    database = bareDrawing();
  }
  void TearDown() override {
    database = nullptr;
    seam.reset();
    for (KvRxClass*& slot : slots)
      if (slot) kvrxUnregisterClassFrom(slot);
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
    gScript = nullptr;
  }

  // Registers a scripted class that creates in place of the one the release table names (under
  // a name of its own: the real class stays registered).
  void registerAs(const Named& real, KvPseudoConstructor constructor) {
    KvRxClassDescription d;
    d.name = KvString((std::string("Scripted") + real.name).c_str());
    d.parent = KvDbFilerController::staticClass();
    d.constructor = constructor;
    slots.push_back(nullptr);
    kvrxRegisterClassInto(slots.back(), d);
    script.scripted.push_back({real.real, slots.back()});
  }
  void registerLoaders() {
    registerAs(kLoaders[0], newLoader<0>);
    registerAs(kLoaders[1], newLoader<1>);
    registerAs(kLoaders[2], newLoader<2>);
    registerAs(kLoaders[3], newLoader<3>);
    registerAs(kLoaders[4], newLoader<4>);
    registerAs(kLoaders[5], newLoader<5>);
    registerAs(kLoaders[6], newLoader<6>);
    registerAs(kLoaders[7], newLoader<7>);
    registerAs(kLoaders[8], newLoader<8>);
  }
  void registerWriters() {
    registerAs(kWriters[0], newWriter<0>);
    registerAs(kWriters[1], newWriter<1>);
    registerAs(kWriters[2], newWriter<2>);
    registerAs(kWriters[3], newWriter<3>);
    registerAs(kWriters[4], newWriter<4>);
    registerAs(kWriters[5], newWriter<5>);
  }
  // Puts the counting conversion in place of the header round trip's driver.
  CountingConversion& scriptConversion() {
    script.conversion = &conversion;
    return conversion;
  }
  // Stores a step under the name for the test's length (the runtime's stop clears it).
  KvSmartPtr<CountingStep> provideStep(const KvChar* name) {
    KvSmartPtr<CountingStep> step(new KvRxObjectImpl<CountingStep>(), kvAdopt);
    kvdbProvideLoadStep(name, step.get());
    return step;
  }
  KvSmartPtr<SaveReactor> listen() {
    KvSmartPtr<SaveReactor> r(new KvRxObjectImpl<SaveReactor>(), kvAdopt);
    kvrxEventService()->addReactor(r.get());
    return r;
  }
  KvSmartPtr<KvDbDictionary> addNamedObjectsDictionary() {
    const KvSmartPtr<KvDbDictionary> named = KvDbDictionary::createInstance();
    KvDbDatabaseImpl::of(database.get())->header_.ids.namedObjectsDictionary =
        database->addObject(named.get());
    return named;
  }
  KvDbDatabaseImpl* impl() const { return KvDbDatabaseImpl::of(database.get()); }

  static KvResult readError(KvDbDatabase* database, KvStreamBuf* stream,
                            KvAuditInfo* info = nullptr, bool partial = false) {
    return errorRaisedBy(
        [&] { database->loadFromStream(stream, partial, info, KvString(), false); });
  }
  static std::string errorText(const std::function<void()>& f) {
    try {
      f();
    } catch (const KvError& e) {
      return e.fullText().toAnsi();
    }
    return "";
  }
  RecordingEntities& entities() {
    return dynamic_cast<RecordingEntities&>(
        *kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)));
  }

  Script script;
  CountingConversion conversion;
  std::optional<KvDbIOModuleSeamOverride> seam;
  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
  std::vector<KvRxClass*> slots = std::vector<KvRxClass*>();
};

}  // namespace

// --- opening ---------------------------------------------------------------------------------

TEST_F(KvDbIOModuleTest, OpensEachDwgFamilyThroughItsRegisteredLoader) {
  slots.reserve(16);
  registerLoaders();
  const struct {
    const char* text;
    bool recover;
    const char* created;
    int32_t version;
  } cases[] = {
      {"AC1015", false, "KvDwgFileLoader", 23},    {"AC1015", true, "KvDwgRecover", 23},
      {"AC1014", false, "KvDwgFileLoader", 21},    {"AC1018", true, "KvDwgR18Recover", 25},
      {"AC1021", false, "KvDwgR21FileLoader", 27}, {"AC1032", true, "KvDwgR18Recover", 33},
      {"AC1027", false, "KvDwgR24FileLoader", 31}, {"AC1.40", false, "KvDwgR12Loader", 0},
      {"AC1009", true, "KvDwgR12Recover", 16},    {"AC1021", true, "KvDwgR21Recover", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    script.created.clear();
    const auto stream = streamOf(dwgHead(c.text));
    const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(stream.get(), c.recover);
    ASSERT_EQ(script.created, std::vector<std::string>{c.created});
    EXPECT_EQ(int32_t(opened.loader->version()), c.version);
    EXPECT_EQ(opened.loader->stream(), stream.get());
    EXPECT_EQ(stream->position(), 0u);
  }
}

TEST_F(KvDbIOModuleTest, RefusesStreamsThatAreNoDrawingNamingTheFile) {
  slots.reserve(16);
  registerLoaders();
  const struct {
    std::string bytes;
    KvResult code;
    const char* detail;
  } cases[] = {
      {dwgHead("AC1099"), eInvalidFileVersion, "AC1099"},
      {dwgHead("ACxyz"), eInvalidFileVersion, "ACxyz"},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), eUnknownFileType, "neither"},
      {"", eUnknownFileType, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    script.created.clear();
    const auto stream = streamOf(c.bytes, u"site plan.dwg");
    EXPECT_EQ(readError(database.get(), stream.get()), c.code);
    const std::string text = errorText([&] { kvdbOpenDrawingLoader(stream.get(), false); });
    EXPECT_NE(text.find("site plan.dwg"), std::string::npos) << text;
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    EXPECT_TRUE(script.created.empty());
    EXPECT_FALSE(database->isLoading());
  }
  EXPECT_EQ(errorRaisedBy([] { kvdbOpenDrawingLoader(nullptr, false); }), eInvalidInput);
}

TEST_F(KvDbIOModuleTest, DwgFormatsWithoutALoaderFailNamingFormatAndVersion) {
  for (const char* text : {"AC1015", "AC1032", "AC1009"}) {
    const auto stream = streamOf(dwgHead(text), u"old.dwg");
    EXPECT_EQ(readError(database.get(), stream.get()), eNotImplementedYet);
    const std::string message =
        errorText([&] { database->loadFromStream(stream.get(), false, nullptr, KvString(), 0); });
    EXPECT_NE(message.find(std::string("DWG ") + text + " reading is not supported yet"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("old.dwg"), std::string::npos) << message;
    EXPECT_FALSE(database->isLoading());
  }
}

TEST_F(KvDbIOModuleTest, AClassThatMakesNoControllerIsRefused) {
  // What the class of the 2000 loader and writer makes here is a plain runtime object.
  KvRxClassDescription d;
  d.name = KvString(u"ScriptedNoController");
  d.parent = KvRxObject::staticClass();
  d.constructor = [] { return KvRxObjectPtr(new KvRxObjectImpl<KvRxObject>(), kvAdopt); };
  slots.push_back(nullptr);
  kvrxRegisterClassInto(slots.back(), d);
  script.scripted.push_back({KvDwgFileLoader::staticClass, slots.back()});
  script.scripted.push_back({KvDwgFileWriter::staticClass, slots.back()});
  const auto in = streamOf(dwgHead("AC1015"));
  EXPECT_EQ(errorRaisedBy([&] { kvdbOpenDrawingLoader(in.get(), false); }), eNotThatKindOfClass);
  EXPECT_EQ(readError(database.get(), in.get()), eNotThatKindOfClass);
  EXPECT_FALSE(database->isLoading());
  const auto out = streamOf("", u"out.dwg");
  EXPECT_EQ(errorRaisedBy(
                [&] { database->saveToStream(out.get(), 0, KvDb::kDwgAC1015, false, 16); }),
            eNotThatKindOfClass);
  EXPECT_EQ(out->size(), 0u);
}

TEST_F(KvDbIOModuleTest, DxfStreamsGetTheDxfLoaderWithTheFilerOfTheirEncoding) {
  const struct {
    std::string bytes;
    bool binary;
    int width;
    int64_t position;
  } cases[] = {
      {"  0\r\nSECTION\r\n  2\r\nHEADER\r\n", false, 0, 0},
      {std::string("autocad binary dxf\r\n\x1a\0\0\0SECTION\0", 32), true, 2, 22},
      {std::string("AutoCAD Binary DXF\r\n\x1a\0\0SECTION\0", 31), true, 1, 22},
      {"garbage text\r\n", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const auto stream = streamOf(c.bytes, u"plan.dxf");
    const KvDbOpenedLoader opened = kvdbOpenDrawingLoader(stream.get(), false);
    KvDbDxfLoader* loader = opened.loader->asDxfLoader();
    ASSERT_NE(loader, nullptr);
    auto* filer = dynamic_cast<KvDbCommonDxfFilerImpl*>(loader->filer());
    ASSERT_NE(filer, nullptr);
    EXPECT_EQ(filer->stream(), stream.get());
    auto* binary = dynamic_cast<KvDbBinaryDxfFilerImpl*>(filer);
    EXPECT_EQ(binary != nullptr, c.binary);
    EXPECT_EQ(dynamic_cast<KvDbAsciiDxfFilerImpl*>(filer) != nullptr, !c.binary);
    if (binary) {
      EXPECT_EQ(binary->groupCodeWidth(), c.width);
    }
    EXPECT_EQ(filer->tell(), c.position);
    EXPECT_FALSE(loader->supportsPartialLoad());
  }
}

TEST_F(KvDbIOModuleTest, AFailedDxfReadLeavesTheDatabaseNotLoading) {
  // Whatever the DXF reader makes of this file, its verdict reaches the caller unchanged and the
  // database does not stay in its loading state.
  const auto stream = streamOf("  0\r\nEOF\r\n", u"tiny.dxf");
  const KvResult result = readError(database.get(), stream.get());
  if (result != eOk) {
    EXPECT_NE(result, eUnknownFileType);
  }
  EXPECT_FALSE(database->isLoading());
}

// --- after the load ---------------------------------------------------------------------------

TEST_F(KvDbIOModuleTest, ARecoveredR2000FileIsAuditedAndEndsAtTheCurrentVersion) {
  slots.reserve(16);
  registerLoaders();
  const auto reactor = listen();
  PrintingAuditInfo info;
  const auto stream = streamOf(dwgHead("AC1015"));
  ASSERT_EQ(readError(database.get(), stream.get(), &info), eOk);
  EXPECT_EQ(script.created, std::vector<std::string>{"KvDwgRecover"});
  ASSERT_FALSE(info.lines.empty());
  EXPECT_EQ(info.lines.front(), "Audit recovered Database.");
  ASSERT_EQ(entities().audited.size(), 1u);
  EXPECT_EQ(entities().audited[0].second, &info);
  int32_t maintenance = 0;
  EXPECT_EQ(database->fileVersion(&maintenance), KvDb::kDwgAC1032);
  EXPECT_EQ(maintenance, 55);
  EXPECT_FALSE(database->isLoading());
  EXPECT_EQ(database->filerController(), nullptr);
  EXPECT_EQ(reactor->events, std::vector<std::string>{"read"});
}

// A loader that reads objects on demand shows the header round trip on the host's meter, keeps
// it through the objects a full load reads and gives it back once it is done, also when the
// objects fail; a recovery has no such meter here.
TEST_F(KvDbIOModuleTest, OnDemandLoadersShowTheRoundTripOnTheMeterUntilTheyAreDone) {
  slots.reserve(16);
  registerLoaders();
  using Log = std::vector<std::string>;
  const std::string shown = "start Resolving header round trip...";
  const struct {
    const char* name;
    bool partial;
    bool recovering;
    KvResult objectsFailure;
    Log expected;
  } cases[] = {
      {"full", false, false, eOk, {shown, "objects", "stop", "released"}},
      {"partial", true, false, eOk, {shown, "stop", "released"}},
      {"failing objects", false, false, eDwgObjectImproperlyRead,
       {shown, "objects", "stop", "released"}},
      {"recovering", false, true, eOk, {"objects"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggingMeterHost host;
    const KvSmartPtr<KvDbDatabase> drawing = bareDrawing();
    drawing->databaseImpl()->hostServices_ = &host;
    script.meterLog = &host.log;
    script.objectsFailure = c.objectsFailure;
    PrintingAuditInfo info;
    const auto stream = streamOf(dwgHead("AC1015"));
    const KvResult result =
        readError(drawing.get(), stream.get(), c.recovering ? &info : nullptr, c.partial);
    EXPECT_EQ(result, c.objectsFailure);
    EXPECT_EQ(host.log, c.expected);
    script.meterLog = nullptr;
  }
}

TEST_F(KvDbIOModuleTest, AFullReadOfAnR12FileIsNotAudited) {
  slots.reserve(16);
  registerLoaders();
  const auto stream = streamOf(dwgHead("AC1009"));
  ASSERT_EQ(readError(database.get(), stream.get()), eOk);
  EXPECT_EQ(script.created, std::vector<std::string>{"KvDwgR12Loader"});
  EXPECT_TRUE(entities().audited.empty());
  EXPECT_EQ(script.loadedObjects, 1);
  // The R12 path keeps the version its loader recorded.
  EXPECT_EQ(database->fileVersion(), KvDb::kDwgAC1009);
}

TEST_F(KvDbIOModuleTest, MsltscaleOfOlderFilesBecomesZero) {
  slots.reserve(16);
  registerLoaders();
  const struct {
    const char* text;
    int32_t maintenance;
    bool kept;
  } cases[] = {
      {"AC1021", 15, true}, {"AC1021", 14, false}, {"AC1018", 40, false},
      {"AC1015", 0, false}, {"AC1024", 0, true},   {"AC1032", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " maintenance " << c.maintenance);
    database = bareDrawing();
    database->assignMSLTSCALE(true);
    script.maintenance = c.maintenance;
    const auto stream = streamOf(dwgHead(c.text));
    ASSERT_EQ(readError(database.get(), stream.get()), eOk);
    EXPECT_EQ(database->fetchMSLTSCALE(), c.kept);
  }
}

TEST_F(KvDbIOModuleTest, WipeoutFrameOfFilesUpToAC1024WithoutVariablesIsShown) {
  slots.reserve(16);
  registerLoaders();
  const struct {
    const char* text;
    int16_t frame;
  } cases[] = {{"AC1024", 1}, {"AC1015", 1}, {"AC1027", 0}, {"AC1032", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    database = bareDrawing();
    database->assignWIPEOUTFRAME(0);
    const auto stream = streamOf(dwgHead(c.text));
    ASSERT_EQ(readError(database.get(), stream.get()), eOk);
    EXPECT_EQ(database->fetchWIPEOUTFRAME(), c.frame);
  }
}

TEST_F(KvDbIOModuleTest, WarnsOnceWhenAnOlderFilesCodePageCannotBeConverted) {
  slots.reserve(16);
  registerLoaders();
  int32_t missing = -1;
  for (int32_t cp = 0; cp < kvCodePageCount && missing < 0; ++cp)
    if (!kvrxIsCodePageAvailable(KvCodePage(cp))) missing = cp;
  if (missing < 0) GTEST_SKIP() << "every code page converts on this system";
  const std::string name = kvCodePageName(KvCodePage(missing)).toAnsi();
  const struct {
    const char* text;
    int32_t codePage;
    size_t warnings;
  } cases[] = {
      {"AC1015", missing, 1}, {"AC1018", missing, 1}, {"AC1021", missing, 0}, {"AC1015", 30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    services.warnings.clear();
    database = bareDrawing();
    script.codePage = c.codePage;
    const auto stream = streamOf(dwgHead(c.text));
    ASSERT_EQ(readError(database.get(), stream.get()), eOk);
    ASSERT_EQ(services.warnings.size(), c.warnings);
    if (c.warnings) {
      EXPECT_EQ(services.warnings[0],
                "Code page conversion is impossible because conversion "
                "table for \"" +
                    name + "\" is missing.");
    }
  }
}

TEST_F(KvDbIOModuleTest, RunsTheAfterLoadStepsOfOtherModulesWhenProvided) {
  slots.reserve(16);
  registerLoaders();
  // Without providers the load goes on without them.
  ASSERT_EQ(readError(database.get(), streamOf(dwgHead("AC1015")).get()), eOk);

  const auto layouts = provideStep(kvdbFixLayoutsAfterLoadStep);
  const auto scales = provideStep(kvdbCheckScaleListAfterLoadStep);
  CountingConversion& header = scriptConversion();
  const struct {
    const char* text;
    size_t layoutRuns, headerRuns;
  } cases[] = {{"AC1015", 1, 0}, {"AC1032", 1, 0}, {"AC1009", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    layouts->runs.clear();
    scales->runs.clear();
    header.runs.clear();
    database = bareDrawing();
    ASSERT_EQ(readError(database.get(), streamOf(dwgHead(c.text)).get()), eOk);
    EXPECT_EQ(scales->runs.size(), 1u);
    EXPECT_EQ(layouts->runs.size(), c.layoutRuns);
    ASSERT_EQ(header.runs.size(), c.headerRuns);
    if (c.headerRuns) {
      // A Release 12 DWG: file type 0, marked as a load.
      EXPECT_EQ(header.runs[0], (ConversionRun{33, kFileTypeDwg, true}));
    }
  }
  // A step that fails fails the load.
  layouts->failWith = eDwgNeedsRecovery;
  database = bareDrawing();
  EXPECT_EQ(readError(database.get(), streamOf(dwgHead("AC1015")).get()), eDwgNeedsRecovery);
  EXPECT_FALSE(database->isLoading());
}

TEST_F(KvDbIOModuleTest, AnErrorOfAStepAfterTheLoadNamesTheStepAndKeepsItsCode) {
  slots.reserve(16);
  registerLoaders();
  const KvString needsRecovery = KvError(eDwgNeedsRecovery).description();
  enum Failing { kStep, kConversion, kAudit };
  const struct {
    const char* text;
    bool recovering;
    Failing failing;
    const KvChar* step;  // the step of another module that fails
    const char* told;    // a place the error knows when it leaves the step
    const char* said;    // after the error's own text
  } cases[] = {
      {"AC1015", false, kStep, kvdbFixLayoutsAfterLoadStep, "", " while repairing the layouts"},
      {"AC1015", true, kStep, kvdbFixLayoutsAfterLoadStep, "", " while repairing the layouts"},
      {"AC1032", false, kStep, kvdbAddLayoutUpdaterStep, "", " while adding the layout updater"},
      {"AC1018", true, kStep, kvdbCheckScaleListAfterLoadStep, "",
       " while checking the scale list"},
      {"AC1009", false, kConversion, nullptr, "", " while converting the header"},
      {"AC1009", true, kConversion, nullptr, "", " while converting the header"},
      {"AC1009", true, kAudit, nullptr, "", " while auditing the recovered drawing"},
      {"AC1015", true, kAudit, nullptr, "", " while auditing the recovered drawing"},
      // The place a reader nearer to the damage told stays.
      {"AC1009", true, kConversion, nullptr, "at address 00000040", " at address 00000040"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << (c.recovering ? " recovering" : "") << c.said);
    database = bareDrawing();
    KvSmartPtr<CountingStep> step;
    StepScript* failing = nullptr;
    if (c.failing == kStep) {
      step = provideStep(c.step);
      failing = step.get();
    } else if (c.failing == kConversion) {
      conversion = CountingConversion();
      failing = &scriptConversion();
    } else {
      entities().auditFailure = eDwgNeedsRecovery;
    }
    if (failing) {
      failing->failWith = eDwgNeedsRecovery;
      failing->placeTold = KvString(c.told);
    }
    PrintingAuditInfo info;
    KvResult code = eOk;
    std::string text;
    try {
      database->loadFromStream(streamOf(dwgHead(c.text)).get(), false,
                               c.recovering ? &info : nullptr, KvString(), false);
    } catch (const KvError& e) {
      code = e.resultCode();
      text = e.fullText().toAnsi();
    }
    EXPECT_EQ(code, eDwgNeedsRecovery);
    EXPECT_EQ(text, std::string(needsRecovery.toAnsi()) + c.said);
    EXPECT_FALSE(database->isLoading());
    if (step) kvdbWithdrawLoadStep(c.step);
    script.conversion = nullptr;
    entities().auditFailure = eOk;
  }
}

TEST_F(KvDbIOModuleTest, APartialLoadKeepsItsLoaderAndItsRecomposeSet) {
  slots.reserve(16);
  registerLoaders();
  const auto reactor = listen();
  const auto named = addNamedObjectsDictionary();
  const KvSmartPtr<KvDbXrecord> member = KvDbXrecord::createInstance();
  const KvDbObjectId memberId = database->addObject(member.get());
  // The stored form: 90 = 1, then the members' handles; 0x7FFF0 names no object.
  const KvResBufPtr chain = KvResBuf::newWithInt32(90, 1);
  KvResBufPtr item = KvResBuf::create(330);
  item->storeHandle(memberId.handle());
  chain->linkNext(item.get());
  KvResBufPtr lost = KvResBuf::create(330);
  lost->storeHandle(KvDbHandle(0x7FFF0));
  item->linkNext(lost.get());
  const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
  ASSERT_EQ(record->storeResBufChain(chain.get(), database.get()), eOk);
  named->store(KvString(u"ACDB_RECOMPOSE_DATA"), record.get());

  const auto stream = streamOf(dwgHead("AC1018"));
  ASSERT_EQ(readError(database.get(), stream.get(), nullptr, true), eOk);
  EXPECT_EQ(script.loadedObjects, 0);
  EXPECT_NE(database->filerController(), nullptr);
  EXPECT_EQ(impl()->recomposeIds_, std::vector<KvDbObjectId>{memberId});
  EXPECT_FALSE(named->hasKey(KvString(u"ACDB_RECOMPOSE_DATA")));
  EXPECT_EQ(reactor->events, (std::vector<std::string>{"partial", "read"}));

  // Completing the load ends the set's use: the objects it named were recomposed at the read.
  database->completeLoading();
  EXPECT_EQ(script.loadedObjects, 1);
  EXPECT_EQ(database->filerController(), nullptr);
  EXPECT_TRUE(impl()->recomposeIds_.empty());
}

TEST_F(KvDbIOModuleTest, ARecoverIsNeverPartial) {
  slots.reserve(16);
  registerLoaders();
  PrintingAuditInfo info;
  ASSERT_EQ(readError(database.get(), streamOf(dwgHead("AC1015")).get(), &info, true), eOk);
  EXPECT_EQ(script.loadedObjects, 1);
  EXPECT_EQ(database->filerController(), nullptr);
}

// --- recompose set ---------------------------------------------------------------------------

TEST_F(KvDbIOModuleTest, StoresTheRecomposeSetAsAnExtendedRecord) {
  const auto named = addNamedObjectsDictionary();
  const KvString key(u"ACDB_RECOMPOSE_DATA");
  // Empty set, no record: nothing is made.
  impl()->storeRecomposeData(database.get());
  EXPECT_FALSE(named->hasKey(key));

  std::vector<KvDbObjectId> members;
  for (int i = 0; i < 3; ++i) {
    const KvSmartPtr<KvDbXrecord> o = KvDbXrecord::createInstance();
    members.push_back(database->addObject(o.get()));
    impl()->addRecomposeMember(members.back());
  }
  impl()->addRecomposeMember(members[1]);
  EXPECT_EQ(impl()->recomposeIds_, members);
  impl()->storeRecomposeData(database.get());
  ASSERT_TRUE(named->hasKey(key));
  const auto record = KvDbXrecord::cast(named->openFor(key).get());
  ASSERT_NE(record.get(), nullptr);
  std::vector<std::pair<int32_t, uint64_t>> items;
  for (KvResBufPtr b = record->dataChain(database.get()); b; b = b->nextInChain())
    items.push_back({b->groupCode(),
                     b->groupCode() == 90 ? uint64_t(b->intValue()) : uint64_t(b->handleValue())});
  const std::vector<std::pair<int32_t, uint64_t>> expected = {{90, 1},
                                                              {330, uint64_t(members[0].handle())},
                                                              {330, uint64_t(members[1].handle())},
                                                              {330, uint64_t(members[2].handle())}};
  EXPECT_EQ(items, expected);

  // Read back into an empty set: the same members, and the record leaves the drawing.
  const KvDbObjectId recordId = record->id();
  impl()->clearRecomposeIds();
  impl()->collectRecomposeIds(database.get());
  EXPECT_EQ(impl()->recomposeIds_, members);
  EXPECT_FALSE(named->hasKey(key));
  EXPECT_NE(errorRaisedBy([&] { recordId.openOrThrow(); }), eOk);

  // A stale record goes when the set is empty.
  impl()->storeRecomposeData(database.get());
  ASSERT_TRUE(named->hasKey(key));
  impl()->clearRecomposeIds();
  impl()->storeRecomposeData(database.get());
  EXPECT_FALSE(named->hasKey(key));
}

// --- writing ---------------------------------------------------------------------------------

TEST_F(KvDbIOModuleTest, DispatchesDwgSavesByVersion) {
  slots.reserve(16);
  registerWriters();
  const struct {
    int32_t version;
    const char* writer;
  } cases[] = {
      {16, "KvDwgR12FileWriter"}, {19, "KvDwgFileWriter"},    {21, "KvDwgFileWriter"},
      {23, "KvDwgFileWriter"},    {25, "KvDwgR18FileWriter"}, {27, "KvDwgR21FileWriter"},
      {29, "KvDwgR24FileWriter"}, {31, "KvDwgR27FileWriter"}, {33, "KvDwgR27FileWriter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    script.created.clear();
    script.writtenVersions.clear();
    const auto stream = streamOf("", u"out.dwg");
    database->saveToStream(stream.get(), 0, DwgVersion(c.version), false, 16);
    EXPECT_EQ(script.created, std::vector<std::string>{c.writer});
    EXPECT_EQ(script.writtenVersions, std::vector<DwgVersion>{DwgVersion(c.version)});
    EXPECT_EQ(kvTestContentsOf(stream.get()), "DWG!");
    EXPECT_EQ(database->fileName(), KvString(u"out.dwg"));
  }
}

TEST_F(KvDbIOModuleTest, UnwritableVersionsFailAfterTheConversionIsRolledBack) {
  slots.reserve(16);
  registerWriters();
  addNamedObjectsDictionary();
  scriptConversion().setInsUnits = 6;
  const KvSmartPtr<KvDbXrecord> member = KvDbXrecord::createInstance();
  impl()->addRecomposeMember(database->addObject(member.get()));
  database->assignINSUNITS(4);
  for (int32_t version : {17, 18, 20, 34, -1, 0, 15}) {
    SCOPED_TRACE(version);
    conversion.runs.clear();
    script.created.clear();
    const auto stream = streamOf("", u"out.dwg");
    const std::string text =
        errorText([&] { database->saveToStream(stream.get(), 0, DwgVersion(version), false, 16); });
    EXPECT_EQ(errorRaisedBy(
                  [&] { database->saveToStream(stream.get(), 0, DwgVersion(version), false, 16); }),
              eInvalidFileVersion);
    EXPECT_NE(text.find("out.dwg"), std::string::npos) << text;
    // The conversion ran and was taken back.
    EXPECT_EQ(conversion.runs.size(), 2u);
    EXPECT_EQ(database->fetchINSUNITS(), 4);
    EXPECT_FALSE(KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get())
                     ->hasKey(KvString(u"ACDB_RECOMPOSE_DATA")));
    EXPECT_EQ(database->transactionDepth(), 0);
    EXPECT_TRUE(script.created.empty());
    EXPECT_EQ(stream->size(), 0u);
  }
}

TEST_F(KvDbIOModuleTest, TheWriterSeesTheConversionWhichIsUndoneAfterwards) {
  slots.reserve(16);
  registerWriters();
  addNamedObjectsDictionary();
  scriptConversion().setInsUnits = 6;
  const KvSmartPtr<KvDbXrecord> member = KvDbXrecord::createInstance();
  impl()->addRecomposeMember(database->addObject(member.get()));
  database->assignINSUNITS(4);
  for (KvResult failure : {eOk, eDwgCRCError}) {
    SCOPED_TRACE(failure);
    script.writeFailure = failure;
    script.writerSawRecomposeRecord = false;
    const auto stream = streamOf("", u"out.dwg");
    EXPECT_EQ(errorRaisedBy(
                  [&] { database->saveToStream(stream.get(), 0, KvDb::kDwgAC1015, false, 16); }),
              failure);
    EXPECT_TRUE(script.writerSawRecomposeRecord);
    ASSERT_FALSE(conversion.runs.empty());
    ASSERT_EQ(conversion.runs.back(), (ConversionRun{23, kFileTypeDwg, false}));
    EXPECT_EQ(database->fetchINSUNITS(), 4);
    EXPECT_FALSE(KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get())
                     ->hasKey(KvString(u"ACDB_RECOMPOSE_DATA")));
    EXPECT_EQ(database->transactionDepth(), 0);
  }
}

TEST_F(KvDbIOModuleTest, AFailingConversionIsRolledBackAndReported) {
  slots.reserve(16);
  registerWriters();
  scriptConversion().setInsUnits = 6;
  conversion.failWith = eInvalidInput;
  database->assignINSUNITS(4);
  const auto reactor = listen();
  const auto stream = streamOf("", u"out.dwg");
  EXPECT_EQ(
      errorRaisedBy([&] { database->saveToStream(stream.get(), 0, KvDb::kDwgAC1015, false, 16); }),
      eInvalidInput);
  EXPECT_EQ(database->fetchINSUNITS(), 4);
  EXPECT_EQ(database->transactionDepth(), 0);
  EXPECT_TRUE(script.created.empty());
  EXPECT_EQ(stream->size(), 0u);
  EXPECT_EQ(reactor->events, (std::vector<std::string>{"starting out.dwg", "abandoned"}));
}

TEST_F(KvDbIOModuleTest, DwgWritersNotYetRegisteredFailNamingTheVersion) {
  const auto stream = streamOf("", u"out.dwg");
  const std::string text =
      errorText([&] { database->saveToStream(stream.get(), 0, KvDb::kDwgAC1015, false, 16); });
  EXPECT_NE(text.find("DWG AC1015 writing is not supported yet"), std::string::npos) << text;
  EXPECT_EQ(stream->size(), 0u);
  EXPECT_EQ(database->fileName(), KvString());
}

TEST_F(KvDbIOModuleTest, ARefusedSaveStartWritesNothing) {
  slots.reserve(16);
  registerWriters();
  const auto first = listen();
  const auto refusing = listen();
  refusing->refuse = true;
  const auto stream = streamOf("", u"out.dwg");
  EXPECT_EQ(
      errorRaisedBy([&] { database->saveToStream(stream.get(), 0, KvDb::kDwgAC1015, false, 16); }),
      eVetoed);
  EXPECT_EQ(stream->size(), 0u);
  EXPECT_TRUE(script.created.empty());
  EXPECT_EQ(first->events, (std::vector<std::string>{"starting out.dwg", "abandoned"}));
  EXPECT_EQ(refusing->events, (std::vector<std::string>{"starting out.dwg", "abandoned"}));

  refusing->refuse = false;
  first->events.clear();
  database->saveToStream(stream.get(), 0, KvDb::kDwgAC1015, false, 16);
  EXPECT_EQ(first->events, (std::vector<std::string>{"starting out.dwg", "finished out.dwg"}));
}

TEST_F(KvDbIOModuleTest, DxfSavesUseTheFilerOfTheirType) {
  const auto ascii = kvdbCreateDxfFilerForSave(1, 16);
  ASSERT_NE(dynamic_cast<KvDbAsciiDxfFilerImpl*>(ascii.get()), nullptr);
  EXPECT_EQ(ascii->precision(), 16);
  EXPECT_EQ(kvdbCreateDxfFilerForSave(1, 6)->precision(), 6);
  EXPECT_NE(dynamic_cast<KvDbBinaryDxfFilerImpl*>(kvdbCreateDxfFilerForSave(2, 16).get()), nullptr);
  EXPECT_EQ(errorRaisedBy([] { kvdbCreateDxfFilerForSave(0, 16); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { kvdbCreateDxfFilerForSave(3, 16); }), eInvalidInput);
  // Arguments no save can use are refused before anything happens.
  const auto stream = streamOf("", u"out.dxf");
  EXPECT_EQ(
      errorRaisedBy([&] { database->saveToStream(stream.get(), 3, KvDb::kDwgAC1015, 0, 16); }),
      eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { database->saveToStream(stream.get(), 1, DwgVersion(34), 0, 16); }),
            eInvalidFileVersion);
  EXPECT_EQ(errorRaisedBy([&] { database->saveToStream(nullptr, 1, KvDb::kDwgAC1015, 0, 16); }),
            eInvalidInput);
  EXPECT_EQ(stream->size(), 0u);
}

TEST_F(KvDbIOModuleTest, ABinaryDxfSaveStartsWithTheSentinel) {
  database->assignINSUNITS(4);
  const auto stream = streamOf("", u"out.dxf");
  const KvResult result =
      errorRaisedBy([&] { database->saveToStream(stream.get(), 2, KvDb::kDwgAC1015, 0, 16); });
  // The DXF writer's own verdict passes through; whatever it is, the sentinel came first.
  const std::string bytes = kvTestContentsOf(stream.get());
  ASSERT_GE(bytes.size(), 22u) << "result " << result;
  EXPECT_EQ(bytes.substr(0, 22), std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
  EXPECT_EQ(database->fetchINSUNITS(), 4);
  EXPECT_EQ(database->transactionDepth(), 0);
}

TEST(KvDbIOModuleRules, ThumbnailsOnlyForFormatsThatHoldThem) {
  const struct {
    bool asked;
    int32_t type;
    int32_t version;
    bool wanted;
  } cases[] = {
      {true, 0, 16, false}, {true, 0, 19, true}, {true, 1, 21, false},  {true, 2, 21, false},
      {true, 1, 23, true},  {true, 2, 33, true}, {false, 0, 33, false}, {true, 0, 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.version);
    EXPECT_EQ(kvdbSaveWantsThumbnail(c.asked, c.type, DwgVersion(c.version)), c.wanted);
  }
}

TEST(KvDbIOModuleRules, LoaderClassesFollowTheVersionRanges) {
  struct Loaders {
    KvDbControllerClass normal;
    KvDbControllerClass recovering;
  };
  const auto expected = [](int32_t v) -> Loaders {
    if (v <= 16) return {KvDwgR12Loader::staticClass, KvDwgR12Recover::staticClass};
    if (v <= 23) return {KvDwgFileLoader::staticClass, KvDwgRecover::staticClass};
    if (v <= 25) return {KvDwgR18FileLoader::staticClass, KvDwgR18Recover::staticClass};
    if (v <= 27) return {KvDwgR21FileLoader::staticClass, KvDwgR21Recover::staticClass};
    return {KvDwgR24FileLoader::staticClass, KvDwgR18Recover::staticClass};
  };
  for (int32_t v = 0; v <= 40; ++v) {
    SCOPED_TRACE(v);
    const KvDbDwgRelease* release = kvdbDwgReleaseReading(DwgVersion(v));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->loaderFor(false), expected(v).normal);
    EXPECT_EQ(release->loaderFor(true), expected(v).recovering);
  }
  EXPECT_EQ(kvdbDwgReleaseReading(DwgVersion(-1)), nullptr);
  EXPECT_EQ(kvdbDwgReleaseReading(KvDb::kDwgUnknown), nullptr);
}

TEST(KvDbIOModuleRules, WriterClassesCoverExactlyTheWrittenVersions) {
  const std::map<int32_t, KvDbControllerClass> writers = {
      {16, KvDwgR12FileWriter::staticClass}, {19, KvDwgFileWriter::staticClass},
      {21, KvDwgFileWriter::staticClass},    {23, KvDwgFileWriter::staticClass},
      {25, KvDwgR18FileWriter::staticClass}, {27, KvDwgR21FileWriter::staticClass},
      {29, KvDwgR24FileWriter::staticClass}, {31, KvDwgR27FileWriter::staticClass},
      {33, KvDwgR27FileWriter::staticClass},
  };
  for (int32_t v = -1; v <= 40; ++v) {
    SCOPED_TRACE(v);
    const auto found = writers.find(v);
    const bool written = found != writers.end();
    const KvDbDwgRelease* release = kvdbDwgReleaseWriting(DwgVersion(v));
    ASSERT_EQ(release != nullptr, written);
    EXPECT_EQ(kvdbDwgVersionText(DwgVersion(v)) != nullptr, written);
    if (written) {
      EXPECT_EQ(release->writer, found->second);
      EXPECT_EQ(release->version, DwgVersion(v));
      EXPECT_EQ(kvdbDwgVersionFromString(kvdbDwgVersionText(DwgVersion(v))), DwgVersion(v));
      // The writer's row reads its version too.
      EXPECT_EQ(kvdbDwgReleaseReading(DwgVersion(v)), release);
    }
  }
}

}  // namespace kvdbiomoduletest
