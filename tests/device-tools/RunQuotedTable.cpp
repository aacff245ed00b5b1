// Runs print-quoted's table of cases where GoogleTest is not available: the
// PowerPC build, under qemu-ppc.
#define DEVICE_TOOL_NO_MAIN
#include "print-quoted.cpp"

#include "ToolCase.h"

int main()
{
    return vlp::devicetools::RunTable(vlp::devicetools::QuotedCases(), PrintQuotedFromFile) == 0 ? 0 : 1;
}
