#include "KvGiMaterialClasses.h"

#include "KvGiMapperItemsImpl.h"
#include "KvGiMaterialItemsImpl.h"
#include "KvGiMaterialTextureManagerImpl.h"
#include "KvGiNoiseGeneratorImpl.h"
#include "KvGiProceduralGeneratorImpl.h"
#include "KvGiProjectorImpl.h"
#include "KvGiRasterImageLoaderImpl.h"

namespace {

KvRxObjectPtr constructNoiseGenerator() {
  return KvRxObjectImpl<KvGiNoiseGeneratorImpl>::createObject();
}
KvRxObjectPtr constructRasterImageLoader() {
  return KvRxObjectImpl<KvGiRasterImageLoaderImpl>::createObject();
}
KvRxObjectPtr constructProceduralGenerator() {
  return KvRxObjectImpl<KvGiProceduralGeneratorImpl>::createObject();
}

KvRxObjectPtr constructXYProjector() {
  return KvRxObjectImpl<KvGiXYProjectorImpl>::createObject();
}
KvRxObjectPtr constructPlaneProjector() {
  return KvRxObjectImpl<KvGiPlaneProjectorImpl>::createObject();
}

template <class Interface, class Impl>
void install() {
  if (KvRxClass* c = Interface::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr { return KvRxObjectImpl<Impl>::createObject(); });
}

}  // namespace

void kvgiInstallMaterialClasses() {
  install<KvGiDefaultMaterialTextureDataImpl, KvGiDefaultTextureData>();
  install<KvGiMaterialTextureEntry, KvGiMaterialTextureEntryImpl>();
  install<KvGiMaterialItem, KvGiMaterialItemImpl>();
  install<KvGiMaterialRenderItem, KvGiMaterialRenderItemImpl>();
  install<KvGiMaterialTextureManager, KvGiMaterialTextureManagerImpl>();
  install<KvGiMapperItemEntry, KvGiMapperItemEntryImpl>();
  install<KvGiMapperItem, KvGiMapperItemImpl>();
  install<KvGiMapperRenderItem, KvGiMapperRenderItemImpl>();
  if (KvRxClass* c = KvGiXYProjector::staticClass()) c->assignConstructor(&constructXYProjector);
  if (KvRxClass* c = KvGiPlaneProjector::staticClass())
    c->assignConstructor(&constructPlaneProjector);
  if (KvRxClass* c = KvGiNoiseGenerator::staticClass()) c->assignConstructor(&constructNoiseGenerator);
  if (KvRxClass* c = KvGiProceduralGenerator::staticClass())
    c->assignConstructor(&constructProceduralGenerator);
  if (KvRxClass* c = KvGiRasterImageLoader::staticClass())
    c->assignConstructor(&constructRasterImageLoader);
}
