#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/fitted_card.h"
#include "app/ui/views/common/module_card_frame.h"
#include "app/ui/views/common/module_row_parts.h"
#include "app/ui/views/documents/document_parts.h"

namespace quorvel::ui {

// The icon of a document's kind in a small rounded square.
class DocumentIconBox : public Gtk::EventBox {
 public:
  explicit DocumentIconBox(int size);
  void setType(DocumentFileType type);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  AppIcon icon_;
};

// One document of the files layout (icon, title, size above the date of the last change) or of
// the list layout (icon, title above the file name, importance flag, drag handle). The virtual
// list hands a row from document to document.
class DocumentRow : public DocumentBox {
 public:
  enum class Kind { file, list };
  static constexpr double kFileRowHeight = 52;
  static constexpr double kListRowHeight = 60;

  DocumentRow(DocumentActions& actions, Kind kind, Dropped dropped, Moved moved);

  void bind(const DocumentPtr& document);
  const DocumentPtr& document() const { return document_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& detail() { return detail_; }
  Gtk::Label& size() { return size_; }
  Gtk::Widget& dragHandle() { return handle_; }

 private:
  DocumentActions& actions_;
  Kind kind_;
  DocumentPtr document_;
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 12};
  DocumentIconBox icon_{36};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label detail_;  // list: the file name
  Gtk::Box right_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label size_;    // files: the size
  Gtk::Label date_;    // files: the date of the last change
  AppIcon flag_;
  ModuleRowHandle handle_;
};

// What a card shows below its title: the picture of an image this device holds, the "not on
// this device" line of a file only the server has, or nothing.
class DocumentPreview : public Gtk::Box {
 public:
  enum class Kind { none, picture, remote };
  explicit DocumentPreview(const CatalogHolder& catalog);
  ~DocumentPreview() override;

  // The kind for a document, asking the holder whether its file is here.
  static Kind kindFor(DocumentsProvider& documents, const DocumentItem& document);
  void show(DocumentsProvider& documents, const DocumentItem& document);
  Kind kind() const { return kind_; }
  const std::string& picturePath() const { return path_; }

 private:
  bool drawPicture(const Cairo::RefPtr<Cairo::Context>& cr);

  const CatalogHolder& catalog_;
  Kind kind_ = Kind::none;
  std::string path_;
  Gtk::DrawingArea picture_;
  Gtk::Box remote_{Gtk::ORIENTATION_HORIZONTAL, 6};
  AppIcon cloud_;
  Gtk::Label remoteText_;
  sigc::connection loaded_;
};

// One document as a card of the tiles, cards and grid layouts. What it shows follows the height
// it is given: compact below 150, the file name from 130, the tag count from 200 (with tags);
// unbounded (the cards layout) it shows everything with a 140 px preview.
class DocumentCard : public FittedCard<DocumentBox> {
 public:
  static constexpr double kCompactBelow = 150;
  static constexpr double kFileNameFrom = 130;
  static constexpr double kTagsFrom = 200;
  static constexpr int kUnboundedPreviewHeight = 140;

  DocumentCard(DocumentActions& actions, Dropped dropped, Moved moved);

  // The card's height when nothing bounds it, at `width`.
  static double naturalHeight(const DocumentItem& document, double width);

  void bind(const DocumentPtr& document);
  const DocumentPtr& document() const { return document_; }
  bool compact() const { return compact_; }
  int titleLines() const { return title_.get_lines(); }
  bool fileNameShown() const { return fileName_.get_visible(); }
  bool tagCountShown() const { return tagCount_.get_visible(); }
  Gtk::Label& title() { return title_; }
  Gtk::Label& tagCount() { return tagCount_; }
  DocumentPreview& preview() { return preview_; }
  Gtk::Widget& dragHandle() { return frame_.handle(); }

 private:
  void applyMode() override;

  DocumentActions& actions_;
  DocumentPtr document_;
  bool compact_ = false;
  ModuleCardFrame frame_;
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 0};
  DocumentIconBox icon_{32};
  AppIcon flag_;
  Gtk::Label title_;
  DocumentPreview preview_;
  Gtk::Label fileName_;
  Gtk::Label tagCount_;
};

}  // namespace quorvel::ui
