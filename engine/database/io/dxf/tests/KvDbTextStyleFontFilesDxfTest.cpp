#include <gtest/gtest.h>

#include <string>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbFontFileNames.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDxfTestFiles.h"
#include "KvGiTextStyle.h"
#include "KvTestHostAppServices.h"

namespace kvdbtextstylefontfilesdxftest {

namespace {

// A host that finds one TrueType typeface.
class FontHost : public KvTestHostAppServices {
 public:
  bool ttfFileNameByDescriptor(const KvFontDescriptor& descriptor, KvString& fileName) override {
    if (descriptor.typeface != KvString(u"Times New Roman")) return false;
    fileName = KvString(u"/fonts/times.ttf");
    return true;
  }
};

// A STYLE table from the group after its "0 TABLE": an SHX style with a big font, a TrueType
// style whose typeface follows in extended data, and a second style on the same SHX font.
const std::string kStyleTable =
    "  2\nSTYLE\n  5\n3\n330\n0\n100\nAcDbSymbolTable\n 70\n3\n"
    "  0\nSTYLE\n  5\n40\n330\n3\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n"
    "  2\nStandard\n 70\n0\n 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n0\n 42\n0.2\n  3\ntxt\n"
    "  4\nbigfont\n"
    "  0\nSTYLE\n  5\n41\n330\n3\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n"
    "  2\nSerif\n 70\n0\n 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n0\n 42\n0.2\n  3\ntimes.ttf\n"
    "  4\n\n1001\nACAD\n1000\nTimes New Roman\n1071\n34\n"
    "  0\nSTYLE\n  5\n42\n330\n3\n100\nAcDbSymbolTableRecord\n100\nAcDbTextStyleTableRecord\n"
    "  2\nNotes\n 70\n0\n 40\n0.0\n 41\n1.0\n 50\n0.0\n 71\n0\n 42\n0.2\n  3\ntxt.shx\n"
    "  4\n\n"
    "  0\nENDTAB\n  0\nEOF\n";

// The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
TEST(TextStyleFontFilesDxf, ReadStylesListTheFilesTheirFontsResolveTo) {
  FontHost host;
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  KvDbDatabaseImpl* impl = database->databaseImpl();
  impl->hostServices_ = &host;
  const KvDbObjectId table = impl->header_.ids.textStyleTable =
      database->addObject(KvDbTextStyleTable::createInstance().get(), {}, KvDbHandle(0x3));
  const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(kStyleTable);
  KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(database.get(), nullptr);
  loader->setVersion(KvDb::kDwgAC1015, 0);
  loader->setCurrentObjectId(table);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(loader.get());
  impl->isLoadingFlag_ = true;
  ASSERT_EQ(table.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
  impl->isLoadingFlag_ = false;
  loader->endLoad();

  const KvFileDependencyManager& list = impl->fileDependencies_;
  const KvString font(kvdbFontDependencyFeature);
  struct Case {
    const KvChar* file;
    int32_t registrations;
  };
  for (const Case& c : {Case{u"txt.shx", 2}, Case{u"bigfont.shx", 1}, Case{u"/fonts/times.ttf", 1},
                        Case{u"times.ttf", 0}}) {
    SCOPED_TRACE(KvString(c.file).toAnsi());
    EXPECT_EQ(list.registrationCount(font, c.file), c.registrations);
  }
  EXPECT_EQ(list.entryCount(), 3);
  loader = nullptr;
}

}  // namespace

}  // namespace kvdbtextstylefontfilesdxftest
