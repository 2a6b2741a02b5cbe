#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbMText.h"
#include "KvDbTextImpl.h"
#include "KvDbTextTestSupport.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbattributetest {

namespace {

using Attribute = KvDbTextTest;

TEST_F(Attribute, NewAttributeIsSingleLineWithNothingSet) {
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  EXPECT_TRUE(a->fetchTag().isEmpty());
  EXPECT_EQ(a->fetchFlags(), 0);
  EXPECT_EQ(a->fetchFieldLength(), 0);
  EXPECT_EQ(a->attributeImpl()->attributeKind(), 1);
  EXPECT_FALSE(a->isMTextAttribute());
  EXPECT_FALSE(a->isLockPosition());
  EXPECT_TRUE(a->isKindOf(KvDbText::staticClass()));
}

TEST_F(Attribute, PutFlagsReplacesTheFourLowFlagsAndKeepsTheLockPosition) {
  const KvDbAttributePtr a = KvDbAttribute::createInstance();
  a->putLockPosition(true);
  a->putFlags(0xFF);
  EXPECT_EQ(a->fetchFlags(), 0x0F);
  EXPECT_TRUE(a->isLockPosition());
  EXPECT_TRUE(a->isInvisible() && a->isConstant() && a->isVerifiable() && a->isPreset());
  a->putFlags(0x00);
  EXPECT_EQ(a->fetchFlags(), 0);
  EXPECT_TRUE(a->isLockPosition());
}

TEST_F(Attribute, DefinitionShowsItsTagOutsideBlocks) {
  const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
  d->putTag(KvString(u"NAME"));
  d->putTextString(KvString(u"default"));
  EXPECT_EQ(d->textImpl()->displayText(*d), KvString(u"NAME"));
  const KvDbObjectId id = add(d.get());
  const KvDbAttributeDefinitionPtr resident = open<KvDbAttributeDefinition>(id);
  EXPECT_EQ(resident->textImpl()->displayText(*resident), KvString(u"NAME"));
}

// A block that gets a definition says so; the block of a layout holds definitions as plain
// entities and is left alone.
TEST_F(Attribute, AppendingADefinitionFlagsABlockButNotALayoutBlock) {
  struct Case {
    const char* name;
    bool layout;
    bool definition;
    bool flagged;
  };
  const Case cases[] = {
      {"block definition", false, true, true},
      {"layout block", true, true, false},
      {"block with a plain text", false, false, false},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"B"));
    database->addObject(block.get());
    if (c.layout) block->putLayoutId(add(KvDbText::createInstance().get()));
    if (c.definition)
      block->addEntity(KvDbAttributeDefinition::createInstance().get());
    else
      block->addEntity(KvDbText::createInstance().get());
    EXPECT_EQ(block->hasAttributeDefinitions(), c.flagged) << c.name;
  }
}

// The attribute data after the text fields: version byte from 2010, kind byte from 2018, tag,
// field length, flags, and the lock position from 2007.
TEST_F(Attribute, DwgAttributeFieldsFollowTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool versionByte, kindByte, lock;
  } cases[] = {
      {KvDb::kDwgAC1015, false, false, false}, {KvDb::kDwgAC1018, false, false, false},
      {KvDb::kDwgAC1021, false, false, true},  {KvDb::kDwgAC1024, true, false, true},
      {KvDb::kDwgAC1027, true, false, true},   {KvDb::kDwgAC1032, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
      a->putHeight(1.0);
      a->putTag(KvString(u"PART"));
      a->putFieldLength(12);
      a->putFlags(KvDbAttributeFlags::kInvisible | KvDbAttributeFlags::kPreset);
      a->putLockPosition(true);
      a->attributeImpl()->attributeVersion_ = 7;
    }
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    KvStaticRxObject<KvDwgFileStream> in;
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, c.version, controller.get());
    const KvDbObjectId scratch = add(KvDbText::createInstance().get());
    open<KvDbText>(scratch, KvDb::openForWriting)->textImpl()->readDwg(in);
    if (c.versionByte) {
      EXPECT_EQ(in.readUInt8(), 7);
    }
    if (c.kindByte) {
      EXPECT_EQ(in.readUInt8(), 1);
    }
    EXPECT_EQ(in.readString(), KvString(u"PART"));
    EXPECT_EQ(in.readInt16(), 12);
    EXPECT_EQ(in.readUInt8(), KvDbAttributeFlags::kInvisible | KvDbAttributeFlags::kPreset);
    if (c.lock) {
      EXPECT_TRUE(in.readBool());
    }
  }
}

