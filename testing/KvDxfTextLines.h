// The lines of ASCII DXF text, for tests that look at the groups a writer produced.
#ifndef KV_DXF_TEXT_LINES_H
#define KV_DXF_TEXT_LINES_H

#include <string>
#include <vector>

// Each line without the blanks and carriage returns around it; a code line and its value line
// alternate as the file has them.
inline std::vector<std::string> kvDxfTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t first = line.find_first_not_of(" \r");
    const size_t last = line.find_last_not_of(" \r");
    lines.push_back(first == std::string::npos ? std::string()
                                               : line.substr(first, last - first + 1));
    at = end + 1;
  }
  return lines;
}

#endif  // KV_DXF_TEXT_LINES_H
