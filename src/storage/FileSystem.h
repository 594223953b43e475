#pragma once

#include "core/ErrorCode.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>

namespace SdkManager {

// Folders of the download location (each a wxFileName naming a directory, full path ending with a separator).
// deviceDirectory and sdkDirectory use the name as given: names from the maker's services must pass
// isPlainFileName first.
wxFileName devicesDirectory(const wxString& root);
wxFileName sdksDirectory(const wxString& root);
wxFileName fontsDirectory(const wxString& root);
wxFileName deviceDirectory(const wxString& deviceName);   // under the current download location
wxFileName sdkDirectory(const wxString& archiveFileName); // archive name without its last extension
wxFileName resourcesDirectory(); // installed icons and pages; SDKMANAGER_RESOURCES_DIR, when set, overrides

// True when the text can name a file or folder: one plain path component (no separator, not "." or "..",
// not empty). Names that come from the maker's services pass this before they touch the disk.
bool isPlainFileName(const wxString& name);

// Extracts a zip archive into the destination (created if missing), decoding entries on several threads:
// stored, deflated, bzip2, LZMA and Zstandard. Writes nothing outside it: entries with absolute paths, ".."
// components or symbolic links are skipped; every other entry is written or fails the extraction. An empty
// entry is an empty file; a folder is known by its "/" or by its Unix type or MS-DOS attribute.
// An archive that cannot be unpacked whole fails before anything is written: not a readable zip archive
// or no entry at all (ExtractEmptyArchive), a table of entries over the limit (ExtractArchiveTooLarge), an
// encrypted entry or one of a method without a decoder (ExtractMethodDeflate64, ExtractMethodPpmd,
// ExtractMethodUnsupported). Otherwise the first failing entry in archive order decides the result:
// ExtractCreateDirFailed, ExtractCreateFileFailed, ExtractCopyFailed (its file could not be written),
// ExtractArchiveDamaged (its data does not decode, lies outside the file or differs from its size or
// checksum). What entries before the failing one wrote stays, nothing of the entries after it does;
// permissions in the archive are not applied.
// The progress call, when given, hears the entries finished of all, from the extracting threads; a false
// answer stops the extraction as a failing entry would (ExtractCopyFailed).
using ExtractProgress = std::function<bool(std::size_t finished, std::size_t total)>;
ErrorCode extractZip(const wxString& archive, const wxString& destination, ExtractProgress progress = {});

// Removes everything below the root (not the root itself), except the excluded names (relative to the root;
// an excluded folder keeps all it holds). Links are removed, never followed. Failures are ignored.
void deleteDirectoryContents(const wxString& root, const wxArrayString& excluded);

// Moves "Devices", "Sdks" and "Fonts" from the current download location into the new one, replacing what
// stands there (the caller has asked the user). On failure (status MoveFailed) queues the error message
// and puts everything back as it was: what stood at the new location is only removed once all three
// folders have moved. The caller saves the new location only on success. Returns status.
ErrorCode moveDownloadLocation(const wxString& newLocation, ErrorCode& status);

} // namespace SdkManager
