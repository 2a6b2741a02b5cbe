// libFuzzer target for the basis functions over knots as a drawing gives them: the bytes become
// a degree, a knot sequence (ascending or not, with NaN, infinities and huge values among its
// knots), a knot tolerance and parameters. The span search, the single functions with their
// derivatives and the table of all functions must answer (-1 or a number) for every input,
// never crash, read outside the knots or search forever; a table made is always freed. The
// periodic wraps and overlaps get the same parameters.
#include <cstdint>

#include "KvError.h"
#include "KvGeBasisFunctions.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGePeriodicParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  const int32_t p = int32_t(in.byte() % 10) - 1;  // -1 to 8
  const int32_t count = in.byte() % 40;
  const KvArray<double> values = kvgeFuzzKnots(in, count);
  const double tolerance = in.byte() % 2 ? 1e-9 : in.value();
  const KvGeKnotSequence knots(values.data(), values.length(), tolerance);
  for (int round = 0; round < 8 && !in.empty(); ++round) {
    const double x = in.value();
    const int32_t i = int32_t(in.byte() % 48) - 4;
    const int32_t n = int32_t(in.byte() % 12) - 2;
    (void)kvgeFindKnotSpan(x, knots, p);
    (void)kvgeBasisFunction(knots, i, p, x);
    (void)kvgeBasisDerivative(knots, i, p, x);
    (void)kvgeBasisSecondDerivative(knots, i, p, x);
    double** table = nullptr;
    if (kvgeBasisFunctionsAndDerivatives(knots, p, x, n, table) >= 0) {
      // Every row the table says it has can be read.
      double sum = 0.0;
      for (int32_t r = 0; table[r]; ++r)
        for (int32_t j = 0; j <= p; ++j) sum += table[r][j];
      (void)sum;
    }
    kvgeFreeDoubleTable(table);
    try {
      const double period = in.value();
      (void)kvgeWrapPeriodic(x, in.value(), period);
      KvGeParamInterval result;
      (void)kvgePeriodicIntervalOverlap(KvGeParamInterval(in.value(), in.value()), period,
                                        KvGeParamInterval(in.value(), in.value()), result);
      int32_t first = 0, last = 0;
      (void)kvgePeriodShiftRange(KvGeRange{in.value(), in.value()},
                                 KvGeRange{in.value(), in.value()}, period, 1e-9, first, last);
    } catch (const KvError&) {
      // A period that is not positive is refused.
    }
  }
  return 0;
}
