// A multiline attribute with representations per annotation scale through the conversions for
// older files: the split lays out the lines of the current scale's representation and records
// the default scale; after a load, and for files that keep the multiline text, the held text
// gets the representations (and, for 2018 files, the annotative mark) of the attribute.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbAttribute.h"
#include "KvGeMatrix3d.h"
#include "KvDbEntityExtensions.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEntityImpl.h"
#include "KvDbField.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbScaleList.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextImpl.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbTextImpl.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvDbXrecord.h"
#include "KvFallbackMeasurerScope.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvNoFontFilesScope.h"

namespace kvdbannotativeattributesplittest {

namespace {

class AnnotativeAttributeSplit : public KvDbAnnotativeTextTest {
 protected:
  // A paragraph wrapped at width 8 at (5, 5) on a reference in model space, with
  // representations at 1:1 (the default) and 1:2.
  KvDbObjectId addAnnotativeAttribute(KvDbObjectId& reference) {
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    reference = KvDbBlockTableRecord::query(
                    database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                    ->addEntity(insert.get());
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(u"NAME"));
    a->putPosition(KvGePoint3d(5, 5, 0));
    a->putHeight(1.0);
    a->convertIntoMTextAttribute(true);
    a->putTextString(KvString(u"alpha beta gamma delta epsilon zeta"));
    a->fetchMText()->putWidth(8.0);
    const KvDbObjectId id = insert->appendAttribute(a.get());
    KvDbEntityImpl::of(a.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(a.get());
    EXPECT_EQ(extension->attachContext(a.get(), scale(u"1:1")), eOk);
    EXPECT_EQ(extension->attachContext(a.get(), scale(u"1:2")), eOk);
    const auto half = KvDbMTextAttributeObjectContextData::cast(
        extension->contextDataFor(a.get(), scale(u"1:2")).get());
    const KvDbMTextObjectContextDataPtr wide = half ? half->fetchMTextData() : nullptr;
    EXPECT_TRUE(wide && std::fabs(wide->fetchWidth() - 16.0) < 1e-9);
    return id;
  }
};

std::vector<KvDbAttributePtr> attributesOf(KvDbObjectId reference) {
  std::vector<KvDbAttributePtr> found;
  const auto insert = KvDbBlockReference::cast(reference.openOrThrow().get());
  for (KvDbObjectIteratorPtr it = insert->attributeIterator(); !it->done(); it->step())
    found.push_back(KvDbAttribute::cast(it->entity().get()));
  return found;
}

void convert(KvDbObjectId id, bool save, KvDb::DwgVersion version) {
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
  if (save)
    KvDbObjectImpl::of(a.get())->downgradeForSave(a.get(), 0, version);
  else
    KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), 0, version);
}

// The 40 of the split's record.
double recordedScale(const KvDbAttribute& first, KvDbDatabase* database) {
  const auto dictionary = KvDbDictionary::cast(first.extensionDictionaryId().openOrThrow().get());
  const auto record = KvDbXrecord::cast(dictionary->openFor(KvString(u"ACAD_MLATT")).get());
  for (KvResBufPtr item = record ? record->dataChain(database) : KvResBufPtr(); item;
       item = item->nextInChain())
    if (item->groupCode() == 40) return item->doubleValue();
  return -1.0;
}

size_t heldRepresentations(const KvDbAttribute& a) {
  const KvSmartPtr<KvDbMText> held = a.fetchMText();
  if (!held) return 0;
  const KvDbObjectContextDataManager* manager = KvDbMTextImpl::of(held.get())->contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  return scales ? scales->entries().size() : 0;
}

}  // namespace