TEST_F(Attribute, DxfAttributeGroupsFollowTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool lock, kind;
  } cases[] = {
      {KvDb::kDwgAC1018, false, false},
      {KvDb::kDwgAC1021, true, false},
      {KvDb::kDwgAC1032, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
      a->putHeight(1.0);
      a->putTag(KvString(u"PART"));
      a->putVerticalMode(2);
      a->putAlignmentPoint(KvGePoint3d(3, 4, 0));
    }
    const Groups g = dxfGroups(writeDxf(id, c.version), 100, "AcDbAttribute");
    EXPECT_EQ(groupValue(g, 2), "PART");
    EXPECT_EQ(groupValue(g, 70), "0");
    EXPECT_EQ(groupValue(g, 74), "2");
    EXPECT_FALSE(hasGroup(g, 73));  // the field length is for bag filers only
    EXPECT_EQ(hasGroup(g, 280), c.lock);
    EXPECT_EQ(hasGroup(g, 71), c.kind);
    EXPECT_EQ(hasGroup(g, 72), c.kind);
    EXPECT_EQ(hasGroup(g, 11), c.kind);
  }
}

TEST_F(Attribute, DxfReadingTakesGenerationAndModeFromTheAttributeSectionBefore2018) {
  const std::string body =
      "100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n0\n20\n0\n30\n0\n40\n1\n1\nV\n"
      "100\nAcDbAttribute\n2\nTAG\n70\n1\n71\n4\n72\n2\n73\n9\n74\n3\n280\n1\n0\nEOF\n";
  const struct {
    KvDb::DwgVersion version;
    uint8_t generation, horizontal;
  } cases[] = {{KvDb::kDwgAC1027, 4, 2}, {KvDb::kDwgAC1032, 0, 0}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbDatabase> target = readerDatabase();
    const KvDbAttributePtr a =
        KvDbAttribute::cast(loadDxf(target.get(), "0\nATTRIB\n5\n2B\n" + body, c.version).get());
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(a->fetchTag(), KvString(u"TAG"));
    EXPECT_TRUE(a->isInvisible());
    EXPECT_EQ(a->fetchFieldLength(), 9);
    EXPECT_EQ(a->fetchVerticalMode(), 3);
    EXPECT_TRUE(a->isLockPosition());
    EXPECT_EQ(a->fetchGenerationFlags(), c.generation);
    EXPECT_EQ(a->fetchHorizontalMode(), c.horizontal);
  }
}

