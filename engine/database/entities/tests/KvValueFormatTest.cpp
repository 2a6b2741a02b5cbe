// Values turned into text by their format codes, and the checked printf-style formats and date
// pictures under them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbScale.h"
#include "KvTimeStamp.h"
#include "KvValue.h"
#include "KvValueFormat.h"
#include "KvValueImpl.h"

namespace kvvalueformattest {

namespace {

std::string narrow(const KvString& s) {
  std::string out;
  for (char16_t c : s.view())
    out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

KvValue longValue(int32_t v) {
  KvValue value;
  value.assignLong(v);
  return value;
}
KvValue realValue(double v) {
  KvValue value;
  value.assignDouble(v);
  return value;
}
KvValue textValue(const char16_t* v) {
  KvValue value;
  value.assignString(KvString(v));
  return value;
}
KvValue pointValue(bool flat) {
  KvValue value;
  value.impl()->dataType = flat ? KvValue::dtPoint2d : KvValue::dtPoint3d;
  value.impl()->flags = 0;
  if (flat)
    value.impl()->putPoint2d(KvGePoint2d(1, 2));
  else
    value.impl()->putPoint3d(KvGePoint3d(1, 2, 3));
  return value;
}

struct FormatCase {
  const char* what;
  KvValue value;
  const char16_t* format;
  uint32_t options;
  const char* text;
};

class KvValueFormatTest : public KvDbEntitiesTest {};

TEST_F(KvValueFormatTest, FormatTableGivesTheTextOfEachRow) {
  const FormatCase cases[] = {
      {"bytes in KB", longValue(512), u"%.1f KB%by2", 0, "0.5 KB"},
      {"bytes as is", longValue(512), u"%d B%by1", 0, "512 B"},
      {"bytes in MB", longValue(2097152), u"%.1f MB%by3", 0, "2.0 MB"},
      {"bytes, bad kind", longValue(5), u"%d%by7", 0, ""},
      {"bytes, unsafe format", longValue(2048), u"%s KB%by2", 0, "2.00"},
      {"boolean yes/no", longValue(0), u"%bl2", 0, "No"},
      {"boolean upper", longValue(0), u"%tc1%bl1", 0, "FALSE"},
      {"boolean on", longValue(3), u"%bl3", 0, "On"},
      {"boolean enabled", longValue(1), u"%bl4", 0, "Enabled"},
      {"boolean other", longValue(1), u"%bl9", 0, "1"},
      {"lineweight mm", longValue(25), u"%.2f mm%lw1", 0, "0.25 mm"},
      {"lineweight in", longValue(25), u"%.3f in%lw2", 0, "0.010 in"},
      {"lineweight by layer", longValue(-1), u"%lw1", 0, "ByLayer"},
      {"lineweight by block", longValue(-2), u"%lw1", 0, "ByBlock"},
      {"lineweight default", longValue(-3), u"%lw1", 0, "Default"},
      {"lineweight bare", longValue(25), u"%lw1", 0, "0.25"},
      {"padded", longValue(42), u"Value: %05d", 0, "Value: 00042"},
      {"two conversions", longValue(42), u"%d and %d", 0, "42"},
      {"string conversion", longValue(42), u"%s", 0, "42"},
      {"two strings", longValue(42), u"%s%s", 0, "42"},
      {"count conversion", longValue(42), u"%n", 0, "42"},
      {"huge width", longValue(42), u"%99999d", 0, "42"},
      {"percent kept", longValue(42), u"%d%%", 0, "42%"},
      {"hex upper", longValue(255), u"%X", 0, "FF"},
      {"hex lower", longValue(255), u"n=%x", 0, "ff"},
      {"decimal separator code", longValue(7), u"%ds44", 0, "7"},
      {"integer distance", longValue(3), u"%lu2%pr2", 0, "3.00"},
      {"real zero expression", realValue(0.0), u"%lu2", 0x2, "0.000000000000000"},
      {"real negative expression", realValue(-1.5), u"%lu2", 0x2, "-1.500000000000000"},
      {"real empty format", realValue(1.5), u"", 0, "1.500000"},
      {"real printf", realValue(2.0), u"%.3f m", 0, "2.000 m"},
      {"real count conversion", realValue(1.5), u"%n", 0, "1.5"},
      {"real two strings", realValue(1.5), u"%s%s", 0, "1.5"},
      {"real huge width", realValue(1.5), u"%99999f", 0, "1.5"},
      {"real integer conversion", realValue(1.5), u"%d", 0, "1.5"},
      {"real general", realValue(0.25), u"%q", 0, "0.25"},
      {"distance precision", realValue(1.25), u"%lu2%pr3", 0, "1.250"},
      {"prefix and suffix", realValue(1.25), u"%lu2%pr3%ps[(,)]", 0, "(1.250)"},
      {"escaped comma prefix", realValue(1.5), u"%lu2%pr1%ps[a\\,b,]", 0, "a,b1.5"},
      {"text around units", realValue(1.5), u"L=%lu2%pr1 m", 0, "L=1.5 m"},
      {"text prefix code", realValue(1.5), u"%tf[Len: ]%lu2%pr1", 0, "Len: 1.5"},
      {"thousands", realValue(1234.5), u"%lu2%pr1%th44", 0, "1,234.5"},
      {"decimal comma", realValue(1.5), u"%lu2%pr2%ds[,]", 0, "1,50"},
      {"decimal comma code", realValue(1.5), u"%lu2%pr2%ds44", 0, "1,50"},
      {"conversion x12", realValue(1.5), u"%lu2%pr1%ct2", 0, "18.0"},
      {"conversion factor", realValue(1.5), u"%lu2%pr1%ct8[2]", 0, "3.0"},
      {"units out of range", realValue(1.5), u"%lu9", 0, ""},
      {"angle degrees", realValue(std::numbers::pi / 2), u"%au0%pr0", 0, "90"},
      {"angle out of range", realValue(1.0), u"%au6", 0, ""},
      {"file name", textValue(u"C:\\dwg\\plan.dwg"), u"%fn2", 0, "plan"},
      {"file name with extension", textValue(u"C:\\dwg\\plan.dwg"), u"%fn6", 0, "plan.dwg"},
      {"whole path", textValue(u"C:\\dwg\\plan.dwg"), u"%fn7", 0, "C:\\dwg\\plan.dwg"},
      {"folder", textValue(u"C:\\dwg\\plan.dwg"), u"%fn0", 0, "C:\\dwg"},
      {"title case", textValue(u"big door"), u"%tc4", 0, "Big Door"},
      {"upper case", textValue(u"big door"), u"%tc1", 0, "BIG DOOR"},
      {"first upper", textValue(u"big door"), u"%tc3", 0, "Big door"},
      {"text ignores printf", textValue(u"a"), u"%n%s", 0, "a"},
      {"point two coordinates", pointValue(false), u"%lu2%pr1%pt3", 0, "1.0, 2.0"},
      {"flat point all", pointValue(true), u"%lu2%pr1%pt7", 0, "1.0, 2.0"},
      {"point list separator", pointValue(false), u"%lu2%pr0%ls[;]", 0, "1; 2; 3"},
      {"point expression", pointValue(false), u"", 0x2,
       "[1.000000000000000, 2.000000000000000, 3.000000000000000]"},
      {"point without codes", pointValue(false), u"plain", 0, ""},
      {"object id", KvValue(KvDbObjectId()), u"", 0, "0"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(narrow(c.value.format(KvString(c.format), c.options, nullptr)), c.text);
  }
}

TEST_F(KvValueFormatTest, DrawingSettingsAndScalesServeAsDefaults) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  impl->header_.vars.LUPREC = 2;
  impl->header_.vars.LUNITS = 4;
  EXPECT_EQ(realValue(1.5).format(KvString(u"%lu2"), 0, database.get()), KvString(u"1.50"));
  EXPECT_EQ(realValue(1.5).format(KvString(u"%lu2"), KvValue::foFullPrecision, database.get()),
            KvString(u"1.500000000000000"));  // 16 significant digits
  // Units 6 are the drawing's LUNITS (architectural here).
  EXPECT_EQ(realValue(18.0).format(KvString(u"%lu6%pr0"), 0, database.get()),
            realValue(18.0).format(KvString(u"%lu4%pr0"), 0, nullptr));
  // "%th1" asks for the host's grouping character, never the process locale's.
  EXPECT_EQ(realValue(1234.5).format(KvString(u"%lu2%pr1%th1"), 0, nullptr),
            KvString(u"1,234.5"));
  host.setUserThousandsSeparator(KvString(u"'"));
  EXPECT_EQ(realValue(1234.5).format(KvString(u"%lu2%pr1%th1"), 0, database.get()),
            KvString(u"1'234.5"));

  // The scale list hangs in the root dictionary, which the test drawings lack.
  impl->header_.ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
  const KvSmartPtr<KvDbScale> half = KvDbScale::createInstance();
  half->putScaleName(KvString(u"1:2"));
  half->putPaperUnits(1.0);
  half->putDrawingUnits(2.0);
  {
    const KvSmartPtr<KvDbDictionary> list = KvDbDictionary::cast(
        database->scaleListDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    list->store(KvString(u"A0"), half.get());
  }
  EXPECT_EQ(realValue(0.5).format(KvString(u"%sn"), 0, database.get()), KvString(u"1:2"));
  EXPECT_EQ(realValue(0.123).format(KvString(u"%sn"), 0, database.get()),
            KvString(u"0.123000"));
  EXPECT_EQ(realValue(0.5).format(KvString(u"%sn"), 0, nullptr), KvString(u"0.500000"));
}

TEST_F(KvValueFormatTest, NoValueAndUnknownTypesFormatAsEmptyText) {
  KvValue none = longValue(5);
  none.impl()->flags |= KvValue::kNoValue;
  KvString out(u"old");
  EXPECT_TRUE(none.impl()->format(KvString(u"%d"), out, 0, nullptr));
  EXPECT_TRUE(out.isEmpty());
  KvValue odd = longValue(5);
  odd.impl()->dataType = 3;
  EXPECT_FALSE(odd.impl()->format(KvString(u"%d"), out, 0, nullptr));
  // A failing point format leaves the rest of the format in the value string.
  KvValue point = pointValue(false);
  point.impl()->formatString = KvString(u"plain");
  EXPECT_EQ(point.valueString(nullptr), KvString(u"plain"));
  EXPECT_TRUE(point.formattedText(0, nullptr).isEmpty());
}

TEST_F(KvValueFormatTest, ValueStringIsFixedOrFormattedAnew) {
  KvValue v = realValue(2.5);
  v.impl()->formatString = KvString(u"%.1f");
  v.impl()->valueString = KvString(u"stale");
  EXPECT_EQ(v.valueString(nullptr), KvString(u"2.5"));
  EXPECT_EQ(v.impl()->valueString, KvString(u"2.5"));
  v.impl()->flags |= KvValue::kFixedValueString;
  v.impl()->valueString = KvString(u"kept");
  EXPECT_EQ(v.valueString(nullptr), KvString(u"kept"));
  // Expression form of a real without format: the round-trip distance text.
  KvValue e = realValue(-1.5);
  EXPECT_EQ(e.formattedText(KvValue::foExpression, nullptr), KvString(u"-1.500000000000000"));
}

TEST_F(KvValueFormatTest, PrintfFormatsAreCheckedBeforeUse) {
  struct Case {
    const char16_t* format;
    KvValueConversion kind;
    bool safe;
  };
  const Case cases[] = {
      {u"%d", KvValueConversion::integer, true},
      {u"%-+ #08.3x", KvValueConversion::integer, true},
      {u"%lld", KvValueConversion::integer, true},
      {u"%%%i%%", KvValueConversion::integer, true},
      {u"%99d", KvValueConversion::integer, true},
      {u"%100d", KvValueConversion::integer, false},
      {u"%.100d", KvValueConversion::integer, false},
      {u"%f", KvValueConversion::integer, false},
      {u"%s", KvValueConversion::integer, false},
      {u"%n", KvValueConversion::integer, false},
      {u"%d%d", KvValueConversion::integer, false},
      {u"%*d", KvValueConversion::integer, false},
      {u"text", KvValueConversion::integer, false},
      {u"%5.2f", KvValueConversion::real, true},
      {u"%LG", KvValueConversion::real, true},
      {u"%99999f", KvValueConversion::real, false},
      {u"%ls", KvValueConversion::real, false},
      {u"%d", KvValueConversion::real, false},
      {u"%f%f", KvValueConversion::real, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(KvString(c.format)));
    EXPECT_EQ(kvValueIsSafePrintf(c.format, c.kind), c.safe);
  }
}

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

// The checked formats write what the C library's printf writes in the "C" locale.
TEST_F(KvValueFormatTest, CheckedFormatsWriteWhatPrintfWrites) {
  const char* realFormats[] = {"%f",    "%.0f",  "%#.0f", "%10.3f", "%-10.3f|", "%+e",
                               "%E",    "%.3g",  "%g",    "%#g",    "%G",       "%010.2f",
                               "% f",   "x%%y %g", "%.10g", "%e",   "%#.3e",    "%-+12.4G|"};
  const double reals[] = {0.0,    -0.0, 1.5,     -2.25,     123456789.0, 1e-5,
                          1e20,   0.0001234, 999999.5, 100000.0, 1e-300, 5e-324,
                          std::numeric_limits<double>::infinity()};
  for (const char* f : realFormats) {
    const std::u16string wide(f, f + std::strlen(f));
    for (const double v : reals) {
      char expected[512];
      std::snprintf(expected, sizeof expected, f, v);
      // Where rounding raises the exponent, glibc's "%#g" drops the zeros the C rule keeps.
      if (std::string(f) == "%#g" && v == 999999.5) std::strcpy(expected, "1.00000e+06");
      EXPECT_EQ(narrow(kvValuePrintfReal(wide, v)), expected) << f << " " << v;
    }
  }
  const char* intFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d",
                              "%x", "%#X", "%08x", "%.0d", "%i", "%-#8x|"};
  const int32_t ints[] = {0, 42, -42, INT32_MIN, INT32_MAX};
  for (const char* f : intFormats) {
    const std::u16string wide(f, f + std::strlen(f));
    for (const int32_t v : ints) {
      char expected[64];
      std::snprintf(expected, sizeof expected, f, v);
      EXPECT_EQ(narrow(kvValuePrintfInteger(wide, v)), expected) << f << " " << v;
    }
  }
}

TEST_F(KvValueFormatTest, RoundTripDecimalText) {
  EXPECT_EQ(kvValueRoundTripDecimal(0.0), KvString(u"0.000000000000000"));
  EXPECT_EQ(kvValueRoundTripDecimal(1.5), KvString(u"1.500000000000000"));
  EXPECT_EQ(kvValueRoundTripDecimal(-1.5), KvString(u"-1.500000000000000"));
  EXPECT_EQ(kvValueRoundTripDecimal(0.05), KvString(u"0.0500000000000000"));
  EXPECT_EQ(kvValueRoundTripDecimal(1234567.0), KvString(u"1.234567000000000E+006"));
}

TEST_F(KvValueFormatTest, DatePicturesOfBothKinds) {
  KvTimeStamp stamp;
  stamp.setDate(12, 24, 2026);  // a Thursday
  stamp.setTime(13, 5, 9, 0);
  struct Case {
    const char16_t* picture;
    const char* text;
  };
  const Case cases[] = {
      {u"M/d/yyyy h:mm tt", "12/24/2026 1:05 PM"},
      {u"dddd, MMMM dd, yyyy", "Thursday, December 24, 2026"},
      {u"ddd MMM d yy", "Thu Dec 24 26"},
      {u"HH:mm:ss", "13:05:09"},
      {u"h t", "1 P"},
      {u"'Day' d", "Day 24"},
      {u"h 'o''clock'", "1 o'clock"},
      {u"yyyy-MM-dd HH:mm", "2026-12-24 13:05"},
      {u"%d.%m.%Y", "2026"},
      {u"%#c", "Thursday, December 24, 2026 13:05:09"},
      {u"%#d", "24"},
      {u"%H:%M", "05"},
      {u"%n", "Thursday, December 24, 2026 13:05:09"},
      {u"%s%s", "Thursday, December 24, 2026 13:05:09"},
      {u"%", "Thursday, December 24, 2026 13:05:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(KvString(c.picture)));
    EXPECT_EQ(narrow(kvValueFormatDate(stamp, KvString(c.picture))), c.text);
  }
  // A value shows its date in local time; no date shows nothing.
  KvValue date;
  date.assignDate(stamp);
  KvTimeStamp local = stamp;
  local.universalToLocal();
  EXPECT_EQ(date.format(KvString(u"yyyy-MM-dd HH:mm"), 0, nullptr),
            kvValueFormatDate(local, KvString(u"yyyy-MM-dd HH:mm")));
  date.impl()->assignInt64(KvValue::kNoDate);
  EXPECT_TRUE(date.format(KvString(u"yyyy"), 0, nullptr).isEmpty());
}

}  // namespace

}  // namespace kvvalueformattest
