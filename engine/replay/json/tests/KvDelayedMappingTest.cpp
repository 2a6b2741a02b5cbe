#include "KvDelayedMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvJsonData.h"

namespace kvdelayedmappingtest {

using namespace KvJsonData;

constexpr int32_t kCurveKind = 4098;
constexpr int32_t kOtherKind = 4097;

TEST(KvDelayedMapping, EarliestRegistrationOfAKeyWinsAndLookupFindsEveryKey) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    static int slots[64];
    KvDelayedMapping<int*, int> map(-1);
    std::vector<std::pair<int*, int>> added;
    const int n = 1 + int(random() % 200);
    for (int i = 0; i < n; ++i) {
      int* key = &slots[random() % 64];
      added.push_back({key, i});
      map.add(key, i);
    }
    EXPECT_EQ(map.lookup(&slots[0]), -1);  // nothing answers before resolve
    ASSERT_TRUE(map.resolve(true));
    for (int s = 0; s < 64; ++s) {
      int expected = -1;  // the first registration, found by a plain scan
      for (const auto& a : added)
        if (a.first == &slots[s]) {
          expected = a.second;
          break;
        }
      EXPECT_EQ(map.lookup(&slots[s]), expected) << s;
    }
    // Kept entries stay in registration order.
    for (size_t i = 1; i < map.entryCount(); ++i)
      EXPECT_LT(map.entryAt(i - 1).value, map.entryAt(i).value);
  }
}

TEST(KvDelayedMapping, ConflictsFailOnlyWhenNotAllowed) {
  static int a, b;
  struct Case {
    std::vector<std::pair<int*, int>> entries;
    bool allow;
    bool resolves;
  };
  const Case cases[] = {{{{&a, 1}, {&b, 2}, {&a, 1}}, false, true},
                        {{{&a, 1}, {&b, 2}, {&a, 3}}, false, false},
                        {{{&a, 1}, {&a, 1}, {&a, 3}}, false, false},
                        {{{&a, 1}, {&b, 2}, {&a, 3}}, true, true}};
  for (const Case& c : cases) {
    KvDelayedMapping<int*, int> map(0);
    for (const auto& e : c.entries)
      map.add(e.first, e.second);
    EXPECT_EQ(map.resolve(c.allow), c.resolves);
    EXPECT_EQ(map.resolved(), c.resolves);
    EXPECT_EQ(map.lookup(&a), c.resolves ? 1 : 0);
  }
}

TEST(KvDelayedMapping, WriterLinksFollowTheFirstNodeWrittenForTheirObject) {
  static int curve, never;
  // Links written before and after the node, a second node for the same object, a link to an
  // object that is never written.
  JFile file;
  Writer w(file);
  w.addLink("early", {kCurveKind, &curve});
  w.addObject("first");
  JNode* first = w.current();
  w.mapWrittenObject({kCurveKind, &curve});
  w.exitNode();
  w.addObject("second");
  w.mapWrittenObject({kCurveKind, &curve});
  w.exitNode();
  w.addLink("late", {kCurveKind, &curve});
  w.addLink("none", {kCurveKind, &never});
  EXPECT_EQ(findProperty(file.root(), "early", nullptr)->value().type(), kNone);
  w.finishWriting();
  struct Case {
    const char* name;
    JNode* target;
  };
  const Case cases[] = {{"early", first}, {"late", first}, {"none", nullptr}};
  for (const Case& c : cases) {
    const JValue& v = findProperty(file.root(), c.name, nullptr)->value();
    EXPECT_EQ(v.type(), kLink) << c.name;
    EXPECT_EQ(v.node(), c.target) << c.name;
  }
}

