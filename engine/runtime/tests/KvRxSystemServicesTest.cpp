#include "KvRxSystemServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "KvCodePageTable.h"
#include "KvFakeSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvStreamBuf.h"
#include "KvTestSupport.h"

namespace kvrxsystemservicestest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Checks the groups 8-4-4-4-12 of lower-case hexadecimal digits.
void expectGuidGroups(const std::string& text) {
  ASSERT_EQ(text.size(), 36u) << text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(text[i], '-') << text;
    else
      EXPECT_TRUE(isLowerHex(text[i])) << text;
  }
}

// Points an environment variable elsewhere for one test.
struct EnvVar {
  std::string name, saved;
  bool had;
  EnvVar(const char* n, const char* value) : name(n) {
    const char* old = getenv(n);
    had = old != nullptr;
    if (had) saved = old;
    setenv(n, value, 1);
  }
  ~EnvVar() {
    if (had)
      setenv(name.c_str(), saved.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

}  // namespace

TEST(KvRxSystemServices, NewIdentifiers) {
  KvFakeSystemServices services;
  const std::string braced = narrow(services.newGuidText());
  ASSERT_EQ(braced.size(), 38u);
  EXPECT_EQ(braced.front(), '{');
  EXPECT_EQ(braced.back(), '}');
  expectGuidGroups(braced.substr(1, 36));
  expectGuidGroups(narrow(services.newGuidPlainText()));
  EXPECT_NE(services.newGuidPlainText(), services.newGuidPlainText());
  EXPECT_FALSE(services.newGuid().isNull());
}

TEST(KvRxSystemServices, Defaults) {
  KvFakeSystemServices services;
  EXPECT_FALSE(services.createFile(KvString(u"any"), 0x80000000, 0x40, 3));
  EXPECT_FALSE(services.accessFile(KvString(u"/"), 0x80000000));
  EXPECT_EQ(services.systemCodePage(), kvrxSystemCodePage());
  EXPECT_EQ(narrow(services.formatMessage(901)), "Unknown message (code: 901)");
  EXPECT_EQ(narrow(services.formatMessage(521, u"Layout")), "Layout dictionary missing");
  services.reportWarning(KvString(u"w"));
  EXPECT_EQ(services.warnings, (std::vector<std::string>{"w"}));
  EXPECT_FALSE(services.instantiateModule(KvString(u"NoSuchModule"), true));
  EXPECT_EQ(errorRaisedBy([&] { services.instantiateModule(KvString(u"NoSuchModule"), false); }),
            eFileNotFound);
}

TEST(KvRxSystemServices, TemporaryFolderEndsWithASeparator) {
  KvFakeSystemServices services;
  {
    EnvVar tmp("TMPDIR", "/tmp");
    EXPECT_EQ(narrow(services.temporaryFolder()), "/tmp/");
  }
  {
    EnvVar tmp("TMPDIR", "/no/such/folder");
    EXPECT_TRUE(services.temporaryFolder().isEmpty());
  }
}

TEST(KvRxSystemServices, UserNames) {
  KvFakeSystemServices services;
  const KvString login = services.userNameOfKind(1);
  EXPECT_FALSE(login.isEmpty());
  EXPECT_EQ(login.indexOf(u','), -1);
  services.userNameOfKind(3);  // a display name may be empty; it must not fail
}

TEST(KvRxSystemServices, PrintConsoleWritesTheNarrowTextToAFile) {
  char path[] = "/tmp/kvconsoleXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  kvrxPrintConsole(u"%ls: %d\u00E9\n", u"count", 7);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fd);
  FILE* f = fopen(path, "rb");
  ASSERT_TRUE(f);
  char buffer[64] = {};
  const size_t n = fread(buffer, 1, sizeof buffer, f);
  fclose(f);
  unlink(path);
  EXPECT_EQ(std::string(buffer, n), "count: 7\xE9\n");  // the system code page, not UTF-16
}

}  // namespace kvrxsystemservicestest
