// The proxy form in DXF: the groups each version writes, reading them back field by field, and
// bit counts that claim more than the chunks after them hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyTestData.h"
#include "KvMemoryStream.h"
#include "KvProxyClass.h"
#include "KvProxyStuff.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestStreams.h"

namespace kvproxydatadxftest {

namespace {

using KvDb::DwgVersion;

using Group = std::pair<int, std::string>;

// The groups of an ASCII DXF text.
std::vector<Group> groupsOf(const std::string& text) {
  std::vector<Group> groups;
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  for (size_t i = 0; i + 1 < lines.size(); i += 2)
    groups.emplace_back(std::stoi(lines[i]), lines[i + 1]);
  return groups;
}

class ProxyDataDxf : public KvDbIOLoadedTest {
 protected:
  void SetUp() override {
    KvDbIOLoadedTest::SetUp();
    if (HasFatalFailure()) return;
    original = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(u"KvTestDxfProxied");
    d.dxfClassName = KvString(u"KVTESTDXFPROXIED");
    original->describe(d);
    database->addDrawingClass(original.get(), false);
    for (int i = 0; i < 2; ++i)
      targets.push_back(database->addObject(KvDbDictionary::createInstance().get()));
  }
  void TearDown() override {
    loader = nullptr;
    original = nullptr;
    KvDbIOLoadedTest::TearDown();
  }

  // An ASCII filer over the stream for the database's file of the version.
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filerOver(KvStreamBuf* stream, DwgVersion version) {
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream);
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->attachStream(stream);
    filer->setController(loader.get());
    return filer;
  }

  // A proxy entity's data: a 2018 record's bits, its texts apart, two references.
  KvProxyStuff proxyData() const {
    KvProxyStuff data(true);
    data.setOriginalClass(original.get());
    data.setFormatVersion(KvDb::kDwgAC1032, 55);
    data.data() = kvTestBitsOf({0xDE, 0xAD, 0xBE, 0xEF, 0x40}, 35);
    data.stringData() = kvTestBitsOf({0x12, 0x34}, 16);
    data.references() = {{targets[0], kProxySoftPointer}, {targets[1], kProxyHardOwner}};
    return data;
  }

  std::string written(KvProxyStuff& data, DwgVersion version, const KvArray<uint8_t>& graphics) {
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = filerOver(out.get(), version);
    data.writeDxfData(*filer, &graphics);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestContentsOf(out.get());
  }

  // Reads the proxy form of the text back into data, graphics into graphics.
  KvResult readBack(const std::string& text, DwgVersion version, KvProxyStuff& data,
                    KvArray<uint8_t>& graphics) {
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(text.data(), uint32_t(text.size()));
    in->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = filerOver(in.get(), version);
    EXPECT_TRUE(filer->atSubclassMarker(KvString(u"AcDbProxyEntity")));
    return data.readDxfData(*filer, &graphics);
  }

  KvSmartPtr<KvProxyClass> original;
  KvSmartPtr<KvDbDxfLoader> loader;
  std::vector<KvDbObjectId> targets;
};

}  // namespace

