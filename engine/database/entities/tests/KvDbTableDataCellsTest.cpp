// Cells of table data: contents and their order, values and texts, fields owned by the table
// data, block contents with attributes, custom data, cell states, and copies of cell ranges under
// their option bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbField.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableContent.h"
#include "KvDbTableStyle.h"
#include "KvTestSupport.h"

namespace kvdbtabledatacellstest {

namespace {

std::string textOf(const KvValue& value) {
  KvString s;
  return value.fetchString(s) ? s.toAnsi() : std::to_string(value.doubleValue());
}

class KvDbTableDataCellsTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  // A resident table content of the size, every cell holding one text "rNcM" when filled.
  KvSmartPtr<KvDbTableContent> makeContent(int32_t rows, int32_t columns, bool filled = true) {
    const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
    database->addObject(content.get(), database->namedObjectsDictionaryId());
    content->resize(rows, columns);
    if (filled)
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
          content->putText(r, c, 0,
                           KvString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str(),
                                    kvCodePageUndefined));
    return content;
  }
  KvDbObjectId styleNamed(const KvString& name) {
    return KvDbTableStyle::createInstance()->postToDatabase(database.get(), name);
  }
  // A block with a variable attribute definition "TAG" (default "D-1") and a constant one.
  KvDbObjectId blockWithAttributes(KvDbObjectId& variable) {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"DOOR"));
    const KvDbObjectId id =
        KvDbBlockTable::query(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    for (bool constant : {false, true}) {
      const KvDbAttributeDefinitionPtr definition = KvDbAttributeDefinition::createInstance();
      definition->putTag(KvString(constant ? u"FIXED" : u"TAG"));
      definition->putTextString(KvString(constant ? u"C" : u"D-1"));
      definition->putConstant(constant);
      const KvDbObjectId added = record->addEntity(definition.get());
      if (!constant) variable = added;
    }
    return id;
  }
  static std::vector<std::string> texts(const KvDbTableContent* content, int32_t row,
                                        int32_t column) {
    std::vector<std::string> out;
    for (const KvCellContentData& k : content->tableDataImpl()->rows[row].cells[column].contents)
      out.push_back(textOf(k.value));
    return out;
  }
};

TEST_F(KvDbTableDataCellsTest, ContentsAreInsertedMovedAndRemovedByIndex) {
  const auto content = makeContent(1, 1);
  EXPECT_EQ(content->insertContent(0, 0, -1), 1);
  content->putText(0, 0, 1, KvString(u"b"));
  EXPECT_EQ(content->insertContent(0, 0, 0), 0);
  content->putText(0, 0, 0, KvString(u"a"));
  EXPECT_EQ(texts(content.get(), 0, 0), (std::vector<std::string>{"a", "r0c0", "b"}));
  EXPECT_EQ(errorRaisedBy([&] { content->insertContent(0, 0, -2); }), eInvalidIndex);

  struct Move {
    int32_t from, to;
    KvResult result;
    std::vector<std::string> order;
  };
  const Move moves[] = {
      {0, 2, eOk, {"r0c0", "b", "a"}},  {2, 0, eOk, {"a", "r0c0", "b"}},
      {1, 1, eInvalidInput, {}},        {0, 3, eInvalidInput, {}},
      {-1, 0, eInvalidInput, {}},       {3, 0, eInvalidInput, {}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.from) + "->" + std::to_string(m.to));
    const std::vector<std::string> before = texts(content.get(), 0, 0);
    EXPECT_EQ(errorRaisedBy([&] { content->moveContent(0, 0, m.from, m.to); }), m.result);
    EXPECT_EQ(texts(content.get(), 0, 0), m.result == eOk ? m.order : before);
  }
  content->removeContent(0, 0, 7);
  EXPECT_EQ(content->numContents(0, 0), 3);
  content->removeContent(0, 0, 1);
  EXPECT_EQ(texts(content.get(), 0, 0), (std::vector<std::string>{"a", "b"}));
  // A missing cell is refused as write protected, a locked one alike.
  EXPECT_EQ(errorRaisedBy([&] { content->removeContent(3, 0, 0); }), eIsWriteProtected);
  content->putCellState(0, 0, 0x2);
  EXPECT_EQ(errorRaisedBy([&] { content->removeAllContents(0, 0); }), eIsWriteProtected);
  content->removeAllContents(KvCellRange{0, 0, 0, 0});
  EXPECT_EQ(content->numContents(0, 0), 2);
  EXPECT_EQ(errorRaisedBy([&] { content->numContents(0, 4); }), eInvalidInput);
}

