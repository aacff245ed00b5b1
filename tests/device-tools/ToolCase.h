#pragma once
// A box program's table of cases, and how one case runs in-process against
// the program's own code. Used by the GoogleTest suite on the host and by the
// plain driver that runs the same table under qemu-ppc.

#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace vlp::devicetools {

// What stands at the input path when the program opens it. A FIFO with no
// writer and an endless device would each hang a program that opened them
// as files.
enum class InputKind { File, Missing, Directory, Fifo, EndlessDevice };

struct ToolCase {
    std::string name;  // letters and digits only: it names the test
    InputKind kind;
    std::string input;  // the file's bytes, for InputKind::File
    std::string expectedOutput;  // everything written to stdout
    int expectedStatus;
};

// Names the row in a test runner's messages.
void PrintTo(const ToolCase& toolCase, std::ostream* os);

// A row whose file holds `input` and whose program prints `output`, status 0.
ToolCase Prints(std::string name, std::string input, std::string output);
// A row whose input cannot be read: "File ERROR", status 1.
ToolCase FileError(std::string name, InputKind kind);

std::vector<ToolCase> HwaddrCases();
std::vector<ToolCase> QuotedCases();

// The bytes of a file in tests/fixtures.
std::string ReadFixture(const std::string& name);

// The program's logic from the input path to its output stream and status.
using ToolEntry = int (*)(const char* path, std::FILE* out);

// A case's input in a fresh temporary folder, removed with the folder.
class CaseInput {
public:
    explicit CaseInput(const ToolCase& toolCase);
    ~CaseInput();
    CaseInput(const CaseInput&) = delete;
    CaseInput& operator=(const CaseInput&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

struct ToolOutcome {
    std::string output;
    int status;
};

ToolOutcome RunCase(const ToolCase& toolCase, ToolEntry entry);

// Runs every row, reporting each one on stdout; returns the number that failed.
int RunTable(const std::vector<ToolCase>& cases, ToolEntry entry);

// The bytes with line ends, zeros and other controls spelled out.
std::string Escaped(const std::string& bytes);

}  // namespace vlp::devicetools
