#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>

namespace SdkManager::LibraryFiles {

// Reads a whole file as bytes; false when it cannot be opened or read, or holds more than maxBytes (the
// files come from archives a server chose, so their size says nothing).
bool readWholeFile(const wxString& path, std::string& content, std::size_t maxBytes);

// Creates a folder and its missing parents with permissions 0777 (less the umask); true when it exists.
bool ensureDirectory(const wxString& path);

} // namespace SdkManager::LibraryFiles
