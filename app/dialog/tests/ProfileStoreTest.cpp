// The settings store on its own: no toolkit and no display.
#include "ProfileStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ConverterSettings.h"
#include "KvAppTestSupport.h"

namespace profilestoretest {

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", temp.path("config").c_str(), 1);
    settings.useConverterProfile();
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  std::string settingsFile() const { return temp.path("config/TamrelSoftware/QmPro.ini"); }

  KvTempFolder temp;
  ConverterSettings settings;
};

}  // namespace

TEST_F(ProfileStoreTest, FilePathFollowsTheConfigHome) {
  EXPECT_EQ(settings.profile().filePath(), settingsFile());
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(settings.profile().filePath(), std::string(home) + "/.config/TamrelSoftware/QmPro.ini");
  // A relative config home is no config home.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(settings.profile().filePath(), std::string(home) + "/.config/TamrelSoftware/QmPro.ini");
  ProfileStore unnamed;
  EXPECT_EQ(unnamed.filePath(), "");
  EXPECT_FALSE(unnamed.writeInt("Settings", "A", 1));
}

TEST_F(ProfileStoreTest, FirstRunGivesTheDefaults) {
  settings.setOutputFolder("stale");
  settings.setOutputFileType(0);
  settings.load();
  EXPECT_EQ(settings.outputFolder(), "");
  EXPECT_EQ(settings.outputFileType(), 1);
  EXPECT_EQ(settings.outputVersion(), 5);
  EXPECT_EQ(settings.includeSubdirectories(), 1);
  EXPECT_EQ(settings.outputToSource(), 0);
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));  // loading writes nothing
}

TEST_F(ProfileStoreTest, SaveAndLoadRoundTrip) {
  settings.setOutputFolder("/data/out put/");
  settings.setOutputFileType(2);
  settings.setOutputVersion(12);
  settings.setIncludeSubdirectories(0);
  settings.setOutputToSource(1);
  settings.save();
  EXPECT_EQ(fileText(settingsFile()),
            "[Settings]\nOutputFolder=/data/out put/\nOutputFileType=2\nOutputFileVersion=12\n"
            "IncludeSubdir=0\nOutputToSource=1\n");
  struct stat info {};
  ASSERT_EQ(stat(settingsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << "the user's settings are the user's own";

  ConverterSettings again;
  again.useConverterProfile();
  again.load();
  EXPECT_EQ(again.outputFolder(), "/data/out put/");
  EXPECT_EQ(again.outputFileType(), 2);
  EXPECT_EQ(again.outputVersion(), 12);
  EXPECT_EQ(again.includeSubdirectories(), 0);
  EXPECT_EQ(again.outputToSource(), 1);
  // Saving what was loaded writes the same bytes, and leaves no temporary file behind.
  const std::string first = fileText(settingsFile());
  again.save();
  EXPECT_EQ(fileText(settingsFile()), first);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path("config/TamrelSoftware")))
    entries += entry.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

TEST_F(ProfileStoreTest, ReadsWhatAnotherEditorWrote) {
  // Values as a user or another program may leave them: any case, blanks, quotes, comments,
  // other sections and unknown keys, which are kept by a save.
  writeFile(settingsFile(),
            "; my settings\n[Other]\nOutputFileType=0\n\n[ settings ]\n  outputfolder =  \"/q d/\" \n"
            "OutputFileType=7\nOutputFileVersion=20\nIncludeSubdir=abc\nOutputToSource= 1 \n"
            "Colour=blue\n\n[Later]\nX=1\n");
  settings.load();
  EXPECT_EQ(settings.outputFolder(), "/q d/");
  EXPECT_EQ(settings.outputFileType(), 7);
  EXPECT_EQ(settings.outputVersion(), 20);
  EXPECT_EQ(settings.includeSubdirectories(), 1) << "no number: the default";
  EXPECT_EQ(settings.outputToSource(), 1);
  settings.setOutputFolder("/new");
  settings.save();
  EXPECT_EQ(fileText(settingsFile()),
            "; my settings\n[Other]\nOutputFileType=0\n\n[ settings ]\nOutputFolder=/new\n"
            "OutputFileType=7\nOutputFileVersion=20\nIncludeSubdir=1\nOutputToSource=1\n"
            "Colour=blue\n\n[Later]\nX=1\n");
}

TEST_F(ProfileStoreTest, UnreadableOrHostileFilesGiveTheDefaults) {
  const std::string overlong = "OutputFileType=" + std::string(ProfileStore::kMaxLineBytes, '2');
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"binary", std::string("\0\xff\xfe[Settings\0]\n\x01=\x02", 16)},
      {"overlong line", "[Settings]\n" + overlong + "\n"},
      {"out of range", "[Settings]\nOutputFileType=99999999999\nOutputFileVersion=-99999999999\n"},
      {"oversized file", "[Settings]\nOutputFileType=0\n" +
                             std::string(ProfileStore::kMaxFileBytes, '\n')},
  };
  for (const auto& c : cases) {
    writeFile(settingsFile(), c.text);
    settings.load();
    EXPECT_EQ(settings.outputFolder(), "") << c.label;
    EXPECT_EQ(settings.outputFileType(), 1) << c.label;
    EXPECT_EQ(settings.outputVersion(), 5) << c.label;
  }
  // A file too large to be read whole is never rewritten without its tail.
  const auto size = std::filesystem::file_size(settingsFile());
  settings.setOutputFileType(0);
  settings.save();
  EXPECT_EQ(std::filesystem::file_size(settingsFile()), size);

  // A settings path that is a folder reads as defaults, and a save fails without a word.
  std::filesystem::remove(settingsFile());
  std::filesystem::create_directories(settingsFile());
  settings.load();
  EXPECT_EQ(settings.outputVersion(), 5);
  settings.save();
  EXPECT_TRUE(std::filesystem::is_directory(settingsFile()));
}

TEST_F(ProfileStoreTest, WriteStringDeletesValuesAndSections) {
  ProfileStore& store = settings.profile();
  ASSERT_TRUE(store.writeString("A", std::string("x"), std::string("1")));
  ASSERT_TRUE(store.writeString("B", std::string("y"), std::string("2")));
  ASSERT_TRUE(store.writeString("A", std::string("z"), std::string("3")));
  EXPECT_EQ(fileText(settingsFile()), "[A]\nx=1\nz=3\n[B]\ny=2\n");
  EXPECT_TRUE(store.writeString("A", std::string("X"), std::nullopt));
  EXPECT_EQ(store.readString("A", "x", "gone"), "gone");
  EXPECT_EQ(store.readInt("a", "Z", 0), 3);
  EXPECT_TRUE(store.writeString("A", std::nullopt, std::nullopt));
  EXPECT_EQ(fileText(settingsFile()), "[B]\ny=2\n");
  // A deleted folder value reads as empty; the others keep theirs.
  settings.setOutputVersion(3);
  settings.save();
  EXPECT_TRUE(store.writeString("Settings", std::string("OutputFolder"), std::nullopt));
  settings.setOutputFolder("x");
  settings.load();
  EXPECT_EQ(settings.outputFolder(), "");
  EXPECT_EQ(settings.outputVersion(), 3);
  // What cannot be stored as one line is refused, the file unchanged.
  const std::string before = fileText(settingsFile());
  EXPECT_FALSE(store.writeString("Settings", std::string("OutputFolder"), std::string("/a\n[B]")));
  EXPECT_FALSE(store.writeString("Settings", std::string("a=b"), std::string("1")));
  EXPECT_EQ(fileText(settingsFile()), before);
}

}  // namespace profilestoretest
