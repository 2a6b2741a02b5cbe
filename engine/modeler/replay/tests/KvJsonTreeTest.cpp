// The replay data tree: the cursor's writing and reading rules, and the text form read back
// into the same tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "KvError.h"
#include "KvJsonTree.h"
#include "KvString.h"

namespace {

std::string jsonTestMessage(const KvError& e) {
  std::string out;
  const KvString text = e.fullText();
  for (const char16_t ch : text.view())
    out.push_back(ch < 128 ? char(ch) : '?');
  return out;
}

// Structural equality, numbers bit for bit.
bool jsonTestSame(const KvJsonNode& a, const KvJsonNode& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case KvJsonNode::Kind::kNull:
      return true;
    case KvJsonNode::Kind::kBool:
      return a.boolean() == b.boolean();
    case KvJsonNode::Kind::kNumber: {
      const double x = a.number(), y = b.number();
      return std::memcmp(&x, &y, sizeof(double)) == 0;
    }
    case KvJsonNode::Kind::kText:
      return a.text() == b.text();
    case KvJsonNode::Kind::kArray:
      if (a.elementCount() != b.elementCount()) return false;
      for (int32_t i = 0; i < a.elementCount(); ++i)
        if (!jsonTestSame(*a.elementAt(i), *b.elementAt(i))) return false;
      return true;
    case KvJsonNode::Kind::kObject:
      if (a.propertyCount() != b.propertyCount()) return false;
      for (int32_t i = 0; i < a.propertyCount(); ++i)
        if (a.propertyNameAt(i) != b.propertyNameAt(i) ||
            !jsonTestSame(*a.propertyAt(i), *b.propertyAt(i)))
          return false;
      return true;
  }
  return false;
}

}  // namespace

TEST(KvJsonTree, TextReadsBackAsTheSameTreeWithEveryDoubleExact) {
  std::mt19937_64 rng(20270101);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  KvJsonTree data;
  KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
  w.addArray("numbers");
  for (double v : {0.0, -0.0, 1.0, -1.0, 0.1, 1e21, 1e22, 123456789012345678.0, 5e-324,
                   1.7976931348623157e308, 2.5, 1e-7, 0.000001})
    w.putNumber(nullptr, v);
  for (int i = 0; i < 500; ++i)
    w.putNumber(nullptr, std::ldexp(mantissa(rng), exponent(rng)));
  w.exitNode();
  w.addObject("nested");
  w.putBool("yes", true);
  w.putBool("no", false);
  w.putText("text", std::string("quote \" backslash \\ tab \t newline \n bell \x07 \xC3\xA9"));
  w.addArray("empty");
  w.exitNode();
  w.addObject("emptyObject");
  w.exitNode();
  w.addArray("deep");
  for (int i = 0; i < 50; ++i)
    w.addArray(nullptr);
  for (int i = 0; i < 50; ++i)
    w.exitNode();
  w.exitNode();
  w.exitNode();

  const std::string text = data.toText();
  KvJsonTree back;
  back.fromText(text);
  ASSERT_NE(back.root(), nullptr);
  EXPECT_TRUE(jsonTestSame(*data.root(), *back.root())) << text.substr(0, 200);
  // Written again, the text is the same byte for byte.
  EXPECT_EQ(back.toText(), text);
}

TEST(KvJsonTree, EscapesAndWhiteSpaceOfForeignTextAreRead) {
  KvJsonTree data;
  data.fromText(
      " {\n\t\"a\" : [ 1 , -2.5e+3 , true , null ] ,\r\n \"b\":\"\\u00e9\\ud83d\\ude00\\/\\b\\f\" "
      "} ");
  KvJsonTree::Reader r = KvJsonTree::Reader::init(data);
  ASSERT_EQ(r.enterArray("a"), 4);
  EXPECT_EQ(r.enterNode()->number(), 1.0);
  r.exitNode();
  EXPECT_EQ(r.enterNode()->number(), -2500.0);
  r.exitNode();
  EXPECT_TRUE(r.enterNode()->boolean());
  r.exitNode();
  EXPECT_EQ(r.enterNode()->kind(), KvJsonNode::Kind::kNull);
  r.exitNode();
  r.exitNode();
  EXPECT_EQ(r.getText("b"), std::string("\xC3\xA9\xF0\x9F\x98\x80/\b\f"));
}

