// The measurement text: exact contents for each unit mode, rounding, zero suppression,
// tolerances, limits, alternate units, prefix and suffix and the text override, and the number
// writers underneath.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "KvAlignedDimRecomputor.h"
#include "KvDbDimVarSet.h"
#include "KvDimRecomputeUtils.h"
#include "KvDimRecomputor.h"
#include "KvMTextIterator.h"
#include "KvRecomputeDimTestSupport.h"
#include "KvString.h"

namespace kvdimmeasurementtexttest {

namespace {

std::string text(const KvString& s) { return std::string(s.toAnsi()); }

// The text of a measurement under a set changed by the case; DIMTOLJ starts at 0 so that the
// texts show the numbers alone (the justification prefix has a case of its own).
std::string compose(double measurement, const std::function<void(KvDbDimVarSet&)>& change,
                    const KvString& override = KvString()) {
  KvDbDimVarSet v;
  v.dimtolj = 0;
  change(v);
  KvAlignedDimRecomputor recomputor;
  recomputor.measurement = measurement;
  recomputor.textOverride = override;
  KvString out;
  recomputor.composeDimensionText(out, v);
  return text(out);
}

struct Case {
  const char* name;
  double measurement;
  std::function<void(KvDbDimVarSet&)> change;
  const char16_t* override;
  const char* expected;
};

}  // namespace

TEST(DimensionText, ComposesTheTextOfEachUnitModeAndOption) {
  const Case cases[] = {
      {"decimal, trailing zeros suppressed", 12.5, [](auto& v) { v.dimdec = 2; v.dimzin = 8; },
       u"", "12.5"},
      {"decimal, leading zero suppressed", 0.5, [](auto& v) { v.dimdec = 2; v.dimzin = 4; }, u"",
       ".50"},
      {"decimal, both suppressed, zero", 0.0, [](auto& v) { v.dimdec = 2; v.dimzin = 12; }, u"",
       "0"},
      {"decimal comma", 12.5, [](auto& v) { v.dimdec = 2; v.dimdsep = ','; }, u"", "12,50"},
      {"increment tie to even", 1.125, [](auto& v) { v.dimdec = 2; v.dimrnd = 0.25; }, u"",
       "1.00"},
      {"increment 1: 2.5", 2.5, [](auto& v) { v.dimdec = 0; v.dimrnd = 1; }, u"", "2"},
      {"increment 1: 3.5", 3.5, [](auto& v) { v.dimdec = 0; v.dimrnd = 1; }, u"", "4"},
      {"precision 1 rounds half up", 1.25, [](auto& v) { v.dimdec = 1; }, u"", "1.3"},
      {"architectural, inline fraction", 18.5,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 2; v.dimzin = 1; }, u"",
       "1'-6 1/2\""},
      {"architectural, stacked fraction", 18.5,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 0; v.dimzin = 1; }, u"",
       "1'-6{\\H1.000000x;\\S1/2;}\""},
      {"architectural, feet only", 24.0,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 2; v.dimzin = 0; }, u"", "2'"},
      {"architectural, zero inches written", 24.0,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 2; v.dimzin = 1; }, u"",
       "2'-0\""},
      {"architectural, zero feet written", 6.0,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 2; v.dimzin = 1; }, u"",
       "0'-6\""},
      {"architectural, half inch", 0.5,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 2; v.dimzin = 0; }, u"", "1/2\""},
      {"fractional", 2.375, [](auto& v) { v.dimlunit = 5; v.dimdec = 3; v.dimfrac = 2; }, u"",
       "2 3/8"},
      {"fractional stacked", 2.375, [](auto& v) { v.dimlunit = 5; v.dimdec = 3; v.dimfrac = 0; },
       u"", "2{\\H1.000000x;\\S3/8;}"},
      {"fractional rounds up to a whole", 0.999,
       [](auto& v) { v.dimlunit = 5; v.dimdec = 2; v.dimfrac = 2; }, u"", "1"},
      {"engineering", 30.25, [](auto& v) { v.dimlunit = 3; v.dimdec = 2; v.dimzin = 0; }, u"",
       "2'-6.25\""},
      {"engineering, feet only", 24.0, [](auto& v) { v.dimlunit = 3; v.dimdec = 2; }, u"", "2'"},
      {"scientific", 1234.5, [](auto& v) { v.dimlunit = 1; v.dimdec = 2; }, u"", "1.23E+03"},
      {"limits", 10.0,
       [](auto& v) { v.dimlim = 1; v.dimtp = 0.1; v.dimtm = 0.05; v.dimtdec = 2; v.dimdec = 2; },
       u"", "\\S10.10^9.95;"},
      {"tolerance", 10.0,
       [](auto& v) { v.dimtol = 1; v.dimtp = 0.1; v.dimtm = 0.05; v.dimtdec = 2; v.dimdec = 2; },
       u"", "10.00\\S+0.10^-0.05;"},
      {"symmetric tolerance", 10.0,
       [](auto& v) { v.dimtol = 1; v.dimtp = 0.1; v.dimtm = 0.1; v.dimtdec = 2; v.dimdec = 2; },
       u"", "10.00%%p0.10"},
      {"postfix with placeholder", 10.0,
       [](auto& v) {
         v.dimtol = 1; v.dimtp = 0.1; v.dimtm = 0.05; v.dimtdec = 2; v.dimdec = 2;
         v.dimpost = KvString(u"<> mm");
       },
       u"", "10.00\\S+0.10^-0.05; mm"},
      {"postfix without placeholder", 10.0,
       [](auto& v) {
         v.dimtol = 1; v.dimtp = 0.1; v.dimtm = 0.05; v.dimtdec = 2; v.dimdec = 2;
         v.dimpost = KvString(u" mm");
       },
       u"", "10.00 mm\\S+0.10 mm^-0.05 mm;"},
      {"postfix with stack characters", 10.0,
       [](auto& v) {
         v.dimtol = 1; v.dimtp = 0.1; v.dimtm = 0.05; v.dimtdec = 2; v.dimdec = 2;
         v.dimpost = KvString(u" m/s");
       },
       u"", "10.00 m/s\\S+0.10 m\\/s^-0.05 m\\/s;"},
      {"alternate units", 1.0,
       [](auto& v) { v.dimalt = 1; v.dimaltf = 25.4; v.dimaltd = 2; v.dimaltu = 2; v.dimdec = 2; },
       u"", "1.00 [25.40]"},
      {"sub-units", 0.5,
       [](auto& v) {
         v.dimdec = 0; v.dimzin = 4; v.dimmzf = 100; v.dimmzs = KvString(u"cm");
       },
       u"", "50cm"},
      {"override replaces the text", 10.0, [](auto& v) { v.dimdec = 2; }, u"abc", "abc"},
      {"override around the measurement", 10.0, [](auto& v) { v.dimdec = 2; }, u"<> typ.",
       "10.00 typ."},
      {"brackets without alternate units stay", 10.0, [](auto& v) { v.dimdec = 2; }, u"abc[]",
       "abc[]"},
      {"justification prefix", 10.0, [](auto& v) { v.dimdec = 2; v.dimtolj = 1; }, u"<> typ.",
       "\\A1;10.00 typ."},
      // A value below one unit keeps its sign in the fractional and feet-and-inches modes, and
      // an exponent of three digits keeps all of them.
      {"negative fraction", -0.5, [](auto& v) { v.dimlunit = 5; v.dimdec = 2; v.dimfrac = 2; },
       u"", "-1/2"},
      {"negative engineering", -13.0, [](auto& v) { v.dimlunit = 3; v.dimdec = 2; }, u"",
       "-1'-1.00\""},
      {"negative engineering below a foot", -1.0, [](auto& v) { v.dimlunit = 3; v.dimdec = 2; },
       u"", "-1.00\""},
      {"negative architectural", -18.5,
       [](auto& v) { v.dimlunit = 4; v.dimdec = 2; v.dimfrac = 2; v.dimzin = 1; }, u"",
       "-1'-6 1/2\""},
      {"three-digit exponent", 1e150, [](auto& v) { v.dimlunit = 1; v.dimdec = 2; }, u"",
       "1.00E+150"},
      {"precision from a file beyond range", 1.0 / 3.0, [](auto& v) { v.dimdec = 300; }, u"",
       "0.33333333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose(c.measurement, c.change, KvString(c.override)), c.expected);
  }
}

