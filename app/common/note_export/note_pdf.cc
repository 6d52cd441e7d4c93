/*
 * Builds a PDF of a note in memory with Pango for text layout and cairo for drawing. The body is
 * parsed into styled lines, which are laid out in batches, on worker threads when there are enough
 * of them, and drawn strictly in order by the building thread, which alone touches the page. Fonts
 * and Pango contexts live in one process-wide state whose mutex is held for a whole build. Drawing
 * moves a single cursor down the page and starts a new page when the next piece does not fit. The
 * finished bytes arrive through a stream callback and are complete only once the surface has been
 * finished.
 */
#include "app/common/note_export/note_pdf.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/note_body/note_body_lines.h"
#include "app/common/note_body/note_delta.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

// A4 in points, with 2 cm margins.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56.69;
// 595.28 - 2 * 56.69 = 481.90 points; the block widths below are cut from this.
constexpr double kContentWidth = kPageWidth - 2 * kMargin;

constexpr double kBodySize = 11;
constexpr double kCodeSize = 10;
constexpr double kTitleSize = 22;
constexpr double kTitleGap = 16;

struct Rgb {
  double r, g, b;
};
// Turns 0..255 channels into cairo's 0..1 range: 238 becomes about 0.933.
constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
constexpr Rgb kTextColor = rgb(0, 0, 0);
constexpr Rgb kLinkColor = rgb(25, 118, 210);
constexpr Rgb kQuoteBarColor = rgb(189, 189, 189);
constexpr Rgb kCodeBackground = rgb(238, 238, 238);
constexpr Rgb kCheckboxBorder = rgb(97, 97, 97);
constexpr Rgb kCheckboxFill = rgb(66, 66, 66);

// The name the layouts ask fontconfig for once the faces are loaded; "Sans" is fontconfig's
// generic alias, which needs no files of our own.
constexpr const char* kInterFamily = "Inter";
constexpr const char* kBuiltInFamily = "Sans";
constexpr const char* kFontStems[] = {"Inter-Regular", "Inter-Bold", "Inter-Italic",
                                      "Inter-BoldItalic"};

struct Span {
  std::string text;
  DeltaAttributes attributes;
};

// One body line ready for layout. `number` is the position in a run of "ol" lines, counted from 1,
// and 0 for other blocks.
struct PdfLine {
  std::vector<Span> spans;
  std::string block;
  int64_t heading = 0;
  bool checked = false;
  int number = 0;
};

// --- fonts -------------------------------------------------------------------------------------

struct FontState {
  std::mutex mutex;  // also makes builds run one at a time: Pango font maps are not thread-safe
  // Searched in order; the first directory holding all four faces is used.
  std::vector<std::string> directories{"/usr/share/fonts/opentype/inter",
                                       "/usr/share/fonts/truetype/inter"};
  bool loaded = false;
  // Layout contexts, each over a font map of its own, in two sets (see LineLayouts). They live
  // for the process, so faces and glyph caches are loaded once; made again when the Inter
  // faces arrive after them.
  std::vector<PangoContext*> contexts[2];
  // The value of `loaded` when the contexts were made. A difference tells LineLayouts to throw
  // them away, as their font maps were built without the newer faces.
  bool contextsSeeInter = false;
};

FontState& fontState() {
  static FontState state;
  return state;
}

std::optional<std::string> fontFile(const std::filesystem::path& directory, const char* stem) {
  for (const char* extension : {".otf", ".ttf"}) {
    std::filesystem::path file = directory / (std::string(stem) + extension);
    std::error_code error;
    // With the error_code overload an unreadable path counts as absent and does not throw.
    if (std::filesystem::is_regular_file(file, error)) return file.string();
  }
  return std::nullopt;
}

