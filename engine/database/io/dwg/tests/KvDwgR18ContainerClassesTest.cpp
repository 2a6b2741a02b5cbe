#include "KvDwgR18ContainerClasses.h"

#include <gtest/gtest.h>

#include "KvDsFileController.h"
#include "KvDwgCrc.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgTestDatabase.h"
#include "KvMemoryStream.h"
#include "KvStreamWithCrc32.h"
#include "KvTestSupport.h"

namespace kvdwgr18containerclassestest {

namespace {

using KvDwgR18ContainerClasses = KvDwgDatabaseTest;

TEST_F(KvDwgR18ContainerClasses, RegisterUnderTheirNamesOnce) {
  // The checksum streams' base comes first, as the I/O module registers it.
  KvStreamWithCrc::registerClass();
  kvdbRegisterR18ContainerClasses();
  KvDwgR18FileController controller;
  KvDwgR18FileSectionPtr section = kvdbNewR18FileSection(&controller);
  EXPECT_EQ(section->dynamicClass()->className(), KvString(u"KvDwgR18PagedStream"));
  EXPECT_TRUE(section->isKindOf(KvStreamBuf::staticClass()));
  auto memory = KvMemoryStreamImpl<>::createNew();
  const KvSmartPtr<KvStreamWithCrc32> crc = kvdbCreateStreamWithCrc32(memory.get());
  EXPECT_EQ(crc->dynamicClass()->className(), KvString(u"KvStreamWithCrc32"));
  EXPECT_EQ(crc->dynamicClass()->parentClass(), KvStreamWithCrc::staticClass());
  EXPECT_TRUE(crc->isKindOf(KvStreamWithCrc::staticClass()));
  // The data-storage stream's controller, made through its class for a database and a section.
  const KvSmartPtr<KvDs::FileController> dataStorage =
      KvDs::FileController::createObject(database.get(), memory.get());
  EXPECT_EQ(dataStorage->dynamicClass()->className(), KvString(u"KvDs::FileController"));
  EXPECT_EQ(errorRaisedBy([&] { KvDs::FileController::createObject(nullptr, memory.get()); }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { KvDwgR18PagedStream::registerClass(); }), eExtendedError);
  EXPECT_EQ(errorRaisedBy([] { KvDs::FileController::registerClass(); }), eExtendedError);
  kvdbUnregisterR18ContainerClasses();
  EXPECT_EQ(KvDwgR18PagedStream::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { KvDs::FileController::createObject(database.get(), memory.get()); }),
            eNotInitializedYet);
  KvStreamWithCrc::unregisterClass();
}

}  // namespace

}  // namespace kvdwgr18containerclassestest
