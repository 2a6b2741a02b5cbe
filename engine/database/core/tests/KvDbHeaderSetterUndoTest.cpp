#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbUCSTableRecord.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

namespace kvdbheadersetterundotest {

namespace {

// The undo codes of the general setters from ANGBASE to LOFTMAG2: the drawing, units and entity
// defaults, then the user, paper-space, multiline, lineweight and display variables, then the
// UCS, annotation, display and solid-modelling ones.
constexpr int kFirstCode = 16;
constexpr int kLastCode = 172;

// A value other than the one given, of the same kind. Stored directly, it need not pass the
// setter's check: the undo step puts back whatever was stored.
double otherThan(double v) {
  // Far from zero an added constant would be lost in the rounding (EXTMIN starts at 1e20).
  const double o = v * 3 + 1;
  return o != v ? o : v + 1;
}
bool otherThan(bool v) { return !v; }
template <class T>
requires std::is_integral_v<T> T otherThan(T v) { return T(v + 1); }
KvGePoint3d otherThan(const KvGePoint3d& p) {
  return KvGePoint3d(otherThan(p.x), otherThan(p.y), otherThan(p.z));
}
KvGePoint2d otherThan(const KvGePoint2d& p) { return KvGePoint2d(otherThan(p.x), otherThan(p.y)); }
KvString otherThan(const KvString& s) { return s + KvString(u"x"); }
KvCmColor otherThan(const KvCmColor& c) {
  const KvCmColor byBlock(KvCmEntityColor::kByBlock);
  return c == byBlock ? KvCmColor(KvCmEntityColor::kByLayer) : byBlock;
}

class SetterUndo : public HeaderSetters {
 protected:
  // One setter from its default (a value each check accepts): setting the stored value does
  // nothing; a change is announced in full and recorded under the setter's code; the undo step
  // runs the setter again and puts back exactly what was stored before.
  template <int Code, class Field, class Set>
  void runSetter(const char* name, Field& field, Set&& set) {
    if constexpr (Code < kFirstCode || Code > kLastCode || std::is_same_v<Field, KvDbObjectId>) {
      return;
    } else {
      SCOPED_TRACE(name);
      ++setters;
      const Field original = field;
      const Field before = otherThan(original);
      notes.clear();
      database->startUndoStep();
      const size_t earlier = databaseRecords().size();
      set(original);
      EXPECT_TRUE(notes.empty());
      EXPECT_EQ(databaseRecords().size(), earlier);

      field = before;
      set(original);
      EXPECT_TRUE(field == original);
      EXPECT_EQ(notes, fullChange(name));
      const auto records = databaseRecords();
      ASSERT_EQ(records.size(), earlier + 1);
      EXPECT_EQ(integer(records.back()[0]), Code);

      notes.clear();
      database->undo();
      EXPECT_TRUE(field == before);
      EXPECT_EQ(notes, fullChange(name));
      EXPECT_FALSE(database->isBeingUndone());
      field = original;
    }
  }
  int setters = 0;

