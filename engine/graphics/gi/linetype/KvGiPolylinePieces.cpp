#include "KvGiPolylinePieces.h"

#include <algorithm>

namespace {
constexpr double kZero = 1e-10;
}  // namespace

void KvGiPolylinePieces::assign(int32_t count, const KvGePoint3d* points) {
  points_.assign(points, points + std::max(count, 0));
  params_.resize(points_.size());
  double length = 0.0;
  for (size_t i = 0; i < points_.size(); ++i) {
    if (i > 0) length += points_[i].distanceTo(points_[i - 1]);
    params_[i] = length;
  }
}

KvGePoint3d KvGiPolylinePieces::pointAt(double param) const {
  if (points_.size() < 2) return points_.empty() ? KvGePoint3d() : points_[0];
  const auto at = std::lower_bound(params_.begin(), params_.end(), param);
  const size_t i = std::clamp<size_t>(size_t(at - params_.begin()), 1, params_.size() - 1);
  const double span = params_[i] - params_[i - 1];
  const double t = span > 0.0 ? std::clamp((param - params_[i - 1]) / span, 0.0, 1.0) : 0.0;
  return points_[i - 1] + (points_[i] - points_[i - 1]) * t;
}

void KvGiPolylinePieces::piece(double from, double to, std::vector<KvGePoint3d>& out) const {
  std::vector<double> params;
  piece(from, to, out, params);
}

void KvGiPolylinePieces::piece(double from, double to, std::vector<KvGePoint3d>& out,
                               std::vector<double>& params) const {
  out.clear();
  params.clear();
  out.push_back(pointAt(from));
  params.push_back(from);
  // The lengths grow along the polyline, so the vertices inside the piece are one run of them.
  const auto first = std::upper_bound(params_.begin(), params_.end(), from + kZero);
  for (size_t i = size_t(first - params_.begin()); i < params_.size() && params_[i] < to - kZero;
       ++i) {
    out.push_back(points_[i]);
    params.push_back(params_[i]);
  }
  out.push_back(pointAt(to));
  params.push_back(to);
}

KvGeVector3d KvGiPolylinePieces::directionAt(double param) const {
  if (points_.size() < 2) return KvGeVector3d();
  const auto at = std::upper_bound(params_.begin(), params_.end(), param);
  size_t i = std::clamp<size_t>(size_t(at - params_.begin()), 1, params_.size() - 1) - 1;
  // At a vertex the segment after it; coincident vertices are passed over.
  for (size_t j = i + 1; j < points_.size(); ++j)
    if (!points_[j].isEqualTo(points_[i])) return (points_[j] - points_[i]).unitCopy();
  for (size_t j = points_.size() - 1; j > 0; --j)
    if (!points_[j].isEqualTo(points_[j - 1])) return (points_[j] - points_[j - 1]).unitCopy();
  return KvGeVector3d();
}
