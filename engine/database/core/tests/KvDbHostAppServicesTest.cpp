#include "KvDbHostAppServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbLibraryInfo.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvMemoryStream.h"
#include "KvPwdCache.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvStreamBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbhostappservicestest {

namespace {

// The database host services with the operations a host must supply answered trivially, and
// every warning recorded as "group|text"; the user names are the base host's.
class TestHost : public KvTestHostAppServices {
 public:
  TestHost() { loginName.reset(); }
  void reportWarningTextInGroup(const char* group, const KvString& text) override {
    warnings.push_back(std::string(group ? group : "(none)") + "|" + text.toAnsi());
  }
  std::vector<std::string> warnings;
};

// System services that answer file, environment and stream requests from what a test sets up,
// recording each request.
class RecordingServices : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t access) override {
    accessed.push_back(std::string(name.toAnsi()) + "|" + std::to_string(access));
    return readable.count(name.toAnsi()) > 0;
  }
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t access, uint32_t share,
                                     uint32_t creation) override {
    created.push_back(std::string(name.toAnsi()) + "|" + std::to_string(access) + "|" +
                      std::to_string(share) + "|" + std::to_string(creation));
    return KvMemoryStream::createNew(4096);
  }
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (name == u"QM_SET") {
      value = KvString(u"yes");
      return eOk;
    }
    return eKeyNotFound;
  }
  KvResult setEnvVar(const KvString& name, const KvString& value) override {
    assigned = std::string(name.toAnsi()) + "=" + value.toAnsi();
    return eCantSetEnvVar;
  }
  KvString temporaryFolder() override { return KvString(u"/scratch/"); }
  KvString userNameOfKind(int32_t kind) override { return KvString(kind == 1 ? u"jo" : u"Jo D"); }

  std::set<std::string> readable;
  std::vector<std::string> accessed;
  std::vector<std::string> created;
  std::string assigned;
};

// Runs the runtime with recording services for one test.
class KvDbHostAppServicesRunning : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override {
    kvrxSetStaticModuleTable(nullptr);
    kvrxStopRuntime();
  }
  RecordingServices services;
  TestHost host;
};

using Value = std::variant<bool, int8_t, int16_t, int32_t, double, std::u16string>;

template <class T>
Value valueOf(T v) {
  return Value(std::in_place_type<T>, v);
}
Value valueOf(const KvString& s) { return Value(std::u16string(s.view())); }

// A value of the same type that differs from v.
template <class T>
T otherThan(T v) {
  if constexpr (std::is_same_v<T, bool>)
    return !v;
  else
    return T(v + 1);
}
KvString otherThan(const KvString& s) { return s + u"-other"; }

struct SettingRow {
  const char* name;
  std::function<Value(const KvDbHostAppServices&)> fetch;
  std::function<void(KvDbHostAppServices&)> assignOther;
  Value expected;
};

