#include "KvGeSurfaceFootPoint.h"

#include <cmath>
#include <limits>

#include "KvGeParamInterval.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTolerance.h"

namespace {

bool isNotNegligible(double a, double b) { return std::fabs(a) > 1e-10 * std::fabs(b); }
double signOf(double x) { return x < 0.0 ? -1.0 : 1.0; }

// The envelope's lengths; an unbounded direction counts as 1000.
void envelopeLengths(const KvGeSurfaceImpl& surface, double& lu, double& lv) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  lu = u.isBounded() ? u.upperBound - u.lowerBound : 1000.0;
  lv = v.isBounded() ? v.upperBound - v.lowerBound : 1000.0;
}

}  // namespace

void KvGeSurfaceEvalCache::setParam(const KvGePoint2d& uv) {
  uv_ = uv;
  order_ = -1;
  normal = KvGeVector3d();
}

int32_t KvGeSurfaceEvalCache::evaluate(int32_t order) {
  if (order > 2) order = 2;
  if (order_ >= order) return order_;
  KvGeVector3d m[9];
  surface_->evaluate(uv_, 2, m, &normal);
  point = KvGePoint3d::kOrigin + m[0];
  sv = m[1];
  svv = m[2];
  su = m[3];
  suv = m[4];
  suu = m[6];
  order_ = 2;
  return order_;
}

bool KvGeSurfaceEvalCache::normalDerivatives(KvGeVector3d& n, KvGeVector3d& dnu,
                                             KvGeVector3d& dnv) {
  evaluate(2);
  const KvGeVector3d cross = su.cross(sv);
  const double a = cross.length();
  if (a < 1e-16) return false;
  n = normal;
  const KvGeVector3d dNu = suu.cross(sv) + su.cross(suv);
  const KvGeVector3d dNv = suv.cross(sv) + su.cross(svv);
  dnu = (dNu - n * dNu.dotProduct(n)) * (1.0 / a);
  dnv = (dNv - n * dNv.dotProduct(n)) * (1.0 / a);
  return true;
}

bool KvGeSurfaceEvalCache::frameDerivatives(KvGeVector3d& t, KvGeVector3d& dtu, KvGeVector3d& dtv,
                                            KvGeVector3d& b, KvGeVector3d& dbu,
                                            KvGeVector3d& dbv) {
  evaluate(2);
  const double c = su.length();
  if (!(c > 0.0)) return false;
  t = su * (1.0 / c);
  dtu = (suu - t * suu.dotProduct(t)) * (1.0 / c);
  dtv = (suv - t * suv.dotProduct(t)) * (1.0 / c);
  KvGeVector3d n, dnu, dnv;
  if (!normalDerivatives(n, dnu, dnv)) return false;
  const KvGeVector3d w = n.cross(t);
  const double length = w.length();
  if (length <= 1e-10) return false;
  b = w * (1.0 / length);
  dbu = n.cross(dtu) + dnu.cross(t);
  dbv = n.cross(dtv) + dnv.cross(t);
  return true;
}

bool kvgeFootPointNewton(KvGeSurfaceEvalCache& cache, const KvGePoint3d& point) {
  double lu = 0.0, lv = 0.0;
  envelopeLengths(cache.surface(), lu, lv);
  const double mu = 0.2 * lu, mv = 0.2 * lv;
  double g0 = std::numeric_limits<double>::infinity();
  double du = std::numeric_limits<double>::infinity(), dv = du;
  double g = 0.0;
  int32_t i = 0;
  for (;; ++i) {
    cache.evaluate(2);
    if (cache.normal.isNotLongerThan(kvgeDefaultTolerance.equalVector)) return false;
    const KvGeVector3d d = point - cache.point;
    const double gu = d.dotProduct(cache.su), gv = d.dotProduct(cache.sv);
    g = gu * gu + gv * gv;
    if (g < 1e-16) break;
    if (i > 0 && std::fabs(du) <= 1e-10 * lu && std::fabs(dv) <= 1e-10 * lv) break;
    if (i == 5 || (i > 0 && g0 < g)) return false;
    const double h = d.dotProduct(cache.suu) - cache.su.dotProduct(cache.su);
    const double a = d.dotProduct(cache.suv) - cache.su.dotProduct(cache.sv);
    const double k = d.dotProduct(cache.svv) - cache.sv.dotProduct(cache.sv);
    const double det = h * k - a * a;
    const double nu = a * gv - gu * k, nv = gu * a - h * gv;
    if (std::fabs(det) * mu > std::fabs(nu) && std::fabs(nv) < std::fabs(det) * mv) {
      du = nu / det;
      dv = nv / det;
    } else {
      const double step = std::fabs(nu) * mv > mu * std::fabs(nv) ? mu : mv;
      const double r = std::sqrt(nu * nu + nv * nv);
      if (r == 0.0) break;
      const double scale = signOf(det) * step / r;
      du = scale * nu;
      dv = scale * nv;
    }
    g0 = g;
    cache.setParam(KvGePoint2d(cache.param().x + du, cache.param().y + dv));
  }
  if (i > 0 && g0 < g) cache.setParam(KvGePoint2d(cache.param().x - du, cache.param().y - dv));
  cache.evaluate(2);
  return (point - cache.point).cross(cache.normal).length() < 1e-10;
}

