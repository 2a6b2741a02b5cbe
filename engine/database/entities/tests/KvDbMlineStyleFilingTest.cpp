// The multiline style in DWG records of every version, in DXF files of every version and both
// encodings, and DXF groups written by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDxfFiler.h"
#include "KvDbMlineStyleTestSupport.h"
#include "KvDbMlnDxfFilerImpl.h"
#include "KvDbDxfWriter.h"
#include "KvMemoryStream.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbmlinestylefilingtest {

namespace {

constexpr KvDb::DwgVersion kDwgVersions[] = {
    KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
    KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032,
};

constexpr KvDb::DwgVersion kDxfVersions[] = {
    KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
    KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032,
};

class MlineStyleFiling : public KvDbMlineStyleTest {
 protected:
  // The style's DWG record as a file stream of the version writes it.
  KvArray<uint8_t> dwgBytes(KvDbObjectId id, KvDb::DwgVersion version) {
    KvArray<uint8_t> bytes;
    const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  // The bytes read into a new style of the drawing's multiline style dictionary.
  KvDbObjectId readDwg(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                       KvDbDatabase* into = nullptr) {
    if (!into) into = database.get();
    const KvDbObjectId copy = addStyle(into, KvString(u"*"), KvString());
    const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
    controller->attachDatabase(into, nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(copy);
    in.attachArrayForRead(bytes);
    copy.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return copy;
  }
  KvDbObjectId dwgRoundTrip(KvDbObjectId id, KvDb::DwgVersion version) {
    return readDwg(dwgBytes(id, version), version);
  }

  // The groups after "0 MLINESTYLE" read into a new style stored under the key.
  KvDbObjectId readDxfGroups(const std::string& text, const KvChar* key = u"Read",
                             KvDbAuditInfo* audit = nullptr,
                             KvSmartPtr<KvDbDxfFiler> filer = KvSmartPtr<KvDbDxfFiler>()) {
    const KvDbObjectId id = addStyle(database.get(), KvString(key), KvString(key));
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const std::string whole = "  0\nMLINESTYLE\n" + text + "  0\nENDSEC\n";
    stream->writeBytes(whole.data(), uint32_t(whole.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    loader->setAuditInfo(audit);
    if (!filer) filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    EXPECT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue(), KvString(u"MLINESTYLE"));
    EXPECT_EQ(id.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    return id;
  }

  // The style's DXF record as the multiline style file filer writes it.
  std::string mlnRecordOf(KvDbObjectId id) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbMlnDxfFilerImpl::createInstance().get();
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    return bytesOf(*stream);
  }

  static std::vector<double> offsetsOf(KvDbObjectId id) {
    std::vector<double> offsets;
    for (const KvDbMlineStyleElement& e : openStyle(id)->mlineStyleImpl()->elements)
      offsets.push_back(e.offset);
    return offsets;
  }
};

TEST_F(MlineStyleFiling, EveryFieldComesBackFromTheDwgRecordOfEveryVersion) {
  const KvDbObjectId sample = addSample(database.get());
  for (KvDb::DwgVersion version : kDwgVersions) {
    SCOPED_TRACE(kvdbDwgVersionString(version));
    const KvDbObjectId copy = dwgRoundTrip(sample, version);
    const KvDbMlineStyleImpl* read = openStyle(copy)->mlineStyleImpl();
    const KvDbMlineStyleImpl* written = openStyle(sample)->mlineStyleImpl();
    if (version < KvDb::kDwgAC1018) {
      // Colour indexes only: the true colours come back as their nearest index.
      EXPECT_TRUE(read->fillColor.isIndexed());
      EXPECT_TRUE(read->elements[2].color.isIndexed());
      EXPECT_EQ(read->elements[0].color, written->elements[0].color);
      continue;
    }
    expectSameStyle(sample, copy);
    // Linetypes are the very records, by index or by reference.
    for (int32_t i = 0; i < read->elements.length(); ++i)
      EXPECT_EQ(read->elements[i].linetype, written->elements[i].linetype) << i;
  }
}

TEST_F(MlineStyleFiling, DwgKeepsTheStoredElementOrder) {
  const KvDbObjectId id = addStyle(database.get(), KvString(u"Unordered"), KvString(u"Unordered"));
  {
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    for (double offset : {-0.5, 0.5, 0.0})
      style->mlineStyleImpl()->insertElement(offset, KvCmColor(), database->byLayerLinetypeId(),
                                             false);
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032})
    EXPECT_EQ(offsetsOf(dwgRoundTrip(id, version)), (std::vector<double>{-0.5, 0.5, 0.0}));
}

TEST_F(MlineStyleFiling, FlagsTakeTheirDwgBitsAndOnlyTheEightKnownOnes) {
  EXPECT_EQ(KvDbMlineStyleImpl::dwgFlagsOf(0x1 | 0x20 | 0x400), 0x2 | 0x40 | 0x200);
  EXPECT_EQ(KvDbMlineStyleImpl::dwgFlagsOf(0x2 | 0x40 | 0x200), 0x1 | 0x20 | 0x400);
  EXPECT_EQ(KvDbMlineStyleImpl::dwgFlagsOf(0x110), 0x110);
  for (uint16_t bit = 1; bit != 0; bit = uint16_t(bit << 1))
    EXPECT_EQ(KvDbMlineStyleImpl::memoryFlagsOf(KvDbMlineStyleImpl::dwgFlagsOf(bit)),
              (bit & 0x773) ? bit : 0)
        << bit;
  const KvDbObjectId id = addSample(database.get());
  openStyle(id, KvDb::openForWriting)->putFlags(0x1 | 0x4 | 0x20 | 0x400);
  EXPECT_EQ(openStyle(dwgRoundTrip(id, KvDb::kDwgAC1015))->fetchFlags(), 0x1 | 0x20 | 0x400);
  // DXF keeps every bit.
  const std::string file = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(file, false);
  const KvDbObjectId back = openDictionary(stylesOf(loaded.get()))->idFor(KvString(u"Sample"));
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(openStyle(back)->fetchFlags(), 0x1 | 0x4 | 0x20 | 0x400);
}

TEST_F(MlineStyleFiling, FileRecordsUpTo2013GiveLinetypeIndexesLaterOnesReferences) {
  const KvDbObjectId id = addStyle(database.get(), KvString(u"Two"), KvString(u"Two"));
  {
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    style->insertElementByOffset(1.0, KvCmColor(), database->byLayerLinetypeId());
    style->insertElementByOffset(-1.0, KvCmColor(), database->byBlockLinetypeId());
  }
  // The indexed record ends in two 16-bit indexes; both forms read back to the same records.
  const KvArray<uint8_t> indexed = dwgBytes(id, KvDb::kDwgAC1027);
  const KvArray<uint8_t> referenced = dwgBytes(id, KvDb::kDwgAC1032);
  EXPECT_NE(indexed.length(), 0);
  for (auto [bytes, version] :
       {std::pair{indexed, KvDb::kDwgAC1027}, std::pair{referenced, KvDb::kDwgAC1032}}) {
    const KvDbMlineStyleImpl* read = openStyle(readDwg(bytes, version))->mlineStyleImpl();
    ASSERT_EQ(read->elements.length(), 2);
    EXPECT_EQ(read->elements[0].linetype, database->byLayerLinetypeId());
    EXPECT_EQ(read->elements[1].linetype, database->byBlockLinetypeId());
  }
  // An index the table does not know reads as "Continuous": a record that names the drawing's
  // last linetype, read into a drawing with the standard linetypes only.
  const KvDbObjectId last = linetype(database.get(), KvDimStyleNames::kLinetypes[2]);
  openStyle(id, KvDb::openForWriting)->mlineStyleImpl()->elements.writableAt(0).linetype = last;
  const KvSmartPtr<KvDbDatabase> plain = emptyDatabase();
  plain->createDefaultObjects(0);
  const KvDbMlineStyleImpl* read =
      openStyle(readDwg(dwgBytes(id, KvDb::kDwgAC1015), KvDb::kDwgAC1015, plain.get()))
          ->mlineStyleImpl();
  EXPECT_EQ(read->elements[0].linetype, plain->continuousLinetypeId());
  EXPECT_EQ(read->elements[1].linetype, plain->byBlockLinetypeId());
}

TEST_F(MlineStyleFiling, AnIndexedRecordRefusesALinetypeOutsideTheTable) {
  const KvDbObjectId id = addStyle(database.get(), KvString(u"Stray"), KvString(u"Stray"));
  const KvDbObjectId stray = database->addObject(KvDbLinetypeTableRecord::createInstance().get());
  openStyle(id, KvDb::openForWriting)->insertElementByOffset(0.0, KvCmColor(), stray);
  try {
    dwgBytes(id, KvDb::kDwgAC1015);
    ADD_FAILURE() << "written";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidKey);
  }
  // A reference record takes it.
  EXPECT_EQ(openStyle(dwgRoundTrip(id, KvDb::kDwgAC1032))->mlineStyleImpl()->elements[0].linetype,
            stray);
}

TEST_F(MlineStyleFiling, DwgRecordsKeepTheFirst255ElementsOfALargerStyleAndCountThem) {
  // DXF counts elements in 16 bits, the DWG record in one byte.
  const KvDbObjectId id = addStyle(database.get(), KvString(u"Many"), KvString(u"Many"));
  {
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    for (int i = 0; i < 300; ++i)
      style->insertElementByOffset(-i, KvCmColor(), database->byLayerLinetypeId());
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const std::vector<double> read = offsetsOf(dwgRoundTrip(id, version));
    ASSERT_EQ(read.size(), 255u);
    EXPECT_EQ(read.front(), 0.0);
    EXPECT_EQ(read.back(), -254.0);
  }
}

TEST_F(MlineStyleFiling, TruncatedDwgRecordsRaiseInsteadOfReadingOn) {
  const KvDbObjectId sample = addSample(database.get());
  const KvArray<uint8_t> bytes = dwgBytes(sample, KvDb::kDwgAC1032);
  for (int32_t keep : {0, 4, bytes.length() / 2, bytes.length() - 3}) {
    SCOPED_TRACE(keep);
    KvArray<uint8_t> cut;
    for (int32_t i = 0; i < keep; ++i)
      cut.pushBack(bytes[i]);
    EXPECT_THROW(readDwg(cut, KvDb::kDwgAC1032), KvError);
  }
}

TEST_F(MlineStyleFiling, EveryFieldComesBackFromDxfFilesOfEveryVersionAndEncoding) {
  const KvDbObjectId sample = addSample(database.get());
  for (KvDb::DwgVersion version : kDxfVersions) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(kvdbDwgVersionString(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbDatabase> loaded =
          loadDxf(saveDxf(database.get(), version, binary), binary);
      const KvDbObjectId styles = stylesOf(loaded.get());
      ASSERT_FALSE(styles.isNull());
      const KvDbObjectId back = openDictionary(styles)->idFor(KvString(u"Sample"));
      ASSERT_FALSE(back.isNull());
      if (version >= KvDb::kDwgAC1018) {
        expectSameStyle(sample, back);
      } else {
        // True colours are written as their index only.
        EXPECT_EQ(offsetsOf(back), offsetsOf(sample));
        EXPECT_EQ(openStyle(back)->fetchDescription(), openStyle(sample)->fetchDescription());
      }
      // The current style is written by its key and found again.
      const KvDbObjectId standard = openDictionary(styles)->idFor(KvString(u"Standard"));
      EXPECT_EQ(loaded->fetchCMLSTYLE(), standard);
    }
  }
}

// Through the filer of multiline style files a style comes back field by field, and the blanks
// such files put before their texts are not part of the texts read; the ASCII filer keeps them.
TEST_F(MlineStyleFiling, TheMultilineStyleFileFilerKeepsEveryFieldAndDropsLeadingBlanks) {
  const KvDbObjectId sample = addSample(database.get());
  std::string record = mlnRecordOf(sample);
  // The groups after the record name, which the reading is handed.
  const size_t name = record.find("MLINESTYLE");
  ASSERT_EQ(name, record.find('\n') + 1) << record;
  record.erase(0, record.find('\n', name) + 1);
  expectSameStyle(sample, readDxfGroups(record, u"Back", nullptr,
                                        KvDbMlnDxfFilerImpl::createInstance().get()));

  const std::string indented =
      "  5\n1F\n100\nAcDbMlineStyle\n  2\n   INDENTED\n 70\n0\n  3\n  Two lines apart\n"
      " 62\n256\n 51\n90.0\n 52\n90.0\n 71\n0\n";
  const struct {
    const char* filer;
    KvSmartPtr<KvDbDxfFiler> made;
    const char16_t* description;
  } cases[] = {
      {"multiline style file filer", KvDbMlnDxfFilerImpl::createInstance().get(),
       u"Two lines apart"},
      {"ASCII filer", KvDbAsciiDxfFilerImpl::createInstance().get(), u"  Two lines apart"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filer);
    const KvDbObjectId read = readDxfGroups(indented, u"Indented", nullptr, c.made);
    EXPECT_EQ(openStyle(read)->fetchDescription(), KvString(c.description));
  }
}

TEST_F(MlineStyleFiling, CurrentStyleTravelsByNameInTheDxfHeader) {
  const KvDbObjectId sample = addSample(database.get());
  database->assignCMLSTYLE(sample);
  const std::string file = saveDxf(database.get(), KvDb::kDwgAC1015, false);
  // The value line after the variable's name and its group code line.
  std::string value;
  const size_t at = file.find("$CMLSTYLE");
  ASSERT_NE(at, std::string::npos);
  size_t line = file.find('\n', at);
  line = file.find('\n', line + 1);
  value = file.substr(line + 1, file.find('\n', line + 1) - line - 1);
  if (!value.empty() && value.back() == '\r') value.pop_back();
  EXPECT_EQ(value, "Sample");
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(file, false);
  EXPECT_EQ(loaded->fetchCMLSTYLE(), openDictionary(stylesOf(loaded.get()))->idFor(u"Sample"));
}

TEST_F(MlineStyleFiling, Release12DxfHoldsNoStylesAndTheLoadedDrawingGetsStandard) {
  addSample(database.get());
  const std::string file = saveDxf(database.get(), KvDb::kDwgAC1009, false);
  EXPECT_EQ(file.find("MLINESTYLE"), std::string::npos);
  const KvSmartPtr<KvDbDatabase> loaded = loadDxf(file, false);
  const KvDbObjectId styles = loaded->mlineStyleDictionaryId(true);
  ASSERT_FALSE(styles.isNull());
  const KvDbObjectId standard = openDictionary(styles)->idFor(KvString(u"Standard"));
  ASSERT_FALSE(standard.isNull());
  EXPECT_EQ(openStyle(standard)->elementCount(), 2);
}

TEST_F(MlineStyleFiling, DxfElementsAreSortedAndTakeDefaultsForMissingGroups) {
  const KvDbObjectId id = readDxfGroups(
      "100\nAcDbMlineStyle\n  2\n  Walls\n 70\n     3\n  3\nOuter walls\n 62\n     5\n"
      " 51\n45.0\n 52\n135.0\n 71\n     3\n"
      " 49\n-0.5\n 62\n     1\n  6\nBYLAYER\n"
      " 49\n0.5\n  6\nNOSUCH\n"
      " 49\n0.0\n 62\n     3\n");
  const KvDbMlineStylePtr style = openStyle(id);
  EXPECT_EQ(style->fetchName(), KvString(u"Walls"));
  EXPECT_EQ(style->fetchDescription(), KvString(u"Outer walls"));
  EXPECT_EQ(style->fetchFlags(), 3);
  EXPECT_EQ(style->fetchFillColor().indexValue(), 5);
  EXPECT_NEAR(style->fetchStartAngle(), 3.141592653589793 / 4, 1e-12);
  EXPECT_NEAR(style->fetchEndAngle(), 3.141592653589793 * 3 / 4, 1e-12);
  EXPECT_EQ(offsetsOf(id), (std::vector<double>{0.5, 0.0, -0.5}));
  const KvArray<KvDbMlineStyleElement>& e = style->mlineStyleImpl()->elements;
  // 0.5: no colour, an unknown linetype.
  EXPECT_TRUE(e[0].color.followsBlock());
  EXPECT_EQ(e[0].linetype, database->continuousLinetypeId());
  // 0.0: no linetype, the last element, completed by the end of the object.
  EXPECT_EQ(e[1].color.indexValue(), 3);
  EXPECT_EQ(e[1].linetype, database->continuousLinetypeId());
  EXPECT_EQ(e[2].color.indexValue(), 1);
  EXPECT_EQ(e[2].linetype, database->byLayerLinetypeId());
}

TEST_F(MlineStyleFiling, DxfCountsFromOutsideReadOnlyTheElementsThere) {
  const struct {
    const char* count;
    std::vector<double> offsets;
  } cases[] = {
      {"32767", {2.0, 1.0}},  // more announced than present
      {"1", {1.0}},           // fewer: the rest is passed over
      {"0", {}},
      {"-5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const KvDbObjectId id = readDxfGroups(std::string("100\nAcDbMlineStyle\n  2\nCounted\n 71\n") +
                                          c.count + "\n 49\n1.0\n 49\n2.0\n");
    EXPECT_EQ(offsetsOf(id), c.offsets);
  }
}

TEST_F(MlineStyleFiling, InvalidDxfNamesAreRepairedAndReportedToTheLoad) {
  addStyle(database.get(), KvString(u"A_name_of_forty_characters_with"), KvString(u"Taken"));
  KvMlineStyleAudit audit(true);
  const KvDbObjectId id = readDxfGroups(
      "100\nAcDbMlineStyle\n  2\nA name of forty characters with  spaces!\n 71\n1\n 49\n0\n",
      u"Forty", &audit);
  EXPECT_EQ(openStyle(id)->fetchName(), KvString(u"A_name_of_forty_characters_wit0"));
  EXPECT_EQ(openDictionary(stylesOf(database.get()))->idFor(u"A_name_of_forty_characters_wit0"),
            id);
  EXPECT_EQ(audit.numErrors(), 1);
  // Without the subclass marker nothing more is read.
  const KvDbObjectId bare = readDxfGroups("  2\nIgnored\n", u"Bare");
  EXPECT_EQ(openStyle(bare)->fetchName(), KvString(u"Bare"));
}

}  // namespace

}  // namespace kvdbmlinestylefilingtest
