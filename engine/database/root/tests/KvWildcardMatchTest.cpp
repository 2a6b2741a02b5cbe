#include "KvWildcardMatch.h"

#include <gtest/gtest.h>

#include "KvString.h"

namespace kvwildcardmatchtest {

TEST(KvWildcardMatch, PatternLanguage) {
  const struct {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
  } cases[] = {
      {u"A*", u"abc", true},     {u"A*", u"a", true},       {u"*c", u"abc", true},
      {u"*c", u"abd", false},    {u"#@", u"1a", true},      {u"#@", u"a1", false},
      {u"?", u"", false},        {u"~A*", u"bcd", true},    {u"~A*", u"ab", false},
      {u"a,b", u"b", true},      {u"a`,b", u"a,b", true},   {u"a`,b", u"b", false},
      {u"[a-c]x", u"Bx", true},  {u"[a-c]x", u"dx", false}, {u"[~a-c]x", u"dx", true},
      {u"a**b", u"axyb", true},  {u"a**b", u"ab", true},    {u"a**b", u"ax", false},
      {u"ACAD", u"acad", true},  {u"ACAD", u"ACADX", false}, {u".x", u"-x", true},
      {u".x", u"ax", false},     {u"`*", u"*", true},       {u"`*", u"a", false},
      {u"a b", u"a   b", true},  {u"a  b", u"a b", false},  {u"[-a]", u"-", true},
      // An escaped star before a run keeps one literal star and one wildcard.
      {u"a`***", u"a*xyz", true}, {u"a`***", u"a*", true},   {u"a`***", u"axyz", false},
      {u"[]a]x", u"]x", true},   {u"[]a]x", u"bx", false},  {u"[a-]", u"-", true},
      {u"[~-a]", u"-", false},   {u"a,~b", u"c", true},     {u"~a,~b", u"a", true},
      {u"*", u"", true},         {u"a*b*c", u"aXbYc", true}, {u"a*b*c", u"aXbY", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbMatchWildcard(KvString(c.text), KvString(c.pattern)), c.matches)
        << std::u16string(c.pattern).size() << " " << std::u16string(c.text).size();
}

TEST(KvWildcardMatch, FindsTheFirstSpecialCharacter) {
  EXPECT_EQ(kvdbFindWildcardChar(KvString(u"ACAD")), -1);
  EXPECT_EQ(kvdbFindWildcardChar(KvString(u"AC*D?")), 2);
  EXPECT_EQ(kvdbFindWildcardChar(KvString(u"a b")), 1);
  EXPECT_EQ(kvdbFindWildcardChar(KvString(u"a,b")), -1);
}

}  // namespace kvwildcardmatchtest
