#include "KvJsonData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvString.h"

namespace kvjsondatatest {

using namespace KvJsonData;

std::string errorText(const KvError& e) { return std::string(e.fullText().toAnsi()); }

// A message raised with a code carries the code as its previous error.
KvResult codeUnderMessage(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

std::string nameOf(const KvString& s) { return std::string(s.toAnsi()); }

TEST(KvJsonDataCursor, ReadsInAnyOrderWrappingAroundFromThePosition) {
  const std::vector<std::vector<std::string>> orders = {
      {"a", "b", "c"}, {"c", "a", "b"}, {"b", "c", "a"}, {"c", "b", "a"}, {"a", "c", "b"}};
  for (const auto& order : orders) {
    JFile file;
    Writer w(file);
    w.addNumber("a", 1.0);
    w.addNumber("b", 2.0);
    w.addNumber("c", 3.0);
    Reader r(file.root());
    for (const std::string& name : order)
      EXPECT_EQ(r.getNumber(name.c_str()), double(name[0] - 'a' + 1)) << name;
  }
}

TEST(KvJsonDataCursor, ReadingOneNameTwiceGoesOnePastItEachTime) {
  JFile file;
  Writer w(file);
  w.addNumber("a", 1.0);
  w.addNumber("b", 2.0);
  w.addNumber("c", 3.0);
  Reader r(file.root());
  EXPECT_EQ(r.getNumber("a"), 1.0);
  EXPECT_EQ(r.pathText(false), "b");
  EXPECT_EQ(r.getNumber("a"), 1.0);
  // The second search passed b and c and left the position past a again: an unnamed read
  // takes the next property in the ring.
  EXPECT_EQ(r.getNumber(nullptr), 2.0);
  EXPECT_EQ(r.getNumber(nullptr), 3.0);
  EXPECT_EQ(r.pathText(false), "(NULL)");
  EXPECT_EQ(r.getNumber(nullptr), 1.0);
}

TEST(KvJsonDataCursor, IntegersAreNumbersWithAnIntegralCheck) {
  const int32_t values[] = {0, 7, -5, 2147483647, -2147483647 - 1};
  for (const int32_t v : values) {
    JFile file;
    Writer w(file);
    w.addInt("n", v);
    Reader r(file.root());
    EXPECT_EQ(r.getNumber("n"), double(v));
    EXPECT_EQ(r.getInt("n"), v);
    EXPECT_EQ(file.root()->first()->value().type(), kNumber);
  }
}

// Each case writes x then y and reads x with the wrong operation: a type error leaves the
// position past x (at y), a missing name leaves it where it was.
struct TypedReadCase {
  const char* what;
  void (*write)(Writer&);
  void (*read)(Reader&);
  std::string expected;
};

TEST(KvJsonDataCursor, TypedReadsFailWithThePathAndTheFixedTexts) {
  const TypedReadCase cases[] = {
      {"bool of a number", [](Writer& w) { w.addNumber("x", 2.0); },
       [](Reader& r) { r.getBool("x"); }, "y: property \"x\" has type 2 instead of 3"},
      {"string of a bool", [](Writer& w) { w.addBool("x", true); },
       [](Reader& r) { r.getString("x"); }, "y: property \"x\" has type 3 instead of 1"},
      {"array of an object", [](Writer& w) { w.addObject("x"), w.exitNode(); },
       [](Reader& r) { r.enterArray("x"); }, "y: property \"x\" has type 4 instead of 5"},
      {"link of a none", [](Writer& w) { w.newPropertyAt(w.entry(), "x"); },
       [](Reader& r) { r.getLinkTarget("x"); }, "y: property \"x\" has type 0 instead of 6"},
      {"object of a string", [](Writer& w) { w.addString("x", KvString(u"s")); },
       [](Reader& r) { r.getObject("x"); }, "y: property \"x\" has type 1 instead of 4"},
      {"int of a fraction", [](Writer& w) { w.addNumber("x", 7.5); },
       [](Reader& r) { r.getInt("x"); }, "y: expected integer, found real 7.5"},
      {"int beyond 32 bits", [](Writer& w) { w.addNumber("x", 3e9); },
       [](Reader& r) { r.getInt("x"); }, "y: expected integer, found real 3000000000"},
      {"int of a negative fraction", [](Writer& w) { w.addNumber("x", -0.25); },
       [](Reader& r) { r.getInt("x"); }, "y: expected integer, found real -0.25"},
      {"missing name", [](Writer& w) { w.addNumber("x", 1.0); },
       [](Reader& r) { r.getNumber("z"); }, "(NULL): no property named \"z\""},
  };
  for (const TypedReadCase& c : cases) {
    JFile file;
    Writer w(file);
    c.write(w);
    w.addNumber("y", 0.0);
    Reader r(file.root());
    try {
      c.read(r);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const KvDataReaderError& e) {
      EXPECT_EQ(e.message(), c.expected) << c.what;
    }
  }
}

TEST(KvJsonDataCursor, PathNamesTheArrayTheElementIndexAndTheInnerPosition) {
  JFile file;
  Writer w(file);
  w.addNumber("before", 1.0);
  w.addArray("pts");
  for (int i = 0; i < 3; ++i) {
    w.addObject(nullptr);
    w.addNumber(i < 2 ? "a" : "b", i);
    if (i == 2) w.addNumber("c", 4.0);
    w.exitNode();
  }
  w.exitNode();
  w.addNumber("after", 2.0);

  Reader r(file.root());
  EXPECT_EQ(r.getNumber("before"), 1.0);
  ASSERT_EQ(r.enterArray("pts"), 3);
  for (int i = 0; i < 2; ++i) {
    r.enterObject(nullptr);
    EXPECT_EQ(r.getNumber("a"), i);
    r.exitNode();
  }
  r.enterObject(nullptr);
  EXPECT_EQ(r.getNumber("b"), 2.0);
  EXPECT_EQ(r.pathText(true), "pts->[2]->b");
  try {
    r.getNumber("a");
    ADD_FAILURE() << "read a missing name";
  } catch (const KvDataReaderError& e) {
    EXPECT_EQ(e.message(), "pts->[2]->c: no property named \"a\"");
  }
  r.exitNode();
  r.exitNode();
  EXPECT_EQ(r.getNumber("after"), 2.0);
}

TEST(KvJsonDataCursor, LeavingTheFirstEntryFails) {
  JFile file;
  Writer w(file);
  w.addObject("inner");
  Reader r(file.root());
  r.enterObject("inner");
  r.resetTo(file.root());
  try {
    r.exitNode();
    ADD_FAILURE() << "left the first entry";
  } catch (const KvError& e) {
    EXPECT_EQ(codeUnderMessage(e), eInvalidInput);
    EXPECT_NE(errorText(e).find("Trying to exit the root node in json cursor"), std::string::npos);
  }
}

TEST(KvJsonDataCursor, NullNodesAreRefused) {
  JFile rootless(false);
  EXPECT_EQ(rootless.root(), nullptr);
  JFile file;
  const std::vector<std::pair<const char*, void (*)(JFile&, JFile&)>> cases = {
      {"writer on a rootless document", [](JFile& none, JFile&) { Writer w(none); }},
      {"reader on no node", [](JFile&, JFile&) { Reader r(nullptr); }},
      {"entering no node",
       [](JFile&, JFile& f) {
         Writer w(f);
         w.enterNode(nullptr);
       }},
  };
  for (const auto& c : cases) {
    try {
      c.second(rootless, file);
      ADD_FAILURE() << c.first;
    } catch (const KvError& e) {
      EXPECT_EQ(codeUnderMessage(e), eInvalidInput) << c.first;
      EXPECT_NE(errorText(e).find("Null node"), std::string::npos) << c.first;
    }
  }
}

TEST(KvJsonDataCursor, DefaultsAndPeeksAnswerWithoutErrors) {
  JFile file;
  Writer w(file);
  w.addNumber("n", 4.0);
  w.addBool("b", true);
  w.addString("s", KvString(u"t"));
  w.addArray("list", true);
  w.addNumber(nullptr, 1.0);
  w.addNumber(nullptr, 2.0);
  w.exitNode();

  Reader r(file.root());
  EXPECT_EQ(r.getIntOr("n", -3), 4);
  EXPECT_EQ(r.getIntOr("b", -3), -3);
  EXPECT_EQ(r.getIntOr("missing", -3), -3);
  EXPECT_EQ(r.getNumberOr("s", 0.5), 0.5);
  EXPECT_TRUE(r.getBoolOr("b", false));
  EXPECT_FALSE(r.getBoolOr("n", false));
  EXPECT_EQ(r.enterArrayIfPresent("s"), -1);
  EXPECT_NE(r.peekValue("n", kNumber), nullptr);
  EXPECT_EQ(r.peekValue("n", kBool), nullptr);
  EXPECT_NE(r.peekValue("n", 0), nullptr);
  EXPECT_EQ(r.peekValue(nullptr, 0), nullptr);  // no name on an object node
  ASSERT_EQ(r.enterArrayIfPresent("list"), 2);
  EXPECT_EQ(r.peekValue("n", 0), nullptr);  // a name on an array node
  ASSERT_NE(r.peekValue(nullptr, kNumber), nullptr);
  EXPECT_EQ(r.peekValue(nullptr, kNumber)->number(), 1.0);
  EXPECT_EQ(r.getNumber(nullptr), 1.0);
  EXPECT_EQ(r.getNumber(nullptr), 2.0);
}

const KvJsonEnumName kTestEnumNames[] = {
    {0, "none"}, {3, "three"}, {-7, "minus"}, {3, "again"}, {0, nullptr}};

TEST(KvJsonDataCursor, EnumerationsByTheirNames) {
  struct Case {
    int32_t value;
    const char* text;
    uint32_t readBack;
  };
  const Case cases[] = {{0, "none", 0u},
                        {3, "three", 3u},
                        {-7, "minus", uint32_t(-7)},
                        {42, "?unknown?", kvJsonUnknownEnum}};
  for (const Case& c : cases) {
    JFile file;
    Writer w(file);
    w.addEnum("e", c.value, kTestEnumNames);
    Reader r(file.root());
    EXPECT_EQ(nameOf(KvString(file.root()->first()->value().string())), c.text);
    EXPECT_EQ(r.getEnum("e", kTestEnumNames), c.readBack) << c.text;
  }
  JFile file;
  Writer w(file);
  Reader r(file.root());
  EXPECT_EQ(r.getEnumOr("e", kTestEnumNames, 9u), 9u);
}

const KvJsonFlagName kTestFlagNames[] = {{0x1, "a", 0},         {0x2, "b", 0},
                                         {0x0, "left", 0x30},   {0x10, "center", 0x30},
                                         {0x20, "right", 0x30}, {0, nullptr, 0}};

TEST(KvJsonDataCursor, FlagsWriteTheirNamesAndReadBackOrFailToTheMarker) {
  struct WriteCase {
    uint32_t bits;
    const char* text;
  };
  const WriteCase writes[] = {
      {0x13, "a|b|center"}, {0x0, "left"}, {0x21, "a|right"}, {0x2, "b|left"}};
  for (const WriteCase& c : writes) {
    JFile file;
    Writer w(file);
    w.addFlags("f", c.bits, kTestFlagNames);
    Reader r(file.root());
    EXPECT_EQ(nameOf(KvString(file.root()->first()->value().string())), c.text);
    EXPECT_EQ(r.getFlags("f", kTestFlagNames), c.bits) << c.text;
  }
  struct ReadCase {
    const char* text;
    uint32_t bits;
  };
  const ReadCase reads[] = {{"a|a", kvJsonInvalidFlags},
                            {"left|center", kvJsonInvalidFlags},
                            {"a|zzz", kvJsonInvalidFlags},
                            {"a||b", kvJsonInvalidFlags},
                            {"right|b", 0x22},
                            {"", 0}};
  for (const ReadCase& c : reads)
    EXPECT_EQ(kvTextToFlags(c.text, kTestFlagNames), c.bits) << c.text;

  // Forty rows of forty letters cannot fit 1024 bytes.
  std::vector<std::string> names;
  std::vector<KvJsonFlagName> wide;
  for (int i = 0; i < 40; ++i)
    names.push_back(std::string(40, char('a' + i % 26)) + char('A' + i / 26));
  for (int i = 0; i < 40; ++i)
    wide.push_back({0, names[size_t(i)].c_str(), 0});
  wide.push_back({0, nullptr, 0});
  JFile file;
  Writer w(file);
  w.addFlags("f", 0, wide.data());
  EXPECT_EQ(nameOf(KvString(file.root()->first()->value().string())), "?invalid?");
}

TEST(KvJsonDataNodes, InsertUnlinkAndIndexKeepTheRing) {
  JFile file;
  JNode* node = file.newObjectNode();
  EXPECT_EQ(node->indexOf(nullptr), 0);
  node->insertBefore(file, "b", nullptr).setNumber(2);
  node->insertAfter(file, "a", nullptr).setNumber(1);  // first
  node->insertBefore(file, "d", nullptr).setNumber(4);
  node->insertAfter(file, "c", findProperty(node, "b", nullptr)).setNumber(3);
  std::string names;
  for (JProperty* p = node->first(); p; p = node->after(p))
    names += p->name();
  EXPECT_EQ(names, "abcd");
  EXPECT_EQ(node->indexOf(nullptr), 4);
  JProperty* c = findProperty(node, "c", nullptr);
  EXPECT_EQ(node->indexOf(c), 2);
  node->unlink(c);
  EXPECT_EQ(node->indexOf(c), -1);
  EXPECT_EQ(c->next, c);
  EXPECT_EQ(node->indexOf(nullptr), 3);
  EXPECT_EQ(findProperty(node, "c", nullptr), nullptr);
  EXPECT_EQ(findProperty(node, "a", findProperty(node, "d", nullptr))->value().number(), 1.0);
}

TEST(KvJsonDataCopy, SubtreesCopyWithLinksInsideFollowingTheCopies) {
  JFile copyFile;
  JNode* copy = nullptr;
  JNode* outsideTarget = nullptr;
  {
    JFile source;
    Writer w(source);
    w.addObject("outside");
    outsideTarget = w.current();
    w.exitNode();
    JNode* sub = w.addObject("sub");
    w.addObject("target", true);
    JNode* target = w.current();
    w.addString("s", KvString(u"text \u00e9"));
    w.exitNode();
    w.addArray("list");
    w.addNumber(nullptr, 1.5);
    w.addBool(nullptr, true);
    w.newPropertyAt(w.entry(), nullptr)->value().setLink(target);
    w.newPropertyAt(w.entry(), nullptr)->value().setLink(nullptr);
    w.exitNode();
    w.newPropertyAt(w.entry(), "self")->value().setLink(sub);
    copy = copyFile.duplicate(sub, true);
    EXPECT_NE(copy, sub);
    (void)outsideTarget;
  }
  // The source is gone: everything the copy holds lives in its own document.
  Reader r(copy);
  JNode* target = r.getObject("target");
  EXPECT_TRUE(target->isCompact());
  r.enterObject("target");
  EXPECT_EQ(nameOf(r.getString("s")), std::string(KvString(u"text \u00e9").toAnsi()));
  r.exitNode();
  ASSERT_EQ(r.enterArray("list"), 4);
  EXPECT_EQ(r.getNumber(nullptr), 1.5);
  EXPECT_TRUE(r.getBool(nullptr));
  EXPECT_EQ(r.getLinkTarget(nullptr), target);
  EXPECT_EQ(r.getLinkTarget(nullptr), nullptr);
  r.exitNode();
  EXPECT_EQ(r.getLinkTarget("self"), copy);
}

TEST(KvJsonDataCopy, LinksLeavingTheSubtreeAndForeignTypes) {
  for (const bool strict : {false, true}) {
    JFile file;
    Writer w(file);
    w.addObject("outside");
    JNode* outside = w.current();
    w.exitNode();
    JNode* sub = w.addObject("sub");
    w.newPropertyAt(w.entry(), "out")->value().setLink(outside);
    if (!strict) {
      JNode* copy = file.duplicate(sub, false);
      const JValue& v = copy->first()->value();
      EXPECT_EQ(v.type(), kLink);
      EXPECT_EQ(v.node(), nullptr);
      continue;
    }
    try {
      file.duplicate(sub, true);
      ADD_FAILURE() << "strict copy took a link outside";
    } catch (const KvError& e) {
      EXPECT_EQ(codeUnderMessage(e), eInvalidInput);
      EXPECT_NE(errorText(e).find("JFile duplication: link goes outside"), std::string::npos);
    }
  }
  JFile file;
  struct Case {
    const JNode* source;
    const char* text;
  };
  JNode* foreign = file.newArrayNode();
  foreign->insertBefore(file, nullptr, nullptr).setRawType(9);
  const Case cases[] = {{nullptr, "Null node"}, {foreign, "Unknown JType"}};
  for (const Case& c : cases) {
    try {
      file.duplicate(c.source, false);
      ADD_FAILURE() << c.text;
    } catch (const KvError& e) {
      EXPECT_EQ(codeUnderMessage(e), eInvalidInput);
      EXPECT_NE(errorText(e).find(c.text), std::string::npos) << errorText(e);
    }
  }
}

TEST(KvJsonDataNodes, ManySmallPropertiesShareFewBlocks) {
  JFile file;
  Writer w(file);
  w.addArray("a");
  const int count = 20000;
  for (int i = 0; i < count; ++i)
    w.addInt(nullptr, i);
  w.exitNode();
  // Each property is a few dozen bytes; one heap block each would reserve far more than this.
  EXPECT_LT(file.reservedBytes(), size_t(count) * (sizeof(JProperty) + 16));
  EXPECT_GE(file.reservedBytes(), size_t(count) * sizeof(JProperty));
  Reader r(file.root());
  ASSERT_EQ(r.enterArray("a"), count);
  int64_t sum = 0;
  for (int i = 0; i < count; ++i)
    sum += r.getInt(nullptr);
  EXPECT_EQ(sum, int64_t(count) * (count - 1) / 2);
}

// The names of a node's properties in their order.
std::string namesOf(const JNode* node) {
  std::string names;
  for (const JProperty* p = node->first(); p; p = node->after(p))
    names += p->name() ? p->name() : "-";
  return names;
}

TEST(KvJsonDataCursor, WritesGoBeforeThePositionAndLeavingANodeStepsPastIt) {
  JFile file;
  Writer w(file);
  w.addNumber("a", 1.0);
  w.addObject("o");
  w.addNumber("i", 2.0);
  w.exitNode();
  // Past the object just left: the next write follows it.
  w.addNumber("b", 3.0);
  EXPECT_EQ(namesOf(file.root()), "aob");
  // A write at a position goes before that property.
  w.resetTo(file.root(), findProperty(file.root(), "o", nullptr));
  w.addNumber("x", 4.0);
  EXPECT_EQ(namesOf(file.root()), "axob");
  // Entering a node steps the position back onto the property just written.
  w.addArray("arr");
  EXPECT_EQ(w.pathText(false), "arr->(NULL)");
  w.exitNode();
  EXPECT_EQ(w.pathText(false), "o");
  // Text given narrow is stored wide and reads back the same.
  w.addString("s", KvString("narrow", kvCodePageUtf8));
  EXPECT_EQ(namesOf(file.root()), "axarrsob");
  Reader r(file.root());
  EXPECT_EQ(nameOf(r.getString("s")), "narrow");
}

TEST(KvJsonDataCursor, SkipAndTypedFindsLeaveOrMoveThePosition) {
  JFile file;
  Writer w(file);
  w.addNumber("a", 1.0);
  w.addBool("b", true);
  Reader r(file.root());
  NodeCursor::Entry& at = r.entry();
  r.skip(at);
  EXPECT_EQ(r.pathText(false), "a");
  r.skip(at);
  EXPECT_EQ(r.pathText(false), "b");
  r.skip(at);
  EXPECT_EQ(r.pathText(false), "(NULL)");
  // Any type for type 0, the value found, and no move.
  EXPECT_EQ(r.findTyped(at, "b", 0).type(), kBool);
  EXPECT_EQ(r.findTyped(at, "a", kNumber).number(), 1.0);
  EXPECT_EQ(r.pathText(false), "(NULL)");
  const std::pair<const char*, std::string> failures[] = {
      {"b", "(NULL): property \"b\" has type 3 instead of 2"},
      {"z", "(NULL): no property named \"z\""},
      {nullptr, "(NULL): no property named \"\""},
  };
  for (const auto& f : failures) {
    JFile empty;
    Reader e(f.first ? file.root() : empty.root());
    try {
      e.findTyped(e.entry(), f.first, kNumber);
      ADD_FAILURE() << f.second;
    } catch (const KvDataReaderError& error) {
      EXPECT_EQ(error.message(), f.second);
    }
    EXPECT_EQ(e.pathText(false), "(NULL)");
  }
}

TEST(KvJsonDataCursor, ACursorNeverResetHasNoEntryToUse) {
  const std::pair<const char*, void (*)(Reader&)> uses[] = {
      {"read", [](Reader& r) { r.getNumber("a"); }},
      {"skip", [](Reader& r) { r.skip(r.entry()); }},
      {"peek", [](Reader& r) { r.peekValue("a", 0); }},
  };
  for (const auto& use : uses) {
    Reader r;
    try {
      use.second(r);
      ADD_FAILURE() << use.first;
    } catch (const KvError& e) {
      EXPECT_EQ(codeUnderMessage(e), eInvalidIndex) << use.first;
    }
  }
}

}  // namespace kvjsondatatest
