/*
 * Gives a vlptool test a temporary folder with a partitions subfolder, writers for images and
 * descriptions, a build with fixed arguments, and byte helpers for packages. A test writes images,
 * runs Build, then reads the package back, patches it with PutField32 followed by Reseal, or
 * compares two builds with DifferencesBeyondFiller and Filled.
 */
#include "Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vlp::test {

// partitions_ can be built from dir_ only because dir_ is declared first in the class and so is
// constructed first.
Workspace::Workspace() : partitions_(dir_ / "partitions") {
    std::filesystem::create_directories(partitions_);
}

std::vector<std::uint8_t> Workspace::WriteImage(std::string_view name, std::size_t size,
                                                std::uint8_t seed) const {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The i / 251 term adds one every 251 bytes, so the 256-byte cycle of i * 31 never repeats
        // exactly; with seed 1, byte 0 is 7 and byte 1 is 38.
        image[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + i / 251) & 0xFF);
    }
    dir_.Write("partitions/" + std::string(name), image);
    return image;
}

std::string Workspace::Write(std::string_view name, std::string_view text) const {
    return dir_.Write(name, text);
}

std::string Workspace::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return dir_.Write(name, bytes);
}

ToolRun Workspace::Build(const std::string& description, const std::string& package,
                         std::vector<std::string> extra) const {
    std::vector<std::string> args{"build", description, "-o", package, "--partitions", partitions_};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args, {.sourceDateEpoch = "1700000000"});
}

void PutField32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        // Most significant byte first: 0x01020304 at offset 8 fills bytes 8 to 11 with 01 02 03
        // 04, and at() throws if the field runs past the end.
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

std::uint32_t GetField32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | bytes.at(at + i);
    return value;
}

// Worked out here, not with the product's checksum, so that every test that
// reseals a damaged package also sees a fault in the checksum vlptool uses.
void Reseal(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 5) return;
    std::uint8_t high = 0, low = 0;
    // Odd offsets fold into high and even ones into low: bytes 01 02 04 at offsets 5 to 7 give
    // high 0x05 and low 0x02.
    for (std::size_t i = 5; i < bytes.size(); ++i) (i % 2 == 1 ? high : low) ^= bytes[i];
    bytes[3] = high;
    bytes[4] = low;
}

std::multiset<std::string> ViolationChecks(const ToolRun& run) {
    std::multiset<std::string> checks;
    // Parsing without exceptions turns output that is not JSON into a discarded value, reported as
    // one test failure instead of a throw.
    nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << "not JSON: " << run.out;
    if (report.is_discarded()) return checks;
    for (const nlohmann::json& violation : report.at("violations")) {
        checks.insert(violation.at("check").get<std::string>());
    }
    return checks;
}

std::vector<std::size_t> DifferingOffsets(const std::vector<std::uint8_t>& a,
                                          const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> offsets;
    // Sizes 3 and 5 that differ only at offset 1 give offsets 1, 3 and 4.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) offsets.push_back(i);
    }
    return offsets;
}

std::vector<std::size_t> DifferencesBeyondFiller(const std::vector<std::uint8_t>& a,
                                                 const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> offsets = DifferingOffsets(a, b);
    std::erase_if(offsets,
                  [](std::size_t at) { return at == 3 || at == 4 || (at >= 19 && at <= 48); });
    return offsets;
}

std::vector<std::uint8_t> Filled(std::vector<std::uint8_t> image) {
    std::size_t remainder = image.size() % 1024;
    // A size of 1500 leaves 476 over 1024 and grows to 2048 with 548 bytes of 0xFF; sizes of 0 or
    // 1024 stay as they are.
    if (remainder != 0) image.resize(image.size() + 1024 - remainder, 0xFF);
    return image;
}

}  // namespace vlp::test
