// The comparison of two packages, on pairs of valid packages that the input
// describes: the new one mostly made of the old one's records, kept, changed
// in one byte, or mixed with others, in another order. Every figure diff
// reports is checked against a model worked out here: by partition counts
// for the matching, by a longest increasing run for the moves, by comparing
// bytes for the data.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ReferencePackage.h"
#include "builder/PackageDiff.h"
#include "builder/PackageReader.h"

namespace {

using fuzz::Bytes;
using fuzz::ReferenceRecord;

// Reads the input a byte at a time; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Three of the box's partitions and one range outside the flash map (in two
// lengths, so that a record outside the map can change its length).
struct Range {
    std::uint32_t address, length;
    const char* name;  // "" outside the map
};
constexpr Range kRanges[] = {{0x3D00000, 0x200000, "KERNEL"},
                             {0x1000000, 0x28E0000, "VAR"},
                             {0x3BE0000, 0x20000, "LOGO"},
                             {0x0123000, 0x10000, ""},
                             {0x0123000, 0x20000, ""}};

ReferenceRecord FreshRecord(Input& in) {
    const Range& range = kRanges[in.Next() % std::size(kRanges)];
    ReferenceRecord r;
    r.address = range.address;
    r.length = range.length;
    r.command = in.Next() % 2;
    if (r.command == 1) {
        r.data.resize(1024 * (1 + in.Next() % 3));
        const std::uint8_t seed = in.Next();
        for (std::size_t i = 0; i < r.data.size(); ++i) {
            r.data[i] = static_cast<std::uint8_t>(seed + i * 7);
        }
    }
    return r;
}

std::string NameOf(const ReferenceRecord& r) {
    for (const Range& range : kRanges) {
        if (range.address == r.address && range.length == r.length) return range.name;
    }
    return "?";
}

// The longest run of increasing values, by the plain quadratic method.
std::size_t LongestIncreasingRun(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> best(values.size(), 1);
    std::size_t longest = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (values[j] < values[i]) best[i] = std::max(best[i], best[j] + 1);
        }
        longest = std::max(longest, best[i]);
    }
    return longest;
}

// The file without the checksum (3, 4) and the filler (19 to 48).
Bytes Content(const Bytes& file) {
    Bytes content(file.begin(), file.begin() + 3);
    content.insert(content.end(), file.begin() + 5, file.begin() + 19);
    content.insert(content.end(), file.begin() + 49, file.end());
    return content;
}

void CheckDataChange(const vlp::DataChange& change, const Bytes& a, const Bytes& b) {
    FUZZ_CHECK(change.OldLength == a.size() && change.NewLength == b.size(), "data lengths");
    const std::size_t blocks = (std::max(a.size(), b.size()) + 1023) / 1024;
    std::size_t differing = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t from = block * 1024;
        if (from >= a.size() || from >= b.size() ||
            !std::equal(a.begin() + from, a.begin() + std::min(from + 1024, a.size()),
                        b.begin() + from, b.begin() + std::min(from + 1024, b.size()))) {
            ++differing;
        }
    }
    FUZZ_CHECK(change.Blocks == blocks, "blocks %llu, model %zu",
               static_cast<unsigned long long>(change.Blocks), blocks);
    FUZZ_CHECK(change.DifferingBlocks == differing, "differing blocks %llu, model %zu",
               static_cast<unsigned long long>(change.DifferingBlocks), differing);
    FUZZ_CHECK(change.FirstDifference == fuzz::FirstDifference(a, b), "first difference %llu",
               static_cast<unsigned long long>(change.FirstDifference));
}

