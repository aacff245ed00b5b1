#pragma once
// Package assembly: a fresh header, one chained record per entry, the XOR
// checksum, and the write to disk.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/ByteArray.h"
#include "builder/NativeFiles.h"

namespace vlp {

inline constexpr std::size_t kHeaderSize = 49;
inline constexpr std::size_t kRecordHeadSize = 32;
inline constexpr std::size_t kDataAlignment = 1024;
inline constexpr std::size_t kFirstRecordField = 15;
inline constexpr std::size_t kFillerOffset = 19;
inline constexpr std::size_t kFillerSize = 30;

// Header offsets and record head offsets (relative to the record).
namespace header {
inline constexpr std::size_t Magic = 0, Checksum = 3, RecordCount = 5, PackageVersion = 9,
                             PackageOption1 = 13, PackageOption2 = 14, FirstRecord = 15,
                             Filler = 19;
}
namespace record {
inline constexpr std::size_t NextRecord = 0, MemoryType = 4, Address = 5, Length = 9,
                             Command = 13, Version = 14, Limit = 18, Compressed = 22,
                             Scrambled = 23, DataOffset = 24, DataLength = 28;
}

// Why a package file could not be written; the message names the file and
// the reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The package was not written because its destination exists (or appeared
// while it was built) and replacing it was not asked for.
class DestinationExistsError : public WriteError {
public:
    using WriteError::WriteError;
};

// "The package "NAME" was not written: REASON."
std::string NotWrittenMessage(const std::string& fileName, const std::string& reason);

void InitPackageHeader(double version, std::uint8_t option1, std::uint8_t option2);
double FindLastLink();
std::int16_t AppendRecord(double Version, std::uint8_t MemoryType, double Address, double Length,
                          std::uint8_t Command, double Limit, std::uint8_t Compressed,
                          std::uint8_t Scrambled, ByteArray& Data,
                          double& DataLength);
double ComputeChecksum(const std::vector<std::uint8_t>& bytes, double start, double end);
// Throws WriteError; an existing file is left as it was on any failure.
// Without replacing, an existing destination is never touched and
// DestinationExistsError is thrown; see native::ExistingFile.
void WritePackageFile(const std::string& fileName,
                      native::ExistingFile existing = native::ExistingFile::Replace);

// The filler is drawn from a generator reseeded at every header: from a
// sub-second clock by default, or from a fixed seed for reproducible builds.
void SetFillerSeed(std::optional<std::uint64_t> seed);

}  // namespace vlp
