#include "KvDbLightWebData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvStringBuf.h"
#include "KvTextConversion.h"

namespace {

// Web files lie beside the drawing.
constexpr int32_t kFindWebFile = 11;
// Far above any real web file; a larger file is not read.
constexpr uint64_t kLargestWebFile = 64u << 20;
constexpr double kAngleSlack = 0.01;
// Read-only, sharing with everyone, an existing file only.
constexpr uint32_t kReadAccess = 0x80000000u;
constexpr uint32_t kShareDenyNone = 0x40;
constexpr uint32_t kOpenExisting = 3;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text as lines, in the encoding its byte-order mark names (narrow text in the system code
// page without one), each given as UTF-8: a line ends at a carriage return or a line feed, and
// one more of either right after belongs to the same end. The mark is passed over.
class LineReader {
 public:
  explicit LineReader(const std::string& text)
      : stream_(KvFlatMemStream::createNew(const_cast<char*>(text.data()), text.size(), 0)) {
    lines_.attach(stream_.get());
  }
  void restart() { stream_->moveTo(0, KvStreamBuf::kBegin); }
  // False at the end of the text.
  bool next(std::string& line) {
    if (stream_->atEnd()) return false;
    const KvString units = lines_.readLine();
    line.clear();
    if (units.isEmpty()) return true;
    KvArray<char> bytes;
    kvrxWideToUtf8(units.c_str(), units.length(), bytes);
    // The conversion ends its bytes with a terminator.
    line.assign(bytes.data(), size_t(bytes.length() - 1));
    return true;
  }
  size_t size() const { return size_t(stream_->size()); }

 private:
  const KvFlatMemStreamPtr stream_;
  KvStaticRxObject<KvStringBuf> lines_;
};

// One line being read value by value; lines that end are continued from the reader.
class ValueCursor {
 public:
  explicit ValueCursor(LineReader& reader) : reader_(reader) {}
  // A new line whose first value follows blanks; false for the end or a blank line.
  bool startLine() {
    if (!reader_.next(line_)) return false;
    pos_ = 0;
    while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
    return pos_ < line_.size();
  }
  // Blanks and commas up to the next value, on later lines when this one ends.
  bool toNextValue() {
    for (;;) {
      while (pos_ < line_.size() && (isBlank(line_[pos_]) || line_[pos_] == ',')) ++pos_;
      if (pos_ < line_.size()) return true;
      if (!reader_.next(line_)) return false;
      pos_ = 0;
    }
  }
  int32_t readInt() {
    const size_t start = pos_;
    size_t p = pos_;
    bool negative = false;
    if (p < line_.size() && (line_[p] == '-' || line_[p] == '+')) negative = line_[p++] == '-';
    int64_t value = 0;
    while (p < line_.size() && isDigit(line_[p])) {
      if (value < INT32_MAX) value = value * 10 + (line_[p] - '0');
      ++p;
    }
    value = std::min<int64_t>(value, INT32_MAX);
    skipFrom(start, "-");
    return int32_t(negative ? -value : value);
  }
  float readFloat() {
    const size_t start = pos_;
    double value = 0;
    const char* first = line_.data() + pos_;
    const char* last = line_.data() + line_.size();
    // A leading "+" is no part of the number here: the value is then 0.
    if (std::from_chars(first, last, value, std::chars_format::general).ec != std::errc())
      value = 0;
    if (!std::isfinite(value) || std::fabs(value) > 3.4e38) value = 0;
    skipFrom(start, ".-");
    return float(value);
  }

 private:
  // The value's digits and the given characters; anything else after it stays for the next.
  void skipFrom(size_t start, const char* also) {
    pos_ = start;
    while (pos_ < line_.size() &&
           (isDigit(line_[pos_]) || std::string_view(also).find(line_[pos_]) != std::string_view::npos))
      ++pos_;
  }

  LineReader& reader_;
  std::string line_;
  size_t pos_ = 0;
};

// A list of count values starting on a new line.
bool readFloats(LineReader& reader, std::vector<float>& values, int32_t count) {
  ValueCursor cursor(reader);
  if (!cursor.startLine()) return false;
  values.clear();
  values.reserve(size_t(count));
  values.push_back(cursor.readFloat());
  for (int32_t i = 1; i < count; ++i) {
    if (!cursor.toNextValue()) return false;
    values.push_back(cursor.readFloat());
  }
  return true;
}

// Integers ('d') and reals ('f') in the order the format gives, starting on a new line. The
// conversions come as typed targets rather than a format text, so a mismatched one cannot occur.
struct Target {
  char kind;
  void* value;
};
bool readValues(LineReader& reader, std::initializer_list<Target> targets) {
  ValueCursor cursor(reader);
  if (!cursor.startLine()) return false;
  size_t n = 0;
  for (const Target& t : targets) {
    if (n++ > 0 && !cursor.toNextValue()) return false;
    if (t.kind == 'd')
      *static_cast<int32_t*>(t.value) = cursor.readInt();
    else
      *static_cast<float*>(t.value) = cursor.readFloat();
  }
  return true;
}

bool readIntLine(LineReader& reader, int32_t& value) {
  ValueCursor cursor(reader);
  if (!cursor.startLine()) return false;
  value = cursor.readInt();
  return true;
}

// Every value takes at least one character, so a count above the text's size cannot be read.
bool plausibleCount(int64_t count, size_t textSize) {
  return count > 0 && uint64_t(count) <= textSize;
}

bool readTilt(LineReader& reader, KvIesFileData& record) {
  if (!readIntLine(reader, record.lampToLuminaireGeometry)) return false;
  if (!readIntLine(reader, record.tiltPairCount)) return false;
  if (!plausibleCount(record.tiltPairCount, reader.size())) return false;
  return readFloats(reader, record.tiltAngles, record.tiltPairCount) &&
         readFloats(reader, record.tiltFactors, record.tiltPairCount);
}

std::string trimmedRight(std::string line) {
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  return line;
}

bool parse(const std::string& text, KvIesFileData& record, const KvIesTiltFileOpener& openTilt) {
  LineReader reader(text);
  std::string line;
  if (!reader.next(line)) return false;
  const std::string first = trimmedRight(line);
  if (first == "IESNA:LM-63-1995") {
    record.format = 2;
  } else if (first == "IESNA91") {
    record.format = 1;
  } else {
    record.format = 0;
    reader.restart();
  }
  for (;;) {
    if (!reader.next(line)) return false;
    if (line.compare(0, 5, "TILT=") == 0) break;
    record.keywordLines.push_back(line);
  }
  const std::string word = line.substr(5);
  record.tilt = word.substr(0, std::min(word.size(), size_t(std::find_if(word.begin(), word.end(),
                                                                         isBlank) -
                                                            word.begin())));
  if (record.tilt == "INCLUDE") {
    if (!readTilt(reader, record)) return false;
  } else if (record.tilt != "NONE") {
    const std::optional<std::string> tiltText =
        openTilt ? openTilt(record.tilt) : std::optional<std::string>();
    if (!tiltText) return false;
    LineReader tiltReader(*tiltText);
    if (!readTilt(tiltReader, record)) return false;
  }
  if (!readValues(reader, {{'d', &record.lampCount},
                           {'f', &record.lumensPerLamp},
                           {'f', &record.candelaMultiplier},
                           {'d', &record.verticalAngleCount},
                           {'d', &record.horizontalAngleCount},
                           {'d', &record.photometricType},
                           {'d', &record.unitsType},
                           {'f', &record.width},
                           {'f', &record.length},
                           {'f', &record.height}}))
    return false;
  if (!readValues(reader, {{'f', &record.ballastFactor},
                           {'f', &record.futureUse},
                           {'f', &record.inputWatts}}))
    return false;
  const int64_t nV = record.verticalAngleCount;
  const int64_t nH = record.horizontalAngleCount;
  if (!plausibleCount(nV, text.size()) || !plausibleCount(nH, text.size()) ||
      !plausibleCount(nV * nH, text.size()))
    return false;
  if (!readFloats(reader, record.verticalAngles, int32_t(nV))) return false;
  if (!readFloats(reader, record.horizontalAngles, int32_t(nH))) return false;
  record.candela.reserve(size_t(nH));
  for (int64_t h = 0; h < nH; ++h) {
    record.candela.emplace_back();
    if (!readFloats(reader, record.candela.back(), int32_t(nV))) return false;
  }
  return true;
}

bool near(double a, double b) { return std::fabs(a - b) <= kAngleSlack; }

}  // namespace

bool kvdbParseIesText(const std::string& text, KvIesFileData& record,
                      const KvIesTiltFileOpener& openTiltFile) {
  const KvString name = record.fileName;
  record = KvIesFileData();
  record.fileName = name;
  if (parse(text, record, openTiltFile)) return true;
  record = KvIesFileData();
  record.fileName = name;
  return false;
}

namespace {

std::optional<std::string> readFoundFile(KvDbHostAppServices* host, const KvString& name,
                                         const KvRxObject* database) {
  if (!host) return std::nullopt;
  const KvString path = host->findFile(name, database, kFindWebFile);
  if (path.isEmpty()) return std::nullopt;
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system) return std::nullopt;
  try {
    const KvSmartPtr<KvStreamBuf> stream =
        system->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
    if (!stream) return std::nullopt;
    const uint64_t size = stream->size();
    if (size > kLargestWebFile) return std::nullopt;
    std::string text(size_t(size), '\0');
    if (size) stream->readBytes(text.data(), uint32_t(size));
    return text;
  } catch (const KvError&) {
    return std::nullopt;
  }
}

}  // namespace

