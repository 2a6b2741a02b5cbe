#include "ExFileSearch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ExHostAppServices.h"
#include "KvDbDatabase.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"

namespace exfilesearchtest {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRead = 0x80000000;

// Records every file test; answers from a set of paths, or from the real file system.
class ProbeServices : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t access) override {
    probes.push_back(name.toAnsi());
    if (access != kRead) otherAccess = true;
    if (realFiles) return ::access(name.toAnsi(), R_OK) == 0;
    return present.count(name.toAnsi()) > 0;
  }
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (name == u"ACAD" && acad) {
      value = KvString(acad->c_str(), kvCodePageUtf8);
      return eOk;
    }
    return eKeyNotFound;
  }

  std::vector<std::string> probes;
  std::set<std::string> present;
  std::optional<std::string> acad;
  bool realFiles = false;
  bool otherAccess = false;
};

class TestHost : public ExHostAppServices {
 public:
  void addReference() const override {}
  void release() const override {}

 protected:
  KvString systemFontsFolder() override { return fontsFolder; }

 public:
  KvString fontsFolder = KvString(u"/winfonts/");
};

class NotADatabase : public KvRxObject {};

class FindFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    KvDbDatabase::registerClass();
  }
  void TearDown() override {
    KvDbDatabase::unregisterClass();
    kvrxStopRuntime();
  }
  std::string find(const std::string& name, const KvRxObject* database, int32_t hint) {
    services.probes.clear();
    return host.findFile(KvString(name.c_str(), kvCodePageUtf8), database, hint).toAnsi();
  }

  ProbeServices services;
  TestHost host;
};

std::string programFolder() { return exProgramFolder().toAnsi(); }

// A folder of its own under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvfindXXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path() const { return path_; }
  void file(const std::string& relative) const {
    fs::create_directories(fs::path(path_ + "/" + relative).parent_path());
    std::ofstream(path_ + "/" + relative) << "x";
  }

 private:
  std::string path_;
};

}  // namespace

