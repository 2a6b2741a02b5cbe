#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvDbDatabaseFileState.h"
#include "KvDbLoadedCore.h"
#include "KvFileDependencyManager.h"
#include "KvTestHostAppServices.h"

namespace kvfiledependencymanagertest {

namespace {

// A machine that has some of the files a drawing names: findFile answers their paths and
// records what it was asked with which hint.
class FakeFileHost : public KvWarningRecordingHost {
 public:
  KvString findFile(const KvString& fileName, const KvDbBaseDatabase*, int32_t hint) override {
    asked.push_back({fileName.toAnsi(), hint});
    const auto found = files.find(fileName.toAnsi());
    return found == files.end() ? KvString() : found->second;
  }
  std::map<std::string, KvString> files;
  std::vector<std::pair<std::string, int32_t>> asked;
};

class FileDependencies : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    host.files["C:\\images\\site.png"] = u"D:\\moved\\site.png";
    host.files["txt.shx"] = u"/usr/share/fonts/txt.shx";
    host.files["C:\\plans\\base.dwg"] = u"C:\\plans\\base.dwg";
  }
  KvFileDependencyManager& list() { return kvdbFileDependencies(database.get()); }

  FakeFileHost host;
};

const KvString kImage(u"Acad:Image");
const KvString kText(u"Acad:Text");
const KvString kXRef(u"Acad:XRef");

TEST_F(FileDependencies, ACountedAndAnUncountedAddShareOneEntry) {
  const int32_t index = list().addDependency(kImage, u"C:\\images\\site.png", true, false);
  EXPECT_EQ(list().addDependency(kImage, u"C:\\images\\site.png", true, true), index);
  KvFileDependencyInfo entry;
  ASSERT_EQ(list().dependencyAt(index, entry, true), eOk);
  EXPECT_EQ(entry.referenceCount, 1);
  EXPECT_EQ(list().releaseDependencyAt(index, false), eOk);
  EXPECT_EQ(list().dependencyAt(index, entry, true), eInvalidIndex);
  EXPECT_EQ(list().dependencyCount(), 0);
}

// An index above 65536 names an entry taken over from a referenced drawing: every operation
// takes the base off first, so both forms reach the same entry.
TEST_F(FileDependencies, ATakenOverIndexFindsTheSameEntry) {
  list().addDependency(kText, u"txt.shx", true, false);
  const int32_t index = list().addDependency(kImage, u"C:\\images\\site.png", true, false);
  KvFileDependencyInfo direct, taken;
  ASSERT_EQ(list().dependencyAt(index, direct, true), eOk);
  ASSERT_EQ(list().dependencyAt(index + KvFileDependencyManager::kTakenOverIndexBase, taken, true),
            eOk);
  EXPECT_EQ(taken.fullFileName, direct.fullFileName);
  EXPECT_EQ(taken.feature, kImage);
  EXPECT_EQ(list().dependencyAt(KvFileDependencyManager::kTakenOverIndexBase, taken, true),
            eInvalidIndex);
  EXPECT_EQ(list().releaseDependencyAt(index + KvFileDependencyManager::kTakenOverIndexBase, true),
            eOk);
  EXPECT_EQ(list().dependencyAt(index, direct, true), eInvalidIndex);
}