TEST_F(KvDbTableDataCellsTest, ContentTypesAndDataTypesOfCellsWithoutContents) {
  const auto content = makeContent(1, 2, false);
  EXPECT_EQ(content->fetchContentType(0, 0, 0), 1);
  EXPECT_EQ(content->fetchContentType(0, 0, 1), 0);
  EXPECT_EQ(content->fetchContentType(0, 0), 1);
  EXPECT_EQ(content->fetchContentType(5, 0, 0), 0);
  int32_t dataType = 0, unitType = 7;
  content->fetchDataType(0, 0, 3, dataType, unitType);
  EXPECT_EQ(dataType, 512);
  EXPECT_EQ(unitType, 0);
  EXPECT_EQ(errorRaisedBy([&] { content->fetchDataType(2, 0, 0, dataType, unitType); }),
            eInvalidInput);
  // Index 1 of an empty cell: the default content stays, the index fails.
  EXPECT_EQ(errorRaisedBy([&] { content->putDataType(0, 1, 1, 2, 0); }), eInvalidInput);
  EXPECT_EQ(content->numContents(0, 1), 1);
  content->putDataType(0, 1, 0, 2, 3);
  const KvContentFormat& format = content->tableDataImpl()->rows[0].cells[1].contents[0].format.content;
  EXPECT_EQ(format.dataType, 2);
  EXPECT_EQ(format.unitType, 3);
  EXPECT_EQ(format.overrideMask & 0x1, 0x1u);
  content->putDataType(0, 1, 0, 0, 0);
  EXPECT_EQ(format.overrideMask & 0x1, 0u);
  content->putDataFormat(0, 1, 0, KvString(u"%lu2"));
  EXPECT_EQ(content->fetchDataFormat(0, 1, 0), KvString(u"%lu2"));
  EXPECT_EQ(content->fetchDataFormat(0, 1, 4), KvString());
  content->putCellState(0, 1, 0x20);
  EXPECT_EQ(errorRaisedBy([&] { content->putDataFormat(0, 1, 0, KvString(u"%lu3")); }),
            eIsWriteProtected);
}

TEST_F(KvDbTableDataCellsTest, TextsAndValuesKeepTheirKindAndMarkLinkedCells) {
  const auto content = makeContent(2, 2, false);
  // Without a table style a text holding field codes stays text: data type 4, unit type 0.
  content->putText(0, 0, KvString(u"%<\\AcVar Author>%"));
  const KvCellContentData& text = content->tableDataImpl()->rows[0].cells[0].contents[0];
  EXPECT_EQ(text.kind, 1);
  EXPECT_EQ(text.format.content.dataType, 4);
  EXPECT_EQ(text.format.content.unitType, 0);
  EXPECT_EQ(content->fetchText(0, 0), KvString(u"%<\\AcVar Author>%"));
  EXPECT_EQ(content->fetchText(0, 0, 3), KvString());
  // A linked cell records that it changed; the linked bit cannot be set or cleared by hand.
  content->tableDataImpl()->rows.writableAt(1).cells.writableAt(1).state = 0x4;
  content->putCellState(1, 1, 0);
  EXPECT_EQ(content->fetchCellState(1, 1), 0x4u);
  content->putCellState(1, 0, 0x4 | 0x10);
  EXPECT_EQ(content->fetchCellState(1, 0), 0x10u);
  content->putValue(1, 1, KvValue(2.5));
  EXPECT_EQ(content->fetchCellState(1, 1), 0x4u | 0x8u);
  EXPECT_EQ(content->fetchValue(1, 1).doubleValue(), 2.5);
  // Markup is stripped for option 8 only.
  content->putText(1, 0, KvString(u"{\\fArial|b1;Bold}"));
  EXPECT_EQ(content->fetchText(1, 0, 0, 8), KvString(u"Bold"));
  EXPECT_EQ(content->fetchText(1, 0, 0, 0), KvString(u"{\\fArial|b1;Bold}"));
  content->putToolTip(1, 0, KvString(u"tip"));
  EXPECT_EQ(content->fetchToolTip(1, 0), KvString(u"tip"));
  EXPECT_EQ(errorRaisedBy([&] { content->putToolTip(2, 0, KvString(u"x")); }), eInvalidInput);
  content->putCellState(0, 0, 0x1);
  EXPECT_FALSE(content->isContentEditable(0, 0));
  EXPECT_EQ(errorRaisedBy([&] { content->putValue(0, 0, KvValue(1.0)); }), eIsWriteProtected);
}

