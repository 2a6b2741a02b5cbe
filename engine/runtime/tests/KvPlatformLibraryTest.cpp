#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvPlatformLibrary.h"

namespace kvplatformlibrarytest {

namespace {

using UnaryFunction = double (*)(double);
using BinaryFunction = double (*)(double, double);

struct MathTable {
  UnaryFunction cos = nullptr;
  BinaryFunction hypot = nullptr;
};

std::string narrowTextOf(const KvError& error) {
  const std::u16string wide(error.fullText().view());
  return std::string(wide.begin(), wide.end());  // the texts tested are ASCII
}

// cos by its series, summed until the terms vanish: the test's own value, not the library's.
double seriesCosine(double x) {
  double term = 1, sum = 1;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / ((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

TEST(KvPlatformLibrary, BindsEachFunctionOfALibraryByItsName) {
  MathTable table;
  const KvPlatformFunction functions[] = {KV_PLATFORM_FUNCTION(table, cos),
                                          KV_PLATFORM_FUNCTION(table, hypot)};
  kvrxBindPlatformLibrary("libm.so.6", "the test", functions, std::size(functions));
  ASSERT_NE(table.cos, nullptr);
  ASSERT_NE(table.hypot, nullptr);
  for (double x : {0.0, 0.5, 1.25, -2.0})
    EXPECT_NEAR(table.cos(x), seriesCosine(x), 1e-14) << x;
  EXPECT_EQ(table.hypot(3, 4), 5);
  EXPECT_EQ(table.hypot(5, 12), 13);
}

struct FailureCase {
  const char* soname;
  std::vector<const char*> names;
  std::vector<std::string> saidInTheError;
};

TEST(KvPlatformLibrary, AFailureNamesTheLibraryAndWhyAndStoresNothing) {
  const FailureCase cases[] = {
      {"libkv-no-such-library.so.1", {"cos"}, {"libkv-no-such-library.so.1", "reading maps"}},
      {"libm.so.6", {"cos", "kvNoSuchFunction"}, {"libm.so.6", "reading maps", "kvNoSuchFunction"}},
      {"libm.so.6", {"kvNoSuchFunction", "cos"}, {"libm.so.6", "kvNoSuchFunction"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.soname) + " " + c.names.back());
    // Every name of the case goes to its own slot, each holding a mark that must survive.
    std::vector<UnaryFunction> slots(c.names.size(), &seriesCosine);
    std::vector<KvPlatformFunction> functions;
    for (size_t n = 0; n < c.names.size(); ++n)
      functions.push_back(kvrxPlatformFunction(c.names[n], slots[n]));
    try {
      kvrxBindPlatformLibrary(c.soname, "reading maps", functions.data(), functions.size());
      ADD_FAILURE() << "no error";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eExtendedError);
      EXPECT_EQ(error.context()->previous() ? error.context()->previous()->resultCode() : eOk,
                eLoadFailed);
      const std::string text = narrowTextOf(error);
      for (const std::string& part : c.saidInTheError)
        EXPECT_NE(text.find(part), std::string::npos) << text;
    }
    for (auto slot : slots)
      EXPECT_EQ(slot, &seriesCosine);
  }
}

}  // namespace

}  // namespace kvplatformlibrarytest