TEST(KvDelayedMapping, ReaderLinksCheckTheKindOfWhatWasRead) {
  static int curve;
  struct Case {
    bool registered;
    int32_t expectedKind;
    bool allowNull;
    const void* result;
    std::string error;
  };
  const Case cases[] = {
      {true, kCurveKind, false, &curve, ""},
      {true, kCurveKind, true, &curve, ""},
      {false, kCurveKind, true, nullptr, ""},
      {false, kCurveKind, false, nullptr, ": expected reference to type 4098, found type 0"},
      {true, kOtherKind, true, nullptr, ": expected reference to type 4097, found type 4098"},
  };
  for (const Case& c : cases) {
    JFile file;
    Writer w(file);
    w.addObject("shape");
    w.exitNode();
    JNode* shape = findProperty(file.root(), "shape", nullptr)->value().node();
    Reader r(file.root());
    const void* out = &file;  // anything but the answer
    r.readLink(shape, &out, c.expectedKind, c.allowNull);
    if (c.registered) {
      r.enterObject("shape");
      r.mapReadObject({kCurveKind, &curve});
      r.exitNode();
    }
    try {
      r.finishReading();
      EXPECT_TRUE(c.error.empty()) << c.error;
      EXPECT_EQ(out, c.result);
    } catch (const KvDataReaderError& e) {
      EXPECT_EQ(e.message(), c.error);
    }
  }
}

// Looks up every node it is given once the map is complete.
class CollectingCallback : public KvDelayedMappingCallback<JNode*, KvDataObjectRef> {
 public:
  CollectingCallback(std::vector<JNode*> nodes, std::vector<const void*>* found, int* deleted)
      : nodes_(std::move(nodes)), found_(found), deleted_(deleted) {}
  ~CollectingCallback() override { ++*deleted_; }
  void run() override {
    for (JNode* n : nodes_)
      found_->push_back(map->lookup(n).object);
  }

 private:
  std::vector<JNode*> nodes_;
  std::vector<const void*>* found_;
  int* deleted_;
};

TEST(KvDelayedMapping, CallbacksSeeEveryNodeReadWhateverTheOrder) {
  static int objects[5];
  JFile file;
  Writer w(file);
  w.addArray("items");
  std::vector<JNode*> nodes;
  for (int i = 0; i < 5; ++i) {
    nodes.push_back(w.addObject(nullptr));
    w.exitNode();
  }
  w.exitNode();
  for (const bool reversed : {false, true}) {
    Reader r(file.root());
    std::vector<const void*> found;
    int deleted = 0;
    r.addCallback(std::make_unique<CollectingCallback>(nodes, &found, &deleted));
    ASSERT_EQ(r.enterArray("items"), 5);
    for (int i = 0; i < 5; ++i) {
      const int at = reversed ? 4 - i : i;
      r.resetTo(nodes[size_t(at)]);
      r.mapReadObject({kCurveKind, &objects[at]});
    }
    r.finishReading();
    ASSERT_EQ(found.size(), 5u);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(found[size_t(i)], &objects[i]);
    EXPECT_EQ(deleted, 1);
  }
  // A callback that never ran goes with its reader.
  int deleted = 0;
  std::vector<const void*> found;
  {
    Reader r(file.root());
    r.addCallback(std::make_unique<CollectingCallback>(nodes, &found, &deleted));
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(found.empty());
}

TEST(KvDelayedMapping, ALinkTableCarriesTheInputNodesToTheOutput) {
  static int body;
  JFile file;
  Writer in(file);
  in.addObject("input");
  JNode* input = in.current();
  in.addObject("body");
  JNode* bodyNode = in.current();
  in.mapWrittenObject({8193, &body});
  in.finishWriting();
  LinkTable table;
  table.takeFromWriter(in);
  ASSERT_EQ(table.readerForm().size(), 1u);
  EXPECT_EQ(table.readerForm()[0].node, bodyNode);
  EXPECT_EQ(table.readerForm()[0].ref.object, &body);

  Writer out(file);
  out.addObject("output");
  table.giveToWriter(out);
  out.addLink("result", {8193, &body});
  out.finishWriting();
  const JNode* output = findProperty(file.root(), "output", nullptr)->value().node();
  EXPECT_EQ(findProperty(output, "result", nullptr)->value().node(), bodyNode);

  // Reading: the input's objects become known to the output's reader.
  Reader readIn(input);
  readIn.enterObject("body");
  readIn.mapReadObject({8193, &body});
  readIn.finishReading();
  LinkTable back;
  back.takeFromReader(readIn);
  ASSERT_EQ(back.writerForm().size(), 1u);
  EXPECT_EQ(back.writerForm()[0].node, bodyNode);
  Reader readOut(const_cast<JNode*>(output));
  back.giveToReader(readOut);
  const void* got = nullptr;
  readOut.readLink(readOut.getLinkTarget("result"), &got, 8193, false);
  readOut.finishReading();
  EXPECT_EQ(got, &body);
}

}  // namespace kvdelayedmappingtest