// DIMTALN stacks limits and deviations on the decimal mark, the mark written after the "~".
TEST(DimensionText, AlignedStacksPutTheDecimalMarkAfterTheTilde) {
  const struct {
    const char* name;
    std::function<void(KvDbDimVarSet&)> change;
    const char* expected;
  } cases[] = {
      {"limits", [](auto& v) { v.dimlim = 1; }, "\\S10.10~.9.95;"},
      {"tolerance", [](auto& v) { v.dimtol = 1; }, "10.00\\S+0.10~.-0.05;"},
      {"tolerance, comma", [](auto& v) { v.dimtol = 1; v.dimdsep = ','; },
       "10,00\\S+0,10~,-0,05;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbDimVarSet v;
    v.dimtolj = 0;
    v.dimtp = 0.1;
    v.dimtm = 0.05;
    v.dimtdec = 2;
    v.dimdec = 2;
    c.change(v);
    KvAlignedDimRecomputor recomputor;
    recomputor.measurement = 10.0;
    recomputor.toleranceAlignDecimal = true;
    KvString out;
    recomputor.composeDimensionText(out, v);
    EXPECT_EQ(text(out), c.expected);
  }
}

// A suffix with the characters that split or end a stack is text in each part of the tolerance:
// read back, the stack holds the deviations with their units.
TEST(DimensionText, ASuffixInsideTheToleranceStackStaysText) {
  for (const char16_t* post : {u" m/s", u" N^2", u" a#b;c", u" x~y"}) {
    SCOPED_TRACE(KvString(post).toAnsi());
    KvDbDimVarSet v;
    v.dimtolj = 0;
    v.dimtol = 1;
    v.dimtp = 0.1;
    v.dimtm = 0.05;
    v.dimtdec = 2;
    v.dimdec = 2;
    v.dimpost = KvString(post);
    KvAlignedDimRecomputor recomputor;
    recomputor.measurement = 10.0;
    KvString out;
    recomputor.composeDimensionText(out, v);
    const KvString prepared = kvMTextPrepareContents(out);
    TextProps start;
    start.style.assignTextHeight(1.0);
    TextPropsStack stack(start);
    KvMTextIterator iterator(prepared.wideText(), prepared.length(), nullptr, nullptr, nullptr,
                             kvCodePageUndefined);
    iterator.setPercentSwitch(false);
    TextPropsList fragments;
    KvArray<ParagraphProps> paragraphs;
    iterator.parseFragments(fragments, stack, paragraphs, false);
    int stacks = 0;
    for (const TextProps& f : fragments) {
      if (!f.isStacked) continue;
      ++stacks;
      EXPECT_EQ(std::u16string(f.stack.upperText, size_t(f.stack.upperLength)),
                u"+0.10" + std::u16string(post));
      EXPECT_EQ(std::u16string(f.stack.lowerText, size_t(f.stack.lowerLength)),
                u"-0.05" + std::u16string(post));
      EXPECT_EQ(f.stack.kind, u'^');
    }
    EXPECT_EQ(stacks, 1) << text(out);
  }
}

TEST(DimensionText, ConvertsUnderlineAndOverlineCodesOfOverrides) {
  EXPECT_EQ(text(kvConvertControlCodes(KvString(u"%%Uab%%Ucd%%o"))), "\\Lab\\lcd\\O");
  EXPECT_EQ(text(kvConvertControlCodes(KvString(u"50%%"))), "50%%");
  EXPECT_EQ(text(kvConvertControlCodes(KvString(u"%%c10%%p"))), "%%c10%%p");
}

TEST(DimensionText, RoundsHalfUp) {
  EXPECT_EQ(kvRoundHalfUp(2.5), 3.0);
  EXPECT_EQ(kvRoundHalfUp(-2.5), -2.0);
  EXPECT_EQ(kvRoundHalfUp(-2.6), -3.0);
}

// A negative precision rounds to tens, hundreds, ...: the step is ten to the minus precision.
TEST(DimensionText, NegativePrecisionRoundsToPowersOfTen) {
  struct Row {
    double value, roundoff;
    int16_t precision;
    double expected;
  };
  const Row rows[] = {{1234.5, 0.0, -1, 1230.0}, {1235.0, 0.0, -1, 1240.0},
                      {1249.0, 0.0, -2, 1200.0}, {1250.0, 0.0, -2, 1300.0},
                      {1234.5, 0.0, 0, 1235.0},  {1234.5, 25.0, -2, 1200.0},
                      {1234.5, 0.0, -400, 0.0}};
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(kvRoundToIncrement(r.value, r.roundoff, r.precision), r.expected)
        << r.value << " at precision " << r.precision;
  // Through the text: a tolerance written with DIMTDEC -1.
  EXPECT_EQ(compose(100.0,
                    [](auto& v) {
                      v.dimdec = 0;
                      v.dimtol = 1;
                      v.dimtp = 14.0;
                      v.dimtm = 14.0;
                      v.dimtdec = -1;
                      v.dimtfac = 1.0;
                    }),
            "100%%p10");
}

// A zero deviation has no sign of its own: a metric drawing (MEASUREMENT 1) writes a space in
// its place, an imperial one the sign of the side.
class DimensionTextOfDrawing : public KvRecomputeDimTest {};

TEST_F(DimensionTextOfDrawing, AZeroDeviationTakesItsSignFromTheDrawingsMeasurement) {
  const struct {
    int32_t measurement;
    double plus, minus;
    const char* expected;
  } cases[] = {
      {1, 0.0, 0.05, "10.00\\S 0.00^-0.05;"},
      {0, 0.0, 0.05, "10.00\\S+0.00^-0.05;"},
      {1, 0.1, 0.0, "10.00\\S+0.10^ 0.00;"},
      {0, 0.1, 0.0, "10.00\\S+0.10^-0.00;"},
      {1, -0.1, -0.2, "10.00\\S-0.10^+0.20;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    database->assignMEASUREMENT(c.measurement);
    KvDbDimVarSet v;
    v.dimtolj = 0;
    v.dimtol = 1;
    v.dimtp = c.plus;
    v.dimtm = c.minus;
    v.dimtdec = 2;
    v.dimdec = 2;
    KvAlignedDimRecomputor recomputor;
    recomputor.database = database.get();
    recomputor.measurement = 10.0;
    KvString out;
    recomputor.composeDimensionText(out, v);
    EXPECT_EQ(text(out), c.expected);
  }
}

TEST(DimensionText, GroupsThousandsOfTheUsersLocale) {
  EXPECT_EQ(text(kvGroupThousands(KvString(u"1234567,5"), u',', u'.')), "1.234.567,5");
  EXPECT_EQ(text(kvGroupThousands(KvString(u"-123,5"), u',', u'.')), "-123,5");
  EXPECT_EQ(text(kvGroupThousands(KvString(u"-1234"), u',', u'.')), "-1.234");
  EXPECT_EQ(text(kvGroupThousands(KvString(u"123456"), u',', 0)), "123456");
}

// Mode 6 reads the separators of the locale the environment names, through a private locale
// object: a German locale compiled for the test gives "," and ".".
TEST(DimensionText, ModeSixWritesTheSeparatorsOfTheUsersLocale) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kvdimlocale-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef cannot make a German locale here";
  }
  // The environment is set in a child process: the parent's locale settings stay as they are,
  // and what the C library keeps of a locale it loaded from LOCPATH goes with the child.
  auto inChild = [&](double value) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::setenv("LOCPATH", dir.c_str(), 1);
      ::setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
      ::unsetenv("LC_ALL");
      const std::string out = compose(value, [](auto& v) { v.dimlunit = 6; v.dimdec = 1; });
      const ssize_t written = ::write(fds[1], out.data(), out.size());
      ::_exit(written == ssize_t(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
  };
  const std::string grouped = inChild(1234567.5);
  const std::string negative = inChild(-123.5);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(grouped, "1.234.567,5");
  EXPECT_EQ(negative, "-123,5");
  // The other modes never take the locale's mark.
  EXPECT_EQ(compose(1234.5, [](auto& v) { v.dimdec = 1; }), "1234.5");
}

}  // namespace kvdimmeasurementtexttest
