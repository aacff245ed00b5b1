// The checksum over a full-flash-sized package against a plain memcpy of
// the same bytes: the reference for "as fast as the memory allows".
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "builder/VLPDate.h"

namespace {

// 64 MiB: 64 shifted left by 20 gives 67,108,864 bytes, the size both benchmarks work on.
constexpr std::size_t kSize = 64u << 20;

std::vector<std::uint8_t>& Source() {
    // The buffer is filled on the first call only and shared by both benchmarks, so filling it
    // stays outside every timed loop.
    static std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> filled(kSize);
        // Each byte is i*131+7 cut to 8 bits; for example, i=1 gives 138 and i=2 gives 269, which
        // is stored as 13.
        for (std::size_t i = 0; i < kSize; ++i) filled[i] = static_cast<std::uint8_t>(i * 131 + 7);
        return filled;
    }();
    return bytes;
}

void BM_ComputeChecksum64MiB(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = Source();
    for (auto _ : state) {
        // DoNotOptimize keeps the result alive, so the checksum call cannot be dropped as unused.
        benchmark::DoNotOptimize(vlp::ComputeChecksum(bytes, 5, static_cast<double>(kSize)));
    }
    // Giving the byte count lets the library report throughput, which is what makes the two
    // benchmarks comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ComputeChecksum64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy64MiB(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = Source();
    // Filling the destination with 1 touches every page before timing starts, so page faults are
    // not counted as copy time.
    std::vector<std::uint8_t> copy(kSize, 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), kSize);
        // ClobberMemory makes the copied bytes count as observed, so the memcpy is not removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