TEST_F(KvDbTableDataCellsTest, FieldCodesBecomeFieldsTheTableDataOwnsAndReleases) {
  const auto content = makeContent(1, 1, false);
  content->putTableStyle(styleNamed(KvString(u"Fields")));
  content->putText(0, 0, KvString(u"By %<\\AcVar Author>%"));
  ASSERT_EQ(content->fetchContentType(0, 0, 0), 2);
  const KvDbObjectId fieldId = content->fetchFieldId(0, 0, 0);
  ASSERT_FALSE(fieldId.isNull());
  EXPECT_EQ(fieldId.openOrThrow()->ownerObjectId(), content->id());
  EXPECT_EQ(content->openField(0, 0, 0, KvDb::openForReading)->id(), fieldId);
  // A value put into a field content keeps the field; a plain text replaces it, and the field
  // it served goes with it.
  content->putValue(0, 0, 0, KvValue(3.0));
  EXPECT_EQ(content->fetchFieldId(0, 0, 0), fieldId);
  content->putText(0, 0, KvString(u"plain"));
  EXPECT_EQ(content->fetchContentType(0, 0, 0), 1);
  EXPECT_TRUE(fieldId.isErasedOrOwnerErased());
  // A formula typed with markup around it keeps the markup in its parent code.
  content->putFormula(0, 0, 0, KvString(u"{\\C1;=A1*2}"));
  ASSERT_TRUE(content->hasFormula(0, 0, 0));
  const KvSmartPtr<KvDbField> parent =
      KvDbField::cast(content->fetchFieldId(0, 0, 0).openOrThrow().get());
  EXPECT_EQ(parent->fetchFieldCode(), KvString(u"{{\\C1;%<\\_FldIdx 0>%}"));
  EXPECT_EQ(content->fetchFormula(0, 0, 0), KvString(u"(A1*2)"));
}

TEST_F(KvDbTableDataCellsTest, BlockContentsTakeTheVariableAttributesOfTheirBlock) {
  const auto content = makeContent(1, 1);
  KvDbObjectId definition;
  const KvDbObjectId block = blockWithAttributes(definition);
  // An id that is no block changes nothing.
  EXPECT_EQ(errorRaisedBy([&] {
              content->putBlockTableRecordId(0, 0, 0, database->byLayerLinetypeId());
            }),
            eNotThatKindOfClass);
  EXPECT_EQ(content->fetchContentType(0, 0, 0), 1);
  EXPECT_EQ(errorRaisedBy([&] { content->putBlockTableRecordId(0, 0, 0, KvDbObjectId()); }),
            eNullObjectId);
  EXPECT_EQ(content->fetchContentType(0, 0, 0), 1);
  EXPECT_EQ(errorRaisedBy([&] {
              content->putBlockAttributeValue(0, 0, 0, definition, KvString(u"x"));
            }),
            eNotApplicable);

  content->putBlockTableRecordId(0, 0, 0, block);
  const KvCellContentData& k = content->tableDataImpl()->rows[0].cells[0].contents[0];
  EXPECT_EQ(k.kind, 4);
  EXPECT_EQ(k.format.content.overrideMask, 0x8u);
  ASSERT_EQ(k.attributes.length(), 1);
  EXPECT_EQ(k.attributes[0].text, KvString(u"D-1"));
  EXPECT_EQ(k.attributes[0].index, 1);
  EXPECT_EQ(content->fetchBlockTableRecordId(0, 0, 0), block);
  EXPECT_TRUE(content->fetchFieldId(0, 0, 0).isNull());
  content->putBlockAttributeValue(0, 0, 0, definition, KvString(u"D-7"));
  EXPECT_EQ(content->fetchBlockAttributeValue(0, 0, 0, definition), KvString(u"D-7"));
  // Without an entry of its own the definition's default shows; a new entry counts on.
  content->tableDataImpl()->rows.writableAt(0).cells.writableAt(0).contents.writableAt(0)
      .attributes.clear();
  EXPECT_EQ(content->fetchBlockAttributeValue(0, 0, 0, definition), KvString(u"D-1"));
  content->putBlockAttributeValue(0, 0, 0, definition, KvString(u"D-9"));
  EXPECT_EQ(k.attributes[0].index, 1);
  EXPECT_EQ(errorRaisedBy([&] {
              content->putBlockAttributeValue(0, 0, 0, KvDbObjectId(), KvString(u"x"));
            }),
            eInvalidInput);
  // The short form takes a null id as an empty block content.
  content->putBlockTableRecordId(0, 0, KvDbObjectId());
  EXPECT_EQ(k.kind, 4);
  EXPECT_TRUE(k.attributes.isEmpty());
  // A value put over a block leaves no block id behind for the field query to report.
  content->putBlockTableRecordId(0, 0, 0, block);
  content->putValue(0, 0, KvValue(1.5));
  EXPECT_EQ(k.kind, 1);
  EXPECT_TRUE(content->fetchFieldId(0, 0, 0).isNull());
  EXPECT_TRUE(k.attributes.isEmpty());
}

