#pragma once
// Reads a package file without trusting it. Every field is bounds-checked
// before it is read, the record chain is only followed forwards (so it can
// neither loop nor visit more records than the file can hold), nothing is
// sized from a count stored in the file, and every broken rule of the
// format is reported as a violation instead of being thrown or printed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlp {

// The rules a reader of a package relies on, one per kind of violation.
enum class PackageCheck {
    HeaderComplete,     // the file holds at least the 49-byte header
    Magic,              // offsets 0 to 2 hold "VLP"
    Checksum,           // the stored checksum equals the computed one
    FirstRecord,        // 49 with at least one record, 0 without
    ChainInsideFile,    // every record head on the chain lies inside the file
    ChainLoop,          // every NextRecord points forwards, past its own head
    ChainLength,        // the chain holds exactly RecordCount records
    MemoryType,         // 1 (NOR) or 2 (NAND)
    Command,            // 0 (erase) or 1 (erase and program)
    DataOffset,         // the record's offset plus 32
    DataAlignment,      // DataLength a multiple of 1024
    DataFitsPartition,  // DataLength not above Length
    DataInsideFile,     // the data ends inside the file
    RecordPlacement,    // the next record starts right after this record's data
    FileEnd,            // the last record's data (or the bare header) ends the file
};

// A short stable name for the check ("checksum", "chain-loop", ...), used in
// vlptool's JSON output.
std::string_view CheckName(PackageCheck check);

struct PackageViolation {
    PackageCheck check;
    std::optional<std::size_t> record;  // index on the chain, when it concerns one record
    std::string message;                // names the offsets and values involved
};

struct PackageHeaderFields {
    std::array<std::uint8_t, 3> Magic{};
    std::uint16_t StoredChecksum = 0;
    std::uint16_t ComputedChecksum = 0;
    std::uint32_t RecordCount = 0;
    std::uint32_t PackageVersion = 0;
    std::uint8_t PackageOption1 = 0;
    std::uint8_t PackageOption2 = 0;
    std::uint32_t FirstRecord = 0;
};

struct PackageRecordFields {
    std::size_t Offset = 0;  // where the record head starts in the file
    std::uint32_t NextRecord = 0;
    std::uint8_t MemoryType = 0;
    std::uint32_t Address = 0;
    std::uint32_t Length = 0;
    std::uint8_t Command = 0;
    std::uint32_t Version = 0;
    std::uint32_t Limit = 0;
    std::uint8_t Compressed = 0;
    std::uint8_t Scrambled = 0;
    std::uint32_t DataOffset = 0;
    std::uint32_t DataLength = 0;
};

// How many violations of one rule are listed one by one; the further ones
// of that rule are counted in one last violation, so that a crafted package
// with a broken rule in every record costs no memory per record.
inline constexpr std::size_t kViolationsListedPerRule = 10;

struct PackageReport {
    std::size_t FileSize = 0;
    // Absent when the file is shorter than the header.
    std::optional<PackageHeaderFields> Header;
    // The records on the chain, in chain order, as far as it could be
    // followed; empty when they were handed to a visitor instead.
    std::vector<PackageRecordFields> Records;
    // How many records the chain holds, as far as it could be followed.
    std::size_t RecordsOnChain = 0;
    // At most kViolationsListedPerRule for each rule, then one that counts
    // the rest of that rule ("... and 999990 more records").
    std::vector<PackageViolation> Violations;

    bool Valid() const { return Violations.empty(); }
};

// Reads the header and follows the chain of the package bytes, checking
// every rule above. Never reads outside the bytes; the memory it uses grows
// with the file's size only.
PackageReport ReadPackage(const std::vector<std::uint8_t>& bytes);

// The same, handing each record on the chain to visit (with its index) as it
// is read instead of keeping it: the memory used does not grow with the
// number of records.
using RecordVisitor = std::function<void(const PackageRecordFields& record, std::size_t index)>;
PackageReport ReadPackage(const std::vector<std::uint8_t>& bytes, const RecordVisitor& visit);

// The bytes of a record's data as far as they lie inside the file: empty when
// the record's DataOffset points outside it.
std::span<const std::uint8_t> RecordData(const std::vector<std::uint8_t>& bytes,
                                         const PackageRecordFields& record);

}  // namespace vlp