// Adds the four faces to the process's fontconfig set, once. On failure the next build tries
// again. Called with the state's mutex held.
void loadFonts(FontState& state) {
  if (state.loaded) return;
  std::vector<std::string> files;
  for (const std::string& directory : state.directories) {
    // Starts afresh for each directory, so faces from two places are never mixed. After the loop
    // `files` holds the last directory tried, and its size tells whether the search succeeded.
    files.clear();
    for (const char* stem : kFontStems) {
      if (auto file = fontFile(directory, stem)) files.push_back(*file);
    }
    if (files.size() == std::size(kFontStems)) break;
  }
  if (files.size() != std::size(kFontStems)) {
    debugLog("Note PDF fonts failed: the Inter font files were not found");
    return;
  }
  if (!FcInit()) {
    debugLog("Note PDF fonts failed: fontconfig could not start");
    return;
  }
  for (const std::string& file : files) {
    // A null configuration means fontconfig's current one, the one Pango's font maps look in.
    // Leaving here keeps `loaded` false, so builds go on with the built-in family.
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      debugLog("Note PDF fonts failed: " + file + " could not be read");
      return;
    }
  }
  state.loaded = true;
}

// --- lines -------------------------------------------------------------------------------------

std::vector<PdfLine> linesOf(std::string_view body) {
  std::vector<PdfLine> lines;
  int counter = 0;
  for (const NoteBodyLine& bodyLine : noteBodyLines(NoteDelta::parse(body))) {
    PdfLine line;
    for (const DeltaOp& piece : bodyLine.pieces) {
      // An embed becomes plain text without attributes; other pieces are made valid UTF-8, which
      // Pango requires.
      if (piece.kind() == DeltaOpKind::insertEmbed)
        line.spans.push_back(Span{"[image]", {}});
      else
        line.spans.push_back(Span{toValidUtf8(piece.text()), piece.attributes()});
    }
    line.block = bodyLine.attributes.text("block").value_or("");
    line.heading = bodyLine.attributes.integer("heading").value_or(0);
    line.checked = bodyLine.attributes.isTrue("checked");
    // Numbers restart after a line of another kind: ol, ol, plain, ol are numbered 1, 2, 0, 1.
    counter = line.block == "ol" ? counter + 1 : 0;
    line.number = line.block == "ol" ? counter : 0;
    lines.push_back(std::move(line));
  }
  return lines;
}

// --- layout ------------------------------------------------------------------------------------

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// A stretch of text with its look already decided, so that makeLayout needs to know nothing about
// note attributes.
struct TextRun {
  std::string text;
  double size = kBodySize;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool underline = false;
  Rgb color = kTextColor;
};

// Headings deeper than level 3 take the body size and stand out only by the bold weight set in
// spanStyle.
double spanSize(const PdfLine& line) {
  switch (line.heading) {
    case 1:
      return 18;
    case 2:
      return 15;
    case 3:
      return 13;
    default:
      return kBodySize;
  }
}

TextRun spanStyle(const Span& span, const PdfLine& line) {
  TextRun run;
  run.text = span.text;
  run.size = spanSize(line);
  run.bold = line.heading > 0 || span.attributes.isTrue("b");
  run.italic = span.attributes.isTrue("i");
  bool link = span.attributes.has("a");
  run.strike = span.attributes.isTrue("s");
  // Strike-through takes precedence over the link underline; a struck link still shows its colour.
  run.underline = !run.strike && link;
  if (link) run.color = kLinkColor;
  return run;
}

// Start and end are byte offsets into the layout's UTF-8 text, not character counts. The list
// takes ownership of the attribute, so callers must not free it.
void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

