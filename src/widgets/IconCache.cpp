#include "widgets/IconCache.h"

#include "storage/FileSystem.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <array>

namespace SdkManager {

namespace {

constexpr int kProcessingInterval = 90;

// Function-local statics: filled on first use, released at process exit in reverse order.
std::array<std::shared_ptr<wxBitmap>, kIconCount>& iconSlots() {
    static std::array<std::shared_ptr<wxBitmap>, kIconCount> slots;
    return slots;
}

std::array<wxBitmapBundle, kIconCount>& bundleSlots() {
    static std::array<wxBitmapBundle, kIconCount> slots;
    return slots;
}

std::shared_ptr<Animation>& animationSlot() {
    static std::shared_ptr<Animation> slot;
    return slot;
}

// The double-size drawing of an icon sits beside it: "name@2x.png".
wxString doubleSizeName(const char* fileName) {
    wxFileName name(fileName);
    return name.GetName() + "@2x." + name.GetExt();
}

std::shared_ptr<wxBitmap> loadIcon(const wxString& fileName) {
    auto bitmap = std::make_shared<wxBitmap>();
    const wxFileName path(resourcesDirectory().GetPath(), fileName);
    if (!path.FileExists())
        return bitmap;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // A damaged file gives a blank button like a missing one; it is not worth a message box per icon.
    wxLogNull quiet;
    bitmap->LoadFile(path.GetFullPath(), wxBITMAP_TYPE_PNG);
    return bitmap;
}

} // namespace

std::shared_ptr<wxBitmap> getIcon(IconId id) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= kIconCount) {
        static const auto none = std::make_shared<wxBitmap>();
        return none;
    }
    std::shared_ptr<wxBitmap>& slot = iconSlots()[index];
    if (!slot)
        slot = loadIcon(kIconFileNames[index]);
    return slot;
}

wxBitmapBundle getIconBundle(IconId id) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= kIconCount)
        return wxBitmapBundle();
    wxBitmapBundle& slot = bundleSlots()[index];
    if (!slot.IsOk()) {
        const std::shared_ptr<wxBitmap> normal = getIcon(id);
        if (!normal->IsOk())
            return wxBitmapBundle();
        wxVector<wxBitmap> sizes;
        sizes.push_back(*normal);
        const std::shared_ptr<wxBitmap> doubled = loadIcon(doubleSizeName(kIconFileNames[index]));
        // A twin of another shape than twice the icon would be drawn out of proportion: the icon is then
        // scaled instead.
        if (doubled->IsOk() && doubled->GetSize() == normal->GetSize() * 2)
            sizes.push_back(*doubled);
        slot = wxBitmapBundle::FromBitmaps(sizes);
    }
    return slot;
}

std::shared_ptr<Animation> getAnimation(int) {
    // There is only the processing animation; every caller asks for number 0.
    std::shared_ptr<Animation>& slot = animationSlot();
    if (!slot) {
        slot = std::make_shared<Animation>(kProcessingInterval);
        for (int frame = static_cast<int>(IconId::Processing1);
             frame <= static_cast<int>(IconId::Processing8); ++frame)
            slot->addFrame(getIcon(static_cast<IconId>(frame)), getIconBundle(static_cast<IconId>(frame)));
    }
    return slot;
}

} // namespace SdkManager
