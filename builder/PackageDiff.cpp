/*
 * Compares two packages that ReadPackage has parsed. DiffPackages compares the header fields and,
 * on request, the checksum and the filler bytes at their fixed offset. Differ then matches records
 * by partition name and order of appearance, and marks as moved the matched records that fall
 * outside a longest run of increasing old positions. Each pair's head fields and data, in
 * kDataAlignment blocks, are compared in place. The result lists the new package's differing
 * records in new order, then the removed records in old order, plus the data size of the new
 * package's Command 1 records.
 */
#include "builder/PackageDiff.h"

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

#include "builder/VLPDate.h"
#include "description/PartitionMap.h"

namespace vlp {

namespace {

std::string PartitionName(const PackageRecordFields& record) {
    // Looks the record up by address and length; a record that matches no partition gets the empty
    // name, so all such records share one matching queue.
    const FlashPartition* partition = FindPartitionByRange(record.Address, record.Length);
    return partition ? std::string(partition->name) : std::string();
}

void CompareField(std::vector<FieldChange>& changes, DiffField field, std::uint32_t before,
                  std::uint32_t after) {
    // Only differences are appended, so Fields keeps the order of the calls below.
    if (before != after) changes.push_back({field, before, after});
}

std::vector<FieldChange> HeaderChanges(const PackageHeaderFields& a, const PackageHeaderFields& b,
                                       bool checksum) {
    std::vector<FieldChange> changes;
    CompareField(changes, DiffField::PackageVersion, a.PackageVersion, b.PackageVersion);
    CompareField(changes, DiffField::RecordCount, a.RecordCount, b.RecordCount);
    CompareField(changes, DiffField::PackageOption1, a.PackageOption1, b.PackageOption1);
    CompareField(changes, DiffField::PackageOption2, a.PackageOption2, b.PackageOption2);
    if (checksum) CompareField(changes, DiffField::Checksum, a.StoredChecksum, b.StoredChecksum);
    return changes;
}

std::vector<FieldChange> HeadChanges(const PackageRecordFields& a, const PackageRecordFields& b) {
    std::vector<FieldChange> changes;
    CompareField(changes, DiffField::Command, a.Command, b.Command);
    CompareField(changes, DiffField::Address, a.Address, b.Address);
    CompareField(changes, DiffField::Length, a.Length, b.Length);
    CompareField(changes, DiffField::MemoryType, a.MemoryType, b.MemoryType);
    CompareField(changes, DiffField::Version, a.Version, b.Version);
    CompareField(changes, DiffField::Limit, a.Limit, b.Limit);
    CompareField(changes, DiffField::Compressed, a.Compressed, b.Compressed);
    CompareField(changes, DiffField::Scrambled, a.Scrambled, b.Scrambled);
    return changes;
}

// Block by block, without copying: a block that only one side has differs.
std::optional<DataChange> CompareData(std::span<const std::uint8_t> a,
                                      std::span<const std::uint8_t> b) {
    DataChange change;
    // Lengths are narrowed to 32 bits to match the format's fields.
    change.OldLength = static_cast<std::uint32_t>(a.size());
    change.NewLength = static_cast<std::uint32_t>(b.size());
    const std::size_t longer = std::max(a.size(), b.size());
    // Blocks counts the longer side: 2048 bytes against 2500 gives 3 blocks, the third present
    // only in the new data.
    change.Blocks = (longer + kDataAlignment - 1) / kDataAlignment;
    bool found = false;
    for (std::size_t start = 0; start < longer; start += kDataAlignment) {
        auto piece = [start](std::span<const std::uint8_t> data) {
            // A block past the end of one side is empty there, so it differs from any non-empty
            // block of the other.
            if (start >= data.size()) return std::span<const std::uint8_t>();
            return data.subspan(start, std::min(kDataAlignment, data.size() - start));
        };
        std::span<const std::uint8_t> x = piece(a), y = piece(b);
        // The four-iterator form also compares lengths, so a shorter last block differs even when
        // it matches as a prefix.
        if (std::equal(x.begin(), x.end(), y.begin(), y.end())) continue;
        ++change.DifferingBlocks;
        if (!found) {
            found = true;
            const std::size_t common = std::min(x.size(), y.size());
            // When the common part is equal, the mismatch lands at its end. In the 2048 against
            // 2500 example, block three has an empty old side, so FirstDifference is 2048.
            auto [where, unused] = std::mismatch(x.begin(), x.begin() + common, y.begin());
            change.FirstDifference = start + static_cast<std::size_t>(where - x.begin());
        }
    }
    if (!found) return std::nullopt;
    return change;
}

// The pairs (in new order) that keep their order relative to each other:
// a longest run of increasing old indices. Every other pair has moved.
std::vector<bool> KeptInOrder(const std::vector<std::size_t>& oldIndices) {
    // A patience-style search: tails[k] is the position ending the smallest-valued increasing run
    // of length k+1, and previous links each position to its predecessor in that run.
    std::vector<std::size_t> tails;  // positions into oldIndices
    std::vector<std::size_t> previous(oldIndices.size(), SIZE_MAX);
    for (std::size_t i = 0; i < oldIndices.size(); ++i) {
        auto at = std::lower_bound(
            tails.begin(), tails.end(), oldIndices[i],
            [&oldIndices](std::size_t tail, std::size_t value) { return oldIndices[tail] < value; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> kept(oldIndices.size(), false);
    // Walks back from the end of the longest run. For old indices 2, 0, 1 the run is positions 1
    // and 2, so only the first pair is marked as moved.
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

class Differ {
  public:
    Differ(const PackageView& before, const PackageView& after) : before_(before), after_(after) {}

    void Records(PackageDiff& diff) {
        const std::vector<PackageRecordFields>& olds = before_.report.Records;
        const std::vector<PackageRecordFields>& news = after_.report.Records;
        // The k-th record of a partition in the new package matches the k-th
        // of the same partition in the old one; records outside the map are
        // matched among themselves, in order.
        std::map<std::string, std::deque<std::size_t>> unmatched;
        // Each name's queue holds old indices in ascending order, so the k-th new record of a name
        // takes the k-th old one.
        for (std::size_t i = 0; i < olds.size(); ++i) unmatched[PartitionName(olds[i])].push_back(i);

        std::vector<std::optional<std::size_t>> matchOf(news.size());
        std::vector<std::size_t> matchedOld;
        for (std::size_t j = 0; j < news.size(); ++j) {
            // operator[] may create an empty queue for a name that only the new package has; it
            // adds nothing to the removed list.
            std::deque<std::size_t>& candidates = unmatched[PartitionName(news[j])];
            if (candidates.empty()) continue;
            matchOf[j] = candidates.front();
            matchedOld.push_back(candidates.front());
            candidates.pop_front();
        }
        std::vector<bool> kept = KeptInOrder(matchedOld);

        // pair counts only matched new records, which keeps it aligned with matchedOld and
        // therefore with kept.
        std::size_t pair = 0;
        for (std::size_t j = 0; j < news.size(); ++j) {
            if (!matchOf[j]) {
                diff.Records.push_back(Unpaired(RecordChange::Added, j, news[j]));
                continue;
            }
            if (std::optional<RecordDiff> d = Paired(*matchOf[j], j, !kept[pair])) {
                diff.Records.push_back(std::move(*d));
            }
            ++pair;
        }
        std::vector<std::size_t> removed;
        // Whatever is left in the queues was never matched; sorting restores the old package's
        // order across names.
        for (auto& [name, indices] : unmatched) removed.insert(removed.end(), indices.begin(), indices.end());
        std::sort(removed.begin(), removed.end());
        for (std::size_t i : removed) diff.Records.push_back(Unpaired(RecordChange::Removed, i, olds[i]));

        for (const PackageRecordFields& r : news) {
            // The sum covers every record of the new package, not only the ones that differ.
            if (r.Command == 1) diff.ProgrammedBytes += r.DataLength;
        }
    }

  private:
    static RecordDiff Unpaired(RecordChange change, std::size_t index,
                               const PackageRecordFields& record) {
        RecordDiff d;
        d.Change = change;
        d.Partition = PartitionName(record);
        if (change == RecordChange::Added) {
            d.NewIndex = index;
            d.New = record;
        } else {
            d.OldIndex = index;
            d.Old = record;
        }
        return d;
    }

    // Changed takes precedence over Moved; a changed record that also moved keeps Moved set. An
    // identical record in place yields nothing.
    std::optional<RecordDiff> Paired(std::size_t i, std::size_t j, bool moved) const {
        const PackageRecordFields& a = before_.report.Records[i];
        const PackageRecordFields& b = after_.report.Records[j];
        RecordDiff d;
        d.Partition = PartitionName(b);
        d.OldIndex = i;
        d.NewIndex = j;
        d.Old = a;
        d.New = b;
        d.Moved = moved;
        d.Fields = HeadChanges(a, b);
        d.Data = CompareData(RecordData(before_.bytes, a), RecordData(after_.bytes, b));
        if (!d.Fields.empty() || d.Data) {
            d.Change = RecordChange::Changed;
        } else if (moved) {
            d.Change = RecordChange::Moved;
        } else {
            return std::nullopt;
        }
        return d;
    }

    // References only: a Differ must not outlive the two views it compares.
    const PackageView& before_;
    const PackageView& after_;
};

std::array<std::uint8_t, kFillerSize> FillerOf(const std::vector<std::uint8_t>& bytes) {
    std::array<std::uint8_t, kFillerSize> filler;
    // Assumes the bytes reach kFillerOffset plus kFillerSize.
    std::copy_n(bytes.begin() + kFillerOffset, kFillerSize, filler.begin());
    return filler;
}

}  // namespace

std::string_view DiffFieldName(DiffField field) {
    switch (field) {
        case DiffField::RecordCount:
            return "record_count";
        case DiffField::PackageVersion:
            // The header version and the record version share one name; the list a change sits in
            // tells them apart.
            return "version";
        case DiffField::PackageOption1:
            return "option1";
        case DiffField::PackageOption2:
            return "option2";
        case DiffField::Checksum:
            return "checksum";
        case DiffField::MemoryType:
            return "memory_type";
        case DiffField::Address:
            return "address";
        case DiffField::Length:
            return "length";
        case DiffField::Command:
            return "command";
        case DiffField::Version:
            return "version";
        case DiffField::Limit:
            return "limit";
        case DiffField::Compressed:
            return "compressed";
        case DiffField::Scrambled:
            return "scrambled";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

std::string_view RecordChangeName(RecordChange change) {
    switch (change) {
        case RecordChange::Added:
            return "added";
        case RecordChange::Removed:
            return "removed";
        case RecordChange::Changed:
            return "changed";
        case RecordChange::Moved:
            return "moved";
    }
    return "unknown";
}

std::size_t PackageDiff::Count(RecordChange change) const {
    // Counts by Change alone, so a changed record that also moved counts as changed, not moved.
    return static_cast<std::size_t>(std::count_if(
        Records.begin(), Records.end(), [change](const RecordDiff& r) { return r.Change == change; }));
}

PackageDiff DiffPackages(const PackageView& before, const PackageView& after,
                         bool fillerAndChecksum) {
    // Checked before anything is compared, so a headerless input yields no partial result.
    if (!before.report.Header || !after.report.Header) {
        throw std::invalid_argument("a package without a header cannot be compared");
    }
    PackageDiff diff;
    diff.Header = HeaderChanges(*before.report.Header, *after.report.Header, fillerAndChecksum);
    if (fillerAndChecksum) {
        auto a = FillerOf(before.bytes), b = FillerOf(after.bytes);
        // Both fillers are kept, old first, only when they differ.
        if (a != b) diff.Filler = {{a, b}};
    }
    Differ(before, after).Records(diff);
    return diff;
}

}  // namespace vlp
