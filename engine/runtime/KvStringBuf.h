// Reads a text file line by line, whatever its encoding: the byte-order marks of UTF-8, UTF-16
// and UTF-32 in either byte order are recognised, and text without one is narrow text in the
// system code page.
#ifndef KV_STRING_BUF_H
#define KV_STRING_BUF_H

#include <cstdint>

#include "KvRxObject.h"
#include "KvStreamBuf.h"
#include "KvString.h"

// Used on the stack (KvStaticRxObject<KvStringBuf>) or counted (KvRxObjectImpl<KvStringBuf>).
// The stream must be positioned at its start when attached with kDetect, and belongs to the
// reader while lines are read.
class KvStringBuf : public KvRxObject {
 public:
  enum Encoding : int32_t {
    // Bytes taken as characters without conversion; also what kDetect finds in a stream whose
    // first four bytes are 01 00 00 00 or that is empty.
    kDetect = 0,
    kSystemCodePage = 1,
    kUtf8 = 2,
    kUtf16LittleEndian = 3,
    kUtf16BigEndian = 4,
    kUtf32LittleEndian = 5,
    kUtf32BigEndian = 6,
  };

  // Holds the stream; with kDetect the first four bytes choose the encoding and the stream goes
  // back to its start.
  void attach(KvStreamBuf* stream, Encoding encoding = kDetect);
  Encoding encoding() const { return encoding_; }

  // The next line without its line break, which is a carriage return or a line feed together
  // with one more of either right after it. A line read at the start of the stream passes over
  // the byte-order mark of its encoding. The stream is at its end after the last line (bytes
  // too few for a whole unit are passed over). Empty at the end of the stream; without a stream
  // eNotApplicable.
  virtual KvString readLine();

 private:
  // Appends the next character (one or two units) to the line.
  void readCharacter(std::u16string& units);

  KvStreamBufPtr stream_;
  Encoding encoding_ = kDetect;
};

#endif  // KV_STRING_BUF_H
