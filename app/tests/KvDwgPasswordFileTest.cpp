// Password-protected drawings of the 2004 and 2007 formats as the program writes and reads them:
// the round trip with the password, how a password is found when none is given, what a wrong one
// or a missing crypt service gives, the security record and which sections are encrypted, and
// the converter, which has no password to give.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KvDbCrypt.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbEngineTest.h"
#include "KvDbPreviewImage.h"
#include "KvDbSecurityParams.h"
#include "KvDwgFileSecurity.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvMemoryStream.h"
#include "KvPwdCacheImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvTestPaths.h"
#include "KvTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvdwgpasswordfiletest {

namespace {

namespace fs = std::filesystem;

const char16_t kPassword[] = u"Tr0ub4dor&3";

// A host that keeps the passwords of the batch and offers, when asked, the ones the test gives
// it, in order; it records every warning and every file it was asked about.
class PasswordHost : public KvWarningRecordingHost {
 public:
  KvSmartPtr<KvPwdCache> passwordCache() override {
    if (!cache) cache = KvSmartPtr<KvPwdCache>(KvRxObjectImpl<KvPwdCacheImpl>::createObject().get());
    return cache;
  }
  bool askPassword(const KvString& drawingFileName, bool, KvString& password) override {
    asked.push_back(drawingFileName.toAnsi());
    if (offers.empty()) return false;
    password = KvString(offers.front().c_str());
    offers.erase(offers.begin());
    return true;
  }

  KvSmartPtr<KvPwdCache> cache;
  std::vector<std::u16string> offers;
  std::vector<std::string> asked;
};

std::vector<std::u16string> cached(PasswordHost& host) {
  std::vector<std::u16string> out;
  for (auto it = host.passwordCache()->newIterator(); !it->done(); it->next()) {
    KvString p;
    it->get(p);
    out.emplace_back(p.view());
  }
  return out;
}

struct Version {
  const char* name;
  KvDb::DwgVersion version;
};
constexpr Version kProtectedVersions[] = {{"2004", KvDb::kDwgAC1018},
                                          {"2007", KvDb::kDwgAC1021}};

class DwgPassword : public KvDbDrawingEngineTest<PasswordHost> {
 protected:
  void TearDown() override {
    KvDwgFileSecurity::setWrongPasswordDelay(std::chrono::milliseconds(2000));
    KvDbDrawingEngineTest<PasswordHost>::TearDown();
  }

  // A new runtime and drawing for the next case of a table.
  void fresh() {
    TearDown();
    SetUp();
  }

  void protect(KvDbDatabase* drawing, uint32_t flags, const KvString& password) {
    KvDbSecurityParams params;
    drawing->securityParams(params);
    params.flags = flags;
    params.password = password;
    drawing->setSecurityParams(params);
  }

  // The sample drawing protected with kPassword, saved in the version into a named stream.
  KvSmartPtr<kvdwgfiletest::NamedStream> protectedFile(KvDb::DwgVersion version,
                                                       uint32_t flags = 0x3) {
    made = kvdwgfiletest::makeSampleDrawing(database.get());
    protect(database.get(), flags, KvString(kPassword));
    const KvSmartPtr<KvMemoryStream> saved = saveDrawing(database.get(), 0, version);
    if (!saved) return KvSmartPtr<kvdwgfiletest::NamedStream>();
    return kvdwgfiletest::namedStream(contentsOf(saved.get()), u"/drawings/vault.dwg");
  }

  // The result code of loading the stream with the password; eOk with the drawing in out.
  KvResult load(KvStreamBuf* stream, const KvString& password,
                KvSmartPtr<KvDbDatabase>* out = nullptr) {
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    stream->moveTo(0, KvStreamBuf::kBegin);
    try {
      loaded->loadFromStream(stream, false, nullptr, password, false);
    } catch (const KvError& e) {
      lastError = e.fullText().toAnsi();
      return e.resultCode();
    }
    if (out) *out = loaded;
    return eOk;
  }

  std::map<std::string, KvDbObjectId> made;
  std::string lastError;
};

}  // namespace

