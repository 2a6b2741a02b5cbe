#include "KvDbDimVarSetters.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "KvCmColor.h"
#include "KvDbDimVarSet.h"
#include "KvDbLoadedCore.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvSysvarErrors.h"
#include "KvTestSupport.h"

namespace kvdbdimvarsetterstest {

namespace {

namespace Kind = KvDbDimVarKind;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every header-variable notification, as "<what> <NAME>".
class NotedReactor : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  explicit NotedReactor(Log& log) : log_(log) {}
  std::function<void()> onWillChange;
  std::function<void()> onChanged;

  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    log_.push_back("will " + std::string(name.toAnsi()));
    if (onWillChange) onWillChange();
  }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    log_.push_back("changed " + std::string(name.toAnsi()));
    if (onChanged) onChanged();
  }
#define KV_DB_HEADER_VAR(name)                                                               \
  void willChange##name(const KvDbDatabase*) override { log_.push_back("own will " #name); } \
  void changed##name(const KvDbDatabase*) override { log_.push_back("own changed " #name); }
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"

 private:
  Log& log_;
};

class NotedEditorReactor : public KvStaticRxObject<KvEditorReactor> {
 public:
  explicit NotedEditorReactor(Log& log) : log_(log) {}
  void onVariableChanging(KvDbDatabase*, const KvString& name) override {
    log_.push_back("event changing " + std::string(name.toAnsi()));
  }
  void onVariableChanged(KvDbDatabase*, const KvString& name) override {
    log_.push_back("event changed " + std::string(name.toAnsi()));
  }

 private:
  Log& log_;
};

std::vector<std::string> protocolFor(const std::string& name) {
  return {"will " + name,    "own will " + name,    "event changing " + name,
          "changed " + name, "own changed " + name, "event changed " + name};
}

template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, KvString>)
    return a.compareCodeUnits(b) == 0;
  else if constexpr (std::is_floating_point_v<T>)
    return a == b || (std::isnan(a) && std::isnan(b));
  else
    return a == b;
}

// The variable named by its error: either context kind.
KvString contextName(const KvError& e) {
  if (auto* c = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get()))
    return c->name();
  if (auto* c = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get()))
    return c->name();
  return KvString(u"<other context>");
}

template <class K, class Assign>
bool assignIfNumber(Assign&& assign, double v) {
  using T = typename K::Type;
  if constexpr (std::is_floating_point_v<T>) {
    assign(v);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    assign(T(int64_t(v)));
    return true;
  } else {
    return false;
  }
}

template <class K, class Fetch>
double fetchIfNumber(Fetch&& fetch) {
  if constexpr (std::is_arithmetic_v<typename K::Type>)
    return double(fetch());
  else
    return kNaN;
}

