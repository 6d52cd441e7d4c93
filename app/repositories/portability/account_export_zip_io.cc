// The zip file itself, written as a stream on a worker with libarchive.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/repositories/portability/account_export_zip.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/private_files.h"

namespace quorvel {
namespace {

constexpr size_t kChunk = size_t{1} << 20;
constexpr mode_t kMemoryEntryMode = 0644;

// Sole owner of one descriptor, closed at the end of its scope, also when an exception unwinds.
// Copies are deleted because two owners would close the same number twice, and by then it might
// belong to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A device file opened for an entry: its stream and what the entry carries of it.
struct OpenedDocument {
  // Still open and owned by no object; addDocument takes it over, so each opened document has to
  // be passed there exactly once.
  int fd;
  int64_t size;
  time_t mtime;
  mode_t mode;
};

// One zip file written front to back; nothing is held in memory beyond one chunk.
class ZipStream {
 public:
  // O_EXCL makes an existing path an error, so nothing is overwritten. fd_ is complete before the
  // body runs, so a throw below still closes it.
  ZipStream(const std::string& path, ExportProgress* progress)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   kPrivateFileMode)),
        progress_(progress),
        now_(std::time(nullptr)) {
    if (fd_.get() < 0) {
      throw std::runtime_error("cannot create the zip file: " + std::string(std::strerror(errno)));
    }
    archive_ = archive_write_new();
    if (!archive_) throw std::runtime_error("cannot start the zip writer");
    // A throw here skips the destructor: the writer is freed before it goes on.
    try {
      check(archive_write_set_format_zip(archive_), "zip format");
      // Names are UTF-8 whatever the process locale says.
      check(archive_write_set_format_option(archive_, "zip", "hdrcharset", "UTF-8"),
            "zip name charset");
      // Large writes; no padding after the last one.
      check(archive_write_set_bytes_per_block(archive_, static_cast<int>(kChunk)), "zip block");
      check(archive_write_set_bytes_in_last_block(archive_, 1), "zip last block");
      check(archive_write_open_fd(archive_, fd_.get()), "zip open");
    } catch (...) {
      archive_write_free(archive_);
      archive_ = nullptr;
      throw;
    }
  }

  ~ZipStream() {
    // After a failure close() was not completed, and freeing the writer may still write to the
    // descriptor. That works because fd_ is destroyed only after this body.
    if (archive_) archive_write_free(archive_);
  }
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  void addBytes(const std::string& path, const std::string& bytes) {
    Entry entry(path, static_cast<int64_t>(bytes.size()), now_, kMemoryEntryMode);
    begin(entry, true);
    write(bytes.data(), bytes.size());
    finish();
  }

