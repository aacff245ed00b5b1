// print-hwaddr's logic, compiled here without its main().
#define DEVICE_TOOL_NO_MAIN
#include "print-hwaddr.cpp"

#include <gtest/gtest.h>

#include "ToolCase.h"

namespace vlp::devicetools {
namespace {

class PrintHwaddrTable : public testing::TestWithParam<ToolCase> {};

// Each row runs PrintHwaddrFromFile against its own input; both sides are escaped so a mismatch
// shows line ends and zero bytes readably.
TEST_P(PrintHwaddrTable, PrintsTheLineAndStatus)
{
    const ToolCase& toolCase = GetParam();
    const ToolOutcome outcome = RunCase(toolCase, PrintHwaddrFromFile);
    EXPECT_EQ(Escaped(outcome.output), Escaped(toolCase.expectedOutput));
    EXPECT_EQ(outcome.status, toolCase.expectedStatus);
}

// Each row's name becomes the test's name, so names must stay letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, PrintHwaddrTable, testing::ValuesIn(HwaddrCases()),
                         [](const testing::TestParamInfo<ToolCase>& info) { return info.param.name; });

TEST(PrintHwaddr, FailsWhenTheLineCannotBeWritten)
{
    const CaseInput input(Prints("Listing", "eth0 HWaddr 00:11:22:33:44:55\n", {}));
    // Every write to /dev/full fails, so the tool must report status 1 even though the listing
    // holds an address.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(PrintHwaddrFromFile(input.path().c_str(), full), 1);
    std::fclose(full);
}

}  // namespace
}  // namespace vlp::devicetools
