#include <cstdlib>
#include <iostream>

#include "Vlptool.h"
#include "builder/NativeFiles.h"

int main(int argc, char** argv) {
    vlp::native::ReportFileSizeLimitAsError();
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    const int status = vlp::cli::RunVlptool(
        argc, argv, std::cout, std::cerr, epoch ? std::optional<std::string>(epoch) : std::nullopt);
    return vlp::cli::FinishStandardOutput(status, std::cerr);
}
