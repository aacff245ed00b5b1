#include <cstdlib>
#include <ostream>

#include "Vlptool.h"
#include "WholeLines.h"
#include "builder/NativeFiles.h"

int main(int argc, char** argv) {
    vlp::native::ReportFileSizeLimitAsError();
    vlp::cli::WholeLineBuffer outBuffer(1);
    vlp::cli::WholeLineBuffer errBuffer(2);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    const int status = vlp::cli::RunVlptool(
        argc, argv, out, err, epoch ? std::optional<std::string>(epoch) : std::nullopt);
    return vlp::cli::FinishStandardOutput(status, outBuffer, err);
}