bool kvgeFootPointFrame(KvGeSurfaceEvalCache& cache, const KvGePoint3d& point) {
  double lu = 0.0, lv = 0.0;
  envelopeLengths(cache.surface(), lu, lv);
  const double mu = 0.1 * lu, mv = 0.1 * lv;
  double e0 = std::numeric_limits<double>::infinity();
  double du = std::numeric_limits<double>::infinity(), dv = du;
  KvGePoint2d accepted = cache.param();
  double e = std::numeric_limits<double>::infinity();
  const auto quotient = [](double a, double b) { return b != 0.0 ? a / b : 0.0; };
  const auto significant = [](double x) { return std::fabs(x) > 1e-10; };
  for (int32_t step = 0; step < 100; ++step) {
    KvGeVector3d t, dtu, dtv, b, dbu, dbv;
    if (!cache.frameDerivatives(t, dtu, dtv, b, dbu, dbv)) return false;
    const KvGeVector3d d = point - cache.point;
    const double r1 = d.dotProduct(t), r2 = d.dotProduct(b);
    e = r1 * r1 + r2 * r2;
    if (e < 1e-16) break;
    if (step > 0) {
      if (std::fabs(du) <= 1e-10 * lu && !isNotNegligible(dv, lv)) break;
      if (e > e0) {
        // Back to the accepted parameter with a shorter step.
        const double h = std::max(e0 / (e + e0), 0.1);
        du *= h;
        dv *= h;
        cache.setParam(KvGePoint2d(accepted.x + du, accepted.y + dv));
        continue;
      }
    }
    accepted = cache.param();
    e0 = e;
    const double fi = d.dotProduct(dtu) - t.dotProduct(cache.su);
    const double fj = d.dotProduct(dtv) - t.dotProduct(cache.sv);
    const double ff = d.dotProduct(dbu) - b.dotProduct(cache.su);
    const double fm = d.dotProduct(dbv) - b.dotProduct(cache.sv);
    const double det = fi * fm - fj * ff;
    const double q = fj * r2 - fm * r1, r = ff * r1 - fi * r2;
    bool scaled = false;
    if (std::fabs(q) < std::fabs(det) * mu && std::fabs(det) * mv > std::fabs(r)) {
      du = q / det;
      dv = r / det;
    } else if (!significant(fi) && !significant(fj)) {
      du = quotient(-r2, ff);
      dv = quotient(-r2, fm);
      scaled = (ff == 0.0 && fm == 0.0) || std::fabs(du) > mu || std::fabs(dv) > mv;
    } else if (!significant(ff) && !significant(fm)) {
      du = quotient(-r1, fi);
      dv = quotient(-r1, fj);
      scaled = (fi == 0.0 && fj == 0.0) || std::fabs(du) > mu || std::fabs(dv) > mv;
    } else if (significant(ff) || significant(fi)) {
      if (significant(fj) || significant(fm)) {
        scaled = true;
      } else {
        const double a = quotient(-r1, fi), c = quotient(-r2, ff);
        du = a == -c ? a : 0.5 * (a + c);
        dv = 0.0;
        if ((fi == 0.0 && ff == 0.0) || std::fabs(du) > mu) du = signOf(du) * mu;
      }
    } else {
      const double a = quotient(-r1, fj), c = quotient(-r2, fm);
      dv = a == -c ? a : 0.5 * (a + c);
      du = 0.0;
      if ((fj == 0.0 && fm == 0.0) || std::fabs(dv) > mv) dv = signOf(dv) * mv;
    }
    if (scaled) {
      if (q == 0.0 && r == 0.0) break;
      const double z = signOf(det) * (std::fabs(r) * mu < std::fabs(q) * mv ? std::fabs(mu / q)
                                                                           : std::fabs(mv / r));
      du = q * z;
      dv = r * z;
    }
    cache.setParam(KvGePoint2d(cache.param().x + du, cache.param().y + dv));
  }
  return e < 1e-12;
}