TEST_F(AnnotativeAttributeSplit, TheSplitTakesTheCurrentScalesLinesAndRecordsTheDefaultScale) {
  // The paragraph wraps at width 8 in its own placement; the 1:2 representation, made from it,
  // is twice as wide and so holds fewer lines.
  const struct {
    const char* what;
    const KvChar* current;
    const KvChar* standard;
    bool wide;
    double recorded;
  } cases[] = {
      {"at the default scale", u"1:1", u"1:1", false, 1.0},
      {"at 1:2", u"1:2", u"1:1", true, 1.0},
      {"1:2 the default", u"1:1", u"1:2", false, 0.5},
  };
  size_t narrowLines = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(c.current));
    KvDbObjectId reference;
    const KvDbObjectId id = addAnnotativeAttribute(reference);
    KvString contents;
    {
      const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
      KvDbObjectContextDataManager* manager = KvDbObjectImpl::of(a.get())->contextDataManager();
      ASSERT_EQ(manager->subManager(KvString(kvdbAnnotationScalesCollection))
                    ->setDefaultContext(scale(c.standard)),
                eOk);
      contents = a->fetchMText()->fetchContents();
    }
    convert(id, true, KvDb::kDwgAC1027);
    const std::vector<KvDbAttributePtr> split = attributesOf(reference);
    std::string words;
    for (size_t i = 0; i < split.size(); ++i) {
      KvString text = split[i]->fetchTextString();
      words += std::string(text.trimTrailingSpace().toAnsi()) + (i + 1 < split.size() ? " " : "");
    }
    EXPECT_EQ(words, "alpha beta gamma delta epsilon zeta");
    if (!c.wide) {
      ASSERT_GE(split.size(), 3u);
      if (narrowLines == 0) narrowLines = split.size();
      EXPECT_EQ(split.size(), narrowLines);
    } else {
      EXPECT_GE(split.size(), 2u);
      EXPECT_LT(split.size(), narrowLines);
    }
    ASSERT_FALSE(split.empty());
    EXPECT_DOUBLE_EQ(recordedScale(*split[0], database.get()), c.recorded);

    // Loading joins the lines and hands the representations to the held text again.
    convert(id, false, KvDb::kDwgAC1027);
    const std::vector<KvDbAttributePtr> joined = attributesOf(reference);
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_TRUE(joined[0]->isMTextAttribute());
    EXPECT_EQ(joined[0]->fetchMText()->fetchContents(), contents);
    EXPECT_EQ(heldRepresentations(*joined[0]), 2u);
  }
}

TEST_F(AnnotativeAttributeSplit, FilesThatKeepTheMultilineTextMarkItAnnotative) {
  for (const bool annotative : {false, true}) {
    SCOPED_TRACE(annotative ? "annotative" : "plain");
    KvDbObjectId reference;
    const KvDbObjectId id = addAnnotativeAttribute(reference);
    {
      const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
      kvdbWriteAnnotativeXData(a.get(), annotative);
      EXPECT_FALSE(KvDbObjectImpl::of(a->fetchMText().get())->isAnnotativeByXData());
    }
    convert(id, true, KvDb::kDwgAC1032);
    const std::vector<KvDbAttributePtr> kept = attributesOf(reference);
    ASSERT_EQ(kept.size(), 1u) << "2018 files keep the multiline text whole";
    EXPECT_EQ(KvDbObjectImpl::of(kept[0]->fetchMText().get())->isAnnotativeByXData(), annotative);
    // The held text took each scale as the attribute did, and the save leaves it so.
    EXPECT_EQ(heldRepresentations(*kept[0]), 2u);
    convert(id, false, KvDb::kDwgAC1032);
    EXPECT_EQ(heldRepresentations(*attributesOf(reference)[0]), 2u);
  }
}

// A scale attached to a multiline attribute is attached to its held text too, sized as a
// multiline text's own representation; a single-line attribute has no such text and attaches alone.
// The explode of the reference turns the multiline attribute into a multiline text that shows
// the representation of the drawing's current annotation scale: twice as wide at 1:2.
TEST_F(AnnotativeAttributeSplit, ExplodedMultilineAttributeShowsTheCurrentScale) {
  const struct {
    const KvChar* current;
    double width;
  } cases[] = {{u"1:1", 8.0}, {u"1:2", 16.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(c.current));
    KvDbObjectId reference;
    addAnnotativeAttribute(reference);
    // An empty block: the attribute is all the reference explodes into.
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"EMPTY"));
    const KvDbObjectId blockId =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(block.get());
    KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get())
        ->putBlockRecordId(blockId);
    KvArray<KvSmartPtr<KvDbObject>> pieces;
    const KvDbObjectPtr opened = reference.openOrThrow();
    ASSERT_EQ(kvdbExplodeBlockReference(KvDbEntity::cast(opened.get()).get(), pieces), eOk);
    ASSERT_EQ(pieces.length(), 1);
    const KvSmartPtr<KvDbMText> text = KvDbMText::query(pieces[0].get());
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->fetchWidth(), c.width, 1e-9);
    KvDbObjectPtr(reference.openOrThrow(KvDb::openForWriting))->setErased(true);
    KvDbObjectPtr(blockId.openOrThrow(KvDb::openForWriting))->setErased(true);
  }
}

