#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbCrypt.h"
#include "KvDbDatabase.h"
#include "KvDbSecurityParams.h"
#include "KvDwgFileSecurity.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18TestContainer.h"
#include "KvDwgR18SmallSections.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdwgfilesecuritytest {

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

const char16_t kBaseProvider[] = u"Microsoft Base Cryptographic Provider v1.0";

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> bytesOf(KvStreamBuf& s) {
  std::vector<uint8_t> b(size_t(s.size()));
  s.moveTo(0, KvStreamBuf::kBegin);
  if (!b.empty()) s.readBytes(b.data(), uint32_t(b.size()));
  s.moveTo(0, KvStreamBuf::kBegin);
  return b;
}

KvSmartPtr<KvMemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
  KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(256);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

// A host with one password to offer, once.
class OfferingHost : public KvTestHostAppServices {
 public:
  bool askPassword(const KvString&, bool, KvString& password) override {
    ++asked;
    if (offer.isEmpty()) return false;
    password = offer;
    offer = KvString();
    return true;
  }
  KvString offer;
  int asked = 0;
};

class DwgFileSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvDwgFileSecurity::setWrongPasswordDelay(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    KvDwgFileSecurity::setWrongPasswordDelay(std::chrono::milliseconds(2000));
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // The security record a save of a drawing protected by the password writes.
  std::vector<uint8_t> recordFor(const KvString& password, uint32_t providerType = 1,
                                 const KvString& provider = KvString(kBaseProvider)) {
    KvDbSecurityParams params;
    params.flags = 0x1;
    params.password = password;
    params.providerType = providerType;
    params.providerName = provider;
    database->setSecurityParams(params);
    KvDwgFileSecurity writer;
    EXPECT_TRUE(writer.prepareSave(*database));
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(256);
    writer.writeSecurityData(*out);
    return bytesOf(*out);
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
};

}  // namespace

TEST_F(DwgFileSecurity, TheSecurityRecordHoldsTheProviderAndTheEncryptedTestText) {
  const std::vector<uint8_t> r = recordFor(KvString(u"open sesame"));
  const uint32_t nameBytes = 2 * uint32_t(std::char_traits<char16_t>::length(kBaseProvider));
  ASSERT_EQ(r.size(), 20 + nameBytes + 12 + 16);
  EXPECT_EQ(le32(r, 0), 12u);
  EXPECT_EQ(le32(r, 4), 0u);
  EXPECT_EQ(le32(r, 8), 0xABCDABCDu);
  EXPECT_EQ(le32(r, 12), 1u);
  EXPECT_EQ(le32(r, 16), nameBytes);
  for (size_t k = 0; k < nameBytes / 2; ++k)
    EXPECT_EQ(char16_t(r[20 + 2 * k] | r[21 + 2 * k] << 8), kBaseProvider[k]);
  EXPECT_EQ(le32(r, 20 + nameBytes), 0x6801u);
  EXPECT_EQ(le32(r, 24 + nameBytes), 40u);
  EXPECT_EQ(le32(r, 28 + nameBytes), 16u);
  std::vector<uint8_t> test(r.end() - 16, r.end());
  EXPECT_NE(std::memcmp(test.data(), KvDwgFileSecurity::kTestText, 16), 0);
  const auto crypt = KvRxObjectImpl<KvDbCryptImpl>::createObject();
  ASSERT_TRUE(crypt->initialize(KvString(u"open sesame"), 1, KvString(kBaseProvider), 0x6801, 40));
  ASSERT_TRUE(crypt->decryptData(test.data(), 16));
  EXPECT_EQ(std::memcmp(test.data(), KvDwgFileSecurity::kTestText, 16), 0);
}

TEST_F(DwgFileSecurity, APasswordIsCheckedAgainstTheTestBlock) {
  const std::vector<uint8_t> r = recordFor(KvString(u"open sesame"));
  const struct {
    const char16_t* given;
    const char16_t* offered;
    KvResult result;
    int asked;
  } cases[] = {
      {u"open sesame", u"", eOk, 0},
      {u"Open sesame", u"open sesame", eInvalidPassword, 0},
      {u"", u"open sesame", eOk, 1},
      {u"", u"close sesame", eDwgFileIsEncrypted, 2},
      {u"", u"", eDwgFileIsEncrypted, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "given \"" << KvString(c.given).toAnsi() << "\"");
    OfferingHost host;
    host.offer = KvString(c.offered);
    KvDwgFileSecurity reader;
    reader.setRequestPassword(KvString(c.given));
    const auto section = streamOf(r);
    EXPECT_EQ(errorRaisedBy([&] { reader.readSecurityData(*section, &host, KvString(u"x.dwg")); }),
              c.result);
    EXPECT_EQ(host.asked, c.asked);
    EXPECT_EQ(reader.keyReady(), c.result == eOk);
    if (c.result != eOk) continue;
    EXPECT_EQ(reader.securityParams().password, KvString(u"open sesame"));
    EXPECT_EQ(reader.securityParams().providerName, KvString(kBaseProvider));
    // The key is the drawing's: what one encrypts the other decrypts.
    std::vector<uint8_t> page(40, 0x5A);
    EXPECT_TRUE(reader.encrypt(page.data(), page.size()));
    const auto crypt = KvRxObjectImpl<KvDbCryptImpl>::createObject();
    ASSERT_TRUE(crypt->initialize(KvString(u"open sesame"), 1, KvString(kBaseProvider), 0x6801, 40));
    ASSERT_TRUE(crypt->decryptData(page.data(), uint32_t(page.size())));
    EXPECT_EQ(page, std::vector<uint8_t>(40, 0x5A));
  }
}