// Numeric variables by their lower-case name.
void assignNumber(KvDbDatabase& db, std::string_view name, double v) {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric)                              \
  if (name == #field) {                                                                      \
    EXPECT_TRUE(assignIfNumber<Kind::kind>([&](auto x) { db.assign##NAME(x); }, v)) << name; \
    return;                                                                                  \
  }
#include "KvDbDimVarList.inc"
  ADD_FAILURE() << "no variable " << name;
}

double fetchNumber(const KvDbDatabase& db, std::string_view name) {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  if (name == #field) return fetchIfNumber<Kind::kind>([&] { return db.fetch##NAME(); });
#include "KvDbDimVarList.inc"
  ADD_FAILURE() << "no variable " << name;
  return kNaN;
}

// A table object of the registered symbol-table class, which the tables' own library provides
// in the program.
class FakeSymbolTable : public KvDbObject {
 public:
  FakeSymbolTable() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return tableClass; }
  static inline KvRxClass* tableClass = nullptr;
};

class DimVarSetters : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"AcDbSymbolTable");
    d.parent = KvDbObject::staticClass();
    FakeSymbolTable::tableClass = kvrxRegisterClass(d);
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.blockTable = addTable();
    ids.textStyleTable = addTable();
    ids.linetypeTable = addTable();
    ids.layerTable = addTable();
    blockRecord = addRecord(ids.blockTable);
    textStyleRecord = addRecord(ids.textStyleTable);
    linetypeRecord = addRecord(ids.linetypeTable);
    layerRecord = addRecord(ids.layerTable);
    database->addReactor(&reactor);
    events = KvRxEventImpl::query(kvrxEventService().get());
    ASSERT_NE(events.get(), nullptr);
    events->addReactor(&editorReactor);
  }
  void TearDown() override {
    if (events) events->removeReactor(&editorReactor);
    events = nullptr;
    if (database) database->removeReactor(&reactor);
    database = nullptr;
    kvrxUnregisterClass(FakeSymbolTable::tableClass);
    FakeSymbolTable::tableClass = nullptr;
    KvDbLoadedCore::TearDown();
  }

  KvDbObjectId addTable(KvDbDatabase* db = nullptr) {
    KvSmartPtr<FakeSymbolTable> t(new FakeSymbolTable(), kvAdopt);
    return (db ? db : database.get())->addObject(t.get());
  }

  KvDbObjectId addRecord(KvDbObjectId table, KvDbDatabase* db = nullptr) {
    KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
    return (db ? db : database.get())->addObject(o.get(), table);
  }
  KvDbDimVarSet& stored() { return database->databaseImpl()->header_.dim; }
  void closeForWrite() {
    KvDbObjectImpl::of(database.get())->clearState(KvDbObjectState::kOpenForWrite);
  }
  std::vector<std::vector<KvDbUndoFiler::Value>> dimRecords() const {
    return recordsTagged(KvDbDatabase::staticClass());
  }

  // A value the setter of the variable accepts and that differs from the current one.
  template <class K>
  typename K::Type otherValue(const typename K::Type& current, std::string_view name) {
    using T = typename K::Type;
    if constexpr (std::is_same_v<K, Kind::Real>) {
      return current + 0.5;
    } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
      return current == 211 ? 0 : 211;
    } else if constexpr (std::is_same_v<K, Kind::Flag>) {
      return T(current ? 0 : 1);
    } else if constexpr (std::is_integral_v<T>) {
      return T(current == 1 ? 2 : 1);
    } else if constexpr (std::is_same_v<K, Kind::Text>) {
      return current + KvString(u"Xy");
    } else if constexpr (std::is_same_v<K, Kind::Color>) {
      KvCmColor color;
      color.assignRgb(10, 20, 30);
      color.assignNames(KvString(u"Teal"), KvString(u"Book"));
      return color;
    } else {
      if (name == "dimtxsty") return textStyleRecord;
      if (name.starts_with("dimlt")) return linetypeRecord;
      return blockRecord;
    }
  }

  // The old value of a record as the setter of the kind writes it, from operand i on.
  template <class K>
  static void expectOldValue(const std::vector<KvDbUndoFiler::Value>& r, size_t i,
                             const typename K::Type& old) {
    if constexpr (std::is_same_v<K, Kind::Real>) {
      ASSERT_EQ(r.size(), i + 1);
      EXPECT_EQ(std::get<double>(r[i]), old);
    } else if constexpr (std::is_integral_v<typename K::Type>) {
      ASSERT_EQ(r.size(), i + 1);
      EXPECT_EQ(std::get<int64_t>(r[i]), int64_t(old));
    } else if constexpr (std::is_same_v<K, Kind::Text>) {
      ASSERT_EQ(r.size(), i + 1);
      EXPECT_EQ(std::get<KvString>(r[i]), old);
    } else if constexpr (std::is_same_v<K, Kind::Id>) {
      ASSERT_EQ(r.size(), i + 1);
      EXPECT_EQ(std::get<KvDbObjectId>(r[i]), old);
    } else {
      ASSERT_EQ(r.size(), i + 3);
      EXPECT_EQ(uint32_t(std::get<int64_t>(r[i])), old.packedColor());
      EXPECT_EQ(std::get<KvString>(r[i + 1]), old.colorNameValue());
      EXPECT_EQ(std::get<KvString>(r[i + 2]), old.bookNameValue());
    }
  }

  // Change, undo record, notifications, undo and redo of one variable.
  template <class K, class Fetch, class Assign>
  void changeAndUndo(int32_t position, std::string_view name, const std::string& upperName,
                     Fetch&& fetch, Assign&& assign) {
    SCOPED_TRACE(upperName);
    using T = typename K::Type;
    const T original = fetch();
    const T changed = otherValue<K>(original, name);
    ASSERT_FALSE(sameValue(original, changed));
    log.clear();
    database->startUndoStep();
    const size_t recordsBefore = dimRecords().size();
    assign(changed);
    EXPECT_TRUE(sameValue(fetch(), changed));
    EXPECT_EQ(log, protocolFor(upperName));
    const auto records = dimRecords();
    ASSERT_EQ(records.size(), recordsBefore + 1);
    ASSERT_GE(records.back().size(), 2u);
    EXPECT_EQ(std::get<int64_t>(records.back()[0]), kKvDbFirstDimVarUndoCode + position);
    expectOldValue<K>(records.back(), 1, original);

    log.clear();
    database->undo();
    EXPECT_TRUE(sameValue(fetch(), original));
    EXPECT_EQ(log, protocolFor(upperName));
    database->redo();
    EXPECT_TRUE(sameValue(fetch(), changed));
  }

  NotedReactor reactor{log};
  NotedEditorReactor editorReactor{log};
  KvSmartPtr<KvRxEventImpl> events;
  KvDbObjectId blockRecord;
  KvDbObjectId textStyleRecord;
  KvDbObjectId linetypeRecord;
  KvDbObjectId layerRecord;
};

}  // namespace