// A single-line attribute explodes to a text with the attribute's stored values and one text
// representation per scale of the attribute: same scale, default flag, placement and rotation,
// so the text shows at each scale what the attribute showed there.
TEST_F(AnnotativeAttributeSplit, ExplodedSingleLineAttributeKeepsItsScaleRepresentations) {
  const struct {
    const KvChar* current;
    KvGePoint3d shown;
  } cases[] = {{u"1:1", KvGePoint3d(5, 5, 0)}, {u"1:2", KvGePoint3d(7, 9, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.current).toAnsi());
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"EMPTY1"));
    const KvDbObjectId blockId =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(block.get());
    KvDbObjectId reference;
    {
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
      insert->putBlockRecordId(blockId);
      reference = KvDbBlockTableRecord::query(
                      database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                      ->addEntity(insert.get());
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NAME"));
      a->putTextString(KvString(u"one line"));
      a->putPosition(KvGePoint3d(5, 5, 0));
      a->putHeight(1.5);
      a->putRotation(0.25);
      insert->appendAttribute(a.get());
      const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(a.get());
      ASSERT_EQ(extension->attachContext(a.get(), scale(u"1:1")), eOk);
      ASSERT_EQ(extension->attachContext(a.get(), scale(u"1:2")), eOk);
      const auto half = KvDbTextObjectContextData::cast(
          extension->contextDataFor(a.get(), scale(u"1:2")).get());
      ASSERT_TRUE(half);
      half->putPosition(KvGePoint2d(7, 9));
      half->putRotation(0.5);
    }
    database->assignCANNOSCALE(scale(c.current));

    KvArray<KvSmartPtr<KvDbObject>> pieces;
    {
      const KvDbObjectPtr opened = reference.openOrThrow();
      ASSERT_EQ(kvdbExplodeBlockReference(KvDbEntity::cast(opened.get()).get(), pieces), eOk);
    }
    ASSERT_EQ(pieces.length(), 1);
    const KvSmartPtr<KvDbText> text = KvDbText::query(pieces[0].get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fetchTextString(), KvString(u"one line"));
    EXPECT_TRUE(text->fetchPosition().isEqualTo(c.shown));
    const KvDbContextDataSubManager* scales =
        KvDbObjectImpl::of(text.get())
            ->contextDataManager()
            ->subManager(KvString(kvdbAnnotationScalesCollection));
    ASSERT_NE(scales, nullptr);
    ASSERT_EQ(scales->entries().size(), 2u);
    const auto standard =
        KvDbTextObjectContextData::cast(scales->dataForContext(scale(u"1:1")).get());
    const auto half = KvDbTextObjectContextData::cast(scales->dataForContext(scale(u"1:2")).get());
    ASSERT_TRUE(standard && half);
    EXPECT_TRUE(standard->isDefaultRepresentation());
    EXPECT_FALSE(half->isDefaultRepresentation());
    EXPECT_TRUE(standard->fetchPosition().isEqualTo(KvGePoint2d(5, 5)));
    EXPECT_TRUE(half->fetchPosition().isEqualTo(KvGePoint2d(7, 9)));
    EXPECT_DOUBLE_EQ(standard->fetchRotation(), 0.25);
    EXPECT_DOUBLE_EQ(half->fetchRotation(), 0.5);
    KvDbObjectPtr(reference.openOrThrow(KvDb::openForWriting))->setErased(true);
    KvDbObjectPtr(blockId.openOrThrow(KvDb::openForWriting))->setErased(true);
  }
}

