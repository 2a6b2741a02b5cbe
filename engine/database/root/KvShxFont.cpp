#include "KvShxFont.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "KvError.h"
#include "KvFont.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

KV_RX_DEFINE_MEMBERS(KvShxFont, KvFont, nullptr)
KV_RX_DEFINE_MEMBERS(KvShxBigFont, KvShxFont, nullptr)

namespace {

// The signature is text ended by the byte 0x1A: 23 bytes in the files written by the usual
// compilers, at most 41 in any file taken for a font.
constexpr size_t kSignatureStart = 23;
constexpr size_t kSignatureLimit = 41;
constexpr uint8_t kSignatureEnd = 0x1A;

// SHX files are small (the largest big fonts are a few megabytes); a larger file is not read
// into memory.
constexpr uint64_t kLargestFontFile = uint64_t(64) << 20;

// Shape files that hold both of these codes carry the PC character set's symbols.
constexpr uint16_t kPcDelete = 127;
constexpr uint16_t kPcDiameter = 248;

// Reads little-endian numbers from a byte array; reading past its end raises eInvalidIndex.
class ByteCursor {
 public:
  ByteCursor(const std::vector<uint8_t>& bytes, size_t position)
      : bytes_(bytes), position_(position) {}
  size_t position() const { return position_; }
  size_t remaining() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }
  uint8_t u8() {
    need(1);
    return bytes_[position_++];
  }
  uint16_t u16() {
    need(2);
    const uint16_t v = uint16_t(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t low = u16();
    return low | (uint32_t(u16()) << 16);
  }
  void skip(size_t count) {
    need(count);
    position_ += count;
  }
  // Past the zero byte that ends a name.
  void skipName() {
    while (u8() != 0) {
    }
  }

 private:
  void need(size_t count) const {
    if (remaining() < count) kvThrowError(eInvalidIndex);
  }
  const std::vector<uint8_t>& bytes_;
  size_t position_;
};

// The stream's bytes from `start` to its end.
std::vector<uint8_t> readRest(KvStreamBuf* stream, uint64_t start) {
  const uint64_t size = stream->size();
  if (start > size || size - start > kLargestFontFile) kvThrowError(eFileInternalErr);
  std::vector<uint8_t> bytes(size_t(size - start));
  stream->moveTo(int64_t(start), KvStreamBuf::kBegin);
  if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

}  // namespace

uint32_t KvShxFont::readSignature(KvStreamBuf* stream) {
  char text[kSignatureLimit];
  stream->moveTo(0, KvStreamBuf::kBegin);
  stream->readBytes(text, uint32_t(kSignatureStart));
  size_t length = kSignatureStart;
  if (uint8_t(text[kSignatureStart - 1]) != kSignatureEnd) {
    while (length < kSignatureLimit) {
      text[length] = char(stream->readByte());
      if (uint8_t(text[length++]) == kSignatureEnd) break;
    }
  }
  const std::string_view signature(text, length);
  if (signature.find("bigfont") != std::string_view::npos) return KvFontKind::kBigFont;
  if (signature.find("unifont 1.0") != std::string_view::npos) return KvFontKind::kUnicodeFont;
  if (signature.find("shapes 1.1") != std::string_view::npos)
    return KvFontKind::kShapes11 | KvFontKind::kShapes11Named;
  if (signature.find("1.0") != std::string_view::npos) return KvFontKind::kShapes10;
  if (signature.find("1.1") != std::string_view::npos) return KvFontKind::kShapes11;
  return 0;
}

KvSmartPtr<KvShxFont> KvShxFont::createFromStream(KvStreamBuf* stream) {
  uint32_t kind = 0;
  try {
    kind = readSignature(stream);
  } catch (const KvError&) {
    kind = 0;
  }
  if (kind == 0) return {};
  KvSmartPtr<KvShxFont> font;
  if (kind & KvFontKind::kBigFont)
    font = KvRxObjectImpl<KvShxBigFont>::createObject();
  else
    font = KvRxObjectImpl<KvShxFont>::createObject();
  // A damaged font is no font: the caller falls back as for a missing one.
  try {
    if (font->loadFromStream(stream) != eOk) return {};
  } catch (const KvError&) {
    return {};
  }
  return font;
}

KvResult KvShxFont::loadFromStream(KvStreamBuf* stream) {
  kind_ = readSignature(stream);
  if (kind_ == 0) return eFileInternalErr;
  const size_t index = size_t(stream->position());
  data_ = readRest(stream, 0);
  shapes_.clear();
  const KvResult result =
      (kind_ & KvFontKind::kUnicodeFont) ? readUnicodeIndex(index) : readShapeIndex(index);
  if (result != eOk) return result;
  if (std::fabs(above_) < 1e-10) measureHeightFromA(hasInformation_);
  return eOk;
}

void KvShxFont::measureHeightFromA(bool hadInformation) {
  above_ = 1.0;
  below_ = 0.0;
  if (!hadInformation || !hasCharacter('A')) return;
  KvShxGlyph glyph;
  KvShxTextState state;
  // Measured as text is measured: pen-up moves count and no geometry is kept.
  KvCharacterParams params;
  params.flags |= KvCharacterParams::kMeasureOnly;
  try {
    if (interpretGlyph(params, glyph, 'A', state)) above_ = std::ceil(glyph.extentsMax.y);
  } catch (const KvError&) {
    // A damaged 'A' measures nothing.
  }
  // 'A' drawn wholly below its baseline would leave no height at all.
  if (above_ <= 0.0) above_ = 1.0;
}

KvResult KvShxFont::readShapeIndex(size_t index) {
  ByteCursor cursor(data_, index);
  firstShape_ = cursor.u16();
  lastShape_ = cursor.u16();
  const uint16_t count = cursor.u16();
  if (cursor.remaining() < size_t(count) * 4) return eFileInternalErr;
  // Each shape's bytes follow those of the shape before it, in index order, after the index.
  size_t position = cursor.position() + size_t(count) * 4;
  int pcSymbols = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t code = cursor.u16();
    const int16_t length = int16_t(cursor.u16());
    // Shape bytes that end beyond the file (or run backwards) are a damaged index.
    if (length < 0 || position + size_t(length) > data_.size()) return eFileInternalErr;
    shapes_.emplace(code, int32_t(position));
    position += size_t(length);
    if (code == kPcDelete || code == kPcDiameter) ++pcSymbols;
  }
  if (pcSymbols == 2 && !(kind_ & KvFontKind::kShapes11Named)) kind_ |= KvFontKind::kPcSymbolShapes;