TEST_F(DimVarSetters, EveryVariableChangesNotifiesAndUndoesThroughItsOwnCode) {
  int32_t position = 0;
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric)           \
  changeAndUndo<Kind::kind>(                                              \
      position++, #field, #NAME, [&] { return database->fetch##NAME(); }, \
      [&](const Kind::kind::Type& v) { database->assign##NAME(v); });
#include "KvDbDimVarList.inc"
  EXPECT_EQ(position, 78);
  EXPECT_EQ(kKvDbFirstDimVarUndoCode + position - 1, kKvDbLastDimVarUndoCode);
}

namespace {

struct RangeCase {
  const char* name;
  double value;
  const char16_t* error;  // null: accepted
};

// Each value is either stored as given, or refused with its text before anything happens.
void expectRanges(KvDbDatabase* database, Log& log, const std::vector<RangeCase>& cases) {
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    const double before = fetchNumber(*database, c.name);
    log.clear();
    try {
      assignNumber(*database, c.name, c.value);
      EXPECT_EQ(c.error, nullptr) << "accepted";
      EXPECT_TRUE(sameValue(fetchNumber(*database, c.name), c.value));
    } catch (const KvError& e) {
      ASSERT_NE(c.error, nullptr) << std::string(e.description().toAnsi());
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      EXPECT_EQ(e.description(), KvString(c.error));
      EXPECT_EQ(contextName(e), KvString(c.name, kvCodePageUtf8));
      EXPECT_TRUE(sameValue(fetchNumber(*database, c.name), before));
      EXPECT_TRUE(log.empty());
    }
  }
}

}  // namespace

