#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntityImpl.h"
#include "KvDbField.h"
#include "KvDbMText.h"
#include "KvDbMTextAttributeCodes.h"
#include "KvDbMTextAttributeSplit.h"
#include "KvDbObjectImpl.h"
#include "KvDbTextImpl.h"
#include "KvDbTextTestSupport.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvLargestAllocation.h"
#include "KvTestSupport.h"

namespace kvdbmtextattributetest {

namespace {

class MTextAttribute : public KvDbTextTest {
 protected:
  // Three lines under tag NAME on a block reference.
  KvDbObjectId addMultilineAttribute(KvDbObjectId& reference);
  // A multiline attribute of the contents on a new block reference; width 0 does not wrap.
  KvDbObjectId addAttributeWith(const char16_t* contents, double width, KvDbObjectId& reference);
  KvGePoint3d measuredPosition(const KvString& line, int32_t h, int32_t v,
                               const KvGePoint3d& alignment, double height);
};

// --- the code translations ---------------------------------------------------------------------

TEST(MTextAttributeCodes, PercentCodesBecomeFormatCodes) {
  const struct {
    const char16_t* in;
    bool fieldEnd;
    const char16_t* out;
  } cases[] = {
      {u"%%Uabc%%U", false, u"{\\Labc}"},
      {u"%%Oabc%%O", false, u"{\\Oabc}"},
      {u"%%uabc", false, u"%%uabc"},
      {u"100%%%", false, u"100%"},
      {u"%<\\_FldIdx 0>%%%x", true, u"%<\\_FldIdx 0>%%%x"},
      {u"%<\\_FldIdx 0>%%%x", false, u"%<\\_FldIdx 0>%x"},
      {u"%%d 50%", false, u"%%d 50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.in).toAnsi());
    EXPECT_EQ(kvdbPercentCodesToMTextCodes(KvString(c.in), c.fieldEnd), KvString(c.out));
  }
}

TEST(MTextAttributeCodes, FormatCodesBecomePercentCodes) {
  const struct {
    const char16_t* in;
    bool keepParagraphs, fieldMode;
    const char16_t* out;
  } cases[] = {
      {u"{\\Labc}", true, false, u"%%Uabc"},
      {u"{\\Labc}", true, true, u"%%Uabc%%U"},
      {u"a\\Pb", true, false, u"a\\Pb"},
      {u"a\\Pb", false, false, u"ab"},
      {u"50%", true, false, u"50%%%"},
      {u"{\\S1/2;}x", true, false, u"\\P1\\P2\\Px"},
      {u"\\H2.5x;abc", true, false, u"abc"},
      {u"\\U+00B0", true, false, u"\\U+00B0"},
      {u"{\\Oab}", true, false, u"%%Oab"},
      {u"\\Fromans|b0;x", true, false, u"x"},
      {u"%<\\_FldIdx 0>%", true, false, u"%<\\_FldIdx 0>%"},
      // An underline-off code before any underline-on code toggles as an overline code does.
      {u"ab\\lcd", true, false, u"ab%%Ocd"},
      {u"{\\Lab\\lcd}", true, false, u"%%Uabcd"},
      {u"a\\ob", true, false, u"a%%Ub"},
      // A decoration turned on after text within the group writes both toggles.
      {u"{\\Lab\\Ocd}", true, false, u"%%Uab%%U%%Ocd"},
      // A break re-opens the decorations after it, unless an off code follows it at once.
      {u"{\\Lab\\Pcd}", true, false, u"%%Uab\\P%%Ucd"},
      {u"{\\Lab\\P\\lcd}", true, false, u"%%Uab\\Pcd"},
      // A stack running to the end of the contents ends the conversion there.
      {u"x\\S1/2", true, false, u"x\\P1\\P2"},
      {u"{\\S1^2;}", true, false, u"\\P1\\P2"},
      // A code without its end loses only its backslash.
      {u"a\\Hbc", true, false, u"aHbc"},
      {u"{\\Oab\\H2;c}", true, false, u"%%Oab%%Oc"},
      {u"a\\", true, false, u"a\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.in).toAnsi());
    EXPECT_EQ(kvdbMTextCodesToPercentCodes(KvString(c.in), c.keepParagraphs, c.fieldMode),
              KvString(c.out));
  }
}

TEST(MTextAttributeCodes, SingleLineTextDropsBreaksDecorationsAndBraces) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"{\\Labc}\\Pdef", u"abcdef"},
      {u"a\\{b\\}", u"a{b}"},
      {u"{\\Oa}\\\\b", u"a\\b"},
      {u"plain", u"plain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbMTextAttributeSingleLine(KvString(c.in)), KvString(c.out));
}

TEST(MTextAttributeCodes, WidthFactorCodeLeadsTheContents) {
  const struct {
    const char16_t* in;
    double factor;
    bool changed;
    const char16_t* out;
  } cases[] = {
      {u"abc", 0.8, true, u"\\W0.80000;abc"},
      {u"\\W0.8;abc", 1.0, true, u"abc"},
      {u"\\W0.8;abc", 1.25, true, u"\\W1.25000;abc"},
      {u"abc", 1.0, false, u"abc"},
      {u"\\Wabc", 1.0, false, u"\\Wabc"},
  };
  for (const auto& c : cases) {
    KvString contents(c.in);
    EXPECT_EQ(kvdbApplyWidthFactorCode(contents, c.factor), c.changed);
    EXPECT_EQ(contents, KvString(c.out));
  }
}

TEST(MTextAttributeCodes, AttachmentFollowsTheTextModes) {
  const int32_t expected[4][4] = {{1, 7, 4, 1}, {1, 8, 5, 2}, {1, 9, 6, 3}, {1, 1, 1, 1}};
  for (int32_t h = 0; h < 4; ++h)
    for (int32_t v = 0; v < 4; ++v)
      EXPECT_EQ(kvdbAttachmentFromTextModes(h + (h == 3 ? 2 : 0), v), expected[h][v])
          << h << " " << v;
}

TEST(MTextAttributeCodes, ParagraphIndentCodesAreRemoved) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"\\pxi1,l2;abc", u"abc"},
      {u"a\\pxi1;b\\pxl2;c", u"abc"},
      {u"abc", u""},
      {u"\\pxi1", u""},
      {u"\\pxi1;a\\pxb", u"a\\pxb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbRemoveParagraphIndentCodes(KvString(c.in)), KvString(c.out));
}

// --- the forms ---------------------------------------------------------------------------------

TEST_F(MTextAttribute, ConvertingToMultilinePutsTheTextAtTheTop) {
  const struct {
    int32_t horizontal, vertical;
    int32_t attachment, verticalAfter;
    KvGePoint3d location;
  } cases[] = {
      {0, 0, 1, 3, KvGePoint3d(1, 4.5, 0)},  // left baseline: one height above the position
      {2, 1, 9, 1, KvGePoint3d(7, 8, 0)},    // right bottom: the alignment point
      {4, 0, 1, 3, KvGePoint3d(1, 4.5, 0)},  // middle becomes left, then top
  };
  for (const auto& c : cases) {
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putPosition(KvGePoint3d(1, 2, 0));
    a->putAlignmentPoint(KvGePoint3d(7, 8, 0));
    a->putHeight(2.5);
    a->putHorizontalMode(c.horizontal);
    a->putVerticalMode(c.vertical);
    a->putTextString(KvString(u"%%Uone%%U two"));
    a->convertIntoMTextAttribute(true);
    ASSERT_TRUE(a->isMTextAttribute());
    EXPECT_EQ(a->attributeImpl()->attributeKind(), 2);
    EXPECT_EQ(a->fetchVerticalMode(), c.verticalAfter);
    const KvSmartPtr<KvDbMText> m = a->fetchMText();
    EXPECT_EQ(m->fetchAttachment(), c.attachment);
    EXPECT_NEAR(m->fetchLocation().distanceTo(c.location), 0.0, 1e-9);
    EXPECT_EQ(m->fetchTextHeight(), 2.5);
    // The single-line codes become format codes, so that the text string reads the same.
    EXPECT_EQ(m->fetchContents(), KvString(u"{\\Lone} two"));
    EXPECT_EQ(a->fetchTextString(), KvString(u"%%Uone two"));
  }
}

TEST_F(MTextAttribute, TextStringAndContentsStayInStep) {
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  a->putHeight(1.0);
  a->putWidthFactor(0.8);
  a->convertIntoMTextAttribute(true);
  EXPECT_EQ(a->fetchMText()->fetchContents(), KvString(u"\\W0.80000;"));
  a->putTextString(KvString(u"%%Uabc%%U\\Pdef 100%%%"));
  EXPECT_EQ(a->fetchMText()->fetchContents(), KvString(u"{\\Labc}\\Pdef 100%"));
  EXPECT_EQ(a->fetchTextString(), KvString(u"%%Uabc\\Pdef 100%%%"));
  a->convertIntoMTextAttribute(false);
  EXPECT_FALSE(a->isMTextAttribute());
  EXPECT_EQ(a->fetchTextString(), KvString(u"abcdef 100%"));
}

TEST_F(MTextAttribute, PutMTextGivesItsContentsAsTextString) {
  const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
  const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
  m->putContents(KvString(u"a\\Pb"));
  d->putMText(m.get());
  EXPECT_TRUE(d->isMTextAttributeDefinition());
  EXPECT_EQ(d->definitionImpl()->attributeKind(), 4);
  EXPECT_EQ(d->fetchMText().get(), m.get());
  EXPECT_EQ(d->fetchTextString(), KvString(u"a\\Pb"));
  d->putMText(nullptr);
  EXPECT_FALSE(d->isMTextAttributeDefinition());
  EXPECT_EQ(d->definitionImpl()->attributeKind(), 1);
}

TEST_F(MTextAttribute, CopyHoldsItsOwnMultilineText) {
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  a->putHeight(1.5);
  a->convertIntoMTextAttribute(true);
  a->putTextString(KvString(u"x\\Py"));
  const KvDbAttributePtr copy = KvDbAttribute::createInstance();
  copy->assignFrom(a.get());
  ASSERT_TRUE(copy->isMTextAttribute());
  EXPECT_NE(copy->fetchMText().get(), a->fetchMText().get());
  EXPECT_EQ(copy->fetchMText()->fetchContents(), KvString(u"x\\Py"));
  EXPECT_EQ(copy->fetchMText()->fetchTextHeight(), 1.5);
}

TEST_F(MTextAttribute, AttributeFromAMultilineDefinitionGetsItsOwnCopy) {
  const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
  d->putTag(KvString(u"ADDR"));
  d->putHeight(2.0);
  d->putTextString(KvString(u"Street\\PTown"));
  d->convertIntoMTextAttributeDefinition(true);
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  ASSERT_EQ(a->setAttributeFromBlock(d.get(), KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0))),
            eOk);
  ASSERT_TRUE(a->isMTextAttribute());
  EXPECT_NE(a->fetchMText().get(), d->fetchMText().get());
  EXPECT_EQ(a->fetchMText()->fetchContents(), KvString(u"Street\\PTown"));
  EXPECT_NEAR(a->fetchMText()->fetchLocation().x, d->fetchMText()->fetchLocation().x + 10, 1e-9);
}

