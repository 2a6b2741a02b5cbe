// A new drawing made and audited through the real modules: the default contents must pass the
// whole audit untouched, and the module's entries must reach the database.
#include <gtest/gtest.h>

#include <vector>

#include "KvAuditInfo.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbnewdrawingaudittest {

namespace {

class CollectingAuditInfo : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString&) override {
    errors.push_back(name + u" " + value + u" " + validation);
  }
  void printInfo(const KvString& text) override { info.push_back(text); }
  std::vector<KvString> errors;
  std::vector<KvString> info;
};

class NewDrawingAudit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kvdbStartEntitiesTestRuntime(&services, {kvdbObjectsModuleName}));
  }
  void TearDown() override { kvdbStopEntitiesTestRuntime(); }
  static KvSmartPtr<KvDbDatabase> newDrawing(int32_t measurement) {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->createDefaultObjects(measurement);
    return db;
  }
  KvFakeSystemServices services;
};

TEST_F(NewDrawingAudit, DefaultContentsPassTheWholeAuditUntouched) {
  // Everything the default contents hold passes, the standard multiline style and CMLSTYLE
  // naming it included.
  for (const int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    const KvSmartPtr<KvDbDatabase> db = newDrawing(measurement);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      CollectingAuditInfo info;
      info.setFixErrors(true);
      db->runAudit(&info);
      EXPECT_EQ(info.errors, std::vector<KvString>());
      EXPECT_EQ(info.numErrors(), 0);
      EXPECT_EQ(info.numFixes(), 0);
      // Every table, record, dictionary and space block of the new drawing was visited.
      EXPECT_GE(info.numAudited(), 26);
      // The opening and closing lines only: the sun check of the "*Active" viewport, whose
      // class is known now, has nothing to say of a record without a sun.
      ASSERT_EQ(info.info.size(), 2u);
      EXPECT_EQ(info.info.back(), KvString(u"Total errors found during audit 0, fixed 0"));
    }
  }
}

TEST_F(NewDrawingAudit, AuditDatabaseRefusesNullArguments) {
  const KvSmartPtr<KvDbEntitiesModule> module = kvdbLoadEntitiesModule();
  const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
  KvDbAuditInfo info;
  EXPECT_EQ(errorRaisedBy([&] { module->auditDatabase(db.get(), nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { module->auditDatabase(nullptr, &info); }), eNullObjectPointer);
}

}  // namespace

}  // namespace kvdbnewdrawingaudittest
