#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "KvDbAuditTestDrawing.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbMLeaderStyleValues.h"
#include "KvDbProxyData.h"
#include "KvProxyClass.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace kvdbheaderaudittest {

namespace {

using Vars = KvDbHeader::Variables;

class HeaderAudit : public KvDbAuditTestDrawing {
 protected:
  // Runs the header audit; the lines and counts land in info.
  void audit(KvDbRecordingAudit& info, bool fixing) {
    info.setFixErrors(fixing);
    dbImpl->auditHeader(info);
  }
};

struct RowCase {
  const char* what;
  int32_t measurement;
  std::function<void(Vars&)> set;
  const char* name;
  // The one report line expected, or null when the value passes.
  const char* line;
  std::function<bool(const Vars&)> fixed;
};

TEST_F(HeaderAudit, NamedClassCheckFollowsEveryChangeOfTheClassRegistry) {
  const KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
  // One key string asked again and again, as an audit asks for every entity, between changes
  // of the registry, and other keys asked in between.
  const KvString probe(u"KvHeaderAuditProbeClass");
  const KvString base = KvDbObject::staticClass()->className();
  const KvString unrelated = KvDbDatabase::staticClass()->className();
  EXPECT_TRUE(kvdbIsOfNamedClassIfKnown(object.get(), probe)) << "an unknown name admits all";
  KvRxClassDescription description;
  description.name = probe;
  description.parent = KvDbObject::staticClass();
  KvRxClass* registered = kvrxRegisterClass(description);
  EXPECT_FALSE(kvdbIsOfNamedClassIfKnown(object.get(), probe)) << "a class it is not of";
  EXPECT_TRUE(kvdbIsOfNamedClassIfKnown(object.get(), base));
  EXPECT_FALSE(kvdbIsOfNamedClassIfKnown(object.get(), unrelated));
  EXPECT_FALSE(kvdbIsOfNamedClassIfKnown(nullptr, base)) << "no object is of a known class";
  EXPECT_FALSE(kvdbIsOfNamedClassIfKnown(object.get(), probe));
  kvrxUnregisterClass(registered);
  EXPECT_TRUE(kvdbIsOfNamedClassIfKnown(object.get(), probe)) << "unknown again";
  // An entry that is no class admits nothing; gone, the name is unknown once more.
  const KvRxDictionaryPtr notAClass = kvrxCreateCaseInsensitiveDictionary();
  kvrxClassDictionary()->store(probe, notAClass.get());
  EXPECT_FALSE(kvdbIsOfNamedClassIfKnown(object.get(), probe));
  kvrxClassDictionary()->removeByKey(probe);
  EXPECT_TRUE(kvdbIsOfNamedClassIfKnown(object.get(), probe));
}

TEST_F(HeaderAudit, RowsReportAndRepairTheirVariables) {
  const std::vector<RowCase> cases = {
      {"imperial text size 0", 0, [](Vars& v) { v.TEXTSIZE = 0; }, "TEXTSIZE",
       "Database header|System Variable \"TEXTSIZE\"|Not >0|Set to 0.2",
       [](const Vars& v) { return v.TEXTSIZE == 0.2; }},
      {"metric text size 0", 1, [](Vars& v) { v.TEXTSIZE = 0; }, "TEXTSIZE",
       "Database header|System Variable \"TEXTSIZE\"|Not >0|Set to 2.5",
       [](const Vars& v) { return v.TEXTSIZE == 2.5; }},
      {"measurement 2 is metric and itself refused", 2, [](Vars&) {}, "MEASUREMENT",
       "Database header|System Variable \"MEASUREMENT\"|Not 0..1|Set to 1",
       [](const Vars& v) { return v.MEASUREMENT == 1; }},
      {"point mode 34", 0, [](Vars& v) { v.PDMODE = 34; }, "PDMODE", nullptr, nullptr},
      {"point mode 100", 0, [](Vars& v) { v.PDMODE = 100; }, "PDMODE", nullptr, nullptr},
      {"point mode 5", 0, [](Vars& v) { v.PDMODE = 5; }, "PDMODE",
       "Database header|System Variable \"PDMODE\"|Invalid|Set to 0",
       [](const Vars& v) { return v.PDMODE == 0; }},
      {"point mode 128", 0, [](Vars& v) { v.PDMODE = 128; }, "PDMODE",
       "Database header|System Variable \"PDMODE\"|Invalid|Set to 0", nullptr},
      {"point mode -1", 0, [](Vars& v) { v.PDMODE = -1; }, "PDMODE",
       "Database header|System Variable \"PDMODE\"|Invalid|Set to 0", nullptr},
      {"lineweight 7", 0, [](Vars& v) { v.CELWEIGHT = 7; }, "CELWEIGHT",
       "Database header|System Variable \"CELWEIGHT\"|Invalid|Set to -1",
       [](const Vars& v) { return v.CELWEIGHT == -1; }},
      {"lineweight by block", 0, [](Vars& v) { v.CELWEIGHT = -2; }, "CELWEIGHT", nullptr, nullptr},
      {"latitude within tolerance", 0, [](Vars& v) { v.LATITUDE = 90.00000000005; }, "LATITUDE",
       nullptr, nullptr},
      {"latitude beyond tolerance", 0, [](Vars& v) { v.LATITUDE = 90.0000000002; }, "LATITUDE",
       "Database header|System Variable \"LATITUDE\"|Not -90..90|Set to 37.795",
       [](const Vars& v) { return v.LATITUDE == 37.795; }},
      {"latitude NaN", 0, [](Vars& v) { v.LATITUDE = std::nan(""); }, "LATITUDE",
       "Database header|System Variable \"LATITUDE\"|Not -90..90|Set to 37.795",
       [](const Vars& v) { return v.LATITUDE == 37.795; }},
      // Each would be written to a DXF file as 0.0 and refused by every read of it.
      {"linetype scale too small for a file", 0, [](Vars& v) { v.CELTSCALE = 3e-154; }, "CELTSCALE",
       "Database header|System Variable \"CELTSCALE\"|Not >0|Set to 1",
       [](const Vars& v) { return v.CELTSCALE == 1; }},
      {"solid width too small for a file", 0, [](Vars& v) { v.PSOLWIDTH = 1e-17; }, "PSOLWIDTH",
       "Database header|System Variable \"PSOLWIDTH\"|Not 2.22507e-308..1.79769e+308|Set to 0.25",
       [](const Vars& v) { return v.PSOLWIDTH == 0.25; }},
      {"smallest scale a file holds", 0, [](Vars& v) { v.LTSCALE = 1e-16; }, "LTSCALE", nullptr,
       nullptr},
      {"tiny negative chamfer", 0, [](Vars& v) { v.CHAMFERA = -1e-154; }, "CHAMFERA",
       "Database header|System Variable \"CHAMFERA\"|Not >=0|Set to 0",
       [](const Vars& v) { return v.CHAMFERA == 0; }},
      {"tiny positive chamfer", 0, [](Vars& v) { v.CHAMFERB = 1e-154; }, "CHAMFERB", nullptr,
       nullptr},
      {"text size infinite", 0,
       [](Vars& v) { v.TEXTSIZE = std::numeric_limits<double>::infinity(); }, "TEXTSIZE",
       "Database header|System Variable \"TEXTSIZE\"|Not >0|Set to 0.2",
       [](const Vars& v) { return v.TEXTSIZE == 0.2; }},
      {"solid width 0 imperial", 0, [](Vars& v) { v.PSOLWIDTH = 0; }, "PSOLWIDTH",
       "Database header|System Variable \"PSOLWIDTH\"|Not 2.22507e-308..1.79769e+308|Set to 0.25",
       [](const Vars& v) { return v.PSOLWIDTH == 0.25; }},
      {"time zone -12000", 0, [](Vars& v) { v.TIMEZONE = -12000; }, "TIMEZONE", nullptr, nullptr},
      {"time zone -12001", 0, [](Vars& v) { v.TIMEZONE = -12001; }, "TIMEZONE",
       "Database header|System Variable \"TIMEZONE\"|Not -12000..13000|Set to -8000",
       [](const Vars& v) { return v.TIMEZONE == -8000; }},
      {"flag byte 2", 0,
       [](Vars& v) {
         const uint8_t two = 2;
         std::memcpy(&v.REGENMODE, &two, 1);
       },
       "REGENMODE", "Database header|System Variable \"REGENMODE\"|Invalid|Set to True",
       [](const Vars& v) { return v.REGENMODE; }},
      {"stack size unsigned", 0, [](Vars& v) { v.TSTACKSIZE = uint16_t(-1); }, "TSTACKSIZE",
       "Database header|System Variable \"TSTACKSIZE\"|Not 25..125|Set to 70",
       [](const Vars& v) { return v.TSTACKSIZE == 70; }},
      {"spline segments 0", 0, [](Vars& v) { v.SPLINESEGS = 0; }, "SPLINESEGS",
       "Database header|System Variable \"SPLINESEGS\"|Equal to 0|Set to 8",
       [](const Vars& v) { return v.SPLINESEGS == 8; }},
      {"colour None", 0, [](Vars& v) { v.CECOLOR = KvCmColor(KvCmEntityColor::kNone); }, "CECOLOR",
       "Database header|System Variable \"CECOLOR\"|Invalid|Set to BYLAYER",
       [](const Vars& v) { return v.CECOLOR.methodCode() == KvCmEntityColor::kByLayer; }},
      {"transparency method 3", 0, [](Vars& v) { v.CETRANSPARENCY = KvCmTransparency(0x03000000); },
       "CETRANSPARENCY",
       "Database header|System Variable \"CETRANSPARENCY\"|Invalid|Set to ByLayer",
       [](const Vars& v) { return v.CETRANSPARENCY.method() == 0; }},
      {"table style null", 0, [](Vars& v) { v.CTABLESTYLE = KvDbObjectId(); }, "CTABLESTYLE",
       nullptr, nullptr},
  };
  for (const bool fixing : {false, true}) {
    for (const RowCase& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (fixing ? " fixing" : ""));
      // The same drawing without the case's value gives the errors that are not the case's.
      KvDbRecordingAudit baseline;
      resetHeader();
      vars().MEASUREMENT = k.measurement;
      audit(baseline, false);
      resetHeader();
      vars().MEASUREMENT = k.measurement;
      k.set(vars());
      const double textSize = vars().TEXTSIZE;
      const int16_t pdmode = vars().PDMODE;
      const int32_t weight = vars().CELWEIGHT;
      const int32_t zone = vars().TIMEZONE;
      KvDbRecordingAudit info;
      audit(info, fixing);
      const std::vector<std::string> lines = linesAbout(info, k.name);
      if (!k.line) {
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(info.numErrors(), baseline.numErrors());
        continue;
      }
      EXPECT_EQ(lines, std::vector<std::string>{k.line});
      if (std::string(k.name) != "MEASUREMENT") {
        EXPECT_EQ(info.numErrors(), baseline.numErrors() + 1);
      }
      if (fixing) {
        if (k.fixed) {
          EXPECT_TRUE(k.fixed(vars()));
        }
      } else {
        EXPECT_EQ(info.numFixes(), 0);
        EXPECT_EQ(std::memcmp(&vars().TEXTSIZE, &textSize, sizeof(double)), 0);
        EXPECT_EQ(vars().PDMODE, pdmode);
        EXPECT_EQ(vars().CELWEIGHT, weight);
        EXPECT_EQ(vars().TIMEZONE, zone);
      }
    }
  }
}

