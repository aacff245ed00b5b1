// print-quoted's logic, compiled here without its main().
#define DEVICE_TOOL_NO_MAIN
#include "print-quoted.cpp"

#include <gtest/gtest.h>

#include "ToolCase.h"

namespace vlp::devicetools {
namespace {

class PrintQuotedTable : public testing::TestWithParam<ToolCase> {};

// Runs PrintQuotedFromFile on each row's input and compares the status and the output, escaped so
// that diffs stay readable.
TEST_P(PrintQuotedTable, PrintsTheLineAndStatus)
{
    const ToolCase& toolCase = GetParam();
    const ToolOutcome outcome = RunCase(toolCase, PrintQuotedFromFile);
    EXPECT_EQ(Escaped(outcome.output), Escaped(toolCase.expectedOutput));
    EXPECT_EQ(outcome.status, toolCase.expectedStatus);
}

// Test names come from the rows, which is why a row's name is limited to letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, PrintQuotedTable, testing::ValuesIn(QuotedCases()),
                         [](const testing::TestParamInfo<ToolCase>& info) { return info.param.name; });

TEST(PrintQuoted, FailsWhenTheLineCannotBeWritten)
{
    // The expected output is left empty because only the status is checked here.
    const CaseInput input(Prints("Value", "NAME=\"abc\"\n", {}));
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(PrintQuotedFromFile(input.path().c_str(), full), 1);
    std::fclose(full);
}

}  // namespace
}  // namespace vlp::devicetools
