// The table of cases for print-hwaddr.

#include <string>

#include "ToolCase.h"

namespace vlp::devicetools {

namespace {

using namespace std::string_literals;

constexpr char kAddress[] = "00:11:22:33:44:55";
const std::string kMarkedAddress = "HWaddr "s + kAddress;

// `tail` at the end of a file of exactly `size` bytes.
std::string FileEndingWith(std::size_t size, const std::string& tail)
{
    return std::string(size - tail.size(), '.') + tail;
}

// Lines of a listing's counters up to at least `size` bytes.
std::string CounterLines(std::size_t size)
{
    const std::string line = "          RX packets:48211 errors:0 dropped:0 overruns:0 frame:0\n";
    std::string lines;
    while (lines.size() < size) {
        lines += line;
    }
    return lines;
}

}  // namespace

std::vector<ToolCase> HwaddrCases()
{
    const std::string expected = kAddress + "\n"s;
    return {
        // An interface header as the box's ifconfig prints it.
        Prints("ListingHeader", "eth0      Link encap:Ethernet  HWaddr 00:11:22:33:44:55\n", expected),
        Prints("FixtureListingHwaddrOnFirstLine", ReadFixture("ifconfig-eth0.txt"), "02:1A:2B:3C:4D:5E\n"),
        Prints("FixtureListingLoopbackFirst", ReadFixture("ifconfig-loopback-first.txt"), "02:1A:2B:3C:4D:5E\n"),
        Prints("MarkerTwicePrintsTheFirst", kMarkedAddress + "\n" + "HWaddr 66:77:88:99:AA:BB\n", expected),

        // No marker: an empty line, status 0.
        Prints("LowerCaseMarkerIsNotFound", "eth0      Link encap:Ethernet  hwaddr 00:11:22:33:44:55\n", "\n"),
        Prints("NoMarker", "lo        Link encap:Local Loopback  \n", "\n"),
        Prints("EmptyFile", "", "\n"),

        // The copy ends early at the end of the data or at a zero byte,
        // and takes whatever bytes it meets, a line feed too.
        Prints("ShortAddressAtEndOfFile", "HWaddr 00:11:22", "00:11:22\n"),
        Prints("ShortAddressTakesTheLineFeed", "HWaddr 00:11\n", "00:11\n\n"),
        Prints("FileEndsAtMarker", "eth0 HWaddr", "\n"),
        Prints("FileEndsAfterSkippedBlank", "eth0 HWaddr ", "\n"),
        Prints("ZeroByteInsideAddress", "HWaddr 00:11\0:22:33:44:55\n"s, "00:11\n"),
        Prints("AddressCutShortAtEndOfLargeFile", FileEndingWith(4095, "HWaddr 00:11"), "00:11\n"),
        Prints("MarkerAtEndOfLargeFile", FileEndingWith(4095, "HWaddr"), "\n"),

        // The search ends at the first zero byte; the copy goes by the data.
        Prints("ZeroByteBeforeMarkerHidesIt", "eth0\0 HWaddr 00:11:22:33:44:55\n"s, "\n"),
        Prints("ZeroByteAsSkippedCharacter", "HWaddr\0"s + kAddress, expected),

        // The whole file is searched, however long.
        Prints("FileOf59Bytes", FileEndingWith(59, kMarkedAddress), expected),
        Prints("FileOf60Bytes", FileEndingWith(60, kMarkedAddress), expected),
        Prints("FileOf61Bytes", FileEndingWith(61, kMarkedAddress), expected),
        Prints("MarkerAcrossByte60", std::string(57, '.') + kMarkedAddress + "  \n", expected),
        Prints("MarkerPastSeveralKiB",
               CounterLines(6000) + "eth1      Link encap:Ethernet  " + kMarkedAddress + "  \n" + CounterLines(2000),
               expected),

        // The listing cannot be read.
        FileError("NoFile", InputKind::Missing),
        FileError("DirectoryInsteadOfFile", InputKind::Directory),
        // Not a file: refused at once, never waited on or read without end.
        FileError("FifoInsteadOfFile", InputKind::Fifo),
        FileError("DevZeroInsteadOfFile", InputKind::EndlessDevice),
    };
}

}  // namespace vlp::devicetools
