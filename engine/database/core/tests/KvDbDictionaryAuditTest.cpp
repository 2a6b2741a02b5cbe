#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbLoadedCore.h"
#include "KvTestHostAppServices.h"

namespace kvdbdictionaryaudittest {

namespace {

// Keeps every report line as "value|validation|default".
class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" +
                    defaultValue.toAnsi());
  }
  std::vector<std::string> lines;
};

// A dictionary filled the way a file reader fills one: entries appended as they come, without
// the checks of store, so it can hold what a damaged file gives.
class Scene {
 public:
  Scene(KvDbDatabase* database, bool hard) : database_(database) {
    KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    d->setHardOwnership(hard);
    dictionary = database->addObject(d.get());
  }

  KvDbObjectId live(const std::string& name, KvDbObjectId owner = KvDbObjectId()) {
    KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
    return ids[name] = database_->addObject(o.get(), owner.isNull() ? dictionary : owner);
  }
  // Erased but kept: the database records undo, so the erase is not permanent.
  KvDbObjectId erased(const std::string& name) {
    const KvDbObjectId id = live(name);
    EXPECT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    EXPECT_TRUE(id.objectErased());
    return id;
  }
  // A handle the file names but whose object never arrived.
  KvDbObjectId missing(const std::string& name, uint64_t handle) {
    return ids[name] = database_->getObjectIdByHandle(KvDbHandle(handle), true);
  }
  void put(const KvString& key, KvDbObjectId id) {
    KvDbDatabaseImpl* db = database_->databaseImpl();
    db->isLoadingFlag_ = true;
    {
      KvDbDictionaryPtr d =
          KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get());
      KvDbDictionaryImpl::of(d.get())->appendEntry(key, id);
    }
    db->isLoadingFlag_ = false;
  }
  void setCloningMode(int32_t mode) {
    KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
        ->setDuplicateRecordCloning(mode);
  }
  // "{name}" becomes the hexadecimal handle of that object.
  std::string expand(std::string text) const {
    for (const auto& [name, id] : ids) {
      const std::string token = "{" + name + "}";
      const std::string hex = id.handle().toHexText().toAnsi();
      for (size_t at = text.find(token); at != std::string::npos; at = text.find(token))
        text.replace(at, token.size(), hex);
    }
    return text;
  }

  KvDbObjectId dictionary;
  std::map<std::string, KvDbObjectId> ids;

 private:
  KvDbDatabase* database_;
};

// What an audit left: the live keys in entry order and the cloning mode.
struct Outcome {
  std::vector<std::string> reports;
  std::vector<std::string> keys;
  int32_t cloningMode = 0;
  int32_t found = 0;
  int32_t fixed = 0;
};

std::vector<std::string> liveKeys(const KvDbDictionaryImpl* d) {
  std::vector<std::string> keys;
  for (const KvDbDictionaryImpl::Entry& e : d->entries_)
    if (!e.isHole()) keys.push_back(std::string(e.key.toAnsi()));
  return keys;
}

class DictionaryAudit : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    database->startUndoStep();
  }

  Outcome audit(const Scene& scene, bool fix) {
    RecordingAudit info;
    info.setFixErrors(fix);
    Outcome out;
    {
      KvDbDictionaryPtr d = KvDbDictionary::cast(
          scene.dictionary.openOrThrow(fix ? KvDb::openForWriting : KvDb::openForReading).get());
      d->auditObject(info);
      const KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(d.get());
      out.keys = liveKeys(impl);
      out.cloningMode = impl->cloningMode_;
      EXPECT_EQ(impl->index_.size(), out.keys.size());
    }
    out.reports = info.lines;
    out.found = info.numErrors();
    out.fixed = info.numFixes();
    return out;
  }

  KvTestHostAppServices host;
};

struct AuditCase {
  const char* name;
  bool hard;
  // Builds the dictionary and returns its keys in entry order.
  std::function<std::vector<std::string>(Scene&)> build;
  std::vector<std::string> reportsWithoutFix;
  std::vector<std::string> reportsWithFix;
  std::vector<std::string> keysAfterFix;
};

