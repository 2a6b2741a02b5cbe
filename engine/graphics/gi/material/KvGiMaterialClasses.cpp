#include "KvGiMaterialClasses.h"

#include "KvGiClassInstall.h"
#include "KvGiMapperItemsImpl.h"
#include "KvGiMaterialItemsImpl.h"
#include "KvGiMaterialTextureManagerImpl.h"
#include "KvGiNoiseGeneratorImpl.h"
#include "KvGiProceduralGeneratorImpl.h"
#include "KvGiProjectorImpl.h"
#include "KvGiRasterImageLoaderImpl.h"

void kvgiInstallMaterialClasses() {
  kvgiInstallConstructor<KvGiDefaultMaterialTextureDataImpl, KvGiDefaultTextureData>();
  kvgiInstallConstructor<KvGiMaterialTextureEntry, KvGiMaterialTextureEntryImpl>();
  kvgiInstallConstructor<KvGiMaterialItem, KvGiMaterialItemImpl>();
  kvgiInstallConstructor<KvGiMaterialRenderItem, KvGiMaterialRenderItemImpl>();
  kvgiInstallConstructor<KvGiMaterialTextureManager, KvGiMaterialTextureManagerImpl>();
  kvgiInstallConstructor<KvGiMapperItemEntry, KvGiMapperItemEntryImpl>();
  kvgiInstallConstructor<KvGiMapperItem, KvGiMapperItemImpl>();
  kvgiInstallConstructor<KvGiMapperRenderItem, KvGiMapperRenderItemImpl>();
  kvgiInstallConstructor<KvGiXYProjector, KvGiXYProjectorImpl>();
  kvgiInstallConstructor<KvGiPlaneProjector, KvGiPlaneProjectorImpl>();
  kvgiInstallConstructor<KvGiNoiseGenerator, KvGiNoiseGeneratorImpl>();
  kvgiInstallConstructor<KvGiProceduralGenerator, KvGiProceduralGeneratorImpl>();
  kvgiInstallConstructor<KvGiRasterImageLoader, KvGiRasterImageLoaderImpl>();
}
