#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvLyFilterExpression.h"

namespace kvlyfilterexpressiontest {

namespace {

std::string narrow(const KvString& text) {
  std::string out;
  for (KvChar c : text.view()) out += char(c);
  return out;
}

KvString wide(const std::string& text) {
  std::u16string out(text.begin(), text.end());
  return KvString(std::u16string_view(out));
}

// The groups as "[NAME=a,COLOR=1][...]".
std::string describe(const KvLyAndGroups& groups) {
  std::string out;
  for (const auto& group : groups) {
    out += "[";
    bool first = true;
    for (const auto& relation : group->relations()) {
      if (!first) out += ",";
      first = false;
      out += narrow(relation->propertyName()) + "=" + narrow(relation->value());
    }
    out += "]";
  }
  return out;
}

TEST(KvLyFilterExpression, ParsesIntoDisjunctiveForm) {
  const struct {
    const char* text;
    const char* groups;
  } cases[] = {
      {R"(NAME=="a" OR NAME=="b" AND COLOR=="1")", "[NAME=a][NAME=b,COLOR=1]"},
      {R"((NAME=="a" OR NAME=="b") AND COLOR=="1")", "[NAME=a,COLOR=1][NAME=b,COLOR=1]"},
      {R"(NAME=="a" AND (NAME=="b" OR COLOR=="1"))", "[NAME=a,NAME=b][NAME=a,COLOR=1]"},
      // Neither keyword needs a blank after it.
      {R"(NAME=="a" ORCOLOR=="5")", "[NAME=a][COLOR=5]"},
      {R"(NAME=="a"and COLOR=="5")", "[NAME=a,COLOR=5]"},
      {R"(  USED == "TRUE"  )", "[USED=TRUE]"},
      // Quotes keep their parentheses and commas.
      {R"((NAME=="x)(" OR NAME=="a,b"))", "[NAME=x)(][NAME=a,b]"},
      {R"(name=="a")", "[name=a]"},
      {R"("pattern")", "[=pattern]"},
      // Without "==" the value starts at the second character.
      {R"(NAME"a")", R"([=AME"a])"},
  };
  for (const auto& c : cases) {
    KvLyAndGroups groups;
    ASSERT_EQ(kvlyParseFilterExpression(wide(c.text), groups), eOk) << c.text;
    EXPECT_EQ(describe(groups), c.groups) << c.text;
  }
}

TEST(KvLyFilterExpression, RefusesMalformedTextAndKeepsTheCallersGroups) {
  for (const char* text : {"", "NAME==a", R"(NAME=="a)", R"((NAME=="a")", R"(NAME=="a" XOR NAME=="b")",
                           R"(NAME=="a" AND)", R"(NAME=="a" OR)", R"(() )"}) {
    KvLyAndGroups groups;
    ASSERT_EQ(kvlyParseFilterExpression(wide(R"(OFF=="True")"), groups), eOk);
    EXPECT_EQ(kvlyParseFilterExpression(wide(text), groups), eInvalidInput) << text;
    EXPECT_EQ(describe(groups), "[OFF=True]") << text;
  }
}

std::string factors(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += " AND ";
    text += R"((NAME=="a" OR NAME=="b"))";
  }
  return text;
}

TEST(KvLyFilterExpression, CapsExpansionAndNesting) {
  KvLyAndGroups groups;
  EXPECT_EQ(kvlyParseFilterExpression(wide(factors(12)), groups), eOk);
  EXPECT_EQ(groups.size(), kvlyMaxAndGroups);
  groups.clear();
  EXPECT_EQ(kvlyParseFilterExpression(wide(factors(13)), groups), eInvalidInput);
  EXPECT_TRUE(groups.empty());

  const auto nested = [](int depth) {
    return std::string(size_t(depth), '(') + R"(NAME=="a")" + std::string(size_t(depth), ')');
  };
  EXPECT_EQ(kvlyParseFilterExpression(wide(nested(kvlyMaxNesting)), groups), eOk);
  groups.clear();
  EXPECT_EQ(kvlyParseFilterExpression(wide(nested(kvlyMaxNesting + 1)), groups), eInvalidInput);
  EXPECT_EQ(kvlyParseFilterExpression(wide(nested(100000)), groups), eInvalidInput);
  EXPECT_TRUE(groups.empty());
}