TEST_F(AnnotativeAttributeSplit, AttachingToAMultilineAttributeAttachesToItsHeldText) {
  KvDbObjectId reference;
  const KvDbObjectId id = addAnnotativeAttribute(reference);
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
  const KvDbContextDataSubManager* held =
      KvDbMTextImpl::of(a->fetchMText().get())
          ->contextDataManager()
          ->subManager(KvString(kvdbAnnotationScalesCollection));
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->entries().size(), 2u);
  const auto standard = KvDbMTextObjectContextData::cast(held->dataForContext(scale(u"1:1")).get());
  const auto half = KvDbMTextObjectContextData::cast(held->dataForContext(scale(u"1:2")).get());
  ASSERT_TRUE(standard && half);
  EXPECT_TRUE(standard->isDefaultRepresentation());
  EXPECT_FALSE(half->isDefaultRepresentation());
  EXPECT_NEAR(standard->fetchWidth(), 8.0, 1e-9);
  EXPECT_NEAR(half->fetchWidth(), 16.0, 1e-9);
  // A scale attached twice is one representation, on the attribute and on its text.
  EXPECT_EQ(kvdbObjectContextPE(a.get())->attachContext(a.get(), scale(u"1:2")), eOk);
  EXPECT_EQ(held->entries().size(), 2u);

  const KvDbAttributePtr single = KvDbAttribute::createInstance();
  single->putTag(KvString(u"ONE"));
  single->putTextString(KvString(u"one line"));
  KvDbBlockReference::cast(reference.openOrThrow(KvDb::openForWriting).get())
      ->appendAttribute(single.get());
  KvDbEntityImpl::of(single.get())->createContextDataManager();
  EXPECT_EQ(kvdbObjectContextPE(single.get())->attachContext(single.get(), scale(u"1:2")), eOk);
  EXPECT_TRUE(kvdbObjectContextPE(single.get())->contextDataFor(single.get(), scale(u"1:2")));
  EXPECT_FALSE(single->fetchMText());
}

// Bringing the held text in line with the attribute also gives it the attribute's multiline
// representations, in place of any it held.
TEST_F(AnnotativeAttributeSplit, SynchronisingGivesTheHeldTextTheRepresentations) {
  KvDbObjectId reference;
  const KvDbObjectId id = addAnnotativeAttribute(reference);
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
  // Attaching gave the held text representations of its own; they go, so that only the
  // synchronisation can bring them back.
  KvDbContextDataSubManager* held = KvDbMTextImpl::of(a->fetchMText().get())
                                        ->contextDataManager()
                                        ->subManager(KvString(kvdbAnnotationScalesCollection));
  ASSERT_NE(held, nullptr);
  held->removeAllContextData(true);
  EXPECT_EQ(heldRepresentations(*a), 0u);
  a->syncMText();
  EXPECT_EQ(heldRepresentations(*a), 2u);
  a->syncMText();
  EXPECT_EQ(heldRepresentations(*a), 2u) << "taken afresh, not added twice";
  const KvDbMTextObjectContextDataPtr wide =
      KvDbMTextObjectContextData::cast(KvDbMTextImpl::of(a->fetchMText().get())
                                           ->contextDataManager()
                                           ->subManager(KvString(kvdbAnnotationScalesCollection))
                                           ->dataForContext(scale(u"1:2"))
                                           .get());
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->fetchWidth(), 16.0, 1e-9);
}