  const auto info = shapes_.find(0);
  hasInformation_ = info != shapes_.end();
  if (info != shapes_.end()) {
    ByteCursor bytes(data_, size_t(info->second.position));
    bytes.skipName();
    above_ = bytes.u8();
    below_ = bytes.u8();
    modes_ = bytes.u8();
  }
  return eOk;
}

KvResult KvShxFont::readUnicodeIndex(size_t index) {
  ByteCursor cursor(data_, index);
  hasInformation_ = false;
  const uint16_t count = cursor.u16();
  // Each record holds at least its code and length.
  if (cursor.remaining() < size_t(count) * 4) return eFileInternalErr;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t code = cursor.u16();
    const int16_t length = int16_t(cursor.u16());
    if (length < 0 || cursor.remaining() < size_t(length)) return eFileInternalErr;
    const size_t position = cursor.position();
    shapes_.emplace(code, int32_t(position));
    // Only a first record of code 0 describes the font.
    if (i == 0 && code == 0) {
      hasInformation_ = true;
      ByteCursor bytes(data_, position);
      bytes.skipName();
      above_ = bytes.u8();
      below_ = bytes.u8();
      modes_ = bytes.u8();
    }
    cursor.skip(size_t(length));
  }
  return eOk;
}

KvResult KvShxFont::loadCompiledData(KvStreamBuf* stream, uint32_t entries, uint32_t dataSize,
                                     double above, double below, uint8_t modes, uint32_t kind) {
  std::vector<uint8_t> index(size_t(entries) * 6);
  if (!index.empty()) stream->readBytes(index.data(), uint32_t(index.size()));
  std::vector<uint8_t> data(dataSize);
  if (!data.empty()) stream->readBytes(data.data(), dataSize);
  ByteCursor cursor(index, 0);
  shapes_.clear();
  for (uint32_t i = 0; i < entries; ++i) {
    const uint16_t code = cursor.u16();
    shapes_.emplace(code, int32_t(cursor.u32()));
  }
  data_ = std::move(data);
  above_ = above;
  below_ = below;
  modes_ = modes;
  kind_ = kind;
  return eOk;
}

