// With the whole engine loaded, entities, block records and fields answer to the one hyperlink
// extension object, and a field keeps its links in its "PE_URL" extended data as entities do.
#include <gtest/gtest.h>

#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbField.h"
#include "KvDbHyperlink.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLine.h"
#include "KvIndependentReader.h"

namespace kvdbhyperlinkextensiontest {

namespace {

using KvDbHyperlinkExtension = KvDbDrawingEngineTest<>;

TEST_F(KvDbHyperlinkExtension, FieldsShareTheEntitiesExtension) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
  const KvSmartPtr<KvDbEntityHyperlinkPE> ofLine = KvDbEntityHyperlinkPE::query(line.get());
  const KvSmartPtr<KvDbEntityHyperlinkPE> ofField = KvDbEntityHyperlinkPE::query(field.get());
  ASSERT_TRUE(ofLine);
  EXPECT_EQ(ofField.get(), ofLine.get());
  const KvDbObjectId fieldId = database->addObject(field.get());
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  links->append(KvString(u"https://example.invalid/a"), KvString(u"first"), KvString());
  links->append(KvString(u"b"), KvString(), KvString());
  ofField->storeHyperlinks(field.get(), links.get());
  field->downgradeToRead();
  const KvDbHyperlinkCollectionPtr back = ofField->collectHyperlinks(field.get(), false);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqualTo(links.get()));
  // With the entities module loaded the list is of the registered collection class.
  ASSERT_NE(KvDbHyperlinkCollection::staticClass(), nullptr);
  EXPECT_EQ(back->dynamicClass(), KvDbHyperlinkCollection::staticClass());
  EXPECT_EQ(KvDbHyperlinkCollection::cast(back.get()).get(), back.get());
  EXPECT_EQ(back->referenceCount(), 1);
  EXPECT_EQ(ofField->countHyperlinksOfIds(KvArray<KvDbObjectId>{fieldId}), 2);
}

// A line's links, set through the extension, come back through DWG and DXF files of every kind
// link for link, field for field and in order; the DXF files pass the independent reader's audit.
TEST_F(KvDbHyperlinkExtension, LinksTravelThroughEveryFileKind) {
  KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(4, 2, 0));
  openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(line.get());
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  links->append(KvString(u"https://example.invalid/plan"), KvString(u"the plan"), KvString());
  links->append(KvString(u"sheets.dwg"), KvString(), KvString(u"Layout2"));
  links->append(KvString(u"plain"), KvString(), KvString());
  KvDbEntityHyperlinkPE::query(line.get())->storeHyperlinks(line.get(), links.get());
  line = nullptr;  // closes it for the saves

  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } files[] = {{kFileTypeDwg, KvDb::kDwgAC1032}, {kFileTypeDwg, KvDb::kDwgAC1015},
               {kFileTypeDwg, KvDb::kDwgAC1014}, {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
               {kFileTypeAsciiDxf, KvDb::kDwgAC1009}, {kFileTypeBinaryDxf, KvDb::kDwgAC1018}};
  KvDxfAuditBatch audit("hyperlinks");
  for (const auto& f : files) {
    const std::string label = std::to_string(f.fileType) + "-" + std::to_string(int(f.version));
    SCOPED_TRACE(label);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_TRUE(stream);
    if (f.fileType == kFileTypeAsciiDxf) audit.add("hyperlinks-" + label, contentsOf(stream.get()));
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(stream.get());
    ASSERT_TRUE(back);
    // Release 12 gives entities new handles: the first line of model space is the one.
    const KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(back->modelSpaceBlockId(), KvDb::openForReading);
    const KvDbObjectId backId = space->nextEntityId(KvDbObjectId());
    ASSERT_FALSE(backId.isNull());
    const KvDbObjectPtr entity = backId.openOrThrow();
    const KvSmartPtr<KvDbEntityHyperlinkPE> pe = KvDbEntityHyperlinkPE::query(entity.get());
    ASSERT_TRUE(pe);
    const KvDbHyperlinkCollectionPtr read = pe->collectHyperlinks(entity.get(), false);
    ASSERT_EQ(read->size(), links->size());
    for (int32_t i = 0; i < links->size(); ++i) {
      EXPECT_EQ(read->at(i).fetchName(), links->at(i).fetchName()) << i;
      EXPECT_EQ(read->at(i).fetchDescription(), links->at(i).fetchDescription()) << i;
      EXPECT_EQ(read->at(i).fetchSubLocation(), links->at(i).fetchSubLocation()) << i;
      EXPECT_EQ(read->at(i).displayText(), links->at(i).displayText()) << i;
    }
  }
  audit.check();
}

}  // namespace

}  // namespace kvdbhyperlinkextensiontest
