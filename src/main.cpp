/*
 * wxWidgets generates the program's entry point here and starts App.
 */
#include "app/App.h"

wxIMPLEMENT_APP(SdkManager::App);