  // Streams the file into the entry; the descriptor is closed here.
  void addDocument(const std::string& path, const OpenedDocument& document) {
    FileDescriptor fd(document.fd);
    Entry entry(path, document.size, document.mtime, document.mode);
    // The limit itself still counts as small: 8,388,608 bytes are compressed, 8,388,609 are
    // stored.
    begin(entry, document.size <= kExportDeflateLimit);
    std::vector<char> buffer(kChunk);
    int64_t left = document.size;
    while (left > 0) {
      // Bounded by what is left, so bytes appended to the file after it was opened are not read.
      // With full reads, 2,621,440 bytes come as 1,048,576 twice and then 524,288.
      size_t want = static_cast<size_t>(std::min<int64_t>(left, kChunk));
      ssize_t got = ::read(fd.get(), buffer.data(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
      if (got == 0) {
        // The file shrank while it was written: the entry keeps the length its header gave.
        std::fill(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(want), '\0');
        // The zeros count as read, so `left` still reaches 0 and the entry is as long as declared.
        got = static_cast<ssize_t>(want);
      }
      write(buffer.data(), static_cast<size_t>(got));
      left -= got;
    }
    finish();
  }

  // Has to be the last call. Closing writes the zip's central directory, and only then can fsync
  // cover the whole file; errors of both surface here, while the destructor ignores them.
  void close() {
    check(archive_write_close(archive_), "zip close");
    if (::fsync(fd_.get()) != 0) {
      throw std::runtime_error("cannot flush the zip file: " + std::string(std::strerror(errno)));
    }
  }

 private:
  struct Entry {
    Entry(const std::string& path, int64_t size, time_t mtime, mode_t mode)
        : entry(archive_entry_new()) {
      archive_entry_set_pathname_utf8(entry, path.c_str());
      archive_entry_set_filetype(entry, AE_IFREG);
      // The mode from fstat also holds the file type; the mask drops it, so 0100600 becomes 0600.
      archive_entry_set_perm(entry, mode & 07777);
      archive_entry_set_size(entry, size);
      archive_entry_set_mtime(entry, mtime, 0);
    }
    ~Entry() { archive_entry_free(entry); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    archive_entry* entry;
  };

  void check(int status, const char* what) {
    // libarchive statuses fall as they get worse (OK 0, WARN -20, FAILED -25, FATAL -30), so a
    // warning passes and the last two throw.
    if (status >= ARCHIVE_WARN) return;
    const char* message = archive_error_string(archive_);
    throw std::runtime_error(std::string(what) + ": " + (message ? message : "failed"));
  }

  // The compression setting stays with the writer until changed, so it is set for each entry,
  // before the header, where the zip writer picks it up.
  void begin(Entry& entry, bool deflate) {
    // Allowed between entries, where format options are not.
    check(deflate ? archive_write_zip_set_compression_deflate(archive_)
                  : archive_write_zip_set_compression_store(archive_),
          "zip compression");
    check(archive_write_header(archive_, entry.entry), "zip entry");
  }

  void write(const char* data, size_t size) {
    while (size > 0) {
      la_ssize_t written = archive_write_data(archive_, data, size);
      if (written < 0) check(ARCHIVE_FATAL, "zip data");
      // Without this a zero count would leave `size` as it is and the loop would not end.
      if (written == 0) throw std::runtime_error("zip data: nothing written");
      data += written;
      size -= static_cast<size_t>(written);
      // Counts bytes before compression, including zeros written for a file that shrank. Relaxed
      // order is enough because the counter does not publish other data.
      if (progress_) progress_->done.fetch_add(written, std::memory_order_relaxed);
    }
  }

  void finish() { check(archive_write_finish_entry(archive_), "zip entry end"); }

  FileDescriptor fd_;
  archive* archive_ = nullptr;
  ExportProgress* progress_;
  time_t now_;
};

// The managed file opened for streaming, with its time and mode; none when it cannot be.
std::optional<OpenedDocument> openDocument(const std::string& root, const std::string& source) {
  int fd = openManagedFile(root, source);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Asked of the open descriptor, not of the path, so size and type belong to the very file that
  // will be streamed.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return OpenedDocument{fd, static_cast<int64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mode};
}

}  // namespace

// A device file that cannot be opened is listed as missing and the export goes on; a failure while
// reading one or writing the zip throws and ends it.
std::vector<std::string> writeAccountExportZipFile(const std::string& zipPath,
                                                   const AccountExportJob& job) {
  ZipStream zip(zipPath, job.progress.get());
  for (const ZipBytesEntry& entry : job.entries) zip.addBytes(entry.path, entry.bytes);

  std::set<std::string> onDevice;
  for (const auto& [source, path] : job.notes.picturesOnDevice) onDevice.insert(source);
  std::vector<std::string> missing;
  for (const ExportNote& note : job.notes.notes) {
    NotePictureFiles pictures(onDevice);
    for (const ExportEntry& entry : AccountExport::noteFiles(note, pictures)) {
      zip.addBytes(entry.path, entry.bytes);
    }
    for (const auto& [archivePath, source] : pictures.pictures) {
      auto device = job.notes.picturesOnDevice.find(source);
      std::optional<OpenedDocument> opened = device == job.notes.picturesOnDevice.end()
                                                 ? std::nullopt
                                                 : openDocument(job.managedRoot, device->second);
      if (opened) {
        zip.addDocument(archivePath, *opened);
      } else {
        missing.push_back(archivePath);
      }
    }
    missing.insert(missing.end(), pictures.missing.begin(), pictures.missing.end());
  }

  // Kept apart so that the final list has a fixed order: note pictures, the job's own missing
  // paths, then the files that failed here.
  std::vector<std::string> failed;
  for (const ZipFileEntry& file : job.files) {
    if (std::optional<OpenedDocument> opened = openDocument(job.managedRoot, file.sourcePath)) {
      zip.addDocument(file.path, *opened);
    } else {
      failed.push_back(file.path);
    }
  }

  missing.insert(missing.end(), job.missing.begin(), job.missing.end());
  missing.insert(missing.end(), failed.begin(), failed.end());
  // The list is complete only now, after every file was tried, so this entry comes last. With
  // nothing missing it is not written.
  if (!missing.empty()) zip.addBytes("documents/MISSING.txt", accountExportMissingNote(missing));
  zip.close();
  return missing;
}

}  // namespace quorvel
