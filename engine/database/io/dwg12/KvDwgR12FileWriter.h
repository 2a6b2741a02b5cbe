// The writer of Release 12 DWG files ("AC1009"), the only DWG form written for Release 12 and
// older targets.
//
// The database has been converted for the target before the writer runs. The writer lets the
// Release 12 DXF writer walk the drawing into a group filer of its own, so that every object
// is written through its own Release 12 filing (and every newer kind is turned into, or left
// out as, exactly what a Release 12 DXF save makes of it), and turns those groups into the
// records of the DWG layout, the inverse of what the Release 12 loader does with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDwgDrawingWriter.h"
#include "KvDwgR12FileInfo.h"

// One DXF group as the entities write it: texts in the drawing's code page, angles in radians.
struct R12Group {
  int code = 0;
  double real = 0.0;
  int64_t integer = 0;
  std::string text;
};

class KvDwgR12FileWriter : public KvDbFilerController,
                           public KvDwgDrawingWriter,
                           public DwgR12FileInfo {
  KV_RX_DECLARE_MEMBERS(KvDwgR12FileWriter)

 public:
  static KvSmartPtr<KvDwgR12FileWriter> createInstance();
  ~KvDwgR12FileWriter() override;

  // Writes the whole file to the controller's stream at offset 0. Nothing reaches the stream
  // before the file is complete. Errors are KvErrors: eInvalidIndex for a reference to a record
  // that is not written, eIncompleteComplexObject for a polyline or an insert with attributes
  // whose sequence end is missing, eInvalidInput for an entity whose record outgrows the 16-bit
  // length of the format; a text cut to its field only warns (eStringTooLong).
  void writeFile(KvDbDatabase* database) override;
  void loadObjectAt(int64_t offset) override;

  // One record of the Release 12 DXF walk, from its group 0 on; the group filer hands each one
  // over as soon as the next begins.
  void takeRecord(const std::vector<R12Group>& record);

 protected:
  KvDwgR12FileWriter();

 private:
  enum class Section { kNone, kHeader, kTables, kBlocks, kEntities };

  void resetState();
  [[noreturn]] void raise(KvResult code, const KvString& text) const;
  int32_t recordIndex(int kind, const std::string& name) const;
  int16_t linetypeIndex(const std::string& name) const;
  int32_t applicationIndex(const std::string& name);
  void addRecord(int kind, const std::string& name, uint8_t flags);
  void writeFixedText(std::vector<uint8_t>& out, const std::string& text, size_t width);
  void writeTableRecord(int kind, const std::vector<R12Group>& record);
  void writeBlockRecords();
  void writeEntity(const std::vector<R12Group>& record, std::vector<uint8_t>& out,
                   size_t filePosition, bool inBlock);
  void checkSequence(const std::string& type);
  void finishSections();
  void writeHeader();
  void writeSecondHeader();

  Section section_ = Section::kNone;
  // Header variables by name, each with the groups of its value.
  std::unordered_map<std::string, std::vector<R12Group>> header_;
  std::vector<R12Group> activeViewport_;
  // Table records as they will stand in the file, by kind - 1, and record indexes by upper-case
  // name.
  std::vector<uint8_t> tableBytes_[KvDwgR12Format::kTableCount];
  std::unordered_map<std::string, int32_t> names_[KvDwgR12Format::kTableCount];
  // The blocks section is held until its end: a block may insert one defined after it.
  std::vector<std::vector<R12Group>> blockRecords_;
  std::vector<uint8_t> blocks_;
  std::vector<uint32_t> blockAddressPositions_;
  // Viewport entities and the file offsets of their records, for the VX records.
  struct ViewportEntry {
    int16_t number;
    bool on;
    uint32_t position;
  };
  std::vector<ViewportEntry> viewports_;
  int16_t currentViewportNumber_ = 0;
  std::vector<uint8_t> file_;
  std::string openSequence_;  // the owner whose members are being written, empty outside one
  std::string sequenceHandle_;
  bool entitiesBegun_ = false;
  int32_t codePage_ = 0;
};
