// The application object: starts the main window and ends the program when
// its run ends.
#pragma once

#include "CWinApp.h"

class CCipherApp : public CWinApp {
public:
    // Runs the main window modally; returns false, so no message loop
    // follows and the program ends.
    bool InitInstance() override;
};

// The one application object.
extern CCipherApp theApp;
