// SHA-256 through the library wrapper, against the published test vectors
// of FIPS 180-2 (appendix B) and the empty message.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "builder/Sha256.h"

namespace vlp {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, GivesThePublishedDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // two blocks: 448 bits of message make the padding spill over
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(HexText(Sha256Of(Bytes(c.message))), c.digest);
    }
}

// Pieces of any size, in order, give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{55}, message.size()}) {
        SCOPED_TRACE(cut);
        Sha256 sha;
        sha.Update(Bytes(std::string_view(message).substr(0, cut)));
        sha.Update({});
        sha.Update(Bytes(std::string_view(message).substr(cut)));
        EXPECT_EQ(HexText(sha.Finish()),
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }
}

}  // namespace
}  // namespace vlp
