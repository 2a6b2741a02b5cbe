#include "KvDwgFileClasses.h"

#include "KvDwgCrc.h"
#include "KvDwgFileLoader.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12FileWriter.h"
#include "KvDwgR12Recover.h"
#include "KvDwgR18Recover.h"
#include "KvDwgR21Recover.h"
#include "KvDwgRecover.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgFileWriter.h"
#include "KvDwgProxyFiler.h"
#include "KvDwgR18FileWriter.h"
#include "KvDwgR18ContainerClasses.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR24FileLoader.h"
#include "KvDwgR21FileLoader.h"
#include "KvDwgR21FileWriter.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgR24FileWriter.h"
#include "KvDwgR21FileSplitStream.h"
#include "KvRaise.h"

namespace {

struct ClassEntry {
  KvRxClass* (*get)();
  void (*add)();
  void (*remove)();
};

constexpr ClassEntry kClasses[] = {
    {KvStreamWithCrc::staticClass, KvStreamWithCrc::registerClass,
     KvStreamWithCrc::unregisterClass},
    {KvStreamWithCrc16::staticClass, KvStreamWithCrc16::registerClass,
     KvStreamWithCrc16::unregisterClass},
    {KvDwgFileSplitStream::staticClass, KvDwgFileSplitStream::registerClass,
     KvDwgFileSplitStream::unregisterClass},
    {KvDwgR21FileSplitStream::staticClass, KvDwgR21FileSplitStream::registerClass,
     KvDwgR21FileSplitStream::unregisterClass},
    {KvDwgR24FileSplitStream::staticClass, KvDwgR24FileSplitStream::registerClass,
     KvDwgR24FileSplitStream::unregisterClass},
    {KvDwgProxyFiler::staticClass, KvDwgProxyFiler::registerClass,
     KvDwgProxyFiler::unregisterClass},
    {KvDwgFileController::staticClass, KvDwgFileController::registerClass,
     KvDwgFileController::unregisterClass},
    {KvDwgInController::staticClass, KvDwgInController::registerClass,
     KvDwgInController::unregisterClass},
    {KvDwgFileLoader::staticClass, KvDwgFileLoader::registerClass,
     KvDwgFileLoader::unregisterClass},
    {KvDwgR12FileLoader::staticClass, KvDwgR12FileLoader::registerClass,
     KvDwgR12FileLoader::unregisterClass},
    {KvDwgR12Loader::staticClass, KvDwgR12Loader::registerClass, KvDwgR12Loader::unregisterClass},
    {KvDwgR12Recover::staticClass, KvDwgR12Recover::registerClass,
     KvDwgR12Recover::unregisterClass},
    {KvDwgRecover::staticClass, KvDwgRecover::registerClass, KvDwgRecover::unregisterClass},
    {KvDwgR18Recover::staticClass, KvDwgR18Recover::registerClass,
     KvDwgR18Recover::unregisterClass},
    {KvDwgR21Recover::staticClass, KvDwgR21Recover::registerClass,
     KvDwgR21Recover::unregisterClass},
    {KvDwgR18FileLoader::staticClass, KvDwgR18FileLoader::registerClass,
     KvDwgR18FileLoader::unregisterClass},
    {KvDwgR24FileLoader::staticClass, KvDwgR24FileLoader::registerClass,
     KvDwgR24FileLoader::unregisterClass},
    {KvDwgR21PagedStream::staticClass, KvDwgR21PagedStream::registerClass,
     KvDwgR21PagedStream::unregisterClass},
    {KvDwgR21PagedStreamMTHelper::staticClass, KvDwgR21PagedStreamMTHelper::registerClass,
     KvDwgR21PagedStreamMTHelper::unregisterClass},
    {KvDwgR21FileLoader::staticClass, KvDwgR21FileLoader::registerClass,
     KvDwgR21FileLoader::unregisterClass},
    {KvDwgFileWriter::staticClass, KvDwgFileWriter::registerClass,
     KvDwgFileWriter::unregisterClass},
    {KvDwgR18FileWriter::staticClass, KvDwgR18FileWriter::registerClass,
     KvDwgR18FileWriter::unregisterClass},
    {KvDwgR21FileWriter::staticClass, KvDwgR21FileWriter::registerClass,
     KvDwgR21FileWriter::unregisterClass},
    {KvDwgR24FileWriter::staticClass, KvDwgR24FileWriter::registerClass,
     KvDwgR24FileWriter::unregisterClass},
    {KvDwgR27FileWriter::staticClass, KvDwgR27FileWriter::registerClass,
     KvDwgR27FileWriter::unregisterClass},
    {KvDwgR12FileWriter::staticClass, KvDwgR12FileWriter::registerClass,
     KvDwgR12FileWriter::unregisterClass},
};
constexpr int kCount = int(sizeof kClasses / sizeof kClasses[0]);

}  // namespace

void kvdbRegisterDwgFileClasses() {
  for (const ClassEntry& e : kClasses)
    if (e.get()) kvThrowError(eExtendedError);
  for (const ClassEntry& e : kClasses)
    e.add();
  try {
    kvdbRegisterR18ContainerClasses();
  } catch (...) {
    for (int i = kCount - 1; i >= 0; --i)
      kClasses[i].remove();
    throw;
  }
}

void kvdbUnregisterDwgFileClasses() {
  for (const ClassEntry& e : kClasses)
    if (!e.get()) kvThrowError(eNotInitializedYet);
  kvdbUnregisterR18ContainerClasses();
  for (int i = kCount - 1; i >= 0; --i)
    kClasses[i].remove();
}
