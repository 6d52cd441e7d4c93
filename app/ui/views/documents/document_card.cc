/*
 * Shows documents as rows and as cards, both of which are reused: bind swaps the document and
 * refills the same widgets, while the drag and menu wiring made once in the constructor asks for
 * the current document through a getter. A card holds a preview, which decides from the file's
 * whereabouts between a picture, a "not on this device" line and nothing. applyMode then fits the
 * card to the height it is offered, so it has to run after the preview and the tags are known.
 * naturalHeight estimates an unbounded card's height from the document alone, without any widget.
 */
#include "app/ui/views/documents/document_card.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/common/locale/display_texts.h"
#include "app/common/text/utf16.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/list_background_picker_images.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/tasks/task_detail_state.h"
#include "app/ui/views/documents/document_thumbnails.h"

namespace quorvel::ui {
namespace {

constexpr double kCardTitleLineHeight = 20;
constexpr double kCardLineHeight = 18;
// Both the preview's size request and the estimate in naturalHeight use this height, so the two
// stay in step.
constexpr int kRemoteRowHeight = 20;

color::Argb mutedInk() { return UiTheme::instance().theme().colorScheme.onSurfaceVariant; }

void oneLine(Gtk::Label& label) {
  ellipsizeEnd(label);
  label.set_single_line_mode(true);
}

// Title lines at an average glyph width; no measuring, so that 10,000 cards lay out at once.
int estimatedTitleLines(const std::string& title, double width, int most) {
  // Takes 8 px for a glyph and at least 20 px of width. At a width of 200 a line holds 25 UTF-16
  // units, so a title of 60 gives ceil(60 / 25) = 3 lines; an empty title still counts as one.
  const double perLine = std::max(1.0, std::floor(std::max(20.0, width) / 8.0));
  const int lines = static_cast<int>(std::ceil(static_cast<double>(utf16Length(title)) / perLine));
  return std::clamp(lines, 1, most);
}

const std::string& shownTitle(const DocumentItem& document) {
  return document.title.empty() ? document.fileName : document.title;
}

}  // namespace

// ---- DocumentIconBox

DocumentIconBox::DocumentIconBox(int size) : icon_("insert_drive_file", size * 0.6) {
  set_visible_window(false);
  set_app_paintable(true);
  set_size_request(size, size);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  add(icon_);
}

void DocumentIconBox::setType(DocumentFileType type) {
  icon_.setIcon(documentIconName(type));
  // The accent is read from the theme at each call, so a row bound to another document also picks
  // up the current colour.
  icon_.setIconColor(documentsTabTheme().accent);
}

bool DocumentIconBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  roundedRectPath(cr, get_allocated_width(), get_allocated_height(), 8, 8);
  setSourceArgb(cr, UiTheme::instance().theme().colorScheme.surfaceContainerHighest);
  cr->fill();
  cr->restore();
  // The base class draws the icon after the square is filled, which puts it on top.
  return Gtk::EventBox::on_draw(cr);
}

// ---- DocumentRow

DocumentRow::DocumentRow(DocumentActions& actions, Kind kind, Dropped dropped, Moved moved)
    : DocumentBox(8),
      actions_(actions),
      kind_(kind),
      flag_("flag", 18),
      handle_(actions.context().catalog, mutedInk()) {
  get_style_context()->add_class(kind == Kind::file ? "document-file-row" : "document-list-row");
  insetModuleRow(*this);
  line_.set_margin_start(8);
  line_.set_margin_end(kind == Kind::file ? 12 : 4);
  line_.pack_start(icon_, false, false);
  oneLine(title_);
  setLabelFont(title_, 14, 500);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);
  oneLine(detail_);
  styleLabel(detail_, 12, mutedInk());
  texts_.pack_start(detail_, false, false);
  line_.pack_start(texts_, true, true);
  // The files layout never packs the flag and the handle, and the list layout never packs the size
  // and the date; those members exist but stay out of the widget tree.
  if (kind == Kind::file) {
    size_.set_xalign(1);
    styleLabel(size_, 12, std::nullopt);
    date_.set_xalign(1);
    styleLabel(date_, 11, mutedInk());
    right_.set_valign(Gtk::ALIGN_CENTER);
    right_.pack_start(size_, false, false);
    right_.pack_start(date_, false, false);
    line_.pack_start(right_, false, false);
  } else {
    flag_.set_valign(Gtk::ALIGN_CENTER);
    line_.pack_start(flag_, false, false);
    line_.pack_start(handle_, false, false);
  }
  add(line_);
  // The getter reads document_ when it is called, so the wiring follows the row from document to
  // document. A files row passes no handle and an empty drop callback.
  wireDocument(
      actions_, [this] { return document_; }, kind == Kind::list ? &handle_ : nullptr,
      kind == Kind::list ? std::move(dropped) : Dropped{}, std::move(moved), true);
  relabel(*this, actions_.context().catalog, [this](const AppLocalizations& l10n) {
    get_accessible()->set_description(l10n.documentsReorderKeysHint());
  });
  show_all();
  // Set after show_all, so that a later show_all from a parent cannot bring the file name back in
  // a files row.
  detail_.set_no_show_all(true);
  detail_.set_visible(kind == Kind::list);
}

