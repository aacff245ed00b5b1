#pragma once
// Digests that tell packages apart by what they hold. Two builds of the same
// inputs and version differ only in the filler and, through it, in the
// checksum; the content fingerprint leaves both out so that such builds
// share it, and another tool can recompute it from the same bytes.

#include <cstdint>
#include <optional>
#include <vector>

#include "builder/PackageReader.h"
#include "builder/Sha256.h"

namespace vlp {

// SHA-256 of the bytes at offsets 0 to 2 (the magic), 5 to 18 (record
// count, version, options, first record) and 49 to the end of the file (the
// records, heads and data): everything but the checksum (3, 4) and the
// filler (19 to 48), in file order. Nothing when the file is shorter than
// the 49-byte header.
std::optional<Sha256Digest> ContentFingerprint(const std::vector<std::uint8_t>& bytes);

// SHA-256 of the record's DataLength bytes from its DataOffset, the 0xFF fill
// included (an erase-only record hashes no bytes). Nothing when the data does
// not lie wholly inside the file.
std::optional<Sha256Digest> RecordDigest(const std::vector<std::uint8_t>& bytes,
                                         const PackageRecordFields& record);

}  // namespace vlp
