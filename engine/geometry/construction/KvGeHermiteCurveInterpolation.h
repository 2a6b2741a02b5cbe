#ifndef KV_GE_HERMITE_CURVE_INTERPOLATION_H
#define KV_GE_HERMITE_CURVE_INTERPOLATION_H

// Adaptive C1 piecewise cubic Hermite interpolation of any source of N values per parameter (a
// 3D curve, a curve on a surface, the frame of a sweep): the driver picks the knots, the source
// evaluates and measures its own error, normalised so that 1.0 is exactly its tolerance.
// Instantiated for N = 3, 5 and 9.

#include <cstdint>

#include "KvArrayCompanions.h"
#include "KvGeParamInterval.h"

class KvGeLightNurbCurve;

namespace KvGeHermiteCurveInterpolation {

// Run statuses; any other nonzero value is the source's own failure code, passed on unchanged.
enum : int32_t {
  kHermiteOk = 0,
  kHermiteTooManySamples = 4,  // more samples than the sample limit would be held
  kHermiteStepTooSmall = 5,    // a knot step at or below 1e-12 of the width, or not halvable
};

// One evaluated parameter; plain data, copied by value.
template <int N>
struct Sample {
  double parameter;
  double values[N];
  double derivatives[N];  // d(values)/dt
  // The parameter of the previous sample the source was given when it last evaluated this
  // record; -1e100 when it had none.
  double previousParameter;
  bool isKnot;           // a breakpoint of the result; check samples have it clear
  bool needsEvaluation;  // prepared, not yet evaluated
  bool justEvaluated;    // (re)computed during the current step
  bool samePrevious;     // a fetched record whose previousParameter is the given previous's

  // For sources that fill records themselves: stores N values and N derivatives.
  void setEvaluated(const double* newValues, const double* newDerivatives);
};

class SourceCurveBase {};

// The source interface. A prediction points to N values followed by N derivatives (may be
// null); previous is the sample the interpolation proceeds from (null for the first), next the
// one on the other side of a bisection point (else null).
template <int N>
class SourceCurve2 : public SourceCurveBase {
 public:
  // The interval to interpolate; unbounded ends are allowed.
  virtual void getInterval(KvGeParamInterval& interval) const = 0;
  // The range of one component and whether it is periodic with period hi - lo. The driver
  // presets range to both ends unbounded; the default leaves it so, clears periodic and
  // answers false (the answer is not used).
  virtual bool getComponentPeriod(int32_t component, KvGeParamInterval& range,
                                  bool& periodic) const;
  // Makes the record's values and derivatives valid (clearing needsEvaluation and setting
  // justEvaluated when it evaluates); 0 or a failure code.
  virtual int32_t evaluateSample(Sample<N>& sample, const double* prediction,
                                 const Sample<N>* previous, const Sample<N>* next) = 0;
  // error becomes the normalised distance of the prediction from the true sample (the driver
  // presets 1e20), evaluating the record first when needed, by the same flag rules.
  virtual int32_t estimateSampleError(Sample<N>& sample, double& error, const double* prediction,
                                      const Sample<N>* previous, const Sample<N>* next) = 0;

 protected:
  // Sources are made and destroyed by their users, never through this interface.
  ~SourceCurve2() = default;
};

// A source that computes values from a parameter; the record bookkeeping is done here.
template <int N>
class SourceCurve : public SourceCurve2<N> {
 public:
  int32_t evaluateSample(Sample<N>& sample, const double* prediction, const Sample<N>* previous,
                         const Sample<N>* next) override;
  int32_t estimateSampleError(Sample<N>& sample, double& error, const double* prediction,
                              const Sample<N>* previous, const Sample<N>* next) override;

  // True when the values at a parameter depend on the sample before it (a rotation-minimising
  // frame, for instance), so that a cached record is recomputed from a new previous sample.
  virtual bool dependsOnPrevious() const { return false; }
  // Called before every evaluation; both null without a previous sample.
  virtual void setPrevious(const Sample<N>* /*previous*/, const double* /*values*/) {}
  // out receives N values and N derivatives at t; 0 or a failure code.
  virtual int32_t evaluate(double t, double* out, const double* prediction) = 0;
  // Unless ready, evaluates t into buffer (2N doubles) and sets ready; then error becomes the
  // normalised distance between the prediction and the buffer.
  virtual int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                                double* buffer) = 0;