TEST_F(DwgPassword, ADrawingSavedWithAPasswordReadsBackEqualWithIt) {
  for (const Version& v : kProtectedVersions) {
    SCOPED_TRACE(v.name);
    const auto file = protectedFile(v.version);
    ASSERT_TRUE(file);
    KvSmartPtr<KvDbDatabase> loaded;
    ASSERT_EQ(load(file.get(), KvString(kPassword), &loaded), eOk) << lastError;
    for (const auto& [name, id] : made) {
      SCOPED_TRACE(name);
      const KvDbObjectId back = loaded->getObjectIdByHandle(id.handle());
      ASSERT_FALSE(back.isNull());
      EXPECT_EQ(kvdwgfiletest::stateOf(loaded.get(), back.openOrThrow().get()),
                kvdwgfiletest::stateOf(database.get(), id.openOrThrow().get()));
    }
    // The drawing keeps its protection for the next save, and no host was asked.
    KvDbSecurityParams params;
    EXPECT_TRUE(loaded->isProtected(&params));
    EXPECT_EQ(params.flags, 0x3u);
    EXPECT_EQ(params.password, KvString(kPassword));
    EXPECT_TRUE(host.asked.empty());
    // Saved again, it is still protected with the same password.
    const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), 0, v.version);
    ASSERT_TRUE(again);
    EXPECT_EQ(load(again.get(), KvString()), eDwgFileIsEncrypted);
    EXPECT_EQ(load(again.get(), KvString(kPassword)), eOk) << lastError;
    loaded = nullptr;
    host.asked.clear();
    host.cache = nullptr;
    fresh();
  }
}

TEST_F(DwgPassword, AWrongPasswordFailsAfterTheDelayWithoutTryingTheCache) {
  const auto file = protectedFile(KvDb::kDwgAC1018);
  ASSERT_TRUE(file);
  host.passwordCache()->add(KvString(kPassword));
  const std::chrono::milliseconds delay(250);
  KvDwgFileSecurity::setWrongPasswordDelay(delay);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(load(file.get(), KvString(u"swordfish")), eInvalidPassword);
  EXPECT_GE(std::chrono::steady_clock::now() - start, delay);
  EXPECT_NE(lastError.find("The password is incorrect"), std::string::npos) << lastError;
  EXPECT_NE(lastError.find("/drawings/vault.dwg"), std::string::npos) << lastError;
  EXPECT_TRUE(host.asked.empty());
}

TEST_F(DwgPassword, WithoutAPasswordTheCacheThenTheHostAreTried) {
  const struct {
    const char* name;
    std::vector<std::u16string> cache;
    std::vector<std::u16string> offers;
    KvResult result;
    size_t asked;
    std::vector<std::u16string> cacheAfter;
  } cases[] = {
      {"cache holds it", {u"first", kPassword}, {u"never"}, eOk, 0, {u"first", kPassword}},
      {"host offers it", {u"first"}, {u"second", kPassword}, eOk, 2, {u"first", kPassword}},
      {"nobody has it", {u"first"}, {u"second"}, eDwgFileIsEncrypted, 2, {u"first"}},
      {"no cache, no host", {}, {}, eDwgFileIsEncrypted, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = protectedFile(KvDb::kDwgAC1021);
    ASSERT_TRUE(file);
    for (const std::u16string& p : c.cache)
      host.passwordCache()->add(KvString(p.c_str()));
    host.offers = c.offers;
    EXPECT_EQ(load(file.get(), KvString()), c.result) << lastError;
    EXPECT_EQ(host.asked.size(), c.asked);
    for (const std::string& name : host.asked)
      EXPECT_EQ(name, "/drawings/vault.dwg");
    EXPECT_EQ(cached(host), c.cacheAfter);
    if (c.result != eOk) {
      EXPECT_NE(lastError.find(".dwg file is encrypted"), std::string::npos) << lastError;
      EXPECT_NE(lastError.find("/drawings/vault.dwg"), std::string::npos) << lastError;
    }
    host.cache = nullptr;
    host.asked.clear();
    fresh();
  }
}

TEST_F(DwgPassword, WithoutTheCryptServiceProtectedDrawingsAreNeitherReadNorWritten) {
  for (const Version& v : kProtectedVersions) {
    SCOPED_TRACE(v.name);
    const auto file = protectedFile(v.version);
    ASSERT_TRUE(file);
    const KvRxObjectPtr service = kvrxServiceDictionary()->lookup(KvString(u"KvDbCrypt"));
    ASSERT_TRUE(service);
    kvrxServiceDictionary()->removeByKey(KvString(u"KvDbCrypt"));
    EXPECT_EQ(load(file.get(), KvString(kPassword)), eDecryptionError) << lastError;
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    EXPECT_EQ(errorRaisedBy([&] { database->saveToStream(out.get(), 0, v.version, false, 16); }),
              eDecryptionError);
    kvrxServiceDictionary()->store(KvString(u"KvDbCrypt"), service.get());
    fresh();
  }
}

TEST_F(DwgPassword, EncryptionWithoutAPasswordIsRefused) {
  for (const Version& v : kProtectedVersions) {
    SCOPED_TRACE(v.name);
    protect(database.get(), 0x1, KvString());
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    try {
      database->saveToStream(out.get(), 0, v.version, false, 16);
      ADD_FAILURE() << "saved an encrypted drawing without a password";
    } catch (const KvError& e) {
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("no password"), std::string::npos)
          << e.fullText().toAnsi();
    }
  }
  // Signing alone is not offered here: the drawing is saved unprotected and says so.
  protect(database.get(), 0x10, KvString());
  const KvSmartPtr<KvMemoryStream> signedOnly = saveDrawing(database.get(), 0, KvDb::kDwgAC1018);
  ASSERT_TRUE(signedOnly);
  const std::string bytes = contentsOf(signedOnly.get());
  EXPECT_EQ(kvdwgfiletest::le32(bytes, 0x18), 0u);
  EXPECT_EQ(load(signedOnly.get(), KvString()), eOk) << lastError;
}

