#pragma once
// What changed between two valid packages: the header fields, then the
// records, matched by partition name and order. The filler and the checksum
// differ between any two builds, so they are compared only on request.
// The result holds a few numbers per record; the data is compared in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/PackageReader.h"

namespace vlp {

// A field whose value can change between the packages.
enum class DiffField {
    // the header
    RecordCount,
    PackageVersion,
    PackageOption1,
    PackageOption2,
    Checksum,  // only with filler and checksum compared
    // a record head (DataLength is part of the data change)
    MemoryType,
    Address,
    Length,
    Command,
    Version,
    Limit,
    Compressed,
    Scrambled,
};

// "record_count", "version", "address", ...: the name in vlptool diff's JSON.
std::string_view DiffFieldName(DiffField field);

struct FieldChange {
    DiffField field;
    std::uint32_t before;
    std::uint32_t after;
};

// How the data of a matched record differs. Blocks are the 1024-byte pieces
// of the data; a block that only one side has differs.
struct DataChange {
    std::uint32_t OldLength = 0;
    std::uint32_t NewLength = 0;
    std::uint64_t Blocks = 0;           // blocks in the longer of the two
    std::uint64_t DifferingBlocks = 0;  // of those, the ones that differ
    std::uint64_t FirstDifference = 0;  // the first differing offset in the data
};

enum class RecordChange { Added, Removed, Changed, Moved };

// "added", "removed", "changed", "moved".
std::string_view RecordChangeName(RecordChange change);

// One record that differs. A matched record is Changed when a field or its
// data differs, and Moved when only its place among the matched records did.
struct RecordDiff {
    RecordChange Change = RecordChange::Changed;
    std::string Partition;  // its flash-map name; empty outside the map
    std::optional<std::size_t> OldIndex;  // on the old chain; absent when added
    std::optional<std::size_t> NewIndex;  // on the new chain; absent when removed
    std::optional<PackageRecordFields> Old;
    std::optional<PackageRecordFields> New;
    bool Moved = false;  // its order relative to the other matched records changed
    std::vector<FieldChange> Fields;
    std::optional<DataChange> Data;
};

struct PackageDiff {
    std::vector<FieldChange> Header;
    // The two fillers, only when compared and different.
    std::optional<std::array<std::array<std::uint8_t, 30>, 2>> Filler;
    // The records that differ: the new package's in its order, then the
    // removed ones in the old package's order.
    std::vector<RecordDiff> Records;
    // What the box writes to flash from the new package: the data of its
    // erase-and-program records.
    std::uint64_t ProgrammedBytes = 0;

    bool Same() const { return Header.empty() && !Filler && Records.empty(); }
    std::size_t Count(RecordChange change) const;
};

// A package read by ReadPackage, with the bytes it was read from.
struct PackageView {
    const std::vector<std::uint8_t>& bytes;
    const PackageReport& report;
};

// Compares two packages that ReadPackage found valid; throws
// std::invalid_argument for one without a header. With fillerAndChecksum the
// filler and the stored checksum count as differences too.
PackageDiff DiffPackages(const PackageView& before, const PackageView& after,
                         bool fillerAndChecksum);

}  // namespace vlp
