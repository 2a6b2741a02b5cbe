// libFuzzer target for the MPolygon readers. The first byte picks a version and the form: the
// rest is either taken as the DWG record or the ASCII DXF groups of an MPolygon as they stand,
// or used as (position, byte) edits of a sound record that this program writes itself (an
// MPolygon with hatch loops, a crossing loop, bulges and a pattern), so that the edits reach the
// loop and pattern readers behind the counts. Every input must end in a result or a KvError,
// never in a crash, a hang, a read past the data or an allocation sized by a count alone. An
// MPolygon that reads is written again, audited and measured.
#include <cstdint>
#include <string>

#include "../../../entities/fuzz/KvEntitiesFuzzSupport.h"
#include "KvAuditInfo.h"
#include "KvDbDxfWriter.h"
#include "KvDbMPolygon.h"
#include "KvDbMPolygonImpl.h"
#include "KvDbMPolygonModule.h"
#include "KvError.h"

namespace kvmpolygonfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032, KvDb::kDwgAC1032};

KvDbDatabase* drawing() {
  static KvDbDatabase* database = [] {
    KvDbDatabase* made = kvFuzzDrawing<true>();
    kvrxLoadModuleOrEntry(KvString(kvdbMPolygonModuleName), kvdbMPolygonModuleEntry);
    return made;
  }();
  return database;
}

KvDbMPolygonPtr soundPolygon() {
  const KvDbMPolygonPtr polygon = KvDbMPolygon::createInstance();
  KvArray<KvGePoint2d> square;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0), KvGePoint2d(10, 0), KvGePoint2d(10, 10),
                               KvGePoint2d(0, 10)})
    square.pushBack(p);
  polygon->appendLoop(square, {}, false);
  KvArray<KvGePoint2d> inner;
  for (const KvGePoint2d& p : {KvGePoint2d(2, 2), KvGePoint2d(4, 2), KvGePoint2d(4, 4)})
    inner.pushBack(p);
  KvArray<double> bulges;
  for (double b : {0.5, 0.0, -0.25})
    bulges.pushBack(b);
  polygon->appendLoop(inner, bulges, false);
  KvDbMPolygonImpl::of(polygon.get())->crossingLoops.push_back(
      KvDbMPolygonImpl::makeLoop(inner, bulges));
  polygon->putPattern(0, KvString(u"_USER"));
  polygon->putPatternAngle(0.5);
  return polygon;
}

KvArray<uint8_t> dwgOf(KvDbMPolygon* polygon, KvDbDatabase* database, KvDb::DwgVersion version) {
  KvSmartPtr<KvFuzzFilerController> controller(new KvRxObjectImpl<KvFuzzFilerController>(),
                                               kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(version, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  polygon->writeDwgFields(out);
  out.finishWrite();
  return bytes;
}

std::string soundDxf(KvDbDatabase* database, KvDb::DwgVersion version) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  writer->setStream(stream.get());
  writer->attachDatabase(database, nullptr);
  writer->setVersion(version, 0);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(writer.get());
  soundPolygon()->writeDxfFields(*filer);
  filer->writeString(0, KvString(u"EOF"));
  const int64_t length = int64_t(stream->size());
  std::string text(size_t(length), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (length > 0) stream->readBytes(text.data(), uint32_t(length));
  return text;
}

void edit(uint8_t* bytes, size_t size, const uint8_t* edits, size_t count) {
  if (size == 0) return;
  for (size_t i = 0; i + 1 < count; i += 2)
    bytes[(edits[i] * 7u + i) % size] = edits[i + 1];
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = drawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 8];
  const bool dwg = (data[0] / 8) % 2 == 1;
  const bool edits = (data[0] / 16) % 2 == 1;
  // Not made resident, so that a long run does not grow the drawing.
  const KvDbMPolygonPtr polygon = KvDbMPolygon::createInstance();
  try {
    if (dwg) {
      KvArray<uint8_t> bytes;
      if (edits) {
        bytes = dwgOf(soundPolygon().get(), database, version);
        edit(bytes.writableData(), size_t(bytes.length()), data + 1, size - 1);
      } else {
        for (size_t i = 1; i < size; ++i)
          bytes.pushBack(data[i]);
      }
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { polygon->readDwgFields(in); });
    } else {
      std::string text;
      if (edits) {
        text = soundDxf(database, version);
        edit(reinterpret_cast<uint8_t*>(text.data()), text.size(), data + 1, size - 1);
      } else {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
      }
      kvFuzzReadDxf(database, version, reinterpret_cast<const uint8_t*>(text.data()),
                    text.size(), [&](KvDbDxfFiler& filer) { polygon->readDxfFields(filer); });
    }
    KvDbAuditInfo info;
    KvDbMPolygonImpl::of(polygon.get())->audit(polygon.get(), info);
    double area = 0.0;
    polygon->computeArea(area);
    polygon->computeArea(area, true);
    polygon->computePerimeter();
    dwgOf(polygon.get(), database, version);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 41\n 42\n 43\n 44\n 45\n 46\n 49\n 52\n 53\n 63\n 70\n"
         " 71\n 72\n 73\n 74\n 76\n 77\n 78\n 79\n 91\n 92\n 93\n 98\n 99\n100\n210\n220\n230\n"
         "450\n452\n453\n460\n461\n462\n463\n470\nAcDbEntity\nAcDbMPolygon\nMPOLYGON\n1\n2\n0\n"
         "-1\n1e308\nnan\n0.5\n2147483647\n32767\nEOF\n\x10\x11\x18\x19";
}

}  // namespace kvmpolygonfuzz
