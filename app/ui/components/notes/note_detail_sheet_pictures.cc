// The note sheet's pictures: picked from a file, encoded on a worker, selected, turned, removed
// and resized or moved by dragging.
#include "app/ui/components/notes/note_detail_sheet.h"

#include <fstream>
#include <iterator>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/common/note_body/note_images.h"
#include "app/services/managed_files/managed_file_service.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::ui {
namespace {

// A whole file, read on a worker; none when it cannot be read.
std::optional<ImageBytes> readFileBlocking(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  ImageBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

void NoteDetailSheet::openPictureDialog() {
  // insertingImage_ stays set from the start of an insertion until its coroutine is through with
  // it, so no second chooser opens while a picture is being read or encoded.
  if (!services_.fileDialog || insertingImage_) return;
  OpenFileOptions options;
  options.title = services_.catalog.l10n().accountChooseFile();
  options.filters.push_back(
      FileTypeFilter{services_.catalog.l10n().accountChooseFile(), {}, {"image/*"}});
  // A text selected in the chooser takes the primary selection, and the editor's text gives up
  // its own: the picture replaces what was selected when the button was pressed.
  const TextSelection remembered = controller_->selection();
  services_.fileDialog->openFiles(
      options, [this, watch = alive_.watch(), remembered](std::vector<std::string> paths) {
        // The watch is tested before open(), which already reads the sheet. An empty list means
        // that nothing was picked, and the selection is then left as it is.
        if (paths.empty() || !watch || !open()) return;
        controller_->setSelection(remembered);
        insertImageFile(paths.front());
      });
}

void NoteDetailSheet::insertImageFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // When the size cannot be read, the file goes on to the worker, whose failed open is then
  // reported as unreadable. A file of exactly the largest size still passes.
  if (!error && size > kLargestNoteImageInput) {
    showImageRefusal(NoteImageRefusal::tooLarge);
    return;
  }
  insertingImage_ = true;
  refreshToolbar();
  // The lambda captures nothing and gets everything as parameters. Those are moved into the
  // coroutine's frame, while captures would die with the lambda object as soon as this method
  // returns.
  auto run = [](NoteDetailSheet* self, AliveToken::Watch watch,
                std::filesystem::path path) -> Task<void> {
    // A named job: a temporary one in the await is destroyed twice by this compiler.
    auto read = [path] { return readFileBlocking(path); };
    std::optional<ImageBytes> bytes = co_await runOnWorker(std::move(read));
    // The sheet may have been destroyed during the wait, so self is not touched before this check.
    if (!watch) co_return;
    if (!bytes) {
      // The flag is cleared even when the sheet was closed in the meantime, or the next
      // openPictureDialog() would return at once. Only the message needs an open sheet.
      self->insertingImage_ = false;
      self->refreshToolbar();
      if (self->open()) self->showImageRefusal(NoteImageRefusal::unreadable);
      co_return;
    }
    // The flag is left set here: insertImageBytes() sets it again and takes over clearing it.
    self->insertImageBytes(std::move(*bytes));
  };
  spawn(run(this, alive_.watch(), path), "note picture file");
}

void NoteDetailSheet::insertImageBytes(ImageBytes bytes) {
  insertingImage_ = true;
  refreshToolbar();
  auto run = [](NoteDetailSheet* self, AliveToken::Watch watch, ImageBytes bytes) -> Task<void> {
    NoteImageEncoding encoding;
    try {
      encoding = co_await encodeNoteImage(std::move(bytes), decodeNoteImageWithEngine);
    } catch (...) {
      // A failed encoding must not leave the flag set. The exception then goes on to the caller of
      // the coroutine, whether or not the sheet still exists.
      if (watch) {
        self->insertingImage_ = false;
        self->refreshToolbar();
      }
      throw;
    }
    if (!watch) co_return;
    self->insertingImage_ = false;
    self->refreshToolbar();
    if (!self->open()) co_return;
    // Without a data URI there is nothing to insert. A refusal that carries no reason is shown as
    // unreadable.
    if (!encoding.dataUri) {
      self->showImageRefusal(encoding.refusal.value_or(NoteImageRefusal::unreadable));
      co_return;
    }
    // The limit holds for all pictures of the note together. The body is serialized after the
    // wait, so edits made during the encoding count, and a sum exactly at the limit is accepted.
    if (noteImageBytesIn(self->serializedBody()) + encoding.imageBytes > kMostNoteImageBytes) {
      self->showSnack(self->services_.catalog.l10n().noteImagesNoteFull());
      co_return;
    }
    insertNoteImage(*self->controller_, *encoding.dataUri);
    // Typing goes on below the picture, where the cursor now stands.
    self->editor_.grab_focus();
  };
  spawn(run(this, alive_.watch(), std::move(bytes)), "note picture insert");
}

void NoteDetailSheet::showImageRefusal(NoteImageRefusal refusal) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  showSnack(refusal == NoteImageRefusal::tooLarge ? l10n.noteImageTooLarge()
                                                  : l10n.noteImageUnreadable());
}

