// The MText tests' drawing: the entities test drawing with a text style table holding
// "Standard" (the first style and TEXTSTYLE) and "Notes", and the application "ACAD" that
// round-trip data is filed under.
#ifndef KV_DB_MTEXT_TEST_SUPPORT_H
#define KV_DB_MTEXT_TEST_SUPPORT_H

#include "KvDbEntitiesTestSupport.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvXDataStore.h"

// Extended-data applications by the records of the regapp table.
class KvDbMTextTestApps : public KvXDataApplications {
 public:
  explicit KvDbMTextTestApps(KvDbObjectId table) : table_(table) {}
  uint32_t keyOf(const KvString& name) const override {
    for (size_t i = 0; i < records_.size(); ++i)
      if (nameOf(uint32_t(i + 1)).compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    const KvDbObjectId record =
        KvDbSymbolTable::cast(table_.openOrThrow().get())->fetchRecordId(name);
    if (record.isNull()) return 0;
    records_.push_back(record);
    return uint32_t(records_.size());
  }
  KvString nameOf(uint32_t key) const override {
    if (key < 1 || key > records_.size()) return KvString();
    return KvDbSymbolTableRecord::cast(records_[key - 1].openOrThrow().get())->fetchName();
  }
  uint32_t registerApplication(const KvString& name) override { return keyOf(name); }
  KvDbObjectId recordOf(uint32_t key) const override {
    return key >= 1 && key <= records_.size() ? records_[key - 1] : KvDbObjectId();
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i] == record) return uint32_t(i + 1);
    return 0;
  }
  KvDbHandle layerHandleOf(const KvString&) const override { return KvDbHandle(); }
  KvString layerNameOf(KvDbHandle) const override { return KvString(); }

 private:
  KvDbObjectId table_;
  mutable std::vector<KvDbObjectId> records_;
};

struct KvDbMTextTestStyles {
  KvDbObjectId table, standard, notes, apps;
  // Held so that the registry is withdrawn before the database goes.
  KvSmartPtr<KvDbDatabase> database;
  std::unique_ptr<KvDbMTextTestApps> applications;

  explicit KvDbMTextTestStyles(KvDbDatabase* db) {
    table = db->addObject(KvDbTextStyleTable::createInstance().get());
    db->databaseImpl()->header_.ids.textStyleTable = table;
    standard = add(u"Standard");
    notes = add(u"Notes");
    db->databaseImpl()->header_.vars.TEXTSTYLE = standard;
    apps = db->addObject(KvDbRegAppTable::createInstance().get());
    db->databaseImpl()->header_.ids.regAppTable = apps;
    addApp(u"ACAD");
    applications = std::make_unique<KvDbMTextTestApps>(apps);
    database = db;
    db->databaseImpl()->xDataApplications_ = applications.get();
  }
  ~KvDbMTextTestStyles() { database->databaseImpl()->xDataApplications_ = nullptr; }
  KvDbMTextTestStyles(const KvDbMTextTestStyles&) = delete;
  KvDbMTextTestStyles& operator=(const KvDbMTextTestStyles&) = delete;
  void addApp(const KvChar* name) const {
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(name));
    KvDbSymbolTable::cast(apps.openOrThrow(KvDb::openForWriting).get())->addRecord(app.get());
  }
  KvDbObjectId add(const KvChar* name) const {
    const KvSmartPtr<KvDbTextStyleTableRecord> r = KvDbTextStyleTableRecord::createInstance();
    r->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
};

class KvDbMTextTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    styles = std::make_unique<KvDbMTextTestStyles>(database.get());
  }
  void TearDown() override {
    styles.reset();
    KvDbEntitiesTest::TearDown();
  }
  // A drawing to load into: the test drawing with the same text styles.
  struct Target {
    KvSmartPtr<KvDbDatabase> database;
    std::unique_ptr<KvDbTestDrawing> drawing;
    std::unique_ptr<KvDbMTextTestStyles> styles;
  };
  Target newTarget() {
    Target t;
    t.database = newDatabase();
    t.drawing = std::make_unique<KvDbTestDrawing>(t.database.get());
    t.styles = std::make_unique<KvDbMTextTestStyles>(t.database.get());
    return t;
  }
  static KvSmartPtr<KvDbMText> mtextAt(KvDbObjectId id, bool write = false) {
    return KvDbMText::cast(
        id.openOrThrow(write ? KvDb::openForWriting : KvDb::openForReading).get());
  }

  std::unique_ptr<KvDbMTextTestStyles> styles;
};

#endif  // KV_DB_MTEXT_TEST_SUPPORT_H