#define ROW(Name, Type, Default)                                                \
  SettingRow {                                                                  \
#Name, [](const KvDbHostAppServices& h) { return valueOf(h.fetch##Name()); }, \
        [](KvDbHostAppServices& h) { h.assign##Name(otherThan(h.fetch##Name())); }, \
        Value(std::in_place_type<Type>, Default) \
  }

using Str = std::u16string;

// The application-held settings with their types and defaults, in interface order.
const std::vector<SettingRow>& settingRows() {
  static const std::vector<SettingRow> rows = {
      ROW(PLOTTRANSPARENCYOVERRIDE, int16_t, 1),
      ROW(ATTREQ, bool, true),
      ROW(ATTDIA, bool, false),
      ROW(BLIPMODE, bool, false),
      ROW(DELOBJ, bool, true),
      ROW(FILEDIA, bool, true),
      ROW(COORDS, int16_t, 1),
      ROW(DRAGMODE, int16_t, 2),
      ROW(OSMODE, int16_t, 37),
      ROW(PICKFIRST, bool, true),
      ROW(PICKBOX, int16_t, 3),
      ROW(APERTURE, int16_t, 10),
      ROW(PICKADD, int16_t, 2),
      ROW(PICKSTYLE, int16_t, 1),
      ROW(LWDISPSCALE, double, 0.55),
      ROW(LWDEFAULT, int32_t, 25),
      ROW(FONTALT, Str, u"simplex.shx"),
      ROW(PLINETYPE, int16_t, 2),
      ROW(PROXYSHOW, int32_t, 1),
      ROW(TEXTFILL, bool, true),
      ROW(GRIPHOVER, int16_t, 3),
      ROW(GRIPOBJLIMIT, int16_t, 100),
      ROW(GRIPTIPS, int16_t, 1),
      ROW(HPASSOC, int16_t, 1),
      ROW(LOCALROOTPREFIX, Str, u""),
      ROW(LOGFILEMODE, int16_t, 0),
      ROW(MAXHATCHDENSITY, int32_t, 100000),
      ROW(HPMAXCONTOURPOINTS, int32_t, 100000),
      ROW(HPCUTPOINTSLIMIT, int32_t, 7500),
      ROW(HPSMOOTHEVALUATE, bool, false),
      ROW(SILHGENMODE, int16_t, 0),
      ROW(SILHWIDTH, int16_t, -4),
      ROW(FIELDDISPLAY, int16_t, 1),
      ROW(UCSVIEW, int16_t, 1),
      ROW(GRIPBLOCK, int16_t, 0),
      ROW(GRIPCOLOR, int16_t, 160),
      ROW(GRIPCONTOUR, int16_t, 251),
      ROW(GRIPDYNCOLOR, int16_t, 140),
      ROW(GRIPHOT, int16_t, 1),
      ROW(GRIPS, int16_t, 1),
      ROW(GRIPSIZE, int16_t, 5),
      ROW(SAVEFIDELITY, int16_t, 1),
      ROW(DWFOSNAP, bool, true),
      ROW(DGNOSNAP, bool, true),
      ROW(OLEQUALITY, int8_t, 3),
      ROW(OLEHIDE, int8_t, 0),
      ROW(ISAVEPERCENT, int16_t, 50),
      ROW(DEMANDLOAD, int16_t, 3),
      ROW(LAYLOCKFADECTL, int16_t, 50),
      ROW(THUMBSIZE, int16_t, 3),
      ROW(PUBLISHHATCH, int16_t, 1),
      ROW(OPENPARTIAL, int16_t, 1),
      ROW(DGNIMPORTMAX, double, 0.0),
      ROW(PLINECONVERTMODE, int16_t, 0),
      ROW(PDFOSNAP, bool, true),
      ROW(XFADECTL, int16_t, 50),
      ROW(XDWGFADECTL, int16_t, 50),
      ROW(PARAMETERCOPYMODE, int16_t, 1),
      ROW(OBJECTISOLATIONMODE, int16_t, 0),
      ROW(ARRAYTYPE, int16_t, 0),
      ROW(POINTCLOUDAUTOUPDATE, int16_t, 1),
      ROW(POINTCLOUDDENSITY, int16_t, 15),
      ROW(POINTCLOUDLOCK, int16_t, 0),
      ROW(POINTCLOUDRTDENSITY, int16_t, 5),
      ROW(ARRAYASSOCIATIVITY, int16_t, 1),
      ROW(POINTCLOUDBOUNDARY, int16_t, 1),
      ROW(POINTCLOUDPOINTMAX, int32_t, 1500000),
      ROW(TEXTALIGNMODE, int16_t, 9),
      ROW(LINESMOOTHING, int16_t, 0),
      ROW(HPLINETYPE, int16_t, 0),
      ROW(POINTCLOUDPOINTMAXLEGACY, int32_t, 1500000),
      ROW(POINTCLOUDLOD, int16_t, 10),
      ROW(REVCLOUDCREATEMODE, int16_t, 1),
      ROW(REVCLOUDGRIPS, int16_t, 1),
      ROW(LTGAPSELECTION, bool, false),
      ROW(SELECTIONEFFECTCOLOR, int16_t, 0),
      ROW(SELECTIONEFFECT, int16_t, 1),
      ROW(IMAGEHLT, int16_t, 0),
      ROW(SAVEROUNDTRIP, bool, true),
      ROW(R12SaveDeviation, double, 0.0),
      ROW(R12SaveAccuracy, int16_t, 8),
      ROW(AcisSaveAsMode, int16_t, 0),
      ROW(AcisProxyMode, int8_t, 1),
      ROW(PLINECACHE, bool, false),
      ROW(DxfTextAdjustAlignment, bool, false),
      ROW(RecomputeDimBlocksRequired, bool, true),
      ROW(AllowSavingEmptyAcisObjects, bool, false),
      ROW(RestoreHatchFromBlkRef, bool, true),
      ROW(MtMode, int16_t, 1),
      ROW(NegativeHandlesReserved, bool, false),
      ROW(VerticalApplicationsMode, int32_t, -5),
      ROW(EnableAcisAudit, bool, false),
      ROW(HonourLockedLayer, bool, false),
      ROW(TableIndicator, bool, true),
      ROW(TableLinkIndicator, bool, true),
      ROW(TableSelectIndicator, bool, true),
      ROW(TableIndicatorColor, int32_t, static_cast<int32_t>(0xC2ADADADu)),
      ROW(PDFIMPORTIMAGEPATH, Str, u""),
      ROW(PartialViewingMode, bool, false),
      ROW(XREFREGAPPCTL, int16_t, 0),
  };
  return rows;
}

#undef ROW

std::string text(const KvString& s) { return s.toAnsi(); }

}  // namespace

