#pragma once
// Where VLPCreator's own lines go (--help, --version, refusals, startup
// faults): the terminal or command prompt it was started from.

#include <QString>
#include <cstdio>

namespace vlp::ui {

// Connects the program's output to the console it was started from when it
// has none of its own: Windows starts a window program without one, so
// --help typed at a command prompt would print nowhere. Output that is
// redirected already is left where it goes.
void UseStartingConsole();

// Writes the text in the encoding the console reads: UTF-8 on Windows, where
// the console is told so, and the locale's elsewhere.
void Print(std::FILE* stream, const QString& text);

}  // namespace vlp::ui
