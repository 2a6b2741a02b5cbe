#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbLinetypeTable.h"
#include "KvDbSymbolTables.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

namespace kvdbheadersetterstest {

namespace {

// Checks beside those of the range tables (KvDbHeaderSetterRangesTest, the later variables in
// KvDbGeoToCenterMarkSettersTest).
std::vector<SetterCase> checkCases() {
  return {
      SETTER_REFUSES(SURFV, -1, between(0, 200)),
      SETTER_ACCEPTS(SURFTAB1, -3),
      SETTER_REFUSES(CELTSCALE, -1.0, cannot("CELTSCALE")),
      SETTER_REFUSES(CEPSNTYPE, 123456, between(0, 3)),
      SETTER_ACCEPTS(LONGITUDE, -180.00000000005),
      SETTER_ACCEPTS(HPTRANSPARENCY, KvCmTransparency(0x03000010)),
      SETTER_REFUSES(VSADRAFTANGLELOW, 90.0000000002, "Requires a real between -90 and 90."),
      SETTER_ACCEPTS(ANGBASE, 0.75),
      // A NaN would pass every ordered check; no double variable takes it, nor an infinity. A
      // range check refuses them with its own text.
      SETTER_REFUSES(FACETRES, kInf, "Requires a real between 0.01 and 10."),
      SETTER_REFUSES(ANGBASE, kInf, cannot("ANGBASE")),
      SETTER_REFUSES(USERR1, -kInf, cannot("USERR1")),
      SETTER_REFUSES(LTSCALE, kInf, cannot("LTSCALE")),
      SETTER_REFUSES(TRACEWID, kInf, cannot("TRACEWID")),
      SETTER_REFUSES(TEXTSIZE, kInf, cannot("TEXTSIZE")),
      SETTER_ACCEPTS(USERR1, 1e300),
      SETTER_REFUSES(TEXTSIZE, kNaN, cannot("TEXTSIZE")),
  };
}

}  // namespace

TEST_F(HeaderSetters, ChecksAcceptAndRefuseWithTheirTexts) { runCases(checkCases()); }

TEST_F(HeaderSetters, AChangeIsAnnouncedAroundTheStoreInProtocolOrder) {
  double seen = -1;
  struct Peek : KvStaticRxObject<KvDbDatabaseReactor> {
    std::function<void()> atWill, atChanged;
    void variableWillChange(const KvDbDatabase*, const KvString&) override { atWill(); }
    void variableChanged(const KvDbDatabase*, const KvString&) override { atChanged(); }
  } peek;
  double seenAfter = -1;
  // The undo record is written between the two halves: after the will-change notifications,
  // before the store.
  size_t recordsAtWill = 99, recordsAtChanged = 99;
  peek.atWill = [&] {
    seen = database->fetchANGBASE();
    recordsAtWill = databaseRecords().size();
  };
  peek.atChanged = [&] {
    seenAfter = database->fetchANGBASE();
    recordsAtChanged = databaseRecords().size();
  };
  database->startUndoStep();
  database->addReactor(&peek);
  database->assignANGBASE(1.5);
  database->removeReactor(&peek);
  EXPECT_EQ(notes, fullChange("ANGBASE"));
  EXPECT_EQ(seen, 0.0);
  EXPECT_EQ(seenAfter, 1.5);
  EXPECT_EQ(recordsAtWill, 0u);
  EXPECT_EQ(recordsAtChanged, 1u);

  notes.clear();
  database->assignANGBASE(1.5);
  database->assignMENUNAME(KvString(u"."));
  database->assignCECOLOR(KvCmColor(KvCmEntityColor::kByLayer));
  database->assignORTHOMODE(0);
  EXPECT_TRUE(notes.empty());
}

TEST_F(HeaderSetters, UnchangedValuesByKind) {
  database->startUndoStep();
  // -0.0 equals the stored 0.0, and the stored zero keeps its sign.
  database->assignELEVATION(-0.0);
  EXPECT_FALSE(std::signbit(database->fetchELEVATION()));
  // A point within 1e-10 of the stored one leaves it exactly as it was.
  vars().INSBASE = KvGePoint3d(1, 2, 3);
  database->assignINSBASE(KvGePoint3d(1 + 5e-11, 2, 3));
  EXPECT_EQ(database->fetchINSBASE().x, 1.0);
  vars().HPORIGIN = KvGePoint2d(1, 2);
  database->assignHPORIGIN(KvGePoint2d(1, 2 - 5e-11));
  EXPECT_EQ(database->fetchHPORIGIN().y, 2.0);
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(databaseRecords().empty());

  // Farther away, the new point is stored exactly.
  database->assignINSBASE(KvGePoint3d(1 + 1e-9, 2, 3));
  EXPECT_EQ(database->fetchINSBASE().x, 1 + 1e-9);
  EXPECT_EQ(notes, fullChange("INSBASE"));

  // Strings compare code unit by code unit: a change of case is a change.
  vars().PROJECTNAME = KvString(u"abc");
  notes.clear();
  database->assignPROJECTNAME(KvString(u"abc"));
  EXPECT_TRUE(notes.empty());
  database->assignPROJECTNAME(KvString(u"ABC"));
  EXPECT_EQ(notes, fullChange("PROJECTNAME"));
  EXPECT_EQ(database->fetchPROJECTNAME(), KvString(u"ABC"));

  // A colour is unchanged only with the same names too.
  KvCmColor named(KvCmEntityColor::kByLayer);
  named.assignRgb(10, 20, 30);
  vars().HPCOLOR = named;
  KvCmColor renamed = named;
  renamed.assignNames(KvString(u"Sea"), KvString(u"Book"));
  notes.clear();
  database->assignHPCOLOR(named);
  EXPECT_TRUE(notes.empty());
  database->assignHPCOLOR(renamed);
  EXPECT_EQ(notes, fullChange("HPCOLOR"));
}

TEST_F(HeaderSetters, SameValueNeedsNoWriteAccessAnotherRaisesAfterTheWillChange) {
  db()->clearState(KvDbObjectState::kOpenForWrite);
  database->assignLUNITS(2);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(errorRaisedBy([&] { database->assignLUNITS(3); }), eNotOpenForWrite);
  EXPECT_EQ(database->fetchLUNITS(), 2);
  EXPECT_EQ(notes, (Log{"will LUNITS", "own will LUNITS", "event changing LUNITS"}));
  db()->setState(KvDbObjectState::kOpenForWrite);
}

TEST_F(HeaderSetters, WhileUndoingValuesAreStoredUnchecked) {
  db()->setBeingUndone(true);
  database->assignANGDIR(2);
  database->assignLUNITS(0);
  database->assignMAXACTVP(1);
  database->assignCELWEIGHT(7);
  database->assignCLAYER(KvDbObjectId());
  db()->setBeingUndone(false);
  EXPECT_EQ(database->fetchLUNITS(), 0);
  EXPECT_EQ(database->fetchMAXACTVP(), 1);
  EXPECT_EQ(database->fetchCELWEIGHT(), 7);
  EXPECT_TRUE(database->fetchANGDIR());
}

TEST_F(HeaderSetters, ApplicationEventServiceAbsentOrOfAnotherClass) {
  KvRxDictionary* root = kvrxRootDictionary();
  root->removeByKey(KvString(u"KvRxEvent"));
  database->assignSURFU(10);
  EXPECT_EQ(database->fetchSURFU(), 10);
  EXPECT_EQ(notes, (Log{"will SURFU", "own will SURFU", "changed SURFU", "own changed SURFU"}));

  notes.clear();
  KvDbDictionaryPtr stranger = KvDbDictionary::createInstance();
  root->store(KvString(u"KvRxEvent"), stranger.get());
  EXPECT_EQ(errorRaisedBy([&] { database->assignSURFU(11); }), eNotThatKindOfClass);
  EXPECT_EQ(database->fetchSURFU(), 10);
  EXPECT_EQ(notes, (Log{"will SURFU", "own will SURFU"}));
  root->store(KvString(u"KvRxEvent"), events.get());
}

TEST_F(HeaderSetters, ReactorsAddedOrRemovedDuringTheWillChangeWalk) {
  struct Changer : KvStaticRxObject<KvDbDatabaseReactor> {
    std::function<void()> act;
    void variableWillChange(const KvDbDatabase*, const KvString&) override {
      if (act) act(), act = nullptr;
    }
  } changer;
  Log late;
  HeaderVariableLog added(late);
  Log removedLog;
  HeaderVariableLog removed(removedLog);
  database->removeReactor(&reactor);
  database->addReactor(&changer);
  database->addReactor(&removed);
  changer.act = [&] {
    database->removeReactor(&removed);
    database->addReactor(&added);
  };
  database->assignUSERI1(4);
  EXPECT_TRUE(removedLog.empty());
  EXPECT_EQ(late, (Log{"own will USERI1", "changed USERI1", "own changed USERI1"}));
  database->removeReactor(&added);
  database->removeReactor(&changer);
  database->addReactor(&reactor);
}

TEST_F(HeaderSetters, AReactorThatThrowsStopsTheChangeBeforeTheStore) {
  struct Refuser : KvStaticRxObject<KvDbDatabaseReactor> {
    void variableWillChange(const KvDbDatabase*, const KvString&) override {
      throw KvError(eInvalidInput);
    }
  } refuser;
  database->removeReactor(&reactor);
  database->addReactor(&refuser);
  database->addReactor(&reactor);
  database->startUndoStep();
  EXPECT_EQ(errorRaisedBy([&] { database->assignSKETCHINC(2.0); }), eInvalidInput);
  EXPECT_EQ(database->fetchSKETCHINC(), 0.1);
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(databaseRecords().empty());
  database->removeReactor(&refuser);
}

TEST_F(HeaderSetters, UndoRecordIsClassCodeAndOldValue) {
  // Without an undo step nothing is recorded.
  database->assignANGBASE(0.5);
  EXPECT_TRUE(databaseRecords().empty());

  database->startUndoStep();
  database->assignANGBASE(2.0);
  const auto records = databaseRecords();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].size(), 2u);
  EXPECT_EQ(integer(records[0][0]), 16);
  EXPECT_EQ(std::get<double>(records[0][1]), 0.5);

  // Suspended recording still stores and notifies.
  database->suspendUndoRecording(true);
  notes.clear();
  database->assignANGBASE(3.0);
  database->suspendUndoRecording(false);
  EXPECT_EQ(database->fetchANGBASE(), 3.0);
  EXPECT_EQ(notes, fullChange("ANGBASE"));
  EXPECT_EQ(databaseRecords().size(), 1u);
}