KvDbObjectId MTextAttribute::addMultilineAttribute(KvDbObjectId& reference) {
  const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
  reference = add(insert.get());
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  a->putTag(KvString(u"NAME"));
  a->putPosition(KvGePoint3d(5, 5, 0));
  a->putHeight(2.0);
  a->convertIntoMTextAttribute(true);
  a->putTextString(KvString(u"Ann\\PBob %%Ubold%%U\\PCy"));
  const KvSmartPtr<KvDbBlockReference> open =
      KvSmartPtr<KvDbBlockReference>::fromObject(reference.openOrThrow(KvDb::openForWriting).get());
  return open->appendAttribute(a.get());
}

std::vector<KvDbAttributePtr> attributesOf(KvDbObjectId reference) {
  std::vector<KvDbAttributePtr> found;
  const KvSmartPtr<KvDbBlockReference> insert =
      KvSmartPtr<KvDbBlockReference>::fromObject(reference.openOrThrow().get());
  for (KvDbObjectIteratorPtr it = insert->attributeIterator(); !it->done(); it->step())
    found.push_back(KvDbAttribute::cast(it->entity().get()));
  return found;
}

TEST_F(MTextAttribute, SavingTo2013SplitsTheLinesAndLoadingJoinsThem) {
  KvDbObjectId reference;
  const KvDbObjectId id = addMultilineAttribute(reference);
  const KvString contents = open<KvDbAttribute>(id)->fetchMText()->fetchContents();
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(a.get())->downgradeForSave(a.get(), 0, KvDb::kDwgAC1027);
  }
  const std::vector<KvDbAttributePtr> split = attributesOf(reference);
  ASSERT_EQ(split.size(), 3u);
  const char16_t* tags[] = {u"NAME_001", u"NAME_002", u"NAME_003"};
  const char16_t* texts[] = {u"Ann", u"Bob %%Ubold", u"Cy"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(split[i]->isMTextAttribute());
    EXPECT_EQ(split[i]->fetchTag(), KvString(tags[i]));
    EXPECT_EQ(split[i]->fetchTextString(), KvString(texts[i]));
    EXPECT_EQ(split[i]->isLockPosition(), i > 0);
  }
  EXPECT_GT(split[0]->fetchPosition().y, split[1]->fetchPosition().y);
  EXPECT_GT(split[1]->fetchPosition().y, split[2]->fetchPosition().y);
  {
    const KvSmartPtr<KvDbDictionary> dictionary =
        KvDbDictionary::cast(split[0]->extensionDictionaryId().openOrThrow().get());
    const KvSmartPtr<KvDbXrecord> record =
        KvDbXrecord::cast(dictionary->openFor(KvString(u"ACAD_MLATT")).get());
    ASSERT_NE(record.get(), nullptr);
    std::vector<int32_t> codes;
    KvString tag;
    for (KvResBufPtr item = record->dataChain(database.get()); item; item = item->nextInChain()) {
      codes.push_back(item->groupCode());
      if (item->groupCode() == 2) tag = item->stringValue();
    }
    ASSERT_GE(codes.size(), 9u);
    EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 8),
              (std::vector<int32_t>{70, 70, 70, 340, 340, 40, 2, 1}));
    EXPECT_EQ(tag, KvString(u"NAME"));
    EXPECT_TRUE(dictionary->hasKey(KvString(u"ACAD_XREC_ROUNDTRIP")));
  }

  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), 0, KvDb::kDwgAC1027);
  }
  const std::vector<KvDbAttributePtr> joined = attributesOf(reference);
  ASSERT_EQ(joined.size(), 1u);
  ASSERT_TRUE(joined[0]->isMTextAttribute());
  EXPECT_EQ(joined[0]->fetchTag(), KvString(u"NAME"));
  EXPECT_EQ(joined[0]->fetchMText()->fetchContents(), contents);
  EXPECT_EQ(joined[0]->fetchMText()->fetchTextHeight(), 2.0);
  EXPECT_TRUE(joined[0]->extensionDictionaryId().isNull());
}