TEST(ExFileSearchHelpers, CollapseDotSegments) {
  const struct {
    const char16_t* path;
    const char* expected;
  } cases[] = {
      {u"/p/q/../xref/a", "/p/xref/a"},
      {u"D:/p/q/../xref/a", "D:/p/xref/a"},
      {u"/p/q/./a", "/p/q/a"},
      {u"/p/q/././a", "/p/q/a"},
      {u"/p/q/r/../../a", "/p/a"},
      {u"/p/q/./img/../pic.png", "/p/q/pic.png"},
      {u"/p/../../a", "/../a"},
      {u"../../a", "../../a"},
      {u"a/../b", "b"},
      {u"/p/q/..", "/p/q/.."},
      {u"/p/q/a", "/p/q/a"},
      {u"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(exCollapseDotSegments(KvString(c.path)).toAnsi()), c.expected)
        << std::string(KvString(c.path).toAnsi());
}

TEST(ExFileSearchHelpers, ProgramFolderHoldsTheRunningTestProgram) {
  const std::string folder = programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::exists(folder + "kv_app_tests"));
}

TEST(ExFileSearchHelpers, FindIgnoringCase) {
  TempFolder t;
  t.file("Fonts/RomanS.SHX");
  t.file("dup/x.shx");
  t.file("dup/X.SHX");
  const std::string T = t.path();
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {T + "/fonts/romans.shx", T + "/Fonts/RomanS.SHX"},
      {T + "/FONTS/ROMANS.SHX", T + "/Fonts/RomanS.SHX"},
      {T + "/Fonts/RomanS.SHX", T + "/Fonts/RomanS.SHX"},
      {T + "/fonts/../FONTS/./romans.shx", T + "/Fonts/../Fonts/./RomanS.SHX"},
      {T + "/dup/x.shx", T + "/dup/x.shx"},
      {T + "/dup/X.shx", T + "/dup/X.SHX"},
      {T + "/fonts/romans", ""},
      {T + "/nothing/romans.shx", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exFindIgnoringCase(KvString(c.path.c_str(), kvCodePageUtf8)).toAnsi(), c.expected)
        << c.path;
}

TEST_F(FindFile, ProbingOrders) {
  const std::string exe = programFolder();
  KvSmartPtr<KvDbDatabase> drawing = KvSmartPtr<KvDbDatabase>(new KvDbDatabase(), kvAdopt);
  drawing->setFileName(KvString(u"/p/q/d.dwg"));
  KvSmartPtr<KvDbDatabase> windowsDrawing = KvSmartPtr<KvDbDatabase>(new KvDbDatabase(), kvAdopt);
  windowsDrawing->setFileName(KvString(u"D:\\p\\q\\d.dwg"));
  KvSmartPtr<KvRxObject> other = KvRxObjectImpl<NotADatabase>::createObject();

  const struct {
    const char* name;
    const KvRxObject* database;
    int32_t hint;
    std::optional<std::string> acad;
    std::vector<std::string> probes;
  } cases[] = {
      // A shape font: the name, the ACAD folders, the program's folder.
      {"romans",
       nullptr,
       2,
       "/acad/one;/acad/two/",
       {"romans.shx", "/acad/one/romans.shx", "/acad/two/romans.shx", exe + "romans.shx"}},
      // A TrueType font with a foreign path: the fonts folder comes before the program's.
      {"C:/x/y/arial",
       nullptr,
       3,
       "/acad",
       {"C:/x/y/arial.ttf", "arial.ttf", "/acad/arial.ttf", "/winfonts/arial.ttf",
        exe + "arial.ttf"}},
      // A referenced drawing: under the drawing's folder only, with and without ".dwg"; a
      // path that climbs out of it is looked for by its file name alone.
      {"..\\xref\\a", drawing.get(), 5, std::nullopt, {"/p/q/a", "/p/q/a.dwg"}},
      {"..\\xref\\a", windowsDrawing.get(), 5, "/acad", {"D:/p/q/a", "D:/p/q/a.dwg"}},
      {"C:\\dwg\\sub\\b.dwg",
       drawing.get(),
       5,
       std::nullopt,
       {"/p/q/b.dwg", "/p/q/b.dwg.dwg"}},
      {"sub\\b", drawing.get(), 5, std::nullopt, {"/p/q/sub/b", "/p/q/sub/b.dwg", "/p/q/b", "/p/q/b.dwg"}},
      {"\\\\server\\share\\b.dwg", drawing.get(), 5, std::nullopt, {}},
      // Without ACAD the font search goes on without it; a shape font is looked for beside the
      // drawing, a TrueType font is not.
      {"romans",
       drawing.get(),
       2,
       std::nullopt,
       {"romans.shx", "/p/q/romans.shx", exe + "romans.shx"}},
      {"fonts\\arial",
       drawing.get(),
       3,
       "/acad",
       {"fonts/arial.ttf", "arial.ttf", "/acad/arial.ttf", "/winfonts/arial.ttf",
        exe + "arial.ttf"}},
      // A TrueType collection asked for as a shape font is searched as a TrueType font.
      {"BATANG.TTC",
       nullptr,
       2,
       "/acad",
       {"BATANG.TTC", "/acad/BATANG.TTC", "/winfonts/BATANG.TTC", exe + "BATANG.TTC"}},
      // A font of either kind without an extension is taken for a shape font; empty ACAD entries
      // are skipped.
      {"txt",
       drawing.get(),
       1,
       ";/acad;;/more;",
       {"txt", "/acad/txt.shx", "/more/txt.shx", "/p/q/txt.shx", "/winfonts/txt.shx.ttf",
        exe + "txt.shx"}},
      // Pattern files are named by drawings: never probed relative to the working folder.
      {"support/acad.pat", drawing.get(), 6, "/acad", {"/acad/acad.pat", "/p/q/acad.pat", exe + "acad.pat"}},
      {"ltypes\\acad.lin", nullptr, 6, "", {exe + "acad.lin"}},
      // An image beside the drawing: dot segments are resolved, a path is tested only once.
      {"img\\..\\.\\pic.png",
       drawing.get(),
       4,
       "/acad",
       {"img/.././pic.png", "pic.png", "/p/q/pic.png"}},
      {"sub\\img.png",
       drawing.get(),
       9,
       std::nullopt,
       {"sub/img.png", "img.png", "/p/q/sub/img.png", "/p/q/img.png"}},
      // Drawing-relative files without a drawing, or with an object that is not a database,
      // and the other hints: the name, then the program's folder.
      {"sub\\img.png", nullptr, 0, "/acad", {"sub/img.png", "img.png", exe + "img.png"}},
      {"sub\\img.png", other.get(), 0, "/acad", {"sub/img.png", "img.png", exe + "img.png"}},
      {"a", nullptr, 5, "/acad", {}},
      {"tools\\x.arx", drawing.get(), 7, "/acad", {"tools/x.arx", "x.arx", exe + "x.arx"}},
      {"x.map", drawing.get(), 8, "/acad", {"x.map", exe + "x.map"}},
      {"", drawing.get(), 0, "/acad", {}},
  };
  for (const auto& c : cases) {
    services.acad = c.acad;
    EXPECT_EQ(find(c.name, c.database, c.hint), "") << c.name;
    EXPECT_EQ(services.probes, c.probes) << c.name << " hint " << c.hint;
  }
  EXPECT_FALSE(services.otherAccess) << "every test asks for read access";
}

TEST_F(FindFile, TheFirstPathThatExistsEndsTheSearch) {
  services.acad = "/acad/one;/acad/two";
  services.present = {"/acad/two/romans.shx", "/winfonts/romans.shx.ttf"};
  EXPECT_EQ(find("romans", nullptr, 1), "/acad/two/romans.shx");
  EXPECT_EQ(services.probes,
            (std::vector<std::string>{"romans", "/acad/one/romans.shx", "/acad/two/romans.shx"}));

  KvSmartPtr<KvDbDatabase> drawing = KvSmartPtr<KvDbDatabase>(new KvDbDatabase(), kvAdopt);
  drawing->setFileName(KvString(u"/p/q/d.dwg"));
  services.present = {"/p/xref/a.dwg", "a", "/p/q/a.dwg"};
  EXPECT_EQ(find("../xref/a", drawing.get(), 5), "/p/q/a.dwg");
  services.present = {"/p/xref/a.dwg", "a"};
  EXPECT_EQ(find("../xref/a", drawing.get(), 5), "");
}

TEST_F(FindFile, WithoutSystemServicesNothingIsFound) {
  kvrxStopRuntime();
  EXPECT_EQ(host.findFile(KvString(u"romans"), nullptr, 2).toAnsi(), std::string());
  ASSERT_TRUE(kvrxStartRuntime(&services));
  EXPECT_TRUE(services.probes.empty());
}

TEST_F(FindFile, NamesThatDifferInCaseFromTheFilesAreFound) {
  TempFolder t;
  t.file("Fonts/RomanS.SHX");
  t.file("dwg/XRef/Part.dwg");
  t.file("dup/x.shx");
  t.file("dup/X.SHX");
  t.file("lib/acad.pat");
  const std::string T = t.path();
  services.realFiles = true;
  KvSmartPtr<KvDbDatabase> drawing = KvSmartPtr<KvDbDatabase>(new KvDbDatabase(), kvAdopt);
  drawing->setFileName(KvString((T + "/dwg/d.dwg").c_str(), kvCodePageUtf8));
  KvSmartPtr<KvDbDatabase> library = KvSmartPtr<KvDbDatabase>(new KvDbDatabase(), kvAdopt);
  library->setFileName(KvString((T + "\\lib\\d.dwg").c_str(), kvCodePageUtf8));
  KvSmartPtr<KvDbDatabase> top = KvSmartPtr<KvDbDatabase>(new KvDbDatabase(), kvAdopt);
  top->setFileName(KvString((T + "/d.dwg").c_str(), kvCodePageUtf8));

  const struct {
    const char* name;
    const KvRxObject* database;
    int32_t hint;
    std::optional<std::string> acad;
    std::string expected;
  } cases[] = {
      {"ROMANS", nullptr, 2, T + "/fonts", T + "/Fonts/RomanS.SHX"},
      {"C:\\Program Files\\Fonts\\romans.SHX", nullptr, 1, T + "/FONTS/", T + "/Fonts/RomanS.SHX"},
      {"xref\\PART", drawing.get(), 5, std::nullopt, T + "/dwg/XRef/Part.dwg"},
      {"dwg\\xref\\part.DWG", top.get(), 0, std::nullopt, T + "/dwg/XRef/Part.dwg"},
      {"x.shx", nullptr, 2, T + "/dup", T + "/dup/x.shx"},
      {"X.shx", nullptr, 2, T + "/dup", T + "/dup/X.SHX"},
      {"ACAD.PAT", library.get(), 6, std::nullopt, T + "/lib/acad.pat"},
      {"missing", nullptr, 2, T + "/fonts", ""},
      {"romans", drawing.get(), 5, T + "/fonts", ""},
  };
  for (const auto& c : cases) {
    services.acad = c.acad;
    EXPECT_EQ(find(c.name, c.database, c.hint), c.expected) << c.name;
  }
}

}  // namespace exfilesearchtest
