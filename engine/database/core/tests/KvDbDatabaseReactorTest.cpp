#include "KvDbDatabaseReactor.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbTestObjects.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbdatabasereactortest {

namespace {

using Reactors = KvDbObjectModel;

// The variables with notifications of their own, by position.
const char* const kVariableTable = R"(
1-10: ANGBASE, ANGDIR, INSBASE, EXTMIN, EXTMAX, LIMMIN, LIMMAX, ORTHOMODE, REGENMODE, FILLMODE.
11-20: QTEXTMODE, MIRRTEXT, LTSCALE, ATTMODE, TEXTSIZE, TRACEWID, TEXTSTYLE, CLAYER, CELTYPE, CECOLOR.
21-30: CELTSCALE, CHAMFERA, CHAMFERB, CHAMFERC, CHAMFERD, DISPSILH, DIMSTYLE, DIMASO, DIMSHO, LUNITS.
31-40: LUPREC, SKETCHINC, FILLETRAD, AUNITS, AUPREC, MENUNAME, ELEVATION, PELEVATION, THICKNESS, LIMCHECK.
41-50: SKPOLY, USRTIMER, PDMODE, PDSIZE, PLINEWID, SPLFRAME, SPLINETYPE, SPLINESEGS, SURFTAB1, SURFTAB2.
51-60: SURFTYPE, SURFU, SURFV, USERI1, USERI2, USERI3, USERI4, USERI5, USERR1, USERR2.
61-70: USERR3, USERR4, PDFUNDERLAYSHADEDMODE, USERR5, WORLDVIEW, SHADEDGE, SHADEDIF, TILEMODE, MAXACTVP, PINSBASE.
71-80: PLIMCHECK, PEXTMIN, PEXTMAX, PLIMMIN, PLIMMAX, UCSNAME, PUCSNAME, UNITMODE, VISRETAIN, PLINEGEN.
81-90: PSLTSCALE, TREEDEPTH, CMLSTYLE, CMLJUST, CMLSCALE, PROXYGRAPHICS, MEASUREMENT, CELWEIGHT, ENDCAPS, JOINSTYLE.
91-100: LWDISPLAY, INSUNITS, TSTACKALIGN, TSTACKSIZE, HYPERLINKBASE, STYLESHEET, XEDIT, CEPSNTYPE, CEPSNID, FINGERPRINTGUID.
101-110: VERSIONGUID, EXTNAMES, PSVPSCALE, OLESTARTUP, PELLIPSE, ISOLINES, TEXTQLTY, FACETRES, PUCSBASE, PUCSORTHOVIEW.
111-120: PUCSORGTOP, PUCSORGBOTTOM, PUCSORGLEFT, PUCSORGRIGHT, PUCSORGFRONT, PUCSORGBACK, UCSBASE, UCSORTHOVIEW, UCSORGTOP, UCSORGBOTTOM.
121-130: UCSORGLEFT, UCSORGRIGHT, UCSORGFRONT, UCSORGBACK, CTABLESTYLE, CMLEADERSTYLE, CANNOSCALE, ANNOALLVISIBLE, ANNOTATIVEDWG, MSLTSCALE.
131-140: LAYEREVAL, LAYERNOTIFY, LIGHTINGUNITS, LIGHTSINBLOCKS, DBCSTATE, INTERSECTIONCOLOR, INTERSECTIONDISPLAY, HALOGAP, OBSCUREDCOLOR, OBSCUREDLTYPE.
141-150: INDEXCTL, PROJECTNAME, SORTENTS, DIMASSOC, HIDETEXT, DRAWORDERCTL, HPINHERIT, HPORIGIN, FIELDEVAL, MSOLESCALE.
151-160: UPDATETHUMBNAIL, SOLIDHIST, SHOWHIST, PSOLWIDTH, LOFTPARAM, LOFTNORMALS, LOFTANG1, LOFTANG2, LOFTMAG1, LOFTMAG2.
161-170: LATITUDE, LONGITUDE, NORTHDIRECTION, TIMEZONE, LIGHTGLYPHDISPLAY, TILEMODELIGHTSYNCH, INTERFERECOLOR, INTERFEREOBJVS, INTERFEREVPVS, DRAGVS.
171-180: CSHADOW, SHADOWPLANELOCATION, CAMERADISPLAY, LENSLENGTH, CAMERAHEIGHT, STEPSPERSEC, STEPSIZE, 3DDWFPREC, PSOLHEIGHT, CMATERIAL.
181-190: DWFFRAME, DGNFRAME, REALWORLDSCALE, DXEVAL, GEOLATLONGFORMAT, GEOMARKERVISIBILITY, PREVIEWTYPE, EXPORTMODELSPACE, EXPORTPAPERSPACE, EXPORTPAGESETUP.
191-200: FRAME, PDFFRAME, XCLIPFRAME, MESHTYPE, SKYSTATUS, HPLAYER, MIRRHATCH, HPTRANSPARENCY, HPCOLOR, HPBACKGROUNDCOLOR.
201-210: CETRANSPARENCY, CVIEWDETAILSTYLE, CVIEWSECTIONSTYLE, WIPEOUTFRAME, POINTCLOUDCLIPFRAME, MLEADERSCALE, DYNCONSTRAINTDISPLAY, VIEWUPDATEAUTO, VSACURVATUREHIGH, VSACURVATURELOW.
211-220: VSACURVATURETYPE, VSADRAFTANGLEHIGH, VSADRAFTANGLELOW, VSAZEBRACOLOR1, VSAZEBRACOLOR2, VSAZEBRADIRECTION, VSAZEBRASIZE, VSAZEBRATYPE, GEOMARKPOSITIONSIZE, POINTCLOUDPOINTSIZE.
221-230: DIMLAYER, SECTIONOFFSETINC, SECTIONTHICKNESSINC, XREFOVERRIDE, CENTERCROSSGAP, CENTERCROSSSIZE, CENTEREXE, CENTERLAYER, CENTERLTSCALE, CENTERLTYPE.
231-240: CENTERLTYPEFILE, CENTERMARKEXE, DIMADEC, DIMALT, DIMALTD, DIMALTF, DIMALTRND, DIMALTTD, DIMALTTZ, DIMALTU.
241-250: DIMALTZ, DIMAPOST, DIMASZ, DIMATFIT, DIMAUNIT, DIMAZIN, DIMBLK, DIMBLK1, DIMBLK2, DIMCEN.
251-260: DIMCLRD, DIMCLRE, DIMCLRT, DIMDEC, DIMDLE, DIMDLI, DIMDSEP, DIMEXE, DIMEXO, DIMFRAC.
261-270: DIMGAP, DIMJUST, DIMLDRBLK, DIMLFAC, DIMLIM, DIMLUNIT, DIMLWD, DIMLWE, DIMPOST, DIMRND.
271-280: DIMSAH, DIMSCALE, DIMSD1, DIMSD2, DIMSE1, DIMSE2, DIMSOXD, DIMTAD, DIMTDEC, DIMTFAC.
281-290: DIMTIH, DIMTIX, DIMTM, DIMTMOVE, DIMTOFL, DIMTOH, DIMTOL, DIMTOLJ, DIMTP, DIMTSZ.
291-300: DIMTVP, DIMTXSTY, DIMTXT, DIMTZIN, DIMUPT, DIMZIN, DIMFXL, DIMFXLON, DIMJOGANG, DIMTFILL.
301-310: DIMTFILLCLR, DIMARCSYM, DIMLTYPE, DIMLTEX1, DIMLTEX2, DIMTXTDIRECTION, DIMMZF, DIMMZS, DIMALTMZF, DIMALTMZS.)";