const std::vector<std::string> kNone;

std::vector<AuditCase> auditCases() {
  return {
      {"a sound soft dictionary",
       false,
       [](Scene& s) {
         s.put(u"Door", s.live("a"));
         s.put(u"Window", s.live("b"));
         return std::vector<std::string>{"Door", "Window"};
       },
       kNone,
       kNone,
       {"Door", "Window"}},
      {"a sound hard dictionary",
       true,
       [](Scene& s) {
         s.put(u"Door", s.live("a"));
         return std::vector<std::string>{"Door"};
       },
       kNone,
       kNone,
       {"Door"}},
      {"an entry owned by another object is not the dictionary's to judge",
       false,
       [](Scene& s) {
         const KvDbObjectId other = s.live("other");
         s.put(u"Borrowed", s.live("a", other));
         return std::vector<std::string>{"Borrowed"};
       },
       kNone,
       kNone,
       {"Borrowed"}},
      {"a cloning mode above the range",
       false,
       [](Scene& s) {
         s.setCloningMode(6);
         s.put(u"Door", s.live("a"));
         return std::vector<std::string>{"Door"};
       },
       {"Duplicate record cloning (merge) flag (6)|Not 0..5|Set to 1"},
       {"Duplicate record cloning (merge) flag (6)|Not 0..5|Set to 1"},
       {"Door"}},
      {"a cloning mode below the range",
       true,
       [](Scene& s) {
         s.setCloningMode(-1);
         return std::vector<std::string>{};
       },
       {"Duplicate record cloning (merge) flag (-1)|Not 0..5|Set to 1"},
       {"Duplicate record cloning (merge) flag (-1)|Not 0..5|Set to 1"},
       {}},
      // The later entry in entry order goes, though its key sorts first.
      {"one object under two keys",
       false,
       [](Scene& s) {
         const KvDbObjectId a = s.live("a");
         s.put(u"Zeta", a);
         s.put(u"Keep", s.live("b"));
         s.put(u"Alpha", a);
         return std::vector<std::string>{"Zeta", "Keep", "Alpha"};
       },
       {"Multiple entries of reference ({a})|Invalid|Removed"},
       {"Multiple entries of reference ({a})|Invalid|Removed"},
       {"Zeta", "Keep"}},
      {"one object under three keys of a hard dictionary",
       true,
       [](Scene& s) {
         const KvDbObjectId a = s.live("a");
         s.put(u"One", a);
         s.put(u"Two", a);
         s.put(u"Three", a);
         return std::vector<std::string>{"One", "Two", "Three"};
       },
       {"Multiple entries of reference ({a})|Invalid|Removed",
        "Multiple entries of reference ({a})|Invalid|Removed"},
       {"Multiple entries of reference ({a})|Invalid|Removed",
        "Multiple entries of reference ({a})|Invalid|Removed"},
       {"One"}},
      {"an entry whose object is erased",
       false,
       [](Scene& s) {
         s.put(u"Gone", s.erased("e"));
         s.put(u"Door", s.live("a"));
         return std::vector<std::string>{"Gone", "Door"};
       },
       {"Entry object AcDbObject({e})|Invalid|Removed"},
       {"Entry object AcDbObject({e})|Invalid|Removed"},
       {"Door"}},
      // Unopenable entries are reported in key order.
      {"entries whose objects are missing or erased, in a hard dictionary",
       true,
       [](Scene& s) {
         s.put(u"B-erased", s.erased("e"));
         s.put(u"A-missing", s.missing("m", 0x7F0));
         s.put(u"C-null", KvDbObjectId());
         return std::vector<std::string>{"B-erased", "A-missing", "C-null"};
       },
       {"Entry object ({m})|Invalid|Removed", "Entry object AcDbObject({e})|Invalid|Removed",
        "Entry object (0)|Invalid|Removed"},
       {"Entry object ({m})|Invalid|Removed", "Entry object AcDbObject({e})|Invalid|Removed",
        "Entry object (0)|Invalid|Removed"},
       {}},
      // Fixing removes the second entry first, so only the first is left to report.
      {"an erased object under two keys",
       false,
       [](Scene& s) {
         const KvDbObjectId e = s.erased("e");
         s.put(u"One", e);
         s.put(u"Two", e);
         return std::vector<std::string>{"One", "Two"};
       },
       {"Multiple entries of reference ({e})|Invalid|Removed",
        "Entry object AcDbObject({e})|Invalid|Removed",
        "Entry object AcDbObject({e})|Invalid|Removed"},
       {"Multiple entries of reference ({e})|Invalid|Removed",
        "Entry object AcDbObject({e})|Invalid|Removed"},
       {}},
  };
}