// 92/93/96 hold the sizes up to 2007 (AC1021); 160/161/162 from 2010 on. 95 holds both versions
// up to 2013; 2018 (AC1032) writes 71 and 97. Release 14 writes neither versions nor 70.
TEST_F(ProxyDataDxf, EachVersionWritesItsGroupsAndReadsThemBack) {
  KvArray<uint8_t> graphics;
  for (const uint8_t b : {16, 0, 0, 0, 1, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0})
    graphics.append(b);
  const struct {
    DwgVersion version;
    std::set<int> present, absent;
  } cases[] = {
      {KvDb::kDwgAC1014, {100, 90, 91, 92, 93, 310, 330, 360, 94}, {95, 70, 71, 97, 96, 311, 160}},
      {KvDb::kDwgAC1015, {95, 70, 92, 93}, {71, 97, 96, 311, 160, 161, 162}},
      {KvDb::kDwgAC1021, {95, 70, 92, 96, 311, 93, 310}, {71, 97, 160, 161, 162}},
      {DwgVersion(29), {95, 70, 160, 162, 311, 161}, {71, 97, 92, 93, 96}},
      {DwgVersion(31), {95, 70, 160, 162, 161}, {71, 97, 92, 93, 96}},
      {KvDb::kDwgAC1032, {71, 97, 70, 160, 162, 161, 94}, {95, 92, 93, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    KvProxyStuff data = proxyData();
    const std::string text = written(data, c.version, graphics);
    std::set<int> codes;
    for (const Group& g : groupsOf(text))
      codes.insert(g.first);
    for (const int code : c.present)
      EXPECT_TRUE(codes.count(code)) << code;
    for (const int code : c.absent)
      EXPECT_FALSE(codes.count(code)) << code;
    if (c.version < KvDb::kDwgAC1021) continue;  // earlier files join the texts to the data

    KvProxyStuff back(true);
    KvArray<uint8_t> graphicsBack;
    ASSERT_EQ(readBack(text, c.version, back, graphicsBack), eOk);
    EXPECT_EQ(back.originalClass(), original.get());
    int32_t maintenance = 0;
    EXPECT_EQ(back.formatVersion(&maintenance), KvDb::kDwgAC1032);
    EXPECT_EQ(maintenance, 55);
    EXPECT_FALSE(back.dataIsDxf());
    EXPECT_EQ(back.data().bitCount, data.data().bitCount);
    EXPECT_EQ(back.data().bytes, data.data().bytes);
    EXPECT_EQ(back.stringData().bitCount, data.stringData().bitCount);
    EXPECT_EQ(back.stringData().bytes, data.stringData().bytes);
    ASSERT_EQ(back.references().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(back.references()[i].id, data.references()[i].id);
      EXPECT_EQ(back.references()[i].kind, data.references()[i].kind);
    }
    EXPECT_EQ(graphicsBack, graphics);
  }
}

// A bit count beyond the chunks that follow it is cut to them and reported, to the load's audit
// information when there is one and to the host otherwise; nothing is made up.
TEST_F(ProxyDataDxf, ABitCountBeyondItsChunksIsCutToThemWithAWord) {
  KvProxyStuff data = proxyData();
  std::string text = written(data, KvDb::kDwgAC1032, KvArray<uint8_t>());
  // The 2018 data count (group 161) claims 4000 bits.
  const size_t code = text.find("\n161\r\n");
  ASSERT_NE(code, std::string::npos) << text;
  const size_t value = code + 6;
  text.replace(value, text.find('\r', value) - value, "4000");
  for (const bool audited : {false, true}) {
    SCOPED_TRACE(audited ? "audit" : "host");
    host.warnings.clear();
    KvDbRecordingAudit audit;
    KvProxyStuff back(true);
    KvArray<uint8_t> graphics;
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(text.data(), uint32_t(text.size()));
    in->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = filerOver(in.get(), KvDb::kDwgAC1032);
    if (audited) loader->setAuditInfo(&audit);
    ASSERT_TRUE(filer->atSubclassMarker(KvString(u"AcDbProxyEntity")));
    ASSERT_EQ(back.readDxfData(*filer, &graphics), eOk);
    EXPECT_EQ(back.data().bitCount, 8 * uint64_t(data.data().bytes.length()));
    EXPECT_EQ(back.data().bytes, data.data().bytes);
    EXPECT_EQ(back.references().size(), 2u);
    if (audited) {
      EXPECT_EQ(audit.errors,
                std::vector<std::string>{"Proxy data bit count - 4000||Invalid|Set to 40"});
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_TRUE(host.warnings.empty());
      loader->setAuditInfo(nullptr);
    } else {
      EXPECT_EQ(host.warnings,
                std::vector<std::string>{
                    "Proxy data bit count - 4000 exceeds the 40 bits that follow it: cut to them"});
    }
  }
}

// A class the drawing does not list leaves the proxy without a class: eNoClassId. An unlisted
// class number is reported against the proxy being read, counted as found and fixed, when the
// load keeps audit information; an unknown class name is not reported.
TEST_F(ProxyDataDxf, AnUnlistedClassIsRefusedAndItsNumberReportedAgainstTheProxy) {
  KvProxyStuff data = proxyData();
  const std::string written91 = written(data, KvDb::kDwgAC1032, KvArray<uint8_t>());
  const size_t code = written91.find("\n 91\r\n");
  ASSERT_NE(code, std::string::npos) << written91;
  const size_t value = code + 6;
  const size_t valueEnd = written91.find('\r', value);
  std::string byNumber = written91;
  byNumber.replace(value, valueEnd - value, "4000");
  std::string byName = written91;
  byName.replace(code + 1, valueEnd - code - 1, "  1\r\nKvTestNoSuchClass");
  const KvSmartPtr<KvDbProxyEntity> holder = KvDbProxyEntity::createInstance();
  database->addObject(holder.get());
  const std::string entry = std::string("AcDbProxyEntity(") + holder->objectHandle().toHexText().toAnsi() + ")";
  const struct {
    const std::string* text;
    bool audited;
    std::vector<std::string> reports;
  } cases[] = {
      {&byNumber, true, {entry + "|Proxy Class Id - 4000|Invalid|Skip"}},
      {&byNumber, false, {}},
      {&byName, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text == &byName ? "name" : "number") + (c.audited ? " audit" : ""));
    KvDbRecordingAudit audit;
    const KvSmartPtr<KvMemoryStream> in = KvMemoryStream::createNew(4096);
    in->writeBytes(c.text->data(), uint32_t(c.text->size()));
    in->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = filerOver(in.get(), KvDb::kDwgAC1032);
    if (c.audited) loader->setAuditInfo(&audit);
    ASSERT_TRUE(filer->atSubclassMarker(KvString(u"AcDbProxyEntity")));
    KvProxyStuff back(true);
    KvArray<uint8_t> graphics;
    EXPECT_EQ(back.readDxfData(*filer, &graphics, holder.get()), eNoClassId);
    EXPECT_EQ(back.originalClass(), nullptr);
    EXPECT_EQ(audit.errors, c.reports);
    EXPECT_EQ(audit.numErrors(), int(c.reports.size()));
    EXPECT_EQ(audit.numFixes(), int(c.reports.size()));
    loader->setAuditInfo(nullptr);
  }
}

}  // namespace kvproxydatadxftest
