#include "KvGiAbstractClipBoundary.h"

KvGiAbstractClipBoundary::~KvGiAbstractClipBoundary() = default;

std::unique_ptr<KvGiAbstractClipBoundary> KvGiAbstractClipBoundary::clone() const {
  return std::make_unique<KvGiAbstractClipBoundary>(*this);
}

std::unique_ptr<KvGiAbstractClipBoundary> KvGiInvertedClipBoundary::clone() const {
  return std::make_unique<KvGiInvertedClipBoundary>(*this);
}

std::unique_ptr<KvGiAbstractClipBoundary> KvGiExtendedClipBoundary::clone() const {
  return std::make_unique<KvGiExtendedClipBoundary>(*this);
}

std::unique_ptr<KvGiAbstractClipBoundary> KvGiPlanesClipBoundary::clone() const {
  return std::make_unique<KvGiPlanesClipBoundary>(*this);
}
