#include "DxfOutSatStream.h"

#include "KvDbDxfFiler.h"
#include "KvDbFiler.h"
#include "KvDbModelerGeometryImpl.h"

DxfOutSatStream::~DxfOutSatStream() {
  // A destructor must not raise: a failing filer has already recorded its status.
  try {
    flush(continued_ ? 3 : 1);
  } catch (...) {
  }
}

// No separate ASCII-filer path: every line goes through writeString, which escapes the carets the
// SAT coding makes of "A", where raw narrow text would leave them to be read as control escapes.
// The filer is not held: the stream lives within one write of that filer.
void DxfOutSatStream::attachFiler(KvDbDxfFiler* filer) {
  filer_ = filer;
  if (filer) encode_ = filer->filerKind() == KvDb::kFileFiler;
}

void DxfOutSatStream::flush(int code) {
  if (line_.empty()) return;
  if (filer_) filer_->writeString(code, KvString(line_));
  line_.clear();
}

void DxfOutSatStream::store(uint8_t value) {
  if (line_.size() >= kLineLength) {
    flush(continued_ ? 3 : 1);
    continued_ = true;
  }
  line_.push_back(char16_t(value));
}

void DxfOutSatStream::writeByte(uint8_t value) { writeBytes(&value, 1); }

void DxfOutSatStream::writeBytes(const void* buffer, uint32_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    // Empty lines give no group, so a CR LF pair or any run of line ends ends one line.
    if (b == '\n' || b == '\r') {
      flush(continued_ ? 3 : 1);
      continued_ = false;
      continue;
    }
    if (b == '\t' || b == ' ') {
      store(' ');
      continue;
    }
    // Only printable ASCII is coded: it is the range the reader decodes, so every other byte
    // comes back as it went.
    store(encode_ ? kvdbSatEncodeByte(b) : b);
  }
}