// The 2004 container of a protected file: the security record, which sections are encrypted,
// and the pages a signature would cover.
TEST_F(DwgPassword, The2004ContainerHoldsTheSecurityRecordAndEncryptsTheFlaggedSections) {
  const auto file = protectedFile(KvDb::kDwgAC1018);
  ASSERT_TRUE(file);
  const std::string bytes = kvdwgfiletest::contentOf(file.get());
  EXPECT_EQ(kvdwgfiletest::le32(bytes, 0x18), 0x3u);
  KvDwgR18FileController container;
  container.openContainer(file.get());
  const struct {
    const char* section;
    int32_t encryption;
  } expected[] = {
      {KvDwgR18::kSecuritySection, 0},       {KvDwgR18::kFileDepListSection, 2},
      {KvDwgR18::kAppInfoSection, 0},        {KvDwgR18::kPreviewSection, 1},
      {KvDwgR18::kRevHistorySection, 0},     {KvDwgR18::kObjectsSection, 1},
      {KvDwgR18::kObjFreeSpaceSection, 0},   {KvDwgR18::kTemplateSection, 0},
      {KvDwgR18::kHandlesSection, 1},        {KvDwgR18::kClassesSection, 1},
      {KvDwgR18::kAuxHeaderSection, 0},      {KvDwgR18::kHeaderSection, 1},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.section);
    KvDwgR18FileSection* section = container.findSection(e.section);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->encryption(), e.encryption);
  }
  EXPECT_EQ(container.findSection(KvDwgR18::kSignatureSection), nullptr);

  // Read without a password: the plain sections are there, the encrypted ones refuse.
  KvDwgR18FileSection* security = container.findSection(KvDwgR18::kSecuritySection);
  std::vector<uint8_t> record(size_t(security->dataSize()));
  security->moveTo(0, KvStreamBuf::kBegin);
  security->readBytes(record.data(), uint32_t(record.size()));
  const std::string r(record.begin(), record.end());
  const uint32_t head[] = {12, 0, 0xABCDABCD, 0, 0};
  for (size_t k = 0; k < 5; ++k)
    EXPECT_EQ(kvdwgfiletest::le32(r, 4 * k), head[k]) << "word " << k;
  EXPECT_EQ(kvdwgfiletest::le32(r, 20), 0x6801u);
  EXPECT_EQ(kvdwgfiletest::le32(r, 24), 40u);
  ASSERT_EQ(kvdwgfiletest::le32(r, 28), 16u);
  ASSERT_EQ(r.size(), 32u + 16u);
  std::vector<uint8_t> test(record.begin() + 32, record.end());
  EXPECT_NE(std::string(test.begin(), test.end()), KvDwgFileSecurity::kTestText);
  const auto crypt = KvRxObjectImpl<KvDbCryptImpl>::createObject();
  ASSERT_TRUE(crypt->initialize(KvString(kPassword), 0, KvString(), 0x6801, 40));
  ASSERT_TRUE(crypt->decryptData(test.data(), uint32_t(test.size())));
  EXPECT_EQ(std::string(test.begin(), test.end()), KvDwgFileSecurity::kTestText);

  std::vector<uint8_t> plain(16);
  KvDwgR18FileSection* deps = container.findSection(KvDwgR18::kFileDepListSection);
  deps->moveTo(0, KvStreamBuf::kBegin);
  EXPECT_NO_THROW(deps->readBytes(plain.data(), 16));
  KvDwgR18FileSection* header = container.findSection(KvDwgR18::kHeaderSection);
  header->moveTo(0, KvStreamBuf::kBegin);
  EXPECT_EQ(errorRaisedBy([&] { header->readBytes(plain.data(), 16); }),
            eDwgFileIsEncrypted);

  // A signature would cover every section's pages but those of section 0, "AcDb:Header".
  size_t fed = 0;
  container.hashPagesForSignature(-1, [&](const uint8_t*, size_t) { ++fed; });
  std::vector<std::vector<uint8_t>> pages;
  size_t pagesOfAll = 0;
  size_t pagesOfHeader = 0;
  for (size_t k = 0; k < container.fileInfo()->sections.size(); ++k) {
    KvDwgR18FileSection& s = *container.fileInfo()->sections.at(k);
    const size_t n = s.readRawPages(pages);
    pagesOfAll += n;
    if (s.sectionNumber() == 0) pagesOfHeader += n;
  }
  EXPECT_EQ(header->sectionNumber(), 0);
  EXPECT_GT(pagesOfHeader, 0u);
  EXPECT_EQ(fed, pagesOfAll - pagesOfHeader);
}

