// Runs the tool with CreateProcessW: the arguments in UTF-16, quoted as the
// C runtime splits them again.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolRun.h"

namespace vlp::test {

namespace {

std::wstring Wide(const std::string& utf8) { return FromUtf8(utf8).native(); }

std::string Utf8(const std::wstring& wide) { return ToUtf8(std::filesystem::path(wide)); }

// One argument as the C runtime reads it back: quoted, with backslashes
// doubled only where a quote follows them.
std::wstring QuotedArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// The build's path of the tool is a POSIX one when the tests run under
// wine, which shows the POSIX root as drive Z:.
std::wstring ProgramPath(const std::string& program) {
    std::wstring path = Wide(program);
    if (!path.empty() && path[0] == L'/') {
        for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
        path = L"Z:" + path;
    }
    return path;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        if (entry[0] != L'=') entries.push_back(Utf8(entry));  // not the per-drive folders
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

// A temporary file for one of the tool's streams, removed on destruction.
class CaptureFile {
  public:
    explicit CaptureFile(const TempDir& dir, const char* name) : path_(dir.path() / name) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot capture output");
    }
    ~CaptureFile() { CloseHandle(handle_); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;
    HANDLE handle() const { return handle_; }
    // The tool writes text as Windows programs do, each line ending in CR LF;
    // the tests compare lines, as read on POSIX.
    std::string Contents() const {
        std::vector<std::uint8_t> bytes = ReadFileBytes(ToUtf8(path_));
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            text += static_cast<char>(bytes[i]);
        }
        return text;
    }

  private:
    std::filesystem::path path_;
    HANDLE handle_;
};

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const ToolEnvironment& environment) {
    const std::wstring program = ProgramPath(environment.program);
    std::wstring commandLine = QuotedArgument(program);
    for (const std::string& arg : args) commandLine += L" " + QuotedArgument(Wide(arg));
    std::wstring block;
    for (const std::string& entry : ToolEnvironmentEntries(environment, CurrentEnvironment())) {
        block += Wide(entry) + L'\0';
    }
    block += L'\0';

    TempDir captures;
    CaptureFile out(captures, "out");
    CaptureFile err(captures, "err");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out.handle();
    startup.hStdError = err.handle();
    PROCESS_INFORMATION process{};
    // Under load, wine now and then fails to start a process with
    // ERROR_INTERNAL_ERROR before the program runs at all; a new try starts
    // it. Any other failure, or a third one, ends the test.
    BOOL started = FALSE;
    DWORD error = ERROR_INTERNAL_ERROR;
    for (int attempt = 0; !started && error == ERROR_INTERNAL_ERROR && attempt < 3; ++attempt) {
        started =
            CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process);
        if (!started) error = GetLastError();
    }
    CloseHandle(input);
    if (!started) {
        throw std::runtime_error("cannot start " + environment.program + " (Windows error " +
                                 std::to_string(error) + ")");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ToolRun run;
    run.exitCode = static_cast<int>(status);
    run.out = out.Contents();
    run.err = err.Contents();
    return run;
}

}  // namespace vlp::test
