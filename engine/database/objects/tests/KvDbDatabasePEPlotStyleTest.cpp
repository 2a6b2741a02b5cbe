// The database's protocol extension gives a plotting drawing context the plot style table of the
// current layout: the style sheet the layout names, found by the host's file search and opened by
// the system services, read by the "PlotStyleServices" module (a fake here that records the
// stream it is given).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabasePE.h"
#include "KvDbLayout.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvError.h"
#include "KvGiContextForDbDatabase.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"

namespace kvdbdatabasepeplotstyletest {

namespace {

class OneStyleTable : public KvPsPlotStyleTable {
 public:
  int32_t plotStyleCount() const override { return 0; }
  KvSmartPtr<KvPsPlotStyle> plotStyleAt(int32_t) const override { return {}; }
  KvSmartPtr<KvPsPlotStyle> plotStyleNamed(const KvString&) const override { return {}; }
  int32_t lineweightCount() const override { return 0; }
  double lineweightAt(int32_t) const override { return 0.0; }
};

std::vector<KvStreamBuf*> gStreamsRead;

class PlotStyleServices : public KvPsPlotStyleServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  KvSmartPtr<KvPsPlotStyleTable> loadPlotStyleTable(KvStreamBuf* stream) override {
    gStreamsRead.push_back(stream);
    return KvRxObjectImpl<OneStyleTable>::createObject();
  }
};

// Opens the one file the tests have, "/styles/mono.ctb", as a memory stream.
class FileServices : public KvFakeSystemServices {
 public:
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t access, uint32_t share,
                                     uint32_t creation) override {
    opened.push_back(std::string(name.toAnsi()) + " " + std::to_string(access) + " " + std::to_string(share) +
                     " " + std::to_string(creation));
    if (name != KvString(u"/styles/mono.ctb")) return {};
    file = KvMemoryStream::createNew(64);
    return KvSmartPtr<KvStreamBuf>(file.get());
  }
  std::vector<std::string> opened;
  KvSmartPtr<KvMemoryStream> file;
};

// Finds "mono.ctb" and "gone.ctb" in "/styles/", nothing else.
class StyleHost : public KvTestLayoutHost {
 public:
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t hint) override {
    asked.push_back(std::string(name.toAnsi()) + " " + std::to_string(hint));
    if (name == KvString(u"mono.ctb") || name == KvString(u"gone.ctb"))
      return KvString(u"/styles/") + name;
    return KvString();
  }
  std::vector<std::string> asked;
};

}  // namespace

class DatabasePEPlotStyles : public KvDbLayoutTest {
 protected:
  static constexpr KvRxStaticModuleRecord kWithPlotStyles[] = {
      kModules[0], kModules[1], kModules[2], kModules[3],
      {u"PlotStyleServices", KvRxStaticModule<PlotStyleServices>::entry},
      {nullptr, nullptr},
  };

  // The base fixture's drawing, with system services that open files and a host that finds
  // style sheets.
  void SetUp() override {
    kvrxSetStaticModuleTable(kWithPlotStyles);
    ASSERT_TRUE(kvrxStartRuntime(&files));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kDimStyleTable, &DimStyleTable::make,
                             KvDbSymbolTable::staticClass());
    kvdbRegisterDxfFilerClasses();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &styleHost;
    database->createDefaultObjects(0);
    context.attachDatabase(database.get(), true);
    gStreamsRead.clear();
  }
  void TearDown() override {
    pe = nullptr;
    context.attachDatabase(nullptr, false);
    KvDbLayoutTest::TearDown();
  }

  // The model layout (TILEMODE is on in a new drawing) with its style sheet and whether its
  // plot styles are applied.
  void styleModelLayout(const KvChar* sheet, bool applied) {
    const KvDbLayoutPtr layout =
        openLayout(database->currentSpaceLayoutId(), KvDb::openForWriting);
    KvDbPlotSettingsImpl* settings = KvDbPlotSettingsImpl::of(layout.get());
    settings->styleSheetName = KvString(sheet);
    settings->setFlag(KvDbPlotLayoutFlags::kPlotStylesApplied, applied);
  }
  const KvDbDatabasePE& extension() {
    pe = KvDbBaseDatabasePE::cast(database.get());
    const auto* ours = dynamic_cast<const KvDbDatabasePE*>(pe.get());
    if (!ours) throw KvError(eNotThatKindOfClass);
    return *ours;
  }
  void load() { extension().loadPlotStyleTable(&context, database.get()); }

  KvSmartPtr<KvDbBaseDatabasePE> pe;
  FileServices files;
  StyleHost styleHost;
  KvGiContextForDbDatabase context;
};

TEST_F(DatabasePEPlotStyles, APlottingContextGetsTheTableOfTheLayoutsStyleSheet) {
  styleModelLayout(u"mono.ctb", true);
  context.setPlotGenerationMode(true);
  load();
  EXPECT_EQ(styleHost.asked, std::vector<std::string>{"mono.ctb 0"});
  EXPECT_EQ(files.opened, std::vector<std::string>{"/styles/mono.ctb 2147483648 64 3"});
  ASSERT_EQ(gStreamsRead.size(), 1u);
  EXPECT_EQ(gStreamsRead[0], files.file.get());
  EXPECT_NE(context.plotStyleTable(), nullptr);
}

// Nothing is looked for or loaded unless the layout applies plot styles to a plot of a named
// sheet that is found and opens; the context keeps no table then.
TEST_F(DatabasePEPlotStyles, NoTableWithoutAPlotOfAppliedStylesFromAFileThatOpens) {
  const struct {
    const KvChar* sheet;
    bool applied;
    bool plotting;
    bool looked;
  } cases[] = {
      {u"mono.ctb", false, true, false},  // the layout does not apply its styles
      {u"mono.ctb", true, false, false},  // drawn for the screen
      {u"", true, true, false},           // no style sheet named
      {u"lost.ctb", true, true, true},    // the host does not find it
      {u"gone.ctb", true, true, true},    // found, but it does not open
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.sheet).toAnsi()) + (c.applied ? " applied" : "") +
                 (c.plotting ? " plotting" : ""));
    styleHost.asked.clear();
    styleModelLayout(c.sheet, c.applied);
    context.setPlotGenerationMode(c.plotting);
    load();
    EXPECT_EQ(styleHost.asked.size(), c.looked ? 1u : 0u);
    EXPECT_TRUE(gStreamsRead.empty());
    EXPECT_EQ(context.plotStyleTable(), nullptr);
  }
}

TEST_F(DatabasePEPlotStyles, OnlyADatabaseContextTakesATable) {
  try {
    extension().loadPlotStyleTable(&kvgiDummyContext(), database.get());
    ADD_FAILURE() << "a context of another class took a table";
  } catch (const KvError&) {
  }
  EXPECT_TRUE(gStreamsRead.empty());
}

}  // namespace kvdbdatabasepeplotstyletest
