#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvDbDimDefaults.h"
#include "KvDbDimVarSet.h"

namespace kvdbdimdefaultstest {

namespace {

// One row per function: its imperial and metric results, and the dimension variables whose
// default it gives, read from a set reset for the same measurement.
struct NumberRow {
  const char* function;
  std::function<double(int32_t)> value;
  double imperial;
  double metric;
  std::function<std::vector<double>(const KvDbDimVarSet&)> variables;
};

std::vector<NumberRow> numberRows() {
  using S = const KvDbDimVarSet&;
  return {
      {"AltPrecision", kvdbDimDefaultAltPrecision, 2, 3,
       [](S s) {
         return std::vector<double>{double(s.dimaltd), double(s.dimalttd)};
       }},
      {"AltFactor", kvdbDimDefaultAltFactor, 25.4, 0.03937007874016,
       [](S s) { return std::vector<double>{s.dimaltf}; }},
      {"FitMode", kvdbDimDefaultFitMode, 3, 3,
       [](S s) { return std::vector<double>{double(s.dimatfit)}; }},
      {"CenterMark", kvdbDimDefaultCenterMark, 0.09, 2.5,
       [](S s) { return std::vector<double>{s.dimcen}; }},
      {"Precision", kvdbDimDefaultPrecision, 4, 2,
       [](S s) {
         return std::vector<double>{double(s.dimdec), double(s.dimtdec)};
       }},
      {"LineIncrement", kvdbDimDefaultLineIncrement, 0.38, 3.75,
       [](S s) { return std::vector<double>{s.dimdli}; }},
      {"DecimalSeparator", kvdbDimDefaultDecimalSeparator, '.', ',',
       [](S s) { return std::vector<double>{double(s.dimdsep)}; }},
      {"Extension", kvdbDimDefaultExtension, 0.18, 1.25,
       [](S s) { return std::vector<double>{s.dimexe}; }},
      {"ExtensionOffset", kvdbDimDefaultExtensionOffset, 0.0625, 0.625,
       [](S s) { return std::vector<double>{s.dimexo}; }},
      {"Gap", kvdbDimDefaultGap, 0.09, 0.625, [](S s) { return std::vector<double>{s.dimgap}; }},
      {"DecimalUnits", kvdbDimDefaultDecimalUnits, 2, 2,
       [](S s) {
         return std::vector<double>{double(s.dimaltu), double(s.dimlunit)};
       }},
      {"TextAbove", kvdbDimDefaultTextAbove, 0, 1,
       [](S s) { return std::vector<double>{double(s.dimtad)}; }},
      {"ArrowAndTextSize", kvdbDimDefaultArrowAndTextSize, 0.18, 2.5,
       [](S s) {
         return std::vector<double>{s.dimasz, s.dimtxt};
       }},
      {"Zero", kvdbDimDefaultZero, 0, 0,
       [](S s) {
         return std::vector<double>{double(s.dimadec),   double(s.dimazin),  double(s.dimtfill),
                                    double(s.dimarcsym), double(s.dimaunit), double(s.dimfrac),
                                    double(s.dimtmove),  double(s.dimjust)};
       }},
  };
}

}  // namespace

TEST(KvDbDimDefaults, ImperialAndMetricDefaultsAgreeWithTheDimensionVariableSet) {
  KvDbDimVarSet imperial, metric;
  imperial.setDefaults(0);
  metric.setDefaults(1);
  for (const NumberRow& row : numberRows()) {
    SCOPED_TRACE(row.function);
    EXPECT_EQ(row.value(0), row.imperial);
    // Any flag but 0 is metric.
    for (int32_t flag : {1, 2, -1})
      EXPECT_EQ(row.value(flag), row.metric) << "flag " << flag;
    for (double v : row.variables(imperial))
      EXPECT_EQ(v, row.imperial);
    for (double v : row.variables(metric))
      EXPECT_EQ(v, row.metric);
  }
}

TEST(KvDbDimDefaults, TextsColoursAndIdsHaveOneDefault) {
  for (int32_t flag : {0, 1}) {
    SCOPED_TRACE(flag);
    EXPECT_TRUE(kvdbDimDefaultEmptyText(flag).isEmpty());
    EXPECT_TRUE(kvdbDimDefaultNullId(flag).isNull());
    const KvCmColor byBlock = kvdbDimDefaultByBlockColor(flag);
    EXPECT_EQ(byBlock, KvCmColor(KvCmEntityColor::kByBlock));
    EXPECT_TRUE(byBlock.colorNameValue().isEmpty());
    EXPECT_TRUE(byBlock.bookNameValue().isEmpty());
    KvDbDimVarSet set;
    set.setDefaults(flag);
    EXPECT_EQ(set.dimclrd, byBlock);
    EXPECT_EQ(set.dimtfillclr, byBlock);
  }
}

TEST(KvDbDimDefaults, AlternateFactorsAreNotExactReciprocals) {
  EXPECT_EQ(kvdbDimDefaultAltFactor(0) * kvdbDimDefaultAltFactor(1), 1.000000000000064);
  EXPECT_NE(kvdbDimDefaultAltFactor(1), 1.0 / 25.4);
}

}  // namespace kvdbdimdefaultstest
