#include "KvDbProxyTypeMemo.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "KvDbProxyData.h"
#include "KvDbTestObjects.h"

namespace kvdbproxytypememotest {

namespace {

class StandInImpl : public KvDbObjectImpl, public KvDbProxyData {
 public:
  KvRxClass* originalClass() const override { return nullptr; }
  void setOriginalClass(KvRxClass*) override {}
};
class StandIn : public KvDbObject {
 public:
  StandIn() : KvDbObject(new StandInImpl()) {}
};
// A second proxy type, its data not at the start of the object.
class OtherStandInImpl : public KvDbObjectImpl, public KvDbProxyData {
 public:
  KvRxClass* originalClass() const override { return nullptr; }
  void setOriginalClass(KvRxClass*) override {}
  int padding[3] = {};
};
class OtherStandIn : public KvDbObject {
 public:
  OtherStandIn() : KvDbObject(new OtherStandInImpl()) {}
};

// Plain objects of as many implementation types as asked for.
template <int N>
class PlainImpl : public KvDbObjectImpl {};
template <int N>
class Plain : public KvDbObject {
 public:
  Plain() : KvDbObject(new PlainImpl<N>()) {}
};
template <int... N>
void addPlainObjects(std::vector<KvSmartPtr<KvDbObject>>& objects,
                     std::integer_sequence<int, N...>) {
  (objects.push_back(KvSmartPtr<KvDbObject>(new Plain<N>(), kvAdopt)), ...);
}

using ProxyTypeMemo = KvDbObjectModel;

}  // namespace

// Asked again and again of objects of proxy and plain types in turn, the memo answers as the
// search of the bases does, with each object's own proxy data.
TEST_F(ProxyTypeMemo, AnswersAsTheSearchDoesForEachObject) {
  std::vector<KvSmartPtr<KvDbObject>> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(KvSmartPtr<KvDbObject>(new StandIn(), kvAdopt));
    objects.push_back(KvDbTestObject::create());
    objects.push_back(KvSmartPtr<KvDbObject>(new OtherStandIn(), kvAdopt));
  }
  KvDbProxyTypeMemo memo;
  EXPECT_EQ(memo.proxyDataOf(nullptr), nullptr);
  for (int pass = 0; pass < 2; ++pass)
    for (const KvSmartPtr<KvDbObject>& object : objects) {
      KvDbProxyData* expected = kvdbProxyDataOf(object.get());
      EXPECT_EQ(memo.proxyDataOf(object.get()), expected);
      EXPECT_EQ(expected != nullptr, dynamic_cast<KvDbTestObject*>(object.get()) == nullptr);
    }
}

// More types than the memo keeps: those past its table are searched each time, the answers
// stay the same.
TEST_F(ProxyTypeMemo, MoreTypesThanItKeepsAnswerAsTheSearchDoes) {
  std::vector<KvSmartPtr<KvDbObject>> objects;
  addPlainObjects(objects, std::make_integer_sequence<int, 100>());
  objects.push_back(KvSmartPtr<KvDbObject>(new StandIn(), kvAdopt));
  objects.push_back(KvSmartPtr<KvDbObject>(new OtherStandIn(), kvAdopt));
  KvDbProxyTypeMemo memo;
  for (int pass = 0; pass < 3; ++pass)
    for (const KvSmartPtr<KvDbObject>& object : objects)
      EXPECT_EQ(memo.proxyDataOf(object.get()), kvdbProxyDataOf(object.get()));
  EXPECT_NE(memo.proxyDataOf(objects.back().get()), nullptr);
  EXPECT_EQ(memo.proxyDataOf(objects.front().get()), nullptr);
}

}  // namespace kvdbproxytypememotest
