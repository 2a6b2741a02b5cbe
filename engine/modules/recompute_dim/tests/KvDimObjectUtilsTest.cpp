// The casts and array accessors the rebuild relies on: a cast that may fail answers null, one
// that must not raises; an array written through a shared buffer copies it first.
#include <gtest/gtest.h>

#include "KvArray.h"
#include "KvDbBreakData.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimobjectutilstest {

namespace {

class DimObjectUtils : public KvRecomputeDimTest {};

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
