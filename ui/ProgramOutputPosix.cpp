#include "ui/ProgramOutput.h"

namespace vlp::ui {

// A terminal program's output is its terminal's already.
void UseStartingConsole() {}

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace vlp::ui
