// print-quoted: prints the text between the first two double quotes of
// /tmp/buu, as one line on stdout.
//
// Runs on the box, so it uses the C library only (and the POSIX open, so
// that nothing but a regular file is read). Define
// DEVICE_TOOL_NO_MAIN to compile the logic into a test without main().

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The quoted text, grown as it is read so that a long value is printed whole.
struct QuotedText {
    char* chars;            // always ends with a zero byte
    std::size_t length;     // characters copied so far
    std::size_t capacity;   // bytes allocated for chars
};

enum class ReadResult { Ok, ReadFailed, OutOfMemory };

bool StartEmpty(QuotedText& text)
{
    text.capacity = 32;
    text.length = 0;
    text.chars = static_cast<char*>(std::malloc(text.capacity));
    if (text.chars == nullptr) {
        return false;
    }
    text.chars[0] = '\0';
    return true;
}

bool Append(QuotedText& text, char c)
{
    // Room for c and the terminating zero.
    if (text.length + 2 > text.capacity) {
        if (text.capacity > static_cast<std::size_t>(-1) / 2) {
            return false;
        }
        char* grown = static_cast<char*>(std::realloc(text.chars, text.capacity * 2));
        if (grown == nullptr) {
            return false;
        }
        text.chars = grown;
        text.capacity *= 2;
    }
    text.chars[text.length++] = c;
    text.chars[text.length] = '\0';
    return true;
}

// Copies everything after the first double quote up to the next one, or to
// the end of the file when it has no closing quote. Later quotes never start
// a second copy, so reading stops at the closing quote.
ReadResult ReadFirstQuoted(std::FILE* in, QuotedText& text)
{
    int c;
    do {
        c = std::getc(in);
    } while (c != EOF && c != '"');
    if (c == '"') {
        while ((c = std::getc(in)) != EOF && c != '"') {
            if (!Append(text, static_cast<char>(c))) {
                return ReadResult::OutOfMemory;
            }
        }
    }
    return std::ferror(in) ? ReadResult::ReadFailed : ReadResult::Ok;
}

// Opens `path` for reading only when it is a regular file. A FIFO or a
// device is never waited on: the open does not block, and the type is
// checked on the descriptor that was opened, not on the name.
std::FILE* OpenRegularFile(const char* path, const char* mode)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* in = ::fdopen(fd, mode);
    if (in == nullptr) {
        ::close(fd);
    }
    return in;
}

}  // namespace

// Prints the first quoted text of `in` to `out`. Returns the program's exit
// status: 0 once the line is written, 1 when the file cannot be read (after
// "File ERROR") or the line cannot be written.
int PrintQuoted(std::FILE* in, std::FILE* out)
{
    QuotedText text{};
    const ReadResult read = StartEmpty(text) ? ReadFirstQuoted(in, text) : ReadResult::OutOfMemory;
    if (read == ReadResult::Ok) {
        // As text: a zero byte inside the quotes ends the line.
        std::fprintf(out, "%s\n", text.chars);
    } else if (read == ReadResult::ReadFailed) {
        std::fputs("File ERROR\n", out);
    } else {
        std::fputs("print-quoted: the quoted text is too long to hold in memory\n", stderr);
    }
    std::free(text.chars);
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    return read == ReadResult::Ok && written ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Opens the file at `path` and prints its first quoted text to `out`.
int PrintQuotedFromFile(const char* path, std::FILE* out)
{
    std::FILE* in = OpenRegularFile(path, "rt");
    if (in == nullptr) {
        std::fputs("File ERROR\n", out);
        std::fflush(out);
        return EXIT_FAILURE;
    }
    const int status = PrintQuoted(in, out);
    std::fclose(in);
    return status;
}

#ifndef DEVICE_TOOL_NO_MAIN
int main()
{
    return PrintQuotedFromFile("/tmp/buu", stdout);
}
#endif
