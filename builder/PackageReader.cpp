/*
 * Checks a package buffer rule by rule and gathers the result in a PackageReport. The unnamed
 * Reader makes one pass: magic, header, checksum and first record, then the NextRecord chain. It
 * hands each record to a visitor or stores it, and checks it. When the chain ended properly, it
 * also checks the chain length and the file end. Violate is the single sink for every broken rule
 * and caps how many of each are stored; CountUnlisted appends the overflow counts last.
 */
#include "builder/PackageReader.h"

#include <algorithm>
#include <cstdio>

#include "builder/DblHexConversion.h"
#include "builder/VLPDate.h"

namespace vlp {

namespace {

constexpr std::array<std::uint8_t, 3> kMagic{'V', 'L', 'P'};

// There is no bounds check here. Every caller first makes sure the four bytes from at lie in the
// file, through the header size check, the head-fits check in FollowChain, or a record already
// read.
std::uint32_t Field32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(
        DblFromBytes(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]));
}

// Eight bytes hold the longest result, "0xFFFF", plus its terminating zero.
std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

// Holds the state of one read; report_ is moved out by Read, so each instance serves a single
// call.
class Reader {
  public:
    Reader(const std::vector<std::uint8_t>& bytes, const RecordVisitor* visit)
        : bytes_(bytes), visit_(visit) {
        report_.FileSize = bytes.size();
    }

    PackageReport Read() {
        CheckMagic();
        // The magic is checked first, so a 2-byte file reports both a Magic and a HeaderComplete
        // violation; Header stays absent and no chain is followed.
        if (bytes_.size() < kHeaderSize) {
            Violate(PackageCheck::HeaderComplete, "the file is " + Number(bytes_.size()) +
                                                      " bytes long, shorter than the " +
                                                      Number(kHeaderSize) + "-byte header");
            return std::move(report_);
        }
        // Header must be in report_ before FollowChain runs, because IndexOfRecordAt reads
        // FirstRecord from report_.Header.
        const PackageHeaderFields& header = report_.Header.emplace(ReadHeader());
        CheckChecksum(header);
        CheckFirstRecord(header);
        // Chain length and file end are judged only when the chain ended on a NextRecord of 0; an
        // abandoned chain gives no length to compare.
        if (std::optional<std::size_t> chainLength = FollowChain(header.FirstRecord)) {
            CheckChainLength(*chainLength, header.RecordCount);
            CheckFileEnd();
        }
        CountUnlisted();
        return std::move(report_);
    }

  private:
    void Violate(PackageCheck check, std::string message,
                 std::optional<std::size_t> record = std::nullopt) {
        auto rule = static_cast<std::size_t>(check);
        // Each rule has its own cap. With 25 DataAlignment violations, the first 10 are stored and
        // unlisted_ counts the other 15, which CountUnlisted turns into one summary entry.
        if (listed_[rule] == kViolationsListedPerRule) {
            ++unlisted_[rule];
            return;
        }
        ++listed_[rule];
        report_.Violations.push_back({check, record, std::move(message)});
    }

    // Summary entries carry no record index and come out in enum order, after every listed
    // violation.
    void CountUnlisted() {
        for (std::size_t rule = 0; rule < unlisted_.size(); ++rule) {
            if (unlisted_[rule] == 0) continue;
            auto check = static_cast<PackageCheck>(rule);
            report_.Violations.push_back(
                {check, std::nullopt,
                 "and " + Number(unlisted_[rule]) + " more records break the same rule (" +
                     std::string(CheckName(check)) + "); only the first " +
                     Number(kViolationsListedPerRule) + " are listed"});
        }
    }

