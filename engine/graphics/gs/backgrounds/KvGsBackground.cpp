#include "KvGsBackground.h"

#include "KvGsClassCreation.h"

KV_RX_DEFINE_MEMBERS(KvGsBackground, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsSolidBackgroundImpl, KvGsBackground,
                     kvrxConstructPlain<KvGsSolidBackgroundImpl>)
KV_RX_DEFINE_MEMBERS(KvGsGradientBackgroundImpl, KvGsBackground,
                     kvrxConstructPlain<KvGsGradientBackgroundImpl>)
KV_RX_DEFINE_MEMBERS(KvGsImageBackgroundImpl, KvGsBackground,
                     kvrxConstructPlain<KvGsImageBackgroundImpl>)
KV_RX_DEFINE_MEMBERS(KvGsGroundPlaneBackgroundImpl, KvGsBackground,
                     kvrxConstructPlain<KvGsGroundPlaneBackgroundImpl>)
KV_RX_DEFINE_MEMBERS(KvGsSkyBackgroundImpl, KvGsBackground,
                     kvrxConstructPlain<KvGsSkyBackgroundImpl>)
KV_RX_DEFINE_MEMBERS(KvGsIBLBackgroundImpl, KvGsBackground,
                     kvrxConstructPlain<KvGsIBLBackgroundImpl>)

KvSmartPtr<KvGsSolidBackgroundImpl> KvGsSolidBackgroundImpl::createInstance() {
  return kvgsCreateThroughClass<KvGsSolidBackgroundImpl>();
}
KvSmartPtr<KvGsGradientBackgroundImpl> KvGsGradientBackgroundImpl::createInstance() {
  return kvgsCreateThroughClass<KvGsGradientBackgroundImpl>();
}
KvSmartPtr<KvGsImageBackgroundImpl> KvGsImageBackgroundImpl::createInstance() {
  return kvgsCreateThroughClass<KvGsImageBackgroundImpl>();
}
KvSmartPtr<KvGsGroundPlaneBackgroundImpl> KvGsGroundPlaneBackgroundImpl::createInstance() {
  return kvgsCreateThroughClass<KvGsGroundPlaneBackgroundImpl>();
}
KvSmartPtr<KvGsSkyBackgroundImpl> KvGsSkyBackgroundImpl::createInstance() {
  return kvgsCreateThroughClass<KvGsSkyBackgroundImpl>();
}
KvSmartPtr<KvGsIBLBackgroundImpl> KvGsIBLBackgroundImpl::createInstance() {
  return kvgsCreateThroughClass<KvGsIBLBackgroundImpl>();
}

int32_t kvgsBackgroundIndexOfKind(int32_t drawableKind) {
  switch (drawableKind) {
    case kKvGiSolidBackgroundKind:
      return 0;
    case kKvGiGradientBackgroundKind:
      return 1;
    case kKvGiImageBackgroundKind:
      return 2;
    case kKvGiGroundPlaneBackgroundKind:
      return 3;
    case kKvGiSkyBackgroundKind:
      return 4;
    case kKvGiIBLBackgroundKind:
      return 5;
    default:
      return -1;
  }
}

namespace {

template <class Impl>
KvSmartPtr<KvGsBackground> createBackgroundOf() {
  return KvSmartPtr<KvGsBackground>::fromObject(Impl::createInstance().get());
}

}  // namespace

KvSmartPtr<KvGsBackground> kvgsCreateBackground(int32_t index) {
  switch (index) {
    case 0:
      return createBackgroundOf<KvGsSolidBackgroundImpl>();
    case 1:
      return createBackgroundOf<KvGsGradientBackgroundImpl>();
    case 2:
      return createBackgroundOf<KvGsImageBackgroundImpl>();
    case 3:
      return createBackgroundOf<KvGsGroundPlaneBackgroundImpl>();
    case 4:
      return createBackgroundOf<KvGsSkyBackgroundImpl>();
    case 5:
      return createBackgroundOf<KvGsIBLBackgroundImpl>();
    default:
      return {};
  }
}

void KvGsIBLBackgroundImpl::draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable* drawable,
                                 const KvGsBackgroundRecord* record,
                                 KvGsPropertiesDirectRenderOutput* output) {
  const auto* ibl = record ? std::get_if<KvGiIBLBackgroundTraitsData>(record) : nullptr;
  if (!ibl || ibl->displayImage || !ibl->secondaryBackground || !nested_) return;
  nested_->drawNested(vectorizer, drawable, record, output);
}
