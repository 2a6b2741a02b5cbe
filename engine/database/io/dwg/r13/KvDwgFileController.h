// What every DWG controller of Release 13 and later keeps beside the filer controller: where the
// file's sections are, and the length-prefixed strings the container uses outside bit streams.
#ifndef KV_DWG_FILE_CONTROLLER_H
#define KV_DWG_FILE_CONTROLLER_H

#include <cstdint>
#include <string_view>

#include "KvDbFilerController.h"
#include "KvDwgFileFormat.h"
#include "KvString.h"

class KvDbObject;
class KvDbPreviewImage;
class KvStreamBuf;

// Addresses and sizes of the six sections named by locator records, the address where the
// object records begin and the address of the preview; all zero in a new controller.
struct KvDwgFileSectionsInfo {
  uint32_t sectionAddress[KvDwgFileFormat::kLocatorCount] = {};
  uint32_t sectionSize[KvDwgFileFormat::kLocatorCount] = {};
  uint32_t objectsAddress = 0;
  uint32_t imageSeeker = 0;
};

// A 16-bit length n counting a terminating zero byte, then n bytes: the first n - 1 are the text.
// A negative length raises eDwgObjectImproperlyRead.
KvString kvdbReadDwgShortString(KvStreamBuf& stream, int32_t codePage);
void kvdbWriteDwgShortString(KvStreamBuf& stream, const char* text, uint32_t length);
// A 32-bit length n, then n bytes of text without terminator.
KvString kvdbReadDwgLongString(KvStreamBuf& stream, int32_t codePage);
void kvdbWriteDwgLongString(KvStreamBuf& stream, const char* text, uint32_t length);

// Little-endian raw values of the container.
void kvdbWriteLe16(KvStreamBuf& stream, uint16_t value);
void kvdbWriteLe32(KvStreamBuf& stream, uint32_t value);
uint16_t kvdbReadLe16(KvStreamBuf& stream);
uint32_t kvdbReadLe32(KvStreamBuf& stream);

// The base of every DWG loader and writer of Release 13 and later. The string operations work on
// the controller's stream; short strings are in the drawing's code page (the system's without a
// database), long strings in the system's.
class KvDwgFileController : public KvDbFilerController, public KvDwgFileSectionsInfo {
  KV_RX_DECLARE_MEMBERS(KvDwgFileController)

 public:
  virtual KvString readShortString();
  virtual KvString readLongString();
  // eInvalidInput for a text longer than a 16-bit length can state.
  virtual void writeShortString(std::string_view text);
  virtual void writeLongString(std::string_view text);

  // The texts of the small named sections of 2004 and later files, on the controller's stream:
  // text16 a 16-bit count that includes a terminator, text32 a 32-bit count without one. Here
  // the 2004 form, narrow text in the drawing's code page (DWGCODEPAGE); the loaders of 2007 and
  // later files replace the readers, their writers the writers, with the UTF-16 form. A count
  // beyond the stream raises eDwgObjectImproperlyRead, a text too long for its count
  // eInvalidInput.
  virtual KvString readString16();
  virtual KvString readString32();
  virtual void writeString16(const KvString& text);
  virtual void writeString32(const KvString& text);

 protected:
  // The code page short strings are read in.
  int32_t drawingCodePage() const;
  // The stream the texts are read from and written to; eNullPtr without one.
  KvStreamBuf& textStream() const;
};

// The base of the reading controllers (loaders and recovery): the preview reader and the proxy
// restoration of every read.
class KvDwgInController : public KvDwgFileController {
  KV_RX_DECLARE_MEMBERS(KvDwgInController)

 public:
  // The preview record at the image seeker into the holder's four images (header data, BMP, WMF,
  // PNG). A damaged or missing record leaves the holder empty and is no error: a drawing does
  // not need its preview. Nothing but the preview record is read.
  void readThumbnailAt(KvDbPreviewImage* holder) override;
  // Takes the image seeker from the file header (offset 13), then readThumbnailAt into the
  // controller's preview holder.
  void readThumbnail() override;
  // kvdbRestoreFromProxy with this controller.
  KvResult restoreProxy(KvDbObject* proxy) override;

 protected:
  // The stream the preview is read from: the file as it is, past any CRC wrapper.
  virtual KvStreamBuf* thumbnailStream() const;

  // Arrow-block names the header of a Release 13 or 14 file leaves for resolution after it.
  KvString dimBlockNames_[3];
  // DIMBLK, DIMBLK1 and DIMBLK2 from the names kept: each names its block, with or without the
  // leading "_" of the standard arrowheads, and a standard arrowhead the file holds no block of
  // gets its block made. An empty name, ".", and a name of no block and no standard arrowhead
  // leave the variable as it is.
  void resolveArrowBlockNames();
};

#endif  // KV_DWG_FILE_CONTROLLER_H
