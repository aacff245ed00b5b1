/*
 * The program's entry point: it repeats VlptoolMain's steps, writing through whole-line buffers on
 * descriptors 1 and 2 and handing SOURCE_DATE_EPOCH, when set, to RunVlptool.
 */
#include <cstdlib>
#include <new>
#include <ostream>
#include <string_view>

#include "Vlptool.h"
#include "WholeLines.h"
#include "builder/NativeFiles.h"

int main(int argc, char** argv) {
    try {
        vlp::native::ReportFileSizeLimitAsError();
        vlp::cli::WholeLineBuffer outBuffer(1);
        vlp::cli::WholeLineBuffer errBuffer(2);
        std::ostream out(&outBuffer);
        std::ostream err(&errBuffer);
        const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
        // Not returned yet: FinishStandardOutput may still turn this status into a failure.
        const int status = vlp::cli::RunVlptool(
            argc, argv, out, err, epoch ? std::optional<std::string>(epoch) : std::nullopt);
        return vlp::cli::FinishStandardOutput(status, outBuffer, err);
    } catch (const std::bad_alloc&) {
        // Whatever ran out, the same line and status: nothing here allocates.
        vlp::native::WriteStandardStream(2, "vlptool: not enough memory\n");
        // 1 is the status the synopsis gives for refused or failed work.
        return 1;
    }
}
