// The program's start-up: the entry routine, which prepares the application object, creates
// the two windows and runs the event loop, and the steps of it that tests and benchmarks take
// as the program does (the windows' creation, the port's set-up).
#pragma once

class TApplication;
class TSerial;

// Runs the program on `app` and returns the exit code, which is always 0.
int WinMain(TApplication& app);

// Creates the main window and then, unless the main window has shown it in its own place
// already (its port did not open), the port settings dialog. What the constructors throw
// passes on.
void CreateForms(TApplication& app);

// Gives a freshly opened port the console's set-up, in this order: 9600 baud, no parity, one
// stop bit, 8 data bits, queues of 16000 and 50 bytes, time-outs 0/0/1000/2/0 ms (read
// interval, read multiplier, read constant, write multiplier, write constant), RTS on, DTR off.
void SetUpPort(TSerial& port);
