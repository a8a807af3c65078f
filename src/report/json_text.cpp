/*
 * Escapes field texts for JSON, CSV and TSV, appending to the caller's string. JSON works on the
 * raw bytes and escapes them itself, while the two table forms first turn the text into its
 * visible form and then only need to guard their separators.
 */
#include "report/json_text.h"

#include "util/text.h"

namespace vellmark {

void AppendJsonString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
      }
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t len = Utf8SequenceAt(s, i); len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      // A C1 control: escaped like the C0 ones, so that no terminal obeys it.
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      out += "\\u00";
      out += hex[c1 >> 4];
      out += hex[c1 & 15];
      i += 2;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  out += '"';
}

void AppendCsvField(std::string& out, std::string_view s) {
  const std::string shown = VisibleText(s);
  // The visible form is tested, not s, because that is what gets written. For example, a"b,c
  // becomes "a""b,c".
  if (shown.find_first_of(",\"") == std::string::npos) {
    out += shown;
    return;
  }
  out += '"';
  for (char c : shown) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendTsvField(std::string& out, std::string_view s) { AppendVisible(out, s); }

}  // namespace vellmark