TEST(KvJsonTree, MalformedTextIsRefusedAndTheTreeKept) {
  const char* const cases[] = {
      "",           "{",           "{\"a\":}",      "{\"a\" 1}",  "{a:1}", "[1,]",
      "{\"a\":1,}", "[01x]",       "[1.]",          "[.5]",       "[-]",   "[1e]",
      "[\"\\x\"]",  "[\"abc",      "[\"\\ud800\"]", "[\"\x01\"]", "[tru]", "{} {}",
      "[1e999]",    "[\"\\u12\"]", "nul",
  };
  for (const char* text : cases) {
    KvJsonTree data;
    data.fromText("{\"kept\":1}");
    EXPECT_THROW(data.fromText(text), KvError) << text;
    ASSERT_NE(data.root(), nullptr) << text;
    EXPECT_NE(data.root()->property("kept"), nullptr) << text;
  }
}

TEST(KvJsonTree, NestingIsBoundedSoHostileTextCannotExhaustTheStack) {
  auto nested = [](int depth) {
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
  };
  KvJsonTree data;
  EXPECT_NO_THROW(data.fromText(nested(KvJsonTree::kMaxDepth)));
  EXPECT_THROW(data.fromText(nested(KvJsonTree::kMaxDepth + 2)), KvError);
  EXPECT_THROW(data.fromText(nested(100000)), KvError);
}

TEST(KvJsonTree, CursorRefusesWhatTheTreeDoesNotHold) {
  KvJsonTree data;
  data.fromText("{\"n\":2.5,\"i\":7,\"big\":3e10,\"b\":true,\"arr\":[1],\"obj\":{}}");
  KvJsonTree::Reader r = KvJsonTree::Reader::init(data);
  EXPECT_EQ(r.getIntFromReal("i"), 7);
  try {
    r.getIntFromReal("n");
    FAIL() << "a real read as an integer";
  } catch (const KvError& e) {
    EXPECT_NE(jsonTestMessage(e).find("expected integer, found real 2.5"), std::string::npos)
        << jsonTestMessage(e);
  }
  EXPECT_THROW(r.getInt("big"), KvError);
  EXPECT_THROW(r.getBool("n"), KvError);
  EXPECT_THROW(r.getBool("missing"), KvError);
  EXPECT_THROW(r.enterArray("obj"), KvError);
  EXPECT_THROW(r.enterObject("arr"), KvError);
  EXPECT_TRUE(r.hasProperty("b"));
  EXPECT_FALSE(r.hasProperty("c"));
  ASSERT_EQ(r.enterArray("arr"), 1);
  r.enterNode();
  r.exitNode();
  EXPECT_THROW(r.enterNode(), KvError);  // past the only element
  r.exitNode();
  try {
    r.exitNode();
    FAIL() << "left the root";
  } catch (const KvError& e) {
    EXPECT_NE(jsonTestMessage(e).find("Trying to exit the root node in json cursor"),
              std::string::npos);
  }
  KvJsonTree empty;
  EXPECT_THROW(KvJsonTree::Reader::init(empty), KvError);
}

TEST(KvJsonTree, WriterPlacesElementsOnlyInArraysAndPropertiesOnlyInObjects) {
  KvJsonTree data;
  KvJsonTree::Writer w = KvJsonTree::Writer::init(data);
  EXPECT_THROW(w.putNumber(nullptr, 1.0), KvError);
  w.addArray("a");
  EXPECT_THROW(w.putBool("x", true), KvError);
  w.putNumber(nullptr, 1.0);
  w.exitNode();
  // A number JSON cannot hold is refused when the text is made.
  w.putNumber("nan", std::nan(""));
  EXPECT_THROW(data.toText(), KvError);
}