void DocumentRow::bind(const DocumentPtr& document) {
  // Compares pointers, not contents: a changed document has to arrive as a new object to be shown.
  // Null gets past this test and clears document_, but leaves the old texts in the widgets.
  if (document && document == document_) return;
  document_ = document;
  if (!document) return;
  setColorKey(document->backgroundColorKey);
  icon_.setType(document->fileType);
  // A files row has no line for the file name, so it stands in for an empty title. A list row
  // shows the file name below and leaves the title empty.
  title_.set_text(kind_ == Kind::file ? shownTitle(*document) : document->title);
  if (kind_ == Kind::file) {
    size_.set_text(formatFileBytes(document->fileSize));
    date_.set_text(formatCompactDate(document->updatedAt, actions_.context().catalog.language()));
  } else {
    detail_.set_text(document->fileName);
    flag_.setIconColor(importanceFlagColor(document->importance));
  }
  setAccessible(*this, ATK_ROLE_LIST_ITEM, shownTitle(*document));
}

// ---- DocumentPreview

DocumentPreview::DocumentPreview(const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), catalog_(catalog), cloud_("cloud_download", 16) {
  picture_.signal_draw().connect(sigc::mem_fun(*this, &DocumentPreview::drawPicture));
  pack_start(picture_, true, true);
  remote_.pack_start(cloud_, false, false);
  oneLine(remoteText_);
  styleLabel(remoteText_, 12, mutedInk());
  remote_.pack_start(remoteText_, true, true);
  remote_.set_size_request(-1, kRemoteRowHeight);
  pack_start(remote_, false, false);
  bindText(remoteText_, catalog_, &AppLocalizations::fileNotOnThisDevice);
  show_all();
  // Both parts are left out of show_all from here on; show() alone decides which of them is
  // visible.
  picture_.set_no_show_all(true);
  remote_.set_no_show_all(true);
  picture_.hide();
  remote_.hide();
  // The signal reports every thumbnail that finishes loading, so the path picks out this preview's
  // own. The redraw then fetches the picture in drawPicture.
  loaded_ = DocumentThumbnails::instance().signalLoaded().connect([this](const std::string& path) {
    if (kind_ == Kind::picture && path == path_) picture_.queue_draw();
  });
}

// The listener is a plain lambda over `this`, which sigc does not track, so it has to be
// disconnected by hand.
DocumentPreview::~DocumentPreview() { loaded_.disconnect(); }

DocumentPreview::Kind DocumentPreview::kindFor(DocumentsProvider& documents,
                                               const DocumentItem& document) {
  // A file held here gives a picture if it is an image and nothing otherwise. A file not held here
  // gives the remote line only if it has a storage path.
  if (documents.holdsFile(document)) {
    return document.fileType == DocumentFileType::image ? Kind::picture : Kind::none;
  }
  return document.storagePath.empty() ? Kind::none : Kind::remote;
}

void DocumentPreview::show(DocumentsProvider& documents, const DocumentItem& document) {
  kind_ = kindFor(documents, document);
  // Cleared first, so that a reused preview cannot draw the previous document's picture.
  path_.clear();
  if (kind_ == Kind::picture) {
    auto file = documents.lookupFile(document);
    std::error_code error;
    // The thumbnail is loaded by path, so an image without a path, or whose file is gone from the
    // disk, falls back to no preview. The error code keeps exists() from throwing.
    if (file && !file->path.empty() && std::filesystem::exists(file->path, error)) {
      path_ = file->path;
    } else {
      kind_ = Kind::none;
    }
  }
  picture_.set_visible(kind_ == Kind::picture);
  remote_.set_visible(kind_ == Kind::remote);
  set_visible(kind_ != Kind::none);
  picture_.queue_draw();
}

bool DocumentPreview::drawPicture(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (path_.empty()) return false;
  const int w = picture_.get_allocated_width();
  const int h = picture_.get_allocated_height();
  if (w <= 1 || h <= 1) return false;
  // Asks for device pixels: a picture 200 wide at scale factor 2 is fetched 400 wide. Until there
  // is a pixbuf nothing is drawn, and the loaded signal brings the next attempt.
  auto pixbuf = DocumentThumbnails::instance().get(path_, w * picture_.get_scale_factor());
  if (!pixbuf) return false;
  cr->save();
  roundedRectPath(cr, w, h, 6, 6);
  cr->clip();
  // The rounded clip above is laid in logical units; from here one unit is one device pixel, so
  // the area to cover is multiplied by the same factor.
  cr->scale(1.0 / picture_.get_scale_factor(), 1.0 / picture_.get_scale_factor());
  paintCovering(cr, pixbuf, 0, 0, w * picture_.get_scale_factor(),
                h * picture_.get_scale_factor());
  cr->restore();
  return false;
}

// ---- DocumentCard

