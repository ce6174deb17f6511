// Drawing the map: two strips, the whole span in one row and the image alone
// in kImageRows rows, each row an equal count of bytes.  A piece that crosses
// a row's end goes on in the next row as another rectangle with the same
// tooltip.  Coordinates are written with two
// decimals, so even a piece far below a pixel keeps its own rectangle.
#include "inspect/space_map.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "format/header_fields.h"
#include "inspect/header_values.h"
#include "inspect/inspect_messages.h"
#include "inspect/markup.h"

namespace {
constexpr int kWidth = 960;
constexpr int kMargin = 16;
constexpr int kImageRows = 12;
constexpr int kRowTop = 56;
constexpr int kRowHeight = 26;
constexpr int kRowGap = 4;
constexpr int kLegendLine = 20;
constexpr double kLabelCharWidth = 6.5;  // of the 11-pixel font, a little generous
constexpr double kMinWidth = 0.5;        // pixels: narrower pieces are gathered
constexpr double kRunWidth = 1.0;        // pixels: the widest gathered rectangle
constexpr const char* kColours[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#9c755f",
                                    "#edc948", "#b07aa1", "#c9c9c9", "#ab9f9a", "#f2f2f2"};

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out.append(text, std::size_t(n < 0 ? 0 : n < int(sizeof text) ? n : int(sizeof text) - 1));
}

// One strip: the stretch [first, last) of the span in rows of equal byte
// counts, from `top` down.
struct Strip {
  std::uint64_t first, last;
  int rows;
  int top;
  std::uint64_t rowBytes() const { return (last - first + std::uint64_t(rows) - 1) / std::uint64_t(rows); }
  int Bottom() const {
    std::uint64_t perRow = rowBytes();
    int used = perRow == 0 ? 1 : int((last - first + perRow - 1) / perRow);
    return top + used * (kRowHeight + kRowGap);
  }
};

// A piece's part in one row of a strip.
struct Fragment {
  std::uint64_t start, end;
  const SpacePiece* piece;
};

// Draws one strip.  Fragments narrower than kMinWidth pixels are gathered,
// within their row, into one rectangle of at most kRunWidth pixels, which
// names its first and last areas and takes the colour of the kind holding
// most of its bytes: an image of 60,000 small files stays a picture of a few
// megabytes, and the rectangles still tile the strip.
struct StripWriter {
  const RomSpace& space;
  const Strip& strip;
  std::string& out;
  std::string& labels;  // drawn after every rectangle, so none hides one
  std::vector<Fragment> run;
  const SpacePiece* labelled = nullptr;

  double Scale() const { return double(kWidth - 2 * kMargin) / double(strip.rowBytes()); }
  std::uint64_t Row(std::uint64_t offset) const { return (offset - strip.first) / strip.rowBytes(); }

  std::string Tooltip(const SpacePiece& piece) const {
    const SpaceArea& area = space.areas[piece.area];
    std::string tooltip = Markup(area.path);
    Append(tooltip, ": offset 0x%08" PRIX64 ", %" PRIu64 " bytes (%s)", piece.start, piece.end - piece.start,
           AreaKindName(area.kind));
    return tooltip;
  }

  // The rectangle of [start, end), within one row; its x and width.
  std::pair<double, double> Rect(std::uint64_t start, std::uint64_t end, AreaKind kind, const std::string& tooltip) {
    std::uint64_t row = Row(start);
    double x = kMargin + double(start - strip.first - row * strip.rowBytes()) * Scale(), width = double(end - start) * Scale();
    Append(out, "<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" fill=\"%s\" data-kind=\"%s\" "
                "data-offset=\"%" PRIu64 "\" data-bytes=\"%" PRIu64 "\"><title>",
           x, RowTop(row), width, kRowHeight, AreaColour(kind), AreaKindName(kind), start, end - start);
    out += tooltip + "</title></rect>\n";
    return {x, width};
  }

  int RowTop(std::uint64_t row) const { return strip.top + int(row) * (kRowHeight + kRowGap); }

  void Single(const Fragment& f) {
    const SpaceArea& area = space.areas[f.piece->area];
    auto [x, width] = Rect(f.start, f.end, area.kind, Tooltip(*f.piece));
    if (labelled == f.piece || width < double(Printable(area.path).size()) * kLabelCharWidth + 6) return;
    labelled = f.piece;
    Append(labels, "<text x=\"%.2f\" y=\"%d\">", x + 3, RowTop(Row(f.start)) + kRowHeight / 2 + 4);
    labels += Markup(area.path) + "</text>\n";
  }

  void Flush() {
    if (run.size() == 1) Single(run.front());
    if (run.size() > 1) {
      std::uint64_t bytes[std::size(kColours)] = {};
      for (const Fragment& f : run) bytes[int(space.areas[f.piece->area].kind)] += f.end - f.start;
      int most = int(std::max_element(std::begin(bytes), std::end(bytes)) - std::begin(bytes));
      std::string tooltip;
      Append(tooltip, "%zu areas from offset 0x%08" PRIX64 ", %" PRIu64 " bytes: ", run.size(), run.front().start,
             run.back().end - run.front().start);
      tooltip += Markup(space.areas[run.front().piece->area].path) + " ... " +
                 Markup(space.areas[run.back().piece->area].path);
      Rect(run.front().start, run.back().end, AreaKind(most), tooltip);
    }
    run.clear();
  }

