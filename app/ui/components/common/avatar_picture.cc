/*
 * Vets picture files by size and header before their pixels are decoded, and puts that same check
 * in front of both loading and picking. The picker is a coroutine: it awaits the chooser, takes
 * the first path, runs the blocking check on a worker and turns a refusal into an exception, while
 * a cancelled choice ends as an empty answer.
 */
#include "app/ui/components/common/avatar_picture.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/common/async/worker.h"
#include "app/common/note_body/note_image_encoder.h"
#include "app/ui/components/common/open_files_awaiter.h"

namespace quorvel::ui {

AvatarPictureCheck checkAvatarPicture(const std::string& path) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return AvatarPictureCheck::unreadable;
  if (bytes > kLargestNoteImageInput) return AvatarPictureCheck::tooLarge;
  int width = 0;
  int height = 0;
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr || width <= 0 ||
      height <= 0) {
    return AvatarPictureCheck::unreadable;
  }
  // Widened before multiplying: sides of 50000 x 50000 make 2.5 billion pixels, more than a 32-bit
  // int holds.
  if (static_cast<int64_t>(width) * height > kMostDecodedNoteImagePixels) {
    return AvatarPictureCheck::tooLarge;
  }
  return AvatarPictureCheck::ok;
}

OwnedPixbuf loadAvatarPicture(const std::string& path, int size) {
  // A picture the server sent is held to the same limits as a picked one.
  if (checkAvatarPicture(path) != AvatarPictureCheck::ok) return nullptr;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, true, &error);
  // A failed load leaves the pixbuf null, and the empty owner returned for it never runs its
  // deleter.
  if (error) g_error_free(error);
  return OwnedPixbuf(pixbuf);
}

namespace {

Task<std::optional<std::string>> pickAvatarFile(std::shared_ptr<FileDialogFacade> dialog,
                                                OpenFileOptions options) {
  if (!dialog) throw std::runtime_error("no file chooser");
  OpenFilesAwaiter picking(std::move(dialog), std::move(options));
  std::vector<std::string> paths = co_await picking;
  if (paths.empty() || paths.front().empty()) co_return std::nullopt;
  std::string path = paths.front();
  // The worker gets its own copy of the path and shares nothing with this coroutine's frame.
  auto check = [path] { return checkAvatarPicture(path); };
  const AvatarPictureCheck verdict = co_await runOnWorker(std::move(check));
  if (verdict == AvatarPictureCheck::tooLarge) throw std::runtime_error("picture too large");
  if (verdict != AvatarPictureCheck::ok) throw std::runtime_error("picture unreadable");
  co_return path;
}

}  // namespace

std::function<Task<std::optional<std::string>>()> avatarFilePicker(
    std::shared_ptr<FileDialogFacade> dialog, const CatalogHolder& catalog) {
  // The catalog is captured by reference, so it must outlive the returned function; its texts are
  // read at each call.
  return [dialog = std::move(dialog), &catalog] {
    OpenFileOptions options;
    options.title = catalog.l10n().accountChooseFile();
    options.filters.push_back(FileTypeFilter{catalog.l10n().accountChooseFile(), {}, {"image/*"}});
    return pickAvatarFile(dialog, std::move(options));
  };
}

}  // namespace quorvel::ui
