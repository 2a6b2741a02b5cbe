#include "ExSystemServices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvResultMessages.h"
#include "KvStreamBuf.h"

namespace exsystemservicestest {

namespace exsystemservicestest {

namespace {

using Services = KvStaticRxObject<ExSystemServices>;

constexpr uint32_t kRead = KvBaseFileBuf::kRead;
constexpr uint32_t kWrite = KvBaseFileBuf::kWrite;

class ExSystemServicesTest : public ::testing::Test {
 protected:
  Services services;
  KvTempFolder temp;
};

TEST_F(ExSystemServicesTest, AccessFileTestsExistenceAndKind) {
  writeWholeFile(temp.path("file"), {1});
  ASSERT_EQ(mkdir(temp.path("folder").c_str(), 0755), 0);
  struct Case {
    const char* entry;
    uint32_t access;
    bool accessible;
  };
  const Case cases[] = {
      {"file", 0, true},        {"file", kRead, true},
      {"file", kWrite, true},   {"file", kRead | kWrite, true},
      {"folder", 0, false},     {"folder", kRead, false},
      {"missing", 0, false},    {"missing", kRead, false},
      {"file/inner", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(services.accessFile(temp.name(c.entry), c.access), c.accessible)
        << c.entry << " " << std::hex << c.access;
  EXPECT_FALSE(services.accessFile(KvString(), 0));
}

// A file with that very name exists and is reachable by another spelling; the "rx:" name alone
// is refused.
TEST_F(ExSystemServicesTest, RxNamesNeverReachTheFileSystem) {
  writeWholeFile(temp.path("rx:probe"), {1});
  writeWholeFile(temp.path("RX:probe"), {1});
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(temp.folder().c_str()), 0);
  const bool plain = services.accessFile(u"rx:probe", 0);
  const bool dotted = services.accessFile(u"./rx:probe", 0);
  const bool capitals = services.accessFile(u"RX:probe", 0);
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_FALSE(plain);
  EXPECT_TRUE(dotted);
  EXPECT_TRUE(capitals);
}

TEST_F(ExSystemServicesTest, FileSizeOrMinusOne) {
  writeWholeFile(temp.path("empty"), {});
  writeWholeFile(temp.path("some"), patternBytes(0, 12345));
  ASSERT_EQ(mkdir(temp.path("folder").c_str(), 0755), 0);
  EXPECT_EQ(services.fileSize(temp.name("empty")), 0);
  EXPECT_EQ(services.fileSize(temp.name("some")), 12345);
  EXPECT_EQ(services.fileSize(temp.name("missing")), -1);
  EXPECT_EQ(services.fileSize(temp.name("folder")), -1);
  EXPECT_EQ(services.fileSize(wideOf(temp.folder() + "\\some")), 12345);
}

TEST_F(ExSystemServicesTest, FileTimesAreSecondsSince1970) {
  const int64_t before = int64_t(std::time(nullptr));
  writeWholeFile(temp.path("f"), {1});
  const int64_t after = int64_t(std::time(nullptr));
  // A fresh file was made (and, without a birth time, modified) between the two readings.
  const int64_t created = services.fileCreationTime(temp.name("f"));
  EXPECT_GE(created, before - 1);
  EXPECT_LE(created, after + 1);

  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};  // 2001-09-09 01:46:40 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, temp.path("f").c_str(), times, 0), 0);
  EXPECT_EQ(services.fileModificationTime(temp.name("f")), 1000000000);

  EXPECT_EQ(services.fileCreationTime(temp.name("missing")), -1);
  EXPECT_EQ(services.fileModificationTime(temp.name("missing")), -1);
}

TEST_F(ExSystemServicesTest, FormatsMessagesOfTheTable) {
  EXPECT_EQ(services.formatMessageV(901, nullptr), KvString(u"Unknown message (code: 901)"));
  EXPECT_EQ(services.formatMessageV(900, nullptr), KvString(kvrxMessageText(900)));
  EXPECT_EQ(services.formatMessageV(eFileNotFound, nullptr), KvString(kvrxMessageText(57)));
  // Entry 850 takes two wide strings.
  EXPECT_EQ(services.formatMessage(850, u"KvA", u"KvB"),
            KvString(u"Object of class KvA can't be cast to KvB."));
}

TEST_F(ExSystemServicesTest, EnvironmentRoundTrip) {
  const KvString name = u"KV_APP_TEST_VARIABLE";
  // Non-ASCII text and backslashes stay as they are: a value is not a path.
  const KvString value = wideOf("C:\\Fonts;/usr/share/\xC3\xA9\xE5\x9B\xB3");
  ASSERT_EQ(services.setEnvVar(name, value), eOk);
  KvString read = u"untouched";
  EXPECT_EQ(services.getEnvVar(name, read), eOk);
  EXPECT_EQ(read, value);
  // The process's environment holds it, as UTF-8.
  ASSERT_NE(std::getenv("KV_APP_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(std::string(std::getenv("KV_APP_TEST_VARIABLE")),
            "C:\\Fonts;/usr/share/\xC3\xA9\xE5\x9B\xB3");

  // An empty value removes the variable.
  ASSERT_EQ(services.setEnvVar(name, KvString()), eOk);
  read = u"untouched";
  EXPECT_EQ(services.getEnvVar(name, read), eKeyNotFound);
  EXPECT_EQ(read, KvString(u"untouched"));
  EXPECT_EQ(std::getenv("KV_APP_TEST_VARIABLE"), nullptr);

  EXPECT_EQ(services.setEnvVar(u"KV=BAD", u"x"), eCantSetEnvVar);
  EXPECT_EQ(services.setEnvVar(KvString(), u"x"), eCantSetEnvVar);
  EXPECT_EQ(services.getEnvVar(KvString(), read), eKeyNotFound);
}

TEST_F(ExSystemServicesTest, CreateFileChoosesTheStreamByAccess) {
  writeWholeFile(temp.path("in"), {1, 2, 3});
  struct Case {
    uint32_t access;
    uint32_t disposition;
    bool writeStream;
  };
  const Case cases[] = {
      {kRead | kWrite, 3, true}, {kWrite, 4, true}, {kRead, 3, false},
      {kRead, 4, false},         {0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access);
    KvSmartPtr<KvStreamBuf> stream =
        services.createFile(temp.name("in"), c.access, 0x40, c.disposition);
    ASSERT_TRUE(stream);
    EXPECT_EQ(dynamic_cast<KvWrFileBuf*>(stream.get()) != nullptr, c.writeStream);
    EXPECT_EQ(dynamic_cast<KvRdFileBuf*>(stream.get()) != nullptr, !c.writeStream);
    EXPECT_EQ(stream->sourceName(), temp.name("in"));
    EXPECT_EQ(stream->size(), 3u);
    EXPECT_EQ(stream->referenceCount(), 1);
  }
  KvSmartPtr<KvStreamBuf> in = services.createFile(temp.name("in"), kRead, 0x40, 3);
  EXPECT_EQ(in->readByte(), 1);
}

TEST_F(ExSystemServicesTest, CreateFilePassesOpenErrorsOn) {
  const KvRaised empty = raisedBy([&] { services.createFile(KvString(), kRead, 0x40, 3); });
  EXPECT_FALSE(empty.fileException);
  EXPECT_EQ(empty.code, eNoFileName);
  const KvRaised missing = raisedBy([&] { services.createFile(temp.name("no"), kRead, 0x40, 3); });
  EXPECT_TRUE(missing.fileException);
  EXPECT_EQ(missing.code, eFileNotFound);
  EXPECT_NE(missing.text.find(temp.path("no")), std::string::npos);
  KvSmartPtr<KvStreamBuf> out = services.createFile(temp.name("w"), kWrite, 0x10, 1);
  EXPECT_EQ(raisedBy([&] { services.createFile(temp.name("w"), kWrite, 0x40, 3); }).code,
            eFileSharingViolation);
}

TEST_F(ExSystemServicesTest, SystemCodePageFromTheAnsiCodePage) {
  const struct {
    uint32_t ansi;
    int32_t id;
  } cases[] = {{874, 37},  {932, 38},  {936, 39},  {949, 40},  {950, 41},  {1200, 43},
               {1250, 28}, {1251, 29}, {1252, 30}, {1253, 32}, {1254, 33}, {1255, 34},
               {1256, 35}, {1257, 36}, {1258, 0},  {437, 0},   {65001, 0}};
  for (const auto& c : cases) {
    KvStaticRxObject<ExSystemServices> withPage(c.ansi);
    EXPECT_EQ(int32_t(withPage.systemCodePage()), c.id) << c.ansi;
  }
  // Without one of its own the platform takes the runtime's setting, "ansi_1252" by default.
  EXPECT_EQ(services.systemCodePage(), kvrxSystemCodePage());
  EXPECT_EQ(int32_t(services.systemCodePage()), 30);
}

}  // namespace

}  // namespace exsystemservicestest

}  // namespace exsystemservicestest
