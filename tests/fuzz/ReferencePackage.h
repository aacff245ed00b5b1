#pragma once
// The package bytes for given fields, written here from the file layout
// alone (offsets, big-endian fields, chain, checksum), so that the fuzz
// targets judge the product's writer and reader by something that shares
// none of their code.

#include <array>
#include <cstdint>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

struct ReferenceRecord {
    std::uint8_t memoryType = 2;
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint8_t command = 0;
    std::uint32_t version = 0;
    std::uint32_t limit = 0;
    std::uint8_t compressed = 0;
    std::uint8_t scrambled = 0;
    Bytes data;  // as stored: already filled up to a multiple of 1024
};

struct ReferenceHeader {
    std::uint32_t version = 0;
    std::uint8_t option1 = 0;
    std::uint8_t option2 = 0;
    std::array<std::uint8_t, 30> filler{};
};

// The image as a record stores it: followed by 0xFF up to a multiple of 1024.
inline Bytes FilledImage(Bytes image) {
    while (image.size() % 1024 != 0) image.push_back(0xFF);
    return image;
}

inline void AppendBig32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Header: "VLP", checksum (2), RecordCount, PackageVersion, option 1,
// option 2, FirstRecord, 30 filler bytes: 49 bytes. Each record: NextRecord,
// MemoryType, Address, Length, Command, Version, Limit, Compressed,
// Scrambled, DataOffset, DataLength: 32 bytes, then its data.
inline Bytes ReferencePackage(const ReferenceHeader& header,
                              const std::vector<ReferenceRecord>& records) {
    Bytes file{'V', 'L', 'P', 0, 0};
    AppendBig32(file, static_cast<std::uint32_t>(records.size()));
    AppendBig32(file, header.version);
    file.push_back(header.option1);
    file.push_back(header.option2);
    AppendBig32(file, records.empty() ? 0 : 49);
    file.insert(file.end(), header.filler.begin(), header.filler.end());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ReferenceRecord& r = records[i];
        const auto at = static_cast<std::uint32_t>(file.size());
        const auto dataLength = static_cast<std::uint32_t>(r.data.size());
        AppendBig32(file, i + 1 == records.size() ? 0 : at + 32 + dataLength);
        file.push_back(r.memoryType);
        AppendBig32(file, r.address);
        AppendBig32(file, r.length);
        file.push_back(r.command);
        AppendBig32(file, r.version);
        AppendBig32(file, r.limit);
        file.push_back(r.compressed);
        file.push_back(r.scrambled);
        AppendBig32(file, at + 32);
        AppendBig32(file, dataLength);
        file.insert(file.end(), r.data.begin(), r.data.end());
    }
    // High byte: XOR of the bytes at odd offsets from 5; low byte: even ones.
    std::uint8_t high = 0, low = 0;
    for (std::size_t i = 5; i < file.size(); ++i) (i % 2 == 1 ? high : low) ^= file[i];
    file[3] = high;
    file[4] = low;
    return file;
}

// The first offset at which two files differ, or the shorter one's size.
inline std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

}  // namespace fuzz