TEST(KvDbHostAppServices, HundredSettingsEachWithItsNameTypeAndDefault) {
  const auto& rows = settingRows();
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(KvDbHostAppServices::kSettingCount, 100);
  std::set<std::string> names;
  for (const SettingRow& r : rows)
    names.insert(r.name);
  EXPECT_EQ(names.size(), rows.size());

  TestHost host;
  for (const SettingRow& r : rows)
    EXPECT_TRUE(r.fetch(host) == r.expected) << r.name;
}

TEST(KvDbHostAppServices, EachSetterChangesItsOwnSettingOnly) {
  const auto& rows = settingRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    TestHost host;
    rows[i].assignOther(host);
    for (size_t j = 0; j < rows.size(); ++j) {
      if (j == i)
        EXPECT_FALSE(rows[j].fetch(host) == rows[j].expected) << rows[i].name << " kept its value";
      else
        EXPECT_TRUE(rows[j].fetch(host) == rows[j].expected)
            << "assigning " << rows[i].name << " changed " << rows[j].name;
    }
  }
}

TEST(KvDbHostAppServices, SettersStoreWithoutChecking) {
  TestHost host;
  host.assignTHUMBSIZE(-1);
  EXPECT_EQ(host.fetchTHUMBSIZE(), -1);
  host.assignLWDISPSCALE(-7.25);
  EXPECT_EQ(host.fetchLWDISPSCALE(), -7.25);
  host.assignFONTALT(KvString());
  EXPECT_TRUE(host.fetchFONTALT().isEmpty());
  EXPECT_TRUE(host.alternateFontName().isEmpty());
  host.assignMtMode(3);
  KvDbBaseHostAppServices& base = host;
  EXPECT_EQ(base.fetchMtMode(), 3);
}

TEST(KvDbHostAppServices, TableIndicatorColorIsTrueColourGrey173) {
  TestHost host;
  const uint32_t packed = uint32_t(host.fetchTableIndicatorColor());
  EXPECT_EQ(packed >> 24, 0xC2u);
  EXPECT_EQ((packed >> 16) & 0xFF, 173u);
  EXPECT_EQ((packed >> 8) & 0xFF, 173u);
  EXPECT_EQ(packed & 0xFF, 173u);
}

TEST(KvDbHostAppServices, ReportsTheRuntimeClassOfTheHostServices) {
  TestHost host;
  EXPECT_EQ(host.dynamicClass(), nullptr);
  KvDbBaseHostAppServices::registerClass();
  KvDbHostAppServices::registerClass();
  EXPECT_EQ(host.dynamicClass(), KvDbHostAppServices::staticClass());
  EXPECT_EQ(std::string(host.dynamicClass()->className().toAnsi()), "KvDbHostAppServices");
  EXPECT_EQ(host.dynamicClass()->parentClass(), KvDbBaseHostAppServices::staticClass());
  EXPECT_TRUE(host.isKindOf(KvDbBaseHostAppServices::staticClass()));
  EXPECT_EQ(host.referenceCount(), 1);
  EXPECT_EQ(errorRaisedBy([] { KvDbHostAppServices::registerClass(); }), eExtendedError);
  KvDbHostAppServices::unregisterClass();
  KvDbBaseHostAppServices::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbHostAppServices::unregisterClass(); }), eNotInitializedYet);
}

