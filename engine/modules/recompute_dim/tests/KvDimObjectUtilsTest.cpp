// The casts and array accessors the rebuild relies on: a cast that may fail answers null, one
// that must not raises; an array written through a shared buffer copies it first.
#include <gtest/gtest.h>

#include <string>

#include "KvArray.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBreakData.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbSolid.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimobjectutilstest {

namespace {

class DimObjectUtils : public KvRecomputeDimTest {};

// What creating T says while its class is away from the class map; the class comes back after.
template <class T>
std::string creationWhileNotLoaded() {
  T::unregisterClass();
  std::string said = "created";
  try {
    T::createInstance();
  } catch (const KvError& e) {
    said = e.description().toAnsi();
  }
  T::registerClass();
  return said;
}

// Each kind the block is built of comes from its own entry of the class map, and without a
// class there the creation names the class in the words every class not loaded is named with.
TEST_F(DimObjectUtils, CreatesEachBlockEntityFromItsClassMapEntry) {
  const struct {
    uint16_t entry;
    KvRxClass* registered;
    std::string (*unloaded)();
    const char* message;
  } cases[] = {
      {19, KvDbLine::staticClass(), &creationWhileNotLoaded<KvDbLine>, "KvDbKvDbLineis not loaded"},
      {17, KvDbArc::staticClass(), &creationWhileNotLoaded<KvDbArc>, "KvDbKvDbArcis not loaded"},
      {31, KvDbSolid::staticClass(), &creationWhileNotLoaded<KvDbSolid>,
       "KvDbKvDbSolidis not loaded"},
      {44, KvDbMText::staticClass(), &creationWhileNotLoaded<KvDbMText>,
       "KvDbKvDbMTextis not loaded"},
      {7, KvDbBlockReference::staticClass(), &creationWhileNotLoaded<KvDbBlockReference>,
       "KvDbKvDbBlockReferenceis not loaded"},
      {49, KvDbBlockTableRecord::staticClass(), &creationWhileNotLoaded<KvDbBlockTableRecord>,
       "KvDbKvDbBlockTableRecordis not loaded"},
      {27, KvDbPoint::staticClass(), &creationWhileNotLoaded<KvDbPoint>,
       "KvDbKvDbPointis not loaded"},
      {77, KvDbPolyline::staticClass(), &creationWhileNotLoaded<KvDbPolyline>,
       "KvDbKvDbPolylineis not loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_NE(c.registered, nullptr);
    EXPECT_EQ(c.registered, kvdbBuiltinClass(c.entry));
    EXPECT_EQ(c.unloaded(), c.message);
  }
}

TEST_F(DimObjectUtils, CastsOfADictionary) {
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::createInstance();
  ASSERT_TRUE(dictionary);
  EXPECT_FALSE(KvSmartPtr<KvDbBreakData>::queryFrom(dictionary.get()));
  EXPECT_FALSE(KvSmartPtr<KvDbEntity>::fromObject(nullptr));
  try {
    KvSmartPtr<KvDbEntity>::fromObject(dictionary.get());
    ADD_FAILURE() << "a dictionary was taken for an entity";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

TEST_F(DimObjectUtils, LastWritableOfArrays) {
  KvArray<KvGePoint3d> empty;
  try {
    empty.lastWritable();
    ADD_FAILURE() << "an empty array gave a last element";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
  KvArray<KvGePoint3d> first;
  first.pushBack(KvGePoint3d(1, 2, 3));
  first.pushBack(KvGePoint3d(4, 5, 6));
  KvArray<KvGePoint3d> second = first;
  second.lastWritable() = KvGePoint3d(7, 8, 9);
  EXPECT_EQ(first.checkedAt(1), KvGePoint3d(4, 5, 6));
  EXPECT_EQ(second.checkedAt(1), KvGePoint3d(7, 8, 9));
  EXPECT_EQ(second.checkedAt(0), KvGePoint3d(1, 2, 3));
}

}  // namespace

}  // namespace kvdimobjectutilstest