// The line references of a split's record come from the file: only attributes of the same
// reference count as lines, each once; the attribute itself, another text and an entity of
// another class are neither erased nor a reason to refuse the load.
TEST_F(MTextAttribute, CraftedLineReferencesEraseOnlyTheSplitsOwnLines) {
  KvDbObjectId reference;
  const KvDbObjectId id = addMultilineAttribute(reference);
  const KvDbObjectId stranger = add(KvDbText::createInstance().get());
  KvDbObjectId otherReference;
  const KvDbObjectId otherAttribute = addMultilineAttribute(otherReference);
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(a.get())->downgradeForSave(a.get(), 0, KvDb::kDwgAC1027);
  }
  const std::vector<KvDbAttributePtr> split = attributesOf(reference);
  ASSERT_EQ(split.size(), 3u);
  const KvDbObjectId second = split[1]->id(), third = split[2]->id();
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    const KvSmartPtr<KvDbXrecord> record = a->openExtensionXrecord(KvString(u"ACAD_MLATT"), 1);
    std::vector<KvResBufPtr> items;
    for (KvResBufPtr item = record->dataChain(database.get()); item; item = item->nextInChain())
      if (item->groupCode() != 340) items.push_back(item);
    const KvDbObjectId lines[] = {id, stranger, reference, otherAttribute, second, second};
    std::vector<KvResBufPtr> rebuilt(items.begin(), items.begin() + 2);
    rebuilt.push_back(KvResBuf::createWithInt16(70, int16_t(std::size(lines))));
    for (const KvDbObjectId line : lines) rebuilt.push_back(KvResBuf::createWithObjectId(340, line));
    rebuilt.insert(rebuilt.end(), items.begin() + 3, items.end());
    for (size_t i = 0; i + 1 < rebuilt.size(); ++i) rebuilt[i]->linkNext(rebuilt[i + 1].get());
    rebuilt.back()->linkNext(nullptr);
    ASSERT_EQ(record->storeResBufChain(rebuilt.front().get(), database.get()), eOk);
  }
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), 0, KvDb::kDwgAC1027);
    EXPECT_TRUE(a->isMTextAttribute());
  }
  EXPECT_FALSE(id.objectErased());
  EXPECT_FALSE(stranger.objectErased());
  EXPECT_FALSE(reference.objectErased());
  EXPECT_FALSE(otherAttribute.objectErased());
  EXPECT_TRUE(second.objectErased());
  EXPECT_FALSE(third.objectErased()) << "not named by the record";
  EXPECT_EQ(open<KvDbAttribute>(otherAttribute)->fetchTag(), KvString(u"NAME"));
}

TEST_F(MTextAttribute, ALineEditedInTheOlderProgramReplacesTheContents) {
  KvDbObjectId reference;
  const KvDbObjectId id = addMultilineAttribute(reference);
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(a.get())->downgradeForSave(a.get(), 0, KvDb::kDwgAC1024);
  }
  {
    const KvDbAttributePtr second = attributesOf(reference)[1];
    second->upgradeToWrite();
    second->putTextString(KvString(u"Bea"));
  }
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), 0, KvDb::kDwgAC1024);
  }
  const std::vector<KvDbAttributePtr> joined = attributesOf(reference);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0]->fetchMText()->fetchContents(), KvString(u"Ann\\PBea\\PCy"));
}