TEST(KvDbHostAppServices, DatabaseClassIsTheDatabasesRuntimeClass) {
  TestHost host;
  KvDbDatabase::registerClass();
  EXPECT_EQ(host.databaseClass(), KvDbDatabase::staticClass());
  EXPECT_EQ(std::string(host.databaseClass()->className().toAnsi()), "KvDbDatabase");
  KvDbDatabase::unregisterClass();
  EXPECT_EQ(host.databaseClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvDbDatabase::unregisterClass(); }), eNotInitializedYet);
}

TEST(KvDbHostAppServices, ProductTextsComeFromTheLibraryInformation) {
  TestHost host;
  EXPECT_EQ(text(host.productName()), "KVG SDK");
  EXPECT_EQ(text(host.programName()), "KVG SDK");
  EXPECT_EQ(text(host.companyName()), "Kestrel Vector Guild");
  EXPECT_EQ(host.productKind(), 3);
  EXPECT_EQ(text(host.versionText()), "22.12");
  EXPECT_EQ(host.majorVersion(), 22);
  EXPECT_EQ(host.minorVersion(), 12);
  EXPECT_EQ(text(host.releaseText()), "22.12");

  const KvDbLibraryInfo& info = kvdbLibraryInfo();
  EXPECT_EQ(&info, &kvdbLibraryInfo());
  EXPECT_EQ(text(info.libraryName()), "KVG SDK");
  EXPECT_EQ(text(info.companyName()), "Kestrel Vector Guild");
  EXPECT_FALSE(info.copyrightText().isEmpty());
  EXPECT_EQ(text(info.productVersionText()), "KVG SDK 22.12.0.0");
  // Formatted once and kept: every answer shares the one text.
  EXPECT_TRUE(info.versionText().sharesRepWith(info.versionText()));
}

// A host that names its program differently keeps the product name's default.
TEST(KvDbHostAppServices, ProgramNameFollowsAnOverriddenProductName) {
  struct Named : TestHost {
    KvString productName() override { return KvString(u"Quillmark Pro"); }
  } host;
  EXPECT_EQ(text(host.programName()), "Quillmark Pro");
  EXPECT_EQ(text(host.releaseText()), "22.12");
}

TEST(KvDbHostAppServices, TheSmallDefaults) {
  TestHost host;
  EXPECT_FALSE(host.hookA());
  EXPECT_FALSE(host.hookB());
  host.hookC(nullptr, 1, 2);
  EXPECT_TRUE(host.hookD());
  EXPECT_FALSE(host.hookF());
  EXPECT_EQ(host.hookG(), 0);
  EXPECT_EQ(host.hookH(), 0);
  EXPECT_EQ(host.hookI(), 0);
  EXPECT_EQ(text(host.unsupportedText(KvString(u"abc"), 0, 3, 1, 0)), "*unsupported*");
  EXPECT_TRUE(host.fontMapFileName().isEmpty());
  EXPECT_TRUE(host.mappedFontName(KvString(u"txt"), 3).isEmpty());
  EXPECT_TRUE(host.mappedFontName(KvString(u"txt"), 1).isEmpty());
  KvArray<KvString> found;
  EXPECT_FALSE(host.fontSearchFolders(found));
  host.collectFilePathsInDirectory(found, KvString(u"/fonts"), KvString(u"*.shx"));
  EXPECT_TRUE(found.isEmpty());
  EXPECT_EQ(text(host.alternateFontName()), "simplex.shx");
  KvString password(u"unchanged");
  EXPECT_FALSE(host.askPassword(KvString(u"/d/locked.dwg"), false, password));
  EXPECT_EQ(text(password), "unchanged");
  host.releaseProgressMeter(nullptr);
  EXPECT_TRUE(host.warnings.empty());
}

