#include "Vlptool.h"

int main(int argc, char** argv) { return vlp::cli::VlptoolMain(argc, argv); }