std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  std::istringstream lines(kVariableTable);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::istringstream items(line.substr(colon + 2));
    std::string name;
    while (std::getline(items, name, ',')) {
      while (!name.empty() && (name.front() == ' '))
        name.erase(0, 1);
      while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
      names.push_back(name);
    }
  }
  return names;
}

// Records every header-variable notification it hears as "<tag> <notification>".
class RecordingReactor : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  RecordingReactor(std::vector<std::string>& log, std::string tag)
      : log_(log), tag_(std::move(tag)) {}
  std::function<void()> onWillChange;

  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    log_.push_back(tag_ + " variableWillChange " + name.toAnsi());
    if (onWillChange) onWillChange();
  }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    log_.push_back(tag_ + " variableChanged " + name.toAnsi());
  }
#define KV_DB_HEADER_VAR(name)                             \
  void willChange##name(const KvDbDatabase* db) override { \
    EXPECT_TRUE(db != nullptr);                            \
    log_.push_back(tag_ + " willChange" #name);            \
  }                                                        \
  void changed##name(const KvDbDatabase* db) override {    \
    EXPECT_TRUE(db != nullptr);                            \
    log_.push_back(tag_ + " changed" #name);               \
  }
#define KV_DB_RESERVED_CHANGED(number)                         \
  void reservedChanged##number(const KvDbDatabase*) override { \
    log_.push_back(tag_ + " reservedChanged" #number);         \
  }
