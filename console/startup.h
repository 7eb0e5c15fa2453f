// The program's entry routine: prepares the application object, creates the two windows
// and runs the event loop.
#pragma once

class TApplication;

// Runs the program on `app` and returns the exit code, which is always 0.
int WinMain(TApplication& app);
