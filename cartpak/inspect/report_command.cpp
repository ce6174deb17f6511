// cartinfo report: one self-contained HTML page about an image, to read in
// any browser without a network or scripts: the checks of verify first (a
// damaged image shows its failed checks at the top), then the map inline,
// the du table, the decoded header and the file tree with ids, offsets and
// sizes.  Every name and text out of the image is escaped for markup.
//
//   <section id="checks"><h2>Checks</h2><p class="summary failed">2 of 14 checks FAILED</p>
//   <table id="check-table">...<tr class="failed"><td>FAILED</td><td>header CRC</td>...
//
// The status follows verify: 1 when a check failed (the page is written all
// the same) or the page could not be written.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "inspect/commands.h"
#include "inspect/header_fields.h"
#include "inspect/header_values.h"
#include "inspect/inspect_messages.h"
#include "inspect/markup.h"
#include "inspect/rom_space.h"
#include "inspect/space_map.h"
#include "inspect/verify_checks.h"

namespace {
// The selectors must match the class names the Page methods write: n, failed, skipped, damaged and
// swatch. A class renamed on one side only loses its styling without any error.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222;max-width:70em}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:left;font-size:13px;vertical-align:top}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "tr.failed td{background:#fbd5d5}tr.skipped td{background:#f4f0d0}"
    "p.failed,p.damaged{color:#a00;font-weight:bold}"
    ".swatch{display:inline-block;width:.8em;height:.8em;margin-right:.4em;border:1px solid #666}"
    "code{word-break:break-all}";

// Pads to at least eight digits, so 0x4000 gives 0x00004000. A value above 32 bits prints longer,
// at most 18 characters, which still fits the buffer.
std::string Hex32(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

// The argument goes in as markup, unescaped, because some callers pass tags such as the swatch
// span. Text that comes from the image must be escaped before it gets here.
std::string Cell(const std::string& markup, bool number = false) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + markup + "</td>";
}

// Builds the page by appending to html, one method for each section. It holds references and a
// pointer to the caller's objects, which must outlive it.
struct Page {
  RomImage& image;
  const VerifyResult& verify;
  const RomSpace* space;  // null when the tree or the areas are damaged
  std::string damage;     // what is damaged, when space is null
  int depth;
  std::string html;

  void Checks() {
    std::size_t failed = 0;
    // Adds 1 for each check whose ok is false; the summary line and its style follow from this
    // count.
    for (const VerifyCheck& c : verify.checks) failed += !c.ok;
    html += "<section id=\"checks\"><h2>Checks</h2>\n";
    if (failed == 0)
      html += "<p class=\"summary\">All " + std::to_string(verify.checks.size()) + " checks passed.</p>\n";
    else
      html += "<p class=\"summary failed\">" + std::to_string(failed) + " of " + std::to_string(verify.checks.size()) +
              " checks FAILED.</p>\n";
    html += "<table id=\"check-table\"><tr><th>result</th><th>check</th><th>detail</th></tr>\n";
    for (const VerifyCheck& c : verify.checks) {
      // skipped is tested before ok, so a check with skipped set is shown as skipped whatever its
      // ok says. The row's class below follows the same order.
      const char* result = c.skipped ? "skipped" : c.ok ? "ok" : "FAILED";
      html += std::string("<tr class=\"") + (c.skipped ? "skipped" : c.ok ? "ok" : "failed") + "\">" + Cell(result) +
              Cell(MarkupText(c.check)) + Cell(MarkupText(c.detail)) + "</tr>\n";
    }
    html += "</table></section>\n";
  }

  // Stands in for a section that needs the measured space: when there is none, it writes the
  // section with the damage text and returns true, and the caller stops. The id stays the same, so
  // the links at the top of the page still find their target.
  bool Damaged(const char* id, const char* heading) {
    if (space) return false;
    html += std::string("<section id=\"") + id + "\"><h2>" + heading + "</h2><p class=\"damaged\">" +
            MarkupText(damage) + "</p></section>\n";
    return true;
  }

  void Map() {
    if (Damaged("map", "Map")) return;
    html += "<section id=\"map\"><h2>Map</h2>\n" + SpaceMapSvg(*space, CaptionOf(image)) + "</section>\n";
  }

  // Writes the area's row, then those of its children, which are already sorted largest first.
  // Percentages are shares of the capacity, not of the parent. The indent grows by 16 pixels a
  // level: 8 at level 0, 40 at level 2.
  void SpaceRows(std::uint32_t a, int level) {
    const SpaceArea& area = space->areas[a];
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.2f%%", space->Percent(area.bytes));
    html += "<tr>" + Cell(std::to_string(area.bytes), true) + Cell(percent, true) +
            Cell(std::string("<span class=\"swatch\" style=\"background:") + AreaColour(area.kind) + "\"></span>" +
                 AreaKindName(area.kind)) +
            "<td style=\"padding-left:" + std::to_string(8 + 16 * level) + "px\">" + Markup(area.path) + "</td></tr>\n";
    // With depth 0 only the first level is listed, with depth 1 also its children. Children that
    // count 0 bytes get a row too; only the first level leaves such areas out.
    if (level < depth)
      for (std::uint32_t child : area.children) SpaceRows(child, level + 1);
  }

