#include <windows.h>

#include "ui/ProgramOutput.h"

namespace vlp::ui {

namespace {

bool HasOutput(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void UseStartingConsole() {
    if (!HasOutput(STD_OUTPUT_HANDLE) && !HasOutput(STD_ERROR_HANDLE) &&
        AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    // As vlptool: names in any script show, not only the ANSI code page's.
    SetConsoleOutputCP(CP_UTF8);
}

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

}  // namespace vlp::ui
