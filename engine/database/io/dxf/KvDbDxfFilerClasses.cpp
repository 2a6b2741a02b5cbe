#include "KvDbDxfFilerClasses.h"

#include "KvBagFiler.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDxfAdapters.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbMlnDxfFilerImpl.h"
#include "KvDsObject.h"

void kvdbRegisterDxfFilerClasses() {
  KvDbCommonDxfFilerImpl::registerClass();
  KvDbAsciiDxfFilerImpl::registerClass();
  KvDbMlnDxfFilerImpl::registerClass();
  KvDbBinaryDxfFilerImpl::registerClass();
  KvBagFiler::registerClass();
  KvDbDxfLoader::registerClass();
  KvDbDxfWriter::registerClass();
  kvdbRegisterDxfAdapterClasses();
  KvDs::kvdsRegisterObjectClasses();
}

void kvdbUnregisterDxfFilerClasses() {
  KvDs::kvdsUnregisterObjectClasses();
  kvdbUnregisterDxfAdapterClasses();
  KvDbDxfWriter::unregisterClass();
  KvDbDxfLoader::unregisterClass();
  KvBagFiler::unregisterClass();
  KvDbBinaryDxfFilerImpl::unregisterClass();
  KvDbMlnDxfFilerImpl::unregisterClass();
  KvDbAsciiDxfFilerImpl::unregisterClass();
  KvDbCommonDxfFilerImpl::unregisterClass();
}
