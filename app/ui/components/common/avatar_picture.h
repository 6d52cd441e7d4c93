#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel::ui {

// What a picture file is as an account picture: within the note pictures' limits (40 MiB,
// 60 megapixels), or not one to take. Read from the file's size and header alone; blocking.
enum class AvatarPictureCheck { ok, unreadable, tooLarge };
AvatarPictureCheck checkAvatarPicture(const std::string& path);

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using OwnedPixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// The picture decoded to fit a `size` square (scaled while loading); none when it is unreadable
// or past the limits above. Blocking: for a worker.
OwnedPixbuf loadAvatarPicture(const std::string& path, int size);

// The account's picture picker: the desktop's file chooser for one image, then the limits
// checked on a worker. Answers the path, none when nothing was chosen; throws when there is no
// file chooser or the picture is refused (the account holder reports "avatarPickFailed").
std::function<Task<std::optional<std::string>>()> avatarFilePicker(
    std::shared_ptr<FileDialogFacade> dialog, const CatalogHolder& catalog);

}  // namespace quorvel::ui
