// print-hwaddr: prints the hardware address that follows "HWaddr" in the
// network interface listing saved in /tmp/buu, as one line on stdout.
//
// Runs on the box, so it uses the C library only (and the POSIX open, so
// that nothing but a regular file is read). Define
// DEVICE_TOOL_NO_MAIN to compile the logic into a test without main().

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHwaddrMarker[] = "HWaddr";
// The marker's six letters and the blank that follows it in a listing.
constexpr std::size_t kSkipFromMarker = 7;
// Six two-digit groups and five colons.
constexpr std::size_t kAddressLength = 17;

struct FileData {
    char* bytes;       // size + 1 bytes: the file and one zero after it
    std::size_t size;  // bytes read from the file
};

enum class ReadResult { Ok, ReadFailed, OutOfMemory };

// Reads `in` to its end into one heap buffer followed by a zero byte, so the
// search below always meets the end of the text inside the buffer. Reads
// until end of file rather than trusting a length found by seeking.
ReadResult ReadWhole(std::FILE* in, FileData& data)
{
    std::size_t capacity = 4096;
    data.bytes = static_cast<char*>(std::malloc(capacity));
    data.size = 0;
    if (data.bytes == nullptr) {
        return ReadResult::OutOfMemory;
    }
    for (;;) {
        // Keep one byte free for the terminating zero.
        data.size += std::fread(data.bytes + data.size, 1, capacity - 1 - data.size, in);
        if (std::ferror(in)) {
            return ReadResult::ReadFailed;
        }
        if (std::feof(in)) {
            data.bytes[data.size] = '\0';
            // Give back what the doubling left over, so the buffer ends where
            // the data does and any read past it is a fault, not a quiet zero.
            if (char* fitted = static_cast<char*>(std::realloc(data.bytes, data.size + 1))) {
                data.bytes = fitted;
            }
            return ReadResult::Ok;
        }
        if (capacity > static_cast<std::size_t>(-1) / 2) {
            return ReadResult::OutOfMemory;
        }
        char* grown = static_cast<char*>(std::realloc(data.bytes, capacity * 2));
        if (grown == nullptr) {
            return ReadResult::OutOfMemory;
        }
        data.bytes = grown;
        capacity *= 2;
    }
}

// Fills `address` (kAddressLength + 1 bytes) with what follows the first
// marker of the text, which ends at the data's first zero byte. The copy
// starts kSkipFromMarker bytes after the marker's start and stops at a zero
// byte or at the end of the data, never past it.
void FindHwaddr(const FileData& data, char* address)
{
    address[0] = '\0';
    const char* marker = std::strstr(data.bytes, kHwaddrMarker);
    if (marker == nullptr) {
        return;
    }
    const std::size_t start = static_cast<std::size_t>(marker - data.bytes) + kSkipFromMarker;
    if (start >= data.size) {
        return;
    }
    const char* from = data.bytes + start;
    const std::size_t available = data.size - start;
    const std::size_t limit = available < kAddressLength ? available : kAddressLength;
    const void* zero = std::memchr(from, '\0', limit);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - from) : limit;
    std::memcpy(address, from, length);
    address[length] = '\0';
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

// Prints the address line for the listing in `in` to `out`. Returns the
// program's exit status: 0 once the line is written, 1 when the listing
// cannot be read (after "File ERROR") or the line cannot be written.
int PrintHwaddr(std::FILE* in, std::FILE* out)
{
    FileData data{};
    const ReadResult read = ReadWhole(in, data);
    if (read == ReadResult::Ok) {
        char address[kAddressLength + 1];
        FindHwaddr(data, address);
        std::fprintf(out, "%s\n", address);
    } else if (read == ReadResult::ReadFailed) {
        std::fputs("File ERROR\n", out);
    } else {
        std::fputs("print-hwaddr: the listing is too large to hold in memory\n", stderr);
    }
    std::free(data.bytes);
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    return read == ReadResult::Ok && written ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Opens the listing at `path` and prints its address line to `out`.
int PrintHwaddrFromFile(const char* path, std::FILE* out)
{
    std::FILE* in = OpenRegularFile(path, "rb");
    if (in == nullptr) {
        std::fputs("File ERROR\n", out);
        std::fflush(out);
        return EXIT_FAILURE;
    }
    const int status = PrintHwaddr(in, out);
    std::fclose(in);
    return status;
}

#ifndef DEVICE_TOOL_NO_MAIN
int main()
{
    return PrintHwaddrFromFile("/tmp/buu", stdout);
}
#endif