TEST_F(MTextAttribute, MultilineDefinitionSplitsIntoItsBlock) {
  const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
  d->putTag(KvString(u"ADDR"));
  d->putHeight(1.0);
  d->putTextString(KvString(u"Street\\PTown"));
  d->convertIntoMTextAttributeDefinition(true);
  const KvDbObjectId block = database->addObject(KvDbBlockTableRecord::createInstance().get());
  const KvDbObjectId id =
      KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())->addEntity(d.get());
  {
    const KvDbAttributeDefinitionPtr open = this->open<KvDbAttributeDefinition>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(open.get())->downgradeForSave(open.get(), 1, KvDb::kDwgAC1015);
    EXPECT_FALSE(open->isMTextAttributeDefinition());
    EXPECT_EQ(open->fetchTag(), KvString(u"ADDR_001"));
    EXPECT_EQ(open->fetchTextString(), KvString(u"Street"));
    // The second line went into the same block, locked in place.
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(block.openOrThrow().get());
    std::vector<KvString> tags;
    auto* impl = static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(record.get()));
    for (KvDbObjectIteratorPtr it = impl->entities().newIterator(true, true); !it->done();
         it->step()) {
      const KvDbAttributeDefinitionPtr line = KvDbAttributeDefinition::cast(it->entity().get());
      tags.push_back(line->fetchTag());
      if (tags.size() == 2) {
        EXPECT_TRUE(line->isLockPosition());
        EXPECT_EQ(line->fetchTextString(), KvString(u"Town"));
      }
    }
    EXPECT_EQ(tags, (std::vector<KvString>{KvString(u"ADDR_001"), KvString(u"ADDR_002")}));
  }
  {
    const KvDbAttributeDefinitionPtr open = this->open<KvDbAttributeDefinition>(id, KvDb::openForWriting);
    KvDbObjectImpl::of(open.get())->upgradeAfterLoad(open.get(), 1, KvDb::kDwgAC1015);
    ASSERT_TRUE(open->isMTextAttributeDefinition());
    EXPECT_EQ(open->fetchTag(), KvString(u"ADDR"));
    EXPECT_EQ(open->fetchMText()->fetchContents(), KvString(u"Street\\PTown"));
  }
}

// The 2018 record: version byte, kind 2, the multiline text's fields, an empty annotative
// block, the tag, a zero field length, the flags and the lock position.
TEST_F(MTextAttribute, DwgRecordOf2018CarriesTheMultilineText) {
  const KvDbAttributePtr made = KvDbAttribute::createInstance();
  made->putTag(KvString(u"T"));
  made->putHeight(1.25);
  made->putFieldLength(7);
  made->putNormal(KvGeVector3d(0.0, 0.6, 0.8));
  made->putWidthFactor(0.8);
  made->putRotation(0.75);
  made->putHorizontalMode(KvDbTextMode::kRight);
  made->putVerticalMode(KvDbTextMode::kTop);
  made->convertIntoMTextAttribute(true);
  made->putTextString(KvString(u"one\\Ptwo"));
  const KvDbObjectId id = add(made.get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  const KvDbObjectId back = readDwg(KvDbAttribute::staticClass(), bytes, KvDb::kDwgAC1032);
  const KvArray<uint8_t> again = writeDwg(back, KvDb::kDwgAC1032);
  ASSERT_EQ(again.length(), bytes.length());
  for (int32_t i = 0; i < bytes.length(); ++i)
    ASSERT_EQ(again[i], bytes[i]) << i;
  const KvDbAttributePtr a = open<KvDbAttribute>(back);
  ASSERT_TRUE(a->isMTextAttribute());
  EXPECT_EQ(a->fetchMText()->fetchContents(), KvString(u"one\\Ptwo"));
  EXPECT_EQ(a->fetchMText()->fetchTextHeight(), 1.25);
  EXPECT_EQ(a->fetchTag(), KvString(u"T"));
  EXPECT_EQ(a->fetchFieldLength(), 0);
  // Before 2018 the record has no kind byte and holds the single line only.
  const KvArray<uint8_t> older = writeDwg(id, KvDb::kDwgAC1027);
  EXPECT_LT(older.length(), bytes.length());
  const KvDbAttributePtr single =
      open<KvDbAttribute>(readDwg(KvDbAttribute::staticClass(), older, KvDb::kDwgAC1027));
  EXPECT_FALSE(single->isMTextAttribute());
  EXPECT_EQ(single->fetchFieldLength(), 7);
}

// A 2018 record cut anywhere inside its multiline text ends in a KvError, never in a crash or a
// read past its end.
TEST_F(MTextAttribute, TruncatedDwgRecordIsRefused) {
  const KvDbAttributePtr made = KvDbAttribute::createInstance();
  made->putHeight(1.0);
  made->convertIntoMTextAttribute(true);
  made->putTextString(KvString(u"a\\Pb"));
  const KvDbObjectId id = add(made.get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  int32_t refused = 0;
  for (int32_t length = 1; length < bytes.length(); ++length) {
    KvArray<uint8_t> cut;
    cut.resize(length);
    for (int32_t i = 0; i < length; ++i)
      cut.writableAt(i) = bytes[i];
    try {
      readDwg(KvDbAttribute::staticClass(), cut, KvDb::kDwgAC1032);
    } catch (const KvError&) {
      ++refused;
    }
  }
  // The last bytes may be padding of the final bits; every shorter cut loses a field.
  EXPECT_GE(refused, bytes.length() - 2);
}

// A 2018 attribute record written field by field as the attribute writes its own, except that
// its annotative block claims a length and holds only a few bytes.
class ClaimingAttribute : public KvDbEntity {
 public:
  ClaimingAttribute(KvDbAttributePtr model, int16_t claim)
      : model_(std::move(model)), claim_(claim) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    model_->KvDbText::writeDwgFields(filer);
    filer.writeUInt8(0);
    filer.writeUInt8(2);
    model_->fetchMText()->writeDwgFields(filer);
    filer.writeInt16(claim_);
    for (int i = 0; i < 4; ++i)
      filer.writeUInt8(0x5A);
  }

 private:
  KvDbAttributePtr model_;
  int16_t claim_;
};

// The block's length is a 16-bit count from the file: one the record cannot back (up to 65535
// bytes, claimed by -1) is refused with the reader's error before anything is sized for it.
TEST_F(MTextAttribute, AnnotativeBlockLongerThanItsRecordIsRefusedUnsized) {
  const KvDbAttributePtr model = KvDbAttribute::createInstance();
  model->putHeight(1.0);
  model->convertIntoMTextAttribute(true);
  model->putTextString(KvString(u"a\\Pb"));
  add(model.get());
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  for (int16_t claim : {int16_t(-1), int16_t(32000), int16_t(64)}) {
    SCOPED_TRACE(claim);
    KvSmartPtr<KvDbEntity> hand(new ClaimingAttribute(model, claim), kvAdopt);
    const KvArray<uint8_t> record = writeDwg(add(hand.get()), KvDb::kDwgAC1032);
    const KvLargestAllocation watch;
    EXPECT_EQ(
        errorRaisedBy([&] { readDwg(KvDbAttribute::staticClass(), record, KvDb::kDwgAC1032); }),
        eDwgObjectImproperlyRead);
    EXPECT_LT(watch.bytes(), size_t(record.length()) + 4096);
  }
}

// --- the split over laid-out lines -------------------------------------------------------------

KvDbObjectId MTextAttribute::addAttributeWith(const char16_t* contents, double width,
                                              KvDbObjectId& reference) {
  reference = add(KvDbBlockReference::createInstance().get());
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  a->putTag(KvString(u"NAME"));
  a->putPosition(KvGePoint3d(5, 5, 0));
  a->putHeight(1.0);
  a->convertIntoMTextAttribute(true);
  a->putTextString(KvString(contents));
  if (width > 0.0) a->fetchMText()->putWidth(width);
  const KvSmartPtr<KvDbBlockReference> open =
      KvSmartPtr<KvDbBlockReference>::fromObject(reference.openOrThrow(KvDb::openForWriting).get());
  return open->appendAttribute(a.get());
}

void convert(KvDbObjectId id, bool save, KvDb::DwgVersion version) {
  const KvDbAttributePtr a = KvDbAttribute::cast(id.openOrThrow(KvDb::openForWriting).get());
  if (save)
    KvDbObjectImpl::of(a.get())->downgradeForSave(a.get(), 0, version);
  else
    KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), 0, version);
}