TEST_F(DwgPassword, The2007ContainerEncryptsTheFlaggedSectionsOnly) {
  const struct {
    uint32_t flags;
    uint64_t objects;
    uint64_t preview;
  } cases[] = {{0x1, 1, 0}, {0x2, 0, 1}, {0x3, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const auto file = protectedFile(KvDb::kDwgAC1021, c.flags);
    ASSERT_TRUE(file);
    KvDwgR21FileController container;
    const KvDwgR18PlainHeader plain = container.openContainer(file.get());
    EXPECT_EQ(plain.securityFlags, c.flags);
    ASSERT_NE(container.findSection(KvDwgR18::kSecuritySection), nullptr);
    EXPECT_EQ(container.findSection(KvDwgR18::kSecuritySection)->encrypted(), 0u);
    EXPECT_EQ(container.findSection(KvDwgR18::kFileDepListSection)->encrypted(), 2u);
    EXPECT_EQ(container.findSection(KvDwgR18::kObjectsSection)->encrypted(), c.objects);
    EXPECT_EQ(container.findSection(KvDwgR18::kHeaderSection)->encrypted(), c.objects);
    EXPECT_EQ(container.findSection(KvDwgR18::kPreviewSection)->encrypted(), c.preview);
    EXPECT_EQ(load(file.get(), KvString(kPassword)), eOk) << lastError;
    fresh();
  }
}

// A protected drawing whose flags encrypt its properties keeps its preview encrypted too: read
// back with the password, the preview is the one saved, byte for byte, in both containers.
TEST_F(DwgPassword, AnEncryptedPreviewReadsBackWithThePassword) {
  for (const Version& v : kProtectedVersions) {
    SCOPED_TRACE(v.name);
    kvdwgfiletest::makeSampleDrawing(database.get());
    protect(database.get(), 0x3, KvString(kPassword));
    // The preview the drawing holds is the one saved: no device draws a new one.
    KvDbPreviewImage& preview = kvdbPreviewImage(database.get());
    preview.headerData.resize(80, 0);
    for (int32_t k = 0; k < 80; k += 7)
      preview.headerData.writableAt(k) = uint8_t(k + 1);
    for (int32_t k = 0; k < 1000; ++k)
      preview.bitmap.pushBack(uint8_t((k * 37) ^ (k >> 3)));
    kvdbSetKeepPreview(database.get(), true);
    const KvSmartPtr<KvMemoryStream> saved = KvMemoryStream::createNew(4096);
    ASSERT_NO_THROW(database->saveToStream(saved.get(), 0, v.version, true, 16));
    const auto file = kvdwgfiletest::namedStream(contentsOf(saved.get()), u"/drawings/vault.dwg");
    KvSmartPtr<KvDbDatabase> loaded;
    ASSERT_EQ(load(file.get(), KvString(kPassword), &loaded), eOk) << lastError;
    const KvDbPreviewImage& back = kvdbPreviewImage(loaded.get());
    EXPECT_TRUE(back.bitmap == preview.bitmap) << back.bitmap.length() << " bytes";
    EXPECT_TRUE(back.headerData == preview.headerData) << back.headerData.length() << " bytes";
    EXPECT_TRUE(back.png.isEmpty());
    loaded = nullptr;
    host.cache = nullptr;
    fresh();
  }
}

// The converter gives no password and asks for none: a protected drawing fails, naming the file,
// and nothing is written; the password appears in none of its output.
TEST_F(DwgPassword, TheConverterRefusesAProtectedDrawingAndWritesNothing) {
  KvTempFolder temp;
  const auto file = protectedFile(KvDb::kDwgAC1018);
  ASSERT_TRUE(file);
  const std::string bytes = kvdwgfiletest::contentOf(file.get());
  writeWholeFile(temp.path("vault.dwg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ProgramRun run =
      runProgram(temp, {"/InFile", temp.path("vault.dwg"), "/OutFile", temp.path("vault.dxf")});
  EXPECT_EQ(run.status, kExitFailedFile);
  EXPECT_NE(run.err.find(".dwg file is encrypted"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(temp.path("vault.dwg")), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("recover"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(temp.path("vault.dxf")));
  const std::string narrow = KvString(kPassword).toAnsi();
  for (const std::string& text : {run.out, run.err})
    EXPECT_EQ(text.find(narrow), std::string::npos);
  for (const std::string& warning : host.warnings)
    EXPECT_EQ(warning.find(narrow), std::string::npos);
}

}  // namespace kvdwgpasswordfiletest
