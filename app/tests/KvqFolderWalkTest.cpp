#include "KvqFolderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "KvAppTestSupport.h"

namespace kvqfolderwalktest {

namespace fs = std::filesystem;

namespace {

void touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  writeWholeFile(path, {'x'});
}

// The pairs as paths below the two roots, sorted (the system's order is not the program's).
std::vector<std::pair<std::string, std::string>> relativePairs(
    const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
    const std::string& inRoot, const std::string& outRoot) {
  std::vector<std::pair<std::string, std::string>> pairs;
  EXPECT_EQ(inputs.size(), outputs.size());
  for (size_t i = 0; i < std::min(inputs.size(), outputs.size()); ++i) {
    EXPECT_EQ(inputs[i].rfind(inRoot, 0), 0u) << inputs[i];
    EXPECT_EQ(outputs[i].rfind(outRoot, 0), 0u) << outputs[i];
    pairs.emplace_back(inputs[i].substr(inRoot.size()), outputs[i].substr(outRoot.size()));
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

class KvqFolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"in/a.DXF", "in/b.dwg", "in/c.txt", "in/x.dwgz", "in/dwg",
                             "in/sub/d.dxf", "in/sub/deeper/e.DWG"})
      touch(temp.path(name));
    fs::create_directories(temp.path("in/empty"));
  }
  KvTempFolder temp;
};

}  // namespace

TEST_F(KvqFolderWalkTest, PairsInputsWithOutputsByConversionType) {
  const struct {
    const char* extension1;
    const char* extension2;
    const char* outputExtension;
    bool recursive;
    Pairs expected;
  } cases[] = {
      {".dwg",
       ".dxf",
       "all",
       true,
       {{"a.DXF", "a.DXF"},
        {"b.dwg", "b.dwg"},
        {"sub/d.dxf", "sub/d.dxf"},
        {"sub/deeper/e.DWG", "sub/deeper/e.DWG"}}},
      {".dwg",
       ".dxf",
       "dwg",
       true,
       {{"a.DXF", "a.dwg"},
        {"b.dwg", "b.dwg"},
        {"sub/d.dxf", "sub/d.dwg"},
        {"sub/deeper/e.DWG", "sub/deeper/e.dwg"}}},
      {".dwg", ".666", "dxf", true, {{"b.dwg", "b.dxf"}, {"sub/deeper/e.DWG", "sub/deeper/e.dxf"}}},
      {".dxf", ".666", "DWG", false, {{"a.DXF", "a.dwg"}}},
  };
  for (const auto& c : cases) {
    KvTempFolder out;
    std::vector<std::string> inputs{"earlier"};
    std::vector<std::string> outputs{"earlier"};
    const int count = collectFolderPairs(temp.path("in"), out.folder(), c.extension1, c.extension2,
                                         c.outputExtension, c.recursive, inputs, outputs, 1);
    EXPECT_EQ(count, int(c.expected.size()) + 1);
    inputs.erase(inputs.begin());
    outputs.erase(outputs.begin());
    EXPECT_EQ(relativePairs(inputs, outputs, temp.path("in/"), out.folder() + "/"), c.expected)
        << c.outputExtension;
    // Every walked subfolder is mirrored, even one that yields nothing.
    EXPECT_EQ(fs::is_directory(out.path("empty")), c.recursive);
    EXPECT_EQ(fs::is_directory(out.path("sub/deeper")), c.recursive);
  }
}

TEST_F(KvqFolderWalkTest, DoesNotFollowLinksToFolders) {
  fs::create_directory_symlink(temp.path("in"), temp.path("in/sub/loop"));
  fs::create_directory_symlink(temp.path("in/sub"), temp.path("in/sideways"));
  std::vector<std::string> inputs, outputs;
  const int count = collectFolderPairs(temp.path("in"), temp.path("out"), ".dwg", ".dxf", "all",
                                       true, inputs, outputs, 0);
  EXPECT_EQ(count, 4);
  std::vector<std::string> files;
  collectFolderFiles(temp.path("in"), "dxf", true, files);
  EXPECT_EQ(files.size(), 2u);
}

TEST_F(KvqFolderWalkTest, AnOutputFolderInsideTheInputIsNotWalked) {
  touch(temp.path("in/converted/old.dxf"));
  std::vector<std::string> inputs, outputs;
  const int count = collectFolderPairs(temp.path("in"), temp.path("in/converted/"), ".dwg", ".dxf",
                                       "dxf", true, inputs, outputs, 0);
  EXPECT_EQ(count, 4);
  for (const std::string& input : inputs)
    EXPECT_EQ(input.find("/converted/"), std::string::npos) << input;
  EXPECT_FALSE(fs::exists(temp.path("in/converted/converted")));
}