TEST_F(DimVarSetters, FirstTableAcceptsAndRefusesWithItsTexts) {
  const char16_t* const i08 = u"Requires an integer between 0 and 8.";
  const char16_t* const i015 = u"Requires an integer between 0 and 15.";
  const char16_t* const i04 = u"Requires an integer between 0 and 4.";
  const char16_t* const i03 = u"Requires an integer between 0 and 3.";
  const char16_t* const altf = u"Requires a real between 2.22507e-308 and 1.79769e+308.";
  const char16_t* const size = u"Requires a real between 0 and 1.79769e+308.";
  const std::vector<RangeCase> cases = {
      {"dimadec", 0, nullptr},
      {"dimadec", 8, nullptr},
      {"dimadec", -1, i08},
      {"dimadec", 9, i08},
      {"dimaltd", 9, i08},
      {"dimalttd", -1, i08},
      {"dimdec", 9, i08},
      {"dimaltu", 0, u"Requires an integer between 1 and 8."},
      {"dimaltu", 8, nullptr},
      {"dimalttz", 15, nullptr},
      {"dimalttz", 16, i015},
      {"dimalttz", 255, i015},
      {"dimaltz", 16, i015},
      {"dimaltz", 255, i015},
      {"dimaltf", 0.0, altf},
      {"dimaltf", -1.0, altf},
      {"dimaltf", 1e-310, altf},
      {"dimaltf", kInf, altf},
      {"dimaltf", -kInf, altf},
      {"dimaltf", kNaN, altf},
      {"dimaltf", 2.2250738585072014e-308, nullptr},
      {"dimaltf", 1.7976931348623157e+308, nullptr},
      {"dimasz", 0.0, nullptr},
      {"dimasz", -0.0, nullptr},
      {"dimasz", kInf, size},
      {"dimasz", kNaN, size},
      {"dimaltrnd", -0.0, nullptr},
      {"dimaltrnd", kInf, size},
      {"dimdle", 0.0, nullptr},
      {"dimdle", kInf, size},
      {"dimdli", -0.001, u"Cannot set dimdli to that value."},
      {"dimdli", kNaN, u"Cannot set dimdli to that value."},
      {"dimdli", kInf, u"Cannot set dimdli to that value."},
      {"dimexe", -0.001, u"Cannot set dimexe to that value."},
      {"dimexe", kInf, u"Cannot set dimexe to that value."},
      {"dimexo", -0.001, u"Cannot set dimexo to that value."},
      {"dimexo", kInf, u"Cannot set dimexo to that value."},
      {"dimexo", 1e300, nullptr},
      {"dimatfit", 3, nullptr},
      {"dimatfit", 4, i03},
      {"dimaunit", 4, nullptr},
      {"dimaunit", 5, i04},
      {"dimazin", 4, i03},
      {"dimcen", -0.5, nullptr},
      {"dimcen", kNaN, u"Cannot set dimcen to that value."},
      {"dimcen", kInf, u"Cannot set dimcen to that value."},
      {"dimdsep", 44, nullptr},
  };
  expectRanges(database.get(), log, cases);
}

TEST_F(DimVarSetters, SecondTableAcceptsAndRefusesWithItsTexts) {
  const char16_t* const i08 = u"Requires an integer between 0 and 8.";
  const char16_t* const i015 = u"Requires an integer between 0 and 15.";
  const char16_t* const i02 = u"Requires an integer between 0 and 2.";
  const char16_t* const i04 = u"Requires an integer between 0 and 4.";
  const char16_t* const i16 = u"Requires an integer between 1 and 6.";
  const char16_t* const i01 = u"Requires 0 or 1 only.";
  const char16_t* const jog = u"Requires a real between 0.0872665 and 1.5708.";
  const std::vector<RangeCase> cases = {
      {"dimfrac", 3, i02},
      {"dimjust", 5, i04},
      {"dimlunit", 1, nullptr},
      {"dimlunit", 6, nullptr},
      {"dimlunit", 0, i16},
      {"dimlunit", 7, i16},
      {"dimtad", 4, nullptr},
      {"dimtad", 5, i04},
      {"dimtdec", 8, nullptr},
      {"dimtdec", 9, i08},
      {"dimtmove", 3, i02},
      {"dimtolj", 3, i02},
      {"dimtzin", 15, nullptr},
      {"dimtzin", 16, i015},
      {"dimzin", 15, nullptr},
      {"dimzin", 16, i015},
      {"dimtfill", 3, i02},
      {"dimarcsym", 3, i02},
      {"dimfxlon", 1, nullptr},
      {"dimfxlon", 2, i01},
      {"dimtxtdirection", 2, i01},
      {"dimscale", 0, nullptr},
      {"dimscale", -1, u"Cannot set dimscale to that value."},
      {"dimrnd", 0, nullptr},
      {"dimrnd", -0.5, u"Cannot set dimrnd to that value."},
      {"dimtsz", 0, nullptr},
      {"dimtfac", 0.0, u"Cannot set dimtfac to that value."},
      {"dimtfac", -0.0, u"Cannot set dimtfac to that value."},
      {"dimtfac", kNaN, u"Cannot set dimtfac to that value."},
      {"dimtfac", kInf, u"Cannot set dimtfac to that value."},
      {"dimscale", kInf, u"Cannot set dimscale to that value."},
      {"dimtxt", 0.0, u"Cannot set dimtxt to that value."},
      {"dimtxt", -0.0, u"Cannot set dimtxt to that value."},
      {"dimjogang", 0.0872664625, nullptr},
      {"dimjogang", 1.57079632689, nullptr},
      {"dimjogang", 0.08, jog},
      {"dimjogang", 1.6, jog},
      {"dimjogang", kNaN, jog},
      {"dimjogang", -kInf, jog},
      {"dimlwd", -3, nullptr},
      {"dimlwd", 0, nullptr},
      {"dimlwd", 106, nullptr},
      {"dimlwd", 211, nullptr},
      {"dimlwd", -4, u"Cannot set dimlwd to that value."},
      {"dimlwd", 1, u"Cannot set dimlwd to that value."},
      {"dimlwd", 107, u"Cannot set dimlwd to that value."},
      {"dimlwd", 212, u"Cannot set dimlwd to that value."},
      {"dimlwe", 140, nullptr},
      {"dimlwe", 4, u"Cannot set dimlwe to that value."},
      {"dimgap", -kInf, u"Cannot set dimgap to that value."},
      {"dimlfac", -2, nullptr},
      {"dimtm", -1, nullptr},
      {"dimmzf", kNaN, u"Cannot set dimmzf to that value."},
  };
  expectRanges(database.get(), log, cases);
}

