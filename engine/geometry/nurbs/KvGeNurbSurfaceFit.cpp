#include <cstdint>

#include "KvError.h"
#include "KvGeNurbSurfaceImpl.h"

void kvgeHermitePatchToBezier(KvGePoint3d* out, const KvGePoint3d* p, const KvGeVector3d* tu,
                              const KvGeVector3d* tv, const KvGeVector3d* twist, double hu,
                              double hv) {
  // b(r, c) at 4r + c, r along v and c along u; the corners are the patch's four data points.
  const auto b = [out](int r, int c) -> KvGePoint3d& { return out[4 * r + c]; };
  b(0, 0) = p[0];
  b(0, 3) = p[1];
  b(3, 0) = p[2];
  b(3, 3) = p[3];
  const double su = hu / 3.0, sv = hv / 3.0;
  b(0, 1) = p[0] + tu[0] * su;
  b(0, 2) = p[1] - tu[1] * su;
  b(3, 1) = p[2] + tu[2] * su;
  b(3, 2) = p[3] - tu[3] * su;
  b(1, 0) = p[0] + tv[0] * sv;
  b(1, 3) = p[1] + tv[1] * sv;
  b(2, 0) = p[2] - tv[2] * sv;
  b(2, 3) = p[3] - tv[3] * sv;
  // The inner points carry the twist: d2S/dudv at a corner is 9 (b11 - b10 - b01 + b00) / (hu hv).
  const double k = hu * hv / 9.0;
  b(1, 1) = b(0, 1) + (b(1, 0) - p[0]) + twist[0] * k;
  b(1, 2) = b(0, 2) + (b(1, 3) - p[1]) - twist[1] * k;
  b(2, 1) = b(2, 0) + (b(3, 1) - p[2]) - twist[2] * k;
  b(2, 2) = b(2, 3) + (b(3, 2) - p[3]) + twist[3] * k;
}

void kvgeTransposePointGrid(KvArray<KvGePoint3d>& out, const KvArray<KvGePoint3d>& in, int32_t p,
                            int32_t q) {
  out.resize(in.length());
  for (int32_t r = 0; r < q; ++r)
    for (int32_t i = 0; i < p; ++i)
      out.writableAt(i * q + r) = in[i + p * r];
}

void KvGeNurbSurfaceImpl::setFitData(const KvArray<KvGePoint3d>& points,
                                     const KvArray<KvGeVector3d>& tangentsU,
                                     const KvArray<KvGeVector3d>& tangentsV,
                                     const KvArray<KvGeVector3d>& mixed,
                                     const KvGeKnotSequence& uParams,
                                     const KvGeKnotSequence& vParams, const KvGeTolerance&) {
  const int32_t nu = uParams.length();
  const int32_t nv = vParams.length();
  // Checked before anything is sized: every grid must hold nu x nv entries, so the control grid
  // below is bounded by the input the caller already holds.
  if (nu < 2 || nv < 2) throw KvError_InvalidIndex();
  const int64_t cells = int64_t(nu) * nv;
  if (points.length() < cells || tangentsU.length() < cells || tangentsV.length() < cells ||
      mixed.length() < cells || int64_t(2) * nu > INT32_MAX / (int64_t(2) * nv))
    throw KvError_InvalidIndex();
  const auto doubled = [](const KvGeKnotSequence& params) {
    const int32_t n = params.length();
    KvArray<double> k;
    k.reserve(2 * n + 4);
    for (int c = 0; c < 4; ++c)
      k.append(params[0]);
    for (int32_t i = 1; i + 1 < n; ++i) {
      k.append(params[i]);
      k.append(params[i]);
    }
    for (int c = 0; c < 4; ++c)
      k.append(params[n - 1]);
    return KvGeKnotSequence(k, 1e-9);
  };
  const KvGeKnotSequence knotsU = doubled(uParams);
  const KvGeKnotSequence knotsV = doubled(vParams);
  const int32_t rowLength = 2 * nu;
  const int32_t rowCount = 2 * nv;
  KvArray<KvGePoint3d> grid;
  grid.resize(rowLength * rowCount);
  const auto at = [nu](int32_t i, int32_t j) { return j * nu + i; };
  for (int32_t j = 0; j + 1 < nv; ++j) {
    for (int32_t i = 0; i + 1 < nu; ++i) {
      const int32_t corner[4] = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
      KvGePoint3d p[4];
      KvGeVector3d tu[4], tv[4], m[4];
      for (int c = 0; c < 4; ++c) {
        p[c] = points[corner[c]];
        tu[c] = tangentsU[corner[c]];
        tv[c] = tangentsV[corner[c]];
        m[c] = mixed[corner[c]];
      }
      KvGePoint3d bezier[16];
      kvgeHermitePatchToBezier(bezier, p, tu, tv, m, uParams[i + 1] - uParams[i],
                               vParams[j + 1] - vParams[j]);
      // Inner rows and columns belong to one patch each; the outer ones only to the patches at
      // that side of the grid.
      for (int r = 0; r < 4; ++r) {
        if ((r == 0 && j != 0) || (r == 3 && j != nv - 2)) continue;
        for (int c = 0; c < 4; ++c) {
          if ((c == 0 && i != 0) || (c == 3 && i != nu - 2)) continue;
          grid.writableAt((2 * j + r) * rowLength + 2 * i + c) = bezier[4 * r + c];
        }
      }
    }
  }
  KvArray<KvGePoint3d> net;
  kvgeTransposePointGrid(net, grid, rowLength, rowCount);
  set(3, 3, 0, 0, rowLength, rowCount, net, KvArray<double>(), knotsU, knotsV);
}