void CheckDiff(const std::vector<ReferenceRecord>& olds, const std::vector<ReferenceRecord>& news,
               const Bytes& oldFile, const Bytes& newFile) {
    const vlp::PackageReport oldReport = vlp::ReadPackage(oldFile);
    const vlp::PackageReport newReport = vlp::ReadPackage(newFile);
    FUZZ_CHECK(oldReport.Valid() && newReport.Valid(), "a reference package is invalid");
    const vlp::PackageView before{oldFile, oldReport}, after{newFile, newReport};
    const vlp::PackageDiff diff = vlp::DiffPackages(before, after, false);

    FUZZ_CHECK(diff.Same() == (Content(oldFile) == Content(newFile)),
               "same %d, but the content bytes say otherwise", diff.Same());
    const vlp::PackageDiff all = vlp::DiffPackages(before, after, true);
    FUZZ_CHECK(all.Same() == (oldFile == newFile), "--all: same %d", all.Same());
    FUZZ_CHECK(vlp::DiffPackages(before, before, true).Same(), "a package differs from itself");

    // Matching: per partition, min(old, new) pairs; the rest added or removed.
    std::map<std::string, std::pair<std::size_t, std::size_t>> counts;
    for (const ReferenceRecord& r : olds) ++counts[NameOf(r)].first;
    for (const ReferenceRecord& r : news) ++counts[NameOf(r)].second;
    std::size_t added = 0, removed = 0;
    for (const auto& [name, count] : counts) {
        added += count.second - std::min(count.first, count.second);
        removed += count.first - std::min(count.first, count.second);
    }
    FUZZ_CHECK(diff.Count(vlp::RecordChange::Added) == added, "added %zu, model %zu",
               diff.Count(vlp::RecordChange::Added), added);
    FUZZ_CHECK(diff.Count(vlp::RecordChange::Removed) == removed, "removed %zu, model %zu",
               diff.Count(vlp::RecordChange::Removed), removed);

    // The k-th record of a name in new pairs with the k-th of it in old.
    std::map<std::string, std::vector<std::size_t>> oldByName;
    for (std::size_t i = 0; i < olds.size(); ++i) oldByName[NameOf(olds[i])].push_back(i);
    std::map<std::string, std::size_t> seen;
    std::vector<std::size_t> pairedOld;
    std::map<std::size_t, std::size_t> partnerOfNew;
    for (std::size_t j = 0; j < news.size(); ++j) {
        const std::vector<std::size_t>& candidates = oldByName[NameOf(news[j])];
        std::size_t& k = seen[NameOf(news[j])];
        if (k < candidates.size()) {
            partnerOfNew[j] = candidates[k];
            pairedOld.push_back(candidates[k++]);
        }
    }
    std::size_t moved = 0;
    for (const vlp::RecordDiff& d : diff.Records) moved += d.Moved ? 1 : 0;
    FUZZ_CHECK(moved == pairedOld.size() - LongestIncreasingRun(pairedOld), "moved %zu of %zu",
               moved, pairedOld.size());

    std::uint64_t programmed = 0;
    for (const ReferenceRecord& r : news) programmed += r.command == 1 ? r.data.size() : 0;
    FUZZ_CHECK(diff.ProgrammedBytes == programmed, "programmed bytes");

    // Every pair whose fields or data differ is listed as changed, with the
    // model's figures; no other pair is listed but a moved one.
    std::size_t changed = 0;
    for (const auto& [j, i] : partnerOfNew) {
        const ReferenceRecord &a = olds[i], &b = news[j];
        const bool differs = a.command != b.command || a.length != b.length || a.data != b.data;
        changed += differs ? 1 : 0;
        auto listed = std::find_if(diff.Records.begin(), diff.Records.end(),
                                   [j = j](const vlp::RecordDiff& d) { return d.NewIndex == j; });
        if (!differs) {
            FUZZ_CHECK(listed == diff.Records.end() || listed->Change == vlp::RecordChange::Moved,
                       "an unchanged pair is listed as %d", static_cast<int>(listed->Change));
            continue;
        }
        FUZZ_CHECK(listed != diff.Records.end() && listed->Change == vlp::RecordChange::Changed &&
                       listed->OldIndex == i,
                   "pair %zu -> %zu not listed as changed", i, j);
        FUZZ_CHECK(listed->Data.has_value() == (a.data != b.data), "data change presence");
        if (listed->Data) CheckDataChange(*listed->Data, a.data, b.data);
    }
    FUZZ_CHECK(diff.Count(vlp::RecordChange::Changed) == changed, "changed %zu, model %zu",
               diff.Count(vlp::RecordChange::Changed), changed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    std::vector<ReferenceRecord> olds(in.Next() % 7);
    for (ReferenceRecord& r : olds) r = FreshRecord(in);
    // Mostly the old records again: kept, one data byte changed, or new.
    std::vector<ReferenceRecord> news(in.Next() % 7);
    for (ReferenceRecord& r : news) {
        const std::uint8_t how = in.Next();
        if (olds.empty() || how % 4 == 3) {
            r = FreshRecord(in);
            continue;
        }
        r = olds[in.Next() % olds.size()];
        if (how % 4 == 2 && !r.data.empty()) r.data[in.Next() * 13 % r.data.size()] ^= 0x80;
    }
    fuzz::ReferenceHeader oldHeader, newHeader;
    oldHeader.version = in.Next();
    newHeader.version = in.Next() % 2 == 0 ? oldHeader.version : in.Next();
    for (std::size_t i = 0; i < oldHeader.filler.size(); ++i) {
        oldHeader.filler[i] = in.Next();
        newHeader.filler[i] = in.Next() % 4 == 0 ? in.Next() : oldHeader.filler[i];
    }
    CheckDiff(olds, news, fuzz::ReferencePackage(oldHeader, olds),
              fuzz::ReferencePackage(newHeader, news));
    return 0;
}
