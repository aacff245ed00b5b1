#include <cstdlib>
#include <iostream>

#include "Vlptool.h"
#include "builder/NativeFiles.h"

int main(int argc, char** argv) {
    vlp::native::ReportFileSizeLimitAsError();
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    return vlp::cli::RunVlptool(argc, argv, std::cout, std::cerr,
                                epoch ? std::optional<std::string>(epoch) : std::nullopt);
}
