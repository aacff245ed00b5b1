/*
 * Hashes chosen byte ranges of a package with Sha256. Neither function parses or validates the
 * package; each only checks that its ranges lie within the bytes.
 */
#include "builder/PackageFingerprint.h"

#include "builder/VLPDate.h"

namespace vlp {

std::optional<Sha256Digest> ContentFingerprint(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    const std::span<const std::uint8_t> all(bytes);
    Sha256 sha;
    sha.Update(all.subspan(header::Magic, header::Checksum - header::Magic));
    sha.Update(all.subspan(header::RecordCount, kFillerOffset - header::RecordCount));
    sha.Update(all.subspan(kHeaderSize));
    return sha.Finish();
}

std::optional<Sha256Digest> RecordDigest(const std::vector<std::uint8_t>& bytes,
                                         const PackageRecordFields& record) {
    // Summed in 64 bits so that, for example, DataOffset 0xFFFFFF00 plus DataLength 0x200 cannot
    // wrap to a small end and pass the test.
    const std::uint64_t end = std::uint64_t{record.DataOffset} + record.DataLength;
    if (end > bytes.size()) return std::nullopt;
    return Sha256Of(std::span<const std::uint8_t>(bytes).subspan(record.DataOffset,
                                                                 record.DataLength));
}

}  // namespace vlp
