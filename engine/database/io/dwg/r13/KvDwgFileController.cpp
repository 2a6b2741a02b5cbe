#include "KvDwgFileController.h"

#include <vector>

#include "KvArray.h"
#include "KvCodePageTable.h"
#include "KvDbArrowheads.h"
#include "KvDbDatabase.h"
#include "KvDbPreviewImage.h"
#include "KvDbRawHeader.h"
#include "KvDbProxyObject.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"
#include "KvTextConversion.h"

namespace {

KvString decode(const std::vector<char>& bytes, int32_t codePage) {
  if (bytes.empty()) return KvString();
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(KvCodePage(codePage), bytes.data(), int32_t(bytes.size()), wide);
  return KvString(wide.data());
}

}  // namespace

void kvdbWriteLe16(KvStreamBuf& stream, uint16_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  stream.writeBytes(b, 2);
}

void kvdbWriteLe32(KvStreamBuf& stream, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
  stream.writeBytes(b, 4);
}

uint16_t kvdbReadLe16(KvStreamBuf& stream) {
  uint8_t b[2];
  stream.readBytes(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}

uint32_t kvdbReadLe32(KvStreamBuf& stream) {
  uint8_t b[4];
  stream.readBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

KvString kvdbReadDwgShortString(KvStreamBuf& stream, int32_t codePage) {
  const int16_t n = int16_t(kvdbReadLe16(stream));
  if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<char> bytes(static_cast<size_t>(n));
  if (n) stream.readBytes(bytes.data(), uint32_t(n));
  if (!bytes.empty()) bytes.pop_back();
  return decode(bytes, codePage);
}

void kvdbWriteDwgShortString(KvStreamBuf& stream, const char* text, uint32_t length) {
  if (length > 0x7FFE) kvThrowError(eInvalidInput);
  kvdbWriteLe16(stream, uint16_t(length + 1));
  if (length) stream.writeBytes(text, length);
  stream.writeByte(0);
}

KvString kvdbReadDwgLongString(KvStreamBuf& stream, int32_t codePage) {
  const int32_t n = int32_t(kvdbReadLe32(stream));
  if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
  // The length comes from the file: never size a buffer beyond what the stream still holds.
  const uint64_t position = stream.position();
  const uint64_t size = stream.size();
  if (position > size || uint64_t(n) > size - position) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<char> bytes(static_cast<size_t>(n));
  if (n) stream.readBytes(bytes.data(), uint32_t(n));
  return decode(bytes, codePage);
}

void kvdbWriteDwgLongString(KvStreamBuf& stream, const char* text, uint32_t length) {
  kvdbWriteLe32(stream, length);
  if (length) stream.writeBytes(text, length);
}

// --- controllers --------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDwgFileController, KvDbFilerController, nullptr)
KV_RX_DEFINE_MEMBERS(KvDwgInController, KvDwgFileController, nullptr)

int32_t KvDwgFileController::drawingCodePage() const {
  return database_ ? database_->fetchDWGCODEPAGE() : int32_t(kvrxSystemCodePage());
}

KvString KvDwgFileController::readShortString() {
  if (!stream_) kvThrowError(eNullPtr);
  return kvdbReadDwgShortString(*stream_, drawingCodePage());
}

KvString KvDwgFileController::readLongString() {
  if (!stream_) kvThrowError(eNullPtr);
  return kvdbReadDwgLongString(*stream_, int32_t(kvrxSystemCodePage()));
}

void KvDwgFileController::writeShortString(std::string_view text) {
  if (!stream_) kvThrowError(eNullPtr);
  if (text.size() > 0x7FFE) kvThrowError(eInvalidInput);
  kvdbWriteDwgShortString(*stream_, text.data(), uint32_t(text.size()));
}

void KvDwgFileController::writeLongString(std::string_view text) {
  if (!stream_) kvThrowError(eNullPtr);
  if (text.size() > 0x7FFFFFFF) kvThrowError(eInvalidInput);
  kvdbWriteDwgLongString(*stream_, text.data(), uint32_t(text.size()));
}

namespace {

// Entry types of the preview record.
constexpr uint8_t kPreviewTypes[4] = {KvDwgFileFormat::kPreviewHeaderData,
                                      KvDwgFileFormat::kPreviewBmp, KvDwgFileFormat::kPreviewWmf,
                                      KvDwgFileFormat::kPreviewPng};
// One of each type: a count beyond it cannot be a preview of ours or anyone's. Four are read,
// not three only: a drawing saved with header data, bitmap, metafile and PNG reads them back.
constexpr uint8_t kMaxPreviewEntries = 4;
constexpr uint64_t kSentinel = KvDwgFileFormat::kSentinelSize;
using KvDwgFileFormat::kImageSeekerOffset;
using KvDwgFileFormat::kPreviewEntrySize;

}  // namespace

KvStreamBuf* KvDwgInController::thumbnailStream() const { return stream_.get(); }

void KvDwgInController::readThumbnailAt(KvDbPreviewImage* holder) {
  if (!holder) return;
  holder->clear();
  KvStreamBuf* file = thumbnailStream();
  if (!file || imageSeeker == 0) return;
  KvArray<uint8_t>* images[4] = {&holder->headerData, &holder->bitmap, &holder->metafile,
                                 &holder->png};
  try {
    const uint64_t size = file->size();
    // Sentinel, overall length (which says nothing the entries do not) and count.
    if (uint64_t(imageSeeker) + kSentinel + 4 + 1 > size) return;
    file->moveTo(int64_t(imageSeeker + kSentinel), KvStreamBuf::kBegin);
    kvdbReadLe32(*file);
    const uint8_t count = file->readByte();
    if (count == 0 || count > kMaxPreviewEntries) return;
    if (uint64_t(count) * kPreviewEntrySize > size - file->position()) return;
    uint32_t address[4] = {};
    uint32_t length[4] = {};
    bool seen[4] = {};
    for (uint8_t k = 0; k < count; ++k) {
      const uint8_t type = file->readByte();
      int slot = -1;
      for (int i = 0; i < 4; ++i)
        if (kPreviewTypes[i] == type) slot = i;
      // An entry of a type we do not know: its meaning, and so the others', is not ours to guess.
      if (slot < 0) return;
      const uint32_t at = kvdbReadLe32(*file);
      const uint32_t bytes = kvdbReadLe32(*file);
      // The first entry of a type counts; a repeated one is passed over.
      if (seen[slot]) continue;
      seen[slot] = true;
      // Addresses and lengths come from the file: nothing is sized before both fit the stream.
      if (uint64_t(at) + bytes > size || bytes > uint32_t(INT32_MAX)) {
        holder->clear();
        return;
      }
      address[slot] = at;
      length[slot] = bytes;
    }
    for (int i = 0; i < 4; ++i) {
      if (!length[i]) continue;
      images[i]->resize(int32_t(length[i]));
      file->moveTo(int64_t(address[i]), KvStreamBuf::kBegin);
      file->readBytes(images[i]->writableData(), length[i]);
    }
  } catch (const KvError&) {
    holder->clear();
  }
}

void KvDwgInController::readThumbnail() {
  KvStreamBuf* file = thumbnailStream();
  // Without a seeker the holder is emptied: a file too short for one holds no preview.
  imageSeeker = 0;
  try {
    if (file && file->size() >= uint64_t(kImageSeekerOffset) + 4) {
      file->moveTo(int64_t(kImageSeekerOffset), KvStreamBuf::kBegin);
      imageSeeker = kvdbReadLe32(*file);
    }
  } catch (const KvError&) {
    imageSeeker = 0;
  }
  readThumbnailAt(preview_);
}

KvResult KvDwgInController::restoreProxy(KvDbObject* proxy) {
  return kvdbRestoreFromProxy(proxy, this);
}

void KvDwgInController::resolveArrowBlockNames() {
  KvDbHeaderVariables& header = kvdbRawHeader(database_);
  KvDbObjectId* slot[3] = {&header.dim.dimblk, &header.dim.dimblk1, &header.dim.dimblk2};
  for (int i = 0; i < 3; ++i) {
    const KvString& name = dimBlockNames_[i];
    if (name.isEmpty() || name == KvString(u".")) continue;
    const KvDbObjectId block = kvdbArrowBlockId(name, database_);
    if (!block.isNull()) *slot[i] = block;
  }
}