TEST_F(DimVarSetters, RangeErrorsCarryTheirBoundsAsResultBuffers) {
  const struct {
    std::function<void()> assign;
    int32_t code;  // 0: no range
    double lower;
    double upper;
  } cases[] = {
      {[&] { database->assignDIMALTU(0); }, 5010, 1, 8},
      {[&] { database->assignDIMALTZ(16); }, 5010, 0, 15},
      {[&] { database->assignDIMJOGANG(1.6); }, 5001, 0.08726646259971647, 1.5707963267948966},
      {[&] { database->assignDIMALTF(0.0); }, 5001, 2.2250738585072014e-308,
       1.7976931348623157e+308},
      {[&] { database->assignDIMEXO(-1.0); }, 0, 0, 0},
      {[&] { database->assignDIMLWD(212); }, 0, 0, 0},
  };
  for (const auto& c : cases) {
    try {
      c.assign();
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      const auto* range = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
      if (c.code == 0) {
        EXPECT_EQ(range, nullptr);
        EXPECT_NE(dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get()), nullptr);
        continue;
      }
      ASSERT_NE(range, nullptr);
      EXPECT_EQ(range->lowerLimit()->groupCode(), c.code);
      EXPECT_EQ(range->upperLimit()->groupCode(), c.code);
      if (c.code == 5010) {
        EXPECT_EQ(range->lowerLimit()->intValue(), int32_t(c.lower));
        EXPECT_EQ(range->upperLimit()->intValue(), int32_t(c.upper));
      } else {
        EXPECT_EQ(range->lowerLimit()->doubleValue(), c.lower);
        EXPECT_EQ(range->upperLimit()->doubleValue(), c.upper);
      }
    }
  }
}

TEST_F(DimVarSetters, TheCheckComesBeforeTheUnchangedTest) {
  stored().dimadec = 9;  // as a drawing file may hold it
  log.clear();
  try {
    database->assignDIMADEC(9);
    ADD_FAILURE() << "accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.description(), KvString(u"Requires an integer between 0 and 8."));
  }
  EXPECT_EQ(stored().dimadec, 9);
  EXPECT_TRUE(log.empty());
}

TEST_F(DimVarSetters, AnUnchangedValueDoesNothingEvenWithoutWriteAccess) {
  database->assignDIMASZ(0.0);
  database->assignDIMAPOST(KvString(u"mm"));
  KvCmColor red;
  red.setIndexColor(1);
  database->assignDIMCLRD(red);
  database->assignDIMBLK(blockRecord);
  database->startUndoStep();
  const size_t recordsBefore = dimRecords().size();
  closeForWrite();
  log.clear();
  database->assignDIMASZ(-0.0);
  database->assignDIMAPOST(KvString(u"mm"));
  database->assignDIMCLRD(red);
  database->assignDIMBLK(blockRecord);
  database->assignDIMSCALE(database->fetchDIMSCALE());
  database->assignDIMLWD(database->fetchDIMLWD());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(dimRecords().size(), recordsBefore);
  EXPECT_FALSE(std::signbit(database->fetchDIMASZ()));
}

