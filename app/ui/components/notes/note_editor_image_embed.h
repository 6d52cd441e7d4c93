#pragma once

#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/note_body/note_images.h"
#include "app/ui/components/notes/note_editor_state.h"

namespace quorvel::ui {

// What a picture embed asks of the editor it is shown in. Pictures are named by their document
// offset, found when the user acts (the document may have changed since the embed was drawn).
struct NoteImageEmbedHost {
  std::function<std::optional<size_t>(const Gtk::Widget& embed)> offsetOf;
  std::function<std::optional<size_t>()> selected;
  std::function<void(size_t offset)> select;
  std::function<void()> clearSelection;
  std::function<void(size_t offset)> rotate;
  std::function<void(size_t offset)> remove;
  // A press that starts a drag: the kind, the picture, the pointer's root position and device,
  // and the picture's displayed geometry.
  std::function<void(ImageDragKind kind, size_t offset, double rootX, double rootY, int pointer,
                     const NoteImageLayout& start)>
      beginDrag;
  // The managed file behind a "file" source, none when it may not be read.
  std::function<std::optional<std::filesystem::path>(const std::string& source)> resolveFile;
  // The width of a line of the editor (700 while unknown).
  std::function<double()> lineWidth;
  std::string rotateText;
  std::string removeText;
  std::string deselectText;
  std::string unavailableText;
  std::string pictureText;  // what a screen reader calls a picture that is shown
};

// One picture of a note body in the editor: the picture (rotated, scaled to cover its box), and
// while selected a tool bar (rotate, remove, deselect) and three resize handles. The picture is
// decoded on a worker; one that cannot be shown is a placeholder.
class NoteImageEmbedView : public Gtk::Fixed {
 public:
  NoteImageEmbedView(const NoteImageEmbed& image, std::shared_ptr<const NoteImageEmbedHost> host);
  ~NoteImageEmbedView() override;

  // Shows or hides the tools after the selection changed.
  void refresh();
  const NoteImageLayout& displayed() const { return layout_; }
  bool showsPicture() const { return static_cast<bool>(pixbuf_); }
  bool pictureLoading() const { return loading_; }
  Gtk::Widget& pictureArea() { return picture_; }
  Gtk::Button& rotateButton() { return rotate_; }
  Gtk::Button& removeButton() { return remove_; }
  Gtk::Button& deselectButton() { return deselect_; }

  // The picture's widget for a "url", "file" or "data" embed: the editor's builder.
  static Gtk::Widget* build(const DeltaOp& embed, std::shared_ptr<const NoteImageEmbedHost> host);

 private:
  void relayout();
  void load();
  // The tooltip and the accessible name: the picture, or that it is not available.
  void describe();
  bool selectedHere() const;
  std::optional<size_t> offset() const;
  bool drawPicture(const Cairo::RefPtr<Cairo::Context>& cr);
  Gtk::EventBox& handle(Gtk::EventBox& box, ImageDragKind kind, const char* icon,
                        const char* cursor);
  bool press(GdkEventButton* event, ImageDragKind kind);

  NoteImageEmbed image_;
  std::shared_ptr<const NoteImageEmbedHost> host_;
  NoteImageLayout layout_;
  double lineWidth_ = 700;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  bool loading_ = false;
  bool missing_ = false;
  Gtk::EventBox pictureBox_;
  Gtk::DrawingArea picture_;
  Gtk::Box tools_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button rotate_;
  Gtk::Button remove_;
  Gtk::Button deselect_;
  Gtk::EventBox right_;
  Gtk::EventBox bottom_;
  Gtk::EventBox corner_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel::ui
