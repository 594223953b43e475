// The anchor of startup_bench: the least a wxWidgets GTK program does to show a window.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalFrameApp : public wxApp {
public:
    bool OnInit() override {
        (new wxFrame(nullptr, wxID_ANY, "Minimal frame"))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalFrameApp);