TEST_F(Attribute, EmbeddedMultilineTextOfA2018RecordIsHeld) {
  const std::string record =
      "0\nATTRIB\n5\n2B\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n0\n20\n0\n30\n0\n40\n1\n"
      "1\nLine one\n100\nAcDbAttribute\n2\nTAG\n70\n0\n71\n2\n72\n0\n11\n0\n21\n0\n31\n0\n"
      "101\nEmbedded Object\n10\n2\n20\n3\n30\n0\n40\n1.5\n1\nLine one\\PLine two\n0\nEOF\n";
  const KvSmartPtr<KvDbDatabase> target = readerDatabase();
  host.warnings.clear();
  const KvDbAttributePtr a =
      KvDbAttribute::cast(loadDxf(target.get(), record, KvDb::kDwgAC1032).get());
  ASSERT_NE(a.get(), nullptr);
  ASSERT_TRUE(a->isMTextAttribute());
  EXPECT_EQ(a->attributeImpl()->attributeKind(), 2);
  EXPECT_EQ(a->fetchMText()->fetchContents(), KvString(u"Line one\\PLine two"));
  EXPECT_EQ(a->fetchTextString(), KvString(u"Line one\\PLine two"));
  EXPECT_EQ(a->fetchMText()->fetchLocation(), KvGePoint3d(2, 3, 0));
  EXPECT_EQ(a->fetchMText()->fetchTextHeight(), 1.5);
  EXPECT_EQ(a->fetchTag(), KvString(u"TAG"));
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(Attribute, Release12AttributeKeepsFieldLengthAndVerticalModeApart) {
  const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
  {
    const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
    a->putHeight(1.0);
    a->putTag(KvString(u"T"));
    a->putFieldLength(8);
    a->putHorizontalMode(1);
    a->putVerticalMode(3);
    a->putAlignmentPoint(KvGePoint3d(2, 3, 0));
  }
  const std::string text = writeDxf(id, KvDb::kDwgAC1009);
  const Groups g = dxfGroups(text);
  EXPECT_EQ(groupValue(g, 73), "8");
  EXPECT_EQ(groupValue(g, 74), "3");
  const KvSmartPtr<KvDbDatabase> target = readerDatabase();
  const KvDbAttributePtr back =
      KvDbAttribute::cast(loadDxf(target.get(), text, KvDb::kDwgAC1009).get());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->fetchFieldLength(), 8);
  EXPECT_EQ(back->fetchVerticalMode(), 3);
  EXPECT_EQ(back->fetchHorizontalMode(), 1);
}

TEST_F(Attribute, Release12DefinitionRoundTripKeepsTagPromptFieldLengthAndModes) {
  const KvDbObjectId id = add(KvDbAttributeDefinition::createInstance().get());
  {
    const KvDbAttributeDefinitionPtr d = open<KvDbAttributeDefinition>(id, KvDb::openForWriting);
    d->putHeight(1.0);
    d->putTag(KvString(u"T"));
    d->putPrompt(KvString(u"Value?"));
    d->putFieldLength(5);
    d->putVerticalMode(2);
    d->putConstant(true);
    d->putLockPosition(true);
  }
  const std::string text = writeDxf(id, KvDb::kDwgAC1009);
  const KvSmartPtr<KvDbDatabase> target = readerDatabase();
  const KvDbAttributeDefinitionPtr back =
      KvDbAttributeDefinition::cast(loadDxf(target.get(), text, KvDb::kDwgAC1009).get());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->fetchTag(), KvString(u"T"));
  EXPECT_EQ(back->fetchPrompt(), KvString(u"Value?"));
  EXPECT_EQ(back->fetchFieldLength(), 5);
  EXPECT_EQ(back->fetchVerticalMode(), 2);
  EXPECT_TRUE(back->isConstant());
  EXPECT_FALSE(back->isLockPosition());  // Release 12 has no lock position
}

TEST_F(Attribute, DxfDefinitionGroupsFollowTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool lock, kind;
  } cases[] = {
      {KvDb::kDwgAC1018, false, false},
      {KvDb::kDwgAC1021, true, false},
      {KvDb::kDwgAC1032, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbAttributeDefinition::createInstance().get());
    {
      const KvDbAttributeDefinitionPtr d = open<KvDbAttributeDefinition>(id, KvDb::openForWriting);
      d->putHeight(1.0);
      d->putTag(KvString(u"T"));
      d->putPrompt(KvString(u"P"));
    }
    const Groups g = dxfGroups(writeDxf(id, c.version), 100, "AcDbAttributeDefinition");
    EXPECT_EQ(groupValue(g, 3), "P");
    EXPECT_EQ(groupValue(g, 2), "T");
    EXPECT_TRUE(hasGroup(g, 70));
    EXPECT_FALSE(hasGroup(g, 74));
    EXPECT_EQ(hasGroup(g, 280), c.lock);
    EXPECT_EQ(hasGroup(g, 71), c.kind);
    EXPECT_EQ(hasGroup(g, 11), c.kind);
  }
}