TEST_F(HeaderSetters, UndoCodesOfTheSetters) {
  const struct {
    const char* name;
    std::function<void(KvDbDatabase&)> change;
    int16_t code;
  } cases[] = {
      {"ANGBASE", [](KvDbDatabase& d) { d.assignANGBASE(1.0); }, 16},
      {"ANGDIR", [](KvDbDatabase& d) { d.assignANGDIR(1); }, 17},
      {"ATTMODE", [](KvDbDatabase& d) { d.assignATTMODE(2); }, 29},
      {"TEXTSIZE", [](KvDbDatabase& d) { d.assignTEXTSIZE(0.4); }, 10},
      {"TRACEWID", [](KvDbDatabase& d) { d.assignTRACEWID(0.1); }, 30},
      {"SURFV", [](KvDbDatabase& d) { d.assignSURFV(7); }, 66},
      {"USERI1", [](KvDbDatabase& d) { d.assignUSERI1(7); }, 67},
      {"SHADEDIF", [](KvDbDatabase& d) { d.assignSHADEDIF(50); }, 80},
      {"MAXACTVP", [](KvDbDatabase& d) { d.assignMAXACTVP(32); }, 81},
      {"CELWEIGHT", [](KvDbDatabase& d) { d.assignCELWEIGHT(50); }, 100},
      {"FACETRES", [](KvDbDatabase& d) { d.assignFACETRES(1.0); }, 120},
      {"PUCSORTHOVIEW", [](KvDbDatabase& d) { d.assignPUCSORTHOVIEW(3); }, 122},
      {"UCSORGBACK", [](KvDbDatabase& d) { d.assignUCSORGBACK(KvGePoint3d(1, 1, 1)); }, 136},
      {"ANNOALLVISIBLE", [](KvDbDatabase& d) { d.assignANNOALLVISIBLE(0); }, 140},
      {"LOFTMAG2", [](KvDbDatabase& d) { d.assignLOFTMAG2(2.0); }, 172},
      {"LATITUDE", [](KvDbDatabase& d) { d.assignLATITUDE(10.0); }, 173},
      {"3DDWFPREC", [](KvDbDatabase& d) { d.assign3DDWFPREC(3.0); }, 190},
      {"HPLAYER", [](KvDbDatabase& d) { d.assignHPLAYER(KvString(u"hatch")); }, 208},
      {"VSACURVATURETYPE", [](KvDbDatabase& d) { d.assignVSACURVATURETYPE(2); }, 223},
      {"VSADRAFTANGLEHIGH", [](KvDbDatabase& d) { d.assignVSADRAFTANGLEHIGH(4.0); }, 224},
      {"CENTERMARKEXE", [](KvDbDatabase& d) { d.assignCENTERMARKEXE(0); }, 244},
  };
  database->startUndoStep();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    c.change(*database);
    EXPECT_EQ(notes, fullChange(c.name));
    const auto records = databaseRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(integer(records.back()[0]), c.code);
  }
}