TEST(KvLyFilterExpression, FindsTheClosingParenthesisOutsideQuotes) {
  EXPECT_EQ(kvlyFindClosingParenthesis(wide(R"x((a(b")"c)d))x")), 10);
  EXPECT_EQ(kvlyFindClosingParenthesis(wide("((a)")), -1);
}

TEST(KvLyFilterExpression, ATermLeavesTheRestTrimmed) {
  KvString text = wide(R"(  NAME=="a"   AND (COLOR=="1" OR COLOR=="2")  )");
  KvLyAndGroups groups;
  ASSERT_EQ(kvlyParseFilterTerm(text, groups), eOk);
  EXPECT_EQ(narrow(text), R"(AND (COLOR=="1" OR COLOR=="2"))");
  text.removeRange(0, 3);
  ASSERT_EQ(kvlyParseFilterTerm(text, groups), eOk);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(describe(groups), "[NAME=a][COLOR=1][COLOR=2]");
  KvString unclosed = wide(R"((NAME=="a")");
  EXPECT_EQ(kvlyParseFilterTerm(unclosed, groups), eInvalidInput);
  KvString unquoted = wide("NAME==a");
  EXPECT_EQ(kvlyParseFilterTerm(unquoted, groups), eInvalidInput);
  EXPECT_EQ(groups.size(), 3u);
}

// Every row of the lineweight texts: each listed text matches, a value outside the list gives
// only the empty text.
TEST(KvLyFilterExpression, EachLineweightGivesItsTexts) {
  const struct {
    int32_t lineweight;
    std::vector<const char*> texts;
  } rows[] = {
      {0, {"0", "0.0", "0.00"}}, {5, {"0.05"}},  {9, {"0.09"}},  {13, {"0.13"}},
      {15, {"0.15"}},            {18, {"0.18"}}, {25, {"0.25"}}, {35, {"0.35"}},
      {53, {"0.53"}},            {106, {"1.06"}}, {158, {"1.58"}}, {211, {"2.11"}},
      {20, {"0.2", "0.20"}},     {30, {"0.3", "0.30"}}, {40, {"0.4", "0.40"}},
      {50, {"0.5", "0.50"}},     {60, {"0.6", "0.60"}}, {70, {"0.7", "0.70"}},
      {80, {"0.8", "0.80"}},     {90, {"0.9", "0.90"}}, {100, {"1.0", "1", "1.00"}},
      {120, {"1.2", "1.20"}},    {140, {"1.4", "1.40"}}, {200, {"2", "2.0", "2.00"}},
      {-1, {"ByLayer"}},         {-2, {"ByBlock"}}, {-3, {"Default"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lineweight);
    for (const char* text : row.texts)
      EXPECT_TRUE(KvLyRelExprImpl(KvString(u"LINEWEIGHT"), wide(text)).matchesLineweight(row.lineweight))
          << text;
    // Each value has its own texts: the next row's first text does not match.
    const auto* next = &row + 1 < std::end(rows) ? &row + 1 : &rows[0];
    EXPECT_FALSE(KvLyRelExprImpl(KvString(u"LINEWEIGHT"), wide(next->texts[0]))
                     .matchesLineweight(row.lineweight));
  }
  EXPECT_TRUE(KvLyRelExprImpl(KvString(u"LINEWEIGHT"), KvString()).matchesLineweight(7));
  EXPECT_FALSE(KvLyRelExprImpl(KvString(u"LINEWEIGHT"), wide("*?*")).matchesLineweight(7));
}

TEST(KvLyFilterExpression, MatchesLineweightTexts) {
  const struct {
    int32_t lineweight;
    const char* pattern;
    bool matches;
  } cases[] = {
      {25, "0.25", true},   {25, "*.25", true},     {25, "0.250", false}, {100, "1", true},
      {100, "1.0", true},   {100, "1.00", true},    {100, "1.000", false}, {20, "0.2", true},
      {20, "0.20", true},   {0, "0.00", true},      {-1, "bylayer", true}, {-3, "Default", true},
      {211, "2.11", true},  {211, "2.1", false},    {53, "0.5", false},
  };
  for (const auto& c : cases) {
    const KvLyRelExprImpl relation(KvString(u"LINEWEIGHT"), wide(c.pattern));
    EXPECT_EQ(relation.matchesLineweight(c.lineweight), c.matches)
        << c.lineweight << " against " << c.pattern;
  }
}

TEST(KvLyFilterExpression, WritesTransparencyAndColourTexts) {
  const auto byAlpha = [](uint32_t alpha) { return (uint32_t(KvCmTransparency::kByAlpha) << 24) | alpha; };
  const struct {
    uint32_t packed;
    const char* text;
  } transparencies[] = {{byAlpha(255), "0"}, {byAlpha(0), "100"}, {byAlpha(127), "50"},
                        {byAlpha(204), "19"}, {0, "0"}};
  for (const auto& t : transparencies)
    EXPECT_EQ(narrow(kvlyTransparencyText(t.packed)), t.text) << t.packed;

  KvCmColor color;
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "BYLAYER");
  color.setIndexColor(1);
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "1");
  color.assignRgb(10, 200, 30);
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "10,200,30");
  color.setPackedColor(0xC1000000u);
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "BYBLOCK");
  color.setPackedColor(0xC8000000u);
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "None");
  // The index methods give the colour's index (a foreground colour is stored as index 7); no
  // colour holds a method outside the list, which every setter refuses.
  for (const uint32_t method : {0xC3u, 0xC4u, 0xC5u, 0xC7u}) {
    color.setPackedColor((method << 24) | 42u);
    EXPECT_EQ(narrow(kvlyFilterColorText(color)), std::to_string(color.indexValue())) << method;
    EXPECT_NE(color.indexValue(), 0) << method;
  }
  color.setPackedColor(0xC3000000u | 42u);
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "42");
  // A named colour answers by its name.
  color.assignRgb(1, 2, 3);
  color.assignNames(KvString(u"Sky"), KvString(u"Book"));
  EXPECT_EQ(narrow(kvlyFilterColorText(color)), "Sky");
}