// The ids a split's record lists after its three header groups.
std::vector<KvDbObjectId> recordedLines(KvDbAttribute& first, KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvDbDictionary::cast(first.extensionDictionaryId().openOrThrow().get());
  const KvSmartPtr<KvDbXrecord> record =
      KvDbXrecord::cast(dictionary->openFor(KvString(u"ACAD_MLATT")).get());
  std::vector<KvDbObjectId> ids;
  if (!record) return ids;
  for (KvResBufPtr item = record->dataChain(database); item; item = item->nextInChain())
    if (item->groupCode() == 340) ids.push_back(item->objectIdValue(database));
  return ids;
}

// The field kept while the attribute was split comes back as its field when the lines show what
// it shows, evaluated on every occasion; a line edited in the older program leaves the field of
// the lines, whose code joins the lines' codes.
TEST_F(MTextAttribute, SplitFieldComesBackFromTheLines) {
  const struct {
    const char* what;
    const char16_t* firstLine;  // as the older program left it; null: unchanged
    const char16_t* code;
  } cases[] = {
      {"lines as saved", nullptr, u"Ann\\P%<\\_FldIdx 0>%"},
      {"first line edited", u"Zed", u"Zed\\P%<\\_FldIdx 0>%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDbObjectId reference;
    const KvDbObjectId id = addAttributeWith(u"Ann\\PBob", 0.0, reference);
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
      const KvSmartPtr<KvDbField> field =
          kvdbCreateFieldFromText(KvString(u"Ann\\P%<\\AcVar Filename>%"), database.get());
      ASSERT_TRUE(field);
      a->putField(KvString(u"TEXT"), field.get());
      field->putEvaluationOptions(1);
      ASSERT_EQ(field->childCount(), 1) << field->fetchFieldCode().toAnsi();
    }
    convert(id, true, KvDb::kDwgAC1027);
    const std::vector<KvDbAttributePtr> split = attributesOf(reference);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_TRUE(!split[0]->hasFields() || split[0]->fieldId(KvString(u"TEXT")).isNull());
    ASSERT_TRUE(split[1]->hasFields());
    if (c.firstLine) {
      split[0]->upgradeToWrite();
      KvDbTextImpl* t = static_cast<KvDbTextImpl*>(KvDbEntityImpl::of(split[0].get()));
      t->text_ = KvString(c.firstLine);
    }
    const KvDbObjectId lineField = split[1]->fieldId(KvString(u"TEXT"));
    convert(id, false, KvDb::kDwgAC1027);
    const KvDbAttributePtr a = open<KvDbAttribute>(id);
    const KvSmartPtr<KvDbField> field =
        KvDbField::cast(a->openField(KvString(u"TEXT"), KvDb::openForReading).get());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->fetchFieldCode(), KvString(c.code)) << field->fetchFieldCode().toAnsi();
    EXPECT_EQ(field->childCount(), 1);
    EXPECT_EQ(field->fetchEvaluationOptions(), 0x3f);
    EXPECT_EQ(field->id() == lineField, c.firstLine != nullptr) << "the lines' own field";
    const KvSmartPtr<KvDbDictionary> fields = a->openFieldDictionary(KvDb::openForReading);
    ASSERT_TRUE(fields);
    EXPECT_FALSE(fields->hasKey(KvString(u"MATT_ATTR_FIELDS")));
    ASSERT_TRUE(a->fetchMText()->hasFields());
    EXPECT_EQ(attributesOf(reference).size(), 1u);
  }
}