  void Space() {
    if (Damaged("space", "Space")) return;
    html += "<section id=\"space\"><h2>Space</h2>\n<p>capacity " + std::to_string(space->capacity) + " bytes (" +
            Markup(space->capacityName) + "), used " + std::to_string(space->used()) + " bytes, free " +
            std::to_string(space->free()) + " bytes</p>\n";
    html += "<table id=\"space-table\"><tr><th>bytes</th><th>percent</th><th>kind</th><th>area</th></tr>\n";
    for (std::uint32_t a : space->top) SpaceRows(a, 0);
    html += "</table></section>\n";
  }

  // Has no damage guard, as it needs only the header, which was read when the image was opened.
  // Fields that the header image does not hold get no row.
  void Header() {
    html += "<section id=\"header\"><h2>Header</h2>\n<table id=\"header-table\"><tr><th>field</th><th>value</th></tr>\n";
    for (const FieldInfo& info : HeaderFieldTable())
      if (image.header.has(info.field))
        html += "<tr>" + Cell(info.name) + Cell("<code>" + MarkupText(DecodedField(image, info)) + "</code>") + "</tr>\n";
    html += "</table></section>\n";
  }

  // Offset and size are strings so that directory rows can pass a dash. The path must be escaped
  // by the caller.
  void FileRow(std::uint32_t id, const std::string& offset, const std::string& size, const std::string& path) {
    html += "<tr>" + Cell(std::to_string(id), true) + Cell(offset, true) + Cell(size, true) + Cell(path) + "</tr>\n";
  }

  // Although the rows come from the tree alone, the section also gives way to the damage text when
  // the tree was read but the areas could not be measured.
  void Files() {
    if (Damaged("files", "File tree")) return;
    const RomTree& tree = verify.tree;
    html += "<section id=\"files\"><h2>File tree</h2>\n<table id=\"file-table\"><tr><th>id</th><th>offset</th>"
            "<th>size</th><th>path</th></tr>\n";
    // Runs on across all directories and is not reset. The tree reader adds files while it walks
    // the directories in order, so the files of one directory stand together and in directory
    // order, and one pass over both lists pairs them. With files of directories 0, 0, 2, directory
    // 1 gets just its own row. Reordering either list would drop files from the table.
    std::size_t file = 0;
    for (std::uint32_t d = 0; d < tree.directories.size(); ++d) {
      FileRow(tree.directories[d].id, "-", "-", Markup(tree.DirectoryPath(d)));
      for (; file < tree.files.size() && tree.files[file].directory == d; ++file) {
        const TreeFile& f = tree.files[file];
        FileRow(f.id, Hex32(f.start), std::to_string(f.end - f.start), Markup(tree.FilePath(f)));
      }
    }
    // The overlay label is built from numbers and fixed words, so it needs no escaping.
    for (const TreeOverlay& o : tree.overlays)
      FileRow(o.fileId, Hex32(o.start), std::to_string(o.end - o.start),
              "overlay ARM" + std::to_string(o.arm) + " " + std::to_string(o.index));
    html += "</table></section>\n";
  }

  // The link targets in the opening paragraph must match the section ids the methods below write.
  // The title is escaped once and serves both the title element and the heading.
  void Write(const std::string& rom) {
    std::string title = Markup(TextOf(image.header, hdr::titleName)) + " (" + Markup(TextOf(image.header, hdr::gameCode)) + ")";
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
            ": cartinfo report</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
    html += "<p>ROM image <code>" + Markup(rom) + "</code>, " + std::to_string(image.file.Size()) +
            " bytes. <a href=\"#checks\">Checks</a> &middot; <a href=\"#map\">Map</a> &middot; <a href=\"#space\">Space</a>"
            " &middot; <a href=\"#header\">Header</a> &middot; <a href=\"#files\">File tree</a></p>\n";
    Checks();
    Map();
    Space();
    Header();
    Files();
    html += "</body>\n</html>\n";
  }
};
}  // namespace

// A damaged tree or area still yields a page; only an image that cannot be opened, or a verify run
// that returns false, ends without one. The checks list must be final before the page is built,
// because the summary and the closing message both count from it.
int ReportCommand(const std::string& rom, const InspectOptions& options) {
  RomImage image;
  VerifyResult verify;
  if (!OpenRomImage(rom, image) || !VerifyImage(image, options, verify)) return kInspectFailed;
  // The page names the damage where verify points at its message.
  if (!verify.treeOk) verify.checks.front().detail = verify.treeProblem + " out of range";
  RomSpace space;
  std::string problem;
  // Measuring relies on the ranges the tree reader has checked, so it is tried only when the tree
  // is good.
  bool spaceOk = verify.treeOk && MeasureRomSpace(image, verify.tree, space, problem);
  if (verify.treeOk && !spaceOk) {
    damaged(rom, problem);
    // Verify's own list lacks this failure, so it is added here to appear in the table and in the
    // counts.
    verify.checks.push_back({"areas of the header", false, problem + " out of range"});
  }
  // Built in every case, but shown only when the space pointer below is null.
  std::string damage = "The image is damaged: " + (verify.treeOk ? problem : verify.treeProblem) +
                       " out of range; see the failed checks.";
  Page page{image, verify, spaceOk ? &space : nullptr, damage, options.depth, {}};
  page.Write(rom);
  // The page is written before the status is decided, so a failed check does not keep it from
  // being saved.
  if (!WriteDocument(options.output, page.html)) return kInspectFailed;
  if (verify.ok()) return kInspectOk;
  std::size_t failed = 0;
  for (const VerifyCheck& c : verify.checks) failed += !c.ok;
  complain("%s: %zu of %zu checks failed; the report shows them", Printable(rom).c_str(), failed, verify.checks.size());
  return kInspectFailed;
}