bool kvdbReadIesFile(const KvString& fileName, KvDbHostAppServices* host,
                     const KvRxObject* database, KvIesFileData& record) {
  record = KvIesFileData();
  record.fileName = fileName;
  const std::optional<std::string> text = readFoundFile(host, fileName, database);
  if (!text) return false;
  return kvdbParseIesText(*text, record, [&](const std::string& tiltName) {
    return readFoundFile(host, KvString(tiltName.c_str(), kvCodePageUtf8), database);
  });
}

bool KvDbLightWebData::loadFromFile(const KvString& fileName, KvDbHostAppServices* host,
                                    const KvRxObject* database) {
  KvIesFileData record;
  if (!kvdbReadIesFile(fileName, host, database, record)) {
    if (host)
      host->reportWarningText(KvString(u"Photometric web file ") + fileName +
                              u" could not be read; the light has no web data");
    return false;
  }
  return loadFromRecord(record);
}

bool KvDbLightWebData::loadFromRecord(const KvIesFileData& record) {
  if (record.verticalAngles.empty() || record.horizontalAngles.empty() ||
      record.candela.size() != record.horizontalAngles.size())
    return false;
  std::vector<std::vector<double>> rows;
  rows.reserve(record.candela.size());
  double peak = 0;
  for (const std::vector<float>& row : record.candela) {
    if (row.size() != record.verticalAngles.size()) return false;
    rows.emplace_back(row.begin(), row.end());
    for (float v : row) peak = std::max(peak, double(v));
  }
  // Without a positive candela value there is no distribution to normalise.
  if (!(peak > 0)) return false;
  photometricType_ = record.photometricType;
  build(std::vector<double>(record.verticalAngles.begin(), record.verticalAngles.end()),
        std::vector<double>(record.horizontalAngles.begin(), record.horizontalAngles.end()),
        rows);
  return true;
}

