#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbVariableDictionaryTestSupport.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbr2007dimvarstest {

namespace {

class R2007DimVars : public KvVariableDictionaryTest {
 protected:
  void SetUp() override {
    KvVariableDictionaryTest::SetUp();
    database->assignDIMFXL(1.0);
    database->assignDIMFXLON(0);
    database->assignDIMARCSYM(0);
    database->assignDIMJOGANG(0.7853981633974483);
    database->assignDIMTFILL(0);
    database->assignDIMTFILLCLR(KvCmColor(KvCmEntityColor::kByBlock));
  }

  // An xrecord under the key of "ACAD_2007HEADERVARS_RT" whose data is the one item.
  void store(const char16_t* key, const KvResBufPtr& item) {
    const KvSmartPtr<KvDbDictionary> vars = dictionaryAt(KvString(kDictionary), true);
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
    vars->store(KvString(key), record.get());
    record->storeResBufChain(item.get(), database.get());
  }
  // The fill colour's chunk: two words that do not count, then the packed colour.
  void storeFillColor(uint32_t packed, int32_t length = 12) {
    const uint32_t words[3] = {0xDEADBEEF, 0x12345678, packed};
    KvBinaryData chunk;
    for (int32_t i = 0; i < length; ++i)
      chunk.append(uint8_t(words[i / 4] >> (8 * (i % 4))));
    const KvResBufPtr item = KvResBuf::create(1004);
    item->storeByteArray(chunk);
    store(u"DIMTFILLCLR", item);
  }
  bool dictionaryKept() const { return named()->hasKey(KvString(kDictionary)); }

  static constexpr const char16_t* kDictionary = u"ACAD_2007HEADERVARS_RT";
};

TEST_F(R2007DimVars, MovesTheSixVariablesIntoTheHeader) {
  store(u"DIMFXL", KvResBuf::createWithReal(40, 2.5));
  store(u"DIMFXLON", KvResBuf::createWithBool(290, true));
  store(u"DIMARCSYM", KvResBuf::createWithInt16(70, 2));
  store(u"DIMJOGANG", KvResBuf::createWithReal(40, 0.5));
  store(u"DIMTFILL", KvResBuf::createWithInt16(70, 1));
  storeFillColor(0xC3000005u);

  kvdbReadR2007DimVars(database.get());

  EXPECT_EQ(database->fetchDIMFXL(), 2.5);
  EXPECT_EQ(database->fetchDIMFXLON(), 1);
  EXPECT_EQ(database->fetchDIMARCSYM(), 2);
  EXPECT_EQ(database->fetchDIMJOGANG(), 0.5);
  EXPECT_EQ(database->fetchDIMTFILL(), 1);
  EXPECT_TRUE(database->fetchDIMTFILLCLR().isIndexed());
  EXPECT_EQ(database->fetchDIMTFILLCLR().indexValue(), 5);
  EXPECT_FALSE(dictionaryKept());
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(R2007DimVars, ItemsOfAnotherGroupCodeAreIgnoredAndTheEntryStillGoes) {
  store(u"DIMFXL", KvResBuf::createWithInt16(70, 3));
  store(u"DIMARCSYM", KvResBuf::createWithReal(40, 1.0));
  kvdbReadR2007DimVars(database.get());
  EXPECT_EQ(database->fetchDIMFXL(), 1.0);
  EXPECT_EQ(database->fetchDIMARCSYM(), 0);
  EXPECT_FALSE(dictionaryKept());
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(R2007DimVars, RefusedValueIsReportedAndTheRestIsRead) {
  store(u"DIMJOGANG", KvResBuf::createWithReal(40, 3.0));  // beyond a right angle
  store(u"DIMTFILL", KvResBuf::createWithInt16(70, 2));
  storeFillColor(0xC2102030u);
  KvRecordingAudit audit;
  audit.setFixErrors(true);
  controller->setAuditInfo(&audit);

  kvdbReadR2007DimVars(database.get());

  EXPECT_EQ(database->fetchDIMJOGANG(), 0.7853981633974483);
  EXPECT_EQ(database->fetchDIMTFILL(), 2);
  EXPECT_TRUE(database->fetchDIMTFILLCLR().isRgb());
  EXPECT_EQ(database->fetchDIMTFILLCLR().greenValue(), 0x20);
  EXPECT_EQ(audit.lines,
            std::vector<std::string>{
                "Database header | System Variable \"DIMJOGANG\" | Invalid | Ignored"});
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
}

TEST_F(R2007DimVars, WithoutTheDictionaryNothingChanges) {
  kvdbReadR2007DimVars(database.get());
  EXPECT_EQ(database->fetchDIMFXL(), 1.0);
  EXPECT_EQ(named()->entryCount(), 0);
}

// A chunk that does not hold a colour ends the read; nothing is read past its end.
TEST_F(R2007DimVars, BadFillColourChunkEndsTheRead) {
  struct Case {
    const char* what;
    uint32_t packed;
    int32_t length;
    KvResult error;
  };
  const Case cases[] = {
      {"method byte below 0xC0", 0x10000005u, 12, eInvalidInput},
      {"chunk of eight bytes", 0xC3000005u, 8, eEndOfFile},
      {"empty chunk", 0xC3000005u, 0, eEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storeFillColor(c.packed, c.length);
    EXPECT_EQ(errorRaisedBy([&] { kvdbReadR2007DimVars(database.get()); }), c.error);
    EXPECT_TRUE(database->fetchDIMTFILLCLR().followsBlock());
    EXPECT_TRUE(dictionaryKept());
  }
}

}  // namespace

}  // namespace kvdbr2007dimvarstest
