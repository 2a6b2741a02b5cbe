#include <gtest/gtest.h>

#include <string>

#include "KvDbIdArrayFiling.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDwgStream.h"

namespace kvdbidarrayfilingtest {

namespace {

// A memory stream that tells which reference kind each id travels as, and can pose as a file.
class KindRecordingStream : public KvDwgStream {
 public:
  KvDb::FilerKind filerKind() const override {
    return asFile ? KvDb::kFileFiler : KvDwgStream::filerKind();
  }
  void writeSoftPointerRef(const KvDbObjectId& id) override {
    kinds += 's';
    KvDwgStream::writeSoftPointerRef(id);
  }
  void writeHardPointerRef(const KvDbObjectId& id) override {
    kinds += 'h';
    KvDwgStream::writeHardPointerRef(id);
  }
  void readSoftPointerRef(KvDbObjectId& id) override {
    kinds += 's';
    KvDwgStream::readSoftPointerRef(id);
  }
  void readHardPointerRef(KvDbObjectId& id) override {
    kinds += 'h';
    KvDwgStream::readHardPointerRef(id);
  }
  bool asFile = false;
  std::string kinds;
};

class IdArrayFiling : public KvDbLayoutTest {};

// Each form writes and reads its own reference kind; a file leaves out null and erased ids and
// counts only what it wrote, every other filer keeps the array as it stands.
TEST_F(IdArrayFiling, EachFormFilesItsKindAndAFileKeepsOnlyLiveIds) {
  const KvDbObjectId live = addEntity(modelBlock());
  const KvDbObjectId gone = addEntity(modelBlock());
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvArray<KvDbObjectId> ids{live, KvDbObjectId(), gone, live};
  const struct {
    const char* name;
    void (*write)(KvDbDwgFiler&, const KvArray<KvDbObjectId>&);
    void (*read)(KvDbDwgFiler&, KvArray<KvDbObjectId>&, bool);
    bool file;
    const char* written;
    KvArray<KvDbObjectId> expected;
  } kCases[] = {
      {"soft copy", kvdbWriteIdArraySoft, kvdbReadIdArraySoft, false, "ssss", ids},
      {"hard copy", kvdbWriteIdArrayHard, kvdbReadIdArrayHard, false, "hhhh", ids},
      {"soft file", kvdbWriteIdArraySoft, kvdbReadIdArraySoft, true, "ss", {live, live}},
      {"hard file", kvdbWriteIdArrayHard, kvdbReadIdArrayHard, true, "hh", {live, live}},
      {"plain file", kvdbWriteIdArray, kvdbReadIdArrayHard, true, "hh", {live, live}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvArray<uint8_t> bytes;
    KvStaticRxObject<KindRecordingStream> out;
    out.asFile = c.file;
    out.attachForWrite(bytes);
    c.write(out, ids);
    out.finishWrite();
    EXPECT_EQ(out.kinds, c.written);
    KvStaticRxObject<KindRecordingStream> in;
    in.attachArrayForRead(bytes);
    KvArray<KvDbObjectId> read;
    c.read(in, read, false);
    EXPECT_EQ(in.kinds, c.written);
    EXPECT_EQ(read, c.expected);
  }
}

TEST_F(IdArrayFiling, ACountBeyondTheDataFailsWithoutReservingIt) {
  KvArray<uint8_t> bytes;
  KvStaticRxObject<KindRecordingStream> out;
  out.attachForWrite(bytes);
  out.writeInt32(2000000000);
  out.finishWrite();
  KvStaticRxObject<KindRecordingStream> in;
  in.asFile = true;
  in.attachArrayForRead(bytes);
  KvArray<KvDbObjectId> read{KvDbObjectId()};
  EXPECT_THROW(kvdbReadIdArraySoft(in, read), KvError);
  // On an error the array keeps what it held.
  EXPECT_EQ(read.length(), 1);
}

}  // namespace

}  // namespace kvdbidarrayfilingtest