  static KvDbObjectId add(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
};

}  // namespace

TEST_F(SetterUndo, EverySetterChecksNothingTwiceAnnouncesRecordsAndIsUndone) {
#define KV_HV_GET(NAME, FIELD, TYPE)
#define KV_HV_OWN(NAME, FIELD, TYPE, PARAM, CODE)
#define KV_HV_SET(NAME, FIELD, TYPE, PARAM, CODE, CHECK) \
  runSetter<CODE>(#NAME, vars().FIELD, [&](const auto& v) { database->assign##NAME(v); });
#include "KvDbHeaderAccessorList.inc"
  // Every code of the run but the ten id-valued setters and the two codes of CMLEADERSTYLE and
  // CANNOSCALE, whose setters do more than the common protocol.
  EXPECT_EQ(setters, kLastCode - kFirstCode + 1 - 10 - 2);
}

TEST_F(SetterUndo, RecordsKeepTheWholeValueAtTheEndsOfEachRange) {
  // The values these setters store in 32 bits, a lineweight or a flag come back whole.
  const struct {
    const char* name;
    std::function<void(KvDbDatabase&, int32_t)> set;
    std::function<int32_t(const KvDbDatabase&)> get;
    int32_t before, after;
  } cases[] = {
      {"MEASUREMENT", [](KvDbDatabase& d, int32_t v) { d.assignMEASUREMENT(v); },
       [](const KvDbDatabase& d) { return d.fetchMEASUREMENT(); }, 1, 0},
      {"ENDCAPS", [](KvDbDatabase& d, int32_t v) { d.assignENDCAPS(v); },
       [](const KvDbDatabase& d) { return d.fetchENDCAPS(); }, 3, 0},
      {"JOINSTYLE", [](KvDbDatabase& d, int32_t v) { d.assignJOINSTYLE(v); },
       [](const KvDbDatabase& d) { return d.fetchJOINSTYLE(); }, 3, 1},
      {"INSUNITS", [](KvDbDatabase& d, int32_t v) { d.assignINSUNITS(v); },
       [](const KvDbDatabase& d) { return d.fetchINSUNITS(); }, 24, 4},
      {"CEPSNTYPE", [](KvDbDatabase& d, int32_t v) { d.assignCEPSNTYPE(v); },
       [](const KvDbDatabase& d) { return d.fetchCEPSNTYPE(); }, 3, 0},
      {"CELWEIGHT", [](KvDbDatabase& d, int32_t v) { d.assignCELWEIGHT(v); },
       [](const KvDbDatabase& d) { return d.fetchCELWEIGHT(); }, 211, 0},
      {"CELWEIGHT", [](KvDbDatabase& d, int32_t v) { d.assignCELWEIGHT(v); },
       [](const KvDbDatabase& d) { return d.fetchCELWEIGHT(); }, -3, 158},
      {"LOFTPARAM", [](KvDbDatabase& d, int32_t v) { d.assignLOFTPARAM(v); },
       [](const KvDbDatabase& d) { return d.fetchLOFTPARAM(); }, 3, 12},
      {"LOFTPARAM", [](KvDbDatabase& d, int32_t v) { d.assignLOFTPARAM(v); },
       [](const KvDbDatabase& d) { return d.fetchLOFTPARAM(); }, 15, 0},
      {"LOFTNORMALS", [](KvDbDatabase& d, int32_t v) { d.assignLOFTNORMALS(v); },
       [](const KvDbDatabase& d) { return d.fetchLOFTNORMALS(); }, 1, 6},
      {"DIMSHO", [](KvDbDatabase& d, int32_t v) { d.assignDIMSHO(uint8_t(v)); },
       [](const KvDbDatabase& d) { return int32_t(d.fetchDIMSHO()); }, 1, 0},
      {"TSTACKSIZE", [](KvDbDatabase& d, int32_t v) { d.assignTSTACKSIZE(uint16_t(v)); },
       [](const KvDbDatabase& d) { return int32_t(d.fetchTSTACKSIZE()); }, 125, 25},
      {"LAYERNOTIFY", [](KvDbDatabase& d, int32_t v) { d.assignLAYERNOTIFY(int16_t(v)); },
       [](const KvDbDatabase& d) { return int32_t(d.fetchLAYERNOTIFY()); }, -63, 63},
      {"DRAWORDERCTL", [](KvDbDatabase& d, int32_t v) { d.assignDRAWORDERCTL(int8_t(v)); },
       [](const KvDbDatabase& d) { return int32_t(d.fetchDRAWORDERCTL()); }, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.before));
    c.set(*database, c.before);
    database->startUndoStep();
    c.set(*database, c.after);
    EXPECT_EQ(c.get(*database), c.after);
    database->undo();
    EXPECT_EQ(c.get(*database), c.before);
  }
}

TEST_F(SetterUndo, IdValuedSettersAreUndoneToTheRecordTheyNamed) {
  KvDbHeader::DatabaseIds& ids = db()->header_.ids;
  ids.namedObjectsDictionary = addDictionary();
  ids.layerTable = database->addObject(KvDbLayerTable::createInstance().get());
  ids.linetypeTable = database->addObject(KvDbLinetypeTable::createInstance().get());
  ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
  // The dimension style table belongs to a library above; any symbol table stands in for it.
  ids.dimStyleTable = database->addObject(KvDbViewTable::createInstance().get());
  auto named = [&](const KvChar* key) {
    return openDictionary(ids.namedObjectsDictionary, KvDb::openForWriting)
        ->store(KvString(key), KvDbDictionary::createInstance().get());
  };
  const KvDbObjectId mlines = named(u"ACAD_MLINESTYLE");
  const KvDbObjectId plotStyles = named(u"ACAD_PLOTSTYLENAME");
  const KvDbObjectId tableStyles = named(u"ACAD_TABLESTYLE");
  auto twoLayers = [&](const KvChar* a, const KvChar* b) {
    return std::pair{add(ids.layerTable, KvDbLayerTableRecord::createInstance().get(), a),
                     add(ids.layerTable, KvDbLayerTableRecord::createInstance().get(), b)};
  };
  const auto [walls, doors] = twoLayers(u"Walls", u"Doors");
  const KvDbObjectId dashed =
      add(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"DASHED");
  const KvDbObjectId hidden =
      add(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance().get(), u"HIDDEN");
  const KvDbObjectId front = add(ids.ucsTable, KvDbUCSTableRecord::createInstance().get(), u"F");
  const KvDbObjectId top = add(ids.ucsTable, KvDbUCSTableRecord::createInstance().get(), u"T");
  const KvDbObjectId iso = addRecord(ids.dimStyleTable);
  const KvDbObjectId ansi = addRecord(ids.dimStyleTable);
  const KvDbObjectId none;

  using Set = std::function<void(KvDbDatabase&, KvDbObjectId)>;
  using Get = std::function<KvDbObjectId(const KvDbDatabase&)>;
#define ID_SETTER(NAME)       \
#NAME, [](KvDbDatabase & d, \
            KvDbObjectId      \
                v) { d.assign##NAME(v); }, [](const KvDbDatabase& d) { return d.fetch##NAME(); }
  const struct {
    const char* name;
    Set set;
    Get get;
    KvDbObjectId before, after;
    int code;
  } cases[] = {
      {ID_SETTER(CLAYER), walls, doors, 31},
      {ID_SETTER(CELTYPE), dashed, hidden, 32},
      {ID_SETTER(DIMSTYLE), iso, ansi, 40},
      {ID_SETTER(UCSNAME), front, none, 88},
      {ID_SETTER(PUCSNAME), none, top, 89},
      {ID_SETTER(CMLSTYLE), storeNew(mlines, u"Standard"), storeNew(mlines, u"Double"), 95},
      {ID_SETTER(CEPSNID), storeNew(plotStyles, u"Normal"), none, 111},
      {ID_SETTER(PUCSBASE), top, front, 121},
      {ID_SETTER(UCSBASE), none, front, 129},
      {ID_SETTER(CTABLESTYLE), storeNew(tableStyles, u"Standard"), storeNew(tableStyles, u"B"),
       137},
  };
#undef ID_SETTER
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(*database, c.before);
    notes.clear();
    database->startUndoStep();
    const size_t earlier = databaseRecords().size();
    c.set(*database, c.after);
    EXPECT_EQ(c.get(*database), c.after);
    EXPECT_EQ(notes, fullChange(c.name));
    const auto records = databaseRecords();
    ASSERT_EQ(records.size(), earlier + 1);
    EXPECT_EQ(integer(records.back()[0]), c.code);
    database->undo();
    EXPECT_EQ(c.get(*database), c.before);
  }
}

}  // namespace kvdbheadersetterundotest