// Found paths split on either separator; the folder is kept only where the file was found
// elsewhere than the drawing says, and the feature picks the host's search.
TEST_F(FileDependencies, ResolvingKeepsWhereTheHostFoundTheFile) {
  struct Case {
    KvString feature;
    const char16_t* name;
    const char16_t* foundName;
    const char16_t* foundFolder;
    int32_t hint;
  };
  const Case cases[] = {
      {kImage, u"C:\\images\\site.png", u"site.png", u"D:\\moved\\", kvFindEmbeddedImageFile},
      {kText, u"txt.shx", u"txt.shx", u"/usr/share/fonts/", kvFindFontFile},
      {kXRef, u"C:\\plans\\base.dwg", u"base.dwg", u"", kvFindXRefDrawing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    host.asked.clear();
    list().addDependency(c.feature, c.name, false, false);
    KvFileDependencyInfo entry;
    ASSERT_EQ(list().dependencyFor(c.feature, c.name, entry), eOk);
    EXPECT_EQ(entry.foundName, KvString(c.foundName));
    EXPECT_EQ(entry.foundFolder, KvString(c.foundFolder));
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].second, c.hint);
    // Found once, the entry is not looked for again.
    ASSERT_EQ(list().dependencyFor(c.feature, c.name, entry), eOk);
    EXPECT_EQ(host.asked.size(), 1u);
  }
}

// The list a conversion writes must not depend on the machine: an entry whose file this machine
// lacks stays counted and walked without a word, and answers eKeyNotFound, reported once, where
// the file itself is asked for.
TEST_F(FileDependencies, AnEntryWhoseFileIsMissingIsReportedAndKept) {
  list().addDependency(kText, u"txt.shx", true, false);
  const int32_t missing = list().addDependency(kImage, u"C:\\gone\\photo.jpg", true, false);
  EXPECT_EQ(list().dependencyCount(), 2);
  EXPECT_TRUE(host.warnings.empty());

  KvFileDependencyInfo entry;
  EXPECT_EQ(list().dependencyFor(kImage, u"C:\\gone\\photo.jpg", entry), eKeyNotFound);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("C:\\gone\\photo.jpg"), std::string::npos) << host.warnings[0];
  EXPECT_EQ(entry.fullFileName, KvString(u"C:\\gone\\photo.jpg"));
  EXPECT_EQ(entry.foundPath(), KvString());
  EXPECT_EQ(list().refreshDependencyAt(missing), eKeyNotFound);
  EXPECT_EQ(list().dependencyCount(), 2);
  EXPECT_EQ(host.warnings.size(), 1u) << "reported once";

  list().beginWalk(KvString(), false, false, false);
  std::vector<int32_t> walked;
  for (int32_t i = list().nextInWalk(); i != 0; i = list().nextInWalk())
    walked.push_back(i);
  EXPECT_EQ(walked.size(), 2u);
}

// A host that opens no referenced files on its own has none looked for while the list is
// counted and walked as a writer does: the entries go out as they are, unfound. Asking for an
// entry, refreshing it or walking into referenced drawings still looks for the file.
TEST_F(FileDependencies, AHostThatOpensNoReferencedFilesHasNoneLookedForUnasked) {
  host.setOpensReferencedFiles(false);
  list().addDependency(kText, u"txt.shx", true, false);
  list().addDependency(kImage, u"C:\\images\\site.png", true, false);
  const int32_t missing = list().addDependency(kImage, u"C:\\gone\\photo.jpg", true, false);
  EXPECT_EQ(list().dependencyCount(), 3);
  list().beginWalk(KvString(), false, false, false);
  std::vector<std::string> walked;
  for (int32_t i = list().nextInWalk(); i != 0; i = list().nextInWalk()) {
    KvFileDependencyInfo entry;
    ASSERT_EQ(list().dependencyAt(i, entry, true), eOk);
    walked.push_back(std::string(entry.fullFileName.toAnsi()) + " found " +
                     std::string(entry.foundPath().toAnsi()));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"C:\\gone\\photo.jpg found ",
                                              "C:\\images\\site.png found ", "txt.shx found "}));
  EXPECT_TRUE(host.asked.empty());
  EXPECT_TRUE(host.warnings.empty());

  // The missing file is never found, so every one of these asks for it again.
  const struct {
    const char* operation;
    std::function<void()> run;
  } asking[] = {
      {"dependencyAt",
       [&] {
         KvFileDependencyInfo e;
         list().dependencyAt(missing, e, false);
       }},
      {"refreshDependencyAt", [&] { list().refreshDependencyAt(missing); }},
      {"a walk into referenced drawings",
       [&] {
         list().beginWalk(KvString(), false, false, true);
         while (list().nextInWalk() != 0) {
         }
       }},
  };
  for (const auto& c : asking) {
    SCOPED_TRACE(c.operation);
    host.asked.clear();
    c.run();
    EXPECT_EQ(std::count(host.asked.begin(), host.asked.end(),
                         std::make_pair(std::string("C:\\gone\\photo.jpg"),
                                        int32_t(kvFindEmbeddedImageFile))),
              1);
  }
}

