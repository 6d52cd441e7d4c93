#pragma once

#include <string>
#include <string_view>

namespace quorvel {

inline constexpr const char* kOctetStream = "application/octet-stream";

// The media type of a file extension ("pdf", ".PDF", " jpg "); unknown ones give
// application/octet-stream.
std::string mimeTypeForExtension(std::string_view extension);
// The media type by the extension of the name's last path part (either slash separates); a name
// without an extension, or one that only starts or ends with ".", gives application/octet-stream.
std::string mimeTypeForFileName(std::string_view fileName);
// The stored type, trimmed, unless it says nothing ("", text/plain, application/octet-stream in
// any case): then the name's type when the name tells one, else the trimmed stored type.
std::string effectiveMimeType(std::string_view storedType, std::string_view fileName);
// The type a new copy of the file is recorded with: never empty.
std::string mimeTypeForCopy(std::string_view storedType, std::string_view fileName);

// Whether the desktop would run the file rather than show it: its type, guessed from the name and
// the first bytes, is a program, a library, a launcher or a script. Reads the file.
bool isRunnableFile(const std::string& path);

}  // namespace quorvel
