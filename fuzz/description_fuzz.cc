// The description reader on arbitrary documents: no crash, and a decoded document survives a
// round trip through a canonical JSON form unchanged.
// fuzz-links: tablorlib
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tablor/description.h"
#include "tablor/sql.h"

namespace {

void AppendString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string Encode(const tablor::Description& d) {
  std::string out = "[";
  for (const tablor::Table& t : d.tables) {
    if (out.size() > 1) out += ',';
    out += "{\"name\":";
    AppendString(out, t.Name);
    out += ",\"columns\":[";
    for (size_t i = 0; i < t.Columns.size(); ++i) {
      if (i > 0) out += ',';
      out += "{\"name\":";
      AppendString(out, t.Columns[i].Name);
      out += ",\"type\":";
      AppendString(out, t.Columns[i].Type);
      out += ",\"attr\":";
      AppendString(out, t.Columns[i].Attr);
      out += '}';
    }
    out += "],\"key\":[";
    for (size_t i = 0; i < t.Key.size(); ++i) {
      if (i > 0) out += ',';
      AppendString(out, t.Key[i]);
    }
    out += "]}";
  }
  out += ']';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view document(reinterpret_cast<const char*>(data), size);
  tablor::Description d = tablor::DecodeDescription(document);
  if (tablor::CheckDescription(document) != d.error) std::abort();
  if (!d.ok()) {
    if (!d.tables.empty()) std::abort();  // a failed document yields no table
    return 0;
  }
  size_t visited = 0;
  tablor::ForEachTable(document, [&](const tablor::Table& t) {
    (void)tablor::ToSQL(t, tablor::Drop::kWrite);
    ++visited;
  });
  if (visited != d.tables.size()) std::abort();
  // Decoded texts are valid UTF-8, so their canonical form decodes to exactly the same tables.
  std::string canonical = Encode(d);
  tablor::Description again = tablor::DecodeDescription(canonical);
  if (!again.ok() || Encode(again) != canonical) std::abort();
  return 0;
}