TEST_F(FileDependencies, AFilteredWalkGivesOnlyItsFeatureInKeyOrderThenZero) {
  const int32_t text = list().addDependency(kText, u"txt.shx", true, false);
  const int32_t second = list().addDependency(kImage, u"C:\\images\\z.png", true, false);
  const int32_t first = list().addDependency(kImage, u"C:\\images\\site.png", true, false);
  list().addDependency(kXRef, u"C:\\plans\\base.dwg", false, false);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    list().beginWalk(kImage, false, false, false);
    EXPECT_EQ(list().nextInWalk(), first);
    EXPECT_EQ(list().nextInWalk(), second);
    EXPECT_EQ(list().nextInWalk(), 0);
    EXPECT_EQ(list().nextInWalk(), 0);
  }
  // Graphics-only and modified-only walks: a refresh clears the modified mark.
  list().beginWalk(KvString(), false, true, false);
  std::vector<int32_t> graphics;
  for (int32_t i = list().nextInWalk(); i != 0; i = list().nextInWalk())
    graphics.push_back(i);
  EXPECT_EQ(graphics.size(), 3u);
  ASSERT_EQ(list().refreshDependencyAt(text), eOk);
  list().beginWalk(kText, true, false, false);
  EXPECT_EQ(list().nextInWalk(), 0);

  const std::vector<KvString> features = list().featureNames();
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[0], kImage);
  EXPECT_EQ(features[1], kText);
  EXPECT_EQ(features[2], kXRef);
}

// An entry a file's list stored keeps the stored state and count; objects that register the
// same file while the drawing loads do not count on top of what the file said.
TEST_F(FileDependencies, AStoredEntryKeepsWhatTheFileSaid) {
  KvFileDependencyInfo stored;
  stored.feature = kImage;
  stored.fullFileName = u"C:\\images\\aerial.tif";
  stored.putFoundPath(u"E:\\survey\\aerial.tif");
  stored.timeStamp = 123456;
  stored.fileSize = -2;
  stored.referenceCount = 3;
  stored.affectsGraphics = true;
  const int32_t index = list().restoreDependency(stored);
  EXPECT_EQ(list().addDependency(kImage, u"C:\\images\\aerial.tif", true, true), index);
  KvFileDependencyInfo entry;
  ASSERT_EQ(list().dependencyAt(index, entry, true), eOk);
  EXPECT_EQ(entry.foundPath(), KvString(u"E:\\survey\\aerial.tif"));
  EXPECT_EQ(entry.timeStamp, 123456);
  EXPECT_EQ(entry.fileSize, -2);
  EXPECT_EQ(entry.referenceCount, 3);
  EXPECT_TRUE(host.asked.empty()) << "a stored found path needs no search";
  EXPECT_EQ(list().dependencyCount(), 1);
}

TEST_F(FileDependencies, ADrawingWithoutDependenciesCountsNone) {
  EXPECT_EQ(list().dependencyCount(), 0);
  list().beginWalk(KvString(), false, false, false);
  EXPECT_EQ(list().nextInWalk(), 0);
  EXPECT_TRUE(list().featureNames().empty());
  KvFileDependencyInfo entry;
  EXPECT_EQ(list().dependencyAt(0, entry), eInvalidIndex);
  EXPECT_EQ(list().dependencyFor(KvString(), KvString(), entry), eKeyNotFound);
}