// A record whose multiline text lost its contents gets them back from the lines, their "%%"
// decoration codes turned into format codes.
TEST_F(MTextAttribute, ContentsMissingFromTheRecordComeBackFromTheLines) {
  KvDbObjectId reference;
  const KvDbObjectId id = addMultilineAttribute(reference);
  convert(id, true, KvDb::kDwgAC1027);
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    const KvSmartPtr<KvDbXrecord> record = a->openExtensionXrecord(KvString(u"ACAD_MLATT"), 1);
    std::vector<KvResBufPtr> items;
    bool embedded = false, emptied = false;
    for (KvResBufPtr item = record->dataChain(database.get()); item; item = item->nextInChain()) {
      const int32_t code = item->groupCode();
      if (embedded && !emptied && code == 3) continue;
      if (embedded && !emptied && code == 1) {
        items.push_back(KvResBuf::createWithString(1, u""));
        emptied = true;
        continue;
      }
      if (code == 1 && item->stringValue() == KvString(u"Embedded Object")) embedded = true;
      items.push_back(item);
    }
    ASSERT_TRUE(emptied);
    for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->linkNext(items[i + 1].get());
    items.back()->linkNext(nullptr);
    ASSERT_EQ(record->storeResBufChain(items.front().get(), database.get()), eOk);
  }
  convert(id, false, KvDb::kDwgAC1027);
  const KvDbAttributePtr a = open<KvDbAttribute>(id);
  ASSERT_TRUE(a->isMTextAttribute());
  const std::u16string contents(a->fetchMText()->fetchContents().view());
  EXPECT_EQ(contents.find(u"%%"), std::u16string::npos);
  EXPECT_NE(contents.find(u"\\Lbold"), std::u16string::npos);
  EXPECT_EQ(contents.find(u"Ann\\P"), 0u);
  EXPECT_NE(contents.find(u"\\PCy"), std::u16string::npos);
}

// An empty multiline attribute moved in the older program comes back where its single-line
// form was moved to.
TEST_F(MTextAttribute, AnEmptySplitComesBackWhereItsLineWasMoved) {
  KvDbObjectId reference;
  const KvDbObjectId id = addAttributeWith(u"", 0.0, reference);
  convert(id, true, KvDb::kDwgAC1027);
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    ASSERT_FALSE(a->isMTextAttribute());
    EXPECT_TRUE(a->fetchTextString().isEmpty());
    a->putPosition(KvGePoint3d(20, 30, 0));
  }
  convert(id, false, KvDb::kDwgAC1027);
  const KvDbAttributePtr a = open<KvDbAttribute>(id);
  ASSERT_TRUE(a->isMTextAttribute());
  EXPECT_TRUE(a->fetchMText()->fetchLocation().isEqualTo(KvGePoint3d(20, 30, 0)));
  EXPECT_EQ(attributesOf(reference).size(), 1u);
}

TEST_F(MTextAttribute, AWrappedParagraphSplitsAtItsLaidOutLines) {
  KvDbObjectId reference;
  const KvDbObjectId id =
      addAttributeWith(u"alpha beta gamma delta epsilon zeta", 8.0, reference);
  const KvString contents = open<KvDbAttribute>(id)->fetchMText()->fetchContents();
  const KvGePoint3d topLeft = open<KvDbAttribute>(id)->fetchMText()->fetchLocation();
  convert(id, true, KvDb::kDwgAC1027);
  const std::vector<KvDbAttributePtr> split = attributesOf(reference);
  // One paragraph, several lines: the old split by paragraphs made one entity of it.
  ASSERT_GE(split.size(), 2u);
  std::string words;
  for (size_t i = 0; i < split.size(); ++i) {
    SCOPED_TRACE(i);
    KvString text = split[i]->fetchTextString();
    words += std::string(text.trimTrailingSpace().toAnsi()) + (i + 1 < split.size() ? " " : "");
    char tag[16];
    std::snprintf(tag, sizeof tag, "NAME_%03d", int(i + 1));
    EXPECT_EQ(split[i]->fetchTag(), KvString(tag, kvCodePageUndefined));
    EXPECT_EQ(split[i]->isLockPosition(), i > 0);
    // Left aligned lines start at the text's left edge, each below the one before.
    EXPECT_NEAR(split[i]->fetchPosition().x, topLeft.x, 1e-9);
    EXPECT_LT(split[i]->fetchPosition().y, topLeft.y);
    if (i > 0) {
      EXPECT_LT(split[i]->fetchPosition().y, split[i - 1]->fetchPosition().y);
    }
  }
  EXPECT_EQ(words, "alpha beta gamma delta epsilon zeta");
  EXPECT_EQ(recordedLines(*split[0], database.get()).size(), split.size() - 1);

  convert(id, false, KvDb::kDwgAC1027);
  const std::vector<KvDbAttributePtr> joined = attributesOf(reference);
  ASSERT_EQ(joined.size(), 1u);
  ASSERT_TRUE(joined[0]->isMTextAttribute());
  EXPECT_EQ(joined[0]->fetchTag(), KvString(u"NAME"));
  EXPECT_EQ(joined[0]->fetchMText()->fetchContents(), contents);
}

// Contents that end with a paragraph break lay out an empty last line: it is no entity of the
// split, so nothing stray is left beside the attribute after a load, and the contents keep
// their break.
TEST_F(MTextAttribute, AnEmptyLastLineLeavesNoStrayEntity) {
  KvDbObjectId reference;
  const KvDbObjectId id = addAttributeWith(u"Ann\\PBob\\P", 0.0, reference);
  const KvString contents = open<KvDbAttribute>(id)->fetchMText()->fetchContents();
  convert(id, true, KvDb::kDwgAC1027);
  const std::vector<KvDbAttributePtr> split = attributesOf(reference);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1]->fetchTextString(), KvString(u"Bob"));
  EXPECT_EQ(recordedLines(*split[0], database.get()),
            std::vector<KvDbObjectId>{split[1]->id()});
  convert(id, false, KvDb::kDwgAC1027);
  const std::vector<KvDbAttributePtr> joined = attributesOf(reference);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0]->fetchMText()->fetchContents(), contents);
}