TEST_F(HeaderSetters, UndoRestoresTheWholeOldValue) {
  KvCmColor named(KvCmEntityColor::kByLayer);
  named.assignRgb(1, 2, 3);
  named.assignNames(KvString(u"Rust"), KvString(u"Book"));
  const struct {
    const char* name;
    std::function<void(KvDbHeader::Variables&)> before;
    std::function<void(KvDbDatabase&)> change;
    std::function<bool(const KvDbDatabase&)> restored;
  } cases[] = {
      {"CELWEIGHT", [](auto& v) { v.CELWEIGHT = 211; },
       [](KvDbDatabase& d) { d.assignCELWEIGHT(0); },
       [](const KvDbDatabase& d) { return d.fetchCELWEIGHT() == 211; }},
      {"INSUNITS", [](auto& v) { v.INSUNITS = 24; }, [](KvDbDatabase& d) { d.assignINSUNITS(4); },
       [](const KvDbDatabase& d) { return d.fetchINSUNITS() == 24; }},
      {"CEPSNTYPE", [](auto& v) { v.CEPSNTYPE = 100000; },
       [](KvDbDatabase& d) { d.assignCEPSNTYPE(1); },
       [](const KvDbDatabase& d) { return d.fetchCEPSNTYPE() == 100000; }},
      {"DIMSHO", [](auto& v) { v.DIMSHO = 7; }, [](KvDbDatabase& d) { d.assignDIMSHO(0); },
       [](const KvDbDatabase& d) { return d.fetchDIMSHO() == 7; }},
      {"LOFTPARAM", [](auto& v) { v.LOFTPARAM = 3; },
       [](KvDbDatabase& d) { d.assignLOFTPARAM(12); },
       [](const KvDbDatabase& d) { return d.fetchLOFTPARAM() == 3; }},
      {"TIMEZONE", [](auto& v) { v.TIMEZONE = -12000; },
       [](KvDbDatabase& d) { d.assignTIMEZONE(13000); },
       [](const KvDbDatabase& d) { return d.fetchTIMEZONE() == -12000; }},
      {"ISOLINES", [](auto& v) { v.ISOLINES = 2047; }, [](KvDbDatabase& d) { d.assignISOLINES(0); },
       [](const KvDbDatabase& d) { return d.fetchISOLINES() == 2047; }},
      {"ANGDIR", [](auto& v) { v.ANGDIR = true; }, [](KvDbDatabase& d) { d.assignANGDIR(0); },
       [](const KvDbDatabase& d) { return d.fetchANGDIR(); }},
      {"ANNOTATIVEDWG", [](auto& v) { v.ANNOTATIVEDWG = 1; },
       [](KvDbDatabase& d) { d.assignANNOTATIVEDWG(0); },
       [](const KvDbDatabase& d) { return d.fetchANNOTATIVEDWG() == 1; }},
      {"USERR2", [](auto& v) { v.USERR2 = -7.25; }, [](KvDbDatabase& d) { d.assignUSERR2(1.0); },
       [](const KvDbDatabase& d) { return d.fetchUSERR2() == -7.25; }},
      {"MENUNAME", [](auto& v) { v.MENUNAME = KvString(u"acad"); },
       [](KvDbDatabase& d) { d.assignMENUNAME(KvString(u"ACAD")); },
       [](const KvDbDatabase& d) { return d.fetchMENUNAME() == KvString(u"acad"); }},
      {"PEXTMAX", [](auto& v) { v.PEXTMAX = KvGePoint3d(1, 2, 3); },
       [](KvDbDatabase& d) { d.assignPEXTMAX(KvGePoint3d(4, 5, 6)); },
       [](const KvDbDatabase& d) { return d.fetchPEXTMAX() == KvGePoint3d(1, 2, 3); }},
      {"LIMMIN", [](auto& v) { v.LIMMIN = KvGePoint2d(-1, -2); },
       [](KvDbDatabase& d) { d.assignLIMMIN(KvGePoint2d(0, 0)); },
       [](const KvDbDatabase& d) { return d.fetchLIMMIN() == KvGePoint2d(-1, -2); }},
      {"CECOLOR", [&](auto& v) { v.CECOLOR = named; },
       [](KvDbDatabase& d) { d.assignCECOLOR(KvCmColor(KvCmEntityColor::kByBlock)); },
       [&](const KvDbDatabase& d) { return d.fetchCECOLOR() == named; }},
      {"HPTRANSPARENCY", [](auto& v) { v.HPTRANSPARENCY = KvCmTransparency(0x020000AA); },
       [](KvDbDatabase& d) { d.assignHPTRANSPARENCY(KvCmTransparency(0)); },
       [](const KvDbDatabase& d) {
         return d.fetchHPTRANSPARENCY() == KvCmTransparency(0x020000AA);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before(vars());
    database->startUndoStep();
    c.change(*database);
    EXPECT_FALSE(c.restored(*database));
    notes.clear();
    database->undo();
    EXPECT_TRUE(c.restored(*database));
    // The replay runs the same setter, notifications included, and leaves the database usable.
    EXPECT_EQ(notes, fullChange(c.name));
    EXPECT_FALSE(database->isBeingUndone());
  }
}

TEST_F(HeaderSetters, RecordsOfThisDatabasesTables) {
  KvDbHeader::DatabaseIds& ids = db()->header_.ids;
  ids.layerTable = database->addObject(KvDbLayerTable::createInstance().get());
  ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
  ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
  const KvDbObjectId layer = addRecord(ids.layerTable);
  const KvDbObjectId linetype = addRecord(ids.linetypeTable);
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbHeader::DatabaseIds& otherIds = other->databaseImpl()->header_.ids;
  otherIds.layerTable = other->addObject(KvDbLayerTable::createInstance().get());
  const KvDbObjectId foreignLayer = addRecord(otherIds.layerTable, other.get());

  for (KvDbObjectId refused : {KvDbObjectId(), linetype, foreignLayer})
    EXPECT_EQ(refusal([&] { database->assignCLAYER(refused); }), cannot("CLAYER"));
  EXPECT_TRUE(notes.empty());
  database->startUndoStep();
  database->assignCLAYER(layer);
  EXPECT_EQ(database->fetchCLAYER(), layer);
  EXPECT_EQ(notes, fullChange("CLAYER"));
  const auto records = databaseRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(integer(records[0][0]), 31);
  EXPECT_TRUE(std::get<KvDbObjectId>(records[0][1]).isNull());

  // The UCS variables take the null id as well.
  EXPECT_EQ(refusal([&] { database->assignUCSNAME(layer); }), cannot("UCSNAME"));
  EXPECT_EQ(refusal([&] { database->assignPUCSBASE(layer); }), cannot("PUCSBASE"));
  const KvDbObjectId ucs = addRecord(ids.ucsTable);
  database->assignUCSBASE(ucs);
  database->assignUCSBASE(KvDbObjectId());
  EXPECT_TRUE(database->fetchUCSBASE().isNull());
  other = nullptr;
}

TEST_F(HeaderSetters, DictionaryEntriesAndTheDictionariesTheChecksMake) {
  KvDbHeader::DatabaseIds& ids = db()->header_.ids;
  ids.namedObjectsDictionary = addDictionary();
  EXPECT_EQ(refusal([&] { database->assignCTABLESTYLE(KvDbObjectId()); }), cannot("CTABLESTYLE"));
  // The check made the table style dictionary, and it stays.
  const KvDbObjectId tableStyles = database->tableStyleDictionaryId(false);
  ASSERT_FALSE(tableStyles.isNull());
  const KvDbObjectId standard = storeNew(tableStyles, KvString(u"Standard"));
  database->assignCTABLESTYLE(standard);
  EXPECT_EQ(database->fetchCTABLESTYLE(), standard);

  // Visual styles and materials take the null id; view styles do not.
  database->assignDRAGVS(KvDbObjectId());
  database->assignCMATERIAL(KvDbObjectId());
  EXPECT_EQ(refusal([&] { database->assignCVIEWDETAILSTYLE(KvDbObjectId()); }),
            cannot("CVIEWDETAILSTYLE"));
  EXPECT_EQ(refusal([&] { database->assignCMATERIAL(standard); }), cannot("CMATERIAL"));

  // Multiline styles: an entry of "ACAD_MLINESTYLE" only.
  EXPECT_EQ(refusal([&] { database->assignCMLSTYLE(KvDbObjectId()); }), cannot("CMLSTYLE"));
  EXPECT_EQ(refusal([&] { database->assignCMLSTYLE(standard); }), cannot("CMLSTYLE"));
  // The check made the multiline style dictionary, and it stays.
  const KvDbObjectId mlineDictionary = database->mlineStyleDictionaryId(false);
  ASSERT_FALSE(mlineDictionary.isNull());
  EXPECT_EQ(openDictionary(ids.namedObjectsDictionary, KvDb::openForReading)
                ->idFor(KvString(u"ACAD_MLINESTYLE")),
            mlineDictionary);
  const KvDbObjectId mline = storeNew(mlineDictionary, KvString(u"Standard"));
  database->assignCMLSTYLE(mline);
  EXPECT_EQ(database->fetchCMLSTYLE(), mline);

  // Plot style names: the null id, or an entry.
  database->assignCEPSNID(KvDbObjectId());
  EXPECT_EQ(refusal([&] { database->assignCEPSNID(mline); }), cannot("CEPSNID"));
}

TEST_F(HeaderSetters, CurrentMLeaderStyleIsAChangeEveryTime) {
  db()->header_.ids.namedObjectsDictionary = addDictionary();
  EXPECT_EQ(refusal([&] { database->assignCMLEADERSTYLE(KvDbObjectId()); }),
            cannot("CMLEADERSTYLE"));
  const KvDbObjectId style =
      storeNew(database->mleaderStyleDictionaryId(false), KvString(u"Standard"));
  database->startUndoStep();
  database->assignCMLEADERSTYLE(style);
  database->assignCMLEADERSTYLE(style);
  Log twice = fullChange("CMLEADERSTYLE");
  for (const std::string& n : fullChange("CMLEADERSTYLE"))
    twice.push_back(n);
  EXPECT_EQ(notes, twice);
  const auto records = databaseRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(integer(records[0][0]), 138);
  EXPECT_EQ(std::get<KvDbObjectId>(records[1][1]), style);
}

TEST_F(HeaderSetters, AnnotativeDwgLockBelongsToOneDatabase) {
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  db()->lockAnnotativeDwg();
  db()->lockAnnotativeDwg();
  // Even the stored value is refused while locked.
  EXPECT_EQ(refusal([&] { database->assignANNOTATIVEDWG(0); }), cannot("ANNOTATIVEDWG"));
  other->assignANNOTATIVEDWG(1);
  EXPECT_EQ(other->fetchANNOTATIVEDWG(), 1);
  db()->setBeingUndone(true);
  database->assignANNOTATIVEDWG(1);
  db()->setBeingUndone(false);
  db()->unlockAnnotativeDwg();
  EXPECT_EQ(database->fetchANNOTATIVEDWG(), 1);
  // The last unlock restores the value the first lock found, without announcing it.
  notes.clear();
  db()->unlockAnnotativeDwg();
  EXPECT_EQ(database->fetchANNOTATIVEDWG(), 0);
  EXPECT_TRUE(notes.empty());
  database->assignANNOTATIVEDWG(1);
  EXPECT_EQ(database->fetchANNOTATIVEDWG(), 1);
  other = nullptr;
}

}  // namespace kvdbheadersetterstest