void NoteDetailSheet::selectImage(std::optional<size_t> offset) {
  selectedImage_ = offset;
  refreshEmbeds();
}

void NoteDetailSheet::rotateImage(size_t offset) {
  auto embed = noteImageAt(*controller_, offset);
  if (!embed) return;
  auto read = readNoteImageEmbed(*embed);
  NoteImageEdit edit;
  // The edit carries the total number of turns, not a step: an embed at 1 gets 2, and one that
  // cannot be read counts as 0 and gets 1. Nothing is wrapped here, so 3 becomes 4.
  edit.turns = (read ? read->rotationQuarterTurns : 0) + 1;
  editNoteImage(*controller_, offset, edit);
}

void NoteDetailSheet::removeImage(size_t offset) {
  // The selection is a bare offset, so after a removal it would name whatever now stands there.
  // When nothing was removed it stays.
  if (!removeNoteImage(*controller_, offset)) return;
  if (open()) selectImage(std::nullopt);
}

// Asks the editor for the present position of each picture widget, since the widgets do not store
// one. Returns null when no picture stands at the offset.
NoteImageEmbedView* NoteDetailSheet::imageEmbedAt(size_t offset) {
  for (Gtk::Widget* child : editor_.get_children())
    if (auto* view = dynamic_cast<NoteImageEmbedView*>(child))
      if (editor_.positionOfEmbed(*view) == offset) return view;
  return nullptr;
}

void NoteDetailSheet::refreshEmbeds() {
  for (Gtk::Widget* child : editor_.get_children())
    if (auto* view = dynamic_cast<NoteImageEmbedView*>(child)) view->refresh();
}

void NoteDetailSheet::beginImageDrag(ImageDragKind kind, size_t offset, double x, double y,
                                     int pointer, const NoteImageLayout& start) {
  if (!open()) return;
  // Ends the route of an earlier drag first, so that its handlers and grab do not pile up. This
  // also clears dragPointer_, so the new pointer must be set afterwards.
  endDragRoute();
  dragPointer_ = pointer;
  // Later events of this pointer reach the drag from anywhere in the window, also after the
  // embed under it was rebuilt by the change it made.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    window->add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_RELEASE_MASK);
    auto matches = [this](GdkDevice* device) {
      // Must stay the same expression as in NoteImageEmbedView::press(), or no event would match
      // the drag. It keeps the low 31 bits of the device's address: 0x80001234 becomes 0x1234.
      const int id = static_cast<int>(reinterpret_cast<intptr_t>(device) & 0x7fffffff);
      return dragPointer_ && *dragPointer_ == id;
    };
    // The false at the end connects ahead of the default handlers, and returning true keeps the
    // motion from the widgets below while the drag runs.
    dragRoute_.push_back(window->signal_motion_notify_event().connect(
        [this, matches](GdkEventMotion* event) {
          if (!matches(gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)))) return false;
          updateImageDrag(event->x_root, event->y_root, *dragPointer_);
          return true;
        },
        false));
    dragRoute_.push_back(window->signal_button_release_event().connect(
        [this, matches](GdkEventButton* event) {
          if (!matches(gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)))) return false;
          endImageDrag(*dragPointer_);
          return true;
        },
        false));
    dragRoute_.push_back(window->signal_grab_broken_event().connect(
        [this](GdkEventGrabBroken*) {
          // Another grab has taken the pointer, so its release may never arrive here; the drag
          // ends now.
          if (dragPointer_) endImageDrag(*dragPointer_);
          return false;
        },
        false));
    if (auto gdkWindow = window->get_window()) {
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdkWindow->gobj()));
      // The drag goes on without the grab if it is refused. Only a successful one is recorded, so
      // endDragRoute() releases just what was taken here.
      if (seat && gdk_seat_grab(seat, gdkWindow->gobj(), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE,
                                nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS)
        grabbedSeat_ = seat;
    }
  }
  selectedImage_ = offset;
  dragKind_ = kind;
  draggedImage_ = offset;
  dragStart_ = {x, y};
  dragFrom_ = start;
  refreshEmbeds();
}