 protected:
  ~SourceCurve() = default;
};

// The driver: construct, setSource, optionally setCheckGridSize, run once, and on status 0
// getResult (N = 3 and 5) or samples. The source must outlive the driver's use of it; the driver
// never deletes it. Not reusable: run does not empty the lists.
template <int N>
class Interpolator {
 public:
  Interpolator();
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;

  // Stores the source and reads its interval (unbounded ends as -1e100 and +1e100) and the
  // ranges and periodic flags of its components.
  void setSource(SourceCurve2<N>* source);
  // Grid points checked per interval width besides the quarter points (default 32; 1 leaves
  // only the quarter points).
  void setCheckGridSize(int32_t size) { gridSize_ = size; }
  // Besides the quarter and grid points, every segment is probed at j / count of its width (the
  // quarter points left out), so that a source whose own breakpoints fall inside a segment cannot
  // stray between the checks unseen. 0 or 1 (the default) adds no probe. The probes are not kept
  // as samples: they count neither towards the sample limit nor as cached evaluations.
  void setSegmentProbeCount(int32_t count) { segmentProbes_ = count; }
  // The interpolation; a status. KvError eInvalidInput "source not set" without a source, and
  // eInvalidInput "Invalid interpolation interval" for an interval whose ends are not finite,
  // beyond the unbounded sentinel 1e100 or not increasing; "Invalid interpolation sample" when
  // an end sample is not finite or not below 1e300 in magnitude, or the source left it
  // unevaluated. All raised before any loop.
  int32_t run();
  // The chosen components (a negative index gives 0) of the knots as a cubic non-rational light
  // curve with double inner knots: 2n + 4 knots, 2n control points, through the allocator of the
  // curve (kvgeTheArrayBufferAllocator when it has none). 0; -1, the curve left empty, when no
  // successful run left two knots.
  int32_t getResult(KvGeLightNurbCurve& curve, int32_t c0, int32_t c1, int32_t c2) const;
  // The knot samples in increasing parameter after a successful run.
  const KvVector<Sample<N>>& samples() const { return accepted_; }
  int32_t status() const { return status_; }

 private:
  struct Position {
    int32_t index;  // -1 when every pending parameter is below t
    bool exact;
  };

  Position findPending(double t) const;
  Sample<N> prepareSample(double t, const Sample<N>* previous, Position& position) const;
  bool storeSample(int32_t sourceStatus, const Sample<N>* previous, Sample<N>& record,
                   Position& position);
  bool evaluateKnot(double t, const double* prediction, const Sample<N>* previous,
                    const Sample<N>* next);
  int32_t topPendingKnot() const;
  void acceptPending();
  // False as soon as a check exceeds the tolerance (or the source fails); midPrediction
  // receives the u = 1/2 prediction.
  bool checkSegment(const Sample<N>& a, const Sample<N>& b, double* midPrediction);
  bool checkPoint(double t, const Sample<N>& a, const Sample<N>& b, double* prediction,
                  bool keep = true);
  void wrapIntoPeriod(double* values) const;
  void unwrapTowards(const double* reference, double* values) const;
  void dropAuxiliarySamples();
  void normalizePeriodicComponents();

  SourceCurve2<N>* source_ = nullptr;
  double lower_ = 1e100;
  double upper_ = -1e100;
  bool periodic_[N];
  double lo_[N];
  double hi_[N];
  int32_t gridSize_ = 32;
  int32_t segmentProbes_ = 0;
  uint32_t sampleLimit_ = 30000;
  KvVector<Sample<N>> accepted_;  // increasing parameter
  KvVector<Sample<N>> pending_;   // decreasing parameter; the last element is the top
  int32_t status_ = kHermiteOk;
};

extern template class Interpolator<3>;
extern template class Interpolator<5>;
extern template class Interpolator<9>;
extern template class SourceCurve<3>;
extern template class SourceCurve<5>;
extern template class SourceCurve<9>;

}  // namespace KvGeHermiteCurveInterpolation

#endif  // KV_GE_HERMITE_CURVE_INTERPOLATION_H