TEST_F(HeaderAudit, IdVariablesAreRepairedToTheStandardRecords) {
  const KvDbObjectId shapes = addTextStyle(u"SHAPES", true);
  const KvDbObjectId walls = addLayer(u"WALLS");
  {
    KvDbObjectPtr layer = walls.openOrThrow(KvDb::openForWriting);
    ASSERT_EQ(layer->setErased(true), eOk);
  }
  const KvDbObjectId world = addUcs(u"FRONT");
  struct {
    const char* what;
    std::function<void(Vars&)> set;
    const char* name;
    const char* line;
    std::function<bool(const Vars&)> fixed;
  } const cases[] = {
      {"shape file text style", [&](Vars& v) { v.TEXTSTYLE = shapes; }, "TEXTSTYLE",
       "Database header|System Variable \"TEXTSTYLE\"|Is Shape file|Standard",
       [&](const Vars& v) { return v.TEXTSTYLE == standardStyle; }},
      {"text style of no table", [&](Vars& v) { v.TEXTSTYLE = walls; }, "TEXTSTYLE",
       "Database header|System Variable \"TEXTSTYLE\"|Is not in Table|Standard",
       [&](const Vars& v) { return v.TEXTSTYLE == standardStyle; }},
      {"erased layer", [&](Vars& v) { v.CLAYER = walls; }, "CLAYER",
       "Database header|System Variable \"CLAYER\"|Invalid|0",
       [&](const Vars& v) { return v.CLAYER == layerZero; }},
      {"layer that is a text style", [&](Vars& v) { v.CLAYER = standardStyle; }, "CLAYER",
       "Database header|System Variable \"CLAYER\"|Invalid|0",
       [&](const Vars& v) { return v.CLAYER == layerZero; }},
      {"UCS of the table", [&](Vars& v) { v.UCSNAME = world; }, "UCSNAME", nullptr, nullptr},
      {"UCS that is a layer", [&](Vars& v) { v.UCSBASE = layerZero; }, "UCSBASE",
       "Database header|System Variable \"UCSBASE\"|Invalid|Set to Null",
       [&](const Vars& v) { return v.UCSBASE.isNull(); }},
      {"UCS reference that is a layer", [&](Vars& v) { v.UCSORTHOREF = layerZero; },
       "CurUcsOrthoRefId",
       "Database header|System Variable \"CurUcsOrthoRefId\"|Invalid|Set to Null",
       [&](const Vars& v) { return v.UCSORTHOREF.isNull(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    resetHeader();
    k.set(vars());
    KvDbRecordingAudit info;
    info.setFixErrors(true);
    dbImpl->auditHeader(info);
    const std::vector<std::string> lines = linesAbout(info, k.name);
    if (!k.line) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    EXPECT_EQ(lines, std::vector<std::string>{k.line});
    EXPECT_TRUE(k.fixed(vars()));
  }
}

TEST_F(HeaderAudit, MaterialRepairStoresTheByLayerMaterialWhenThereIsOne) {
  const KvDbObjectId stray = database->addObject(KvDbTestObject::create().get());
  for (const bool withByLayer : {false, true}) {
    SCOPED_TRACE(withByLayer ? "with ByLayer" : "without ByLayer");
    const KvDbObjectId materials = database->materialDictionaryId(true);
    KvDbObjectId byLayer;
    if (withByLayer) byLayer = storeNew(materials, u"ByLayer");
    resetHeader();
    vars().CMATERIAL = stray;
    KvDbRecordingAudit info;
    info.setFixErrors(true);
    dbImpl->auditHeader(info);
    EXPECT_EQ(linesAbout(info, "CMATERIAL"),
              std::vector<std::string>{
                  "Database header|System Variable \"CMATERIAL\"|Invalid|Set to ByLayer"});
    EXPECT_EQ(vars().CMATERIAL, byLayer);
    // The repaired value passes the next audit.
    KvDbRecordingAudit again;
    dbImpl->auditHeader(again);
    EXPECT_TRUE(linesAbout(again, "CMATERIAL").empty());
  }
}

// Stands for the multileader style, whose class its own module registers under this name.
KvRxClass* leaderStyleClass = nullptr;
class LeaderStyleStandIn : public KvDbTestObject, public KvDbMLeaderStyleValues {
 public:
  KvRxClass* dynamicClass() const override { return leaderStyleClass; }
  bool isAnnotative() const override { return annotative; }
  double fetchScale() const override { return 1.0; }
  bool annotative = false;
};

TEST_F(HeaderAudit, RefusedLeaderScaleIsReportedAndTheAuditGoesOn) {
  KvRxClassDescription description;
  description.name = KvString(u"AcDbMLeaderStyle");
  description.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(leaderStyleClass, description);
  struct Unregister {
    ~Unregister() { kvrxUnregisterClassFrom(leaderStyleClass); }
  } const unregister;
  KvDbObjectId plain, annotative;
  {
    const KvDbDictionaryPtr styles = KvDbDictionary::cast(
        database->mleaderStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    const auto newStyle = [] {
      return KvSmartPtr<LeaderStyleStandIn>(new LeaderStyleStandIn(), kvAdopt);
    };
    plain = styles->store(KvString(u"Standard"), newStyle().get());
    const auto marked = newStyle();
    marked->annotative = true;
    annotative = styles->store(KvString(u"Annotative"), marked.get());
  }
  struct {
    const char* what;
    KvDbObjectId style;
    double scale;
    const char* line;
    double fixed;
  } const cases[] = {
      {"negative, plain style", plain, -1, "Not >=0|Set to 1", 1.0},
      {"2.5, plain style", plain, 2.5, nullptr, 2.5},
      {"2.5, annotative style", annotative, 2.5, "Not 0..0|Set to 0", 0.0},
      {"0, annotative style", annotative, 0, nullptr, 0.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    resetHeader();
    vars().CMLEADERSTYLE = k.style;
    vars().MLEADERSCALE = k.scale;
    // A row after MLEADERSCALE and a check after the rows still run.
    vars().CENTERLTSCALE = 0;
    dbImpl->header_.dim.dimlfac = 0;
    KvDbRecordingAudit info;
    info.setFixErrors(true);
    ASSERT_NO_THROW(dbImpl->auditHeader(info));
    const std::vector<std::string> lines = linesAbout(info, "MLEADERSCALE");
    if (k.line)
      EXPECT_EQ(lines,
                std::vector<std::string>{
                    std::string("Database header|System Variable \"MLEADERSCALE\"|") + k.line});
    else
      EXPECT_TRUE(lines.empty());
    EXPECT_EQ(vars().MLEADERSCALE, k.fixed);
    EXPECT_EQ(linesAbout(info, "CENTERLTSCALE").size(), 1u);
    EXPECT_EQ(linesAbout(info, "Dimlfac").size(), 1u);
  }
}

// A proxy standing for an object of the class it names, as a load makes for classes the engine
// does not build.
class ProxyStandInImpl : public KvDbObjectImpl, public KvDbProxyData {
 public:
  KvRxClass* originalClass() const override { return original; }
  void setOriginalClass(KvRxClass* c) override { original = c; }
  KvRxClass* original = nullptr;
};
class ProxyStandIn : public KvDbObject {
 public:
  explicit ProxyStandIn(KvRxClass* original) : KvDbObject(new ProxyStandInImpl()) {
    static_cast<ProxyStandInImpl*>(impl())->original = original;
  }
};

// Styles whose classes are not loaded are read as proxies: the variables naming them keep
// them, while an entry that stands for something else is still refused.
TEST_F(HeaderAudit, StylesReadAsProxiesOfTheirClassStayCurrent) {
  const auto classNamed = [](const char16_t* name) {
    const KvProxyClassPtr c = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(name);
    c->describe(d);
    return c;
  };
  const KvProxyClassPtr tableStyle = classNamed(u"AcDbTableStyle");
  const KvProxyClassPtr detailStyle = classNamed(u"AcDbDetailViewStyle");
  const KvProxyClassPtr other = classNamed(u"AcDbSomethingElse");
  const auto store = [&](KvDbObjectId dictionaryId, const char16_t* key, KvDbObject* object) {
    const KvDbDictionaryPtr styles =
        KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
    return styles->store(KvString(key), object);
  };
  const auto proxyOf = [](KvRxClass* c) {
    return KvSmartPtr<ProxyStandIn>(new ProxyStandIn(c), kvAdopt);
  };
  const KvDbObjectId tables = database->tableStyleDictionaryId(true);
  const KvDbObjectId details = database->detailViewStyleDictionaryId(true);
  const KvDbObjectId standardTable = store(tables, u"Standard", proxyOf(tableStyle.get()).get());
  const KvDbObjectId otherInTables = store(tables, u"Other", proxyOf(other.get()).get());
  const KvDbObjectId plainInTables = store(tables, u"Plain", KvDbTestObject::create().get());
  const KvDbObjectId standardDetail = store(details, u"Metric50", proxyOf(detailStyle.get()).get());
  const struct {
    const char* what;
    KvDbObjectId Vars::*variable;
    const char* name;
    KvDbObjectId style;
    bool kept;
  } cases[] = {
      {"table style proxy", &Vars::CTABLESTYLE, "CTABLESTYLE", standardTable, true},
      {"proxy of another class", &Vars::CTABLESTYLE, "CTABLESTYLE", otherInTables, false},
      {"no proxy", &Vars::CTABLESTYLE, "CTABLESTYLE", plainInTables, false},
      {"detail view style proxy", &Vars::CVIEWDETAILSTYLE, "CVIEWDETAILSTYLE", standardDetail,
       true},
      {"table style proxy as detail view style", &Vars::CVIEWDETAILSTYLE, "CVIEWDETAILSTYLE",
       standardTable, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    resetHeader();
    vars().*k.variable = k.style;
    KvDbRecordingAudit info;
    audit(info, true);
    const std::vector<std::string> lines = linesAbout(info, k.name);
    if (k.kept) {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(vars().*k.variable, k.style);
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{std::string("Database header|System Variable \"") +
                                                k.name + "\"|Invalid|Set to Null"});
      EXPECT_TRUE((vars().*k.variable).isNull());
    }
  }
}

TEST_F(HeaderAudit, LinearFactorNearZeroIsSetToOne) {
  const struct {
    double value;
    bool refused;
  } cases[] = {{0, true},   {5e-8, true},   {-1e-7, true}, {std::nan(""), true},
               {-2, false}, {1.5e-7, false}};
  for (const bool fixing : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::to_string(k.value) + (fixing ? " fixing" : ""));
      resetHeader();
      KvDbRecordingAudit baseline;
      dbImpl->auditHeader(baseline);
      dbImpl->header_.dim.dimlfac = k.value;
      KvDbRecordingAudit info;
      info.setFixErrors(fixing);
      dbImpl->auditHeader(info);
      const std::vector<std::string> lines = linesAbout(info, "Dimlfac");
      if (!k.refused) {
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(dbImpl->header_.dim.dimlfac, k.value);
        continue;
      }
      EXPECT_EQ(lines, std::vector<std::string>{
                           "Database header|System Variable \"Dimlfac\"|Not >0|Set to 1"});
      EXPECT_EQ(info.numErrors(), baseline.numErrors() + 1);
      if (fixing)
        EXPECT_EQ(dbImpl->header_.dim.dimlfac, 1.0);
      else
        EXPECT_EQ(info.numFixes(), 0);
    }
  }
}

TEST_F(HeaderAudit, PlotStyleNameAndVariableDictionary) {
  resetHeader();
  vars().CEPSNTYPE = 3;
  const KvDbObjectId xrecord = storeNew(ids().namedObjectsDictionary, u"AcDbVariableDictionary");
  KvDbRecordingAudit baseline;
  {
    // Three findings of this step without fixing: plot style name, variable dictionary, DIMLFAC.
    dbImpl->header_.dim.dimlfac = 0;
    KvDbRecordingAudit info;
    dbImpl->auditHeader(info);
    const std::string description =
        std::string(kvdbObjectDescription(xrecord.openOrThrow().get()).toAnsi());
    EXPECT_EQ(linesAbout(info, "PlotStyleNameId"),
              std::vector<std::string>{
                  "Database header|System Variable \"PlotStyleNameId\"|Invalid|ByLayer"});
    EXPECT_NE(std::find(info.errors.begin(), info.errors.end(),
                        "AcDbVariableDictionary Dictionary|Invalid class type of " + description +
                            "|Invalid|Removed"),
              info.errors.end());
    EXPECT_EQ(info.numFixes(), 0);
    EXPECT_EQ(vars().CEPSNTYPE, 3);
  }
  KvDbRecordingAudit info;
  info.setFixErrors(true);
  dbImpl->auditHeader(info);
  EXPECT_EQ(vars().CEPSNTYPE, 0);
  EXPECT_TRUE(vars().CEPSNID.isNull());
  EXPECT_FALSE(openDictionary(ids().namedObjectsDictionary, KvDb::openForReading)
                   ->hasKey(KvString(u"AcDbVariableDictionary")));
}

TEST_F(HeaderAudit, MissingBlockTableEndsTheAudit) {
  ids().blockTable = KvDbObjectId();
  vars().TEXTSIZE = 0;
  KvDbRecordingAudit info;
  info.setFixErrors(true);
  EXPECT_EQ(errorRaisedBy([&] { dbImpl->auditHeader(info); }), eMissingSymbolTable);
  EXPECT_TRUE(info.errors.empty());
  EXPECT_EQ(vars().TEXTSIZE, 0);
}

// The standard records and dictionaries are verified before the first variable; only a fixing
// audit makes what is missing, and a variable is not repaired on the way: its own row does that.
TEST_F(HeaderAudit, StandardRecordsAndDictionariesAreVerifiedFirst) {
  auto recordsLines = [](const KvDbRecordingAudit& info) {
    std::vector<std::string> out;
    for (const std::string& line : info.errors)
      if (line.rfind("Database header|", 0) != 0) out.push_back(line);
    return out;
  };
  // A standard dictionary taken out of the named objects dictionary and erased.
  auto dropDictionary = [&](const char16_t* key) {
    const KvDbDictionaryPtr named =
        openDictionary(ids().namedObjectsDictionary, KvDb::openForWriting);
    const KvDbObjectId id = named->idFor(KvString(key));
    ASSERT_FALSE(id.isNull()) << "the drawing holds it";
    named->removeKey(KvString(key));
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  };
  struct {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> dryLines;
    std::vector<std::string> fixingLines;
    // Whether the check without fixing ends the audit with eMissingSymbolTable.
    bool endsUnfixed;
  } const cases[] = {
      {"text style Standard renamed",
       [&] {
         KvDbSymbolTableRecord::cast(standardStyle.openOrThrow(KvDb::openForWriting).get())
             ->putName(KvString(u"Plain"));
       },
       {"Database|TextStyle Standard missing||Created"},
       {"Database|TextStyle Standard missing||Created"},
       false},
      {"no linetype table",
       [&] { ids().linetypeTable = KvDbObjectId(); },
       {"Database|Missing Symbol Table \"AcDbLinetypeTable\"||Created"},
       // The table made in its place gets the two special records too: the records the drawing
       // held are not in it, and a header repaired to them would still name none of its own.
       {"Database|Missing Symbol Table \"AcDbLinetypeTable\"||Created",
        "AcDbLinetypeTable|LineType ByBlock missing||Created",
        "AcDbLinetypeTable|LineType ByLayer missing||Created",
        "AcDbLinetypeTable|LineType Continuous missing||Created"},
       true},
      {"no viewport table",
       [&] { ids().viewportTable = KvDbObjectId(); },
       {"Database|Missing Symbol Table \"AcDbViewportTable\"||Created"},
       {"Database|Missing Symbol Table \"AcDbViewportTable\"||Created",
        "AcDbViewportTable|Viewport *Active missing||Created"},
       true},
      {"no multiline style dictionary",
       [&] {
         openDictionary(ids().namedObjectsDictionary, KvDb::openForWriting)
             ->removeKey(KvString(u"ACAD_MLINESTYLE"));
       },
       {"Database|ACAD_MLINESTYLE dictionary missing||Created"},
       {"Database|ACAD_MLINESTYLE dictionary missing||Created",
        "AcDbDictionary|MLineStyle Standard missing||Created"},
       false},
      {"no group dictionary",
       [&] { dropDictionary(u"ACAD_GROUP"); },
       {"Database|ACAD_GROUP dictionary missing||Created"},
       {"Database|ACAD_GROUP dictionary missing||Created"},
       false},
      {"no plot settings dictionary",
       [&] { dropDictionary(u"ACAD_PLOTSETTINGS"); },
       {"Database|ACAD_PLOTSETTINGS dictionary missing||Created"},
       {"Database|ACAD_PLOTSETTINGS dictionary missing||Created"},
       false},
      // A damaged key: the header's id still names the dictionary, which the drawing uses,
      // but a read of the saved drawing would look for it under its key.
      {"material dictionary under another key",
       [&] {
         const KvDbObjectId materials =
             openDictionary(ids().namedObjectsDictionary, KvDb::openForWriting)
                 ->store(KvString(u"ACAD_MATERI\u00C1L"), KvDbDictionary::createInstance().get());
         ids().materialDictionary = materials;
       },
       {"Database|ACAD_MATERIAL dictionary missing||Repaired"},
       {"Database|ACAD_MATERIAL dictionary missing||Repaired"},
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    // The header rows the bare drawing fails are repaired first, so that the fixes counted below
    // are the records' and dictionaries' alone.
    KvDbRecordingAudit before;
    before.setFixErrors(true);
    dbImpl->auditHeader(before);
    k.damage();
    const KvDbObjectId textStyle = vars().TEXTSTYLE;

    KvDbRecordingAudit dry;
    dry.setFixErrors(false);
    EXPECT_EQ(errorRaisedBy([&] { dbImpl->auditHeader(dry); }),
              k.endsUnfixed ? eMissingSymbolTable : eOk);
    EXPECT_EQ(recordsLines(dry), k.dryLines);
    EXPECT_EQ(dry.numFixes(), 0);

    KvDbRecordingAudit fixing;
    fixing.setFixErrors(true);
    dbImpl->auditHeader(fixing);
    EXPECT_EQ(recordsLines(fixing), k.fixingLines);
    if (!ids().materialDictionary.isNull()) {
      EXPECT_EQ(openDictionary(ids().namedObjectsDictionary, KvDb::openForReading)
                    ->idFor(KvString(u"ACAD_MATERIAL")),
                ids().materialDictionary)
          << "filed under its own key";
    }
    // Every repair is reported and counted, so that the conversion's audit line names it.
    EXPECT_EQ(vars().TEXTSTYLE, textStyle);

    KvDbRecordingAudit again;
    again.setFixErrors(true);
    dbImpl->auditHeader(again);
    EXPECT_EQ(recordsLines(again), std::vector<std::string>());
    // Every repair is reported and counted, so that the conversion's audit line names it: what
    // the second audit no longer finds was fixed by the first, and only that.
    EXPECT_EQ(fixing.numErrors(), int32_t(fixing.errors.size()));
    EXPECT_EQ(fixing.numFixes(), int32_t(fixing.errors.size() - again.errors.size()));
  }
}

}  // namespace

}  // namespace kvdbheaderaudittest