void KvDbLightWebData::releaseArrays() {
  vertical_.clear();
  horizontal_.clear();
  rows_.clear();
}

void KvDbLightWebData::build(const std::vector<double>& vertical,
                             const std::vector<double>& horizontal,
                             const std::vector<std::vector<double>>& rows) {
  releaseArrays();
  horizontal90To270_ = false;
  const int32_t nH = int32_t(horizontal.size());
  if (nH == 0 || rows.size() != horizontal.size()) return;
  const double hmin = *std::min_element(horizontal.begin(), horizontal.end());
  const double hmax = *std::max_element(horizontal.begin(), horizontal.end());
  if (nH == 1)
    symmetry_ = kSingle;
  else if (hmin <= kAngleSlack)
    symmetry_ = hmax > 180 + kAngleSlack ? kNone : hmax <= 90 + kAngleSlack ? kQuadrant : kBilateral;
  else if (hmin <= 90 + kAngleSlack && hmax <= 270 + kAngleSlack) {
    symmetry_ = kBilateral;
    horizontal90To270_ = true;
  } else {
    symmetry_ = kNone;
  }
  vertical_ = vertical;
  peak_ = 0;
  for (const auto& row : rows)
    for (double v : row) peak_ = std::max(peak_, v);
  std::vector<std::vector<double>> normal = rows;
  if (peak_ > 0)
    for (auto& row : normal)
      for (double& v : row) v /= peak_;

  const auto add = [&](double angle, const std::vector<double>& row) {
    horizontal_.push_back(angle);
    rows_.push_back(row);
  };
  const int32_t f0 = near(horizontal.front(), 0) ? 1 : 0;
  switch (symmetry_) {
    case kNone:
      for (int32_t h = 0; h < nH; ++h) add(horizontal[h], normal[h]);
      break;
    case kSingle:
      for (int32_t i = 0; i < 16; ++i) add(22.5 * i, normal[0]);
      break;
    case kBilateral:
      if (!horizontal90To270_) {
        const int32_t l180 = near(horizontal.back(), 180) ? 1 : 0;
        for (int32_t h = 0; h < nH; ++h) add(horizontal[h], normal[h]);
        for (int32_t j = nH - 1 - l180; j >= f0; --j) add(360 - horizontal[j], normal[j]);
      } else {
        const int32_t f90 = near(horizontal.front(), 90) ? 1 : 0;
        const int32_t l270 = near(horizontal.back(), 270) ? 1 : 0;
        int32_t i = 0;
        while (i < nH && horizontal[i] <= 180 + kAngleSlack) ++i;
        const int32_t e = i - f90;
        // Angles below the first given one mirror those above it about 90 degrees.
        for (int32_t p = 0; p < e; ++p) {
          const int32_t source = i - 1 - p;
          add(180 - horizontal[source], normal[source]);
        }
        for (int32_t h = 0; h < nH; ++h) add(horizontal[h], normal[h]);
        for (int32_t j = nH - 1 - l270; j >= i; --j) add(540 - horizontal[j], normal[j]);
      }
      break;
    case kQuadrant: {
      const int32_t l90 = near(horizontal.back(), 90) ? 1 : 0;
      for (int32_t h = 0; h < nH; ++h) add(horizontal[h], normal[h]);
      for (int32_t j = nH - 1 - l90; j >= 0; --j) add(180 - horizontal[j], normal[j]);
      // Everything from 0 to 180 mirrored into 180 to 360.
      const int32_t k = int32_t(horizontal_.size());
      for (int32_t j = k - f0 - 1; j >= f0; --j) {
        const double angle = horizontal_[size_t(j)];
        const std::vector<double> row = rows_[size_t(j)];
        add(360 - angle, row);
      }
      break;
    }
  }
}