    void CheckMagic() {
        // Clamping to the file size keeps a file of 0 to 2 bytes from being read past its end: the
        // length test fails first, so std::equal is not reached.
        std::size_t present = std::min(bytes_.size(), kMagic.size());
        if (present == kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes_.begin())) {
            return;
        }
        Violate(PackageCheck::Magic, "offsets 0 to 2 do not hold the magic \"VLP\"");
    }

    // Called only once the file holds the whole header, so every fixed offset below lies in the
    // file.
    PackageHeaderFields ReadHeader() const {
        PackageHeaderFields header;
        std::copy_n(bytes_.begin() + header::Magic, 3, header.Magic.begin());
        header.StoredChecksum = static_cast<std::uint16_t>(
            DblFromBytes(0, 0, bytes_[header::Checksum], bytes_[header::Checksum + 1]));
        // Computed from the start offset header::RecordCount and the file size, and kept beside
        // the stored value so the report shows both.
        header.ComputedChecksum = static_cast<std::uint16_t>(ComputeChecksum(
            bytes_, static_cast<double>(header::RecordCount), static_cast<double>(bytes_.size())));
        header.RecordCount = Field32(bytes_, header::RecordCount);
        header.PackageVersion = Field32(bytes_, header::PackageVersion);
        header.PackageOption1 = bytes_[header::PackageOption1];
        header.PackageOption2 = bytes_[header::PackageOption2];
        header.FirstRecord = Field32(bytes_, header::FirstRecord);
        return header;
    }

    void CheckChecksum(const PackageHeaderFields& header) {
        if (header.StoredChecksum == header.ComputedChecksum) return;
        Violate(PackageCheck::Checksum, "the stored checksum is " + Hex16(header.StoredChecksum) +
                                            ", the bytes from offset 5 to the end give " +
                                            Hex16(header.ComputedChecksum));
    }

    void CheckFirstRecord(const PackageHeaderFields& header) {
        // A package with RecordCount 3 must have FirstRecord 49 (kHeaderSize, right after the
        // header); one with RecordCount 0 must have FirstRecord 0.
        std::uint32_t expected = header.RecordCount == 0 ? 0 : kHeaderSize;
        if (header.FirstRecord == expected) return;
        Violate(PackageCheck::FirstRecord, "FirstRecord is " + Number(header.FirstRecord) +
                                               "; with RecordCount " + Number(header.RecordCount) +
                                               " it must be " + Number(expected));
    }

    // Follows the chain from the first record. Returns its length when it
    // ends with a NextRecord of 0, nothing when it had to be abandoned.
    std::optional<std::size_t> FollowChain(std::uint32_t first) {
        // A FirstRecord inside the header is already reported; there is no
        // record to read there.
        if (first == 0) return 0;
        if (first < kHeaderSize) return std::nullopt;
        // Kept in 64 bits so that a NextRecord such as 0xFFFFFFF0 plus the head size cannot wrap
        // and pass the bounds test.
        std::uint64_t offset = first;
        for (;;) {
            // This is the index the record would get; it is counted only once its head is known to
            // fit.
            std::size_t index = report_.RecordsOnChain;
            if (offset + kRecordHeadSize > bytes_.size()) {
                Violate(PackageCheck::ChainInsideFile,
                        "record " + Number(index) + " would start at offset " + Number(offset) +
                            ", but its 32-byte head does not fit in the file (" +
                            Number(bytes_.size()) + " bytes)",
                        index);
                return std::nullopt;
            }
            const PackageRecordFields record = ReadRecord(static_cast<std::size_t>(offset));
            // Counted before the visitor runs, so the visitor gets the zero-based index taken
            // before the increment.
            ++report_.RecordsOnChain;
            last_ = record;
            // With a visitor, Records stays empty; last_ still keeps the final record for
            // CheckFileEnd.
            if (visit_ != nullptr) {
                (*visit_)(record, index);
            } else {
                report_.Records.push_back(record);
            }
            // Checked after the record is handed on, so visitors also see records that break
            // rules.
            CheckRecord(record, index);
            if (record.NextRecord == 0) return report_.RecordsOnChain;
            // Each accepted step moves at least one head size forwards. The loop therefore runs at
            // most file size divided by kRecordHeadSize times, for example 32768 for a 1 MiB file
            // with a 32-byte head.
            if (!FollowsForwards(record, index)) return std::nullopt;
            // Placement is checked only between records; the end of the last record is judged by
            // CheckFileEnd.
            CheckPlacement(record, index);
            offset = record.NextRecord;
        }
    }

    // Relies on FollowChain having checked that kRecordHeadSize bytes from at lie in the file.
    PackageRecordFields ReadRecord(std::size_t at) const {
        PackageRecordFields record;
        record.Offset = at;
        record.NextRecord = Field32(bytes_, at + record::NextRecord);
        record.MemoryType = bytes_[at + record::MemoryType];
        record.Address = Field32(bytes_, at + record::Address);
        record.Length = Field32(bytes_, at + record::Length);
        record.Command = bytes_[at + record::Command];
        record.Version = Field32(bytes_, at + record::Version);
        record.Limit = Field32(bytes_, at + record::Limit);
        record.Compressed = bytes_[at + record::Compressed];
        record.Scrambled = bytes_[at + record::Scrambled];
        record.DataOffset = Field32(bytes_, at + record::DataOffset);
        record.DataLength = Field32(bytes_, at + record::DataLength);
        return record;
    }

    static std::string RecordName(const PackageRecordFields& record, std::size_t index) {
        return "record " + Number(index) + " at offset " + Number(record.Offset);
    }

    // Built from Offset rather than DataOffset, so it gives where the data should end. For
    // example, a record at 49 with DataLength 2048 ends at 49 + 32 + 2048 = 2129. The 64-bit sum
    // cannot wrap.
    static std::uint64_t DataEnd(const PackageRecordFields& record) {
        return std::uint64_t{record.Offset} + kRecordHeadSize + record.DataLength;
    }

    void CheckRecord(const PackageRecordFields& record, std::size_t index) {
        const std::string name = RecordName(record, index);
        // Each rule below is checked on its own, so one record may add several violations.
        if (record.MemoryType != 1 && record.MemoryType != 2) {
            Violate(PackageCheck::MemoryType,
                    name + ": MemoryType is " + Number(record.MemoryType) +
                        ", neither 1 (NOR) nor 2 (NAND)",
                    index);
        }
        if (record.Command > 1) {
            Violate(PackageCheck::Command,
                    name + ": Command is " + Number(record.Command) +
                        ", neither 0 (erase) nor 1 (erase and program)",
                    index);
        }
        std::uint64_t expectedDataOffset = std::uint64_t{record.Offset} + kRecordHeadSize;
        if (record.DataOffset != expectedDataOffset) {
            Violate(PackageCheck::DataOffset,
                    name + ": DataOffset is " + Number(record.DataOffset) + ", it must be " +
                        Number(expectedDataOffset),
                    index);
        }
        if (record.DataLength % kDataAlignment != 0) {
            Violate(
                PackageCheck::DataAlignment,
                name + ": DataLength " + Number(record.DataLength) + " is not a multiple of 1024",
                index);
        }
        if (record.DataLength > record.Length) {
            Violate(PackageCheck::DataFitsPartition,
                    name + ": DataLength " + Number(record.DataLength) +
                        " is greater than the partition's Length " + Number(record.Length),
                    index);
        }
        // Measured with DataEnd, so a record whose DataOffset is also wrong is still judged by
        // where its data belongs.
        if (DataEnd(record) > bytes_.size()) {
            Violate(PackageCheck::DataInsideFile,
                    name + ": its " + Number(record.DataLength) + " data bytes end at offset " +
                        Number(DataEnd(record)) + ", past the end of the file (" +
                        Number(bytes_.size()) + " bytes)",
                    index);
        }
    }

    // A NextRecord must point past the record's own head: anything else
    // would visit bytes again, and may loop for ever.
    bool FollowsForwards(const PackageRecordFields& record, std::size_t index) {
        std::uint64_t next = record.NextRecord;
        // A NextRecord equal to the end of the head is allowed; a record with DataLength 0
        // followed directly by the next one needs this.
        if (next >= record.Offset + kRecordHeadSize) return true;
        // The count includes the current record, so a NextRecord pointing at the record's own
        // Offset is named as that record.
        std::optional<std::size_t> earlier = IndexOfRecordAt(next, index + 1);
        std::string target = earlier ? "record " + Number(*earlier)
                                     : "offset " + Number(next) + ", before the end of its own head";
        Violate(PackageCheck::ChainLoop,
                RecordName(record, index) + ": NextRecord points back to " + target +
                    "; the chain loops",
                index);
        return false;
    }

    // The index of the record among the first count on the chain that starts
    // at offset. The chain up to there only went forwards, so walking it
    // again ends; no record is kept for this.
    std::optional<std::size_t> IndexOfRecordAt(std::uint64_t offset, std::size_t count) const {
        std::uint64_t at = report_.Header->FirstRecord;
        for (std::size_t index = 0; index < count; ++index) {
            if (at == offset) return index;
            // Every record walked here was already read by FollowChain, so its NextRecord field
            // lies in the file.
            at = Field32(bytes_, static_cast<std::size_t>(at) + record::NextRecord);
        }
        return std::nullopt;
    }

    // A next record outside the file is reported when the chain gets there.
    void CheckPlacement(const PackageRecordFields& record, std::size_t index) {
        // For example, a record at 49 with DataLength 1024 needs NextRecord 1105.
        if (record.NextRecord == DataEnd(record)) return;
        if (std::uint64_t{record.NextRecord} + kRecordHeadSize > bytes_.size()) return;
        Violate(PackageCheck::RecordPlacement,
                RecordName(record, index) + ": NextRecord is " + Number(record.NextRecord) +
                    ", but its data ends at offset " + Number(DataEnd(record)),
                index);
    }

    // Compares the chain as walked with the stored RecordCount; the count is never used to size
    // anything.
    void CheckChainLength(std::size_t chainLength, std::uint32_t recordCount) {
        if (chainLength == recordCount) return;
        Violate(PackageCheck::ChainLength, "the chain holds " + Number(chainLength) +
                                               " records, but RecordCount is " +
                                               Number(recordCount));
    }

    // The chain ended properly: the file must end where the last record's
    // data does (or right after the header when there are no records). A
    // file that ends too early was reported with the record's data.
    void CheckFileEnd() {
        // RecordsOnChain is 0 only when FirstRecord was 0; last_ is then unset and must not be
        // used.
        if (report_.RecordsOnChain == 0) {
            if (bytes_.size() == kHeaderSize) return;
            Violate(PackageCheck::FileEnd,
                    "a package without records is 49 bytes long; this file has " +
                        Number(bytes_.size()));
            return;
        }
        // last_ is the record whose NextRecord was 0, because CheckFileEnd runs only after the
        // chain ended normally.
        std::uint64_t end = DataEnd(last_);
        if (end >= bytes_.size()) return;
        Violate(PackageCheck::FileEnd, "the last record's data ends at offset " + Number(end) +
                                           ", but the file goes on to " + Number(bytes_.size()) +
                                           " bytes");
    }

    // This references the caller's buffer, so the Reader must not outlive it; each ReadPackage
    // call ensures that by using a temporary.
    const std::vector<std::uint8_t>& bytes_;
    const RecordVisitor* visit_;
    PackageReport report_;
    PackageRecordFields last_;  // the last record read
    // Indexed by PackageCheck value and sized by FileEnd, so FileEnd must stay the last enumerator
    // or new rules would index past the end.
    std::array<std::size_t, static_cast<std::size_t>(PackageCheck::FileEnd) + 1> listed_{};
    std::array<std::size_t, static_cast<std::size_t>(PackageCheck::FileEnd) + 1> unlisted_{};
};

}  // namespace

