// DIESEL expressions: the function table, the error texts and bounds of the evaluator, and the
// drawing service behind "GETVAR", "GETPROP", "GETENV", "RTOS" and "ANGTOS".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDieselService.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDieselEvaluator.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvSysVarInfo.h"

namespace kvdieselevaluatortest {

namespace {

std::string narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A service answering from fixed tables; "X" yields an "EVAL" of itself while rounds remain.
class TableService : public KvDieselService {
 public:
  bool getVariable(const KvString& name, KvString& value) override {
    if (name == u"X") {
      value = rounds-- > 0 ? KvString(u"$(EVAL,$(GETVAR,X))") : KvString(u"done");
      return true;
    }
    if (name == u"LUNITS") return value = u"2", true;
    return false;
  }
  void getUnitSettings(int32_t* au, int32_t* ap, int32_t* lu, int32_t* lp, int32_t* z,
                       int32_t* um) override {
    if (au) *au = 0;
    if (ap) *ap = 2;
    if (lu) *lu = 2;
    if (lp) *lp = 3;
    if (z) *z = 0;
    if (um) *um = 0;
  }
  bool getEnvironment(const KvString& name, KvString& value) override {
    value.clear();
    if (name == u"HOME") return value = u"/home/q", true;
    return false;
  }
  bool getProperty(const KvString& name, KvString& value) override {
    if (name == u"TITLE") return value = u"Plan", true;
    return false;
  }
  int32_t rounds = 0;
};

std::string run(KvDieselService& service, const std::string& source, int32_t* status = nullptr) {
  KvDieselEvaluator evaluator(&service);
  std::u16string out;
  const int32_t s = evaluator.evaluate(wide(source), out);
  if (status) *status = s;
  EXPECT_LT(out.size(), size_t(KvDieselEvaluator::kBufferSize)) << source;
  return narrow(out);
}

struct Case {
  const char* source;
  const char* expected;
};

TEST(KvDieselEvaluatorTest, EvaluatesTheFunctionTable) {
  const Case cases[] = {
      {"$(+,1,2)", "3"},
      {"$(+,0.1,0.2)", "0.3"},
      {"$(/,1,3)", "0.333333333333"},
      {"$(-,5)", "5"},
      {"$(-,10,2,3)", "5"},
      {"$(*)", "1"},
      {"$(+)", "0"},
      {"$(*,2.5,4)", "10"},
      {"$(+,12abc,1)", "13"},
      {"$(+,true,true)", "2"},
      {"$(=,1,1.00000000001)", "1"},
      {"$(<,1,2)", "1"},
      {"$(>,1,2)", "0"},
      {"$(!=,1,2)", "1"},
      {"$(<=,3,2)", "0"},
      {"$(>=,2,2)", "1"},
      {"$(AND,6,3)", "2"},
      {"$(OR,true,false)", "1"},
      {"$(XOR,5,1)", "4"},
      {"$(AND,010)", "8"},
      {"$(OR,0x10,1)", "17"},
      {"$(FIX,-2.7)", "-2"},
      {"$(FIX,2.7)", "2"},
      {"$(IF,0,text)", ""},
      {"$(IF,1,first,second)", "first"},
      {"$(IF,0,first,second)", "second"},
      {"$(INDEX,1,\"a,b,c\")", "b"},
      {"$(INDEX,5,single)", ""},
      {"$(NTH,1,a,b,c)", "b"},
      {"$(NTH,3,a,b,c)", " $(NTH,?\?) "},
      {"$(NTH,-1,a,b)", " $(NTH,?\?) "},
      {"$(SUBSTR,hello,2,3)", "ell"},
      {"$(SUBSTR,hello,9)", ""},
      {"$(SUBSTR,hello,2)", "ello"},
      {"$(SUBSTR,hello,0,2)", ""},
      {"$(STRFILL,ab,3)", "ababab"},
      {"$(STRFILL,ab,0)", ""},
      {"$(STRLEN,abc)", "3"},
      {"$(UPPER,abc)", "ABC"},
      {"$(upper,abc)", "ABC"},
      {"$(EQ,a,A)", "0"},
      {"$(EQ,a,a)", "1"},
      {"$(+,$(*,2,3),1)", "7"},
      {"$($(UPPER,strlen),four)", "4"},
      {"sum $(+,1,2) end", "sum 3 end"},
      {"$(NAME)", " $(NAME)?? "},
      {"$(frob,1)", " $(FROB)?? "},
      {"$(+,1,2", "$?"},
      {"$(+,1,a)", " $(+,?\?) "},
      {"$(FIX)", " $(FIX,?\?) "},
      {"$(STRLEN,a,b)", " $(STRLEN,?\?) "},
      {"$(+,1,2,3,4,5,6,7,8,9)", "45"},
      {"$(+,1,2,3,4,5,6,7,8,9,10)", "$?"},
      {"\"quoted $(+,1,2)\"", "quoted $(+,1,2)"},
      {"say \"\"\"hi\"\"\"", "say \"hi\""},
      {"$(GETVAR,lunits)", "2"},
      {"$(GETVAR,\"'nothing'\")", " $(GETVAR,?\?) "},
      {"$(GETPROP,title)", "Plan"},
      {"$(GETPROP,nothing)", " $(GETPROP,?\?) "},
      {"$(GETENV,home)", "/home/q"},
      {"$(GETENV,PATH)", ""},
      {"$(RTOS,1.5)", "1.500"},
      {"$(RTOS,1.5,2,1)", "1.5"},
      {"$(EDTIME,2451545.5,DDDD MONTH D YYYY)", "Saturday January 1 2000"},
      {"$(EDTIME,2451545.75,DD.MO.YY HH:MM:SS)", "01.01.00 18:00:00"},
      {"$(EDTIME,2451545.75,H:MM AM/PM)", "6:00 PM"},
      {"$(EDTIME,2451545.25,h:mm a/p)", "6:00 a"},
      {"$(EDTIME,2451545.5,DDD MON M)", "Sat Jan 1"},
  };
  TableService service;
  for (const Case& c : cases) EXPECT_EQ(run(service, c.source), c.expected) << c.source;
}

TEST(KvDieselEvaluatorTest, ReportsHowTheEvaluationEnded) {
  TableService service;
  int32_t status = 99;
  EXPECT_EQ(run(service, "plain $(+,1,2)", &status), "plain 3");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run(service, "open \"quote", &status), "open quote");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(run(service, "a$(nope)b", &status), "a $(NOPE)?? ");
  EXPECT_GT(status, 0);
  EXPECT_EQ(run(service, "x$(+,1", &status), "x$?");
  EXPECT_GT(status, 0);
}

TEST(KvDieselEvaluatorTest, BoundsLiteralsResultsAndArguments) {
  TableService service;
  const std::string literal(237, 'q');
  EXPECT_EQ(run(service, literal + "tail"), literal + " $(++)");
  EXPECT_EQ(run(service, std::string(236, 'q')), std::string(236, 'q'));
  // Literals after results count against the same output.
  const std::string half(120, 'a');
  EXPECT_EQ(run(service, "$(STRFILL," + half + ",1)" + std::string(200, 'b')),
            half + std::string(117, 'b') + " $(++)");
  // A result that would pass the bound is replaced.
  EXPECT_EQ(run(service, std::string(200, 'c') + "$(STRFILL,abcd,20)"),
            std::string(200, 'c') + " $(++)");
  EXPECT_EQ(run(service, "$(STRFILL,abcdefgh,30)"), " $(++)");
  // An argument list of more than 236 characters is malformed.
  EXPECT_EQ(run(service, "$(STRLEN," + std::string(240, 'z') + ")"), "$?");
}

TEST(KvDieselEvaluatorTest, LimitsEvalNesting) {
  TableService service;
  // Each round adds one active "EVAL": 32 at once succeed, the 33rd fails every level.
  service.rounds = 31;
  EXPECT_EQ(run(service, "$(EVAL,$(GETVAR,X))"), "done");
  service.rounds = 32;
  EXPECT_EQ(run(service, "$(EVAL,$(GETVAR,X))"), " $(EVAL,?\?) ");
  // The depth is released afterwards.
  service.rounds = 0;
  EXPECT_EQ(run(service, "$(EVAL,$(GETVAR,X))"), "done");
  EXPECT_EQ(run(service, "$(EVAL,\"$(+,1,2)\")"), "3");
}

TEST(KvDieselEvaluatorTest, FormatsRealsAsDieselPrintsThem) {
  EXPECT_EQ(narrow(KvDieselEvaluator::formatReal(3.0)), "3");
  EXPECT_EQ(narrow(KvDieselEvaluator::formatReal(2.5)), "2.5");
  EXPECT_EQ(narrow(KvDieselEvaluator::formatReal(-0.25)), "-0.25");
  EXPECT_EQ(narrow(KvDieselEvaluator::formatReal(1e20)), "100000000000000000000");
  EXPECT_EQ(narrow(KvDieselEvaluator::formatReal(0.0)), "0");
}

TEST(KvDieselEvaluatorTest, TimeIsSecondsSince1970) {
  TableService service;
  const std::string text = run(service, "$(TIME)");
  ASSERT_FALSE(text.empty());
  const long long seconds = std::stoll(text);
  // After 2020 and before 2200: the value is the 64-bit count, not a wrapped 32-bit one.
  EXPECT_GT(seconds, 1577836800LL);
  EXPECT_LT(seconds, 7258118400LL);
}

TEST(KvDieselEvaluatorTest, RandomSourcesStayInTheBuffer) {
  TableService service;
  const std::string alphabet = "$(),\"+-*/ 1aEVALSTRFILL";
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    std::string source;
    const int length = int(seed % 300);
    for (int j = 0; j < length; ++j) {
      seed = seed * 1103515245u + 12345u;
      source += alphabet[(seed >> 16) % alphabet.size()];
    }
    seed = seed * 1103515245u + 12345u;
    run(service, source);
  }
}