// Synchronising while another scale than the default is current leaves the held text showing
// that scale's representation: its width, height and place, and the default scale's again when
// the default becomes current.
TEST_F(AnnotativeAttributeSplit, SynchronisingAtAnotherScaleKeepsThatScalesRepresentation) {
  database->assignCANNOSCALE(scale(u"1:1"));
  KvDbObjectId reference;
  const KvDbObjectId id = addAnnotativeAttribute(reference);
  KvGePoint3d defaultLocation, halfLocation;
  {
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
    defaultLocation = a->fetchMText()->fetchLocation();
    // The representation at 1:2 stands elsewhere than the default one.
    const auto half = KvDbMTextAttributeObjectContextData::cast(
        kvdbObjectContextPE(a.get())->contextDataFor(a.get(), scale(u"1:2")).get());
    ASSERT_TRUE(half);
    half->fetchMTextData()->putLocation(KvGePoint3d(40, 30, 0));
    halfLocation = half->fetchMTextData()->fetchLocation();
  }
  database->assignCANNOSCALE(scale(u"1:2"));
  {
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
    a->syncMText();
    a->syncMText();
  }
  {
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow().get());
    const KvSmartPtr<KvDbMText> held = a->fetchMText();
    EXPECT_NEAR(held->fetchWidth(), 16.0, 1e-9);
    EXPECT_NEAR(held->fetchLocation().x, halfLocation.x, 1e-9);
    EXPECT_NEAR(held->fetchLocation().y, halfLocation.y, 1e-9);
    EXPECT_NEAR(held->fetchTextHeight(), a->fetchHeight(), 1e-9);
  }
  database->assignCANNOSCALE(scale(u"1:1"));
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow().get());
  const KvSmartPtr<KvDbMText> held = a->fetchMText();
  EXPECT_NEAR(held->fetchWidth(), 8.0, 1e-9);
  EXPECT_NEAR(held->fetchLocation().x, defaultLocation.x, 1e-9);
  EXPECT_NEAR(held->fetchLocation().y, defaultLocation.y, 1e-9);
  EXPECT_NEAR(held->fetchTextHeight(), 1.0, 1e-9);
}

// A 2018 file whose held text stands at the attribute's own height while a scale other than the
// default one is current: the held text takes the current scale's height, the default scale's
// height times the default scale (1:1) over the current one (scales are paper over drawing units,
// so 1:2 shows the text twice as high, as its representation is twice as wide), and its
// representation stands at the current scale's alignment point, or one such height above its
// position when the text is placed by its baseline.
TEST_F(AnnotativeAttributeSplit, HeldTextReadAtTheOwnHeightTakesTheCurrentScalesHeight) {
  const struct {
    const char* what;
    const KvChar* current;
    double height;
    bool baseline;  // placed by its position, not hanging from its alignment point
    int32_t fileType = 0;
  } cases[] = {
      {"at the default scale", u"1:1", 1.0, false},
      {"at 1:2", u"1:2", 2.0, false},
      {"at 1:2 from the baseline", u"1:2", 2.0, true},
      // A DXF file's held text stands as its producer wrote it: at the stored height.
      {"at 1:2 from a DXF file", u"1:2", 2.0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database->assignCANNOSCALE(scale(c.current));
    KvDbObjectId reference;
    const KvDbObjectId id = addAnnotativeAttribute(reference);
    {
      const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
      if (c.baseline) {
        a->putHorizontalMode(0);
        a->putVerticalMode(0);
      }
      ASSERT_DOUBLE_EQ(KvDbMTextImpl::of(a->fetchMText().get())->data_.textHeight,
                       static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(a.get()))->height_);
    }
    {
      const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
      KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), c.fileType, KvDb::kDwgAC1032);
    }
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow().get());
    EXPECT_DOUBLE_EQ(static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(a.get()))->height_, 1.0)
        << "the stored height stays the default scale's";
    EXPECT_NEAR(a->fetchHeight(), c.height, 1e-12) << "the accessor gives the current scale's";
    if (c.fileType != 0) {
      EXPECT_DOUBLE_EQ(KvDbMTextImpl::of(a->fetchMText().get())->data_.textHeight, 1.0);
      continue;
    }
    EXPECT_NEAR(a->fetchMText()->fetchTextHeight(), c.height, 1e-12);
    const auto own = KvDbMTextAttributeObjectContextData::cast(
        kvdbObjectContextPE(a.get())->contextDataFor(a.get(), scale(c.current)).get());
    ASSERT_TRUE(own);
    if (own->isDefaultRepresentation()) continue;
    const KvDbMTextObjectContextDataPtr representation = own->fetchMTextData();
    ASSERT_TRUE(representation);
    const KvGePoint2d expected = c.baseline ? own->fetchPosition() + KvGeVector2d(0.0, c.height)
                                            : own->fetchAlignmentPoint();
    EXPECT_NEAR(representation->fetchLocation().x, expected.x, 1e-9);
    EXPECT_NEAR(representation->fetchLocation().y, expected.y, 1e-9);
  }
}

