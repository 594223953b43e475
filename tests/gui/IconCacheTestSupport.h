#pragma once

// Helpers shared by the icon and animation tests.

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/string.h>

#include <string>

namespace SdkManager::Testing {

// A toolkit assertion would open a modal box and hang the run; make it a test failure instead.
inline void failOnToolkitAsserts() {
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
            ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " at " << file << ":" << line
                          << ": " << msg;
        });
}

// A square PNG of one colour whose red component tells the tests which file it came from.
inline void writeMarkedPng(const std::string& path, int size, unsigned char mark) {
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), mark, 40, 200);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
}

// The mark of the picture in the middle of a bitmap, or -1 for an empty bitmap.
inline int markOf(const wxBitmap& bitmap) {
    if (!bitmap.IsOk())
        return -1;
    const wxImage image = bitmap.ConvertToImage();
    return image.GetRed(image.GetWidth() / 2, image.GetHeight() / 2);
}

} // namespace SdkManager::Testing
