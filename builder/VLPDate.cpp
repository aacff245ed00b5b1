#include "builder/VLPDate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <span>

#include "builder/BuildState.h"
#include "builder/DblHexConversion.h"
#include "builder/NativeFiles.h"
#include "builder/Quoted.h"

namespace vlp {

namespace {

std::optional<std::uint64_t> fixedFillerSeed;

std::size_t ToIndex(double value) { return static_cast<std::size_t>(value); }

void PutField32(std::vector<std::uint8_t>& image, std::size_t offset, double value) {
    std::array<std::uint8_t, 4> bytes = SplitBigEndian32(value);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

double GetField32(const std::vector<std::uint8_t>& image, std::size_t offset) {
    return DblFromBytes(image.at(offset), image.at(offset + 1), image.at(offset + 2),
                        image.at(offset + 3));
}

// Seconds since the epoch would repeat within a second; nanoseconds do not.
std::uint64_t ClockSeed() {
    return static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
}

// A uniform draw from [0, 1) times 255, rounded half to even: 0 and 255 come
// up half as often as the other values.
std::uint8_t DrawFillerByte(std::mt19937_64& generator) {
    double uniform = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    return static_cast<std::uint8_t>(std::nearbyint(uniform * 255));
}

void WriteRecordHead(std::vector<std::uint8_t>& image, std::size_t at, std::uint8_t MemoryType,
                     double Address, double Length, std::uint8_t Command, double Version,
                     double Limit, std::uint8_t Compressed, std::uint8_t Scrambled,
                     double DataLength) {
    PutField32(image, at + record::NextRecord, 0);
    image[at + record::MemoryType] = MemoryType;
    PutField32(image, at + record::Address, Address);
    PutField32(image, at + record::Length, Length);
    image[at + record::Command] = Command;
    PutField32(image, at + record::Version, Version);
    PutField32(image, at + record::Limit, Limit);
    image[at + record::Compressed] = Compressed;
    image[at + record::Scrambled] = Scrambled;
    PutField32(image, at + record::DataOffset, static_cast<double>(at + kRecordHeadSize));
    PutField32(image, at + record::DataLength, DataLength);
}

// Fills the data with 0xFF up to the next multiple of 1024 bytes. An image
// too large for its partition was not read (its Data holds fewer bytes than
// DataLength): only its length is filled, for the refusal.
void FillToBlock(ByteArray& Data, double& DataLength) {
    double remainder = DblMod(DataLength, static_cast<double>(kDataAlignment));
    if (remainder == 0) return;
    double fill = static_cast<double>(kDataAlignment) - remainder;
    std::size_t used = ToIndex(DataLength);
    if (Data.size() >= used) {
        Data.resize(used + ToIndex(fill));
        std::fill(Data.begin() + static_cast<std::ptrdiff_t>(used), Data.end(), 0xFF);
    }
    DataLength += fill;
}

}  // namespace

void SetFillerSeed(std::optional<std::uint64_t> seed) { fixedFillerSeed = seed; }

void InitPackageHeader(double version, std::uint8_t option1, std::uint8_t option2) {
    state.PackageLength = static_cast<double>(kHeaderSize);
    state.PackageImage.assign(kHeaderSize, 0);

    std::mt19937_64 generator(fixedFillerSeed.value_or(ClockSeed()));
    for (std::uint8_t& byte : state.PackageImage) byte = DrawFillerByte(generator);

    std::memcpy(state.PackageImage.data() + header::Magic, "VLP", 3);
    std::fill_n(state.PackageImage.begin() + header::Checksum, 6, 0);  // checksum and count
    state.RecordCount = 0;
    PutField32(state.PackageImage, header::PackageVersion, version);
    state.PackageImage[header::PackageOption1] = option1;
    state.PackageImage[header::PackageOption2] = option2;
    PutField32(state.PackageImage, header::FirstRecord, 0);
    state.LastLinkOffset = kFirstRecordField;
}

double FindLastLink() {
    std::size_t position = kFirstRecordField;
    double next = GetField32(state.PackageImage, position);
    while (next != 0) {
        position = ToIndex(next);
        next = GetField32(state.PackageImage, position);
    }
    return static_cast<double>(position);
}

std::int16_t AppendRecord(double Version, std::uint8_t MemoryType, double Address, double Length,
                          std::uint8_t Command, double Limit, std::uint8_t Compressed,
                          std::uint8_t Scrambled, ByteArray& Data,
                          double& DataLength) {
    if (state.PackageImage.size() < kHeaderSize) {
        throw std::logic_error("AppendRecord called before InitPackageHeader");
    }
    // The fill stays in the entry even when the record is refused.
    FillToBlock(Data, DataLength);
    if (DataLength > Length) return kFalse;
    if (Data.size() < ToIndex(DataLength)) {
        throw std::invalid_argument("record data holds fewer bytes than its DataLength");
    }

    std::size_t start = ToIndex(state.PackageLength);
    // The 32-bit offsets would wrap: no such package can be read back.
    if (std::uint64_t{start} + kRecordHeadSize + ToIndex(DataLength) > 0xFFFFFFFFu) {
        throw NumberedError(NumberedError::kOverflow);
    }
    PutField32(state.PackageImage, state.LastLinkOffset, state.PackageLength);
    state.RecordCount += 1;
    PutField32(state.PackageImage, header::RecordCount, state.RecordCount);

    std::size_t dataSize = ToIndex(DataLength);
    // Grow by the head, then append the data straight from the entry: the
    // image is not zero-filled first only to be overwritten.
    state.PackageImage.resize(start + kRecordHeadSize);
    WriteRecordHead(state.PackageImage, start, MemoryType, Address, Length, Command, Version, Limit,
                    Compressed, Scrambled, DataLength);
    state.PackageImage.insert(state.PackageImage.end(), Data.begin(),
                              Data.begin() + static_cast<std::ptrdiff_t>(dataSize));

    state.PackageLength = static_cast<double>(start + kRecordHeadSize + dataSize);
    state.LastLinkOffset = start + record::NextRecord;
    return kTrue;
}

double ComputeChecksum(const std::vector<std::uint8_t>& bytes, double start, double end) {
    std::size_t first = ToIndex(std::max(start, 0.0));
    std::size_t last = std::min(ToIndex(std::max(end, 0.0)), bytes.size());
    if (last <= first) return 0;

    // XOR eight bytes at a time; byte k of the folded word then holds the XOR
    // of every covered byte whose distance from start is k modulo 8.
    const std::uint8_t* data = bytes.data() + first;
    std::size_t count = last - first;
    std::uint64_t lanes[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, data + i + 8 * lane, 8);
            lanes[lane] ^= word;
        }
    }
    std::uint64_t folded = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
    std::uint8_t phase[8];
    std::memcpy(phase, &folded, 8);

