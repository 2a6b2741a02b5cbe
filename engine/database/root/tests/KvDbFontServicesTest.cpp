#include "KvDbFontServices.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvFontTable.h"
#include "KvGiClasses.h"
#include "KvGiTextStyle.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvShxTestFiles.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbfontservicestest {

using namespace kvshxtest;

namespace {

// Font files served from memory under "/f/".
class FileServices : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t) override {
    return files.count(name.toAnsi()) != 0;
  }
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t, uint32_t,
                                     uint32_t) override {
    Bytes& bytes = files.at(name.toAnsi());
    return KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
  }
  std::map<std::string, Bytes> files;
};

// A host that finds the files in memory and whose font map sends one font to another.
class MappingHost : public KvTestHostAppServices {
 public:
  explicit MappingHost(FileServices& files) : files_(files) {}
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t) override {
    const KvString path = KvString(u"/f/") + name;
    return files_.files.count(path.toAnsi()) ? path : KvString();
  }
  KvString mappedFontName(const KvString& name, int32_t) override {
    asked.push_back(name.toAnsi());
    const auto found = map.find(name.toAnsi());
    if (found == map.end()) return KvString();
    return KvString(found->second.c_str(), int32_t(found->second.size()), KvCodePage(30));
  }
  void reportWarningTextInGroup(const char*, const KvString&) override {}
  std::map<std::string, std::string> map;
  std::vector<std::string> asked;

 private:
  FileServices& files_;
};

class KvDbFontServicesTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&files));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    ASSERT_NE(kvFontTableGlobal(), nullptr);  // the core module holds the root module
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    services = KvRxObjectImpl<KvDbFontServices>::createObject();
  }
  void TearDown() override {
    services = nullptr;
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  FileServices files;
  MappingHost host{files};
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbFontServices> services;
};

const Bytes kBox = {0x01, 0x20, 0x2c, 0x28, 0x24, 0};

}  // namespace

// A style that must not be mapped loads the file it names, and so does its path; the mapped and
// the unmapped load of one name are cached apart, so neither answers the other.
TEST_F(KvDbFontServicesTest, StylesWithoutHostMappingLoadTheFontTheyName) {
  files.files["/f/chosen.shx"] = shapeFile({{65, "A", kBox}});
  files.files["/f/remapped.shx"] = shapeFile({{66, "B", kBox}});
  host.map = {{"chosen.shx", "remapped.shx"}};
  const struct {
    bool unmapped;
    const char* font;
    bool mapAsked;
  } loads[] = {
      {true, "chosen.shx", false},
      {false, "remapped.shx", true},  // not the unmapped font cached by the first load
      {true, "chosen.shx", false},    // nor the mapped one cached by the second
      {false, "remapped.shx", false},  // from the cache
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(std::string(load.font) + (load.unmapped ? " unmapped" : " mapped"));
    host.asked.clear();
    KvGiTextStyle style;
    style.assignFontFile(u"chosen.shx");
    style.assignNoHostFontMapping(load.unmapped);
    services->loadStyleFonts(style, database.get());
    ASSERT_TRUE(style.font());
    EXPECT_EQ(std::string(style.font()->fontName().toAnsi()), load.font);
    EXPECT_EQ(style.fontPath().toAnsi(), std::string("/f/") + load.font);
    EXPECT_TRUE(style.font()->hasCharacter(load.unmapped ? 65 : 66));
    EXPECT_EQ(!host.asked.empty(), load.mapAsked);
    EXPECT_TRUE(style.fontsLoaded());
    EXPECT_EQ(style.noHostFontMapping(), load.unmapped);  // the caller's to clear
  }
}

}  // namespace kvdbfontservicestest
