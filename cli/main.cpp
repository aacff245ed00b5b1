#include <cstdlib>
#include <iostream>

#include "Vlptool.h"

int main(int argc, char** argv) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    return vlp::cli::RunVlptool(argc, argv, std::cout, std::cerr,
                                epoch ? std::optional<std::string>(epoch) : std::nullopt);
}
