// The variable dictionary through a real Release 2000 DXF file: header values that the version
// cannot hold in its HEADER section are written into "AcDbVariableDictionary" before the save,
// travel as DICTIONARYVAR objects and come back into the header of the drawing read from the
// file.
#include <gtest/gtest.h>

#include <string>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGePoint2d.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvdbvariabledictionarydxftest {

namespace {

using VariableDictionaryDxf = KvDbEngineTest<>;

TEST_F(VariableDictionaryDxf, HeaderValuesTravelThroughAnR2000File) {
  KvSmartPtr<KvDbDatabase> source = newDatabase();
  source->createDefaultObjects(0);
  source->assignLAYEREVAL(0);
  source->assignOBSCUREDCOLOR(3);
  source->assignHPORIGIN(KvGePoint2d(1.5, -2));
  source->assignMSOLESCALE(0.5);
  source->assignPSOLWIDTH(0.75);
  source->assignHPLAYER(KvString(u"Hatches"));
  KvCmColor green;
  green.assignRgb(0, 128, 0);
  source->assignHPCOLOR(green);
  source->assignCETRANSPARENCY(KvCmTransparency(0x01000000u));
  source->assignCENTERMARKEXE(0);
  kvdbWriteVariableDictionary(source.get());

  const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(4096);
  source->saveToStream(file.get(), 1, KvDb::kDwgAC1015, false, 16);
  std::string text(size_t(file->size()), '\0');
  file->moveTo(0, KvStreamBuf::kBegin);
  file->readBytes(text.data(), uint32_t(text.size()));
  EXPECT_NE(text.find("AcDbVariableDictionary"), std::string::npos);
  EXPECT_NE(text.find("DICTIONARYVAR"), std::string::npos);
  EXPECT_NE(text.find("1.500000;-2.000000"), std::string::npos);

  KvSmartPtr<KvDbDatabase> copy = newDatabase();
  file->moveTo(0, KvStreamBuf::kBegin);
  copy->loadFromStream(file.get(), false, nullptr, KvString(), false);
  kvdbReadVariableDictionary(copy.get());

  EXPECT_EQ(copy->fetchLAYEREVAL(), 0);
  EXPECT_EQ(copy->fetchOBSCUREDCOLOR(), 3);
  EXPECT_TRUE(copy->fetchHPORIGIN().isEqualTo(KvGePoint2d(1.5, -2)));
  EXPECT_EQ(copy->fetchMSOLESCALE(), 0.5);
  EXPECT_EQ(copy->fetchPSOLWIDTH(), 0.75);
  EXPECT_EQ(copy->fetchHPLAYER().compareCodeUnits(KvString(u"Hatches")), 0);
  EXPECT_TRUE(copy->fetchHPCOLOR() == green);
  EXPECT_EQ(copy->fetchCETRANSPARENCY().serializeOut(), 0x01000000u);
  EXPECT_FALSE(copy->fetchCENTERMARKEXE());
}

}  // namespace

}  // namespace kvdbvariabledictionarydxftest
