// The arrowhead names that the header of a Release 13 or 14 DWG file holds as text, turned into
// the blocks DIMBLK, DIMBLK1 and DIMBLK2 name once the header is read.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDwgFileController.h"

namespace kvdwgarrowblocknamestest {

namespace {

// A reading controller given the names a header left, as the loaders and the recovery are.
class NamesReader : public KvDwgInController {
 public:
  void loadObjectAt(int64_t) override {}
  void resolve(KvDbDatabase* database, const KvString (&names)[3]) {
    attachDatabase(database, nullptr);
    for (int i = 0; i < 3; ++i)
      dimBlockNames_[i] = names[i];
    resolveArrowBlockNames();
    database->setFilerController(nullptr);
  }
};

class DwgArrowBlockNames : public KvDbDrawingEngineTest<> {
 protected:
  KvDbObjectId addBlock(const char16_t* name) {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(name));
    return openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
  }
  KvString nameOf(KvDbObjectId id) {
    if (id.isNull()) return KvString(u"(none)");
    return openAs<KvDbSymbolTableRecord>(id, KvDb::openForReading)->fetchName();
  }
};

}  // namespace

// Each name finds its block with or without the standard arrowheads' "_"; a standard arrowhead
// the drawing holds no block of gets one; ".", an empty name and a name of nothing leave the
// variable as it was.
TEST_F(DwgArrowBlockNames, HeaderNamesBecomeTheArrowheadBlocks) {
  const KvDbObjectId before = addBlock(u"BEFORE");
  addBlock(u"MYARROW");
  addBlock(u"_Oblique");
  const struct {
    const char16_t* name;
    const char16_t* block;  // the name of the block the variable then names
  } cases[] = {
      {u"_Dot", u"_Dot"},          {u"Dot", u"_Dot"},   {u"ArchTick", u"_ArchTick"},
      {u"Oblique", u"_Oblique"},   {u"MYARROW", u"MYARROW"}, {u"myarrow", u"MYARROW"},
      {u".", u"BEFORE"},           {u"", u"BEFORE"},    {u"NOSUCHBLOCK", u"BEFORE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    KvDbHeaderVariables& header = kvdbRawHeader(database.get());
    header.dim.dimblk = header.dim.dimblk1 = header.dim.dimblk2 = before;
    // The same name in each of the three places, each resolved on its own.
    const KvString names[3] = {KvString(c.name), KvString(c.name), KvString(c.name)};
    KvStaticRxObject<NamesReader> reader;
    reader.resolve(database.get(), names);
    EXPECT_EQ(std::string(nameOf(header.dim.dimblk).toAnsi()), std::string(KvString(c.block).toAnsi()));
    EXPECT_EQ(std::string(nameOf(header.dim.dimblk1).toAnsi()), std::string(KvString(c.block).toAnsi()));
    EXPECT_EQ(std::string(nameOf(header.dim.dimblk2).toAnsi()), std::string(KvString(c.block).toAnsi()));
  }
  // One block for each standard arrowhead, however often it was named.
  int dots = 0;
  const KvSmartPtr<KvDbSymbolTable> blocks =
      openAs<KvDbSymbolTable>(database->blockTableId(), KvDb::openForReading);
  for (auto it = blocks->newIterator(); !it->done(); it->step())
    dots += it->openRecord()->fetchName().compareIgnoringCase(u"_Dot") == 0;
  EXPECT_EQ(dots, 1);
}

}  // namespace kvdwgarrowblocknamestest
