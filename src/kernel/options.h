// options.h — the command line: /C /M /N /F, the banner and the home directory.
#pragma once

namespace vm {

// Processes the options. Returns an exit code when the program is done (usage
// text, /F), or -1 to go on and start the box.
int startoptions(int argc, char** argv);
int filecount();              // /F: how many files can be open at once
// Changes into the home directory: $VELOMAR_HOME, else the current directory.
int enter_home();

} // namespace vm
