#include "KvDwgR18ContainerClasses.h"

#include "KvDsFileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvStreamWithCrc32.h"

void kvdbRegisterR18ContainerClasses() {
  KvStreamWithCrc32::registerClass();
  KvDwgR18PagedStream::registerClass();
  KvDwgR18PagedStreamMTHelper::registerClass();
  KvDs::FileController::registerClass();
}

void kvdbUnregisterR18ContainerClasses() {
  KvDs::FileController::unregisterClass();
  KvDwgR18PagedStreamMTHelper::unregisterClass();
  KvDwgR18PagedStream::unregisterClass();
  KvStreamWithCrc32::unregisterClass();
}
