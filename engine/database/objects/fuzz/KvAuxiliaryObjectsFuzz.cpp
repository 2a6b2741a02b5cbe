// libFuzzer target for the DWG and DXF readers of geographic data, data tables and section and
// detail view styles. The first byte chooses the class, the format and the version; with its top
// bit set the rest patches a record that this program wrote (so that the readers' deeper branches
// are reached), otherwise the rest is the record itself. Every input must end in a result or a
// KvError, never in a crash, a hang or a read past the record.
#include <cstdint>
#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDataTable.h"
#include "KvDbDxfWriter.h"
#include "KvDbGeoData.h"
#include "KvDbModelDocViewStyle.h"
#include "KvError.h"
#include "KvObjectReaderFuzz.h"

namespace kvauxiliaryobjectsfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};

KvSmartPtr<KvDbObject> newObject(int kind) {
  switch (kind) {
    case 0:
      return KvDbGeoData::createInstance();
    case 1:
      return KvDbDataTable::createInstance();
    case 2:
      return KvDbSectionViewStyle::createInstance();
    default:
      return KvDbDetailViewStyle::createInstance();
  }
}

// A record of each class with some content, resident in the process's database.
KvDbObjectId sampleOf(KvDbDatabase* database, int kind) {
  static KvDbObjectId samples[4];
  if (!samples[kind].isNull()) return samples[kind];
  const KvSmartPtr<KvDbObject> object = newObject(kind);
  if (kind == 0) {
    auto* geo = static_cast<KvDbGeoData*>(object.get());
    geo->setCoordinateSystem(KvString(u"LL84"));
    KvArray<KvGePoint2d> points;
    for (int i = 0; i < 3; ++i)
      points.pushBack(KvGePoint2d(i, 2 * i));
    KvDbGeoMeshFace face;
    face.index[1] = 1;
    face.index[2] = 2;
    KvArray<KvDbGeoMeshFace> faces;
    faces.pushBack(face);
    geo->setMesh(points, points, faces);
  } else if (kind == 1) {
    auto* table = static_cast<KvDbDataTable*>(object.get());
    for (int type : {1, 3, 8, 11})
      table->appendColumn(type, KvString(u"c"));
    KvArray<KvDbDataCellPtr> row;
    for (int c = 0; c < 4; ++c)
      row.pushBack(KvDbDataCell::createObject());
    row[0]->setInteger(5);
    row[1]->setText(KvString(u"t"));
    row[2]->setHardPointerId(KvDbObjectId());
    row[3]->setVector(KvGeVector3d(0, 0, 1));
    table->appendRow(row);
    table->appendRow(row);
  } else if (kind == 2) {
    auto* style = static_cast<KvDbSectionViewStyle*>(object.get());
    KvDbSectionViewStyle::Settings s;
    s.hatchAngles = {0.0, 1.5};
    style->setSettings(s);
  }
  samples[kind] = database->addObject(object.get());
  return samples[kind];
}

std::vector<uint8_t> dwgRecord(KvDbDatabase* database, KvDbObjectId id, KvDb::DwgVersion version) {
  KvSmartPtr<kvfuzz::Controller> controller(new KvRxObjectImpl<kvfuzz::Controller>(), kvAdopt);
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
  KvDbDatabase* database = kvfuzz::startOnce();
  const int kind = data[0] & 3;
  const bool dxf = (data[0] & 4) != 0;
  const KvDb::DwgVersion version = kVersions[(data[0] >> 3) & 3];
  std::vector<uint8_t> record(data + 1, data + size);
  try {
    if (data[0] & 0x80) {
      const KvDbObjectId sample = sampleOf(database, kind);
      record = dxf ? dxfRecord(database, sample, version) : dwgRecord(database, sample, version);
      // Pairs of (position, value) patch the program's own record.
      for (size_t i = 1; i + 1 < size && !record.empty(); i += 2)
        record[data[i] * 7 % record.size()] = data[i + 1];
    }
  } catch (const KvError&) {
    return 0;
  }
  // Not made resident, so that a long run does not grow the database.
  const KvSmartPtr<KvDbObject> object = newObject(kind);
  try {
    if (dxf)
      kvfuzz::readDxf(database, object.get(), record.data(), record.size(), version);
    else
      kvfuzz::readDwg(database, object.get(), version, record.data(), record.size());
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "\x80\x84\x8c\x94\x9c\x81\x85\x82\x86\x83\x87  0\n  1\n  2\n  3\n 10\n 13\n 14\n 40\n 70\n"
         " 71\n 90\n 91\n 92\n 93\n 96\n 97\n 98\n 99\n100\n301\n303\n340\n330\n290\n"
         "AcDbGeoData\nAcDbDataTable\nAcDbModelDocViewStyle\nAcDbSectionViewStyle\n"
         "CIVIL3D_DATA_BEGIN\n-1\n4\n2147483647\n";
}

}  // namespace kvauxiliaryobjectsfuzz