void NoteDetailSheet::updateImageDrag(double x, double y, int pointer) {
  if (!dragPointer_ || *dragPointer_ != pointer) return;
  if (!dragStart_ || !draggedImage_ || !dragKind_) return;
  // Each step is worked out from the geometry and position at the press, not from the step before,
  // so rounding does not add up. With a press at x 100, events at 110 and 130 give 10 and then 30.
  editNoteImage(
      *controller_, *draggedImage_,
      imageDragEdit(*dragKind_, dragFrom_, x - dragStart_->first, y - dragStart_->second));
}

void NoteDetailSheet::endImageDrag(int pointer) {
  if (!dragPointer_ || *dragPointer_ != pointer) return;
  // Runs even for a closed sheet, so that the grab is released. Drag fields left over in that case
  // have no effect, because updateImageDrag() stops at the empty dragPointer_.
  endDragRoute();
  if (!open()) return;
  dragKind_.reset();
  draggedImage_.reset();
  dragStart_.reset();
}

// Can be called with no drag running: the list is then empty and no seat is held.
void NoteDetailSheet::endDragRoute() {
  for (auto& connection : dragRoute_) connection.disconnect();
  dragRoute_.clear();
  if (grabbedSeat_) gdk_seat_ungrab(grabbedSeat_);
  grabbedSeat_ = nullptr;
  dragPointer_.reset();
}

// Built on the first call and then shared by the embeds. The texts are copied into it at that
// time, while selection, offsets and line width are asked for anew on each call.
std::shared_ptr<const NoteImageEmbedHost> NoteDetailSheet::embedHost() {
  if (embedHost_) return embedHost_;
  auto host = std::make_shared<NoteImageEmbedHost>();
  // The editor is a member: embeds never outlive the sheet.
  host->offsetOf = [this](const Gtk::Widget& embed) { return editor_.positionOfEmbed(embed); };
  host->selected = [this] { return selectedImage_; };
  host->select = [this](size_t offset) { selectImage(offset); };
  host->clearSelection = [this] { selectImage(std::nullopt); };
  host->rotate = [this](size_t offset) { rotateImage(offset); };
  host->remove = [this](size_t offset) { removeImage(offset); };
  host->beginDrag = [this](ImageDragKind kind, size_t offset, double x, double y, int pointer,
                           const NoteImageLayout& start) {
    beginImageDrag(kind, offset, x, y, pointer, start);
  };
  // Without a file service resolveFile stays empty, and the embed shows "file" pictures as not
  // available.
  if (services_.files)
    host->resolveFile = [files = services_.files](
                            const std::string& source) -> std::optional<std::filesystem::path> {
      if (!isManagedNoteImagePath(source)) return std::nullopt;
      return std::filesystem::path(files->resolvePath(source));
    };
  host->lineWidth = [this] {
    const int width =
        editor_.get_allocated_width() - editor_.get_left_margin() - editor_.get_right_margin() - 8;
    // An editor that has no real allocation yet comes out at 1 or less and gets 700. With 640
    // allocated and margins of 16 on both sides, a line is 640 - 32 - 8 = 600 wide.
    return width > 1 ? static_cast<double>(width) : 700.0;
  };
  const AppLocalizations& l10n = services_.catalog.l10n();
  host->rotateText = l10n.noteImageRotate();
  host->removeText = l10n.noteImageRemove();
  host->deselectText = l10n.noteImageDeselect();
  host->unavailableText = l10n.noteImageUnavailable();
  host->pictureText = l10n.noteImagePicture();
  embedHost_ = host;
  return embedHost_;
}

}  // namespace quorvel::ui
