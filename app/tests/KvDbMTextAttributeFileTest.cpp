// Multiline attributes and attribute definitions through DWG files of the versions that chain
// their entities (Release 13 to 2000): the save splits each into single-line entities appended
// to the same owner, the read joins them again. The chain of the owner must survive the join:
// the lines a load erases are still links of it when its walk reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbSymbolTable.h"
#include "KvMemoryStream.h"

namespace kvdbmtextattributefiletest {

namespace {

// What a reader sees of one owned entity: its class, and for texts the tag and the contents.
struct Seen {
  std::string className;
  std::string tag;
  std::string contents;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.className << " " << s.tag << " \"" << s.contents << "\"";
}

Seen seen(const KvDbObjectPtr& object) {
  Seen s{object->dynamicClass()->className().toAnsi(), {}, {}};
  if (const auto definition = KvSmartPtr<KvDbAttributeDefinition>::queryFrom(object.get())) {
    s.tag = definition->fetchTag().toAnsi();
    s.contents = definition->isMTextAttributeDefinition()
                     ? definition->fetchMText()->fetchContents().toAnsi()
                     : definition->fetchTextString().toAnsi();
  } else if (const auto attribute = KvSmartPtr<KvDbAttribute>::queryFrom(object.get())) {
    s.tag = attribute->fetchTag().toAnsi();
    s.contents = attribute->isMTextAttribute() ? attribute->fetchMText()->fetchContents().toAnsi()
                                               : attribute->fetchTextString().toAnsi();
  }
  return s;
}

class MTextAttributeFile : public KvDbEngineTest<KvWarningRecordingHost> {
 protected:
  // A block "TITLE" of a line and two multiline definitions between plain ones, and a
  // reference to it in model space with two multiline attributes between plain ones: the lines
  // of the first split come before those of the second in each owner's chain.
  void buildDrawing(KvDbDatabase* drawing) {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"TITLE"));
    {
      const auto table =
          KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow(KvDb::openForWriting).get());
      table->addRecord(block.get());
    }
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(40, 0, 0));
    block->addEntity(line.get());
    double y = 0.0;
    for (const char16_t* tag : {u"FIRM", u"SHEET", u"OWNER", u"DATE"}) {
      const KvSmartPtr<KvDbAttributeDefinition> definition =
          KvDbAttributeDefinition::createInstance();
      definition->putTag(KvString(tag));
      definition->putPrompt(KvString(tag));
      definition->putHeight(2.5);
      definition->putPosition(KvGePoint3d(0, y -= 5.0, 0));
      if (tag[0] == u'F' || tag[0] == u'O') {
        definition->convertIntoMTextAttributeDefinition(true);
        definition->putTextString(
            KvString(tag[0] == u'F' ? u"Institute\\Pof drawings\\Pand plans" : u"Ann\\PBob"));
      } else {
        definition->putTextString(KvString(u"1"));
      }
      block->addEntity(definition.get());
    }
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(block->id());
    {
      const auto space = KvDbBlockTableRecord::query(
          drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
      space->addEntity(insert.get());
    }
    for (const char16_t* tag : {u"FIRM", u"SHEET", u"OWNER", u"DATE"}) {
      const KvDbAttributePtr attribute = KvDbAttribute::createInstance();
      attribute->putTag(KvString(tag));
      attribute->putHeight(2.5);
      attribute->putPosition(KvGePoint3d(0, -5.0, 0));
      insert->appendAttribute(attribute.get());
      if (tag[0] == u'F' || tag[0] == u'O') {
        attribute->convertIntoMTextAttribute(true);
        attribute->putTextString(
            KvString(tag[0] == u'F' ? u"Institute\\Pof drawings\\Pand plans" : u"Ann\\PBob"));
      } else {
        attribute->putTextString(KvString(u"2"));
      }
    }
  }

  // The live entities of the block "TITLE" and the attributes of the first reference of model
  // space, in their order.
  static std::vector<Seen> ownedOf(KvDbDatabase* drawing) {
    std::vector<Seen> out;
    const auto table = KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
    const auto block = KvDbBlockTableRecord::query(
        table->fetchRecordId(KvString(u"TITLE")).openOrThrow().get());
    for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step())
      out.push_back(seen(it->objectId().openOrThrow()));
    out.push_back({"--", {}, {}});
    for (const KvDbObjectId& id : modelSpaceEntitiesOf<KvDbBlockReference>(drawing)) {
      const auto insert = KvSmartPtr<KvDbBlockReference>::queryFrom(id.openOrThrow().get());
      for (KvDbObjectIteratorPtr it = insert->attributeIterator(); !it->done(); it->step())
        out.push_back(seen(it->objectId().openOrThrow()));
    }
    return out;
  }
};

}  // namespace

// Read back, the block and the reference hold what they held, each multiline entity whole and
// no line of a split left over; the read says nothing about a chain, whose every link it walked.
TEST_F(MTextAttributeFile, ChainedVersionsReadTheirSplitLinesBackIntoOneEntity) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    buildDrawing(drawing.get());
    const std::vector<Seen> before = ownedOf(drawing.get());
    ASSERT_EQ(before.size(), 10u);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), 0, version);
    ASSERT_TRUE(file);
    host.warnings.clear();
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ownedOf(loaded.get()), before);
    for (const std::string& warning : host.warnings) ADD_FAILURE() << warning;
  }
}

}  // namespace kvdbmtextattributefiletest
