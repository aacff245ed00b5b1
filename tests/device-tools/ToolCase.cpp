/*
 * Builds case rows, lays each row's input out in a fresh temporary folder, calls the program's
 * entry with that path and a temporary output stream, and reads back what it wrote together with
 * its status. CaseInput creates the input in its constructor and removes the whole folder in its
 * destructor, so it must outlive the entry call. RunTable drives the same rows without a test
 * framework and prints a report.
 */
#include "ToolCase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vlp::devicetools {

namespace fs = std::filesystem;

ToolCase Prints(std::string name, std::string input, std::string output)
{
    return {std::move(name), InputKind::File, std::move(input), std::move(output), 0};
}

ToolCase FileError(std::string name, InputKind kind)
{
    // The input bytes are unused: the kind alone decides what stands at the path.
    return {std::move(name), kind, {}, "File ERROR\n", 1};
}

void PrintTo(const ToolCase& toolCase, std::ostream* os)
{
    *os << toolCase.name;
}

std::string ReadFixture(const std::string& name)
{
    // DEVICE_TOOLS_FIXTURES must be defined at build time as the fixtures folder.
    const fs::path path = fs::path(DEVICE_TOOLS_FIXTURES) / name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open the fixture " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

namespace {

fs::path MakeTempFolder()
{
    // mkdtemp fills in the six X's in place, so the string's own buffer is passed and afterwards
    // holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "device-tool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot create a folder from " + pattern);
    }
    return pattern;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // flush also fails if the earlier write failed, since the stream's failure state persists.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadAll(std::FILE* file)
{
    // The entry leaves the position at the end of what it wrote.
    std::rewind(file);
    std::string bytes;
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, count);
    }
    return bytes;
}

}  // namespace

// path_ is initialised from folder_, which works because folder_ is declared first.
CaseInput::CaseInput(const ToolCase& toolCase) : folder_(MakeTempFolder()), path_(folder_ / "buu")
{
    switch (toolCase.kind) {
    case InputKind::File:
        WriteBytes(path_, toolCase.input);
        break;
    case InputKind::Directory:
        fs::create_directory(path_);
        break;
    case InputKind::Missing:
        // The folder exists but the path inside it does not.
        break;
    case InputKind::Fifo:
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot make a FIFO");
        }
        break;
    case InputKind::EndlessDevice:
        // The path names an endless device through a symlink.
        fs::create_symlink("/dev/zero", path_);
        break;
    }
}

CaseInput::~CaseInput()
{
    // The error_code form keeps the destructor from throwing.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

ToolOutcome RunCase(const ToolCase& toolCase, ToolEntry entry)
{
    const CaseInput input(toolCase);
    std::FILE* out = std::tmpfile();
    if (out == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
    }
    const int status = entry(input.path().c_str(), out);
    // The output is read before the stream is closed, because tmpfile's file is deleted when
    // closed.
    ToolOutcome outcome{ReadAll(out), status};
    std::fclose(out);
    return outcome;
}

std::string Escaped(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        default:
            // Other controls and bytes from 0x7f up become \xHH; for example, byte 0 gives \x00
            // and 0xe9 gives \xe9.
            if (byte < 0x20 || byte >= 0x7f) {
                text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
            } else {
                text += c;
            }
        }
    }
    return text;
}

int RunTable(const std::vector<ToolCase>& cases, ToolEntry entry)
{
    int failures = 0;
    for (const ToolCase& toolCase : cases) {
        const ToolOutcome outcome = RunCase(toolCase, entry);
        // Rows compare raw bytes; escaping is only for the report.
        if (outcome.output == toolCase.expectedOutput && outcome.status == toolCase.expectedStatus) {
            std::cout << "ok   " << toolCase.name << '\n';
            continue;
        }
        ++failures;
        std::cout << "FAIL " << toolCase.name << '\n'
                  << "  expected status " << toolCase.expectedStatus << ", output \""
                  << Escaped(toolCase.expectedOutput) << "\"\n"
                  << "  got      status " << outcome.status << ", output \"" << Escaped(outcome.output)
                  << "\"\n";
    }
    std::cout << failures << " of " << cases.size() << " cases failed\n";
    return failures;
}

}  // namespace vlp::devicetools
