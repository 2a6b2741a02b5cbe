#include <functional>
#include <string>
#include <vector>

#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDimVarSet.h"
#include "KvDbTestObjects.h"
#include "KvDbUndoFiler.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvdbheaderrawstorestest {

namespace {

using RawStores = KvDbObjectModel;

// Hears every header-variable notification, general and per variable.
class HeaderListener : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  explicit HeaderListener(Log& log) : log_(log) {}
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    log_.push_back(std::string("will change ") + name.toAnsi());
  }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    log_.push_back(std::string("changed ") + name.toAnsi());
  }
  void objectChanged(const KvDbDatabase*, const KvDbObject*) override {
    log_.push_back("object changed");
  }
  void objectAboutToChange(const KvDbDatabase*, const KvDbObject*) override {
    log_.push_back("object first change");
  }
#define KV_DB_HEADER_VAR(name)                          \
  void willChange##name(const KvDbDatabase*) override { \
    log_.push_back(std::string("will ") + #name);       \
  }                                                     \
  void changed##name(const KvDbDatabase*) override {    \
    log_.push_back(std::string("changed ") + #name);    \
  }
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"

 private:
  Log& log_;
};

// Exact comparison: a raw store keeps the value bit for bit.
bool same(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

struct StoreRow {
  const char* name;
  std::function<void(KvDbDatabaseImpl&)> store;
  // Whether the field holds what store put there.
  std::function<bool(const KvDbHeaderVariables&)> holds;
};

// Values no setter would take (a zero axis, limits beyond any drawing, texts of any length) and
// that differ from one another and from the defaults, so a store into the wrong field shows.
std::vector<StoreRow> storeRows() {
  const KvGePoint2d limMin(-1e300, 7.25);
  const KvGePoint2d limMax(-3.5, -4.5);
  const KvGePoint3d ucsOrg(1.5, 2.5, 3.5);
  const KvGeVector3d ucsX(0, 0, 0);
  const KvGeVector3d ucsY(5, 6, 7);
  const KvGePoint3d pucsOrg(-1.5, -2.5, -3.5);
  const KvGeVector3d pucsX(0, 0, 2);
  const KvGeVector3d pucsY(8, -9, 1e200);
  const KvString post(u"<>\u00B5m with a suffix longer than any file field");
  const KvString apost(u"[]\"");
  return {
      {"LIMMIN", [=](auto& db) { db.storeLIMMIN(limMin); },
       [=](auto& h) { return h.vars.LIMMIN == limMin; }},
      {"LIMMAX", [=](auto& db) { db.storeLIMMAX(limMax); },
       [=](auto& h) { return h.vars.LIMMAX == limMax; }},
      {"UCSORG", [=](auto& db) { db.storeUCSORG(ucsOrg); },
       [=](auto& h) { return h.vars.UCSORG == ucsOrg; }},
      {"UCSXDIR", [=](auto& db) { db.storeUCSXDIR(ucsX); },
       [=](auto& h) { return same(h.vars.UCSXDIR, ucsX); }},
      {"UCSYDIR", [=](auto& db) { db.storeUCSYDIR(ucsY); },
       [=](auto& h) { return same(h.vars.UCSYDIR, ucsY); }},
      {"PUCSORG", [=](auto& db) { db.storePUCSORG(pucsOrg); },
       [=](auto& h) { return h.vars.PUCSORG == pucsOrg; }},
      {"PUCSXDIR", [=](auto& db) { db.storePUCSXDIR(pucsX); },
       [=](auto& h) { return same(h.vars.PUCSXDIR, pucsX); }},
      {"PUCSYDIR", [=](auto& db) { db.storePUCSYDIR(pucsY); },
       [=](auto& h) { return same(h.vars.PUCSYDIR, pucsY); }},
      {"DIMPOST", [=](auto& db) { db.header_.dim.storeDIMPOST(post); },
       [=](auto& h) { return h.dim.dimpost == post; }},
      {"DIMAPOST", [=](auto& db) { db.header_.dim.storeDIMAPOST(apost); },
       [=](auto& h) { return h.dim.dimapost == apost; }},
  };
}

}  // namespace

TEST_F(RawStores, EachStoreFillsItsOwnFieldSilentlyAndWithoutUndo) {
  Log heard;
  HeaderListener listener(heard);
  database->addReactor(&listener);
  database->startUndoStep();
  KvDbDatabaseImpl* db = database->databaseImpl();
  ASSERT_NE(db->undoFiler_.get(), nullptr);
  const size_t undoRecords = db->undoFiler_->recordCount();
  const uint32_t state = stateOf(database.get());

  const std::vector<StoreRow> rows = storeRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_FALSE(rows[i].holds(db->header_)) << rows[i].name << " holds the value already";
    rows[i].store(*db);
    // The rows stored so far hold their values, the later ones still their defaults.
    for (size_t j = 0; j < rows.size(); ++j)
      EXPECT_EQ(rows[j].holds(db->header_), j <= i) << rows[i].name << " / " << rows[j].name;
  }

  EXPECT_TRUE(heard.empty()) << heard.front();
  EXPECT_EQ(db->undoFiler_->recordCount(), undoRecords);
  EXPECT_EQ(stateOf(database.get()), state);
  database->removeReactor(&listener);
}

TEST_F(RawStores, AStoredValueIsReplacedByTheNextOne) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  db->storeUCSORG(KvGePoint3d(1, 2, 3));
  db->storeUCSORG(KvGePoint3d(0, 0, 0));
  EXPECT_EQ(db->header_.vars.UCSORG, KvGePoint3d(0, 0, 0));
  db->header_.dim.storeDIMPOST(KvString(u"x"));
  db->header_.dim.storeDIMPOST(KvString());
  EXPECT_TRUE(db->header_.dim.dimpost.isEmpty());
}

TEST(DimVarSetRawStores, StoreIntoAStandaloneSetOnly) {
  KvDbDimVarSet set;
  set.storeDIMAPOST(KvString(u"alt"));
  EXPECT_EQ(set.dimapost, KvString(u"alt"));
  EXPECT_TRUE(set.dimpost.isEmpty());
  EXPECT_TRUE(kvdbDefaultDimVarSet().dimapost.isEmpty());
}

}  // namespace kvdbheaderrawstorestest