TEST_F(DwgFileSecurity, AProviderThatCannotServeTheKeyIsNamed) {
  std::vector<uint8_t> r = recordFor(KvString(u"pw"));
  // Key length 40 -> 512 bits, which no provider serves.
  const size_t keyAt = 24 + 2 * std::char_traits<char16_t>::length(kBaseProvider);
  r[keyAt] = 0;
  r[keyAt + 1] = 2;
  KvDwgFileSecurity reader;
  reader.setRequestPassword(KvString(u"pw"));
  const auto section = streamOf(r);
  try {
    reader.readSecurityData(*section, nullptr, KvString());
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eCryptProviderUnavailable);
    EXPECT_NE(std::string(e.fullText().toAnsi()).find(KvString(kBaseProvider).toAnsi()),
              std::string::npos)
        << e.fullText().toAnsi();
  }
}

TEST_F(DwgFileSecurity, PagesWithoutAnEstablishedPasswordAreRefusedAsEncrypted) {
  std::vector<uint8_t> page(32, 7);
  KvDwgFileSecurity security;
  EXPECT_FALSE(security.decrypt(page.data(), page.size()));
  EXPECT_EQ(errorRaisedBy([&] { security.decryptPage(page.data(), page.size()); }),
            eDwgFileIsEncrypted);
  EXPECT_EQ(errorRaisedBy([&] { security.encryptPage(page.data(), page.size()); }),
            eDwgFileIsEncrypted);
  EXPECT_EQ(page, std::vector<uint8_t>(32, 7));
  // Without the crypt service nothing can be decrypted at all.
  const auto section = streamOf(recordFor(KvString(u"pw")));
  const KvRxObjectPtr service = kvrxServiceDictionary()->lookup(KvString(u"KvDbCrypt"));
  kvrxServiceDictionary()->removeByKey(KvString(u"KvDbCrypt"));
  KvDwgFileSecurity without;
  EXPECT_EQ(errorRaisedBy([&] { without.decryptPage(page.data(), page.size()); }),
            eDecryptionError);
  EXPECT_EQ(errorRaisedBy([&] { without.readSecurityData(*section, nullptr, KvString()); }),
            eDecryptionError);
  EXPECT_FALSE(without.readSignatureData(*section));
  kvrxServiceDictionary()->store(KvString(u"KvDbCrypt"), service.get());
}

TEST_F(DwgFileSecurity, SignaturesAreReadButNeitherMadeNorVerifiedHere) {
  KvDwgSignatureRecord record;
  const auto empty = KvMemoryStream::createNew(64);
  record.write(*empty);
  EXPECT_EQ(le32(bytesOf(*empty), 0), 12u);
  record.sections = {3, 2, 1, 4};
  record.signature = {9, 8, 7};
  const auto out = KvMemoryStream::createNew(64);
  record.write(*out);

  KvDwgFileSecurity security;
  EXPECT_EQ(errorRaisedBy([&] {
              uint32_t status = 0;
              security.verifySignature(status);
            }),
            eExtendedError);
  ASSERT_TRUE(security.readSignatureData(*out));
  EXPECT_EQ(security.signature().sections, record.sections);
  EXPECT_EQ(security.signature().signature, record.signature);
  try {
    uint32_t status = 0;
    security.verifySignature(status);
    ADD_FAILURE() << "verified without a service";
  } catch (const KvError& e) {
    EXPECT_EQ(std::string(e.fullText().toAnsi()), "No service to verify Digital Signature!");
  }
  EXPECT_FALSE(security.makeSignature());
  EXPECT_FALSE(security.hasSignature());
  // A save asked to sign drops the request rather than claim a signature it cannot make.
  KvDbSecurityParams params;
  params.flags = 0x10;
  database->setSecurityParams(params);
  EXPECT_FALSE(security.prepareSave(*database));
  EXPECT_EQ(security.securityFlags(), 0u);
  EXPECT_FALSE(security.hasSignature());
}

TEST_F(DwgFileSecurity, TheSignatureCheckOfA2004FileNeedsAServiceOnlyWhenItIsSigned) {
  KvDwgSignatureRecord record;
  record.sections = {2, 1, 0};
  record.signature = {1, 2, 3, 4};
  const auto stored = KvMemoryStream::createNew(64);
  record.write(*stored);
  const struct {
    bool isSigned;
    const char* error;
  } cases[] = {{false, ""}, {true, "No service to verify Digital Signature!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.isSigned);
    std::vector<KvDwgR18Test::SectionContent> sections = {
        {"AcDb:Classes", std::vector<uint8_t>(40, 1)}, {"AcDb:Header", std::vector<uint8_t>(30, 2)}};
    if (c.isSigned) sections.insert(sections.begin(), {"AcDb:Signature", bytesOf(*stored), 0x7400, 1});
    const KvDwgR18Test::Built built = KvDwgR18Test::buildContainer(sections);
    const KvSmartPtr<KvDwgR18FileLoader> loader = KvDwgR18FileLoader::createInstance();
    loader->setStream(built.file.get());
    uint32_t result = 0;
    try {
      loader->verifySignature(result);
      EXPECT_FALSE(c.isSigned);
      EXPECT_EQ(result, 1u);
    } catch (const KvError& e) {
      EXPECT_EQ(std::string(e.fullText().toAnsi()), c.error);
    }
    if (c.isSigned) {
      EXPECT_EQ(loader->signature().sections, record.sections);
      EXPECT_EQ(loader->signature().signature, record.signature);
    }
  }
}

}  // namespace kvdwgfilesecuritytest