#include "KvDbHeaderVariableList.inc"

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

using FireOperation = void (KvDbDatabaseImpl::*)();

}  // namespace

TEST_F(Reactors, EveryVariableReachesItsOwnNotificationsInTableOrder) {
  const std::vector<std::string> names = tableNames();
  ASSERT_EQ(names.size(), 310u);
  std::vector<std::string> log;
  RecordingReactor reactor(log, "r");
  database->addReactor(&reactor);
  KvDbDatabaseImpl* db = database->databaseImpl();
  std::vector<std::pair<FireOperation, FireOperation>> rows;
#define KV_DB_HEADER_VAR(name) \
  rows.emplace_back(&KvDbDatabaseImpl::fireWillChange##name, &KvDbDatabaseImpl::fireChanged##name);
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"
  ASSERT_EQ(rows.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    log.clear();
    (db->*rows[i].first)();
    (db->*rows[i].second)();
    const std::vector<std::string> expected{"r willChange" + names[i], "r changed" + names[i]};
    EXPECT_EQ(log, expected) << "row " << i + 1;
  }
  database->removeReactor(&reactor);
}

TEST_F(Reactors, WithoutReactorsNothingHappens) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  db->fireVariableWillChange(KvString(u"ANGBASE"));
  db->fireWillChangeANGBASE();
  db->fireChangedDIMALTMZS();
  db->fireVariableChanged(KvString(u"ANGBASE"));
  EXPECT_TRUE(db->reactors_.isEmpty());
}

namespace {

// A header variable changed the way the header setters do it: nothing for an unchanged value,
// and the store between the will-change and the changed notifications.
void changeAngbase(KvDbDatabase* database, double& stored, double value) {
  if (stored == value) return;
  KvDbDatabaseImpl* db = database->databaseImpl();
  const KvString name(u"ANGBASE");
  db->fireVariableWillChange(name);
  db->fireWillChangeANGBASE();
  stored = value;
  db->fireVariableChanged(name);
  db->fireChangedANGBASE();
}

}  // namespace

TEST_F(Reactors, ChangeOrderAndAThrowingReactor) {
  std::vector<std::string> log;
  RecordingReactor a(log, "a");
  RecordingReactor b(log, "b");
  database->addReactor(&a);
  database->addReactor(&b);
  double angbase = 0.0;

  changeAngbase(database.get(), angbase, 1.0);
  const std::vector<std::string> changedOnce{"a variableWillChange ANGBASE",
                                             "b variableWillChange ANGBASE",
                                             "a willChangeANGBASE",
                                             "b willChangeANGBASE",
                                             "a variableChanged ANGBASE",
                                             "b variableChanged ANGBASE",
                                             "a changedANGBASE",
                                             "b changedANGBASE"};
  EXPECT_EQ(log, changedOnce);

  log.clear();
  changeAngbase(database.get(), angbase, 1.0);
  EXPECT_TRUE(log.empty());

  // The first reactor refuses: the second hears nothing, the value stays, nothing follows.
  a.onWillChange = [] { throw KvError(eInvalidInput); };
  EXPECT_EQ(errorRaisedBy([&] { changeAngbase(database.get(), angbase, 2.0); }), eInvalidInput);
  EXPECT_EQ(angbase, 1.0);
  EXPECT_EQ(log, std::vector<std::string>{"a variableWillChange ANGBASE"});
  // The refusal left the list as it was: the next change reaches both.
  a.onWillChange = nullptr;
  log.clear();
  changeAngbase(database.get(), angbase, 2.0);
  EXPECT_EQ(log, changedOnce);
  database->removeReactor(&a);
  database->removeReactor(&b);
}

