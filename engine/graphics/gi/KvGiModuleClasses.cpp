#include "KvGiModuleClasses.h"

#include "KvError.h"
#include "KvGiConveyorNodes.h"
#include "KvGiRasterImageLoader.h"
#include "KvRaise.h"

namespace {

// Hidden-line results come from the hidden-line remover; the class object itself makes none.
KvRxObjectPtr constructNoHlrResults() { return KvRxObjectPtr(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvGiHlrResults, KvRxObject, constructNoHlrResults)
KV_RX_DEFINE_MEMBERS(KvGiConveyorNode, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLinetypeApplier, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiConveyorEmbranchment, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiExtAccum, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiHLRemover, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLinetyper, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiModelToViewProc, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiModelSection, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSectionGeometryMap, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSectionGeometryManager, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiOrthoClipper, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiOrthoPrismIntersector, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiOrthoClipperEx, KvGiOrthoClipper, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSectionGeometryOutput, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiCuttedGeometryOutput, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiClippedGeometryConnector, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPerspectivePreprocessor, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRectIntersDetector, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSelector, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSpatialFilter, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiXform, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMetafiler, KvGiConveyorNode, nullptr)

KvSmartPtr<KvGiMetafiler> KvGiMetafiler::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvRxObjectPtr made = c->newInstance();
  if (!made) kvThrowError(eNotInitializedYet);
  return cast(made.get());
}
KV_RX_DEFINE_MEMBERS(KvGiPolyline, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSelectProc, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPlotGenerator, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiProceduralGeneratorPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiProceduralGenerator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialTextureData, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiDefaultMaterialTextureDataImpl, KvGiMaterialTextureData, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialTextureLoadPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialTextureLoaderExt, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialTextureManager, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialTextureEntry, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialItem, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMaterialRenderItem, KvGiMaterialItem, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMapperItemEntry, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMapperItem, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMapperRenderItem, KvGiMapperItem, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiNoiseGenerator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRasterImageLoaderPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRasterImageLoader, KvRxObject, nullptr)

KvSmartPtr<KvGiRasterImageLoader> KvGiRasterImageLoader::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  return cast(c->newInstance().get());
}
namespace {

template <class T>
KvSmartPtr<T> createThroughClass() {
  KvRxClass* c = T::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvSmartPtr<T> made = T::cast(c->newInstance().get());
  if (!made) kvThrowError(eNotThatKindOfClass);
  return made;
}

}  // namespace

KvSmartPtr<KvGiMapperItemEntry> KvGiMapperItemEntry::createInstance() {
  return createThroughClass<KvGiMapperItemEntry>();
}
KvSmartPtr<KvGiMapperItem> KvGiMapperItem::createInstance() {
  return createThroughClass<KvGiMapperItem>();
}
KvSmartPtr<KvGiMapperRenderItem> KvGiMapperRenderItem::createInstance() {
  return createThroughClass<KvGiMapperRenderItem>();
}
KV_RX_DEFINE_MEMBERS(KvGiXYProjector, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPlaneProjector, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiXformOptimizer, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiTranslationXform, KvGiXformOptimizer, nullptr)
KvSmartPtr<KvGiTranslationXform> KvGiTranslationXform::createObject() {
  return createThroughClass<KvGiTranslationXform>();
}
KV_RX_DEFINE_MEMBERS(KvGiDgLinetypeTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiDgLinetyper, KvGiLinetyper, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLinetypeRedir, KvGiDgLinetyper, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiContextualColors, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiContextualColorsImpl, KvGiContextualColors,
                     kvgiConstructContextualColorsImpl)
KV_RX_DEFINE_MEMBERS(KvGiContextualColorsRedir, KvGiContextualColors,
                     kvgiConstructContextualColorsRedir)
KV_RX_DEFINE_MEMBERS(KvGiTransientManager, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiTransientManagerPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiGeometryRecorderPlayer, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPointCloud, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPointCloudFilter, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPointCloudExtentsReceiver, KvGiPointCloudReceiver,
                     kvgiConstructPointCloudExtentsReceiver)
