#include "KvDsDataLocator.h"

#include <limits>

#include "KvError.h"
#include "KvFlatFiler.h"
#include "KvMemoryStream.h"

namespace KvDs {

namespace {

KvStreamBuf& sectionOf(KvFlatFiler* filer) {
  if (!filer || !filer->stream()) throw KvError(eNotApplicable);
  return *filer->stream();
}

// Appends the run [position, position + size) of the filer's stream to out; the run is checked
// against the stream's size first, so a damaged position or size never sizes a buffer.
void appendRun(KvFlatFiler* filer, uint64_t position, uint64_t size, std::vector<uint8_t>& out) {
  KvStreamBuf& section = sectionOf(filer);
  const uint64_t end = section.size();
  if (position > end || size > end - position) throw KvError(eDwgObjectImproperlyRead);
  const size_t at = out.size();
  out.resize(at + size_t(size));
  filer->seek(int64_t(position), KvDb::kSeekFromStart);
  uint64_t done = 0;
  while (done < size) {
    const uint32_t piece = uint32_t(std::min<uint64_t>(size - done, 0x40000000));
    filer->readBytes(out.data() + at + done, piece);
    done += piece;
  }
}

}  // namespace

KvStreamBufPtr DataLocator::openData(KvFlatFiler* filer) const {
  const std::vector<uint8_t> bytes = data(filer);
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(kvdsBlobPageSize);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return KvStreamBufPtr(stream.get());
}

std::vector<uint8_t> DataInFileAsRecord::data(KvFlatFiler* filer) const {
  std::vector<uint8_t> bytes;
  appendRun(filer, position_, size_, bytes);
  return bytes;
}

void DataInFileAsBlob::addPage(uint64_t position, uint64_t size) {
  if (size > std::numeric_limits<uint64_t>::max() - total_) throw KvError(eInvalidInput);
  pages_.push_back({position, size});
  total_ += size;
}

std::vector<uint8_t> DataInFileAsBlob::data(KvFlatFiler* filer) const {
  KvStreamBuf& section = sectionOf(filer);
  // Every page is a run of the section, so together they cannot exceed it.
  if (total_ > section.size()) throw KvError(eDwgObjectImproperlyRead);
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(total_));
  for (const PagePosition& page : pages_)
    appendRun(filer, page.position, page.size, bytes);
  return bytes;
}

}  // namespace KvDs
