#include "KvDxfTestFiles.h"

#include <gtest/gtest.h>

#include "KvDbFiler.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"

namespace {

// The runtime runs for the whole test program, with the filer classes registered as the I/O
// module registers them.
class DxfFilerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ownsFilerClass_ = !KvDbFiler::staticClass();
    if (ownsFilerClass_) KvDbFiler::registerClass();
    KvDbDxfFiler::registerClass();
    KvDbCommonDxfFilerImpl::registerClass();
    KvDbAsciiDxfFilerImpl::registerClass();
    KvDbBinaryDxfFilerImpl::registerClass();
  }
  void TearDown() override {
    KvDbBinaryDxfFilerImpl::unregisterClass();
    KvDbAsciiDxfFilerImpl::unregisterClass();
    KvDbCommonDxfFilerImpl::unregisterClass();
    KvDbDxfFiler::unregisterClass();
    if (ownsFilerClass_) KvDbFiler::unregisterClass();
    kvrxStopRuntime();
  }

 private:
  KvFakeSystemServices services_;
  bool ownsFilerClass_ = false;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DxfFilerEnvironment);

}  // namespace

void kvTestRegisterDxfFilerClasses() {}

std::string kvTestStreamBytes(KvStreamBuf& stream) {
  const uint64_t position = stream.position();
  std::string bytes(size_t(stream.size()), '\0');
  stream.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  stream.moveTo(int64_t(position), KvStreamBuf::kBegin);
  return bytes;
}

KvSmartPtr<KvMemoryStream> kvTestStreamOf(const std::string& bytes) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}