// The held text gets the attribute's field as a copy of its own: the attribute's field stays in
// the attribute's field dictionary, and changing the copy leaves it as it was.
TEST_F(AnnotativeAttributeSplit, HeldTextGetsACopyOfTheAttributesField) {
  KvDbObjectId reference;
  const KvDbObjectId id = addAnnotativeAttribute(reference);
  KvDbObjectId fieldId;
  {
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbField> field = KvDbField::createInstance();
    field->putFieldCode(KvString(u"%<\\AcVar Filename>%"));
    fieldId = a->putField(KvString(u"TEXT"), field.get());
  }
  ASSERT_FALSE(fieldId.isNull());
  convert(id, false, KvDb::kDwgAC1032);
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow().get());
  EXPECT_EQ(a->fieldId(KvString(u"TEXT")), fieldId);
  EXPECT_EQ(fieldId.openOrThrow()->ownerObjectId(), a->fieldDictionaryId());
  const KvSmartPtr<KvDbField> held =
      KvDbField::cast(a->fetchMText()->openField(KvString(u"TEXT"), KvDb::openForWriting).get());
  ASSERT_TRUE(held);
  EXPECT_NE(held.get(), KvDbField::cast(fieldId.openOrThrow().get()).get());
  EXPECT_FALSE(held->hasId());
  EXPECT_EQ(held->fetchFieldCode(), KvDbField::cast(fieldId.openOrThrow().get())->fetchFieldCode());
  held->putFieldCode(KvString(u"%<\\AcVar Author>%"));
  EXPECT_NE(KvDbField::cast(fieldId.openOrThrow().get())->fetchFieldCode(), held->fetchFieldCode());
}

