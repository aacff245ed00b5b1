#pragma once
// A scratch folder for one vlptool test: a partitions folder with image
// files, descriptions, packages, and helpers to inspect and damage packages.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "ToolRun.h"

namespace vlp::test {

class Workspace {
  public:
    Workspace();

    // The folder given to --partitions.
    const std::string& Partitions() const { return partitions_; }
    // Full path of a name in the workspace (not in the partitions folder).
    std::string Path(std::string_view name) const { return dir_ / name; }

    // Writes an image of size bytes (a pattern that differs per seed) into
    // the partitions folder and returns its contents.
    std::vector<std::uint8_t> WriteImage(std::string_view name, std::size_t size,
                                         std::uint8_t seed = 1) const;
    std::string Write(std::string_view name, std::string_view text) const;
    std::string Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;

    // Runs vlptool build with --partitions and a fixed SOURCE_DATE_EPOCH.
    ToolRun Build(const std::string& description, const std::string& package,
                  std::vector<std::string> extra = {}) const;

  private:
    TempDir dir_;
    std::string partitions_;
};

// The 32-bit field at an offset of a package: big-endian, as the layout has it.
void PutField32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
std::uint32_t GetField32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// Stores the checksum the bytes from offset 5 on call for, so that a damaged
// package breaks only the rule the test aims at.
void Reseal(std::vector<std::uint8_t>& bytes);

// The check names of the violations vlptool info --json reported.
std::multiset<std::string> ViolationChecks(const ToolRun& run);

// The offsets at which two packages differ (and every offset one has
// beyond the other's end).
std::vector<std::size_t> DifferingOffsets(const std::vector<std::uint8_t>& a,
                                          const std::vector<std::uint8_t>& b);

// The differing offsets outside the checksum (3, 4) and the filler (19 to
// 48), where two builds of the same inputs may differ.
std::vector<std::size_t> DifferencesBeyondFiller(const std::vector<std::uint8_t>& a,
                                                 const std::vector<std::uint8_t>& b);

// The image as the package stores it: followed by 0xFF up to a multiple of 1024.
std::vector<std::uint8_t> Filled(std::vector<std::uint8_t> image);

}  // namespace vlp::test