KV_RX_DEFINE_MEMBERS(KvGiPointCloudXformFilter, KvGiPointCloudFilter,
                     kvgiConstructPointCloudXformFilter)
KV_RX_DEFINE_MEMBERS(KvGiCollideProc, KvGiConveyorNode, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiBrep, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiProgressiveMesh, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiProgressiveMeshEx, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiShellToolkit, KvRxObject, nullptr)

namespace {

constexpr KvGiClassFunction kRegistrations[] = {
    &KvGiHlrResults::registerClass,
    &KvGiConveyorNode::registerClass,
    &KvGiLinetypeApplier::registerClass,
    &KvGiConveyorEmbranchment::registerClass,
    &KvGiExtAccum::registerClass,
    &KvGiHLRemover::registerClass,
    &KvGiLinetyper::registerClass,
    &KvGiModelToViewProc::registerClass,
    &KvGiModelSection::registerClass,
    &KvGiSectionGeometryMap::registerClass,
    &KvGiSectionGeometryManager::registerClass,
    &KvGiOrthoClipper::registerClass,
    &KvGiOrthoPrismIntersector::registerClass,
    &KvGiOrthoClipperEx::registerClass,
    &KvGiSectionGeometryOutput::registerClass,
    &KvGiCuttedGeometryOutput::registerClass,
    &KvGiClippedGeometryConnector::registerClass,
    &KvGiPerspectivePreprocessor::registerClass,
    &KvGiRectIntersDetector::registerClass,
    &KvGiSelector::registerClass,
    &KvGiSpatialFilter::registerClass,
    &KvGiXform::registerClass,
    &KvGiMetafiler::registerClass,
    &KvGiGeometryMetafile::registerClass,
    &KvGiPolyline::registerClass,
    &KvGiSelectProc::registerClass,
    &KvGiPlotGenerator::registerClass,
    &KvGiProceduralGeneratorPE::registerClass,
    &KvGiProceduralGenerator::registerClass,
    &KvGiMaterialTextureData::registerClass,
    &KvGiDefaultMaterialTextureDataImpl::registerClass,
    &KvGiMaterialTextureLoadPE::registerClass,
    &KvGiMaterialTextureLoaderExt::registerClass,
    &KvGiMaterialTextureManager::registerClass,
    &KvGiMaterialTextureEntry::registerClass,
    &KvGiMaterialItem::registerClass,
    &KvGiMaterialRenderItem::registerClass,
    &KvGiMapperItemEntry::registerClass,
    &KvGiMapperItem::registerClass,
    &KvGiMapperRenderItem::registerClass,
    &KvGiNoiseGenerator::registerClass,
    &KvGiRasterImageLoaderPE::registerClass,
    &KvGiRasterImageLoader::registerClass,
    &KvGiXYProjector::registerClass,
    &KvGiPlaneProjector::registerClass,
    &KvGiXformOptimizer::registerClass,
    &KvGiTranslationXform::registerClass,
    &KvGiDgLinetypeTraits::registerClass,
    &KvGiDgLinetyper::registerClass,
    &KvGiLinetypeRedir::registerClass,
    &KvGiContextualColors::registerClass,
    &KvGiContextualColorsImpl::registerClass,
    &KvGiContextualColorsRedir::registerClass,
    &KvGiTransientManager::registerClass,
    &KvGiTransientManagerPE::registerClass,
    &KvGiGeometryRecorderPlayer::registerClass,
    &KvGiPointCloud::registerClass,
    &KvGiPointCloudFilter::registerClass,
    &KvGiPointCloudExtentsReceiver::registerClass,
    &KvGiPointCloudXformFilter::registerClass,
    &KvGiCollideProc::registerClass,
    &KvGiBrep::registerClass,
    &KvGiProgressiveMesh::registerClass,
    &KvGiProgressiveMeshEx::registerClass,
    &KvGiShellToolkit::registerClass,
};

// Not the reverse of the registrations; removal only takes a class out of the dictionary by
// name, so a parent may go before its children.
constexpr KvGiClassFunction kRemovals[] = {
    &KvGiPlotGenerator::unregisterClass,
    &KvGiPointCloudXformFilter::unregisterClass,
    &KvGiPointCloudExtentsReceiver::unregisterClass,
    &KvGiPointCloudFilter::unregisterClass,
    &KvGiPointCloud::unregisterClass,
    &KvGiGeometryRecorderPlayer::unregisterClass,
    &KvGiTransientManagerPE::unregisterClass,
    &KvGiTransientManager::unregisterClass,
    &KvGiContextualColorsRedir::unregisterClass,
    &KvGiContextualColorsImpl::unregisterClass,
    &KvGiContextualColors::unregisterClass,
    &KvGiLinetypeRedir::unregisterClass,
    &KvGiDgLinetyper::unregisterClass,
    &KvGiDgLinetypeTraits::unregisterClass,
    &KvGiHlrResults::unregisterClass,
    &KvGiTranslationXform::unregisterClass,
    &KvGiXformOptimizer::unregisterClass,
    &KvGiPlaneProjector::unregisterClass,
    &KvGiXYProjector::unregisterClass,
    &KvGiRasterImageLoader::unregisterClass,
    &KvGiRasterImageLoaderPE::unregisterClass,
    &KvGiNoiseGenerator::unregisterClass,
    &KvGiMapperRenderItem::unregisterClass,
    &KvGiMapperItem::unregisterClass,
    &KvGiMapperItemEntry::unregisterClass,
    &KvGiMaterialRenderItem::unregisterClass,
    &KvGiMaterialItem::unregisterClass,
    &KvGiMaterialTextureEntry::unregisterClass,
    &KvGiMaterialTextureManager::unregisterClass,
    &KvGiMaterialTextureLoaderExt::unregisterClass,
    &KvGiMaterialTextureLoadPE::unregisterClass,
    &KvGiDefaultMaterialTextureDataImpl::unregisterClass,
    &KvGiMaterialTextureData::unregisterClass,
    &KvGiProceduralGenerator::unregisterClass,
    &KvGiProceduralGeneratorPE::unregisterClass,
    &KvGiLinetypeApplier::unregisterClass,
    &KvGiConveyorEmbranchment::unregisterClass,
    &KvGiExtAccum::unregisterClass,
    &KvGiHLRemover::unregisterClass,
    &KvGiLinetyper::unregisterClass,
    &KvGiSectionGeometryMap::unregisterClass,
    &KvGiSectionGeometryManager::unregisterClass,
    &KvGiModelSection::unregisterClass,
    &KvGiModelToViewProc::unregisterClass,
    &KvGiClippedGeometryConnector::unregisterClass,
    &KvGiCuttedGeometryOutput::unregisterClass,
    &KvGiSectionGeometryOutput::unregisterClass,
    &KvGiOrthoClipperEx::unregisterClass,
    &KvGiOrthoClipper::unregisterClass,
    &KvGiOrthoPrismIntersector::unregisterClass,
    &KvGiPerspectivePreprocessor::unregisterClass,
    &KvGiRectIntersDetector::unregisterClass,
    &KvGiSelector::unregisterClass,
    &KvGiSpatialFilter::unregisterClass,
    &KvGiXform::unregisterClass,
    &KvGiConveyorNode::unregisterClass,
    &KvGiMetafiler::unregisterClass,
    &KvGiGeometryMetafile::unregisterClass,
    &KvGiPolyline::unregisterClass,
    &KvGiSelectProc::unregisterClass,
    &KvGiCollideProc::unregisterClass,
    &KvGiBrep::unregisterClass,
    &KvGiProgressiveMesh::unregisterClass,
    &KvGiProgressiveMeshEx::unregisterClass,
    &KvGiShellToolkit::unregisterClass,
};

}  // namespace

std::span<const KvGiClassFunction> kvgiModuleClassRegistrations() { return kRegistrations; }

std::span<const KvGiClassFunction> kvgiModuleClassRemovals() { return kRemovals; }
