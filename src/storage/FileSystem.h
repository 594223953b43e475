#pragma once

#include "core/ErrorCode.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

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

// Extracts a zip archive into the destination (created if missing), inflating entries on several threads.
// Writes nothing outside it: entries with absolute paths, ".." components or symbolic links are skipped;
// every other entry is written or fails the extraction. An empty entry is an empty file. The first failing
// entry in archive order decides the result: ExtractCreateDirFailed, ExtractOpenEntryFailed (a method
// other than stored or deflated, encryption, data outside the file), ExtractCreateFileFailed,
// ExtractCopyFailed (damaged data, a bad checksum, a full disk); no entry at all, or not a readable zip
// archive: ExtractEmptyArchive. What entries before the failing one wrote stays, nothing of the entries
// after it does; permissions in the archive are not applied.
ErrorCode extractZip(const wxString& archive, const wxString& destination);

// Removes everything below the root (not the root itself), except the excluded names (relative to the root;
// an excluded folder keeps all it holds). Links are removed, never followed. Failures are ignored.
void deleteDirectoryContents(const wxString& root, const wxArrayString& excluded);

// Moves "Devices", "Sdks" and "Fonts" from the current download location into the new one, replacing what
// stands there (the caller has asked the user). On failure (status MoveFailed) queues the error message
// and puts everything back as it was: what stood at the new location is only removed once all three
// folders have moved. The caller saves the new location only on success. Returns status.
ErrorCode moveDownloadLocation(const wxString& newLocation, ErrorCode& status);

} // namespace SdkManager