TEST_F(DimVarSetters, AChangeWithoutWriteAccessRaisesAfterTheWillChange) {
  database->startUndoStep();
  const size_t recordsBefore = dimRecords().size();
  closeForWrite();
  log.clear();
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMSCALE(2.0); }), eNotOpenForWrite);
  EXPECT_EQ(database->fetchDIMSCALE(), 1.0);
  EXPECT_EQ(log, (Log{"will DIMSCALE", "own will DIMSCALE", "event changing DIMSCALE"}));
  EXPECT_EQ(dimRecords().size(), recordsBefore);
}

// The order of the general setters: the will-change notifications, then the write check and the
// undo record, the store, and the changed notifications.
TEST_F(DimVarSetters, DimadecIsAnnouncedThenRecordedThenStored) {
  database->startUndoStep();
  const size_t recordsBefore = dimRecords().size();
  std::vector<std::pair<size_t, int16_t>> seen;
  const auto look = [&] { seen.emplace_back(dimRecords().size(), database->fetchDIMADEC()); };
  reactor.onWillChange = look;
  reactor.onChanged = look;
  log.clear();
  database->assignDIMADEC(4);
  reactor.onWillChange = nullptr;
  reactor.onChanged = nullptr;
  EXPECT_EQ(log, protocolFor("DIMADEC"));
  const int16_t old = 0;
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, int16_t>>{{recordsBefore, old},
                                                           {recordsBefore + 1, 4}}));
  const auto records = dimRecords();
  ASSERT_EQ(records.size(), recordsBefore + 1);
  EXPECT_EQ(std::get<int64_t>(records.back()[0]), 351);
  EXPECT_EQ(std::get<int64_t>(records.back()[1]), old);
}

TEST_F(DimVarSetters, ReactorsSeeTheOldValueBeforeAndTheNewValueAfter) {
  std::vector<double> seen;
  reactor.onWillChange = [&] { seen.push_back(database->fetchDIMGAP()); };
  reactor.onChanged = [&] { seen.push_back(database->fetchDIMGAP()); };
  database->assignDIMGAP(0.25);
  EXPECT_EQ(seen, (std::vector<double>{0.09, 0.25}));
}

TEST_F(DimVarSetters, AThrowingWillChangeReactorLeavesTheValueAndNoUndoRecord) {
  reactor.onWillChange = [] { throw KvError(eInvalidContext); };
  database->startUndoStep();
  const size_t recordsBefore = dimRecords().size();
  log.clear();
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMTXT(0.5); }), eInvalidContext);
  reactor.onWillChange = nullptr;
  EXPECT_EQ(database->fetchDIMTXT(), 0.18);
  EXPECT_EQ(dimRecords().size(), recordsBefore);
  EXPECT_EQ(log, Log{"will DIMTXT"});
  // Nothing half done is left: the undo of the step changes nothing and the next change works.
  database->undo();
  EXPECT_EQ(database->fetchDIMTXT(), 0.18);
  database->assignDIMTXT(0.5);
  EXPECT_EQ(database->fetchDIMTXT(), 0.5);
}

TEST_F(DimVarSetters, TextsCompareWithTheirLetterCase) {
  const struct {
    std::function<void(const KvString&)> assign;
    std::string name;
  } cases[] = {
      {[&](const KvString& v) { database->assignDIMAPOST(v); }, "DIMAPOST"},
      {[&](const KvString& v) { database->assignDIMPOST(v); }, "DIMPOST"},
      {[&](const KvString& v) { database->assignDIMMZS(v); }, "DIMMZS"},
      {[&](const KvString& v) { database->assignDIMALTMZS(v); }, "DIMALTMZS"},
  };
  for (const auto& c : cases) {
    c.assign(KvString(u"cm"));
    log.clear();
    c.assign(KvString(u"CM"));
    EXPECT_EQ(log, protocolFor(c.name));
  }
}

