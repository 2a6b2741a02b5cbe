#include "KvDbDxfFilerClasses.h"

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDxfAdapters.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"

void kvdbRegisterDxfFilerClasses() {
  KvDbCommonDxfFilerImpl::registerClass();
  KvDbAsciiDxfFilerImpl::registerClass();
  KvDbBinaryDxfFilerImpl::registerClass();
  KvDbDxfLoader::registerClass();
  KvDbDxfWriter::registerClass();
  kvdbRegisterDxfAdapterClasses();
}

void kvdbUnregisterDxfFilerClasses() {
  kvdbUnregisterDxfAdapterClasses();
  KvDbDxfWriter::unregisterClass();
  KvDbDxfLoader::unregisterClass();
  KvDbBinaryDxfFilerImpl::unregisterClass();
  KvDbAsciiDxfFilerImpl::unregisterClass();
  KvDbCommonDxfFilerImpl::unregisterClass();
}