TEST_F(KvDbTableDataCellsTest, CustomDataLivesOnColumnsRowsAndCells) {
  const auto content = makeContent(2, 2, false);
  struct Case {
    int32_t row, column;
    bool exists;
  };
  const Case cases[] = {{-1, 1, true}, {1, -1, true}, {1, 1, true},
                        {-1, -1, false}, {-1, 2, false}, {2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(errorRaisedBy([&] { content->putCustomData(c.row, c.column, 42); }),
              c.exists ? eOk : eInvalidInput);
    EXPECT_EQ(content->fetchCustomData(c.row, c.column), c.exists ? 42 : 0);
    KvValue value;
    value.assignString(KvString(u"one"));
    content->putCustomDataValue(c.row, c.column, KvString(u"k"), &value);
    if (!c.exists) {
      EXPECT_EQ(errorRaisedBy([&] { content->fetchCustomDataValue(c.row, c.column, KvString(u"k")); }),
                eInvalidInput);
      continue;
    }
    EXPECT_EQ(textOf(content->fetchCustomDataValue(c.row, c.column, KvString(u"k"))), "one");
    EXPECT_FALSE(content->fetchCustomDataValue(c.row, c.column, KvString(u"K")).hasData());
    const KvValue other(2.0);
    content->putCustomDataValue(c.row, c.column, KvString(u"k"), &other);
    EXPECT_EQ(content->fetchCustomDataValue(c.row, c.column, KvString(u"k")).doubleValue(), 2.0);
    content->putCustomDataValue(c.row, c.column, KvString(u"k"), nullptr);
    EXPECT_FALSE(content->fetchCustomDataValue(c.row, c.column, KvString(u"k")).hasData());
  }
}

// --- copies ------------------------------------------------------------------------------------

TEST_F(KvDbTableDataCellsTest, CopiesWithoutRoomCopyNothingAndRangesAreChecked) {
  const auto source = makeContent(2, 2);
  const auto target = makeContent(3, 3, false);
  // A 3 x 3 target for a 2 x 2 source needs the make-room bit.
  target->copyFrom(source.get(), 0, {0, 0, 1, 1}, {0, 0, 2, 2});
  EXPECT_EQ(target->numContents(0, 0), 0);
  EXPECT_EQ(errorRaisedBy([&] { target->copyFrom(source.get(), 0, {0, 0, 2, 1}, {0, 0, 2, 1}); }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { target->copyFrom(source.get(), 0, {1, 1, 0, 0}, {0, 0, 1, 1}); }),
            eInvalidInput);
  // With it, and no owner, the grid only grows: a larger one keeps its size.
  KvCellRange output;
  target->copyFrom(source.get(), KvTableCopyOptions::kMakeRoom, {0, 0, 1, 1}, {1, 2, 3, 4},
                   &output);
  EXPECT_EQ(target->numRows(), 3);
  EXPECT_EQ(target->numColumns(), 4);
  EXPECT_EQ(output, (KvCellRange{1, 2, 3, 4}));
  EXPECT_EQ(target->fetchText(2, 3), KvString(u"r1c1"));
  EXPECT_EQ(target->fetchText(1, 2), KvString(u"r0c0"));
}

TEST_F(KvDbTableDataCellsTest, CopyOptionsChooseWhatTravels) {
  using namespace KvTableCopyOptions;
  struct Case {
    const char* name;
    uint32_t options;
    std::string text00;      // text of target (0, 0) after the copy, "" for none
    int32_t cellStyle01;     // target (0, 1) cell style id
    int16_t hasData11;       // target (1, 1) cell format has-data flag
    int32_t merges;          // merged ranges in the target
  };
  const Case cases[] = {
      {"everything", 0, "r0c0", 1, 1, 1},
      {"no contents", kSkipContents, "old", 1, 1, 1},
      {"no values", kSkipValues, "old", 1, 1, 1},
      {"no cell styles", kSkipCellStyle, "r0c0", 0, 1, 1},
      {"no cell formats", kSkipCellFormat, "r0c0", 1, 0, 1},
      {"no merges", kSkipMerges, "r0c0", 1, 1, 0},
      {"no title and header", kSkipTitleAndHeader, "old", 0, 1, 1},
      {"no data", kSkipData, "r0c0", 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = makeContent(2, 2);
    const KvDbObjectId style = styleNamed(KvString(c.name, kvCodePageUndefined));
    source->putTableStyle(style);
    // Row 0 is a title row, row 1 data.
    source->putCellStyle(0, -1, KvString(u"_TITLE"));
    source->putCellStyle(1, -1, KvString(u"_DATA"));
    source->tableDataImpl()->rows.writableAt(0).cells.writableAt(1).cellStyleId = 1;
    source->tableDataImpl()->rows.writableAt(1).cells.writableAt(1).format.hasData = 1;
    source->addMergedRange({0, 0, 0, 1});
    const auto target = makeContent(2, 2, false);
    target->putText(0, 0, KvString(u"old"));
    target->copyFrom(source.get(), c.options, {0, 0, 1, 1}, {0, 0, 1, 1});
    const KvDbLinkedTableDataImpl& d = *target->tableDataImpl();
    EXPECT_EQ(target->fetchText(0, 0).toAnsi(), c.text00);
    EXPECT_EQ(d.rows[0].cells[1].cellStyleId, c.cellStyle01);
    EXPECT_EQ(d.rows[1].cells[1].format.hasData, c.hasData11);
    EXPECT_EQ(d.mergedRanges.length(), c.merges);
  }
}

TEST_F(KvDbTableDataCellsTest, CopiesRespectLinkedChangesAndGrowThroughTheOwner) {
  using namespace KvTableCopyOptions;
  const auto source = makeContent(3, 1);
  const auto target = makeContent(2, 2, false);
  target->putText(0, 0, KvString(u"kept"));
  KvTableCellData& changed = target->tableDataImpl()->rows.writableAt(0).cells.writableAt(0);
  changed.state = 0x4 | 0x8;
  // A cell changed since it was linked keeps its contents and loses the mark.
  target->copyFrom(source.get(), kSkipCellState, {0, 0, 0, 0}, {0, 0, 0, 0});
  EXPECT_EQ(target->fetchText(0, 0), KvString(u"kept"));
  EXPECT_EQ(target->fetchCellState(0, 0), 0x4u);
  changed.state |= 0x8;
  target->copyFrom(source.get(), kSkipCellState | kOverwriteChangedContent, {0, 0, 0, 0},
                   {0, 0, 0, 0});
  EXPECT_EQ(target->fetchText(0, 0), KvString(u"r0c0"));

  // Through an owner, a 3-row source onto a 1-row target inserts two rows after it, with its
  // formats.
  target->tableDataImpl()->rows.writableAt(1).height = 0.75;
  KvDbLinkedTableDataImpl* d = target->tableDataImpl();
  d->copyFrom(*source->tableDataImpl(), kMakeRoom | kCopyRowHeights, {0, 0, 2, 0},
              {1, 1, 1, 1}, nullptr, target.get(), target.get());
  EXPECT_EQ(target->numRows(), 4);
  EXPECT_EQ(target->fetchText(3, 1), KvString(u"r2c0"));
  EXPECT_EQ(target->fetchText(1, 1), KvString(u"r0c0"));
}

}  // namespace

}  // namespace kvdbtabledatacellstest