TEST_F(Attribute, FillingFromADefinitionCopiesItsDataAndAppliesTheBlockTransform) {
  const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
  d->putTag(KvString(u"ROOM"));
  d->putTextString(KvString(u"101"));
  d->putFieldLength(4);
  d->putInvisible(true);
  d->putPreset(true);
  d->putHeight(2.0);
  d->putPosition(KvGePoint3d(1, 0, 0));
  d->putTextStyle(notes);
  const KvDbObjectId did = add(d.get());
  const KvDbObjectId aid = add(KvDbAttribute::createInstance().get());
  const KvDbAttributePtr a = open<KvDbAttribute>(aid, KvDb::openForWriting);
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 20, 0));
  ASSERT_EQ(a->setAttributeFromBlock(open<KvDbAttributeDefinition>(did).get(), move), eOk);
  EXPECT_EQ(a->fetchTag(), KvString(u"ROOM"));
  EXPECT_EQ(a->fetchTextString(), KvString(u"101"));
  EXPECT_EQ(a->fetchFieldLength(), 4);
  EXPECT_EQ(a->fetchFlags(), KvDbAttributeFlags::kInvisible | KvDbAttributeFlags::kPreset);
  EXPECT_EQ(a->fetchHeight(), 2.0);
  EXPECT_EQ(a->fetchTextStyle(), notes);
  EXPECT_EQ(a->fetchPosition(), KvGePoint3d(11, 20, 0));
}

TEST_F(Attribute, MirroredBlockWithMirrtextOffKeepsTheStringReadable) {
  database->assignMIRRTEXT(false);
  const KvDbAttributeDefinitionPtr d = KvDbAttributeDefinition::createInstance();
  d->putTag(KvString(u"T"));
  d->putTextString(KvString(u"ABC"));
  d->putHeight(1.0);
  const KvDbObjectId did = add(d.get());
  const KvDbAttributePtr a =
      open<KvDbAttribute>(add(KvDbAttribute::createInstance().get()), KvDb::openForWriting);
  const KvGeMatrix3d mirror = KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1));
  ASSERT_EQ(a->setAttributeFromBlock(open<KvDbAttributeDefinition>(did).get(), mirror), eOk);
  EXPECT_EQ(a->fetchTextString(), KvString(u"ABC"));
  EXPECT_FALSE(a->isMirroredInX());
  EXPECT_NEAR(a->fetchRotation(), 0.0, 1e-12);
}

TEST_F(Attribute, LockPositionTravelsThroughOlderVersionsAsExtendedData) {
  const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
  const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
  a->putLockPosition(true);
  a->attributeImpl()->downgradeForSave(a.get(), 0, KvDb::kDwgAC1018);
  const KvResBufPtr data = a->xDataFor(KvString(u"AcDbAttr"));
  ASSERT_NE(data.get(), nullptr);
  ASSERT_NE(data->nextInChain().get(), nullptr);
  ASSERT_NE(data->nextInChain()->nextInChain().get(), nullptr);
  EXPECT_EQ(data->nextInChain()->int16Value(), 0);
  EXPECT_EQ(data->nextInChain()->nextInChain()->int16Value(), 1);
  // As read back from such a file: the lock position comes from the data, which goes.
  a->putLockPosition(false);
  a->attributeImpl()->upgradeAfterLoad(a.get(), 0, KvDb::kDwgAC1018);
  EXPECT_TRUE(a->isLockPosition());
  EXPECT_EQ(a->xDataFor(KvString(u"AcDbAttr")).get(), nullptr);
}

}  // namespace

}  // namespace kvdbattributetest

