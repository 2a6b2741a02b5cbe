// What the fuzz targets of the scene objects share: a valid record of an object, written by this
// program as a DWG object record or as the ASCII groups of a DXF record, over which the fuzzer's
// bytes are laid, so that mutations reach the fields deep in the record as well as its start.
#ifndef KV_SCENE_FUZZ_SEEDS_H
#define KV_SCENE_FUZZ_SEEDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfWriter.h"
#include "KvDwgFileStream.h"
#include "KvMemoryStream.h"
#include "KvObjectReaderFuzz.h"

namespace kvfuzz {

// The DWG object record of the resident object as a file of the version writes it.
inline std::vector<uint8_t> dwgSeed(KvDbDatabase* database, KvDbObject* object,
                                    KvDb::DwgVersion version) {
  KvSmartPtr<Controller> controller(new KvRxObjectImpl<Controller>(), kvAdopt);
  controller->attachDatabase(database, nullptr);
  controller->setVersion(version, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  // No current object: references are then written as the reader, which has none, reads them.
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  object->writeToDwgFiler(out);
  out.finishWrite();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The ASCII groups of the object's DXF record after its record name.
inline std::vector<uint8_t> dxfSeed(KvDbDatabase* database, KvDbObject* object,
                                    KvDb::DwgVersion version) {
  KvDbFilerController::clearFilingMarks(database);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
  writer->setStream(stream.get());
  writer->attachDatabase(database, nullptr);
  writer->setVersion(version, 0);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  filer->setController(writer.get());
  object->writeDxf(*filer);
  std::string text(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (!text.empty()) stream->readBytes(text.data(), uint32_t(text.size()));
  // Past "  0", the record name and their line ends.
  size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) at = text.size();
  // The record ends where the next one begins.
  text += "  0\nEOF\n";
  return std::vector<uint8_t>(text.begin() + long(at), text.end());
}

// The seed with the fuzzer's bytes laid over it from its start (each byte XORed in), longer
// input extending it: an empty input gives the seed itself.
inline std::vector<uint8_t> overlay(std::vector<uint8_t> seed, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (i < seed.size())
      seed[i] ^= data[i];
    else
      seed.push_back(data[i]);
  }
  return seed;
}

}  // namespace kvfuzz

#endif  // KV_SCENE_FUZZ_SEEDS_H
