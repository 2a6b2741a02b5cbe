#ifndef KV_GS_TRAITS_TEST_RUNTIME_H
#define KV_GS_TRAITS_TEST_RUNTIME_H

#include <gtest/gtest.h>

#include "KvGiPipelineTestSupport.h"
#include "KvGsTraitsClasses.h"

namespace kvgs_traits_test {

// A started runtime with the graphics-interface module loaded and the traits classes
// registered, as the graphics-system module leaves them.
class TraitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsRegisterTraitsClasses();
  }
  void TearDown() override { kvgsUnregisterTraitsClasses(); }

  kvgi_pipeline_test::Runtime runtime_;
};

// Distinct addresses that stand for object ids; they are compared, never followed.
inline KvGiObjectId fakeId(int which) {
  static char slots[16];
  return reinterpret_cast<KvGiObjectId>(&slots[which]);
}

}  // namespace kvgs_traits_test

#endif  // KV_GS_TRAITS_TEST_RUNTIME_H
