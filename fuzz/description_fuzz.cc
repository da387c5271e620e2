// The description reader on arbitrary documents: no crash, nothing handed out for a document that
// does not decode, tables numbered in order, and a decoded document survives a round trip through
// a canonical JSON form unchanged.
// fuzz-links: tablorlib
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

struct Decoded {
  std::vector<tablor::Table> tables;
  std::string error;
};

Decoded Decode(std::string_view document) {
  Decoded d;
  d.error = tablor::DecodeTables(document, [&](const tablor::Table& t, size_t position) {
    d.tables.push_back(t);
    if (position != d.tables.size()) std::abort();
    return true;
  });
  if (!d.error.empty() && !d.tables.empty()) std::abort();  // a failed document yields no table
  return d;
}

std::string Encode(const Decoded& d) {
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
  const Decoded d = Decode(document);
  if (!d.error.empty()) {
    // Every error ends in where it was found.
    if (d.error.back() != ')' || d.error.find(" (") == std::string::npos) std::abort();
    return 0;
  }
  for (const tablor::Table& t : d.tables) (void)tablor::ToSQL(t, tablor::Drop::kWrite);
  // A visitor that stops is not called again.
  size_t visited = 0;
  tablor::DecodeTables(document, [&](const tablor::Table&, size_t) { return ++visited < 2; });
  if (visited != std::min<size_t>(d.tables.size(), 2)) std::abort();
  // Decoded texts are valid UTF-8, so their canonical form decodes to exactly the same tables.
  const std::string canonical = Encode(d);
  const Decoded again = Decode(canonical);
  if (!again.error.empty() || Encode(again) != canonical) std::abort();
  return 0;
}
