// The writing half of the 2004 container's maps: the system pages that hold them, the section
// map and the page map after the last section, then the header block that points at them.
// KvDwgR18MapReader is the reading half.
#ifndef KV_DWG_R18_MAP_WRITER_H
#define KV_DWG_R18_MAP_WRITER_H

#include <cstdint>
#include <vector>

class KvDwgR18FileController;
class KvStreamBuf;
struct KvDwgR18PlainHeader;
struct KvDwgR18SystemPageHeader;

class KvDwgR18MapWriter {
 public:
  // The container must have its file stream and file information, and must outlive the writer.
  explicit KvDwgR18MapWriter(KvDwgR18FileController& container) : container_(container) {}

  // Writing the system pages and the header after the last section (the caller moves the file
  // stream to where the page goes). The section map takes the number two above the last page
  // number, the page map two above that.
  void writeSectionMap();
  void writePageMap();
  // Writes the header block after the last page (the file is padded with mask bytes to the end
  // the page map's entry gives), then the plain header, the block and the closing mask bytes at
  // its start. The caller sets pageMapNumber, sectionMapNumber and the gap counter first.
  void finishFileHeader(const KvDwgR18PlainHeader& plain);
  void compressSystemPage(KvStreamBuf& data, KvDwgR18SystemPageHeader& header,
                          std::vector<uint8_t>& compressed);
  void writeSystemPage(const KvDwgR18SystemPageHeader& header,
                       const std::vector<uint8_t>& compressed);

 private:
  KvDwgR18FileController& container_;
};

#endif  // KV_DWG_R18_MAP_WRITER_H
