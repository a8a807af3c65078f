/*
 * Gathers a run's rows in memory and writes them at the end as one HTML page that loads no other
 * file. A row passes through PrepareRow, which makes its script data and changes no member, then
 * PreparedRow, which stores that text and feeds the totals, the texture rows, the unreadable list
 * and the largest bars. End writes the head, notes, charts and empty tables, then the data as
 * JSON, then kScript, which fills the tables in the browser. File names and messages go through
 * AppendHtml into markup and through AppendScriptJson into the data.
 */
#include "report/html_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <optional>

#include "analysis/check_table.h"
#include "platform/native_paths.h"
#include "report/baseline.h"
#include "report/json_text.h"
#include "report/rule_help.h"
#include "util/text.h"

namespace vellmark {

namespace {

// The page's style and script. The content security policy names both by
// their digest, so nothing else runs or styles the page, whatever a file
// name holds.
constexpr std::string_view kStyle = R"css(
body { font: 14px/1.4 "DejaVu Sans", Arial, sans-serif; margin: 1.5em; color: #1d1d1d; background: #fff; }
h1 { font-size: 1.6em; margin: 0 0 .4em; }
h2 { font-size: 1.25em; margin: 1.6em 0 .5em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: .3em 0 1em; }
th, td { border: 1px solid #ddd; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.path { overflow-wrap: anywhere; min-width: 16em; }
.head th { width: 14em; }
figure { margin: 0 0 1.5em; display: flex; flex-wrap: wrap; gap: .5em 2em; align-items: flex-start; }
figcaption { font-weight: bold; flex-basis: 100%; }
#meshes table { width: 100%; }
svg text { font: 12px "DejaVu Sans", Arial, sans-serif; fill: #1d1d1d; }
svg .bar { fill: #3f78b0; }
.bad { color: #bf0000; }
.notes li { color: #8a4b00; }
.controls { margin: .4em 0; }
.controls > * { margin-right: .6em; }
.pager button { min-width: 2.2em; }
thead button { border: 0; background: none; font: inherit; font-weight: bold; cursor: pointer; padding: 0; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
tr.problem td:first-child { border-left: 3px solid #bf0000; }
details summary { cursor: pointer; }
details p { margin: .2em 0 .4em 1.2em; color: #444; }
)css";

// One table() function drives both tables from a column list. A row is the array that PrepareRow
// or TextureData wrote, read by position, so those writers and the r[n] here must change together.
// apply() collects the indexes of the rows that pass the filter and search, sorts them with the
// index as tie-break, and render() draws one page of 100. Sort, filter, search and page number are
// kept in the URL's fragment, so a reload shows the same view. Texts are set with textContent, so
// a file name is not parsed as markup.
constexpr std::string_view kScript = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('vm-data').textContent);
  var state = new URLSearchParams(location.hash.slice(1));
  var pageSize = 100;
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function bytes(n) {
    if (n < 1024) return n + (n === 1 ? ' byte' : ' bytes');
    var v = n / 1024, u = 'KiB';
    if (Math.round(v * 10) >= 10240) { v /= 1024; u = 'MiB'; }
    return v.toFixed(1) + ' ' + u;
  }
  function sizeCell(n, td) { td.textContent = bytes(n); td.title = n + ' bytes'; }
  function saveState() {
    var text = state.toString();
    try { history.replaceState(null, '', text ? '#' + text : location.pathname); } catch (e) { /* a file: URL may refuse */ }
  }
  function table(cfg) {
    var root = document.getElementById(cfg.id);
    var filter = root.querySelector('select'), search = root.querySelector('input');
    var head = root.querySelector('thead tr'), body = root.querySelector('tbody');
    var pager = root.querySelector('.pager'), info = root.querySelector('.info');
    var sortCol = -1, desc = false, page = 0, shown = [], ths = [];
    cfg.columns.forEach(function (c, i) {
      var th = el('th', c.num ? 'num' : ''), b = el('button', '', c.title);
      b.type = 'button';
      b.addEventListener('click', function () {
        if (sortCol === i) desc = !desc; else { sortCol = i; desc = false; }
        page = 0;
        apply();
      });
      th.appendChild(b);
      head.appendChild(th);
      ths.push(th);
    });
    var sort = (state.get(cfg.id + '-sort') || '').split(':');
    cfg.columns.forEach(function (c, i) { if (c.key === sort[0]) { sortCol = i; desc = sort[1] === 'desc'; } });
    if (state.get(cfg.id + '-filter')) filter.value = state.get(cfg.id + '-filter');
    if (filter.selectedIndex < 0) filter.selectedIndex = 0;
    search.value = state.get(cfg.id + '-q') || '';
    page = Math.max(0, (parseInt(state.get(cfg.id + '-page'), 10) || 1) - 1);
    filter.addEventListener('change', function () { page = 0; apply(); });
    search.addEventListener('input', function () { page = 0; apply(); });
    function keep(r, f, q) {
      if (f === 'problems' && !cfg.problem(r)) return false;
      if (f === 'unreadable' && !cfg.unreadable(r)) return false;
      if (f.indexOf('check:') === 0 && cfg.checks(r).indexOf(f.slice(6)) < 0) return false;
      return !q || cfg.text(r).toLowerCase().indexOf(q) >= 0;
    }
    function apply() {
      var f = filter.value, q = search.value.toLowerCase(), rows = cfg.rows;
      shown = [];
      for (var i = 0; i < rows.length; i++) if (keep(rows[i], f, q)) shown.push(i);
      if (sortCol >= 0) {
        var get = cfg.columns[sortCol].get, num = cfg.columns[sortCol].num, sign = desc ? -1 : 1;
        var keys = rows.map(get);
        shown.sort(function (a, b) {
          var x = keys[a], y = keys[b];
          var d = num ? x - y : (x < y ? -1 : x > y ? 1 : 0);
          return sign * d || a - b;
        });
      }
      ths.forEach(function (th, i) {
        if (i === sortCol) th.setAttribute('aria-sort', desc ? 'descending' : 'ascending');
        else th.removeAttribute('aria-sort');
      });
      render();
      state.delete(cfg.id + '-sort');
      if (sortCol >= 0) state.set(cfg.id + '-sort', cfg.columns[sortCol].key + ':' + (desc ? 'desc' : 'asc'));
      state.delete(cfg.id + '-filter');
      if (filter.selectedIndex > 0) state.set(cfg.id + '-filter', filter.value);
      state.delete(cfg.id + '-q');
      if (search.value) state.set(cfg.id + '-q', search.value);
      state.delete(cfg.id + '-page');
      if (page > 0) state.set(cfg.id + '-page', String(page + 1));
      saveState();
    }
    function go(p) { return function () { page = p; render(); state.set(cfg.id + '-page', String(p + 1)); saveState(); }; }
    function render() {
      var pages = Math.max(1, Math.ceil(shown.length / pageSize));
      if (page >= pages) page = pages - 1;
      var frag = document.createDocumentFragment(), end = Math.min(shown.length, (page + 1) * pageSize);
      for (var k = page * pageSize; k < end; k++) {
        var r = cfg.rows[shown[k]], tr = el('tr', cfg.problem(r) ? 'problem' : '');
        tr.setAttribute('data-key', cfg.key(r));
        cfg.columns.forEach(function (c) {
          var td = el('td', c.num ? 'num' : c.cls || '');
          if (c.show) c.show(r, td); else td.textContent = c.get(r);
          tr.appendChild(td);
        });
        frag.appendChild(tr);
      }
      body.textContent = '';
      body.appendChild(frag);
      info.textContent = shown.length ? 'Rows ' + (page * pageSize + 1) + ' to ' + end + ' of ' + shown.length +
        (shown.length < cfg.rows.length ? ' (' + cfg.rows.length + ' in all)' : '') : 'No rows';
      pager.textContent = '';
      if (pages < 2) return;
      [['First', 0], ['Previous', page - 1], ['Page ' + (page + 1) + ' of ' + pages, -1], ['Next', page + 1],
       ['Last', pages - 1]].forEach(function (p) {
        if (p[1] < 0) { pager.appendChild(el('span', '', p[0])); return; }
        var b = el('button', '', p[0]);
        b.type = 'button';
        b.disabled = p[1] === page || p[1] >= pages;
        b.addEventListener('click', go(p[1]));
        pager.appendChild(b);
      });
    }
    apply();
  }
  function findingsCell(td, findings) {
    findings.forEach(function (f) {
      var d = el('details'), s = el('summary', 'bad', f[1] + (f[2] ? ': ' + f[2] : ''));
      d.appendChild(s);
      var help = data.checks[f[0]];
      if (help) d.appendChild(el('p', '', help));
      td.appendChild(d);
    });
  }
  function meshProblems(r, td) {
    if (r[5]) td.appendChild(el('div', 'bad', 'Unreadable: ' + r[6]));
    findingsCell(td, r[7]);
    if (r[8] > 0) td.appendChild(el('div', '', 'and ' + r[8] + ' more findings not listed'));
  }
  table({
    id: 'textures', rows: data.textures,
    key: function (r) { return r[0]; },
    problem: function (r) { return r[11] === 1; },
    unreadable: function (r) { return r[3] === 0; },
    checks: function (r) { return r[8].map(function (f) { return f[0]; }); },
    text: function (r) { return r[1]; },
    columns: [
      { key: 'path', title: 'Path', cls: 'path', get: function (r) { return r[1]; } },
      { key: 'length', title: 'Length', num: true, get: function (r) { return r[2]; },
        show: function (r, td) { if (r[3]) sizeCell(r[2], td); else td.textContent = 'not found'; } },
      { key: 'format', title: 'Format', get: function (r) { return r[4]; } },
      { key: 'sides', title: 'Sides', num: true, get: function (r) { return r[5] * r[6]; },
        show: function (r, td) { td.textContent = r[5] ? r[5] + ' x ' + r[6] : ''; } },
      { key: 'mips', title: 'Mips', num: true, get: function (r) { return r[7]; },
        show: function (r, td) { td.textContent = r[5] ? r[7] : ''; } },
      { key: 'problems', title: 'Problems', get: function (r) { return r[12]; },
        show: function (r, td) {
          if (!r[3] && !r[8].length) td.appendChild(el('div', '', 'not found'));
          findingsCell(td, r[8]);
        } },
      { key: 'meshes', title: 'Meshes', num: true, get: function (r) { return r[9]; } },
      { key: 'materials', title: 'Materials', num: true, get: function (r) { return r[10]; } }
    ]
  });
  table({
    id: 'meshes', rows: data.meshes,
    key: function (r) { return r[0]; },
    problem: function (r) { return r[9] === 1; },
    unreadable: function (r) { return r[5] === 1; },
    checks: function (r) { return r[7].map(function (f) { return f[0]; }); },
    text: function (r) { return r[1]; },
    columns: [
      { key: 'id', title: 'ID', num: true, get: function (r) { return r[0]; } },
      { key: 'path', title: 'Path', cls: 'path', get: function (r) { return r[1]; } },
      { key: 'size', title: 'Size', num: true, get: function (r) { return r[2]; },
        show: function (r, td) { sizeCell(r[2], td); } },
      { key: 'texmem', title: 'TexMem', num: true, get: function (r) { return r[3]; },
        show: function (r, td) { sizeCell(r[3], td); } },
      { key: 'ver', title: 'Ver', num: true, get: function (r) { return r[4] === null ? -1 : r[4]; },
        show: function (r, td) { td.textContent = r[4] === null ? '' : r[4]; } },
      { key: 'problems', title: 'Problems', get: function (r) { return r[10]; }, show: meshProblems }
    ]
  });
  document.body.setAttribute('data-ready', 'yes');
})();
)js";

// SHA-256 (FIPS 180-4), for the policy's digests of the page's own script
// and style.
std::array<uint8_t, 32> Sha256(std::string_view data) {
  // The standard's round constants. A single wrong digit would change the digests, and a browser
  // would then refuse the page's script and style.
  static constexpr std::array<uint32_t, 64> k = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  // The standard's starting state. It carries over from block to block and ends as the digest.
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message(data);
  // The length is that of the data alone, so it comes from data and not from message, which grows
  // below.
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // Padding fills the last 64-byte block: the byte 0x80, zeros until 8 bytes are left, then the
  // length. Data of 3 bytes gets 52 zeros and makes one block; data of 56 bytes has no room for
  // the length in its first block and makes two.
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  // The length goes in with its highest byte first, as the words below are read.
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bits >> (i * 8)) & 0xff);
  // A shift by 32 would be undefined, so n must be from 1 to 31; the calls here use 2 to 25.
  const auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t block = 0; block < message.size(); block += 64) {
    std::array<uint32_t, 64> w{};
    for (size_t i = 0; i < 16; ++i) {
      // Builds a word from four bytes, highest first. The cast matters where char is signed: a
      // byte of 0x80 or more would otherwise extend its sign over the bytes already shifted in.
      for (size_t b = 0; b < 4; ++b) w[i] = (w[i] << 8) | static_cast<uint8_t>(message[block + i * 4 + b]);
    }
    // A word is made from those 2, 7, 15 and 16 places before it, so the loop has to run upwards
    // from 16.
    for (size_t i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on a copy, because the state from before the block is added back after them.
    std::array<uint32_t, 8> v = h;
    for (size_t i = 0; i < 64; ++i) {
      const uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
      const uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      const uint32_t t2 = s0 + maj;
      // The whole right side is computed from the old values before v is assigned, so the shift by
      // one place needs no temporaries.
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    // The sums wrap at 32 bits, which the algorithm wants and unsigned arithmetic guarantees.
    for (size_t i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::array<uint8_t, 32> digest{};
  // Takes the words apart highest byte first, whatever the machine's byte order: byte 5 is h[1]
  // shifted right by 16.
  for (size_t i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

// A size in the chart's short form: "512 bytes", "14.0 KiB".
std::string ShortSize(int64_t bytes) {
  std::string text = SizeText(bytes);
  // Cuts the text before its first " (", where the longer form begins; a text without one stays
  // whole.
  if (const size_t open = text.find(" ("); open != std::string::npos) text.resize(open);
  return text;
}

// Appends s as a JSON string that may stand inside a <script> element:
// "<", ">" and "&" as \u escapes, so no text closes the element.
void AppendScriptJson(std::string& out, std::string_view s) {
  // Most texts are plain: printable ASCII that needs no escape.
  if (std::all_of(s.begin(), s.end(), [](char c) {
        // Bytes of 0x80 and above fail this test whether char is signed or not, so UTF-8 text
        // takes the longer way below. An empty text passes and becomes an empty JSON string.
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
      })) {
    out += '"';
    out += s;
    out += '"';
    return;
  }
  std::string json;
  AppendJsonString(json, VisibleText(s));
  for (const char c : json) {
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
}

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // std::gmtime's result is shared; it is copied before anything else runs.
  const std::tm* shared = std::gmtime(&now);
  // gmtime gives null for a time it cannot express as a calendar date.
  if (shared == nullptr) return "unknown";
  const std::tm utc = *shared;
  // With a year of four digits the text takes 20 characters and its terminator, well within the
  // buffer.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// A table's head row; columns whose title starts with "#" are numbers.
void TableHead(std::string& out, std::initializer_list<std::string_view> titles) {
  out += "<thead><tr>";
  for (std::string_view title : titles) {
    // "#Files" becomes a right-aligned column headed "Files". The mark is cut from the loop's own
    // copy, so the caller's list is unchanged.
    const bool number = title.starts_with('#');
    if (number) title.remove_prefix(1);
    out += number ? "<th class=\"num\">" : "<th>";
    AppendHtml(out, title);
    out += "</th>";
  }
  out += "</tr></thead>";
}

// Name and value are both escaped here, so callers pass plain text; text that is already markup
// would show its tags.
void HeadRow(std::string& out, std::string_view name, std::string_view value) {
  out += "<tr><th>";
  AppendHtml(out, name);
  out += "</th><td>";
  AppendHtml(out, value);
  out += "</td></tr>\n";
}

// A chart and its numbers: the SVG, then a table of the same bars.
void Chart(std::string& out, std::string_view id, std::string_view caption, std::span<const ChartBar> bars,
           std::string_view labelTitle, std::string_view valueTitle, bool bytes) {
  // The id goes into the attribute as it stands, so it has to be a plain literal from the code.
  // The caption is escaped.
  out += "<figure id=\"";
  out += id;
  out += "\"><figcaption>";
  AppendHtml(out, caption);
  out += "</figcaption>\n";
  // Without bars the figure is closed here, with neither a drawing nor an empty table.
  if (bars.empty()) {
    out += "<p>None.</p></figure>\n";
    return;
  }
  // The function returns finished markup with its texts already escaped, so it is appended
  // unchanged.
  out += BarChartSvg(bars, caption, bytes);
  out += "\n<table class=\"chart-numbers\">";
  TableHead(out, {labelTitle, valueTitle});
  out += "<tbody>";
  for (const ChartBar& bar : bars) {
    out += "<tr><td class=\"path\">";
    AppendHtml(out, bar.label);
    out += "</td><td class=\"num\">";
    // The table gives sizes in SizeText's full form, where the drawing shows the short one beside
    // its bars.
    AppendHtml(out, bytes ? SizeText(bar.value) : Decimal(bar.value));
    out += "</td></tr>";
  }
  out += "</tbody></table></figure>\n";
}

// Holds the run until End, because the summary and charts at the top of the page depend on the
// last row. PrepareRow may run on several threads at once. PreparedRow changes the members without
// a lock, so its calls must come one at a time, and End must follow the last of them.
class HtmlWriter final : public RowWriter {
 public:
  explicit HtmlWriter(const ReportOptions& options)
      : options_(options), own_(options.ignored, options.levels.Notes()), textures_(options.ignored, false) {}

  // Nothing can be written yet: even the room to reserve for the page is known only in End.
  void Begin(std::string&) override {}

  // Does both steps at once for a caller that does not prepare rows apart, so either way leads to
  // the same entry.
  void Row(const ResultRow& row, std::string& out) override {
    std::string line;
    PrepareRow(row, line);
    PreparedRow(row, line, out);
  }

  // A row's entry in the script's data but its ID: it needs nothing but
  // the row, so the scan makes it on the worker that read the file.
  bool PreparesRows() const override { return true; }
  // Appends, in this order: path, size, TexMem, version, read-failed flag, load error, findings,
  // count of findings not listed, problem flag and sort text, then the closing bracket. kScript
  // reads them as r[1] to r[10]. The opening bracket and the ID, r[0], are left to PreparedRow, so
  // the line is not valid JSON by itself.
  void PrepareRow(const ResultRow& row, std::string& line) const override {
    AppendScriptJson(line, PathBelowRoot(options_.modRoot, row));
    line += ',';
    line += Decimal(row.size);
    line += ',';
    line += Decimal(row.texMem);
    line += ',';
    // A row without a version gets null, not 0: the script shows an empty cell for it and sorts it
    // as -1, below a real version 0.
    line += row.ver ? Decimal(*row.ver) : std::string("null");
    // The flags are written as 1 and 0 with their commas on both sides; the script compares them
    // with === 1, so true and false would not match.
    line += row.readFailed ? ",1," : ",0,";
    AppendScriptJson(line, row.loadError);
    line += ",[";
    // A finding is three texts. The script uses the check's name to find its help and to filter,
    // and shows the message and the sentence.
    for (size_t i = 0; i < row.findings.size(); ++i) {
      const Finding& f = row.findings[i];
      if (i > 0) line += ',';
      line += '[';
      AppendScriptJson(line, CheckName(f.check));
      line += ',';
      AppendScriptJson(line, FindingMessage(f));
      line += ',';
      AppendScriptJson(line, FindingSentence(f));
      line += ']';
    }
    line += "],";
    // Sent so that a cell can say "and 3 more findings not listed" when the row's list was cut
    // short.
    line += Decimal(row.findingsNotListed);
    line += RowHasProblem(row, options_.ignored) ? ",1," : ",0,";
    // What the Problems column sorts by.
    AppendScriptJson(line, row.readFailed ? "Unreadable: " + row.loadError : row.error);
    line += ']';
  }

  // Adds a prepared row to what End will write. The text in line must come from PrepareRow for
  // this same row, since the ID and the other members are filled from row.
  void PreparedRow(const ResultRow& row, std::string_view line, std::string& /*out*/) override {
    // With a summary set from outside, counting here as well would be wasted work, as End would
    // not read it.
    if (summary_ == nullptr) own_.Add(row);
    // The entries go into pieces of their own: one text as large as them
    // all would be copied whole each time it grew.
    if (meshes_.empty() || meshes_.back().size() >= kMeshPiece) {
      // The extra 4096 bytes leave room for the entry that carries a piece past its limit. A
      // longer entry still fits, at the cost of one more allocation.
      meshes_.emplace_back().reserve(kMeshPiece + 4096);
    }
    std::string& piece = meshes_.back();
    const size_t before = piece.size();
    // The separator goes before an entry and depends on the size of all pieces, not of this one. A
    // new piece after the first therefore begins with ",\n", and End can join the pieces with
    // nothing between them.
    if (meshesSize_ > 0) piece += ",\n";
    piece += '[';
    piece += Decimal(row.id);
    piece += ',';
    piece += line;
    // Counts the separator, the ID and the brackets too, so the sum is exactly what End appends.
    meshesSize_ += piece.size() - before;
    textures_.Add(row);
    // An unreadable row goes to the list with its reason and makes no bar.
    if (row.readFailed) unreadable_.push_back({PathBelowRoot(options_.modRoot, row), row.loadError});
    else KeepTexMemBar(row);
  }

  // Keeps a pointer, not a copy: the summary must live until End, and what End reads is its state
  // at that time. Calling this before the first row spares the writer its own count.
  void SetSummary(const RunSummary& summary) override { summary_ = &summary; }

  void End(std::span<const RunNote> notes, std::string& out) override {
    const RunSummary& summary = summary_ != nullptr ? *summary_ : own_;
    // The page is made in one text as large as it will be: the rows' data,
    // the textures' and some 64 KiB beside them, so it is not copied as it
    // grows.
    std::string textures;
    // Made before the reserve below, which needs its size; it is put into the page further down.
    TextureData(textures);
    out.reserve(out.size() + meshesSize_ + textures.size() + 64 * 1024);
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    // Everything is forbidden but one script and one style, each allowed by its digest. An inline
    // event handler or style attribute added to the page would therefore not work.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-";
    out += Sha256Base64(kScript);
    out += "'; style-src 'sha256-";
    out += Sha256Base64(kStyle);
    out += "'; img-src 'none'; base-uri 'none'; form-action 'none'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Vellmark report: ";
    AppendHtml(out, NativeRoot());
    out += "</title>\n<style>";
    // The text between the tags must be kStyle byte for byte. Even an added space or line break
    // would give another digest, and the browser would ignore the style.
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>Vellmark report</h1>\n";
    Head(out, summary);
    Notes(out, notes);
    Charts(out, summary);
    Unreadable(out);
    Textures(out);
    Meshes(out, summary);
    // The type makes this element data that the browser does not run; kScript finds it by its id
    // and parses it. It must stand before the script, as must the two tables, because the script
    // runs as soon as it is read.
    out += "<script type=\"application/json\" id=\"vm-data\">{\"checks\":{";
    bool first = true;
    // The help for a check is sent once under its name, however many findings refer to it, and the
    // script looks it up when it draws a row.
    for (const CheckRow& check : kCheckTable) {
      if (!first) out += ',';
      first = false;
      AppendScriptJson(out, check.name);
      out += ':';
      AppendScriptJson(out, WhatToChange(RuleHelpOf(check).help));
    }
    out += "},\n\"textures\":[\n";
    out += textures;
    out += "\n],\n\"meshes\":[\n";
    // The pieces hold their own separators. With no rows the loop adds nothing and the array is
    // empty.
    for (const std::string& piece : meshes_) out += piece;
    out += "\n]}</script>\n<script>";
    // As with the style, the digest covers just this text, so nothing may be added between it and
    // the tags.
    out += kScript;
    out += "</script>\n</body></html>\n";
  }

 private:
  struct UnreadableFile {
    std::string path;
    std::string reason;
  };

  // Keeps the bars within kTopChartBars while the rows come in, so a large run does not store a
  // label for each mesh.
  void KeepTexMemBar(const ResultRow& row) {
    // LargestBars leaves out such values as well, so the chart loses nothing.
    if (row.texMem <= 0) return;
    if (texMem_.size() == kTopChartBars) {
      // Of equal bars the first stays: the last of the smallest goes, when
      // this row's is larger.
      size_t smallest = 0;
      // The <= moves on to a later bar of the same value. If 9, 5, 5 were the full list, a new 5
      // would be turned away, and a new 7 would replace the second 5 and give 9, 5, 7.
      for (size_t i = 1; i < texMem_.size(); ++i) {
        if (texMem_[i].value <= texMem_[smallest].value) smallest = i;
      }
      // Tested before the bar is made, since making it means building the path's text.
      if (row.texMem <= texMem_[smallest].value) return;
      texMem_.erase(texMem_.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
    // Erasing closes the gap and new bars go at the end, so the list stays in row order, which
    // decides between equal values in the chart.
    texMem_.push_back(MeshTexMemBar(row, options_.modRoot));
  }

  // An empty root stays empty and is not passed to ToNativePath.
  std::string NativeRoot() const { return options_.modRoot.empty() ? std::string() : ToNativePath(options_.modRoot); }

  void Head(std::string& out, const RunSummary& summary) const {
    out += "<table class=\"head\" id=\"run\"><tbody>\n";
    HeadRow(out, "Mod root", NativeRoot());
    // A time from the options is shown as given, which lets two runs produce the same page.
    // Otherwise it is the time at which End writes the page.
    HeadRow(out, "Time", options_.time.empty() ? NowUtc() : options_.time);
    HeadRow(out, "Vellmark version", ToolVersion());
    for (const ReportOptions::Setting& setting : options_.settings) HeadRow(out, setting.name, setting.value);
    out += "</tbody></table>\n<h2>Summary</h2>\n<table class=\"head\" id=\"summary\"><tbody>\n";
    HeadRow(out, "Files", Decimal(summary.Files()));
    HeadRow(out, "Files with findings", Decimal(summary.FilesWithFindings()));
    HeadRow(out, "Unreadable files", Decimal(summary.Unreadable()));
    // This count and the three after it describe what the scan passed over, and get a row only
    // when they are not 0.
    if (summary.FoldersNotListed() > 0) HeadRow(out, "Folders not listed", Decimal(summary.FoldersNotListed()));
    if (summary.EntriesLeftOut() > 0) HeadRow(out, "Archive entries left out", Decimal(summary.EntriesLeftOut()));
    if (summary.FoldersSkipped() > 0) HeadRow(out, "Folders skipped (links)", Decimal(summary.FoldersSkipped()));
    if (summary.ArchivesNotFound() > 0) HeadRow(out, "Listed archives not found", Decimal(summary.ArchivesNotFound()));
    HeadRow(out, "TexMem summed over rows", SizeText(summary.TexMem()));
    HeadRow(out, "Distinct textures",
            Decimal(summary.DistinctTextures()) + (summary.DistinctTextures() == 1 ? " file, " : " files, ") +
                SizeText(summary.DistinctTexMem()));
    HeadRow(out, "Textures named (summed over rows)", Decimal(summary.TexturesNamed()));
    HeadRow(out, "Textures found (summed over rows)", Decimal(summary.TexturesFound()));
    out += "</tbody></table>\n<p id=\"summary-line\">";
    AppendHtml(out, summary.Text());
    out += "</p>\n";
  }

  // Without notes the heading is left out too. Errors stand in red among the others, and the order
  // is the caller's.
  static void Notes(std::string& out, std::span<const RunNote> notes) {
    if (notes.empty()) return;
    out += "<h2>Notes</h2>\n<ul class=\"notes\">\n";
    for (const RunNote& note : notes) {
      out += note.level == RunNote::Level::Error ? "<li class=\"bad\">" : "<li>";
      AppendHtml(out, note.text);
      out += "</li>\n";
    }
    out += "</ul>\n";
  }

  // Writes the four charts, with the advice table after the first. The texture charts draw on
  // textures_ and the mesh chart on the bars kept as rows came in, so the full row data is not
  // read again.
  void Charts(std::string& out, const RunSummary& summary) const {
    out += "<h2>Findings by check</h2>\n";
    const std::vector<ChartBar> byCheck = FindingsByCheck(summary);
    Chart(out, "chart-checks", "Files with findings, by check", byCheck, "Check", "#Files", false);
    if (!byCheck.empty()) {
      out += "<table id=\"what-to-change\">";
      TableHead(out, {"Check", "Found", "What to change"});
      out += "<tbody>\n";
      for (const ChartBar& bar : byCheck) {
        // The bar's label is the check's name from the check table, which serves as the key here.
        // A check without help keeps its bar but gets no advice row.
        const std::optional<RuleHelp> rule = FindRuleHelp(bar.label);
        if (!rule) continue;
        out += "<tr><td>";
        AppendHtml(out, rule->id);
        out += "</td><td>";
        AppendHtml(out, rule->brief);
        out += "</td><td>";
        AppendHtml(out, WhatToChange(rule->help));
        out += "</td></tr>\n";
      }
      out += "</tbody></table>\n";
    }
    out += "<h2>Texture memory</h2>\n";
    const std::span<const TextureRow> textures = textures_.Rows();
    const std::vector<ChartBar> folders = TextureMemoryByFolder(textures);
    // The folders are sorted largest first, so the first 20 are the ones to draw. The span points
    // into folders, which has to outlive it.
    const std::span<const ChartBar> drawn(folders.data(), std::min(folders.size(), kTopChartBars));
    Chart(out, "chart-folders", "Texture memory by folder, two levels deep (each texture once)", drawn, "Folder",
          "#Texture memory", true);
    if (drawn.size() < folders.size()) {
      // Sums what the chart leaves out: with 23 folders, the line reads "And 3 more folders with"
      // and the total of the last three.
      int64_t rest = 0;
      for (size_t i = drawn.size(); i < folders.size(); ++i) rest += folders[i].value;
      out += "<p>And " + Decimal(static_cast<int64_t>(folders.size() - drawn.size())) + " more folders with ";
      AppendHtml(out, SizeText(rest));
      out += ".</p>\n";
    }
    // The vector LargestTextures returns is a temporary. It lives until the Chart call ends, which
    // is long enough for the span made from it.
    Chart(out, "chart-textures", "The " + Decimal(static_cast<int64_t>(kTopChartBars)) + " largest textures",
          LargestTextures(textures), "Texture", "#Length", true);
    // The kept bars are in row order until here; this call sorts them for the chart.
    const std::vector<ChartBar> meshes = MeshesByTexMem(texMem_);
    Chart(out, "chart-meshes",
          "The " + Decimal(static_cast<int64_t>(kTopChartBars)) + " meshes that pull in the most texture memory",
          meshes, "Mesh", "#TexMem", true);
  }

  // Written straight into the markup, so these files can be read without the script.
  void Unreadable(std::string& out) const {
    if (unreadable_.empty()) return;
    out += "<h2>Unreadable files</h2>\n<table id=\"unreadable\">";
    TableHead(out, {"Path", "Why it could not be read"});
    out += "<tbody>\n";
    // Caps the list so that a run with many failures does not bury the tables: of 130 files 100
    // are listed, and the line below says "And 30 more".
    const size_t shown = std::min(unreadable_.size(), kUnreadableShown);
    for (size_t i = 0; i < shown; ++i) {
      out += "<tr><td class=\"path\">";
      AppendHtml(out, unreadable_[i].path);
      out += "</td><td class=\"bad\">";
      AppendHtml(out, unreadable_[i].reason);
      out += "</td></tr>\n";
    }
    out += "</tbody></table>\n";
    if (shown < unreadable_.size()) {
      out += "<p>And " + Decimal(static_cast<int64_t>(unreadable_.size() - shown)) +
             " more: the meshes table shows them all under \"Unreadable files\".</p>\n";
    }
  }

  // Writes only the controls and an empty table; the rows come from TextureData through the
  // script.
  void Textures(std::string& out) const {
    const std::span<const TextureRow> textures = textures_.Rows();
    // Indexed by the check's enum value, so kCheckCount must be larger than the highest of them.
    std::array<int64_t, kCheckCount> byCheck{};
    int64_t notFound = 0;
    for (const TextureRow& texture : textures) {
      if (!texture.found) ++notFound;
      for (const Finding& f : texture.findings) ++byCheck[static_cast<size_t>(f.check)];
    }
    out +=
        "<h2>Textures</h2>\n<div id=\"textures\"><div class=\"controls\"><label>Show <select>"
        "<option value=\"all\">All textures</option><option value=\"problems\">Problems only</option>";
    // The value is the same word as in the meshes table, because the script's filter is shared.
    // For a texture it selects the rows whose found flag is 0.
    out += "<option value=\"unreadable\">Not found (" + Decimal(notFound) + ")</option>";
    for (const CheckRow& check : kCheckTable) {
      const int64_t count = byCheck[static_cast<size_t>(check.check)];
      // A filter that would match no texture is not offered. The options follow the check table's
      // order.
      if (count == 0) continue;
      // The script recognises the prefix "check:" and cuts off its 6 characters to get the name,
      // so the prefix and that number belong together.
      out += "<option value=\"check:";
      AppendHtml(out, check.name);
      out += "\">Check ";
      AppendHtml(out, std::string(check.name) + " (" + Decimal(count) + ")");
      out += "</option>";
    }
    // The script looks for the select, the input, the info and pager elements, the head row and
    // the body inside this div, and fills the last four. Each must stay within it, or table()
    // stops on a null element.
    out +=
        "</select></label><label>Path contains <input type=\"search\"></label>"
        "<span class=\"info\"></span></div>\n<div class=\"pager\"></div>\n"
        "<table><thead><tr></tr></thead><tbody></tbody></table>\n</div>\n";
  }

  // The textures as the script's data: one JSON array each.
  void TextureData(std::string& out) const {
    const std::span<const TextureRow> textures = textures_.Rows();
    for (size_t i = 0; i < textures.size(); ++i) {
      const TextureRow& t = textures[i];
      if (i > 0) out += ",\n";
      // Numbers the textures from 1 in the builder's order. The script puts the number into the
      // row's data-key.
      out += '[' + Decimal(static_cast<int64_t>(i + 1)) + ',';
      AppendScriptJson(out, SlashPath(t.path));
      // A missing texture is marked by its flag, not by its length, so the script can tell it from
      // a file of 0 bytes.
      out += ',' + Decimal(t.length) + (t.found ? ",1," : ",0,");
      AppendScriptJson(out, t.format);
      out += ',' + Decimal(t.width) + ',' + Decimal(t.height) + ',' + Decimal(t.mipLevels) + ",[";
      // The text that the Problems column sorts by: "not found" if it applies, then the checks'
      // names, joined by "/". A missing texture with findings a and b gives "not found/a/b"; a
      // found one gives "a/b".
      std::string problems = t.found ? "" : "not found";
      for (size_t k = 0; k < t.findings.size(); ++k) {
        const Finding& f = t.findings[k];
        if (k > 0) out += ',';
        out += '[';
        AppendScriptJson(out, CheckName(f.check));
        out += ',';
        // The name stands twice because the script expects three texts in a finding: the first is
        // the key for help and filter, the second is shown. Mesh rows put the message in second
        // place.
        AppendScriptJson(out, CheckName(f.check));
        out += ',';
        AppendScriptJson(out, FindingSentence(f));
        out += ']';
        problems += (problems.empty() ? "" : "/") + std::string(CheckName(f.check));
      }
      // The problem flag follows the findings alone, so a missing texture without findings is not
      // marked and "Problems only" leaves it out.
      out += "]," + Decimal(t.meshes) + ',' + Decimal(t.materials) + (t.findings.empty() ? ",0," : ",1,");
      AppendScriptJson(out, problems);
      out += ']';
    }
  }

  // The counterpart of Textures for the mesh rows, with the same structure because the same script
  // function fills it. It needs no member: the counts come from the summary, the rows from the
  // data.
  static void Meshes(std::string& out, const RunSummary& summary) {
    out +=
        "<h2>Meshes</h2>\n<div id=\"meshes\"><div class=\"controls\"><label>Show <select>"
        "<option value=\"all\">All meshes</option><option value=\"problems\">Problems only</option>"
        "<option value=\"unreadable\">Unreadable files</option>";
    // The checks come most frequent first, and the number beside a name is the count of files with
    // that finding, as in the first chart.
    for (const ChartBar& bar : FindingsByCheck(summary)) {
      out += "<option value=\"check:";
      AppendHtml(out, bar.label);
      out += "\">Check ";
      AppendHtml(out, bar.label + " (" + Decimal(bar.value) + ")");
      out += "</option>";
    }
    out +=
        "</select></label><label>Path contains <input type=\"search\"></label>"
        "<span class=\"info\"></span></div>\n<div class=\"pager\"></div>\n"
        "<table><thead><tr></tr></thead><tbody></tbody></table>\n</div>\n"
        "<noscript><p>The meshes table needs the page's script.</p></noscript>\n";
  }

  // The unreadable files listed by name above the tables; the meshes table
  // has the rest.
  static constexpr size_t kUnreadableShown = 100;

  ReportOptions options_;
  // Counted only while no summary is set, and read by End only in that case.
  RunSummary own_;
  // Not owned. Null means that own_ is used.
  const RunSummary* summary_ = nullptr;
  // The rows as the script's data, one JSON array each, in pieces of about
  // kMeshPiece bytes.
  static constexpr size_t kMeshPiece = size_t{256} << 10;
  std::vector<std::string> meshes_;
  // The bytes in all pieces together. It serves two ends: the room End reserves, and, while it is
  // 0, the sign that no entry has been written.
  size_t meshesSize_ = 0;
  // Holds all unreadable files, although the page lists the first kUnreadableShown, because the
  // line below the list needs the full count.
  std::vector<UnreadableFile> unreadable_;
  // The rows' bars that may be among the largest kTopChartBars, in the rows'
  // order: a row's bar is made only when it is larger than the smallest
  // kept, so MeshesByTexMem of these is that of every row's.
  std::vector<ChartBar> texMem_;
  TextureRowBuilder textures_;  // without uses: the page counts the meshes of a texture
};

}  // namespace

// Escapes both kinds of quote as well as the brackets and "&", so the result fits between tags and
// inside a quoted attribute.
void AppendHtml(std::string& out, std::string_view text) {
  std::string visible;
  // This step comes first, so that whatever it puts in place of a character is escaped too.
  AppendVisible(visible, text);
  // One pass over the characters, so an "&" made by an escape is not escaped again: "a<b" gives
  // "a&lt;b". The five characters are ASCII, so the bytes of longer UTF-8 characters pass through
  // unchanged.
  for (const char c : visible) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string HtmlText(std::string_view text) {
  std::string out;
  AppendHtml(out, text);
  return out;
}

// Gives the form a content security policy expects after "sha256-": Base64 of the 32 raw bytes,
// not of their hexadecimal text.
std::string Sha256Base64(std::string_view data) {
  const std::array<uint8_t, 32> digest = Sha256(data);
  // The size is passed along because a digest may contain zero bytes, at which a plain C string
  // would end.
  return Base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Draws one row per bar: the label at the left, the bar, and the value just after the bar's end.
// The bars are drawn in the order given, so sorting is up to the caller.
std::string BarChartSvg(std::span<const ChartBar> bars, std::string_view title, bool bytes) {
  // Labels end 6 short of x = 300, where the bars start; the longest bar ends at 660, which leaves
  // 90 for its value. Three bars make a drawing 3 * 22 + 4 = 70 high.
  constexpr int kLabelWidth = 300, kBarWidth = 360, kValueWidth = 90, kRow = 22, kBar = 16;
  constexpr size_t kLabelChars = 44;
  // Starting at 1 avoids a division by zero when no value is above 0.
  int64_t most = 1;
  for (const ChartBar& bar : bars) most = std::max(most, bar.value);
  const int height = static_cast<int>(bars.size()) * kRow + 4;
  const int width = kLabelWidth + kBarWidth + kValueWidth;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + Decimal(width) +
                    "\" height=\"" + Decimal(height) + "\" viewBox=\"0 0 " + Decimal(width) + ' ' + Decimal(height) +
                    "\"><title>";
  AppendHtml(svg, title);
  svg += "</title>";
  for (size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    const int y = static_cast<int>(i) * kRow + 2;
    // The largest value fills the 360 and the rest scale with it: half of it gives 180. Dividing
    // as double first keeps a product of large byte counts from overflowing. A small value that
    // would round down to 0 still gets a width of 1, so it differs from a true 0.
    const int length =
        bar.value <= 0 ? 0 : std::max(1, static_cast<int>(static_cast<double>(bar.value) / most * kBarWidth));
    // A long label keeps its end, where a path's file name is.
    std::string label = VisibleText(bar.label);
    if (label.size() > kLabelChars) {
      // Lengths are in bytes: a label of 60 is cut at 19, which keeps 41 and makes 44 with the
      // dots. The loop below then moves past UTF-8 continuation bytes, so the kept part does not
      // start inside a character; such a label may come out a little shorter.
      size_t cut = label.size() - (kLabelChars - 3);
      while (cut < label.size() && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) ++cut;
      label = "..." + label.substr(cut);
    }
    const std::string value = bytes ? ShortSize(bar.value) : Decimal(bar.value);
    svg += "<g><title>";
    // The tooltip carries the whole label and the full size, since the drawing may shorten both.
    AppendHtml(svg, bar.label + ": " + (bytes ? SizeText(bar.value) : value));
    svg += "</title><text x=\"" + Decimal(kLabelWidth - 6) + "\" y=\"" + Decimal(y + 12) + "\" text-anchor=\"end\">";
    AppendHtml(svg, label);
    // Only numbers computed here go into these attributes, so they need no escaping.
    svg += "</text><rect class=\"bar\" x=\"" + Decimal(kLabelWidth) + "\" y=\"" + Decimal(y) + "\" width=\"" +
           Decimal(length) + "\" height=\"" + Decimal(kBar) + "\"/><text x=\"" + Decimal(kLabelWidth + length + 4) +
           "\" y=\"" + Decimal(y + 12) + "\">";
    AppendHtml(svg, value);
    svg += "</text></g>";
  }
  svg += "</svg>";
  return svg;
}

// The class is local to this file, so a writer is made through this function; the caller owns it.
std::unique_ptr<RowWriter> MakeHtmlWriter(const ReportOptions& options) {
  return std::make_unique<HtmlWriter>(options);
}

}  // namespace vellmark