TEST_F(DimVarSetters, IdsMustBeRecordsOfTheirOwnTableInThisDatabase) {
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId otherTable = addTable(other.get());
  other->databaseImpl()->header_.ids.blockTable = otherTable;
  const KvDbObjectId otherBlock = addRecord(otherTable, other.get());
  const KvDbObjectId erasedBlock = addRecord(database->databaseImpl()->header_.ids.blockTable);
  ASSERT_EQ(erasedBlock.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);

  using Assign = std::function<void(KvDbObjectId)>;
  const Assign dimblk = [&](KvDbObjectId id) { database->assignDIMBLK(id); };
  const Assign dimldrblk = [&](KvDbObjectId id) { database->assignDIMLDRBLK(id); };
  const Assign dimtxsty = [&](KvDbObjectId id) { database->assignDIMTXSTY(id); };
  const Assign dimltype = [&](KvDbObjectId id) { database->assignDIMLTYPE(id); };
  const Assign dimltex2 = [&](KvDbObjectId id) { database->assignDIMLTEX2(id); };
  const struct {
    const Assign* assign;
    KvDbObjectId id;
    const char16_t* error;  // null: accepted
  } cases[] = {
      {&dimblk, blockRecord, nullptr},
      {&dimblk, KvDbObjectId(), nullptr},
      {&dimblk, layerRecord, u"Cannot set dimblk to that value."},
      {&dimblk, otherBlock, u"Cannot set dimblk to that value."},
      {&dimblk, erasedBlock, u"Cannot set dimblk to that value."},
      {&dimldrblk, layerRecord, u"Cannot set dimldrblk to that value."},
      {&dimldrblk, KvDbObjectId(), nullptr},
      {&dimtxsty, textStyleRecord, nullptr},
      {&dimtxsty, KvDbObjectId(), nullptr},
      {&dimtxsty, linetypeRecord, u"Cannot set dimtxsty to that value."},
      {&dimltype, linetypeRecord, nullptr},
      {&dimltype, KvDbObjectId(), nullptr},
      {&dimltype, textStyleRecord, u"Cannot set dimltype to that value."},
      {&dimltex2, blockRecord, u"Cannot set dimltex2 to that value."},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    try {
      (*cases[i].assign)(cases[i].id);
      EXPECT_EQ(cases[i].error, nullptr);
    } catch (const KvError& e) {
      ASSERT_NE(cases[i].error, nullptr);
      EXPECT_EQ(e.description(), KvString(cases[i].error));
    }
  }
  EXPECT_EQ(database->fetchDIMLTYPE(), KvDbObjectId());
  other = nullptr;
}

TEST_F(DimVarSetters, TheTableMustOpenAsASymbolTable) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.linetypeTable = KvDbObjectId();
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMLTEX1(linetypeRecord); }), eNullObjectId);
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMLTEX1(KvDbObjectId()); }), eOk);
  ids.blockTable = addDictionary();
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMBLK1(blockRecord); }), eNotThatKindOfClass);
  EXPECT_EQ(database->fetchDIMBLK1(), KvDbObjectId());
}

TEST_F(DimVarSetters, UndoPutsBackAFileValueTheCheckWouldRefuse) {
  stored().dimadec = 9;
  stored().dimlwd = 107;
  stored().dimalttz = 200;
  stored().dimfxlon = 2;
  stored().dimtxt = -1.0;
  database->startUndoStep();
  database->assignDIMADEC(2);
  database->assignDIMLWD(0);
  database->assignDIMALTTZ(1);
  database->assignDIMFXLON(0);
  database->assignDIMTXT(0.25);
  database->undo();
  EXPECT_EQ(database->fetchDIMADEC(), 9);
  EXPECT_EQ(database->fetchDIMLWD(), 107);
  // The narrow values come back whole, not cut to a flag or to the range.
  EXPECT_EQ(database->fetchDIMALTTZ(), 200);
  EXPECT_EQ(database->fetchDIMFXLON(), 2);
  EXPECT_EQ(database->fetchDIMTXT(), -1.0);
  // Outside the undo the check is in force again.
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMADEC(9); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { database->assignDIMLWD(107); }), eInvalidInput);
}

TEST_F(DimVarSetters, TheWholeLineweightComesBack) {
  for (int32_t weight : {211, 158, 140, -3}) {
    SCOPED_TRACE(weight);
    database->assignDIMLWD(weight);
    database->startUndoStep();
    database->assignDIMLWD(0);
    database->undo();
    EXPECT_EQ(database->fetchDIMLWD(), weight);
  }
}

