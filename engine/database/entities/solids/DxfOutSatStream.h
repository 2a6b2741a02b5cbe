// A write-only stream that turns SAT text into the DXF groups of a modeller record: one group 1
// per line; a line longer than 255 characters goes on after its full group 1 in groups 3 of up
// to 255 characters, the layout in which independent DXF readers join the pieces again. Tabs become
// spaces, a pair of line ends counts once, an empty line gives no group, and a file's text is coded
// as SAT text in files is.
#ifndef DXF_OUT_SAT_STREAM_H
#define DXF_OUT_SAT_STREAM_H

#include <cstdint>
#include <string>

#include "KvStreamBuf.h"

class KvDbDxfFiler;

// Used on the stack (KvStaticRxObject<DxfOutSatStream>): nothing keeps a reference to it.
class DxfOutSatStream : public KvStreamBuf {
 public:
  static constexpr size_t kLineLength = 255;

  DxfOutSatStream() = default;
  DxfOutSatStream(const DxfOutSatStream&) = delete;
  DxfOutSatStream& operator=(const DxfOutSatStream&) = delete;
  // Writes what is left of the last line.
  ~DxfOutSatStream() override;

  // The filer must outlive the stream; coding is on exactly for a file's filer. Null detaches.
  void attachFiler(KvDbDxfFiler* filer);
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  // The line collected so far as one group of the code; nothing for an empty line.
  void flush(int code);

 private:
  void store(uint8_t value);

  KvDbDxfFiler* filer_ = nullptr;
  std::u16string line_;
  bool encode_ = true;
  // The line being collected already went out in part.
  bool continued_ = false;
};

#endif  // DXF_OUT_SAT_STREAM_H
