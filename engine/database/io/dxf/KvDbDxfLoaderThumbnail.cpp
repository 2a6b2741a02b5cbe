// The THUMBNAILIMAGE section: read with the drawing, or searched for from the end of a file that
// is not being loaded.
#include "KvDbDxfLoader.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "KvDbDwgVersion.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfLoaderSteps.h"
#include "KvDbPreviewImage.h"
#include "KvError.h"
#include "KvStreamBuf.h"

using namespace KvDbDxfFormat;
using namespace KvDbDxfLoaderSteps;

void KvDbDxfLoader::readThumbnailSection(KvDbPreviewImage* holder) {
  using KvDbDxfFormat::kPngSignature;
  KvDbDxfFiler& filer = *filer_;
  KvBinaryData bytes;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != KvDbDxfFormat::kThumbnailDataGroup) continue;
    KvBinaryData chunk;
    filer.readBinaryChunk(chunk);
    for (uint8_t b : chunk)
      bytes.pushBack(b);
  }
  if (!holder) return;
  const bool png = bytes.length() >= int32_t(sizeof kPngSignature) &&
                   std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin());
  if (png)
    holder->png = std::move(bytes);
  else
    holder->bitmap = std::move(bytes);
}

namespace {

constexpr int64_t kPreviewWindow = 1024;
// Later windows overlap the one before by this much, so that a name cut by a window's edge is
// found in the next.
constexpr int64_t kPreviewWindowOverlap = 20;
// How far back from a "SECTION" its group code line may start.
constexpr int64_t kPreviewLineReach = 10;

bool isLineBreak(uint8_t c) { return c == '\n' || c == '\r'; }

}  // namespace

bool KvDbDxfLoader::previewFollowsHeader() {
  KvDbDxfFiler& filer = *filer_;
  for (;;) {
    if (filer.nextGroupCode() != kCodeRecordName) continue;
    const KvString value = upper(filer.readStringValue());
    if (isName(value, kEndOfFile.text)) return true;
    if (!isName(value, kSection.text)) continue;
    if (filer.nextGroupCode() != kCodeName) kvThrowError(eBadDxfSequence);
    if (!isName(upper(filer.readStringValue()), kHeaderSection.text)) return false;
    for (;;) {
      const int code = filer.nextGroupCode();
      if (code == kCodeRecordName) return false;
      if (code != kCodeVariableName || !isName(upper(filer.readStringValue()), u"$ACADVER"))
        continue;
      filer.nextGroupCode();
      const std::string text = filer.readStringValue().toAnsi();
      return kvdbDwgVersionFromString(text.c_str()) > KvDb::kDwgAC1014;
    }
  }
}

void KvDbDxfLoader::readThumbnailAt(KvDbPreviewImage* holder) { readPreviewImage(holder); }

void KvDbDxfLoader::readPreviewImage(KvDbPreviewImage* holder) {
  if (!filer_ || !stream_) kvThrowError(eNotInitializedYet);
  if (!holder) return;
  const int64_t length = int64_t(stream_->size());
  if (length < kPreviewWindow || !previewFollowsHeader()) return;
  uint8_t window[kPreviewWindow];
  const auto readWindow = [&](int64_t start) {
    stream_->moveTo(start, KvStreamBuf::kBegin);
    stream_->readBytes(window, uint32_t(kPreviewWindow));
    window[kPreviewWindow - 1] = 0;
  };
  const std::string_view sectionName(kSection.ascii);
  for (int64_t k = 1;; ++k) {
    int64_t start = length - kPreviewWindow * k + (k > 1 ? kPreviewWindowOverlap : 0);
    if (start < 0) return;
    readWindow(start);
    const uint8_t* end = window + kPreviewWindow - 1;
    const uint8_t* found = std::search(static_cast<const uint8_t*>(window), end,
                                       sectionName.begin(), sectionName.end());
    if (found == end) continue;
    int64_t at = found - window;
    if (at < kPreviewLineReach) {
      start -= kPreviewLineReach;
      if (start < 0) return;
      readWindow(start);
      at += kPreviewLineReach;
    }
    if (!isLineBreak(window[at - 1])) return;
    // Back over the line break (a pair counts as one), then over the group code's line.
    int64_t i = at - 1;
    if (i > 0 && isLineBreak(window[i - 1]) && window[i - 1] != window[i]) --i;
    int64_t lineStart = -1;
    for (int64_t j = i - 1; j >= 0 && j >= i - 1 - kPreviewLineReach; --j) {
      if (isLineBreak(window[j])) {
        lineStart = j + 1;
        break;
      }
    }
    if (lineStart < 0) return;
    KvDbDxfFiler& filer = *filer_;
    bool startsThumbnail = false;
    try {
      filer.seek(start + lineStart, 0);
      startsThumbnail = filer.nextGroupCode() == kCodeRecordName &&
                        isName(upper(filer.readStringValue()), kSection.text) &&
                        filer.nextGroupCode() == kCodeName &&
                        isName(upper(filer.readStringValue()), kThumbnailSection.text);
    } catch (const KvError&) {
      // The "SECTION" text was part of some value: no section starts there.
    }
    if (!startsThumbnail) continue;
    try {
      // Read aside, so that a section that breaks off changes nothing.
      KvDbPreviewImage found;
      readThumbnailSection(&found);
      if (!found.bitmap.isEmpty()) holder->bitmap = found.bitmap;
      if (!found.png.isEmpty()) holder->png = found.png;
    } catch (const KvError&) {
      // A damaged preview is no preview.
    }
    return;
  }
}
