// Release 12 DXF records whose name does not tell their class (INSERT, DIMENSION) read from
// whole files: the groups of the record choose the class. An INSERT with a column or row count
// is a multiple insert; a DIMENSION's kind is the low four bits of its group 70, whatever flags
// stand above them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEngineTest.h"
#include "KvDbMInsertBlock.h"
#include "KvMemoryStream.h"

namespace kvdbdxfadapterfiletest {

namespace {

class DxfAdapterFile : public KvDbEngineTest<> {
 protected:
  // A Release 12 file of one block "B" and the entity records given, one group per pair.
  static std::string release12File(const std::string& entities) {
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
           "0\nSECTION\n2\nBLOCKS\n"
           "0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\nB\n"
           "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n0.0\n"
           "0\nENDBLK\n8\n0\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n" +
           entities + "0\nENDSEC\n0\nEOF\n";
  }
  KvSmartPtr<KvDbDatabase> load(const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return loadDrawing(stream.get());
  }
  static const KvRxClass* onlyEntityClass(KvDbDatabase* drawing) {
    std::vector<const KvRxClass*> classes;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (!id.objectErased()) classes.push_back(id.openOrThrow()->dynamicClass());
    });
    EXPECT_EQ(classes.size(), 1u);
    return classes.empty() ? nullptr : classes.front();
  }
};

const std::string kDimensionPoints =
    "10\n0.0\n20\n0.0\n30\n0.0\n11\n5.0\n21\n1.0\n31\n0.0\n"
    "13\n0.0\n23\n0.0\n33\n0.0\n14\n10.0\n24\n0.0\n34\n0.0\n";

TEST_F(DxfAdapterFile, Release12GroupsChooseTheClassOfInsertsAndDimensions) {
  struct Case {
    const char* what;
    std::string record;
    const KvRxClass* expected;
  };
  const Case cases[] = {
      {"INSERT without counts", "0\nINSERT\n8\n0\n2\nB\n10\n1.0\n20\n2.0\n30\n0.0\n",
       KvDbBlockReference::staticClass()},
      {"INSERT with a column count",
       "0\nINSERT\n8\n0\n2\nB\n10\n1.0\n20\n2.0\n30\n0.0\n70\n3\n44\n2.0\n",
       KvDbMInsertBlock::staticClass()},
      {"INSERT with a row count",
       "0\nINSERT\n8\n0\n2\nB\n10\n1.0\n20\n2.0\n30\n0.0\n71\n2\n45\n2.0\n",
       KvDbMInsertBlock::staticClass()},
      {"DIMENSION of type 0", "0\nDIMENSION\n8\n0\n" + kDimensionPoints + "70\n0\n",
       KvDbRotatedDimension::staticClass()},
      {"DIMENSION of type 1 with the text moved (33)",
       "0\nDIMENSION\n8\n0\n" + kDimensionPoints + "70\n33\n",
       KvDbAlignedDimension::staticClass()},
      {"DIMENSION of type 4", "0\nDIMENSION\n8\n0\n" + kDimensionPoints + "70\n4\n",
       KvDbRadialDimension::staticClass()},
      {"DIMENSION of type 6 with the X flag (0x26 + 0x40)",
       "0\nDIMENSION\n8\n0\n" + kDimensionPoints + "70\n102\n",
       KvDbOrdinateDimension::staticClass()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbDatabase> drawing = load(release12File(c.record));
    ASSERT_TRUE(drawing);
    const KvRxClass* found = onlyEntityClass(drawing.get());
    ASSERT_TRUE(found);
    EXPECT_EQ(found, c.expected) << found->className().toAnsi();
  }
}

}  // namespace

}  // namespace kvdbdxfadapterfiletest