TEST_F(KvqFolderWalkTest, OutputEqualToInputPairsEachFileWithItself) {
  std::vector<std::string> inputs, outputs;
  const int count = collectFolderPairs(temp.path("in"), temp.path("in"), ".dwg", ".dxf", "all",
                                       true, inputs, outputs, 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(inputs, outputs);
}

TEST_F(KvqFolderWalkTest, CollectsFilesByExtensionIgnoringCase) {
  touch(temp.path("in/PLAN.DWG"));
  const struct {
    const char* extension;
    bool recursive;
    std::vector<std::string> expected;
  } cases[] = {
      {"DWG", false, {"PLAN.DWG", "b.dwg"}},
      {"dwg", true, {"PLAN.DWG", "b.dwg", "sub/deeper/e.DWG"}},
      {"dxf", true, {"a.DXF", "sub/d.dxf"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> files;
    collectFolderFiles(temp.path("in"), c.extension, c.recursive, files);
    for (std::string& file : files)
      file = file.substr(temp.path("in/").size());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.expected) << c.extension;
  }
  std::vector<std::string> none;
  collectFolderFiles(temp.path("missing"), "dwg", true, none);
  EXPECT_TRUE(none.empty());
}

TEST(KvqFolderWalkOrder, TakesEntriesInNameOrderWithFoldersAmongFiles) {
  KvTempFolder temp;
  for (const char* name : {"in/b.dwg", "in/A.dwg", "in/c/z.dwg", "in/c/Y.dwg", "in/B2.dwg",
                           "in/a.dwg", "in/d.dwg", "in/C0/x.dwg"})
    touch(temp.path(name));
  const std::vector<std::string> expected{"A.dwg",   "a.dwg",  "b.dwg",    "B2.dwg",
                                          "c/Y.dwg", "c/z.dwg", "C0/x.dwg", "d.dwg"};
  std::vector<std::string> files;
  collectFolderFiles(temp.path("in"), "dwg", true, files);
  for (std::string& file : files)
    file = file.substr(temp.path("in/").size());
  EXPECT_EQ(files, expected);

  std::vector<std::string> inputs, outputs;
  collectFolderPairs(temp.path("in"), temp.path("out"), ".dwg", ".dxf", "dxf", true, inputs,
                     outputs, 0);
  ASSERT_EQ(inputs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(inputs[i], temp.path("in/") + expected[i]);
    const std::string stem = expected[i].substr(0, expected[i].size() - 4);
    EXPECT_EQ(outputs[i], temp.path("out/") + stem + ".dxf");
  }
}

TEST(KvqFolderPaths, CreatesWholeFolderPaths) {
  KvTempFolder temp;
  EXPECT_TRUE(createFolderPath(temp.path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(temp.path("a/b/c")));
  EXPECT_TRUE(createFolderPath(temp.path("a/b/c")));
  // A trailing separator gets its folders made, yet names no entry.
  EXPECT_FALSE(createFolderPath(temp.path("x/y/")));
  EXPECT_TRUE(fs::is_directory(temp.path("x/y")));
  touch(temp.path("file"));
  EXPECT_FALSE(createFolderPath(temp.path("file/below")));
  EXPECT_FALSE(createFolderPath(""));

  // A folder that cannot be made is named with why, or the first of its parents that cannot.
  for (const char* below : {"file/below", "file/below/deeper"}) {
    FolderFailure failure;
    EXPECT_FALSE(createFolderPath(temp.path(below), &failure)) << below;
    EXPECT_EQ(failure.folder, temp.path("file/below")) << below;
    EXPECT_EQ(failure.error, ENOTDIR) << below;
  }
  FolderFailure none;
  EXPECT_FALSE(createFolderPath(temp.path("x/z/"), &none));
  EXPECT_EQ(none.error, 0) << "a trailing separator is no failure to make a folder";

  EXPECT_TRUE(pathExists(temp.path("file")));
  EXPECT_TRUE(pathExists(temp.path("x")));
  EXPECT_FALSE(pathExists(temp.path("x/")));
  EXPECT_FALSE(pathExists(temp.path("nothing")));
}

TEST(KvqFolderPaths, OutputNamesNeverOverwrite) {
  KvTempFolder temp;
  touch(temp.path("in/a.dwg"));
  const std::string input = temp.path("in/a.dwg");
  EXPECT_EQ(makeOutputFileName(input, "dxf", ""), temp.path("in/a.dxf"));
  touch(temp.path("in/a.dxf"));
  EXPECT_EQ(makeOutputFileName(input, "dxf", ""), temp.path("in/a_2.dxf"));
  touch(temp.path("in/a_2.dxf"));
  EXPECT_EQ(makeOutputFileName(input, "dxf", ""), temp.path("in/a_3.dxf"));
  // The output folder is made when missing; one trailing separator is dropped.
  EXPECT_EQ(makeOutputFileName(input, "dwg", temp.path("out/new/")), temp.path("out/new/a.dwg"));
  EXPECT_TRUE(fs::is_directory(temp.path("out/new")));
  touch(temp.path("out/new/a.dwg"));
  EXPECT_EQ(makeOutputFileName(input, "dwg", temp.path("out/new")), temp.path("out/new/a_2.dwg"));
  // A folder that cannot be made is still where the output goes, never beside the input.
  touch(temp.path("blocker"));
  EXPECT_EQ(makeOutputFileName(input, "dwg", temp.path("blocker/out")),
            temp.path("blocker/out/a.dwg"));
  EXPECT_EQ(makeOutputFileName(temp.path("in/plain"), "dxf", ""), temp.path("in/plain.dxf"));
}

}  // namespace kvqfolderwalktest
