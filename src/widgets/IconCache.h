#pragma once

#include "widgets/Animation.h"
#include "widgets/IconId.h"

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>

#include <memory>

namespace SdkManager {

// Process-wide caches of the installed icons and of the processing animation. The icons are read from the
// resources directory (resourcesDirectory), each file at most once per run; a missing or broken file gives an
// empty bitmap (a blank button) for the rest of the run. User-interface thread only: the caches are not
// locked.

// The bitmap for the icon, loaded on first use. The same id always gives the same bitmap object.
std::shared_ptr<wxBitmap> getIcon(IconId id);

// The icon at every size installed for it (the file and its "@2x" twin), for a window to pick the size that
// suits its scale: crisp on high-resolution screens instead of doubled pixels. Loaded on first use; empty
// when the icon is missing.
wxBitmapBundle getIconBundle(IconId id);

// The processing animation (number 0, the only one): frames Processing1 to Processing8, 90 ms apart.
std::shared_ptr<Animation> getAnimation(int number);

} // namespace SdkManager