// Joins the runs into one text and gives each run's byte range its own font, colour and lines, so
// Pango can wrap across style changes. The returned layout is not yet shaped; Pango does that when
// it is first measured or drawn.
LayoutPtr makeLayout(PangoContext* context, const std::string& family,
                     const std::vector<TextRun>& runs, double width) {
  LayoutPtr layout(pango_layout_new(context), g_object_unref);
  std::string text;
  PangoAttrList* attributes = pango_attr_list_new();
  for (const TextRun& run : runs) {
    size_t start = text.size();
    text += run.text;
    size_t end = text.size();
    if (start == end) continue;
    PangoFontDescription* font = pango_font_description_new();
    // The static variant borrows the characters, so `family` must outlive `font`. The attribute
    // made below takes its own copy of the description.
    pango_font_description_set_family_static(font, family.c_str());
    // An absolute size ignores the font map's resolution. One unit on the PDF page is a point, so
    // 11 becomes 11 * 1024 Pango units and prints at 11 points.
    pango_font_description_set_absolute_size(font, run.size * PANGO_SCALE);
    pango_font_description_set_weight(font, run.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, run.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    insertAttribute(attributes, pango_attr_font_desc_new(font), start, end);
    pango_font_description_free(font);
    // Adding 0.5 rounds to nearest, so a product that falls a hair short is not cut down: 25 / 255
    // gives 6425.
    auto channel = [](double c) { return static_cast<guint16>(c * 65535.0 + 0.5); };
    insertAttribute(
        attributes,
        pango_attr_foreground_new(channel(run.color.r), channel(run.color.g), channel(run.color.b)),
        start, end);
    if (run.strike) insertAttribute(attributes, pango_attr_strikethrough_new(TRUE), start, end);
    if (run.underline) {
      insertAttribute(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    }
  }
  // An empty line still takes the height of its first run's font.
  PangoFontDescription* base = pango_font_description_new();
  pango_font_description_set_family_static(base, family.c_str());
  // The height of an empty line depends on this font, since no attribute covers any text there.
  pango_font_description_set_absolute_size(
      base, (runs.empty() ? kBodySize : runs.front().size) * PANGO_SCALE);
  if (!runs.empty() && runs.front().bold) {
    pango_font_description_set_weight(base, PANGO_WEIGHT_BOLD);
  }
  pango_layout_set_font_description(layout.get(), base);
  pango_font_description_free(base);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout.get(), attributes);
  // The layout holds its own reference to the list; this gives up ours.
  pango_attr_list_unref(attributes);
  pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  // Breaks between words, and inside a word only when it is wider than the line, so a long address
  // cannot run past the margin.
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  return layout;
}

// Keeps the drawing position on the current page. `y_` is the top of the next piece, in points
// from the page's upper edge. The cairo context is borrowed and must outlive the writer.
class PdfWriter {
 public:
  explicit PdfWriter(cairo_t* cairo) : cairo_(cairo) {}

  // Content that does not fit below `cursor` goes on a new page.
  void ensureRoom(double height) {
    // The lowest usable position is 841.89 - 56.69 = 785.20. Without the second test, a piece
    // taller than a page would leave an empty page before it.
    if (y_ + height > kPageHeight - kMargin && y_ > kMargin) newPage();
  }

  void newPage() {
    // Emits the current page and starts the next. The last page is not ended here; finishing the
    // surface writes it.
    cairo_show_page(cairo_);
    y_ = kMargin;
  }

  void advance(double amount) { y_ += amount; }
  // A gap at the top of a page is dropped.
  void gap(double amount) {
    // Stopping at the bottom margin keeps a gap from moving the cursor off the usable page; the
    // next piece then causes the break.
    if (y_ > kMargin) y_ = std::min(y_ + amount, kPageHeight - kMargin);
  }

  // Draws the layout at `x`, line by line, breaking pages between lines. `decorate` draws behind
  // each line: (top, bottom, first, last).
  template <typename Decorate>
  void flow(PangoLayout* layout, double x, double padTop, double padBottom, Decorate decorate) {
    // The iterator belongs to this call and is freed below. Even a layout without text has one
    // line, so the do-while body always has something to draw.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int count = pango_layout_get_line_count(layout);
    int index = 0;
    do {
      int y0 = 0;
      int y1 = 0;
      pango_layout_iter_get_line_yrange(iter, &y0, &y1);
      double height = static_cast<double>(y1 - y0) / PANGO_SCALE;
      // Pango measures from the layout's top. Taking `y0` off makes the baseline relative to this
      // line, so it can be placed at the cursor on whichever page the line lands.
      double baseline =
          static_cast<double>(pango_layout_iter_get_baseline(iter) - y0) / PANGO_SCALE;
      bool first = index == 0;
      bool last = index == count - 1;
      double before = first ? padTop : 0;
      double after = last ? padBottom : 0;
      // Padding is counted with its line, so the two are never parted by a page break.
      ensureRoom(before + height + after);
      // Must come before the text, or the fill would cover it. Calling it once per line lets a
      // background or bar continue correctly on the next page.
      decorate(y_, y_ + before + height + after, first, last);
      y_ += before;
      cairo_move_to(cairo_, x, y_ + baseline);
      // The line belongs to the layout and is not released here. The read-only getter tells Pango
      // that its cached extents stay valid.
      pango_cairo_show_layout_line(cairo_, pango_layout_iter_get_line_readonly(iter));
      y_ += height + after;
      ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }

  void fill(double x, double y, double width, double height, Rgb color) {
    // This colour stays set in cairo afterwards. Text is unaffected, because makeLayout gives each
    // non-empty run its own foreground.
    cairo_set_source_rgb(cairo_, color.r, color.g, color.b);
    cairo_rectangle(cairo_, x, y, width, height);
    cairo_fill(cairo_);
  }

  void checkbox(double x, double y, bool checked) {
    // Must equal kCheckBox, which writeLine uses to reserve the space.
    constexpr double kSize = 9;
    constexpr double kBorder = 0.8;
    constexpr double kPadding = 1.5;
    cairo_set_source_rgb(cairo_, kCheckboxBorder.r, kCheckboxBorder.g, kCheckboxBorder.b);
    cairo_set_line_width(cairo_, kBorder);
    // A stroke is centred on its path, so the path is moved in by half the border to keep the
    // outer edge exactly 9 wide.
    cairo_rectangle(cairo_, x + kBorder / 2, y + kBorder / 2, kSize - kBorder, kSize - kBorder);
    cairo_stroke(cairo_);
    if (checked) {
      // 0.8 + 1.5 = 2.3 on each side leaves a mark of 4.4 by 4.4 inside the box.
      double inset = kBorder + kPadding;
      fill(x + inset, y + inset, kSize - 2 * inset, kSize - 2 * inset, kCheckboxFill);
    }
  }

  double y() const { return y_; }

 private:
  cairo_t* cairo_;
  double y_ = kMargin;
};

// The block's geometry, shared by laying a line out and drawing it.
constexpr double kCodePadX = 6;
// Added above the first and below the last wrapped line of each code line, not between wrapped
// lines.
constexpr double kCodePadY = 2;
constexpr double kQuotePadLeft = 10;
constexpr double kQuoteBar = 2;
constexpr double kCheckIndent = 12;
constexpr double kCheckBox = 9;
constexpr double kCheckBoxTop = 2.5;
constexpr double kCheckGap = 6;
constexpr double kListIndent = 12;

// Chooses runs and wrap width by block. The width left must match the x position writeLine draws
// at, or the text would cross the right margin.
LayoutPtr blockLayout(PangoContext* context, const std::string& family, const PdfLine& line) {
  if (line.block == "code") {
    TextRun run;
    run.size = kCodeSize;
    // Code is one run in one style, so links and inline marks inside it are dropped.
    for (const Span& span : line.spans) run.text += span.text;
    return makeLayout(context, family, {run}, kContentWidth - 2 * kCodePadX);
  }
  std::vector<TextRun> runs;
  if (line.block == "ul") runs.push_back(TextRun{.text = "•  "});
  if (line.block == "ol") runs.push_back(TextRun{.text = std::to_string(line.number) + ".  "});
  for (const Span& span : line.spans) runs.push_back(spanStyle(span, line));
  // A line without pieces still gets a run, whose size and weight reach the layout's base font: a
  // blank level 1 heading is as tall as a filled one.
  if (runs.empty()) {
    TextRun empty;
    empty.size = spanSize(line);
    empty.bold = line.heading > 0;
    runs.push_back(empty);
  }
  // The widths come to 471.90 for a quote, 481.90 - 27 = 454.90 for a checklist line, and 469.90
  // for any other named block, known or not.
  double width = kContentWidth;
  if (line.block == "quote")
    width -= kQuotePadLeft;
  else if (line.block == "cl")
    width -= kCheckIndent + kCheckBox + kCheckGap;
  else if (!line.block.empty())
    width -= kListIndent;
  return makeLayout(context, family, runs, width);
}

// The line's text shaped, broken at its width and measured (the layout keeps its extents). This
// is the costly step, so it runs on the workers; nothing here touches the page.
LayoutPtr lineLayout(PangoContext* context, const std::string& family, const PdfLine& line) {
  LayoutPtr layout = blockLayout(context, family, line);
  PangoRectangle ink, logical;
  // The results are dropped; asking for them is what makes Pango shape and break the text now.
  // Otherwise that work would fall to the drawing thread.
  pango_layout_get_extents(layout.get(), &ink, &logical);
  return layout;
}

void writeLine(PdfWriter& writer, const PdfLine& line, PangoLayout* layout) {
  auto none = [](double, double, bool, bool) {};
  // No gap follows a code line, so neighbouring code lines share one unbroken background.
  if (line.block == "code") {
    writer.flow(layout, kMargin + kCodePadX, kCodePadY, kCodePadY,
                [&](double top, double bottom, bool, bool) {
                  writer.fill(kMargin, top, kContentWidth, bottom - top, kCodeBackground);
                });
    return;
  }

  if (line.block == "quote") {
    // The bar is drawn per wrapped line, from the page margin, while the text starts 10 points
    // further in.
    writer.flow(layout, kMargin + kQuotePadLeft, 0, 0, [&](double top, double bottom, bool, bool) {
      writer.fill(kMargin, top, kQuoteBar, bottom - top, kQuoteBarColor);
    });
    writer.gap(6);
    return;
  }

  if (line.block == "cl") {
    int textHeight = 0;
    pango_layout_get_size(layout, nullptr, &textHeight);
    double rowHeight =
        std::max(static_cast<double>(textHeight) / PANGO_SCALE, kCheckBoxTop + kCheckBox);
    // Asks for the box plus about one line, at most 2.5 + 9 + 14.3 = 25.8 points, so the box lands
    // on the page where its text begins. A long item may still break later.
    writer.ensureRoom(std::min(rowHeight, kCheckBoxTop + kCheckBox + kBodySize * 1.3));
    writer.checkbox(kMargin + kCheckIndent, writer.y() + kCheckBoxTop, line.checked);
    double start = writer.y();
    writer.flow(layout, kMargin + kCheckIndent + kCheckBox + kCheckGap, 0, 0, none);
    // Text shorter than the box moves on to the box's lower edge: 10 points high, it advances 1.5
    // more. A cursor at or above `start` means the text went on to a new page, where the box takes
    // no space.
    if (writer.y() < start + kCheckBoxTop + kCheckBox && writer.y() > start) {
      writer.advance(start + kCheckBoxTop + kCheckBox - writer.y());
    }
    writer.gap(4);
    return;
  }

  // The same indent as in blockLayout: lists and unrecognised blocks move in, plain lines do not.
  double indent = line.block.empty() ? 0 : kListIndent;
  bool heading = line.heading > 0;
  if (heading) writer.gap(8);
  writer.flow(layout, kMargin + indent, 0, 0, none);
  writer.gap(heading ? 8 : 4);
}

// Lays lines out on worker threads while the building thread draws the lines laid out before.
// Pango font maps are not thread-safe, so each worker has a font map and context of its own, in
// two sets: a batch is laid out with one set while the previous batch, laid out with the other,
// is drawn. A set is used again only once its layouts are drawn and gone.
class LineLayouts {
 public:
  // Bounds memory too: at most the batch being drawn and the one being laid out exist together.
  static constexpr size_t kBatch = 512;

  // Called with the font state's mutex held, which it keeps until this object is gone.
  LineLayouts(FontState& state, const std::string& family, const cairo_font_options_t* options,
              size_t lineCount)
      : family_(family) {
    // hardware_concurrency may return 0, which the clamp turns into 1.
    size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
    // 300 lines give 300 / 128 = 2 workers at most. Below 128 lines the result is 0, and layout
    // runs on the building thread.
    workers = std::min(workers, lineCount / kLinesPerWorker);
    threaded_ = workers > 0;
    if (state.contextsSeeInter != state.loaded) {
      for (auto& set : state.contexts) {
        // Dropping the context also drops its font map, whose only other reference was given up
        // when it was made.
        for (PangoContext* context : set) g_object_unref(context);
        set.clear();
      }
      state.contextsSeeInter = state.loaded;
    }
    // Without workers a batch is laid out inside start(), so one set is enough.
    for (size_t s = 0; s < (threaded_ ? 2 : 1); ++s) {
      std::vector<PangoContext*>& set = state.contexts[s];
      while (set.size() < std::max<size_t>(workers, 1)) {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* context = pango_font_map_create_context(map);
        g_object_unref(map);  // the context holds it
        // The page's options: layouts measured here draw there unchanged.
        pango_cairo_context_set_font_options(context, options);
        set.push_back(context);
      }
      // Takes just as many contexts as this build has workers, even if an earlier build made more.
      // The set's size is the number of shares in start(). The pointers remain owned by the state.
      sets_[s].assign(set.begin(),
                      set.begin() + static_cast<std::ptrdiff_t>(std::max<size_t>(workers, 1)));
    }
  }
  // Also waits when build() is unwinding after an error: workers still use this object and the
  // caller's lines, and destroying a running std::thread ends the process.
  ~LineLayouts() { join(); }
  LineLayouts(const LineLayouts&) = delete;
  LineLayouts& operator=(const LineLayouts&) = delete;

  // For the building thread, before the first batch starts.
  PangoContext* titleContext() const { return sets_[0].front(); }

  // Starts laying out lines[first .. first + count): on the workers, or here when there are none.
  void start(const std::vector<PdfLine>& lines, size_t first, size_t count) {
    // Alternates the sets, so batches 0 and 2 share one and batch 1 has the other. The caller must
    // have released the layouts of batch 0 before starting batch 2.
    std::vector<PangoContext*>& set = sets_[threaded_ ? next_++ % 2 : 0];
    pending_.clear();
    pending_.reserve(count);
    // The slots exist before a worker starts and the vector is not resized while they run, so each
    // worker fills its own range without a lock.
    for (size_t i = 0; i < count; ++i) pending_.emplace_back(nullptr, g_object_unref);
    failure_ = nullptr;
    // `lines` is held by reference and read after start() returns; it must stay alive and
    // unchanged until take().
    auto share = [this, &lines, first, count, &set](size_t worker) {
      // Gives neighbouring shares without gaps or overlap, even when the count does not divide
      // evenly: 10 lines on 4 workers are 0-2, 2-5, 5-7 and 7-10, ends excluded.
      size_t from = count * worker / set.size();
      size_t to = count * (worker + 1) / set.size();
      try {
        for (size_t i = from; i < to; ++i)
          pending_[i] = lineLayout(set[worker], family_, lines[first + i]);
      } catch (...) {
        // An exception leaving a thread would end the process, so it is kept for take(). If
        // several workers fail, the last one stored is reported.
        std::lock_guard lock(failureMutex_);
        failure_ = std::current_exception();
      }
    };
    if (!threaded_) return share(0);
    for (size_t worker = 0; worker < set.size(); ++worker) threads_.emplace_back(share, worker);
  }

  // The layouts of the batch started last, once they are all done.
  std::vector<LayoutPtr> take() {
    join();
    // Read without the lock because join() has already ended the workers. A failed batch holds
    // empty slots, and throwing keeps them from being drawn.
    if (failure_) std::rethrow_exception(failure_);
    return std::move(pending_);
  }

 private:
  static constexpr size_t kMaxWorkers = 4;
  static constexpr size_t kLinesPerWorker = 128;  // fewer lines are not worth a thread

  void join() {
    // Clearing the list afterwards lets the destructor join again after take() and find nothing to
    // do.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  std::string family_;
  std::vector<PangoContext*> sets_[2];
  bool threaded_ = false;
  size_t next_ = 0;
  std::vector<std::thread> threads_;
  std::vector<LayoutPtr> pending_;
  std::mutex failureMutex_;
  std::exception_ptr failure_;
};

// `closure` is the string in build(), which has to outlive the surface, as cairo may still write
// while finishing.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void NotePdf::setFontDirectories(std::vector<std::string> directories) {
  FontState& state = fontState();
  std::lock_guard lock(state.mutex);
  // Read only while the faces are not loaded yet; after a successful load, new directories change
  // nothing.
  state.directories = std::move(directories);
}

std::vector<std::string> NotePdf::fontDirectories() {
  FontState& state = fontState();
  std::lock_guard lock(state.mutex);
  return state.directories;
}

std::string NotePdf::fontFamily() {
  FontState& state = fontState();
  std::lock_guard lock(state.mutex);
  // Loads the faces if needed, so the answer matches what a build would use and does not depend on
  // one having run.
  loadFonts(state);
  return state.loaded ? kInterFamily : kBuiltInFamily;
}

std::string NotePdf::build(std::string_view body, std::string_view title) {
  FontState& state = fontState();
  // Held to the end, so builds run one after another, and a call to the other methods here waits
  // for a running build.
  std::lock_guard lock(state.mutex);
  loadFonts(state);
  std::string family = state.loaded ? kInterFamily : kBuiltInFamily;
  std::vector<PdfLine> lines = linesOf(body);

  std::string bytes;
  // On failure cairo returns an object in an error state, not null, and drawing on it does
  // nothing. The status check at the end reports it.
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &bytes, kPageWidth, kPageHeight);
  cairo_t* cairo = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(surface, options);
  // The cairo objects have no owner that frees them, so the handler does. `layouts` is destroyed
  // before the handler runs, which means the workers have stopped by then.
  try {
    LineLayouts layouts(state, family, options, lines.size());
    PdfWriter writer(cairo);
    std::string_view trimmed = trimUnicode(title);
    if (!trimmed.empty()) {
      TextRun run{.text = toValidUtf8(trimmed), .size = kTitleSize, .bold = true};
      // Uses the context the first batch will also use. The title must be drawn and its layout
      // released before start(), or two threads would share a font map.
      LayoutPtr layout = makeLayout(layouts.titleContext(), family, {run}, kContentWidth);
      writer.flow(layout.get(), kMargin, 0, 0, [](double, double, bool, bool) {});
      writer.gap(kTitleGap);
    }
    size_t first = 0;
    if (!lines.empty()) layouts.start(lines, 0, std::min(LineLayouts::kBatch, lines.size()));
    while (first < lines.size()) {
      std::vector<LayoutPtr> batch = layouts.take();
      size_t next = first + batch.size();
      // The next batch starts before this one is drawn, so layout and drawing overlap. 1200 lines
      // go through as 512, 512 and 176. `batch` is released at the end of each turn, which frees
      // its set for the batch after next.
      if (next < lines.size())
        layouts.start(lines, next, std::min(LineLayouts::kBatch, lines.size() - next));
      for (size_t i = 0; i < batch.size(); ++i) writeLine(writer, lines[first + i], batch[i].get());
      first = next;
    }
  } catch (...) {
    cairo_font_options_destroy(options);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cairo);
  // Writes the last page and the closing parts of the PDF into `bytes`. The status is read only
  // after this, so that it covers these writes, and before the surface is released.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("PDF could not be written: ") +
                             cairo_status_to_string(status));
  }
  return bytes;
}

}  // namespace quorvel
