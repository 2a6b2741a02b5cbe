#include "KvJsonWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvStreamBuf.h"
#include "KvString.h"

namespace kvjsonwritertest {

using namespace KvJsonData;

class StringSinkBase : public KvStreamBuf {
 public:
  void writeBytes(const void* buffer, uint32_t count) override {
    text.append(static_cast<const char*>(buffer), count);
  }
  std::string text;
};
using StringSink = KvStaticRxObject<StringSinkBase>;

std::string replayText(const JNode* root) {
  StringSink sink;
  KvJsonWriter writer;
  writer.write(root, sink);
  return sink.text;
}

// The text of one number, written as the only element of a compact array: "[ x ]".
std::string numberText(double x) {
  JFile file;
  Writer w(file);
  w.addArray("v", true);
  w.addNumber(nullptr, x);
  const std::string text = replayText(file.root());
  const std::string head = "{\n  v: [ ";
  const size_t end = text.find(" ],");
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
  return text.substr(head.size(), end - head.size());
}

TEST(KvJsonWriter, WritesTheExpandedAndCompactLayout) {
  JFile file;
  Writer w(file);
  w.addString("type", KvString(u"plane"));
  w.addArray("origin", true);
  w.addNumber(nullptr, 0.0);
  w.addNumber(nullptr, 0.0);
  w.addNumber(nullptr, 1.5);
  w.exitNode();
  w.addObject("inner");
  w.addBool("flag", true);
  w.exitNode();
  const std::string expected =
      "{\n  type: \"plane\",\n  origin: [ 0, 0, 1.5 ],\n  inner: {\n    flag: true,\n  },\n}\n";
  EXPECT_EQ(replayText(file.root()), expected);
  // A second write of the same tree gives the same bytes.
  StringSink sink;
  KvJsonWriter writer;
  writer.write(file.root(), sink);
  writer.write(file.root(), sink);
  EXPECT_EQ(sink.text, expected + expected);
}

TEST(KvJsonWriter, WritesEveryKindOfValueAndEmptyNodes) {
  struct Case {
    const char* what;
    void (*build)(Writer&);
    const char* text;
  };
  const Case cases[] = {
      {"none", [](Writer& w) { w.newPropertyAt(w.entry(), "x"); }, "{\n  x: undefined,\n}\n"},
      {"false", [](Writer& w) { w.addBool("x", false); }, "{\n  x: false,\n}\n"},
      {"compact empty", [](Writer& w) { w.addObject("x", true), w.exitNode(); },
       "{\n  x: { },\n}\n"},
      {"expanded empty", [](Writer& w) { w.addArray("x"), w.exitNode(); }, "{\n  x: [\n  ],\n}\n"},
      {"expanded elements",
       [](Writer& w) {
         w.addArray("x"), w.addInt(nullptr, 1), w.addInt(nullptr, -2), w.exitNode();
       },
       "{\n  x: [\n    1,\n    -2,\n  ],\n}\n"},
      {"compact inside compact",
       [](Writer& w) {
         w.addObject("x", true);
         w.addArray("y");  // expanded by its own byte, compact through its parent
         w.addInt(nullptr, 1);
         w.exitNode();
         w.addBool("z", true);
         w.exitNode();
       },
       "{\n  x: { y: [ 1 ], z: true },\n}\n"},
      {"foreign type", [](Writer& w) { w.newPropertyAt(w.entry(), "x")->value().setRawType(12); },
       "{\n  x: ,\n}\n"},
  };
  for (const Case& c : cases) {
    JFile file;
    Writer w(file);
    c.build(w);
    EXPECT_EQ(replayText(file.root()), c.text) << c.what;
  }
}

TEST(KvJsonWriter, NumbersUseIntegersOrSeventeenDigitsWithThreeDigitExponents) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0.5, "0.5"},
                        {0.1, "0.10000000000000001"},
                        {1e-10, "1e-010"},
                        {1e20, "1e+020"},
                        {-0.0, "0"},
                        {3.0, "3"},
                        {-7.0, "-7"},
                        {2147483646.0, "2147483646"},
                        {2147483647.0, "2147483647"},
                        {-2147483647.0, "-2147483647"},
                        {-2147483648.0, "-2147483648"},
                        {1e-5, "1.0000000000000001e-005"},
                        {123456789012.5, "123456789012.5"},
                        {-1.5e300, "-1.5000000000000001e+300"}};
  for (const Case& c : cases)
    EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

TEST(KvJsonWriter, NumbersReadBackExactly) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 300; ++i) {
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = numberText(x);
    // Seventeen significant digits identify every double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), x == 0.0 ? 0.0 : x) << text;
  }
}