std::vector<std::string> expanded(const Scene& s, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    out.push_back(s.expand(line));
  return out;
}

bool anyMarked(const Scene& s) {
  for (const auto& [name, id] : s.ids)
    if (id.stub()->hasFlag(KvDbStubFlags::kTemporaryMark)) return true;
  return false;
}

}  // namespace

TEST_F(DictionaryAudit, ReportsAndWithFixingRepairsEachKindOfFault) {
  for (const AuditCase& c : auditCases()) {
    SCOPED_TRACE(c.name);
    {
      Scene s(database.get(), c.hard);
      const std::vector<std::string> built = c.build(s);
      const Outcome checked = audit(s, false);
      EXPECT_EQ(checked.reports, expanded(s, c.reportsWithoutFix));
      EXPECT_EQ(checked.found, int32_t(c.reportsWithoutFix.size()));
      EXPECT_EQ(checked.fixed, 0);
      // Without fixing nothing changes.
      EXPECT_EQ(checked.keys, built);
      EXPECT_FALSE(anyMarked(s));
      // A second look finds the same: the marks of the first are gone.
      EXPECT_EQ(audit(s, false).reports, checked.reports);
    }
    {
      Scene s(database.get(), c.hard);
      c.build(s);
      const Outcome repaired = audit(s, true);
      EXPECT_EQ(repaired.reports, expanded(s, c.reportsWithFix));
      EXPECT_EQ(repaired.found, int32_t(c.reportsWithFix.size()));
      EXPECT_EQ(repaired.fixed, repaired.found);
      EXPECT_EQ(repaired.keys, c.keysAfterFix);
      EXPECT_GE(repaired.cloningMode, 0);
      EXPECT_LE(repaired.cloningMode, 5);
      EXPECT_FALSE(anyMarked(s));
      // What fixing leaves passes the audit.
      const Outcome again = audit(s, true);
      EXPECT_TRUE(again.reports.empty()) << again.reports.front();
      EXPECT_EQ(again.keys, c.keysAfterFix);
    }
  }
}

TEST_F(DictionaryAudit, FixingSetsAnInvalidCloningModeToOne) {
  Scene s(database.get(), false);
  s.setCloningMode(9);
  EXPECT_EQ(audit(s, false).cloningMode, 9);
  EXPECT_EQ(audit(s, true).cloningMode, 1);
}

TEST_F(DictionaryAudit, AFixingAuditMarksTheDictionaryModifiedOnlyWhenItFindsSomething) {
  Scene s(database.get(), false);
  s.put(u"Door", s.live("a"));
  const auto modifiedAfterAudit = [&] {
    RecordingAudit info;
    info.setFixErrors(true);
    KvDbDictionaryPtr d =
        KvDbDictionary::cast(s.dictionary.openOrThrow(KvDb::openForWriting).get());
    d->auditObject(info);
    return KvDbObjectImpl::of(d.get())->hasState(KvDbObjectState::kModified);
  };
  EXPECT_FALSE(modifiedAfterAudit());
  s.put(u"Lost", s.missing("m", 0x7F1));
  EXPECT_TRUE(modifiedAfterAudit());
}

TEST_F(DictionaryAudit, ErrorsFoundBeforeAreKeptAndAddedTo) {
  Scene s(database.get(), false);
  s.put(u"Lost", s.missing("m", 0x7F2));
  RecordingAudit info;
  info.addErrorsFound(3);
  info.addErrorsNotCounted(1);
  KvDbDictionaryPtr d = KvDbDictionary::cast(s.dictionary.openOrThrow(KvDb::openForReading).get());
  d->auditObject(info);
  EXPECT_EQ(info.numErrors(), 3);
  EXPECT_EQ(info.numFixes(), 0);
}

