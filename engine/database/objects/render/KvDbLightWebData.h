// Photometric web files (the IES LM-63 text format, revisions "IESNA:LM-63-1995", "IESNA91" and
// none) read into a raw record, and the light distribution a photometric web light keeps: the
// horizontal angles completed to a full circle by the file's symmetry and the candela values
// divided by their peak.
#ifndef KV_DB_LIGHT_WEB_DATA_H
#define KV_DB_LIGHT_WEB_DATA_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KvRxObject.h"
#include "KvString.h"

class KvDbHostAppServices;

// Everything a file holds, as read.
struct KvIesFileData {
  KvString fileName;
  // 2 "IESNA:LM-63-1995", 1 "IESNA91", 0 neither.
  int32_t format = 0;
  std::vector<std::string> keywordLines;
  int32_t lampCount = 0;
  float lumensPerLamp = 0;
  float candelaMultiplier = 0;
  std::string tilt;
  int32_t lampToLuminaireGeometry = 0;
  int32_t tiltPairCount = 0;
  std::vector<float> tiltAngles;
  std::vector<float> tiltFactors;
  int32_t unitsType = 0;
  float width = 0, length = 0, height = 0;
  float ballastFactor = 0;
  float futureUse = 0;
  float inputWatts = 0;
  int32_t photometricType = 0;
  int32_t verticalAngleCount = 0;
  int32_t horizontalAngleCount = 0;
  std::vector<float> verticalAngles;
  std::vector<float> horizontalAngles;
  // One row of verticalAngleCount values per horizontal angle.
  std::vector<std::vector<float>> candela;
};

// The text of a separate tilt file named by a web file, or nothing when it cannot be had.
using KvIesTiltFileOpener = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the text of a web file into the record; false (record emptied) for a file that ends
// before its TILT line, its header values or inside a value list, for a list that starts on a
// blank line, for counts of zero or less or beyond what the text can hold, and for a tilt file
// that cannot be had. The text is outside input: nothing is sized from a count before the text
// is known to hold that many values.
bool kvdbParseIesText(const std::string& text, KvIesFileData& record,
                      const KvIesTiltFileOpener& openTiltFile);
// The file found through the host's file search (hint 11, beside the drawing) and read as text;
// false when it is not found, cannot be read or does not parse. Tilt files are found the same
// way.
bool kvdbReadIesFile(const KvString& fileName, KvDbHostAppServices* host,
                     const KvRxObject* database, KvIesFileData& record);

class KvDbLightWebData {
 public:
  // 0 none (the full circle given), 1 bilateral, 2 quadrant, 3 one horizontal angle.
  enum Symmetry : int32_t { kNone = 0, kBilateral = 1, kQuadrant = 2, kSingle = 3 };

  // Reads the file and builds the web data; false leaves the web data as it was. A file whose
  // candela values are all 0 has no distribution to give: false as well.
  bool loadFromFile(const KvString& fileName, KvDbHostAppServices* host,
                    const KvRxObject* database);
  // The same from a parsed record.
  bool loadFromRecord(const KvIesFileData& record);
  void build(const std::vector<double>& vertical, const std::vector<double>& horizontal,
             const std::vector<std::vector<double>>& rows);
  void releaseArrays();

  const std::vector<double>& verticalAngles() const { return vertical_; }
  const std::vector<double>& horizontalAngles() const { return horizontal_; }
  const std::vector<std::vector<double>>& candelaRows() const { return rows_; }
  double peakCandela() const { return peak_; }
  int32_t photometricType() const { return photometricType_; }
  int32_t symmetry() const { return symmetry_; }
  bool horizontal90To270() const { return horizontal90To270_; }

 private:
  std::vector<double> vertical_;
  std::vector<double> horizontal_;
  std::vector<std::vector<double>> rows_;
  double peak_ = 0;
  int32_t photometricType_ = 0;
  int32_t symmetry_ = kNone;
  bool horizontal90To270_ = false;
};

#endif  // KV_DB_LIGHT_WEB_DATA_H