TEST(KvJsonWriter, LinkTargetsAreNumberedByTheFirstLinkMet) {
  JFile file;
  Writer w(file);
  JNode* late = nullptr;
  JNode* early = nullptr;
  early = w.addObject("early", true);
  w.addInt("k", 1);
  w.exitNode();
  late = w.addObject("late", true);
  w.exitNode();
  JNode* stray = file.newObjectNode();  // in the document, not in the tree
  w.newPropertyAt(w.entry(), "a")->value().setLink(late);
  w.newPropertyAt(w.entry(), "b")->value().setLink(early);
  w.newPropertyAt(w.entry(), "c")->value().setLink(late);
  w.newPropertyAt(w.entry(), "d")->value().setLink(nullptr);
  w.newPropertyAt(w.entry(), "e")->value().setLink(stray);
  const std::string expected =
      "{\n"
      "  early: { id: \"#00000002\", k: 1 },\n"
      "  late: { id: \"#00000001\", },\n"
      "  a: \"#00000001\",\n"
      "  b: \"#00000002\",\n"
      "  c: \"#00000001\",\n"
      "  d: \"#00000000\",\n"
      "  e: \"#00000003\",\n"
      "}\n";
  EXPECT_EQ(replayText(file.root()), expected);

  JFile plain;
  Writer p(plain);
  p.addObject("x");
  p.addInt("y", 2);
  EXPECT_EQ(replayText(plain.root()).find("id:"), std::string::npos);
}

// A quote, backslash or control inside a string is escaped, so the string ends at its own
// closing quote and reads back as it was.
TEST(KvJsonWriter, StringsAreUtf8WithQuotesBackslashesAndControlsEscaped) {
  struct Case {
    std::u16string text;
    std::string written;
  };
  const Case cases[] = {{u"plain", "plain"},
                        {u"say \"hi\"", "say \\\"hi\\\""},
                        {u"a\\b", "a\\\\b"},
                        {u"line\nfeed\ttab\rcr", "line\\nfeed\\ttab\\rcr"},
                        {u"a/b", "a\\/b"},
                        {std::u16string(u"x") + char16_t(1) + u"\b\f", "x\\u0001\\b\\f"},
                        {u"\u00e9\u20ac\U0001F600", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
                        {u"", ""}};
  for (const Case& c : cases) {
    JFile file;
    Writer w(file);
    w.addString("s", KvString(std::u16string_view(c.text)));
    EXPECT_EQ(replayText(file.root()), "{\n  s: \"" + c.written + "\",\n}\n") << c.written;
  }
  EXPECT_EQ(kvJsonEscapeString("\"\\/\x1f"), "\\\"\\\\\\/\\u001F");
}

// A stream that adds a link to a node of its own to the root while the root is being written,
// as a tree changed between the identity pass and the writing pass would.
class ChangingSinkBase : public StringSinkBase {
 public:
  void writeBytes(const void* buffer, uint32_t count) override {
    StringSinkBase::writeBytes(buffer, count);
    if (file && !changed) {
      changed = true;
      Writer w(*file);
      w.newPropertyAt(w.entry(), "late")->value().setLink(file->newObjectNode());
    }
  }
  JFile* file = nullptr;
  bool changed = false;
};
using ChangingSink = KvStaticRxObject<ChangingSinkBase>;

TEST(KvJsonWriter, ALinkTheIdentityPassDidNotSeeFails) {
  JFile file;
  Writer w(file);
  w.addInt("k", 1);
  ChangingSink sink;
  sink.file = &file;
  KvJsonWriter writer;
  try {
    writer.write(file.root(), sink);
    ADD_FAILURE() << "wrote a link without identity: " << sink.text;
  } catch (const KvError& e) {
    // The message rides on an error of its own whose earlier error holds the code.
    ASSERT_EQ(e.resultCode(), eExtendedError);
    ASSERT_TRUE(e.context()->previous());
    EXPECT_EQ(e.context()->previous()->resultCode(), eInvalidInput);
    EXPECT_EQ(int(eInvalidInput), 5);
    EXPECT_NE(std::string(e.description().toAnsi())
                  .find("Trying to write weak link which was missed during preprocessing"),
              std::string::npos);
  }
  EXPECT_TRUE(sink.changed);
}

TEST(KvJsonWriter, IndentationStopsAtTwoHundredFiftySixSpaces) {
  JFile file;
  Writer w(file);
  const int levels = 140;
  for (int i = 0; i < levels; ++i)
    w.addArray("n");
  w.addInt("leaf", 1);
  const std::string text = replayText(file.root());
  size_t widest = 0, lines = 0, start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    const size_t spaces = line.find_first_not_of(' ');
    widest = std::max(widest, spaces == std::string::npos ? line.size() : spaces);
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(widest, 256u);
  // Each level opens and closes a line; the leaf adds one; the root two.
  EXPECT_EQ(lines, size_t(2 * levels + 3));
  EXPECT_NE(text.find(std::string(256, ' ') + "leaf: 1,\n"), std::string::npos);
}

}  // namespace kvjsonwritertest
