#include "KvGeDegreeElevation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "KvGeAnalyticSurfaceSupport.h"

namespace {

// Degrees beyond this are refused everywhere NURBS data is checked.
constexpr int32_t kMaxDegree = 100;

// A control point in homogeneous form (w x, w y, w z, w).
struct H {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

H combine(double a, const H& p, double b, const H& q) {
  return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z, a * p.w + b * q.w};
}

// The (p + t + 1) x (p + 1) coefficients that elevate one Bezier segment; small tables stay inside
// the object, as they do for the degrees drawings use.
class ElevationTable {
 public:
  ElevationTable(int32_t p, int32_t t) : columns_(p + 1) {
    const int32_t ph = p + t;
    const size_t size = size_t(ph + 1) * size_t(p + 1);
    if (size <= local_.size()) {
      local_.fill(0.0);
      data_ = local_.data();
    } else {
      heap_.assign(size, 0.0);
      data_ = heap_.data();
    }
    at(0, 0) = 1.0;
    at(ph, p) = 1.0;
    for (int32_t i = 1; i <= ph / 2; ++i)
      for (int32_t j = std::max(0, i - t); j <= std::min(p, i); ++j)
        at(i, j) = kvgeBinomial(p, j) * kvgeBinomial(t, i - j) / kvgeBinomial(ph, i);
    for (int32_t i = ph / 2 + 1; i <= ph - 1; ++i)
      for (int32_t j = std::max(0, i - t); j <= std::min(p, i); ++j)
        at(i, j) = at(ph - i, p - j);
  }
  double& at(int32_t i, int32_t j) { return data_[size_t(i) * size_t(columns_) + size_t(j)]; }

 private:
  int32_t columns_;
  std::array<double, 16> local_{};
  std::vector<double> heap_;
  double* data_ = nullptr;
};

// Clamped ends and sorted knots, no group beyond the order, and no interior group beyond the
// degree: the Bezier decomposition inserts each interior knot up to the degree, and a break of
// degree + 1 copies would have it insert a negative number of times.
bool isClampedVector(int32_t p, const KvArray<double>& knots) {
  const int32_t n = knots.length();
  for (int32_t i = 1; i <= p; ++i)
    if (knots[i] != knots[0] || knots[n - 1 - i] != knots[n - 1]) return false;
  int32_t run = 1;
  for (int32_t i = 1; i < n; ++i) {
    if (!(knots[i] >= knots[i - 1])) return false;
    run = knots[i] == knots[i - 1] ? run + 1 : 1;
    const bool interior = knots[i] != knots[0] && knots[i] != knots[n - 1];
    if (run > (interior ? p : p + 1)) return false;
  }
  return true;
}

// One line of homogeneous points pw over the clamped knots u elevated by t into uh and qw.
void elevateLine(int32_t p, int32_t t, const KvArray<double>& u, const std::vector<H>& pw,
                 ElevationTable& table, std::vector<double>& uh, std::vector<H>& qw) {
  const int32_t m = u.length() - 1;
  const int32_t ph = p + t;
  std::vector<H> bpts(size_t(p) + 1), ebpts(size_t(ph) + 1), next(size_t(std::max(p - 1, 1)));
  std::vector<double> alfs(size_t(std::max(p - 1, 1)));
  // Every distinct interior knot gains t copies and as many points.
  int32_t groups = 0;
  for (int32_t i = p + 1; i < m - p; ++i)
    if (u[i] != u[i - 1]) ++groups;
  const size_t maxKnots = size_t(m + 1) + size_t(t) * size_t(groups + 2);
  uh.assign(maxKnots, 0.0);
  qw.assign(maxKnots, H{});
  int32_t mh = ph, kind = ph + 1, r = -1, a = p, b = p + 1, cind = 1;
  double ua = u[0];
  qw[0] = pw[0];
  for (int32_t i = 0; i <= ph; ++i)
    uh[size_t(i)] = ua;
  for (int32_t i = 0; i <= p; ++i)
    bpts[size_t(i)] = pw[size_t(i)];
  while (b < m) {
    const int32_t first = b;
    while (b < m && u[b] == u[b + 1])
      ++b;
    const int32_t mul = b - first + 1;
    mh += mul + t;
    const double ub = u[b];
    const int32_t oldr = r;
    r = p - mul;
    const int32_t lbz = oldr > 0 ? (oldr + 2) / 2 : 1;
    const int32_t rbz = r > 0 ? ph - (r + 1) / 2 : ph;
    if (r > 0) {
      // The knot inserted until the segment is a Bezier segment.
      const double numer = ub - ua;
      for (int32_t k = p; k > mul; --k)
        alfs[size_t(k - mul - 1)] = numer / (u[a + k] - ua);
      for (int32_t j = 1; j <= r; ++j) {
        const int32_t save = r - j, s = mul + j;
        for (int32_t k = p; k >= s; --k) {
          const double alpha = alfs[size_t(k - s)];
          bpts[size_t(k)] = combine(alpha, bpts[size_t(k)], 1.0 - alpha, bpts[size_t(k - 1)]);
        }
        next[size_t(save)] = bpts[size_t(p)];
      }
    }
    for (int32_t i = lbz; i <= ph; ++i) {
      H e;
      for (int32_t j = std::max(0, i - t); j <= std::min(p, i); ++j)
        e = combine(1.0, e, table.at(i, j), bpts[size_t(j)]);
      ebpts[size_t(i)] = e;
    }
    if (oldr > 1) {
      // The previous knot removed as often as its insertion allows.
      int32_t firstRemoved = kind - 2, lastRemoved = kind;
      const double den = ub - ua;
      const double bet = (ub - uh[size_t(kind - 1)]) / den;
      for (int32_t tr = 1; tr < oldr; ++tr) {
        int32_t i = firstRemoved, j = lastRemoved, kj = j - kind + 1;
        while (j - i > tr) {
          if (i < cind) {
            const double alf = (ub - uh[size_t(i)]) / (ua - uh[size_t(i)]);
            qw[size_t(i)] = combine(alf, qw[size_t(i)], 1.0 - alf, qw[size_t(i - 1)]);
          }
          if (j >= lbz) {
            if (j - tr <= kind - ph + oldr) {
              const double gam = (ub - uh[size_t(j - tr)]) / den;
              ebpts[size_t(kj)] = combine(gam, ebpts[size_t(kj)], 1.0 - gam, ebpts[size_t(kj + 1)]);
            } else {
              ebpts[size_t(kj)] = combine(bet, ebpts[size_t(kj)], 1.0 - bet, ebpts[size_t(kj + 1)]);
            }
          }
          ++i;
          --j;
          --kj;
        }
        --firstRemoved;
        ++lastRemoved;
      }
    }
    if (a != p)
      for (int32_t i = 0; i < ph - oldr; ++i)
        uh[size_t(kind++)] = ua;
    for (int32_t j = lbz; j <= rbz; ++j)
      qw[size_t(cind++)] = ebpts[size_t(j)];
    if (b < m) {
      for (int32_t j = 0; j < r; ++j)
        bpts[size_t(j)] = next[size_t(j)];
      for (int32_t j = std::max(r, 0); j <= p; ++j)
        bpts[size_t(j)] = pw[size_t(b - p + j)];
      a = b;
      ++b;
      ua = ub;
    } else {
      for (int32_t i = 0; i <= ph; ++i)
        uh[size_t(kind + i)] = ub;
    }
  }
  const int32_t nh = mh - ph - 1;
  uh.resize(size_t(mh) + 1);
  qw.resize(size_t(nh) + 1);
}

std::vector<H> homogeneous(const KvGePoint3d* points, const double* weights, int32_t count,
                           size_t stride) {
  std::vector<H> pw(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d& q = points[size_t(i) * stride];
    const double w = weights ? weights[size_t(i) * stride] : 1.0;
    pw[size_t(i)] = {w * q.x, w * q.y, w * q.z, w};
  }
  return pw;
}

KvGePoint3d cartesian(const H& h, bool rational) {
  if (!rational) return KvGePoint3d(h.x, h.y, h.z);
  return KvGePoint3d(h.x / h.w, h.y / h.w, h.z / h.w);
}

bool fits(int32_t p, int32_t t, const KvArray<double>& knots, int32_t count) {
  return t >= 1 && p >= 1 && int64_t(p) + t <= kMaxDegree && count >= p + 1 &&
         int64_t(knots.length()) == int64_t(count) + p + 1 && isClampedVector(p, knots);
}

}  // namespace

