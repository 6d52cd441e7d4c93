// The document sheet's file: looked up or fetched, previewed, played and opened.
#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/common/files/media_types.h"
#include "app/common/files/text_preview.h"
#include "app/common/idle_holds.h"
#include "app/common/locale/display_texts.h"
#include "app/providers/documents/documents_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/open_local_file.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/views/documents/document_detail_sheet.h"
#include "app/ui/views/documents/document_parts.h"
#include "toolkit/facades/audio_player_facade.h"

namespace quorvel::ui {
namespace {

// The file is taken by value, since the coroutine outlives the call that starts it. The worker's
// result is released to a raw pointer, so `done` receives ownership and must take it over, even if
// it has no use for the picture.
Task<void> decodeSheetPicture(LocalFile file, int width, int height,
                              std::function<void(GdkPixbuf*)> done) {
  auto job = [file, width, height] { return decodeCoverPicture(file, width, height).release(); };
  GdkPixbuf* decoded = co_await runOnWorker(std::move(job));
  done(decoded);
}

Task<void> readSheetText(LocalFile file, std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> text;
  // Bytes in memory win over the path. Either way the reading is done on the worker, and `done`
  // gets nullopt when there is no preview text.
  if (file.hasBytes()) {
    auto job = [bytes = file.bytes] { return textPreviewOf(*bytes); };
    text = co_await runOnWorker(std::move(job));
  } else {
    auto job = [path = file.path] { return readTextPreview(path); };
    text = co_await runOnWorker(std::move(job));
  }
  done(std::move(text));
}

}  // namespace

// ---- File and preview

void DocumentDetailSheet::prepareFile() {
  if (!open()) return;
  std::optional<LocalFile> found = services_.documents.lookupFile(*document_);
  // Cleared before either branch, because refreshPreview shows the preparing card for as long as
  // it is set.
  preparing_ = false;
  if (found && found->isAvailable()) {
    useLocalFile(std::move(*found));
    return;
  }
  // Puts the "not on this device" card in place first, so it is what remains if the download does
  // not start or brings no file.
  refreshPreview();
  if (!document_->storagePath.empty()) downloadFile();
}

void DocumentDetailSheet::downloadFile() {
  auto session = services_.session ? services_.session() : std::nullopt;
  // Without a session or with an empty token no dialog appears, and the card with its download
  // button stays.
  if (!session || session->first.empty()) return;
  DocumentsProvider& documents = services_.documents;
  showFileDownloadDialog(
      *this, document_->fileName, &documentsTabTheme(), services_.catalog,
      [&documents, document = document_, session](DownloadCancellationTest isCancelled,
                                                  DownloadProgress onProgress) {
        return documents.ensureFileAvailable(document, session->first, std::move(isCancelled),
                                             std::move(onProgress), session->second);
      },
      [this, watch = alive_.watch()](std::optional<LocalFile> file) {
        if (!watch || !open() || !file || !file->isAvailable()) return;
        useLocalFile(std::move(*file));
      });
}

void DocumentDetailSheet::useLocalFile(LocalFile file) {
  localFile_ = std::move(file);
  // Results of decoding or reading that began for an earlier file carry the old number and are
  // dropped when they arrive.
  ++fileGeneration_;
  picture_.reset();
  pictureStarted_ = pictureFailed_ = false;
  text_.reset();
  textStarted_ = false;
  // The player is made once, for audio only, and kept when the file is replaced. Its listener may
  // fire after the sheet is gone, hence the watch.
  if (document_->fileType == DocumentFileType::audio && services_.audio && !player_) {
    player_ = services_.audio->createPlayer();
    player_->setCompletionListener([this, watch = alive_.watch()] {
      if (watch) endPlayback();
    });
  }
  refreshPreview();
}

void DocumentDetailSheet::refreshPreview() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  const DocumentItem& document = *document_;
  const std::string icon = documentIconName(document.fileType);
  const std::string mime = effectiveMimeType(document.mimeType, document.fileName);
  // The tests run from the least known to the most: still looking, no file here, then the view for
  // the file's type. The later cases rely on localFile_ being available.
  if (preparing_) {
    previewState_ = PreviewState::preparing;
    preview_.showCard(icon, document.fileName, mime);
    return;
  }
  if (!localFile_ || !localFile_->isAvailable()) {
    previewState_ = PreviewState::notOnDevice;
    // With no storage path there is nothing to fetch, so the card has no download button.
    if (document.storagePath.empty()) {
      preview_.showCard(icon, document.fileName, mime);
      return;
    }
    const std::string size = formatFileBytes(document.fileSize);
    downloadLabel_.set_text(size);
    downloadButton_.get_accessible()->set_name(document.fileName + ": " + size);
    preview_.showCard(icon, document.fileName, l10n.fileNotOnThisDevice(), &downloadButton_);
    return;
  }
  switch (document.fileType) {
    case DocumentFileType::image:
      previewPicture();
      return;
    case DocumentFileType::audio: {
      previewState_ = PreviewState::audio;
      const std::string text = audioPlaying_ ? l10n.documentsPause() : l10n.documentsPlay();
      playIcon_->setIcon(audioPlaying_ ? "pause" : "play_arrow");
      playLabel_.set_text(text);
      playButton_.get_accessible()->set_name(text);
      // Without an audio service there is no player, and the card appears without its play button.
      preview_.showCard(icon, document.fileName, mime, player_ ? &playButton_ : nullptr);
      return;
    }
    case DocumentFileType::document:
    case DocumentFileType::other:
      // Typed by extension when added, json, yaml and log files are "other": text all the same.
      if (isTextPreviewExtension(document.fileExtension)) {
        previewText();
        return;
      }
      break;
    case DocumentFileType::video:
      break;
  }
  previewState_ = PreviewState::generic;
  preview_.showCard(icon, document.fileName, mime);
}

