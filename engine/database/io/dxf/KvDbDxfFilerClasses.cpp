#include "KvDbDxfFilerClasses.h"

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"

void kvdbRegisterDxfFilerClasses() {
  KvDbCommonDxfFilerImpl::registerClass();
  KvDbAsciiDxfFilerImpl::registerClass();
  KvDbBinaryDxfFilerImpl::registerClass();
  KvDbDxfLoader::registerClass();
  KvDbDxfWriter::registerClass();
}

void kvdbUnregisterDxfFilerClasses() {
  KvDbDxfWriter::unregisterClass();
  KvDbDxfLoader::unregisterClass();
  KvDbBinaryDxfFilerImpl::unregisterClass();
  KvDbAsciiDxfFilerImpl::unregisterClass();
  KvDbCommonDxfFilerImpl::unregisterClass();
}
