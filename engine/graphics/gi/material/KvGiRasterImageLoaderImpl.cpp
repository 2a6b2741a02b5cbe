#include "KvGiRasterImageLoaderImpl.h"

#include "KvGiModuleClasses.h"

KvSmartPtr<KvGiRasterImage> KvGiRasterImageLoaderImpl::loadRasterImage(
    const KvString& fileName, KvSmartPtr<KvGiContext> context, int32_t hint) {
  // The loader's own class first, then the context's.
  KvSmartPtr<KvGiRasterImageLoaderPE> loader = KvGiRasterImageLoaderPE::query(this);
  if (!loader && context) loader = KvGiRasterImageLoaderPE::query(context.get());
  if (loader) return loader->loadRasterImage(fileName, context ? context->database() : nullptr, hint);
  // No extension: the file as named, through the raster services when they are there.
  const KvSmartPtr<KvRxRasterServices> services = kvgiRasterServices();
  return services ? kvgiReadRasterFile(*services, fileName) : KvSmartPtr<KvGiRasterImage>();
}