void DocumentDetailSheet::previewPicture() {
  const DocumentItem& document = *document_;
  const std::string mime = effectiveMimeType(document.mimeType, document.fileName);
  // Runs again when the decoding ends: the first pass shows the loading card and starts the job,
  // the second finds picture_ or pictureFailed_ set. A refresh in between stops at
  // pictureStarted_, so a file is decoded once.
  if (picture_) {
    previewState_ = PreviewState::picture;
    preview_.showPicture(picture_);
    return;
  }
  if (pictureFailed_) {
    previewState_ = PreviewState::pictureBroken;
    preview_.showCard("broken_image", document.fileName, mime);
    return;
  }
  previewState_ = PreviewState::pictureLoading;
  preview_.showCard(documentIconName(document.fileType), document.fileName, mime);
  if (pictureStarted_) return;
  pictureStarted_ = true;
  const int scale = std::max(1, get_scale_factor());
  // A widget not yet laid out reports a width of 1, so 760 stands in. At scale factor 2 that asks
  // for 1520 device pixels.
  const int width = preview_.get_allocated_width() > 1 ? preview_.get_allocated_width() : 760;
  spawn(decodeSheetPicture(
            *localFile_, width * scale, DocumentSheetPreview::kPictureHeight * scale,
            [this, watch = alive_.watch(), generation = fileGeneration_](GdkPixbuf* decoded) {
              Glib::RefPtr<Gdk::Pixbuf> picture;
              // Wrapping comes before the checks so that the reference is taken over, and later
              // dropped, even when the result is no longer wanted.
              if (decoded) picture = Glib::wrap(decoded);
              // The watch has to be tested first: the other two conditions read members of the
              // sheet.
              if (!watch || !open() || generation != fileGeneration_) return;
              picture_ = std::move(picture);
              pictureFailed_ = !picture_;
              previewPicture();
            }),
        "while decoding a document's picture");
}

void DocumentDetailSheet::previewText() {
  const AppLocalizations& l10n = services_.catalog.l10n();
  if (text_ && !text_->empty()) {
    previewState_ = PreviewState::text;
    preview_.showText(*text_);
    return;
  }
  // Read once: while it is read, and when there is nothing to show, the text card.
  previewState_ = textStarted_ && text_ ? PreviewState::textEmpty : PreviewState::textLoading;
  preview_.showCard("description", l10n.documentsTextDocument(), l10n.documentsNoPreview());
  if (textStarted_) return;
  textStarted_ = true;
  spawn(readSheetText(*localFile_,
                      [this, watch = alive_.watch(),
                       generation = fileGeneration_](std::optional<std::string> text) {
                        if (!watch || !open() || generation != fileGeneration_) return;
                        // A failed read is stored as an empty string, which tells "read, nothing
                        // to show" from "not read yet". The call below then settles on textEmpty
                        // and starts no second read.
                        text_ = text.value_or(std::string());
                        previewText();
                      }),
        "while reading a document's text");
}

// ---- Audio and opening

void DocumentDetailSheet::toggleAudio() {
  if (!player_ || !localFile_) return;
  if (audioPlaying_) {
    player_->pause();
    // Holds are keyed by the player's address, so the release has to name the same player as the
    // hold.
    idleHolds().release(player_.get());
    audioPlaying_ = false;
    refreshPreview();
    return;
  }
  auto started = [this, watch = alive_.watch()](AudioPlayer::Error error) {
    // Success needs no action here, as the state is set below without waiting for it. A failed
    // start goes through endPlayback, which undoes the hold and the playing state.
    if (!error || !watch) return;
    endPlayback();
  };
  if (!localFile_->path.empty())
    player_->playFile(localFile_->path, started);
  else if (localFile_->hasBytes())
    player_->playBytes(
        std::vector<std::uint8_t>(localFile_->bytes->begin(), localFile_->bytes->end()), started);
  else
    return;
  // The app lock's idle time does not run out while the user listens.
  idleHolds().hold(player_.get());
  audioPlaying_ = true;
  refreshPreview();
}

void DocumentDetailSheet::endPlayback() {
  // Reached both when the audio ends and when a start fails. The hold is released before the early
  // return, so it goes even if the playing state is already off.
  if (player_) idleHolds().release(player_.get());
  if (!audioPlaying_) return;
  audioPlaying_ = false;
  // A closed sheet gets its state reset but no redraw, since refreshPreview reads the open
  // document.
  if (open()) refreshPreview();
}

void DocumentDetailSheet::openWithSystemApp() {
  // Nothing is fetched here: without a local copy the user gets a message and the sheet stays as
  // it is.
  if (!localFile_ || !localFile_->isAvailable()) {
    showSnack(services_.catalog.l10n().documentsExternalOpenMissing());
    return;
  }
  openLocalFile(*this, *localFile_, services_.catalog, services_.opener);
}

}  // namespace quorvel::ui