// Decorations become "%%" toggles at the fragment where they change, counted afresh on every
// line; a part of a split stack starts a line of its own (its bar is a line, not an underline),
// and so does what follows an overline bar.
TEST(MTextLineSplitter, DecorationChangesBecomePercentCodesPerLine) {
  struct Piece {
    const char16_t* text;
    uint8_t underline, overline, underlineAsLine, overlineAsLine, endsLine;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<const char16_t*> lines;
  } cases[] = {
      {"plain words join", {{u"a ", 0, 0, 0, 0, 0}, {u"b", 0, 0, 0, 0, 0}}, {u"a b"}},
      {"underline on and off",
       {{u"a", 0, 0, 0, 0, 0}, {u"b", 1, 0, 0, 0, 0}, {u"c", 0, 0, 0, 0, 0}},
       {u"a%%Ub%%uc"}},
      {"overline to the end of the line", {{u"a", 0, 1, 0, 0, 0}, {u"b", 0, 1, 0, 0, 0}}, {u"%%Oab"}},
      {"a line break starts the count again",
       {{u"a", 1, 0, 0, 0, 1}, {u"b", 1, 0, 0, 0, 0}},
       {u"%%Ua", u"%%Ub"}},
      {"both at once and both off",
       {{u"a", 1, 1, 0, 0, 0}, {u"b", 0, 0, 0, 0, 0}},
       {u"%%U%%Oa%%u%%ob"}},
      {"stack parts on lines of their own",
       {{u"1", 0, 0, 0, 0, 0}, {u"2", 1, 0, 1, 0, 0}, {u"3", 0, 0, 0, 1, 0}, {u"x", 0, 0, 0, 0, 0}},
       {u"1", u"2", u"3", u"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTextLineSplitter splitter(KvString(u"T"), nullptr, false);
    for (const Piece& p : c.pieces) {
      MTextFragmentInfo f;
      f.text = KvString(p.text);
      f.hasUnderline = p.underline;
      f.hasOverline = p.overline;
      f.underlineAsLine = p.underlineAsLine;
      f.overlineAsLine = p.overlineAsLine;
      f.endsLine = p.endsLine;
      EXPECT_EQ(MTextLineSplitter::onFragment(f, &splitter), 1);
    }
    std::vector<KvString> expected;
    for (const char16_t* line : c.lines) expected.emplace_back(line);
    EXPECT_EQ(splitter.lines, expected);
  }
}

// The conversions for an older file leave the entity as unchanged as it was read or is about to
// be written: a save to 2013 or older and every load clear the changed mark, single-line or
// multiline; a save to a version that holds the entity as it is leaves the mark alone.
TEST_F(MTextAttribute, ConversionsForOlderFilesClearTheChangedMark) {
  const struct {
    const char* name;
    bool multiline;
    bool save;
    KvDb::DwgVersion version;
    bool changedAfter;
  } kCases[] = {
      {"single-line saved to 2013", false, true, KvDb::kDwgAC1027, false},
      {"single-line saved to 2004", false, true, KvDb::kDwgAC1018, false},
      {"multiline saved to 2013", true, true, KvDb::kDwgAC1027, false},
      {"single-line saved to 2018", false, true, KvDb::kDwgAC1032, true},
      {"multiline saved to 2018", true, true, KvDb::kDwgAC1032, true},
      {"single-line loaded from 2013", false, false, KvDb::kDwgAC1027, false},
      {"multiline loaded from 2018", true, false, KvDb::kDwgAC1032, false},
      {"single-line loaded from 2018", false, false, KvDb::kDwgAC1032, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId id;
    if (c.multiline) {
      KvDbObjectId reference;
      id = addMultilineAttribute(reference);
    } else {
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"ONE"));
      a->putTextString(KvString(u"one line"));
      a->putLockPosition(true);
      id = add(a.get());
    }
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    KvDbEntityImpl::of(a.get())->setGraphicsChanged(true);
    ASSERT_TRUE(a->isChanged());
    if (c.save)
      KvDbObjectImpl::of(a.get())->downgradeForSave(a.get(), 0, c.version);
    else
      KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), 0, c.version);
    EXPECT_EQ(a->isChanged(), c.changedAfter);
  }
}

// The lock position's extended data come from the file: cut short, they are passed over and the
// load goes on.
TEST_F(MTextAttribute, MalformedLockPositionDataAreIgnored) {
  database->ensureRegApp(KvString(u"AcDbAttr"));
  const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
  const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
  const KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcDbAttr");
  chain->linkNext(KvResBuf::createWithInt16(1070, 0).get());
  a->setXData(chain.get());
  EXPECT_NO_THROW(a->attributeImpl()->upgradeAfterLoad(a.get(), 0, KvDb::kDwgAC1018));
  EXPECT_FALSE(a->isLockPosition());
}

// What the loaded entity's string holds: lines as the older file had them are its lines joined by
// breaks, with their own "%%" codes; contents rebuilt from edited lines read as one line.
TEST_F(MTextAttribute, LoadedTextStringIsTheLinesOrTheRebuiltContentsOnOneLine) {
  const struct {
    const char* name;
    const char16_t* secondLine;  // null: not edited
    const char16_t* textString;
    const char16_t* contents;    // null: the contents before the save
  } kCases[] = {
      {"lines as saved", nullptr, u"Ann\\PBob %%Ubold\\PCy", nullptr},
      {"second line edited", u"Bea", u"Ann Bea Cy", u"Ann\\PBea\\PCy"},
      {"second line decorated", u"%%UBea%%U", u"Ann {\\LBea} Cy", u"Ann\\P{\\LBea}\\PCy"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId reference;
    const KvDbObjectId id = addMultilineAttribute(reference);
    const KvString before = open<KvDbAttribute>(id)->fetchMText()->fetchContents();
    convert(id, true, KvDb::kDwgAC1027);
    if (c.secondLine) {
      const KvDbAttributePtr second = attributesOf(reference)[1];
      second->upgradeToWrite();
      second->putTextString(KvString(c.secondLine));
    }
    convert(id, false, KvDb::kDwgAC1027);
    const KvDbAttributePtr a = open<KvDbAttribute>(id);
    ASSERT_TRUE(a->isMTextAttribute());
    EXPECT_EQ(a->attributeImpl()->text_, KvString(c.textString)) << "the stored string";
    EXPECT_EQ(a->fetchMText()->fetchContents(), c.contents ? KvString(c.contents) : before);
  }
}

// The height the split saw comes back from a DWG file; a DXF file's producer may have sized the
// entity itself, and a height it changed wins.
TEST_F(MTextAttribute, HeightChangedInTheOlderFileCountsFromDxfOnly) {
  const struct {
    const char* name;
    int32_t fileType;
    double heightInFile;
    double expected;
  } kCases[] = {
      {"DWG, height kept", 0, 2.0, 2.0},
      {"DWG, height changed", 0, 3.0, 2.0},
      {"DXF, height kept", 1, 2.0, 2.0},
      {"DXF, height changed", 1, 3.0, 3.0},
      {"binary DXF, height changed", 2, 3.5, 3.5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId reference;
    const KvDbObjectId id = addMultilineAttribute(reference);
    convert(id, true, KvDb::kDwgAC1027);
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    a->putHeight(c.heightInFile);
    KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), c.fileType, KvDb::kDwgAC1027);
    ASSERT_TRUE(a->isMTextAttribute());
    EXPECT_DOUBLE_EQ(a->fetchMText()->fetchTextHeight(), c.expected);
    EXPECT_DOUBLE_EQ(a->fetchHeight(), c.expected);
  }
}