TEST(KvLyFilterExpression, TranslatesLegacyRecords) {
  const KvString name(u"NAME==");
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(wide("Wall,,Door"), name)),
            R"((NAME=="Wall" OR NAME=="Door"))");
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(wide("Wall"), name)), R"(NAME=="Wall")");
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(wide(R"("A*")"), name)), R"(NAME=="A*")");
  // An item in apostrophes stays as it is; an item that ends in a quote gets none more.
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(wide("'A'"), name)), "NAME=='A'");
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(wide(R"(B")"), name)), R"(NAME=="B")");
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(wide("*"), name)), "");
  EXPECT_EQ(narrow(kvlyLegacyPatternToExpression(KvString(), name)), "");

  EXPECT_EQ(narrow(kvlyLegacyFlagsToExpression(0x5)), R"(OFF=="False" AND FROZEN=="True")");
  EXPECT_EQ(narrow(kvlyLegacyFlagsToExpression(0xC03)),
            R"(OFF=="True" AND PLOTTABLE=="False")");
  EXPECT_EQ(narrow(kvlyLegacyFlagsToExpression(0x2)), "");
  const struct {
    int32_t flags;
    const char* text;
  } pairs[] = {
      {0x1, R"(OFF=="False")"},           {0x3, R"(OFF=="True")"},
      {0x4, R"(FROZEN=="True")"},         {0xC, R"(FROZEN=="False")"},
      {0x10, R"(VPFROZEN=="True")"},      {0x30, R"(VPFROZEN=="False")"},
      {0x40, R"(NEWVPFROZEN=="True")"},   {0xC0, R"(NEWVPFROZEN=="False")"},
      {0x100, R"(LOCKED=="True")"},       {0x300, R"(LOCKED=="False")"},
      {0x400, R"(PLOTTABLE=="True")"},    {0xC00, R"(PLOTTABLE=="False")"},
      {0x555, R"(OFF=="False" AND FROZEN=="True" AND VPFROZEN=="True" AND )"
              R"(NEWVPFROZEN=="True" AND LOCKED=="True" AND PLOTTABLE=="True")"},
  };
  for (const auto& pair : pairs)
    EXPECT_EQ(narrow(kvlyLegacyFlagsToExpression(pair.flags)), pair.text) << pair.flags;

  // A legacy expression parses into what the flags say.
  KvLyAndGroups groups;
  ASSERT_EQ(kvlyParseFilterExpression(kvlyLegacyFlagsToExpression(0x5), groups), eOk);
  EXPECT_EQ(describe(groups), "[OFF=False,FROZEN=True]");
}

}  // namespace

}  // namespace kvlyfilterexpressiontest
