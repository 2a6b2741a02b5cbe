// libFuzzer target for the 2007 loader: the input is a list of edits (KvFuzzEdits.h) applied to
// a 2007 drawing laid out by the program itself (its objects in the 2007 object streams, in a
// 2007 container), and the damaged file is read into a new database. The read must end with the
// drawing loaded or a KvError, never a crash or a hang, and the database must no longer be
// loading.
#include "KvDwgFileMutations.h"
#include "tests/KvDwgR21TestContainer.h"
#include "tests/KvDwgR21TestDrawing.h"

namespace {

const std::string& seed() {
  static const std::string file = [] {
    kvfuzz::startEngine();
    KvSmartPtr<KvDbDatabase> drawing =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    drawing->createDefaultObjects(0);
    {
      const KvSmartPtr<KvDbBlockTableRecord> space = KvDbBlockTableRecord::query(
          drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
      const auto line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(3, 4, 5));
      space->addEntity(line.get());
    }
    kvpagedtest::stampMLeaderStyles(drawing.get());
    std::vector<KvDwgR21Test::SectionSpec> specs;
    for (auto& s : kvpagedtest::PagedDrawingWriter(drawing.get(), KvDb::kDwgAC1021).sections()) {
      KvDwgR21Test::SectionSpec spec;
      spec.name = s.name;
      spec.data = s.data;
      specs.push_back(spec);
    }
    const KvDwgR21Test::Bytes bytes = KvDwgR21Test::bytesOf(*KvDwgR21Test::buildFile(specs));
    return std::string(bytes.begin(), bytes.end());
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const KvSmartPtr<KvMemoryStream> stream =
      kvfuzz::streamOf(kvApplyFuzzEdits(seed(), data, size));
  KvSmartPtr<KvDbDatabase> database =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  try {
    database->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  } catch (const KvError&) {
  }
  if (database->isLoading()) abort();
  return 0;
}