  void Add(const Fragment& f) {
    if (double(f.end - f.start) * Scale() >= kMinWidth) {
      Flush();
      return Single(f);
    }
    if (!run.empty() && (Row(run.front().start) != Row(f.start) || double(f.end - run.front().start) * Scale() > kRunWidth))
      Flush();
    run.push_back(f);
  }

  // Every piece's part inside the strip, cut at the strip's row ends.
  void Draw() {
    std::uint64_t perRow = strip.rowBytes();
    for (const SpacePiece& piece : space.pieces) {
      std::uint64_t to = std::min(piece.end, strip.last);
      for (std::uint64_t start = std::max(piece.start, strip.first); start < to;) {
        std::uint64_t end = std::min(to, strip.first + (Row(start) + 1) * perRow);
        Add({start, end, &piece});
        start = end;
      }
    }
    Flush();
  }
};

struct MapWriter {
  const RomSpace& space;
  std::string& out;
  std::string labels;

  void Draw(const Strip& strip, const char* name, const std::string& caption) {
    Append(out, "<text x=\"%d\" y=\"%d\">", kMargin, strip.top - 6);
    out += caption + "</text>\n";
    Append(out, "<g class=\"%s\" stroke=\"none\">\n", name);
    StripWriter{space, strip, out, labels, {}, nullptr}.Draw();
    out += "</g>\n";
  }

  // Where the capacity ends inside a span that the image overruns.
  void CapacityEnd(const Strip& strip) {
    double x = kMargin + double(space.capacity) * double(kWidth - 2 * kMargin) / double(strip.rowBytes());
    Append(labels, "<line x1=\"%.2f\" y1=\"%d\" x2=\"%.2f\" y2=\"%d\" stroke=\"#c00\" stroke-width=\"2\"/>"
                   "<text x=\"%.2f\" y=\"%d\" fill=\"#c00\">end of the capacity: %" PRIu64 " bytes over</text>\n",
           x, strip.top - 4, x, strip.top + kRowHeight + 4, x + 4, strip.top + kRowHeight + 14,
           space.imageSize - space.capacity);
  }

  // One line per kind that holds bytes, then the used and free bytes.
  int Legend(int top) {
    std::uint64_t bytes[std::size(kColours)] = {};
    for (const SpacePiece& piece : space.pieces) bytes[int(space.areas[piece.area].kind)] += piece.end - piece.start;
    int line = 0;
    for (int k = 0; k < int(std::size(kColours)); ++k) {
      if (bytes[k] == 0) continue;
      int x = kMargin + (line % 3) * 310, y = top + (line / 3) * kLegendLine;
      Append(out, "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"%s\" stroke=\"#666\"/>", x, y - 10,
             kColours[k]);
      Append(out, "<text x=\"%d\" y=\"%d\">%s: %" PRIu64 " bytes (%.2f%%)</text>\n", x + 18, y,
             AreaKindName(AreaKind(k)), bytes[k], space.Percent(bytes[k]));
      ++line;
    }
    int y = top + ((line + 2) / 3) * kLegendLine + 4;
    Append(out, "<text x=\"%d\" y=\"%d\" font-weight=\"bold\">used %" PRIu64 " bytes (%.2f%%), free %" PRIu64
                " bytes (%.2f%%)</text>\n",
           kMargin, y, space.used(), space.Percent(space.used()), space.free(),
           space.Percent(space.free()));
    return y + kLegendLine;
  }
};
}  // namespace

const char* AreaColour(AreaKind kind) { return kColours[int(kind)]; }

MapCaption CaptionOf(const RomImage& image) {
  return {TextOf(image.header, hdr::titleName), TextOf(image.header, hdr::gameCode)};
}

std::string SpaceMapSvg(const RomSpace& space, const MapCaption& caption) {
  // The whole span in one row, then the image alone in rows of their own,
  // where its areas are large enough to be seen and labelled.
  Strip whole{0, std::max<std::uint64_t>(space.span(), 1), 1, kRowTop};
  Strip image{0, std::max<std::uint64_t>(space.imageSize, 1), kImageRows, whole.Bottom() + 30};
  std::string body;
  MapWriter writer{space, body, {}};
  std::string capacity = "capacity " + std::to_string(space.capacity) + " bytes (" + Markup(space.capacityName) + ")";
  writer.Draw(whole, "capacity", capacity);
  if (space.imageSize > space.capacity) writer.CapacityEnd(whole);
  writer.Draw(image, "image", "the image, " + std::to_string(space.imageSize) + " bytes, " +
                                  std::to_string(image.rowBytes()) + " bytes a row");
  body += "<g class=\"labels\">\n" + writer.labels + "</g>\n<g class=\"legend\">\n";
  int height = writer.Legend(image.Bottom() + 20);
  body += "</g>\n";

  std::string title = Markup(caption.titleName) + " (" + Markup(caption.gameCode) + ")";
  std::string out;
  Append(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
              "font-family=\"sans-serif\" font-size=\"11\" fill=\"#222\">\n",
         kWidth, height, kWidth, height);
  out += "<title>Map of " + title + "</title>\n";
  Append(out, "<text x=\"%d\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", kMargin);
  out += title + "</text>\n";
  out += body + "</svg>\n";
  return out;
}