TEST_F(DimVarSetters, ColoursComeBackWithTheirNames) {
  KvCmColor named;
  named.assignRgb(1, 2, 3);
  named.assignNames(KvString(u"Ocean"), KvString(u"Sea Book"));
  database->assignDIMTFILLCLR(named);
  database->startUndoStep();
  KvCmColor plain;
  plain.setIndexColor(5);
  database->assignDIMTFILLCLR(plain);
  database->undo();
  EXPECT_EQ(database->fetchDIMTFILLCLR(), named);
  EXPECT_EQ(database->fetchDIMTFILLCLR().bookNameValue(), KvString(u"Sea Book"));
}

TEST_F(DimVarSetters, NothingIsRecordedWhileUndoIsSuspended) {
  database->startUndoStep();
  const size_t recordsBefore = dimRecords().size();
  database->suspendUndoRecording(true);
  log.clear();
  database->assignDIMCEN(-0.25);
  database->suspendUndoRecording(false);
  EXPECT_EQ(database->fetchDIMCEN(), -0.25);
  EXPECT_EQ(log, protocolFor("DIMCEN"));
  EXPECT_EQ(dimRecords().size(), recordsBefore);
}

TEST_F(DimVarSetters, AReplayReadsWhatTheSetterWrote) {
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  filer->startUndoStep(0);
  filer->writeObjectRecord(database.get(), false);
  filer->writeClassTag(KvDbDatabase::staticClass());
  filer->writeInt16(390);  // DIMSCALE
  filer->writeDouble(4.0);
  filer->writeObjectRecord(database.get(), false);
  filer->writeClassTag(KvDbDatabase::staticClass());
  filer->writeInt16(357);  // DIMALTTZ, with a value no byte holds
  filer->writeInt16(300);
  filer->writeObjectRecord(database.get(), false);
  filer->writeClassTag(KvDbDatabase::staticClass());
  filer->writeInt16(429);  // no dimension variable
  filer->writeDouble(1.0);
  // Newest record first: the unknown code is skipped, the bad byte raises, DIMSCALE is kept.
  EXPECT_EQ(errorRaisedBy([&] { filer->undoToMark(0); }), eInvalidInput);
  EXPECT_EQ(database->fetchDIMALTTZ(), 0);
  EXPECT_EQ(database->fetchDIMSCALE(), 1.0);
}

TEST_F(DimVarSetters, ObsoleteFitAndUnitWorkThroughTheirPairsSilently) {
  database->startUndoStep();
  const size_t recordsBefore = dimRecords().size();
  log.clear();
  database->assignDIMFIT(4);
  EXPECT_EQ(database->fetchDIMATFIT(), kvdbAtfitFromDimfit(4));
  EXPECT_EQ(database->fetchDIMTMOVE(), kvdbTmoveFromDimfit(4));
  EXPECT_EQ(database->fetchDIMFIT(), 4);
  database->assignDIMUNIT(6);
  EXPECT_EQ(database->fetchDIMLUNIT(), kvdbLunitFromDimunit(6));
  EXPECT_EQ(database->fetchDIMFRAC(), kvdbFracFromDimunit(6));
  EXPECT_EQ(database->fetchDIMUNIT(), 6);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(dimRecords().size(), recordsBefore);
}

namespace {

// An application event object that the event implementation does not know.
class ForeignEvent : public KvEditor {
 public:
  void addReactor(KvRxEventReactor*) override {}
  void removeReactor(KvRxEventReactor*) override {}
};

}  // namespace

TEST_F(DimVarSetters, AForeignApplicationEventObjectRaisesBeforeTheStore) {
  KvRxDictionary* root = kvrxRootDictionary();
  ASSERT_NE(root, nullptr);
  const KvRxObjectPtr registered = root->lookup(KvString(u"KvRxEvent"));
  KvSmartPtr<ForeignEvent> foreign(new KvRxObjectImpl<ForeignEvent>(), kvAdopt);
  root->store(KvString(u"KvRxEvent"), foreign.get());
  log.clear();
  const KvResult raised = errorRaisedBy([&] { database->assignDIMSCALE(2.0); });
  root->store(KvString(u"KvRxEvent"), registered.get());
  EXPECT_EQ(raised, eNotThatKindOfClass);
  EXPECT_EQ(database->fetchDIMSCALE(), 1.0);
  EXPECT_EQ(log, (Log{"will DIMSCALE", "own will DIMSCALE"}));
}

}  // namespace kvdbdimvarsetterstest