// A 2018 record of a multiline attribute marks an annotative one with its annotative data
// block and the application's id; the fields after the block read back in place either way.
TEST_F(AnnotativeAttributeSplit, DwgRecordOfAMultilineAttributeCarriesItsAnnotativeData) {
  database->ensureRegApp(KvString(u"AcadAnnotative"));
  const KvDbObjectId application =
      KvDbSymbolTable::cast(database->regAppTableId().openOrThrow().get())
          ->fetchRecordId(KvString(u"AcadAnnotative"));
  ASSERT_FALSE(application.isNull());
  for (const bool annotative : {true, false}) {
    SCOPED_TRACE(annotative ? "annotative" : "not annotative");
    KvDbObjectId reference;
    KvDbObjectId id;
    if (annotative) {
      id = addAnnotativeAttribute(reference);
    } else {
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
      KvDbBlockTableRecord::query(
          database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(insert.get());
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NAME"));
      a->putHeight(1.0);
      a->convertIntoMTextAttribute(true);
      a->putTextString(KvString(u"alpha beta"));
      id = insert->appendAttribute(a.get());
    }
    {
      const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
      a->putFlags(KvDbAttributeFlags::kInvisible | KvDbAttributeFlags::kVerify);
      a->putLockPosition(true);
      ASSERT_EQ(kvdbIsAnnotativeByContextData(a.get()), annotative);
    }
    const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
    // Read into a new attribute of the same drawing, whose handles the record names.
    const KvDbObjectId read = database->addObject(KvDbAttribute::createInstance().get());
    {
      const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
      controller->attachDatabase(database.get(), nullptr);
      controller->setVersion(KvDb::kDwgAC1032, 0);
      KvStaticRxObject<KvDwgFileStream> in;
      in.setController(controller.get());
      in.setCurrentObject(read);
      in.attachArrayForRead(bytes);
      read.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    }
    const KvDbAttributePtr back = KvDbAttribute::cast(read.openOrThrow().get());
    EXPECT_EQ(back->attributeImpl()->annotativeAppId_, annotative ? application : KvDbObjectId());
    EXPECT_TRUE(back->isMTextAttribute());
    EXPECT_EQ(back->fetchTag(), KvString(u"NAME"));
    EXPECT_EQ(back->fetchFlags(), KvDbAttributeFlags::kInvisible | KvDbAttributeFlags::kVerify);
    EXPECT_TRUE(back->isLockPosition());
  }
}

// Filling from a definition decides the attribute's scales: a plain definition of a plain block
// makes the attribute plain; an annotative definition makes it annotative, at the definition's
// height as the definition's default scale shows it; a plain definition of an annotative block
// gives it the current annotation scale.
TEST_F(AnnotativeAttributeSplit, FillingFromADefinitionFollowsTheAnnotationOfDefinitionAndBlock) {
  struct Case {
    const char* name;
    bool blockAnnotative, definitionAnnotative, attributeAnnotative;
    const KvChar* definitionDefault;  // the definition's default scale when annotative
    bool definitionAtCurrent;         // the definition also has a representation at 1:1
    bool annotativeAfter;
    double heightAfter;
    const KvChar* current = u"1:1";  // the annotation scale while the attribute is filled
    double blockScale = 1.0;         // the block transform's uniform scale
  };
  // The definition's height is 2; at a default of 1:2 it stands for half that height at 1:1,
  // the current scale, whether or not the definition has a representation at 1:1 itself.
  const Case cases[] = {
      {"plain block and definition, annotative attribute", false, false, true, nullptr, true,
       false, 2.0},
      {"plain block and definition, plain attribute", false, false, false, nullptr, true, false,
       2.0},
      {"annotative definition at 1:1", false, true, false, u"1:1", true, true, 2.0},
      {"annotative definition at 1:2", false, true, false, u"1:2", true, true, 1.0},
      {"annotative definition at 1:2 alone", false, true, false, u"1:2", false, true, 1.0},
      {"annotative block, plain definition", true, false, false, nullptr, true, false, 2.0},
      // Both annotative: the height shown at the current scale, as for a plain block.
      {"annotative block and definition at 1:2", true, true, false, u"1:2", true, true, 1.0},
      {"annotative block and definition at 1:2 alone", true, true, false, u"1:2", false, true,
       1.0},
      // The attribute's own default stays 1:1 and the current scale is 1:2: the definition's
      // height times the block's scale is what the current scale shows.
      {"annotative block, plain definition, at 1:2", true, false, true, nullptr, true, true, 2.0,
       u"1:2", 1.0},
      {"annotative block, plain definition, at 1:2, scaled by 2", true, false, true, nullptr,
       true, true, 4.0, u"1:2", 2.0},
      // A block collapsed to a point gives no height: the one the attribute has is kept.
      {"annotative block, plain definition, at 1:2, collapsed", true, false, true, nullptr, true,
       true, 4.0, u"1:2", 0.0},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(("B" + std::to_string(serial++)).c_str(), kvCodePageUndefined));
    KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
    const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
    d->putTag(KvString(u"NAME"));
    d->putHeight(2.0);
    d->putTextString(KvString(u"x"));
    block->addEntity(d.get());
    if (c.definitionAnnotative) {
      KvDbEntityImpl::of(d.get())->createContextDataManager();
      // Made annotative under its default scale, the definition gets no representation at 1:1.
      if (!c.definitionAtCurrent) database->assignCANNOSCALE(scale(c.definitionDefault));
      ASSERT_EQ(
          KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get())->setAnnotative(d.get(), true),
          eOk);
      database->assignCANNOSCALE(scale(u"1:1"));
      const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(d.get());
      if (!contexts->hasContextData(d.get(), scale(c.definitionDefault)))
        ASSERT_EQ(contexts->attachContext(d.get(), scale(c.definitionDefault)), eOk);
      ASSERT_EQ(KvDbObjectImpl::of(d.get())
                    ->contextDataManager()
                    ->subManager(KvString(kvdbAnnotationScalesCollection))
                    ->setDefaultContext(scale(c.definitionDefault)),
                eOk);
      ASSERT_EQ(contexts->hasContextData(d.get(), scale(u"1:1")), c.definitionAtCurrent);
    }
    if (c.blockAnnotative)
      ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(block.get())
                    ->setAnnotative(block.get(), true),
                eOk);
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(block->id());
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(insert.get());
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    insert->appendAttribute(a.get());
    const KvSmartPtr<KvDbAnnotativeObjectPE> annotation =
        KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(a.get());
    database->assignCANNOSCALE(scale(u"1:1"));
    if (c.attributeAnnotative) {
      KvDbEntityImpl::of(a.get())->createContextDataManager();
      ASSERT_EQ(annotation->setAnnotative(a.get(), true), eOk);
      ASSERT_TRUE(annotation->isAnnotative(a.get()));
    }

    database->assignCANNOSCALE(scale(c.current));
    const KvGeMatrix3d transform = KvGeMatrix3d::uniformScaleMatrix(c.blockScale);
    KvResult filled = eOk;
    EXPECT_NO_THROW(filled = a->setAttributeFromBlock(d.get(), transform));
    if (c.blockScale > 0.0) EXPECT_EQ(filled, eOk);
    EXPECT_EQ(annotation->isAnnotative(a.get()), c.annotativeAfter);
    EXPECT_NEAR(a->fetchHeight(), c.heightAfter, 1e-9);
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(a.get());
    EXPECT_EQ(contexts && contexts->hasContextData(a.get(), scale(u"1:1")),
              c.annotativeAfter || c.blockAnnotative);
  }
}