bool kvgeElevateCurveDegree(int32_t& degree, KvArray<double>& knots,
                            KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                            int32_t t) {
  const int32_t p = degree;
  const int32_t count = controlPoints.length();
  const bool rational = !weights.isEmpty();
  if (!fits(p, t, knots, count) || (rational && weights.length() != count)) return false;
  ElevationTable table(p, t);
  std::vector<double> uh;
  std::vector<H> qw;
  elevateLine(p, t, knots,
              homogeneous(controlPoints.data(), rational ? weights.data() : nullptr, count, 1),
              table, uh, qw);
  KvArray<double> newKnots;
  newKnots.reserve(int32_t(uh.size()));
  for (double k : uh)
    newKnots.append(k);
  KvArray<KvGePoint3d> points;
  KvArray<double> newWeights;
  points.reserve(int32_t(qw.size()));
  for (const H& h : qw) {
    points.append(cartesian(h, rational));
    if (rational) newWeights.append(h.w);
  }
  degree = p + t;
  knots = newKnots;
  controlPoints = points;
  weights = newWeights;
  return true;
}

bool kvgeElevateSurfaceDegree(bool inU, int32_t t, int32_t& degree, int32_t numLines,
                              KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                              KvArray<double>& knots) {
  const int32_t p = degree;
  const int32_t total = controlPoints.length();
  const bool rational = !weights.isEmpty();
  if (numLines < 1 || total % numLines != 0 || (rational && weights.length() != total))
    return false;
  const int32_t count = total / numLines;
  if (!fits(p, t, knots, count)) return false;
  ElevationTable table(p, t);
  // Along u the points of a line lie numLines apart (u index outer); along v they are adjacent.
  const size_t stride = inU ? size_t(numLines) : 1;
  std::vector<double> uh;
  std::vector<std::vector<H>> lines(static_cast<size_t>(numLines));
  for (int32_t l = 0; l < numLines; ++l) {
    const size_t start = inU ? size_t(l) : size_t(l) * size_t(count);
    elevateLine(p, t, knots,
                homogeneous(controlPoints.data() + start,
                            rational ? weights.data() + start : nullptr, count, stride),
                table, uh, lines[size_t(l)]);
  }
  const int32_t newCount = int32_t(lines[0].size());
  KvArray<KvGePoint3d> points;
  KvArray<double> newWeights;
  points.reserve(newCount * numLines);
  const int32_t outer = inU ? newCount : numLines, inner = inU ? numLines : newCount;
  for (int32_t i = 0; i < outer; ++i)
    for (int32_t j = 0; j < inner; ++j) {
      const H& h = inU ? lines[size_t(j)][size_t(i)] : lines[size_t(i)][size_t(j)];
      points.append(cartesian(h, rational));
      if (rational) newWeights.append(h.w);
    }
  KvArray<double> newKnots;
  for (double k : uh)
    newKnots.append(k);
  degree = p + t;
  knots = newKnots;
  controlPoints = points;
  weights = newWeights;
  return true;
}