class KvDbDieselServiceTest : public KvDbEntitiesTest {};

TEST_F(KvDbDieselServiceTest, AnswersFromTheDrawing) {
  KvString result;
  EXPECT_EQ(kvdbEvaluateDiesel(KvString(u"$(GETVAR,LUNITS)"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), "2");
  EXPECT_GT(kvdbEvaluateDiesel(KvString(u"$(GETVAR,NOSUCHVARIABLE)"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), " $(GETVAR,?\?) ");

  EXPECT_EQ(kvdbEvaluateDiesel(KvString(u"[$(GETPROP,TITLE)]"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), "[]");
  {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
    info->setTitle(KvString(u"Ground floor"));
    info->addCustomInfo(KvString(u"Client"), KvString(u"Quill"));
    kvdbPutSummaryInfo(info.get());
  }
  kvdbEvaluateDiesel(KvString(u"$(GETPROP,title)/$(GETPROP,%Client)"), result, database.get());
  EXPECT_EQ(narrow(result.view()), "Ground floor/Quill");
  EXPECT_GT(kvdbEvaluateDiesel(KvString(u"$(GETPROP,%Absent)"), result, database.get()), 0);

  // The drawing's units: decimal with LUPREC places.
  database->assignLUPREC(2);
  kvdbEvaluateDiesel(KvString(u"$(RTOS,3.14159)"), result, database.get());
  EXPECT_EQ(narrow(result.view()), "3.14");
}

// A formatter an application registers for one variable: it records what it was handed.
struct KvDieselFormatterCall {
  int calls = 0;
  KvDbDatabase* database = nullptr;
  int32_t value = -1;
};
KvDieselFormatterCall gDieselFormatterCall;

KvString dieselRecordingFormatter(KvDbDatabase* database, const KvResBuf& value) {
  ++gDieselFormatterCall.calls;
  gDieselFormatterCall.database = database;
  gDieselFormatterCall.value = value.intValue();
  return KvString(u"units-") + KvString(std::u16string_view(wide(std::to_string(value.intValue()))));
}

// "GETVAR" shows a variable through the application's formatter when the formatter dictionary
// holds one under its name, else through the default conversion; a formatter dictionary of
// another class is an error that leaves the evaluation with the database reference released.
TEST_F(KvDbDieselServiceTest, GetVarTakesTheApplicationsFormatterWhenOneIsRegistered) {
  gDieselFormatterCall = {};
  const KvRxDictionaryPtr formatters = kvdbSetVarDict();
  ASSERT_TRUE(formatters);
  const KvSysVarInfoPtr entry = KvSysVarInfo::createInstance();
  entry->formatter = &dieselRecordingFormatter;
  formatters->store(KvString(u"LUNITS"), entry.get());
  database->assignLUNITS(4);
  KvString result;
  EXPECT_EQ(kvdbEvaluateDiesel(KvString(u"[$(GETVAR,lunits)]"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), "[units-4]");
  EXPECT_EQ(gDieselFormatterCall.calls, 1);
  EXPECT_EQ(gDieselFormatterCall.database, database.get());
  EXPECT_EQ(gDieselFormatterCall.value, 4);
  // Another variable keeps the default text.
  database->assignLUPREC(3);
  EXPECT_EQ(kvdbEvaluateDiesel(KvString(u"$(GETVAR,LUPREC)"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), "3");
  EXPECT_EQ(gDieselFormatterCall.calls, 1);
  formatters->removeByKey(KvString(u"LUNITS"));
  EXPECT_EQ(kvdbEvaluateDiesel(KvString(u"$(GETVAR,LUNITS)"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), "4");

  KvRxDictionary* root = kvrxRootDictionary();
  ASSERT_TRUE(root);
  root->store(KvString(kvdbSetVarDictKey), entry.get());
  const int32_t before = database->referenceCount();
  EXPECT_THROW(kvdbEvaluateDiesel(KvString(u"$(GETVAR,LUNITS)"), result, database.get()),
               KvError);
  EXPECT_EQ(database->referenceCount(), before);
  root->store(KvString(kvdbSetVarDictKey), formatters.get());
  EXPECT_EQ(kvdbEvaluateDiesel(KvString(u"$(GETVAR,LUNITS)"), result, database.get()), 0);
  EXPECT_EQ(narrow(result.view()), "4");
}

// A host whose environment holds one variable.
class EnvironmentHost : public KvEntitiesTestHost {
 public:
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (name.compareIgnoringCase(KvString(u"KV_SECRET")) != 0) return eKeyNotFound;
    value = u"secret";
    return eOk;
  }
};

TEST_F(KvDbDieselServiceTest, ReadsOnlyAllowedEnvironmentVariables) {
  EnvironmentHost environment;
  database->databaseImpl()->hostServices_ = &environment;
  KvString result;
  kvdbEvaluateDiesel(KvString(u"[$(GETENV,KV_SECRET)]"), result, database.get());
  EXPECT_EQ(narrow(result.view()), "[]");
  environment.setDieselEnvironmentAllowlist(KvString(u"OTHER;kv_secret"));
  kvdbEvaluateDiesel(KvString(u"[$(GETENV,\"kv_secret\")]"), result, database.get());
  EXPECT_EQ(narrow(result.view()), "[secret]");
  environment.setDieselEnvironmentAllowlist(KvString(u"OTHER"));
  kvdbEvaluateDiesel(KvString(u"[$(GETENV,KV_SECRET)]"), result, database.get());
  EXPECT_EQ(narrow(result.view()), "[]");
  database->databaseImpl()->hostServices_ = &host;
}

TEST_F(KvDbDieselServiceTest, LeavesTheDatabaseReferenceCountAsItWas) {
  const int32_t before = database->referenceCount();
  KvString result;
  kvdbEvaluateDiesel(KvString(u"$(GETVAR,LUNITS)$(nope)"), result, database.get());
  EXPECT_EQ(database->referenceCount(), before);
}

}  // namespace

}  // namespace kvdieselevaluatortest
