// Entry point of every GUI test executable: a real toolkit application on the virtual display, then gtest.
#include "ui/account/WebPages.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A toolkit assertion would open a modal box and hang the run: make it a test failure instead.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line) << "toolkit assertion in " << func.utf8_str().data() << ": "
                                                 << cond.utf8_str().data() << " " << msg.utf8_str().data();
}

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// GUI cases run one per process, as ctest runs them. Unlike the unit and command-line programs, whose cases
// start over from new settings and managers (support/CaseIsolation.h), these also share what the toolkit
// keeps for the process: windows being destroyed, pending events, timers, the application object. Run
// together with --gtest_shuffle, cases fail that pass alone; so a run that picks several is refused.
class OneCasePerProcess : public ::testing::EmptyTestEventListener {
    void OnTestIterationStart(const ::testing::UnitTest& run, int) override {
        if (run.test_to_run_count() <= 1)
            return;
        fprintf(stderr,
                "%d GUI cases selected: they run one per process. Pick one with --gtest_filter, or run them "
                "through ctest (scripts/test -R gui.).\n",
                run.test_to_run_count());
        std::exit(2);
    }
};

} // namespace

// A test that needs its own application object (App itself, for instance) defines this to return it.
wxApp* createGuiTestApp() __attribute__((weak));

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OneCasePerProcess);
    curl_global_init(CURL_GLOBAL_ALL);
    const bool ownApp = createGuiTestApp != nullptr;
    wxApp::SetInstance(ownApp ? createGuiTestApp() : new TestApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    // A logged error must not open a modal box that would hang the run.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(failOnAssert);
    wxInitAllImageHandlers();
    // The web pages are linked into the tests: nothing is loaded from an installation.
    SdkManager::WebPages::provide(sdkmanager_web_pages());
    // An application supplied by the test is started by the test itself, when it wants.
    if (!ownApp)
        wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