std::string_view CheckName(PackageCheck check) {
    switch (check) {
        case PackageCheck::HeaderComplete:
            return "header";
        case PackageCheck::Magic:
            return "magic";
        case PackageCheck::Checksum:
            return "checksum";
        case PackageCheck::FirstRecord:
            return "first-record";
        case PackageCheck::ChainInsideFile:
            return "chain-outside";
        case PackageCheck::ChainLoop:
            return "chain-loop";
        case PackageCheck::ChainLength:
            return "record-count";
        case PackageCheck::MemoryType:
            return "memory-type";
        case PackageCheck::Command:
            return "command";
        case PackageCheck::DataOffset:
            return "data-offset";
        case PackageCheck::DataAlignment:
            return "data-alignment";
        case PackageCheck::DataFitsPartition:
            return "data-length";
        case PackageCheck::DataInsideFile:
            return "data-outside";
        case PackageCheck::RecordPlacement:
            return "placement";
        case PackageCheck::FileEnd:
            return "file-end";
    }
    return "unknown";
}

// A temporary Reader is made per call, and Read moves the report out of it.
PackageReport ReadPackage(const std::vector<std::uint8_t>& bytes) {
    return Reader(bytes, nullptr).Read();
}

PackageReport ReadPackage(const std::vector<std::uint8_t>& bytes, const RecordVisitor& visit) {
    return Reader(bytes, &visit).Read();
}

// Clamps using DataOffset and DataLength as stored, unlike the checks above, which use the
// record's Offset. For example, a 100-byte file with DataOffset 81 and DataLength 1024 gives the
// last 19 bytes. The span points into bytes and stays usable only while that vector is alive and
// not resized.
std::span<const std::uint8_t> RecordData(const std::vector<std::uint8_t>& bytes,
                                         const PackageRecordFields& record) {
    std::uint64_t start = record.DataOffset;
    if (start >= bytes.size()) return {};
    // start is below the size here, so the subtraction cannot underflow.
    std::uint64_t length = std::min<std::uint64_t>(record.DataLength, bytes.size() - start);
    return {bytes.data() + start, static_cast<std::size_t>(length)};
}

}  // namespace vlp
