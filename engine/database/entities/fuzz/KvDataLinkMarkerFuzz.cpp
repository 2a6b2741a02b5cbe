// libFuzzer target for the DWG and DXF readers of data links and geographic position markers.
// The first byte chooses the class, the format and the version; with its top bit set the rest
// patches a record that this program wrote (so that the data map, the embedded note and the
// readers' deeper branches are reached), otherwise the rest is the record itself. Every input
// must end in a result or a KvError, never in a crash, a hang, a read past the record or an
// allocation sized by a count the data cannot hold.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDbDataLink.h"
#include "KvDbDxfWriter.h"
#include "KvDbGeoPositionMarker.h"
#include "KvDbMText.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGeExtents3d.h"

namespace kvdatalinkmarkerfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032};

KvSmartPtr<KvDbObject> newObject(bool marker) {
  if (marker) return KvDbGeoPositionMarker::createInstance();
  return KvDbDataLink::createInstance();
}

// A record of each class with content in every part, resident in the process's drawing.
KvDbObjectId sampleOf(KvDbDatabase* database, bool marker) {
  static KvDbObjectId samples[2];
  KvDbObjectId& sample = samples[marker ? 1 : 0];
  if (!sample.isNull()) return sample;
  if (marker) {
    const auto m = KvDbGeoPositionMarker::createInstance();
    m->setNotes(KvString(u"note"));
    const auto note = KvDbMText::createInstance();
    note->putContents(KvString(u"a\\Pb"));
    m->setMText(note.get());
    sample = database->addObject(m.get());
  } else {
    const auto link = KvDbDataLink::createInstance();
    link->setConnectionString(KvString(u"book.xlsx"));
    KvValue text;
    text.assignString(KvString(u"t"));
    link->setCustomData(KvString(u"k"), text);
    link->setCustomData(KvString(u"r"), KvValue(1.5));
    link->addDependent(database->modelSpaceBlockId());
    sample = database->addObject(link.get());
  }
  return sample;
}

std::vector<uint8_t> dwgRecord(KvDbDatabase* database, KvDbObjectId id, KvDb::DwgVersion version) {
  KvSmartPtr<KvFuzzFilerController> controller(new KvRxObjectImpl<KvFuzzFilerController>(),
                                               kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(version, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.setCurrentObject(id);
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  id.openOrThrow()->writeToDwgFiler(out);
  out.finishWrite();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> dxfRecord(KvDbDatabase* database, KvDbObjectId id, KvDb::DwgVersion version) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  writer->setStream(stream.get());
  writer->attachDatabase(database, nullptr);
  writer->setVersion(version, 0);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(writer.get());
  id.openOrThrow()->writeDxf(*filer);
  std::vector<uint8_t> bytes(size_t(stream->size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  // The loader has taken the record name before the object reads.
  const std::string text(bytes.begin(), bytes.end());
  const size_t afterName = text.find('\n', text.find('\n') + 1);
  return std::vector<uint8_t>(bytes.begin() + long(afterName + 1), bytes.end());
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  const bool marker = (data[0] & 1) != 0;
  const bool dxf = (data[0] & 2) != 0;
  const KvDb::DwgVersion version = kVersions[(data[0] >> 2) & 3];
  std::vector<uint8_t> record(data + 1, data + size);
  try {
    if (data[0] & 0x80) {
      const KvDbObjectId sample = sampleOf(database, marker);
      record = dxf ? dxfRecord(database, sample, version) : dwgRecord(database, sample, version);
      // Pairs of (position, value) patch the program's own record.
      for (size_t i = 1; i + 1 < size && !record.empty(); i += 2)
        record[data[i] * 7 % record.size()] = data[i + 1];
    }
  } catch (const KvError&) {
    return 0;
  }
  // Not made resident, so that a long run does not grow the drawing.
  const KvSmartPtr<KvDbObject> object = newObject(marker);
  try {
    if (dxf) {
      kvFuzzReadDxf(database, version, record.data(), record.size(),
                    [&](KvDbDxfFiler& filer) { object->readDxfFields(filer); });
    } else {
      KvArray<uint8_t> bytes;
      for (uint8_t b : record) bytes.pushBack(b);
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { object->readDwgFields(in); });
    }
    if (const auto m = KvDbGeoPositionMarker::query(object.get())) {
      KvGeExtents3d box;
      m->geometricExtents(box);
      m->transformByMatrix(KvGeMatrix3d::uniformScaleMatrix(2.0));
    }
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "\x80\x81\x82\x83\x85\x87\x8b\x8f  0\n  1\n 10\n 40\n 90\n 91\n 93\n 94\n100\n101\n170\n"
         "176\n177\n280\n290\n300\n301\n302\n304\n305\n309\n330\n360\nAcDbDataLink\n"
         "AcDbGeoPositionMarker\nCUSTOMDATA\nDATAMAP_BEGIN\nDATAMAP_VALUE\nDATAMAP_END\n"
         "ACVALUE_END\nEmbedded Object\n-1\n2147483647\n1e308\nnan\n";
}

}  // namespace kvdatalinkmarkerfuzz
