// The variable dictionary through a real Release 2000 DXF file: header values that the version
// cannot hold in its HEADER section are written into "AcDbVariableDictionary" before the save,
// travel as DICTIONARYVAR objects and come back into the header of the drawing read from the
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGePoint2d.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvdbvariabledictionarydxftest {

namespace {

using VariableDictionaryDxf = KvDbEngineTest<>;

TEST_F(VariableDictionaryDxf, HeaderValuesTravelThroughAnR2000File) {
  KvSmartPtr<KvDbDatabase> source = newDatabase();
  source->createDefaultObjects(0);
  source->assignLAYEREVAL(0);
  source->assignOBSCUREDCOLOR(3);
  source->assignHPORIGIN(KvGePoint2d(1.5, -2));
  source->assignMSOLESCALE(0.5);
  source->assignPSOLWIDTH(0.75);
  source->assignHPLAYER(KvString(u"Hatches"));
  KvCmColor green;
  green.assignRgb(0, 128, 0);
  source->assignHPCOLOR(green);
  source->assignCETRANSPARENCY(KvCmTransparency(0x01000000u));
  source->assignCENTERMARKEXE(0);
  kvdbWriteVariableDictionary(source.get());

  const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
  source->saveToStream(file.get(), 1, KvDb::kDwgAC1015, false, 16);
  std::string text(size_t(file->size()), '\0');
  file->moveTo(0, KvStreamBuf::kBegin);
  file->readBytes(text.data(), uint32_t(text.size()));
  EXPECT_NE(text.find("AcDbVariableDictionary"), std::string::npos);
  EXPECT_NE(text.find("DICTIONARYVAR"), std::string::npos);
  EXPECT_NE(text.find("1.500000;-2.000000"), std::string::npos);

  KvSmartPtr<KvDbDatabase> copy = newDatabase();
  file->moveTo(0, KvStreamBuf::kBegin);
  copy->loadFromStream(file.get(), false, nullptr, KvString(), false);
  kvdbReadVariableDictionary(copy.get());

  EXPECT_EQ(copy->fetchLAYEREVAL(), 0);
  EXPECT_EQ(copy->fetchOBSCUREDCOLOR(), 3);
  EXPECT_TRUE(copy->fetchHPORIGIN().isEqualTo(KvGePoint2d(1.5, -2)));
  EXPECT_EQ(copy->fetchMSOLESCALE(), 0.5);
  EXPECT_EQ(copy->fetchPSOLWIDTH(), 0.75);
  EXPECT_EQ(copy->fetchHPLAYER().compareCodeUnits(KvString(u"Hatches")), 0);
  EXPECT_TRUE(copy->fetchHPCOLOR() == green);
  EXPECT_EQ(copy->fetchCETRANSPARENCY().serializeOut(), 0x01000000u);
  EXPECT_FALSE(copy->fetchCENTERMARKEXE());
}

class RecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString&,
                      const KvString&) override {
    errors.push_back(value.toAnsi());
  }
  std::vector<std::string> errors;
};

// The DXF text with the value of the variable stored under the key replaced: the key's line in
// the variable dictionary is followed by the variable's handle, and the variable's value is the
// group 1 of the DICTIONARYVAR of that handle.
std::string withStoredValue(const std::string& dxf, const std::string& key,
                            const std::string& value) {
  std::vector<std::string> lines;
  for (size_t at = 0; at <= dxf.size();) {
    const size_t end = std::min(dxf.find('\n', at), dxf.size());
    std::string line = dxf.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  const auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
  };
  std::string handle;
  for (size_t i = 0; i + 3 < lines.size(); ++i)
    if (trimmed(lines[i]) == "3" && lines[i + 1] == key && trimmed(lines[i + 2]) == "350")
      handle = lines[i + 3];
  EXPECT_FALSE(handle.empty()) << key;
  bool inVariable = false;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string code = trimmed(lines[i]);
    if (code == "0") inVariable = false;
    if (code == "5" && lines[i + 1] == handle && trimmed(lines[i - 2]) == "0" &&
        lines[i - 1] == "DICTIONARYVAR")
      inVariable = true;
    if (inVariable && code == "1") lines[i + 1] = value;
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

using VariableDictionaryDxfRecovery = KvDbEngineTest<RecordingHost>;

// A stored value the header's setter refuses, read from a DXF file of each list's versions: a
// recovering read reports it into its audit information, as the DWG recovery does, a plain read
// warns the host; the header keeps its value either way.
TEST_F(VariableDictionaryDxfRecovery, RefusedValuesGoToTheAuditOfARecoveringRead) {
  KvSmartPtr<KvDbDatabase> source = newDatabase();
  source->createDefaultObjects(0);
  source->assignLAYEREVAL(0);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1032, KvDb::kDwgAC1015}) {
    for (const bool recover : {true, false}) {
      SCOPED_TRACE(std::to_string(int(version)) + (recover ? " recovering" : " plain"));
      const KvSmartPtr<KvMemoryStream> saved = saveDrawing(source.get(), 1, version);
      ASSERT_TRUE(saved);
      const std::string dxf = withStoredValue(contentsOf(saved.get()), "LAYEREVAL", "9");
      const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
      file->writeBytes(dxf.data(), uint32_t(dxf.size()));
      file->moveTo(0, KvStreamBuf::kBegin);
      host.warnings.clear();
      RecordingAudit audit;
      audit.setFixErrors(true);
      KvSmartPtr<KvDbDatabase> copy = newDatabase();
      copy->loadFromStream(file.get(), false, recover ? &audit : nullptr, KvString(), false);
      EXPECT_EQ(copy->fetchLAYEREVAL(), 1);
      const auto named = [](const std::vector<std::string>& texts) {
        return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
          return text.find("LAYEREVAL") != std::string::npos;
        });
      };
      EXPECT_EQ(named(audit.errors), recover ? 1 : 0) << ::testing::PrintToString(audit.errors);
      EXPECT_EQ(named(host.warnings), recover ? 0 : 1) << ::testing::PrintToString(host.warnings);
    }
  }
}

}  // namespace

}  // namespace kvdbvariabledictionarydxftest
