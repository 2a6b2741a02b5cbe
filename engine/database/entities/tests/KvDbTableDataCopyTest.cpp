// Copies of cell ranges between table data: what each kind of content takes from its source under
// the option bits, and the merged ranges that travel with the cells they start in.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbField.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbTableContent.h"
#include "KvDbTableStyle.h"
#include "KvTestSupport.h"

namespace kvdbtabledatacopytest {

namespace {

using namespace KvTableCopyOptions;

std::string plainOf(const KvValue& value) {
  KvString s;
  return value.fetchString(s) ? s.toAnsi() : std::string("#") + std::to_string(value.dataType());
}

class KvDbTableDataCopyTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  KvSmartPtr<KvDbTableContent> resident(int32_t rows, int32_t columns) {
    const KvSmartPtr<KvDbTableContent> content = KvDbTableContent::createInstance();
    database->addObject(content.get(), database->namedObjectsDictionaryId());
    content->putTableStyle(
        KvDbTableStyle::createInstance()->postToDatabase(database.get(), KvString(u"Copies")));
    content->resize(rows, columns);
    return content;
  }
  static KvCellContentData& contentAt(const KvSmartPtr<KvDbTableContent>& t, int32_t r, int32_t c) {
    return t->tableDataImpl()->rows.writableAt(r).cells.writableAt(c).contents.writableAt(0);
  }
};

TEST_F(KvDbTableDataCopyTest, EachKindOfContentTakesWhatItsOptionsLetThrough) {
  enum class Kind { kValue, kField, kBlock };
  enum class Id { kNone, kTargets, kSources, kNew };
  struct Case {
    const char* what;
    Kind source;
    Kind target;
    uint32_t options;
    int32_t kind;       // the target content's kind after the copy
    Id id;              // whose object id the target content holds
    const char* value;  // the target content's value
    double rotation;    // the target's content format: 0.75 the source's, 0.25 its own
  } const cases[] = {
      // A value keeps the target's kind and field and takes only the value.
      {"value onto a field", Kind::kValue, Kind::kField, 0, 2, Id::kTargets, "new", 0.75},
      {"value onto a field, values kept", Kind::kValue, Kind::kField, kSkipValues, 2, Id::kTargets,
       "old", 0.75},
      {"value onto a value, formats kept", Kind::kValue, Kind::kValue, kSkipContentFormat, 1,
       Id::kNone, "new", 0.25},
      // A field comes whole, as a copy of its own unless the same id is asked for.
      {"field", Kind::kField, Kind::kValue, 0, 2, Id::kNew, "new", 0.75},
      {"field with its own id", Kind::kField, Kind::kValue, kSameFieldId, 2, Id::kSources, "new",
       0.75},
      {"field, format only", Kind::kField, Kind::kValue, kSameFieldId | kFieldFormatOnly, 1,
       Id::kNone, "old", 0.75},
      // A field copied as a new one ignores the format-only bit.
      {"field as a new one, format only", Kind::kField, Kind::kValue, kFieldFormatOnly, 2, Id::kNew,
       "new", 0.75},
      {"block", Kind::kBlock, Kind::kValue, 0, 4, Id::kSources, "new", 0.75},
      {"block, format only", Kind::kBlock, Kind::kValue, kBlockFormatOnly, 1, Id::kNone, "old",
       0.75},
      {"nothing of the contents", Kind::kField, Kind::kValue, kSkipContents, 1, Id::kNone, "old",
       0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = resident(1, 1);
    const auto target = resident(1, 1);
    source->putText(0, 0, 0, KvString(u"new"));
    target->putText(0, 0, 0, KvString(u"old"));
    KvDbObjectId sourceId, targetId;
    for (auto [table, kind, id] :
         {std::tuple(source, c.source, &sourceId), std::tuple(target, c.target, &targetId)}) {
      KvCellContentData& k = contentAt(table, 0, 0);
      if (kind == Kind::kField) {
        const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
        field->putFieldCode(KvString(u"\\AcVar Author"), 0);
        *id = database->addObject(field.get(), table->id());
        k.kind = KvCellContentData::kField;
        k.objectId = *id;
      } else if (kind == Kind::kBlock) {
        *id = database->modelSpaceBlockId();
        k.kind = KvCellContentData::kBlock;
        k.objectId = *id;
      }
      k.format.content.rotation = table.get() == source.get() ? 0.75 : 0.25;
    }
    target->copyFrom(source.get(), c.options, {0, 0, 0, 0}, {0, 0, 0, 0});
    const KvCellContentData& k = contentAt(target, 0, 0);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(plainOf(k.value), c.value);
    EXPECT_EQ(k.format.content.rotation, c.rotation);
    switch (c.id) {
      case Id::kNone:
        EXPECT_TRUE(k.objectId.isNull());
        break;
      case Id::kTargets:
        EXPECT_EQ(k.objectId, targetId);
        break;
      case Id::kSources:
        EXPECT_EQ(k.objectId, sourceId);
        break;
      case Id::kNew: {
        ASSERT_FALSE(k.objectId.isNull());
        EXPECT_NE(k.objectId, sourceId);
        const KvSmartPtr<KvDbField> copy = KvDbField::cast(k.objectId.openOrThrow().get());
        EXPECT_EQ(copy->fetchFieldCode(), KvString(u"\\AcVar Author"));
        EXPECT_EQ(copy->ownerObjectId(), target->id());
        break;
      }
    }
  }
}

TEST_F(KvDbTableDataCopyTest, MergesTravelWithTheCellTheyStartIn) {
  struct Case {
    const char* what;
    KvCellRange merge;     // in the 4 x 4 source
    KvCellRange expected;  // in the target after copying {1, 1, 2, 2} to origin (0, 2)
  } const cases[] = {
      {"inside the range", {1, 1, 2, 2}, {0, 2, 1, 3}},
      // Starting inside, it travels whole although it reaches beyond the range.
      {"reaching beyond the range", {2, 2, 3, 3}, {1, 3, 2, 4}},
      // Covering the range but starting outside it, it stays behind.
      {"starting before the range", {0, 0, 2, 2}, KvCellRange()},
      {"starting in the row above", {0, 1, 1, 1}, KvCellRange()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = resident(4, 4);
    source->addMergedRange(c.merge);
    const auto target = resident(4, 6);
    target->addMergedRange({3, 0, 3, 1});
    for (int pass = 1; pass <= 2; ++pass) {
      target->copyFrom(source.get(), 0, {1, 1, 2, 2}, {0, 2, 1, 3});
      const KvArray<KvCellRange>& merges = target->tableDataImpl()->mergedRanges;
      const bool travels = c.expected.topRow >= 0;
      // An equal range already there does not stop another copy.
      ASSERT_EQ(merges.length(), 1 + (travels ? pass : 0));
      EXPECT_EQ(merges[0], (KvCellRange{3, 0, 3, 1}));
      for (int32_t i = 1; i < merges.length(); ++i)
        EXPECT_EQ(merges[i], c.expected);
    }
  }
}

TEST_F(KvDbTableDataCopyTest, LinksAndFormatsChangedSinceLinkedFollowTheirOptions) {
  struct Case {
    const char* what;
    uint32_t options;
    bool linkTravels;
    bool formatTravels;
  } const cases[] = {
      {"plain", kSkipCellState, true, false},
      {"no links", kSkipCellState | kSkipLinks, false, false},
      {"over changed formats", kSkipCellState | kOverwriteChangedFormat, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = resident(1, 1);
    KvTableCellData& from = source->tableDataImpl()->rows.writableAt(0).cells.writableAt(0);
    from.state = 0x4;
    from.linkKind = 3;
    from.linkedRowCount = 2;
    from.linkedColumnCount = 5;
    from.linkFlags = 9;
    from.format.content.rotation = 1.25;
    const auto target = resident(1, 1);
    KvTableCellData& to = target->tableDataImpl()->rows.writableAt(0).cells.writableAt(0);
    // A target whose format changed since it was linked keeps it unless told otherwise.
    to.state = 0x40;
    target->copyFrom(source.get(), c.options, {0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ((to.state & 0x4) != 0, c.linkTravels);
    EXPECT_EQ(to.linkKind, c.linkTravels ? 3 : 0);
    EXPECT_EQ(to.linkedRowCount, c.linkTravels ? 2 : 0);
    EXPECT_EQ(to.linkedColumnCount, c.linkTravels ? 5 : 0);
    EXPECT_EQ(to.linkFlags, c.linkTravels ? 9 : 0);
    EXPECT_EQ(to.format.content.rotation, c.formatTravels ? 1.25 : 0.0);
    EXPECT_EQ((to.state & 0x40) != 0, !c.formatTravels);
  }
}

}  // namespace

}  // namespace kvdbtabledatacopytest
