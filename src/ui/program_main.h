// The program's start, as main() runs it: one copy per user, the signals a stop takes in, the
// window and its event loop.
#pragma once

#include <functional>

class TForm1;

// `started` runs once the window has been given the command line, before the event loop.
int RunProgram(int argc, char** argv, const std::function<void(TForm1&)>& started = {});
