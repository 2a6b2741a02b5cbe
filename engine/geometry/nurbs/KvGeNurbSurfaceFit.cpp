#include <cstdint>

#include "KvError.h"
#include "KvGeHermiteSurfaceInterpolation.h"
#include "KvGeNurbSurfaceImpl.h"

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
      // Corner (a, b) of the patch lies at (u_(i + a), v_(j + b)).
      KvGeVector3d bezier[4][4];
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          const int32_t k = at(i + a, j + b);
          bezier[2 * a][2 * b] = points[k] - KvGePoint3d::kOrigin;
          bezier[2 * a][2 * b + 1] = tangentsV[k];
          bezier[2 * a + 1][2 * b] = tangentsU[k];
          bezier[2 * a + 1][2 * b + 1] = mixed[k];
        }
      kvgeHermitePatchToBezier(bezier, uParams[i + 1] - uParams[i], vParams[j + 1] - vParams[j]);
      // Inner rows and columns belong to one patch each; the outer ones only to the patches at
      // that side of the grid.
      for (int r = 0; r < 4; ++r) {
        if ((r == 0 && j != 0) || (r == 3 && j != nv - 2)) continue;
        for (int c = 0; c < 4; ++c) {
          if ((c == 0 && i != 0) || (c == 3 && i != nu - 2)) continue;
          grid.writableAt((2 * j + r) * rowLength + 2 * i + c) =
              KvGePoint3d::kOrigin + bezier[c][r];
        }
      }
    }
  }
  KvArray<KvGePoint3d> net;
  kvgeTransposePointGrid(net, grid, rowLength, rowCount);
  set(3, 3, 0, 0, rowLength, rowCount, net, KvArray<double>(), knotsU, knotsV);
}