TEST_F(Reactors, ListChangesDuringABroadcast) {
  std::vector<std::string> log;
  RecordingReactor a(log, "a");
  RecordingReactor b(log, "b");
  RecordingReactor c(log, "c");
  KvDbDatabase* db = database.get();
  const KvString name(u"X");
  auto fire = [&] {
    log.clear();
    db->databaseImpl()->fireVariableWillChange(name);
  };
  using Log = std::vector<std::string>;
  const std::string told = " variableWillChange X";

  struct Case {
    const char* what;
    std::vector<RecordingReactor*> registered;
    std::function<void()> action;  // run by a's notification
    Log first;
    Log second;
  };
  const std::vector<Case> cases = {
      {"a removes b after it",
       {&a, &b},
       [&] { db->removeReactor(&b); },
       {"a" + told},
       {"a" + told}},
      {"a removes b before it",
       {&b, &a},
       [&] { db->removeReactor(&b); },
       {"b" + told, "a" + told},
       {"a" + told}},
      {"a adds c",
       {&a, &b},
       [&] { db->addReactor(&c); },
       {"a" + told, "b" + told},
       {"a" + told, "b" + told, "c" + told}},
      {"a removes itself",
       {&a, &b},
       [&] { db->removeReactor(&a); },
       {"a" + told, "b" + told},
       {"b" + told}},
      {"a twice",
       {&a, &b, &a},
       nullptr,
       {"a" + told, "b" + told, "a" + told},
       {"a" + told, "b" + told, "a" + told}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (RecordingReactor* r : k.registered)
      db->addReactor(r);
    bool once = true;
    a.onWillChange = [&] {
      if (once && k.action) k.action();
      once = false;
    };
    fire();
    EXPECT_EQ(log, k.first);
    fire();
    EXPECT_EQ(log, k.second);
    a.onWillChange = nullptr;
    for (RecordingReactor* r : {&a, &b, &c, &a, &b, &c})
      db->removeReactor(r);
    EXPECT_TRUE(db->databaseImpl()->reactors_.isEmpty());
  }

  // Twice registered, once removed: told once. Removing one that is not listed changes nothing.
  db->addReactor(&b);
  db->addReactor(&b);
  db->removeReactor(&b);
  db->removeReactor(&c);
  fire();
  EXPECT_EQ(log, Log{"b" + told});
  db->removeReactor(&b);
}

// The list holds plain pointers: a database that goes first forgets its reactors, so they may
// go later without a word, and a reactor destroyed while still listed is a fault.
// A reactor that says it does not watch objects hears none of their notifications; the others
// hear each once per listing, however the listings come and go (a database with no watcher left
// skips the object notifications altogether).
TEST_F(Reactors, OnlyReactorsThatWatchObjectsHearThem) {
  class Blind : public RecordingDatabaseReactor {
   public:
    explicit Blind(Log& log) : RecordingDatabaseReactor(log) { setWatchesObjects(false); }
  };
  Log blindLog;
  Blind blind(blindLog);
  RecordingDatabaseReactor seeing(log);
  EXPECT_FALSE(blind.watchesObjects());
  EXPECT_TRUE(seeing.watchesObjects());
  const KvDbObjectId id = addClosed();
  int32_t value = 0;
  // The changes the watcher hears for one more change of the object.
  auto heardForAChange = [&] {
    log.clear();
    openTest(id, KvDb::openForWriting)->setValue(++value);
    return std::count(log.begin(), log.end(), std::string("db changed"));
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    long heard;
  };
  const Step steps[] = {
      {"only the blind one", [&] { database->addReactor(&blind); }, 0},
      {"the watcher twice", [&] { database->addReactor(&seeing); database->addReactor(&seeing); }, 2},
      {"one listing gone", [&] { database->removeReactor(&seeing); }, 1},
      {"both gone", [&] { database->removeReactor(&seeing); }, 0},
      {"the watcher again", [&] { database->addReactor(&seeing); }, 1},
      {"the blind one gone", [&] { database->removeReactor(&blind); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(heardForAChange(), step.heard);
  }
  database->addReactor(&blind);
  log.clear();
  EXPECT_EQ(openTest(id, KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_NE(std::find(log.begin(), log.end(), std::string("db erase changed true")), log.end());
  EXPECT_EQ(blindLog, Log{});
  database->removeReactor(&blind);
  database->removeReactor(&seeing);
}

// A reactor that wants only some of the object notifications hears exactly those, in the order
// a reactor that wants them all hears them, whether or not such a reactor is also listed.
TEST_F(Reactors, AReactorHearsOnlyTheObjectNotificationsItWants) {
  using R = KvDbDatabaseReactor;
  class Choosy : public RecordingDatabaseReactor {
   public:
    Choosy(Log& log, uint32_t which) : RecordingDatabaseReactor(log) {
      setWatchedObjectNotifications(which);
    }
  };
  const std::pair<std::string, uint32_t> kinds[] = {
      {"db added", R::kObjectAdded},
      {"db first change", R::kObjectAboutToChange},
      {"db changed", R::kObjectChanged},
      {"db erase changed true", R::kObjectEraseChanged},
  };
  auto kindOf = [&](const std::string& entry) -> uint32_t {
    for (const auto& [text, kind] : kinds)
      if (text == entry) return kind;
    ADD_FAILURE() << "unexpected notification " << entry;
    return 0;
  };
  auto only = [&](const Log& all, uint32_t which) {
    Log kept;
    for (const std::string& entry : all)
      if (kindOf(entry) & which) kept.push_back(entry);
    return kept;
  };
  // A new object, one change and an erasure.
  auto act = [&] {
    const KvDbObjectId id = addClosed();
    openTest(id, KvDb::openForWriting)->setValue(7);
    EXPECT_EQ(openTest(id, KvDb::openForWriting)->setErased(true), eOk);
  };
  const uint32_t choices[] = {
      R::kObjectEraseChanged,
      R::kObjectAboutToChange | R::kObjectChanged,
      R::kObjectAdded | R::kObjectEraseChanged,
      0,
      R::kAllObjectNotifications,
  };
  for (const uint32_t which : choices) {
    SCOPED_TRACE(which);
    Log everything;
    Log chosen;
    RecordingDatabaseReactor all(everything);
    Choosy choosy(chosen, which);
    EXPECT_EQ(choosy.watchedObjectNotifications(), which);
    EXPECT_EQ(choosy.watchesObjects(), which != 0);
    // Taken off the list also when a step throws, before the reactors go.
    struct Listing {
      KvDbDatabase* db;
      KvDbDatabaseReactor* reactor;
      ~Listing() { db->removeReactor(reactor); }
    };
    const Listing choosyListed{database.get(), &choosy};
    const Listing allListed{database.get(), &all};
    database->addReactor(&choosy);
    database->addReactor(&all);
    act();
    // Every kind the filter tells apart happened, so a wrong filter shows.
    for (const auto& [text, kind] : kinds)
      EXPECT_NE(std::find(everything.begin(), everything.end(), text), everything.end()) << text;
    EXPECT_EQ(chosen, only(everything, which));
    // Alone, it hears the same again.
    database->removeReactor(&all);
    chosen.clear();
    act();
    EXPECT_EQ(chosen, only(everything, which));
  }
}

TEST_F(Reactors, ADatabaseGoingFirstLeavesItsReactorsFree) {
  std::vector<std::string> log;
  {
    RecordingReactor twice(log, "r");
    KvSmartPtr<KvDbDatabase> other =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    other->addReactor(&twice);
    other->addReactor(&twice);
    database->addReactor(&twice);
    other = nullptr;
    // Still listed by the first database only: one removal frees it.
    log.clear();
    database->databaseImpl()->fireVariableWillChange(KvString(u"X"));
    EXPECT_EQ(log, std::vector<std::string>{"r variableWillChange X"});
    database->removeReactor(&twice);
  }
  EXPECT_TRUE(database->databaseImpl()->reactors_.isEmpty());
}

using ReactorsDeathTest = Reactors;

TEST_F(ReactorsDeathTest, AReactorDestroyedWhileListedIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> log;
  // A debug build stops there; any other build takes the reactor out of the list on its way.
  EXPECT_DEBUG_DEATH(
      {
        RecordingReactor forgotten(log, "f");
        database->addReactor(&forgotten);
      },
      "still lists it");
  EXPECT_TRUE(database->databaseImpl()->reactors_.isEmpty());
  database->databaseImpl()->fireVariableWillChange(KvString(u"X"));
  EXPECT_TRUE(log.empty());
}

}  // namespace kvdbdatabasereactortest