namespace kvdbattributetest {

// A multiline attribute files its multiline text from version 32 on, after the kind byte; an
// older record has no kind byte, so the attribute reads back single-line with its text string.
// The multiline record files a field length of 0 and the reader keeps the attribute's own.
TEST_F(Attribute, DwgMultilineAttributeFilesItsTextFromVersion32) {
  const struct {
    KvDb::DwgVersion version;
    bool multiline;
    int16_t fieldLength;
  } cases[] = {{KvDb::kDwgAC1027, false, 12}, {KvDb::kDwgAC1032, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
      a->putHeight(1.0);
      a->putTag(KvString(u"PART"));
      a->putFieldLength(12);
      a->putFlags(KvDbAttributeFlags::kVerify);
      a->putLockPosition(true);
      const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
      m->putContents(KvString(u"one\\Ptwo"));
      m->putTextHeight(1.0);
      a->putMText(m.get());
      ASSERT_TRUE(a->isMTextAttribute());
    }
    const KvDbObjectId back = readDwg(KvDbAttribute::staticClass(), writeDwg(id, c.version), c.version);
    const KvDbAttributePtr a = open<KvDbAttribute>(back);
    EXPECT_EQ(a->isMTextAttribute(), c.multiline);
    if (c.multiline) {
      EXPECT_EQ(a->fetchMText()->fetchContents(), KvString(u"one\\Ptwo"));
    }
    EXPECT_EQ(a->fetchTextString(), KvString(u"one\\Ptwo"));
    EXPECT_EQ(a->fetchTag(), KvString(u"PART"));
    EXPECT_EQ(a->fetchFieldLength(), c.fieldLength);
    EXPECT_EQ(a->fetchFlags(), KvDbAttributeFlags::kVerify);
    EXPECT_TRUE(a->isLockPosition());
  }
}

}  // namespace kvdbattributetest

namespace kvdbattributetest {

// A DXF file embeds the multiline text of an attribute from version 32 on, after the kind,
// the 72 and the alignment point; older files hold the attribute's text alone.
TEST_F(Attribute, DxfMultilineAttributeEmbedsItsTextFromVersion32) {
  const struct {
    KvDb::DwgVersion version;
    bool embedded;
  } cases[] = {{KvDb::kDwgAC1018, false}, {KvDb::kDwgAC1027, false}, {KvDb::kDwgAC1032, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbAttribute::createInstance().get());
    {
      const KvDbAttributePtr a = open<KvDbAttribute>(id, KvDb::openForWriting);
      a->putHeight(1.0);
      a->putTag(KvString(u"PART"));
      const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
      m->putContents(KvString(u"one\\Ptwo"));
      m->putTextHeight(1.0);
      a->putMText(m.get());
    }
    const Groups g = dxfGroups(writeDxf(id, c.version), 100, "AcDbAttribute");
    EXPECT_EQ(hasGroup(g, 101), c.embedded);
    EXPECT_EQ(hasGroup(g, 71), c.embedded);
    if (c.embedded) {
      EXPECT_EQ(groupValue(g, 71), "2");
      EXPECT_EQ(groupValue(g, 101), "Embedded Object");
    }
  }
}

}  // namespace kvdbattributetest

namespace kvdbattributetest {

// A definition's DWG record holds its version byte from version 28 on and its prompt in every
// version, after the attribute data.
TEST_F(Attribute, DwgDefinitionFilesItsVersionByteAndPrompt) {
  const struct {
    KvDb::DwgVersion version;
    uint8_t versionByte;
  } cases[] = {{KvDb::kDwgAC1015, 0}, {KvDb::kDwgAC1021, 0}, {KvDb::kDwgAC1024, 5},
               {KvDb::kDwgAC1032, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = add(KvDbAttributeDefinition::createInstance().get());
    {
      const KvDbAttributeDefinitionPtr d = open<KvDbAttributeDefinition>(id, KvDb::openForWriting);
      d->putHeight(1.0);
      d->putTag(KvString(u"T"));
      d->putPrompt(KvString(u"Which part?"));
      d->putFieldLength(4);
      d->definitionImpl()->definitionVersion_ = 5;
    }
    const KvDbObjectId back =
        readDwg(KvDbAttributeDefinition::staticClass(), writeDwg(id, c.version), c.version);
    const KvDbAttributeDefinitionPtr d = open<KvDbAttributeDefinition>(back);
    EXPECT_EQ(d->definitionImpl()->definitionVersion_, c.versionByte);
    EXPECT_EQ(d->fetchPrompt(), KvString(u"Which part?"));
    EXPECT_EQ(d->fetchTag(), KvString(u"T"));
    EXPECT_EQ(d->fetchFieldLength(), 4);
  }
}

}  // namespace kvdbattributetest
