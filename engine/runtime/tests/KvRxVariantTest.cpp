#include "KvRxVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvError.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvVariant.h"

namespace kvrxvarianttest {

namespace {

// The held value as text, read through the accessor of the held type.
std::string held(const KvVariant& v) {
  switch (v.type()) {
    case KvVariant::kBool:
      return std::string("bool ") + (v.boolValue() ? "1" : "0");
    case KvVariant::kInt8:
      return "int8 " + std::to_string(v.int8Value());
    case KvVariant::kInt16:
      return "int16 " + std::to_string(v.int16Value());
    case KvVariant::kInt32:
      return "int32 " + std::to_string(v.int32Value());
    case KvVariant::kInt64:
      return "int64 " + std::to_string(v.int64Value());
    case KvVariant::kDouble:
      return "double " + std::to_string(v.doubleValue());
    default:
      return "type " + std::to_string(v.type());
  }
}

class NotABox : public KvRxObject {};

KvResult failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST(KvRxVariant, BoxesEachTypeAndCopiesIt) {
  const struct {
    KvSmartPtr<KvRxVariant> box;
    uint32_t type;
    std::string text;
  } cases[] = {
      {KvRxVariant::createBool(true), KvVariant::kBool, "bool 1"},
      {KvRxVariant::createInt8(-5), KvVariant::kInt8, "int8 -5"},
      {KvRxVariant::createInt16(-300), KvVariant::kInt16, "int16 -300"},
      {KvRxVariant::createInt32(70000), KvVariant::kInt32, "int32 70000"},
      {KvRxVariant::createInt64(int64_t(1) << 40), KvVariant::kInt64, "int64 1099511627776"},
      {KvRxVariant::createDouble(2.5), KvVariant::kDouble, "double " + std::to_string(2.5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.box->referenceCount(), 1);
    const KvVariant& v = KvRxVariant::unbox(c.box.get());
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(held(v), c.text);
    KvRxObjectPtr copy = c.box->duplicate();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), static_cast<KvRxObject*>(c.box.get()));
    EXPECT_EQ(held(KvRxVariant::unbox(copy.get())), c.text);
    EXPECT_EQ(held(*KvRxVariant::createObject(v)), c.text);
  }
}

TEST(KvRxVariant, UnboxingAnythingElseIsTheWrongClass) {
  KvRxObjectPtr other = KvRxObjectImpl<NotABox>::createObject();
  EXPECT_EQ(failureOf([&] { KvRxVariant::unbox(other.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(failureOf([] { KvRxVariant::unbox(nullptr); }), eNotThatKindOfClass);
  // Reading a box as another type is the variant's own error.
  KvSmartPtr<KvRxVariant> box = KvRxVariant::createInt32(1);
  EXPECT_EQ(failureOf([&] { box->boolValue(); }), eInvalidResBuf);
}

}  // namespace kvrxvarianttest
