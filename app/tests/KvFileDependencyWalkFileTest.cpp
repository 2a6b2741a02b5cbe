// Walking a drawing's file dependencies into its referenced drawings: the referenced drawing is
// read from where the host finds it, the entries it names that the host lacks are taken over
// with their index above 65536, a reference back to the host ends the walk instead of looping,
// and a referenced file that is no drawing is named on the warning channel and walked alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvFileDependencyManager.h"
#include "KvMemoryStream.h"
#include "KvRxEvent.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvTestStreams.h"
#include "KvqServices.h"

namespace kvfiledependencywalkfiletest {

namespace {

std::string save(KvDbDatabase* db, KvDb::DwgVersion version = KvDb::kDwgAC1032) {
  KvSmartPtr<KvMemoryStream> s(new KvRxObjectImpl<KvMemoryStreamImpl<KvMemoryStream>>(), kvAdopt);
  db->saveToStream(s.get(), kFileTypeDwg, version, false, 16);
  return kvTestContentsOf(s.get());
}

void writeFile(const std::string& path, const std::string& bytes) {
  writeWholeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

KvFileDependencyManager& listOf(KvDbDatabase* db) {
  return KvDbDatabaseImpl::of(db)->fileDependencies_;
}

struct Walked {
  std::string feature;
  std::string file;
  bool takenOver;
  bool operator==(const Walked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Walked& w) {
  return out << w.feature << " " << w.file << (w.takenOver ? " (taken over)" : "");
}

// The drawings whose partial load began.
class PartialOpenReactor : public KvRxEventReactor {
 public:
  void onPartialOpenStarting(KvDbDatabase* database) override {
    opened.push_back(utf8Of(database->fileName()));
  }
  std::vector<std::string> opened;
};

class FileDependencyWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    services = std::make_unique<KvqServices>();
    services->initializeKit();
  }
  void TearDown() override {
    services.reset();
    kvrxSetStaticModuleTable(nullptr);
  }

  // The walk's entries of the features that the test's drawings name themselves (a new drawing
  // also lists its standard fonts, the same in every drawing here).
  static std::vector<Walked> walk(KvFileDependencyManager& list, const KvString& filter,
                                  bool intoReferences) {
    std::vector<Walked> walked;
    list.beginWalk(filter, false, false, intoReferences);
    // Every entry comes once: the bound only stops a walk that would not end.
    for (int n = 0; n < 100; ++n) {
      const int32_t index = list.nextInWalk();
      if (index == 0) return walked;
      KvFileDependencyInfo entry;
      EXPECT_EQ(list.dependencyAt(index, entry, true), eOk);
      EXPECT_EQ(entry.index, index);
      if (entry.feature == KvString(u"Acad:Text")) continue;
      walked.push_back({utf8Of(entry.feature), utf8Of(entry.fullFileName),
                        index > KvFileDependencyManager::kTakenOverIndexBase});
    }
    ADD_FAILURE() << "the walk did not end";
    return walked;
  }

  bool warned(const std::string& part) const {
    for (const std::string& w : services->warnings())
      if (w.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<KvqServices> services;
};

}  // namespace

TEST_F(FileDependencyWalk, WalksIntoReferencedDrawingsOnceAndTakesTheirEntriesOver) {
  KvTempFolder folder;
  {
    // plan.dwg names an image and refers back to the host.
    const KvSmartPtr<KvDbDatabase> plan = services->newDatabase(true, 0);
    listOf(plan.get()).addDependency(KvString(u"Acad:Image"), KvString(u"wall.png"), true, false);
    listOf(plan.get()).addDependency(KvString(u"Acad:XRef"), KvString(u"host.dwg"), true, false);
    writeFile(folder.path("plan.dwg"), save(plan.get()));
  }
  writeFile(folder.path("broken.dwg"), "no drawing at all");
  const KvSmartPtr<KvDbDatabase> host = services->newDatabase(true, 0);
  KvFileDependencyManager& list = listOf(host.get());
  list.addDependency(KvString(u"Acad:Image"), KvString(u"logo.png"), true, false);
  list.addDependency(KvString(u"Acad:XRef"), KvString(u"plan.dwg"), true, false);
  list.addDependency(KvString(u"Acad:XRef"), KvString(u"broken.dwg"), true, false);
  writeFile(folder.path("host.dwg"), save(host.get()));
  host->setFileName(folder.name("host.dwg"));
  const int32_t own = list.dependencyCount();

  // Without going into references only the host's own entries come, in key order.
  const std::vector<Walked> ownEntries = {{"Acad:Image", "logo.png", false},
                                          {"Acad:XRef", "broken.dwg", false},
                                          {"Acad:XRef", "plan.dwg", false}};
  EXPECT_EQ(walk(list, KvString(), false), ownEntries);
  EXPECT_FALSE(warned("broken.dwg"));

  // Into references: plan.dwg's entries follow its own; its reference back to the host is taken
  // over but not walked again, and broken.dwg is walked alone with a warning. plan.dwg is read
  // only partially: its list, not its objects.
  const KvSmartPtr<PartialOpenReactor> partial(new KvRxObjectImpl<PartialOpenReactor>(), kvAdopt);
  kvrxEventService()->addReactor(partial.get());
  const std::vector<Walked> into = {{"Acad:Image", "logo.png", false},
                                    {"Acad:XRef", "broken.dwg", false},
                                    {"Acad:XRef", "plan.dwg", false},
                                    {"Acad:Image", "wall.png", true},
                                    {"Acad:XRef", "host.dwg", true}};
  EXPECT_EQ(walk(list, KvString(), true), into);
  kvrxEventService()->removeReactor(partial.get());
  EXPECT_EQ(partial->opened, (std::vector<std::string>{folder.path("plan.dwg")}));
  EXPECT_TRUE(warned("broken.dwg"));
  EXPECT_EQ(list.dependencyCount(), own + 2);

  // A taken-over entry answers under both forms of its index.
  KvFileDependencyInfo wall;
  ASSERT_EQ(list.dependencyFor(KvString(u"Acad:Image"), KvString(u"wall.png"), wall, true), eOk);
  ASSERT_GT(wall.index, KvFileDependencyManager::kTakenOverIndexBase);
  KvFileDependencyInfo again;
  ASSERT_EQ(list.dependencyAt(wall.index - KvFileDependencyManager::kTakenOverIndexBase, again,
                              true),
            eOk);
  EXPECT_EQ(utf8Of(again.fullFileName), "wall.png");

  // Entries walked in are left out of a walk that does not go into references, and go with
  // dropWalkedDependencies.
  EXPECT_EQ(walk(list, KvString(), false), ownEntries);
  EXPECT_EQ(walk(list, KvString(u"Acad:Image"), true),
            (std::vector<Walked>{{"Acad:Image", "logo.png", false},
                                 {"Acad:Image", "wall.png", true}}));
  list.dropWalkedDependencies();
  EXPECT_EQ(list.dependencyCount(), own);
  EXPECT_EQ(walk(list, KvString(), false), ownEntries);
}

// A 2000 drawing keeps no list in its file: what it depends on is known only from its objects,
// so the walk reads it whole (a partial read would find nothing) and takes over the font its
// text style names.
TEST_F(FileDependencyWalk, DrawingsWithoutAStoredListAreReadWhole) {
  KvTempFolder folder;
  {
    const KvSmartPtr<KvDbDatabase> old = services->newDatabase(true, 0);
    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    style->putName(KvString(u"Notes"));
    KvDbSymbolTable::cast(old->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(style.get());
    style->putFileName(KvString(u"romans.shx"));
    writeFile(folder.path("old.dwg"), save(old.get(), KvDb::kDwgAC1015));
  }
  const KvSmartPtr<KvDbDatabase> host = services->newDatabase(true, 0);
  KvFileDependencyManager& list = listOf(host.get());
  list.addDependency(KvString(u"Acad:XRef"), KvString(u"old.dwg"), true, false);
  host->setFileName(folder.name("host.dwg"));
  const KvSmartPtr<PartialOpenReactor> partial(new KvRxObjectImpl<PartialOpenReactor>(), kvAdopt);
  kvrxEventService()->addReactor(partial.get());
  list.beginWalk(KvString(), false, false, true);
  std::vector<std::string> fonts;
  // The bound only stops a walk that would not end.
  for (int n = 0; n < 100; ++n) {
    const int32_t index = list.nextInWalk();
    if (index == 0) break;
    KvFileDependencyInfo entry;
    ASSERT_EQ(list.dependencyAt(index, entry, true), eOk);
    if (index > KvFileDependencyManager::kTakenOverIndexBase &&
        entry.feature == KvString(u"Acad:Text"))
      fonts.push_back(utf8Of(entry.fullFileName));
  }
  kvrxEventService()->removeReactor(partial.get());
  EXPECT_TRUE(partial->opened.empty());
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "romans.shx"), fonts.end());
}

// Refreshing a reference reads the GUIDs from the header of the drawing it names, for drawings
// of Release 14 to 2018; an older drawing is not opened, and one that cannot be read keeps what
// the list held.
TEST_F(FileDependencyWalk, RefreshingAReferenceTakesTheGuidsOfItsDrawing) {
  KvTempFolder folder;
  const KvString fingerprint(u"{0A1B2C3D-0000-4000-8000-00000000F00D}");
  const KvString version(u"{0A1B2C3D-0000-4000-8000-00000000BEEF}");
  const auto writeDrawing = [&](const char* name, KvDb::DwgVersion format) {
    const KvSmartPtr<KvDbDatabase> drawing = services->newDatabase(true, 0);
    KvDbDatabaseImpl::of(drawing.get())->header_.vars.FINGERPRINTGUID = fingerprint;
    KvDbDatabaseImpl::of(drawing.get())->header_.vars.VERSIONGUID = version;
    writeFile(folder.path(name), save(drawing.get(), format));
  };
  writeDrawing("new.dwg", KvDb::kDwgAC1032);
  writeDrawing("r2000.dwg", KvDb::kDwgAC1015);
  writeDrawing("r13.dwg", KvDb::kDwgAC1012);
  writeFile(folder.path("damaged.dwg"), "AC1032 and nothing of a drawing after it");
  const KvSmartPtr<KvDbDatabase> host = services->newDatabase(true, 0);
  host->setFileName(folder.name("host.dwg"));
  KvFileDependencyManager& list = listOf(host.get());
  const struct {
    const char* file;
    bool read;
  } rows[] = {{"new.dwg", true}, {"r2000.dwg", true}, {"r13.dwg", false}, {"damaged.dwg", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    KvFileDependencyInfo stored;
    stored.feature = KvString(u"Acad:XRef");
    stored.fullFileName = wideOf(row.file);
    stored.fingerprintGuid = KvString(u"{stored}");
    stored.versionGuid = KvString(u"{stored too}");
    stored.referenceCount = 1;
    list.restoreDependency(stored);
    KvFileDependencyInfo entry;
    ASSERT_EQ(list.dependencyFor(stored.feature, stored.fullFileName, entry, false), eOk);
    EXPECT_EQ(utf8Of(entry.fingerprintGuid), utf8Of(row.read ? fingerprint : stored.fingerprintGuid));
    EXPECT_EQ(utf8Of(entry.versionGuid), utf8Of(row.read ? version : stored.versionGuid));
  }
}

}  // namespace kvfiledependencywalkfiletest
