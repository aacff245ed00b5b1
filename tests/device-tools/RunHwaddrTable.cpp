// Runs print-hwaddr's table of cases where GoogleTest is not available: the
// PowerPC build, under qemu-ppc.
#define DEVICE_TOOL_NO_MAIN
#include "print-hwaddr.cpp"

#include "ToolCase.h"

int main()
{
    return vlp::devicetools::RunTable(vlp::devicetools::HwaddrCases(), PrintHwaddrFromFile) == 0 ? 0 : 1;
}