DocumentCard::DocumentCard(DocumentActions& actions, Dropped dropped, Moved moved)
    : FittedCard(10),
      actions_(actions),
      frame_(actions.context().catalog, 0xFF9E9E9E),
      flag_("flag", 18),
      preview_(actions.context().catalog) {
  get_style_context()->add_class("document-card");
  top_.pack_start(icon_, false, false);
  flag_.set_valign(Gtk::ALIGN_CENTER);
  top_.pack_end(flag_, false, false);
  Gtk::Box& content = frame_.content();
  content.pack_start(top_, false, false);
  wrapCardText(title_);
  title_.set_margin_top(8);
  setLabelFont(title_, 14, 500);
  content.pack_start(title_, false, false);
  preview_.set_margin_top(8);
  // The preview is the one part that expands, so it takes whatever height the texts leave.
  content.pack_start(preview_, true, true);
  oneLine(fileName_);
  fileName_.set_margin_top(4);
  styleLabel(fileName_, 12, mutedInk());
  content.pack_start(fileName_, false, false);
  oneLine(tagCount_);
  styleLabel(tagCount_, 12, mutedInk());
  content.pack_start(tagCount_, false, false);
  add(frame_);
  wireDocument(
      actions_, [this] { return document_; }, &frame_.handle(), std::move(dropped),
      std::move(moved), false);
  relabel(*this, actions_.context().catalog, [this](const AppLocalizations& l10n) {
    get_accessible()->set_description(l10n.documentsReorderKeysHint());
    // Emptying document_ first gets the same document past bind's pointer test, which rebuilds the
    // tag count and the accessible name in the new language. The local pointer keeps the document
    // alive meanwhile.
    if (DocumentPtr document = std::exchange(document_, nullptr)) bind(document);
  });
  show_all();
  // From here show_all passes over these three: applyMode governs the two labels, and the preview
  // its own visibility.
  fileName_.set_no_show_all(true);
  tagCount_.set_no_show_all(true);
  preview_.set_no_show_all(true);
  applyMode();
}

double DocumentCard::naturalHeight(const DocumentItem& document, double width) {
  const double inner = width - 24;
  // Top padding, icon and title margin, then the title. For a width of 224 the inner width is 200,
  // so a title of 30 units takes 2 lines: 52 + 40 = 92. The file name adds 22 and the bottom 26,
  // giving 140; tags add 18 more, and a local picture 148.
  double height = 12 + 32 + 8 + estimatedTitleLines(shownTitle(document), inner, 4) *
                                    kCardTitleLineHeight;
  // Without asking the disk: a picture with a copy here, or a file only the server has.
  if (document.fileType == DocumentFileType::image && !document.filePath.empty()) {
    height += 8 + kUnboundedPreviewHeight;
  } else if (document.filePath.empty() && !document.storagePath.empty()) {
    height += 8 + kRemoteRowHeight;
  }
  height += 4 + kCardLineHeight;
  if (!document.tagIds.empty()) height += kCardLineHeight;
  // The bottom padding and the strip for the drag handle, the same 12 and 14 that applyMode sets
  // on an unbounded card.
  return height + 12 + 14;
}

void DocumentCard::bind(const DocumentPtr& document) {
  if (document && document == document_) return;
  document_ = document;
  if (!document) return;
  setColorKey(document->backgroundColorKey);
  icon_.setType(document->fileType);
  flag_.setIconColor(importanceFlagColor(document->importance));
  title_.set_text(document->title);
  fileName_.set_text(document->fileName);
  const AppLocalizations& l10n = actions_.context().catalog.l10n();
  tagCount_.set_text(l10n.taskTags() + ": " + std::to_string(document->tagIds.size()));
  // Has to come before applyMode, which reads the preview's kind to reserve the picture's height.
  preview_.show(actions_.context().documents, *document);
  setAccessible(*this, ATK_ROLE_LIST_ITEM, shownTitle(*document));
  applyMode();
}

void DocumentCard::applyMode() {
  // An empty offered_ means that nothing bounds the height, and everything is shown. At 140 the
  // card is compact with two title lines, still shows the file name (from 130) and drops the tags
  // (from 200); at 120 the file name goes too.
  compact_ = offered_ && *offered_ < kCompactBelow;
  frame_.setPadding(compact_ ? 8 : 12);
  // Clear of the drag handle in the corner.
  frame_.content().set_margin_bottom(14);
  title_.set_lines(compact_ ? 2 : 4);
  fileName_.set_visible(!offered_ || *offered_ >= kFileNameFrom);
  const bool hasTags = document_ && !document_->tagIds.empty();
  tagCount_.set_visible(hasTags && (!offered_ || *offered_ >= kTagsFrom));
  // Only an unbounded card needs a fixed picture height, having no spare height to hand out;
  // otherwise -1 lifts the request again when the card is reused.
  preview_.set_size_request(
      -1, !offered_ && preview_.kind() == DocumentPreview::Kind::picture ? kUnboundedPreviewHeight
                                                                         : -1);
}

}  // namespace quorvel::ui