bool KvShxFont::hasCharacter(uint32_t code) const {
  return code <= 0xFFFF && shapes_.count(uint16_t(code)) != 0;
}

KvString KvShxFont::fileName() const {
  std::lock_guard<std::recursive_mutex> guard(nameLock_.section());
  return name_;
}

void KvShxFont::setFontName(const KvString& name) {
  std::lock_guard<std::recursive_mutex> guard(nameLock_.section());
  name_ = name;
}

int32_t KvShxFont::characterCodes(KvArray<uint16_t>& codes) const {
  codes.clear();
  for (const auto& shape : shapes_) codes.append(shape.first);
  return codes.length();
}

KvString KvShxFont::shapeName(uint16_t code) const {
  const auto shape = shapes_.find(code);
  if (shape == shapes_.end() || shape->second.position < 0 ||
      size_t(shape->second.position) >= data_.size())
    return KvString();
  const char* start = reinterpret_cast<const char*>(data_.data()) + shape->second.position;
  const size_t room = data_.size() - size_t(shape->second.position);
  const void* zero = std::memchr(start, 0, room);
  const size_t length = zero ? size_t(static_cast<const char*>(zero) - start) : room;
  return KvString(start, int32_t(length), kvCodePageSystem);
}

uint16_t KvShxFont::codeOfShapeName(const KvString& name) const {
  for (const auto& shape : shapes_)
    if (shapeName(shape.first).compareIgnoringCase(name) == 0) return shape.first;
  return 0;
}

KvSmartPtr<KvFont> KvShxFont::companionFont() const {
  std::lock_guard<std::recursive_mutex> guard(nameLock_.section());
  return companion_;
}

void KvShxFont::fontDescriptor(KvFontDescriptor& descriptor) const {
  descriptor.fileName = fileName();
}

void KvShxFont::setCompanionFont(const KvSmartPtr<KvFont>& font) {
  std::lock_guard<std::recursive_mutex> guard(nameLock_.section());
  companion_ = font;
}

// --- big fonts ----------------------------------------------------------------------------------

KvResult KvShxBigFont::loadFromStream(KvStreamBuf* stream) {
  kind_ = readSignature(stream);
  const uint64_t header = stream->position();
  const std::vector<uint8_t> file = readRest(stream, 0);
  ByteCursor cursor(file, size_t(header));
  headerCount_ = cursor.u16();
  indexEntries_ = cursor.u16();
  const uint16_t ranges = cursor.u16();
  if (cursor.remaining() < size_t(ranges) * 4) kvThrowError(eInvalidIndex);
  escapes_.clear();
  escapes_.reserve(ranges);
  for (uint16_t i = 0; i < ranges; ++i) {
    const uint16_t first = cursor.u16();
    escapes_.push_back({first, cursor.u16()});
  }
  indexStart_ = cursor.position();
  if (cursor.remaining() < size_t(indexEntries_) * 8) kvThrowError(eInvalidIndex);
  dataStart_ = indexStart_ + uint64_t(indexEntries_) * 8;
  data_.assign(file.begin() + std::ptrdiff_t(dataStart_), file.end());
  shapes_.clear();
  for (uint16_t i = 0; i < indexEntries_; ++i) {
    const uint16_t code = cursor.u16();
    cursor.skip(2);  // the shape's length, which the data block does not need
    const int64_t offset = int64_t(cursor.u32()) - int64_t(dataStart_);
    // Unused entries point anywhere, often before the data block, and damaged ones past it:
    // such characters are missing rather than read from bytes that are not theirs.
    if (offset >= 0 && offset < int64_t(data_.size())) shapes_.emplace(code, int32_t(offset));
  }

  // The font information follows the name of the data block's first shape, whatever its code.
  ByteCursor info(data_, 0);
  info.skipName();
  uint8_t b[5];
  for (uint8_t& byte : b) byte = info.u8();
  height_ = b[0] != 0 ? b[0] : 8;
  width_ = b[1] != 0 ? height_ : b[3];
  modes_ = b[2];
  above_ = height_;
  below_ = b[1];
  return eOk;
}

bool KvShxBigFont::isEscapeCode(uint8_t byte) const {
  for (const EscapeRange& range : escapes_)
    if (range.first <= byte && byte <= range.last) return true;
  return false;
}