// The block's transform moves what the current scale shows: the entity and its default
// representation at the default scale, that scale's representation alone at another.
TEST_F(AnnotativeAttributeSplit, BlockTransformMovesTheRepresentationOfTheCurrentScale) {
  struct Case {
    const KvChar* current;
    bool entityMoves, halfScaleMoves;
  };
  const Case cases[] = {{u"1:1", true, false}, {u"1:2", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.current).toAnsi()));
    database->assignCANNOSCALE(scale(u"1:1"));
    KvDbObjectId reference;
    const KvDbObjectId id = addAnnotativeAttribute(reference);
    const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(a.get());
    const auto representationAt = [&](const KvChar* name) {
      return KvDbTextObjectContextData::cast(contexts->contextDataFor(a.get(), scale(name)).get());
    };
    const KvGePoint3d entityBefore = a->textImpl()->toWorld(a->textImpl()->ocsPosition());
    const KvGePoint2d defaultBefore = representationAt(u"1:1")->fetchPosition();
    const KvGePoint2d halfBefore = representationAt(u"1:2")->fetchPosition();
    database->assignCANNOSCALE(scale(c.current));
    const KvGeVector3d shift(10.0, -4.0, 0.0);
    ASSERT_EQ(a->applyBlockTransform(KvGeMatrix3d().makeTranslation(shift)), eOk);
    const KvGeVector3d entityMoved =
        a->textImpl()->toWorld(a->textImpl()->ocsPosition()) - entityBefore;
    const KvGeVector3d expected = c.entityMoves ? shift : KvGeVector3d();
    EXPECT_LE((entityMoved - expected).length(), 1e-9) << entityMoved.x << "," << entityMoved.y;
    const KvGePoint2d defaultAfter = representationAt(u"1:1")->fetchPosition();
    EXPECT_NEAR(defaultAfter.x - defaultBefore.x, expected.x, 1e-9);
    EXPECT_NEAR(defaultAfter.y - defaultBefore.y, expected.y, 1e-9);
    const KvGePoint2d halfAfter = representationAt(u"1:2")->fetchPosition();
    EXPECT_NEAR(halfAfter.x - halfBefore.x, c.halfScaleMoves ? shift.x : 0.0, 1e-9);
    EXPECT_NEAR(halfAfter.y - halfBefore.y, c.halfScaleMoves ? shift.y : 0.0, 1e-9);
  }
  database->assignCANNOSCALE(scale(u"1:1"));
}

}  // namespace kvdbannotativeattributesplittest