TEST(KvDbHostAppServices, ThumbnailSideByThumbsize) {
  const struct {
    int16_t thumbsize;
    int32_t side;
  } cases[] = {{0, 64},    {1, 128},   {2, 256},       {3, 512},     {4, 1024},
               {5, 1440},  {6, 1600},  {7, 1920},      {8, 2560},    {9, 2560},
               {20, 2560}, {-1, 2560}, {-32768, 2560}, {32767, 2560}};
  TestHost host;
  for (const auto& c : cases) {
    host.assignTHUMBSIZE(c.thumbsize);
    int32_t width = -1, height = -1;
    host.thumbnailSize(width, height);
    EXPECT_EQ(width, c.side) << c.thumbsize;
    EXPECT_EQ(height, c.side) << c.thumbsize;
  }
}

TEST(KvDbHostAppServices, WithoutSystemServicesQueriesAnswerEmpty) {
  ASSERT_EQ(kvrxSystemServices(), nullptr);
  TestHost host;
  KvString value(u"kept");
  EXPECT_EQ(host.getEnvVar(KvString(u"PATH"), value), eNullPtr);
  EXPECT_EQ(text(value), "kept");
  EXPECT_EQ(host.setEnvVar(KvString(u"X"), KvString(u"1")), eNullPtr);
  EXPECT_TRUE(host.userName(1).isEmpty());
  EXPECT_TRUE(host.tempPath().isEmpty());
  EXPECT_TRUE(host.messageText(eFileNotFound).isEmpty());
  EXPECT_TRUE(host.formatMessageText(501, 3).isEmpty());
  EXPECT_EQ(host.threadCount(1), 1);
  const KvSmartPtr<KvDbDatabase> db(new KvDbDatabase(), kvAdopt);
  db->setFileName(KvString(u"/d/plan.dwg"));
  EXPECT_FALSE(host.historyStream(db.get()));
}

TEST_F(KvDbHostAppServicesRunning, EnvironmentUserAndTemporaryFolderComeFromTheSystemServices) {
  KvString value;
  EXPECT_EQ(host.getEnvVar(KvString(u"QM_SET"), value), eOk);
  EXPECT_EQ(text(value), "yes");
  EXPECT_EQ(host.getEnvVar(KvString(u"QM_UNSET"), value), eKeyNotFound);
  EXPECT_EQ(host.setEnvVar(KvString(u"QM_NEW"), KvString(u"7")), eCantSetEnvVar);
  EXPECT_EQ(services.assigned, "QM_NEW=7");
  EXPECT_EQ(text(host.userName(1)), "jo");
  EXPECT_EQ(text(host.userName(2)), "Jo D");
  EXPECT_EQ(text(host.tempPath()), "/scratch/");
}

TEST_F(KvDbHostAppServicesRunning, MessagesComeFromTheSystemServices) {
  EXPECT_EQ(text(host.messageText(eFileNotFound)), text(KvString(kvrxMessageText(eFileNotFound))));
  // An entry with conversions is given as it stands, not formatted from missing arguments.
  EXPECT_EQ(text(host.messageText(501)), "%d objects audited");
  EXPECT_EQ(text(host.formatMessageText(501, 42)), "42 objects audited");
  EXPECT_EQ(text(host.formatMessageText(502, 5, 3)), "Total errors found during audit 5, fixed 3");
  EXPECT_EQ(text(host.formatMessageText(532)), "$VZ_AUDIT_GENERATED");
}

TEST_F(KvDbHostAppServicesRunning, WarningsAndErrorsEndInTheTextReport) {
  host.reportWarningCodeInGroup("Audit", eFileNotFound);
  host.reportWarningCode(eInvalidInput);
  host.reportWarningText(KvString(u"plain"));
  host.reportErrorInGroup("Load", KvError(eDwgCRCError));
  host.reportError(KvError(KvString(u"custom trouble")));
  const std::string notFound = text(KvString(kvrxMessageText(eFileNotFound)));
  const std::string invalidInput = text(KvString(kvrxMessageText(eInvalidInput)));
  const std::string crc = text(KvError(eDwgCRCError).description());
  EXPECT_EQ(host.warnings,
            (std::vector<std::string>{"Audit|" + notFound, "(none)|" + invalidInput, "(none)|plain",
                                      "Load|" + crc, "(none)|custom trouble"}));
}