// Where a single-line text of the line stands when aligned at the point: measured by the text
// entity itself, apart from the attribute code.
KvGePoint3d MTextAttribute::measuredPosition(const KvString& line, int32_t h, int32_t v,
                                             const KvGePoint3d& alignment, double height) {
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putTextString(line);
  text->putHeight(height);
  text->putHorizontalMode(h);
  text->putVerticalMode(v);
  text->putAlignmentPoint(alignment);
  const KvDbObjectId id = add(text.get());
  const KvSmartPtr<KvDbText> placed = open<KvDbText>(id, KvDb::openForWriting);
  placed->adjustAlignment(database.get());
  return placed->fetchPosition();
}

// The rebuilt entity takes its alignment point from the multiline text's place and its position
// from measuring its first line there. A DWG file's split is taken as written: a first line moved
// in the older program does not move the text. A DXF file's producer may have placed the line
// itself: its place is kept and the alignment point follows it.
TEST_F(MTextAttribute, RebuiltEntityMeasuresItsFirstLine) {
  enum Expect { kAtText, kAtLine, kRaisedLine };
  const struct {
    const char* name;
    int32_t h, v;  // single-line modes before the conversion to multiline
    KvGeVector3d move;
    int32_t fileType;
    Expect expect;
  } kCases[] = {
      {"top left, DWG", 0, 0, {0, 0, 0}, 0, kAtText},
      {"top left, DXF", 0, 0, {0, 0, 0}, 1, kAtText},
      {"top left moved, DWG", 0, 0, {10, 0, 0}, 0, kAtText},
      {"top left moved, DXF", 0, 0, {10, 0, 0}, 1, kAtLine},
      {"middle centre moved, DWG", 1, 2, {10, 4, 0}, 0, kAtLine},
      {"middle centre moved, DXF", 1, 2, {10, 4, 0}, 1, kAtLine},
      {"bottom right moved, DWG", 2, 1, {-3, 7, 0}, 0, kAtLine},
      {"bottom left moved, DWG", 0, 1, {10, 0, 0}, 0, kAtText},
      {"bottom left moved, DXF", 0, 1, {10, 0, 0}, 1, kRaisedLine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvDbObjectId reference;
    const KvDbObjectId id = add(KvDbBlockReference::createInstance().get());
    reference = id;
    KvDbObjectId attribute;
    {
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NAME"));
      a->putHeight(2.0);
      a->putHorizontalMode(c.h);
      a->putVerticalMode(c.v);
      a->putPosition(KvGePoint3d(5, 5, 0));
      a->putAlignmentPoint(KvGePoint3d(5, 5, 0));
      a->convertIntoMTextAttribute(true);
      a->putTextString(KvString(u"Ann\\PBob"));
      const KvSmartPtr<KvDbBlockReference> insert = KvSmartPtr<KvDbBlockReference>::fromObject(
          reference.openOrThrow(KvDb::openForWriting).get());
      attribute = insert->appendAttribute(a.get());
    }
    const KvGePoint3d textPlace = open<KvDbAttribute>(attribute)->fetchMText()->fetchLocation();
    const int32_t h = open<KvDbAttribute>(attribute)->fetchMText()->fetchHorizontalMode();
    const int32_t v = open<KvDbAttribute>(attribute)->fetchMText()->fetchVerticalMode();
    convert(attribute, true, KvDb::kDwgAC1027);
    KvGePoint3d line;
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(attribute, KvDb::openForWriting);
      ASSERT_EQ(a->fetchTextString(), KvString(u"Ann"));
      line = a->fetchPosition() + c.move;
      a->putPosition(line);
    }
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(attribute, KvDb::openForWriting);
      KvDbObjectImpl::of(a.get())->upgradeAfterLoad(a.get(), c.fileType, KvDb::kDwgAC1027);
    }
    const KvDbAttributePtr a = open<KvDbAttribute>(attribute);
    ASSERT_TRUE(a->isMTextAttribute());
    EXPECT_EQ(a->fetchHorizontalMode(), h);
    EXPECT_EQ(a->fetchVerticalMode(), v);
    const KvGePoint3d alignment = a->fetchAlignmentPoint();
    const KvString first(u"Ann");
    switch (c.expect) {
      case kAtText:
        EXPECT_TRUE(alignment.isEqualTo(textPlace)) << alignment.x << " " << alignment.y;
        break;
      case kAtLine: {
        // Aligned where it now stands, the first line starts where the file put it.
        const KvGePoint3d p = measuredPosition(first, h, v, alignment, 2.0);
        EXPECT_NEAR(p.x, line.x, 1e-9);
        EXPECT_NEAR(p.y, line.y, 1e-9);
        EXPECT_NEAR(a->fetchPosition().x, line.x, 1e-9);
        EXPECT_NEAR(a->fetchPosition().y, line.y, 1e-9);
        break;
      }
      case kRaisedLine:
        EXPECT_NEAR(alignment.x, line.x, 1e-9);
        EXPECT_NEAR(alignment.y, line.y + 2.0 / 3.0, 1e-9);
        break;
    }
    if (c.expect == kAtText && h != 0) {
      const KvGePoint3d p = measuredPosition(first, h, v, alignment, 2.0);
      EXPECT_TRUE(a->fetchPosition().isEqualTo(p));
    }
    // The multiline text stands at the entity's alignment point.
    EXPECT_TRUE(a->fetchMText()->fetchLocation().isEqualTo(alignment));
  }
}

}  // namespace

}  // namespace kvdbmtextattributetest