// Each counted registration is one reference: the entry goes with the last release, or at once
// when the release is forced.
TEST_F(FileDependencies, AnEntryGoesWithItsLastReferenceOrAForcedRelease) {
  const int32_t index = list().addDependency(kImage, u"C:\\images\\site.png", true, false);
  EXPECT_EQ(list().addDependency(kImage, u"C:\\images\\site.png", true, false), index);
  KvFileDependencyInfo entry;
  ASSERT_EQ(list().dependencyAt(index, entry, true), eOk);
  EXPECT_EQ(entry.referenceCount, 2);
  EXPECT_EQ(list().releaseDependencyFor(kImage, u"C:\\images\\site.png", false), eOk);
  ASSERT_EQ(list().dependencyAt(index, entry, true), eOk);
  EXPECT_EQ(entry.referenceCount, 1);
  EXPECT_EQ(list().releaseDependencyAt(index, false), eOk);
  EXPECT_EQ(list().dependencyAt(index, entry, true), eInvalidIndex);

  const int32_t text = list().addDependency(kText, u"txt.shx", true, false);
  list().addDependency(kText, u"txt.shx", true, false);
  list().addDependency(kText, u"txt.shx", true, false);
  EXPECT_EQ(list().releaseDependencyAt(text, true), eOk);
  EXPECT_EQ(list().dependencyFor(kText, u"txt.shx", entry, true), eKeyNotFound);
  // Nothing to release: the lookup's own answer.
  EXPECT_EQ(list().releaseDependencyAt(text, false), eInvalidIndex);
  EXPECT_EQ(list().releaseDependencyFor(kText, u"txt.shx", false), eKeyNotFound);
  EXPECT_EQ(list().refreshDependencyFor(kText, u"txt.shx"), eKeyNotFound);
  EXPECT_EQ(list().refreshDependencyAt(text), eInvalidIndex);
}

// A lookup that refreshes reads the file's size and time; a change marks the entry modified,
// and a refresh clears the mark.
TEST_F(FileDependencies, ARefreshedLookupNoticesTheFileChanging) {
  const std::string path = "D:\\moved\\site.png";
  services.fileSizes[path] = 10;
  services.modificationTimes[path] = 1000;
  const int32_t index = list().addDependency(kImage, u"C:\\images\\site.png", true, false);
  KvFileDependencyInfo entry;
  ASSERT_EQ(list().dependencyAt(index, entry, false), eOk);
  EXPECT_EQ(entry.fileSize, 10);
  EXPECT_EQ(entry.timeStamp, 1000);
  EXPECT_TRUE(entry.modified);
  ASSERT_EQ(list().refreshDependencyAt(index), eOk);
  ASSERT_EQ(list().dependencyAt(index, entry, false), eOk);
  EXPECT_FALSE(entry.modified);
  list().beginWalk(KvString(), true, false, false);
  EXPECT_EQ(list().nextInWalk(), 0);
  // Only the low 32 bits of the size are kept.
  struct Change {
    const char* what;
    int64_t size, time;
    int32_t keptSize;
  } changes[] = {
      {"a larger file", 15, 1000, 15},
      {"a later time", 15, 2000, 15},
      {"a size beyond 32 bits", (int64_t(1) << 32) + 7, 2000, 7},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(list().refreshDependencyAt(index), eOk);
    services.fileSizes[path] = c.size;
    services.modificationTimes[path] = c.time;
    ASSERT_EQ(list().dependencyFor(kImage, u"C:\\images\\site.png", entry, false), eOk);
    EXPECT_EQ(entry.fileSize, c.keptSize);
    EXPECT_TRUE(entry.modified);
    list().beginWalk(KvString(), true, false, false);
    EXPECT_EQ(list().nextInWalk(), index);
  }
}

}  // namespace

}  // namespace kvfiledependencymanagertest
