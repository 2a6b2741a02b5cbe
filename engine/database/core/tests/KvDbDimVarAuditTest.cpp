#include <functional>

#include "KvDbAuditTestDrawing.h"
#include "KvDbDimVarSet.h"

namespace kvdbdimvaraudittest {

namespace {

class DimVarAudit : public KvDbAuditTestDrawing {
 protected:
  // A set with the defaults of the drawing's measurement, changed by the case.
  KvDbDimVarSet defaults(int32_t measurement) {
    vars().MEASUREMENT = measurement;
    KvDbDimVarSet set;
    set.setDefaults(measurement);
    return set;
  }
};

struct DimCase {
  const char* what;
  int32_t measurement;
  std::function<void(KvDbDimVarSet&)> set;
  // The report lines, empty when the value passes.
  std::vector<std::string> lines;
  std::function<bool(const KvDbDimVarSet&)> fixed;
};

std::string header(const char* name, const char* rest) {
  return std::string("Database header|System Variable \"") + name + "\"|" + rest;
}

TEST_F(DimVarAudit, DefaultsOfEitherMeasurementPass) {
  for (const int32_t measurement : {0, 1}) {
    KvDbDimVarSet set = defaults(measurement);
    KvDbRecordingAudit info;
    info.setFixErrors(true);
    set.audit(info, database.get(), nullptr);
    EXPECT_TRUE(info.errors.empty()) << measurement;
    EXPECT_EQ(info.numErrors(), 0);
  }
}

TEST_F(DimVarAudit, RefusedValuesAreReportedAndRepaired) {
  const KvDbObjectId shapes = addTextStyle(u"SHAPES", true);
  const double quarterPi = 0.78539816339744828;
  const std::vector<DimCase> cases = {
      {"scale -1",
       0,
       [](KvDbDimVarSet& s) { s.dimscale = -1; },
       {header("Dimscale", "Not >=0|Set to 1")},
       [](const auto& s) { return s.dimscale == 1.0; }},
      {"metric text 0",
       1,
       [](KvDbDimVarSet& s) { s.dimtxt = 0; },
       {header("Dimtxt", "Not >0|Set to 2.5")},
       [](const auto& s) { return s.dimtxt == 2.5; }},
      {"imperial text 0",
       0,
       [](KvDbDimVarSet& s) { s.dimtxt = 0; },
       {header("Dimtxt", "Not >0|Set to 0.18")},
       [](const auto& s) { return s.dimtxt == 0.18; }},
      {"alternate factor 0",
       0,
       [](KvDbDimVarSet& s) { s.dimaltf = 0; },
       {header("Dimaltf", "Not 2.22507e-308..1.79769e+308|Set to 25.4")},
       [](const auto& s) { return s.dimaltf == 25.4; }},
      {"jog angle 0",
       0,
       [](KvDbDimVarSet& s) { s.dimjogang = 0; },
       {header("Dimjogang", "Not 0.0872665..1.5708|Set to 0.785398")},
       [&](const auto& s) { return s.dimjogang == quarterPi; }},
      {"jog angle just beyond 90 degrees",
       0,
       [](KvDbDimVarSet& s) { s.dimjogang = 1.5707963267948966 + 5e-11; },
       {},
       nullptr},
      {"alternate decimals -1 unsigned",
       0,
       [](KvDbDimVarSet& s) { s.dimaltd = -1; },
       {header("Dimaltd", "Not 0..8|Set to 2")},
       [](const auto& s) { return s.dimaltd == 2; }},
      {"justification -1 unsigned",
       0,
       [](KvDbDimVarSet& s) { s.dimjust = -1; },
       {header("Dimjust", "Not 0..4|Set to 0")},
       [](const auto& s) { return s.dimjust == 0; }},
      {"angular decimals -1 signed",
       0,
       [](KvDbDimVarSet& s) { s.dimadec = -1; },
       {header("Dimadec", "Not 0..8|Set to 0")},
       [](const auto& s) { return s.dimadec == 0; }},
      {"alternate units 0",
       0,
       [](KvDbDimVarSet& s) { s.dimaltu = 0; },
       {header("Dimaltu", "Not 1..8|Set to 2")},
       [](const auto& s) { return s.dimaltu == 2; }},
      {"metric zero suppression 200",
       1,
       [](KvDbDimVarSet& s) { s.dimzin = 200; },
       {header("Dimzin", "Not 0..15|Set to 8")},
       [](const auto& s) { return s.dimzin == 8; }},
      {"lineweight 7",
       0,
       [](KvDbDimVarSet& s) { s.dimlwd = 7; },
       {header("Dimlwd", "Invalid|Set to -2")},
       [](const auto& s) { return s.dimlwd == -2; }},
      {"lineweights -3 and 211",
       0,
       [](KvDbDimVarSet& s) {
         s.dimlwd = -3;
         s.dimlwe = 211;
       },
       {},
       nullptr},
      {"fixed extension flag 2",
       0,
       [](KvDbDimVarSet& s) { s.dimfxlon = 2; },
       {header("Dimfxlon", "Invalid|Set to False")},
       [](const auto& s) { return s.dimfxlon == 0; }},
      {"text colour true colour",
       0,
       [](KvDbDimVarSet& s) { s.dimclrt.assignRgb(1, 2, 3); },
       {},
       nullptr},
      {"shape-file text style",
       0,
       [&](KvDbDimVarSet& s) { s.dimtxsty = shapes; },
       {header("Dimtxsty", "Is Shape file|Standard")},
       [&](const auto& s) { return s.dimtxsty == standardStyle; }},
      {"text style of no table",
       0,
       [&](KvDbDimVarSet& s) {
         s.dimtxsty = database->addObject(KvDbTextStyleTableRecord::createInstance().get());
       },
       {header("Dimtxsty", "Is not in Table|Standard")},
       [&](const auto& s) { return s.dimtxsty == standardStyle; }},
      {"linetype that is a layer",
       0,
       [&](KvDbDimVarSet& s) { s.dimltype = layerZero; },
       {header("Dimltype", "Invalid|ByLayer")},
       nullptr},
      {"block of no block table",
       0,
       [&](KvDbDimVarSet& s) { s.dimblk = layerZero; },
       {header("Dimblk", "Invalid|Set to Null")},
       [](const auto& s) { return s.dimblk.isNull(); }},
      {"linear factor is left to the holders",
       0,
       [](KvDbDimVarSet& s) { s.dimlfac = 0; },
       {},
       nullptr},
  };
  for (const bool fixing : {false, true}) {
    for (const DimCase& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (fixing ? " fixing" : ""));
      KvDbDimVarSet set = defaults(k.measurement);
      k.set(set);
      const KvDbDimVarSet before = set;
      KvDbRecordingAudit info;
      info.setFixErrors(fixing);
      set.audit(info, database.get(), nullptr);
      EXPECT_EQ(info.errors, k.lines);
      EXPECT_EQ(info.numErrors(), k.lines.empty() ? 0 : 1);
      EXPECT_EQ(info.numFixes(), fixing && !k.lines.empty() ? 1 : 0);
      if (fixing && k.fixed) {
        EXPECT_TRUE(k.fixed(set));
      }
      if (!fixing) {
        EXPECT_EQ(set.dimscale, before.dimscale);
        EXPECT_EQ(set.dimtxsty, before.dimtxsty);
        EXPECT_EQ(set.dimclrt, before.dimclrt);
        EXPECT_EQ(set.dimaltd, before.dimaltd);
      }
    }
  }
}

TEST_F(DimVarAudit, TextStyleOfAnotherClassReportsTheClassError) {
  KvDbDimVarSet set = defaults(0);
  set.dimtxsty = layerZero;
  KvDbRecordingAudit info;
  set.audit(info, database.get(), nullptr);
  ASSERT_EQ(info.errors.size(), 1u);
  const std::string& line = info.errors[0];
  EXPECT_EQ(line.rfind(header("Dimtxsty", ""), 0), 0u);
  EXPECT_EQ(line.substr(line.size() - 9), "|Standard");
  EXPECT_EQ(line.find("Is not in Table"), std::string::npos);
  EXPECT_NE(line.find("AcDbLayerTableRecord"), std::string::npos);
}

// A text style reference that fails for another reason than not being a record of the table is
// reported with the text of what went wrong; only the table's refusal reads "Is not in Table".
TEST_F(DimVarAudit, TextStyleThatCannotBeOpenedReportsTheOpenError) {
  const KvDbObjectId gone = addTextStyle(u"GONE");
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvString openError;
  try {
    gone.openOrThrow(KvDb::openForReading);
  } catch (const KvError& e) {
    openError = e.fullText();
  }
  ASSERT_FALSE(openError.isEmpty());
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KvDbDimVarSet set = defaults(0);
    set.dimtxsty = gone;
    KvDbRecordingAudit info;
    info.setFixErrors(fixing);
    set.audit(info, database.get(), nullptr);
    EXPECT_EQ(info.errors, std::vector<std::string>{header(
                               "Dimtxsty", (std::string(openError.toAnsi()) + "|Standard").c_str())});
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(set.dimtxsty, fixing ? standardStyle : gone);
  }
}

TEST_F(DimVarAudit, AnOwnerNamesTheReports) {
  KvDbDimVarSet set = defaults(0);
  set.dimscale = -1;
  const KvDbObjectPtr owner = layerZero.openOrThrow();
  KvDbRecordingAudit info;
  set.audit(info, database.get(), owner.get());
  const std::string description(kvdbObjectDescription(owner.get()).toAnsi());
  EXPECT_EQ(info.errors, std::vector<std::string>{description + "|Dimscale|Not >=0|Set to 1"});
}

TEST_F(DimVarAudit, HeaderAuditRunsTheSetOfTheHeader) {
  resetHeader();
  dbImpl->header_.dim.dimscale = -1;
  KvDbRecordingAudit info;
  info.setFixErrors(true);
  dbImpl->auditHeader(info);
  EXPECT_EQ(linesAbout(info, "Dimscale"),
            std::vector<std::string>{header("Dimscale", "Not >=0|Set to 1")});
  EXPECT_EQ(dbImpl->header_.dim.dimscale, 1.0);
}

}  // namespace

}  // namespace kvdbdimvaraudittest
