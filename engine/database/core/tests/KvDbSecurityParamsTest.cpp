#include "KvDbLoadedCore.h"
#include "KvDbSecurityParams.h"

namespace kvdbsecurityparamstest {

namespace {

using SecurityParams = KvDbLoadedCore;

KvDbSecurityParams filled() {
  KvDbSecurityParams p;
  p.flags = 0x3;
  p.password = KvString(u"s\u00e9same");
  p.providerType = 1;
  p.providerName = KvString(u"Microsoft Base Cryptographic Provider v1.0");
  p.algorithm = 0x6801;
  p.keyLength = 128;
  p.certSubject = KvString(u"Drafting Office");
  p.certIssuer = KvString(u"Issuer");
  p.certSerialNumber = KvString(u"0A1B");
  p.comment = KvString(u"signed");
  p.timeServer = KvString(u"time.example");
  return p;
}

}  // namespace

TEST_F(SecurityParams, ANewDatabaseIsNotProtectedAndHoldsTheProviderDefaults) {
  KvDbSecurityParams read;
  read.flags = 7;
  read.password = KvString(u"left over");
  database->securityParams(read);
  EXPECT_EQ(read, KvDbSecurityParams());
  EXPECT_EQ(read.flags, 0u);
  EXPECT_TRUE(read.password.isEmpty());
  EXPECT_EQ(read.algorithm, 0x6801u);
  EXPECT_EQ(read.keyLength, 40u);
  EXPECT_FALSE(database->isProtected());
}

TEST_F(SecurityParams, SetSettingsReadBackFieldByField) {
  const KvDbSecurityParams stored = filled();
  database->setSecurityParams(stored);
  KvDbSecurityParams read;
  database->securityParams(read);
  EXPECT_EQ(read, stored);
  EXPECT_EQ(read.providerName, stored.providerName);
  EXPECT_EQ(read.keyLength, 128u);
  EXPECT_EQ(read.timeServer, stored.timeServer);
  KvDbSecurityParams copied;
  EXPECT_TRUE(database->isProtected(&copied));
  EXPECT_EQ(copied, stored);
}

TEST_F(SecurityParams, ProtectedNeedsAFlagAndAPasswordOrASigner) {
  const struct {
    uint32_t flags;
    const char16_t* password;
    const char16_t* subject;
    bool protectedDrawing;
  } cases[] = {
      {0, u"", u"", false},
      {0, u"secret", u"Signer", false},
      {1, u"", u"", false},
      {1, u"secret", u"", true},
      {2, u"", u"Signer", true},
      {0x20, u"secret", u"Signer", true},
  };
  for (const auto& c : cases) {
    KvDbSecurityParams p;
    p.flags = c.flags;
    p.password = KvString(c.password);
    p.certSubject = KvString(c.subject);
    database->setSecurityParams(p);
    EXPECT_EQ(database->isProtected(), c.protectedDrawing)
        << c.flags << " " << KvString(c.password).toAnsi() << " " << KvString(c.subject).toAnsi();
  }
}

}  // namespace kvdbsecurityparamstest