TEST_F(KvDbHostAppServicesRunning, ReportedErrorsKeepTheErrorsTheyFollow) {
  const KvError crc(eDwgCRCError);
  const KvError inSection(KvString(u"bad section"), crc);
  const KvError outer(KvString(u"cannot read drawing"), inSection);
  outer.tellPlace(KvString(u"at offset 12"));
  const struct {
    const char* name;
    const KvError& error;
    std::vector<std::string> mustHold;  // in this order
  } cases[] = {
      {"one error", crc, {text(crc.description())}},
      {"after one", inSection, {"bad section", text(crc.description())}},
      {"after two, with a place", outer,
       {"cannot read drawing", "at offset 12", "bad section", text(crc.description())}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.warnings.clear();
    host.reportErrorInGroup("Load", c.error);
    host.reportError(c.error);
    ASSERT_EQ(host.warnings.size(), 2u);
    EXPECT_EQ(host.warnings[0], "Load|" + text(c.error.fullText()));
    EXPECT_EQ(host.warnings[1], "(none)|" + text(c.error.fullText()));
    size_t at = 0;
    for (const std::string& part : c.mustHold) {
      at = host.warnings[1].find(part, at);
      ASSERT_NE(at, std::string::npos) << part;
      at += part.size();
    }
  }
}

TEST_F(KvDbHostAppServicesRunning, WarningsGoNowhereByDefault) {
  struct Silent : KvDbHostAppServices2 {
    void addReference() const override {}
    void release() const override {}
    KvString findFile(const KvString&, const KvDbBaseDatabase*, int32_t) override {
      return KvString();
    }
    KvDbHostAppProgressMeter* progressMeter() override { return nullptr; }
    KvString substituteFontName(const KvString&, int32_t) override { return KvString(); }
    KvSmartPtr<KvPwdCache> passwordCache() override { return KvSmartPtr<KvPwdCache>(); }
  } silent;
  silent.reportWarningCode(eInvalidInput);
  silent.reportWarningText(KvString(u"x"));
  silent.reportError(KvError(eInvalidInput));
  EXPECT_TRUE(services.warnings.empty());
}

namespace {

class IdleModule : public KvRxModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
};

const KvRxStaticModuleRecord kWrongThreadPool[] = {
    {u"ThreadPool", KvRxStaticModule<IdleModule>::entry},
    {nullptr, nullptr},
};

}  // namespace

TEST_F(KvDbHostAppServicesRunning, ThreadCountIsOneWithoutAThreadPool) {
  const struct {
    int16_t mtMode;
    int32_t useKind;
    bool looksForPool;
  } cases[] = {
      {1, 1, true},  {3, 1, true},  {3, 2, true},  {2, 2, true},  {2, 1, false},
      {1, 2, false}, {0, 1, false}, {0, 2, false}, {3, 0, false}, {3, 3, false},
  };
  for (const auto& c : cases) {
    services.asked.clear();
    host.assignMtMode(c.mtMode);
    EXPECT_EQ(host.threadCount(c.useKind), 1) << c.mtMode << "/" << c.useKind;
    EXPECT_EQ(!services.asked.empty(), c.looksForPool) << c.mtMode << "/" << c.useKind;
  }
}

TEST_F(KvDbHostAppServicesRunning, AThreadPoolModuleOfAnotherClassIsRefused) {
  kvrxSetStaticModuleTable(kWrongThreadPool);
  host.assignMtMode(1);
  EXPECT_EQ(host.threadCount(2), 1) << "bit 1 is clear: the module is not looked at";
  EXPECT_EQ(errorRaisedBy([&] { host.threadCount(1); }), eNotThatKindOfClass);
}

TEST_F(KvDbHostAppServicesRunning, HistoryStreamOpensTheCompanionForReadingAndWriting) {
  const KvSmartPtr<KvDbDatabase> db(new KvDbDatabase(), kvAdopt);
  db->setFileName(KvString(u"/d/plan.dwg"));
  EXPECT_FALSE(host.historyStream(db.get()));
  EXPECT_EQ(services.accessed, (std::vector<std::string>{"/d/plan.dwg.history|3221225472"}));
  EXPECT_TRUE(services.created.empty());

  services.readable.insert("/d/plan.dwg.history");
  EXPECT_TRUE(host.historyStream(db.get()));
  EXPECT_EQ(services.created, (std::vector<std::string>{"/d/plan.dwg.history|3221225472|32|3"}));
  EXPECT_FALSE(host.historyStream(nullptr));
}

}  // namespace kvdbhostappservicestest