    std::uint8_t high = phase[0] ^ phase[2] ^ phase[4] ^ phase[6];
    std::uint8_t low = phase[1] ^ phase[3] ^ phase[5] ^ phase[7];
    for (; i < count; ++i) {
        if (i % 2 == 0) {
            high ^= data[i];
        } else {
            low ^= data[i];
        }
    }
    return DblFromBytes(0, 0, high, low);
}

std::string NotWrittenMessage(const std::string& fileName, const std::string& reason) {
    return "The package " + Quoted(fileName) + " was not written: " + reason + ".";
}

void WritePackageFile(const std::string& fileName, native::ExistingFile existing) {
    if (state.PackageOption1 != 0) {
        throw WriteError(NotWrittenMessage(fileName, "option byte 1 is " +
                                                         std::to_string(state.PackageOption1) +
                                                         ", and only 0 is defined"));
    }
    const std::vector<std::uint8_t>& image = state.PackageImage;
    std::size_t length = ToIndex(state.PackageLength);
    if (image.size() < length || length < kHeaderSize) {
        throw WriteError(NotWrittenMessage(fileName, "no package was assembled"));
    }

    // Only the five bytes that carry the checksum are copied; the rest is
    // written straight from the image, which keeps 0 in the checksum field.
    double sum = ComputeChecksum(image, static_cast<double>(header::RecordCount), state.PackageLength);
    std::array<std::uint8_t, header::RecordCount> head{};
    std::copy_n(image.begin(), head.size(), head.begin());
    head[header::Checksum] = static_cast<std::uint8_t>(DblMod(DblShiftRight(sum, 8), 256));
    head[header::Checksum + 1] = static_cast<std::uint8_t>(DblMod(sum, 256));

    std::span<const std::uint8_t> rest(image.data() + head.size(), length - head.size());
    std::array<std::span<const std::uint8_t>, 2> pieces{std::span<const std::uint8_t>(head), rest};
    try {
        native::ReplaceFileAtomically(fileName, pieces, existing);
    } catch (const native::DestinationExistsError& error) {
        throw DestinationExistsError(NotWrittenMessage(fileName, error.what()));
    } catch (const native::FileError& error) {
        throw WriteError(NotWrittenMessage(fileName, error.what()));
    }
}

}  // namespace vlp
