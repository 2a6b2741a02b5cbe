#include "KvHatchPatternFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "KvFlatMemStream.h"
#include "KvRuntimeTypes.h"
#include "KvStringBuf.h"
#include "KvTextConversion.h"

namespace {

// --- text ---------------------------------------------------------------------------------------

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The number a field starts with; false when it starts with none. Parsed without the locale.
bool leadingNumber(std::u16string_view field, double& value) {
  field = trimmed(field);
  char ascii[64];
  size_t n = 0;
  for (char16_t c : field) {
    if (n == sizeof ascii || c > 0x7F) break;
    ascii[n++] = char(c);
  }
  size_t at = 0;
  if (at < n && ascii[at] == '+') ++at;
  const size_t start = at;
  if (at < n && ascii[at] == '-') ++at;
  const bool digitOrPoint =
      at < n && ((ascii[at] >= '0' && ascii[at] <= '9') || ascii[at] == '.');
  if (!digitOrPoint) return false;
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(ascii + start, ascii + n, parsed);
  if (error != std::errc() || end == ascii + start || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// The values a definition line holds, up to the first field that is not a number.
std::vector<double> lineValues(std::u16string_view line) {
  std::vector<double> values;
  for (size_t from = 0; from <= line.size();) {
    size_t comma = line.find(u',', from);
    if (comma == std::u16string_view::npos) comma = line.size();
    double value = 0.0;
    if (!leadingNumber(line.substr(from, comma - from), value)) break;
    values.push_back(value);
    from = comma + 1;
  }
  return values;
}

class PatternCollector {
 public:
  explicit PatternCollector(const KvHatchPatternSink& sink) : sink_(sink) {}

  void start(const KvString& name) {
    finish();
    name_ = name;
    open_ = true;
  }
  bool isOpen() const { return open_; }
  void add(const KvHatchPatternLine& line) { lines_.pushBack(line); }
  void finish() {
    if (!open_) return;
    open_ = false;
    sink_(name_, lines_);
    lines_ = KvArray<KvHatchPatternLine>();
  }

 private:
  const KvHatchPatternSink& sink_;
  KvString name_;
  KvArray<KvHatchPatternLine> lines_;
  bool open_ = false;
};

KvHatchPatternLine definitionLine(const std::vector<double>& values) {
  KvHatchPatternLine line;
  line.angle = values[0] * std::numbers::pi / 180.0;
  line.basePoint = KvGePoint2d(values[1], values[2]);
  line.offset = KvGeVector2d(values[3], values[4]);
  for (size_t i = 5; i < values.size(); ++i)
    line.dashes.pushBack(values[i]);
  return line;
}

// --- tables -------------------------------------------------------------------------------------

class TableReader {
 public:
  TableReader(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

  size_t remaining() const { return size_t(end_ - at_); }
  bool uint8(uint8_t& value) {
    if (remaining() < 1) return false;
    value = *at_++;
    return true;
  }
  bool uint32(uint32_t& value) {
    if (remaining() < 4) return false;
    value = uint32_t(at_[0]) | uint32_t(at_[1]) << 8 | uint32_t(at_[2]) << 16 |
            uint32_t(at_[3]) << 24;
    at_ += 4;
    return true;
  }
  bool real(double& value) {
    if (remaining() < 8) return false;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
      bits = bits << 8 | at_[i];
    at_ += 8;
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    if (exponent == 0 || exponent == 0x7FF) {
      value = 0.0;
    } else {
      std::memcpy(&value, &bits, sizeof value);
    }
    return true;
  }
  bool text(size_t length, KvString& value) {
    if (remaining() < length) return false;
    std::u16string wide;
    for (size_t i = 0; i < length; ++i)
      wide += char16_t(at_[i]);
    at_ += length;
    value = KvString(std::u16string_view(wide));
    return true;
  }
  // Shortens the readable bytes to the given count from here.
  void limit(size_t count) { end_ = at_ + count; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

class TableWriter {
 public:
  void uint8(uint8_t v) { bytes.push_back(v); }
  void uint32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void real(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
      bytes.push_back(uint8_t(bits >> (8 * i)));
  }
  std::vector<uint8_t> bytes;
};

struct TableLine {
  double degrees;
  double baseX, baseY, offsetX, offsetY;
  std::vector<double> dashes;
};
struct TablePattern {
  const char* name;
  std::vector<TableLine> lines;
};

// Only the definitions that are known exactly are built in; a drawing that names another
// pattern needs the pattern files on the search path.
std::vector<TablePattern> tablePatterns(bool metric) {
  std::vector<TablePattern> patterns;
  patterns.push_back({"SOLID", {{45, 0, 0, 0, 0.125, {}}}});
  if (!metric) patterns.push_back({"ANGLE", {{0, 0, 0, 0, 0.275, {0.2, -0.075}},
                                              {90, 0, 0, 0, 0.275, {0.2, -0.075}}}});
  patterns.push_back({"ANSI31", {{45, 0, 0, 0, metric ? 3.175 : 0.125, {}}}});
  patterns.push_back({"ACAD_ISO02W100", {{0, 0, 0, 0, 5, {12, -3}}}});
  return patterns;
}

std::vector<uint8_t> makeTable(bool metric) {
  TableWriter body;
  const std::vector<TablePattern> patterns = tablePatterns(metric);
  body.uint32(uint32_t(patterns.size()));
  for (const TablePattern& p : patterns) {
    const size_t length = std::strlen(p.name);
    body.uint8(uint8_t(length));
    body.bytes.insert(body.bytes.end(), p.name, p.name + length);
    body.uint32(uint32_t(p.lines.size()));
    for (const TableLine& l : p.lines) {
      body.real(l.degrees * std::numbers::pi / 180.0);
      for (double v : {l.baseX, l.baseY, l.offsetX, l.offsetY})
        body.real(v);
      body.uint32(uint32_t(l.dashes.size()));
      for (double d : l.dashes)
        body.real(d);
    }
  }
  TableWriter table;
  table.uint32(uint32_t(body.bytes.size()));
  table.bytes.insert(table.bytes.end(), body.bytes.begin(), body.bytes.end());
  return table.bytes;
}

}  // namespace

KvHatchPatternTextEnd kvReadHatchPatternText(const uint8_t* bytes, size_t size,
                                             const KvHatchPatternSink& sink) {
  // The file's own encoding, named by its byte-order mark, else the system code page.
  const KvFlatMemStreamPtr stream =
      KvFlatMemStream::createNew(const_cast<uint8_t*>(bytes), size, 0);
  KvStaticRxObject<KvStringBuf> reader;
  reader.attach(stream.get());
  PatternCollector collector(sink);
  bool headerExpected = false;
  KvHatchPatternTextEnd end = KvHatchPatternTextEnd::kComplete;
  while (!stream->atEnd()) {
    const KvString text = reader.readLine();
    std::u16string_view line = text.view();
    if (line.size() > size_t(kvHatchPatternMaxLineLength)) {
      end = KvHatchPatternTextEnd::kLineTooLong;
      break;
    }
    const size_t comment = line.find(u';');
    if (comment != std::u16string_view::npos) line = line.substr(0, comment);
    line = trimmed(line);
    const bool hasComma = line.find(u',') != std::u16string_view::npos;
    const bool hasStar = line.find(u'*') != std::u16string_view::npos;
    if (line.empty() || (!hasComma && !hasStar)) continue;
    if (line.front() == u'*') {
      std::u16string_view name = line.substr(1);
      name = trimmed(name.substr(0, name.find(u',')));
      collector.start(KvString(name));
      headerExpected = false;
      continue;
    }
    if (headerExpected) {
      end = KvHatchPatternTextEnd::kNoHeader;
      break;
    }
    // Definition lines before the first header belong to no pattern.
    if (!collector.isOpen()) continue;
    const std::vector<double> values = lineValues(line);
    if (values.size() > 4) {
      collector.add(definitionLine(values));
    } else {
      collector.finish();
      headerExpected = true;
    }
  }
  collector.finish();
  return end;
}

bool kvReadHatchPatternTable(const uint8_t* bytes, size_t size, const KvHatchPatternSink& sink) {
  TableReader in(bytes, size);
  uint32_t rest = 0;
  if (!in.uint32(rest) || rest > in.remaining()) return false;
  in.limit(rest);
  uint32_t count = 0;
  if (!in.uint32(count)) return false;
  for (uint32_t p = 0; p < count; ++p) {
    uint8_t nameLength = 0;
    KvString name;
    uint32_t lineCount = 0;
    if (!in.uint8(nameLength) || !in.text(nameLength, name) || !in.uint32(lineCount))
      return false;
    // Every line takes at least 44 bytes, so a count larger than that cannot be real.
    if (lineCount > in.remaining() / 44) return false;
    KvArray<KvHatchPatternLine> lines;
    for (uint32_t i = 0; i < lineCount; ++i) {
      KvHatchPatternLine line;
      double x = 0.0, y = 0.0, ox = 0.0, oy = 0.0;
      uint32_t dashCount = 0;
      if (!in.real(line.angle) || !in.real(x) || !in.real(y) || !in.real(ox) || !in.real(oy) ||
          !in.uint32(dashCount) || dashCount > in.remaining() / 8)
        return false;
      line.basePoint = KvGePoint2d(x, y);
      line.offset = KvGeVector2d(ox, oy);
      for (uint32_t d = 0; d < dashCount; ++d) {
        double dash = 0.0;
        in.real(dash);
        line.dashes.pushBack(dash);
      }
      lines.pushBack(line);
    }
    sink(name, lines);
  }
  return true;
}

const std::vector<uint8_t>& kvBuiltinHatchPatternTable(bool metric) {
  static const std::vector<uint8_t> imperial = makeTable(false);
  static const std::vector<uint8_t> metricTable = makeTable(true);
  return metric ? metricTable : imperial;
}