TEST_F(DictionaryAudit, WithoutAHostTheCountsStillHold) {
  database->databaseImpl()->hostServices_ = nullptr;
  Scene s(database.get(), true);
  const KvDbObjectId a = s.live("a");
  s.put(u"One", a);
  s.put(u"Two", a);
  const Outcome out = audit(s, true);
  EXPECT_EQ(out.reports, std::vector<std::string>{"||"});
  EXPECT_EQ(out.found, 1);
  EXPECT_EQ(out.fixed, 1);
  EXPECT_EQ(out.keys, std::vector<std::string>{"One"});
}

TEST_F(DictionaryAudit, ManyEntriesOfOneObjectLeaveOnlyTheFirst) {
  constexpr int kEntries = 3000;
  Scene s(database.get(), false);
  const KvDbObjectId a = s.live("a");
  database->databaseImpl()->isLoadingFlag_ = true;
  {
    KvDbDictionaryPtr d =
        KvDbDictionary::cast(s.dictionary.openOrThrow(KvDb::openForWriting).get());
    for (int i = 0; i < kEntries; ++i) {
      KvString key;
      key.setFormatted(u"K%05d", kEntries - i);
      KvDbDictionaryImpl::of(d.get())->appendEntry(key, a);
    }
  }
  database->databaseImpl()->isLoadingFlag_ = false;
  const Outcome out = audit(s, true);
  EXPECT_EQ(out.found, kEntries - 1);
  EXPECT_EQ(out.fixed, kEntries - 1);
  KvString first;
  first.setFormatted(u"K%05d", kEntries);
  EXPECT_EQ(out.keys, std::vector<std::string>{std::string(first.toAnsi())});
}

TEST_F(DictionaryAudit, ADictionaryWithDefaultIsAuditedAsADictionary) {
  KvSmartPtr<KvDbDictionaryWithDefault> made = KvDbDictionaryWithDefault::cast(
      KvDbDictionaryWithDefault::staticClass()->newInstance().get());
  ASSERT_TRUE(made);
  const KvDbObjectId dictionary = database->addObject(made.get());
  const KvDbObjectId lost = database->getObjectIdByHandle(KvDbHandle(0x7F3), true);
  made->setDefaultId(lost);
  // Filled as a reader fills it: closing while loading keeps what it holds.
  database->databaseImpl()->isLoadingFlag_ = true;
  KvDbDictionaryImpl::of(made.get())->appendEntry(KvString(u"Default"), lost);
  made = nullptr;
  database->databaseImpl()->isLoadingFlag_ = false;

  RecordingAudit info;
  info.setFixErrors(true);
  KvDbDictionaryPtr d = KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get());
  d->auditObject(info);
  EXPECT_EQ(info.lines, std::vector<std::string>{"Entry object (7F3)|Invalid|Removed"});
  EXPECT_EQ(d->entryCount(), 0);
  // The default is a plain reference that the dictionary's audit leaves alone.
  EXPECT_EQ(KvDbDictionaryWithDefault::cast(d.get())->defaultId(), lost);
}

TEST_F(DictionaryAudit, AFixingAuditNeedsWriteAccessAndAPlainOneOnlyReading) {
  Scene s(database.get(), false);
  s.setCloningMode(8);
  RecordingAudit info;
  info.setFixErrors(true);
  KvDbDictionaryPtr d = KvDbDictionary::cast(s.dictionary.openOrThrow(KvDb::openForReading).get());
  EXPECT_EQ(errorRaisedBy([&] { d->auditObject(info); }), eNotOpenForWrite);
  EXPECT_TRUE(info.lines.empty());
  EXPECT_EQ(info.numErrors(), 0);
  EXPECT_EQ(d->duplicateRecordCloning(), 8);
}

}  // namespace kvdbdictionaryaudittest
