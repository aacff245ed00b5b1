// LoadPartitions over the full-flash description made by bench/run
// (VLP_BENCH_DATA names its folder; the benchmark is skipped without it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "builder/BuildState.h"
#include "builder/Platform.h"
#include "description/partitions.h"

namespace {

// Answers every message with Ok without showing anything, and reports the data folder as the
// program folder.
class SilentPlatform : public vlp::Platform {
public:
    explicit SilentPlatform(std::string folder) : folder_(std::move(folder)) {}
    vlp::MessageAnswer ShowMessage(const std::string&, const std::string&, vlp::MessageIcon,
                                   vlp::MessageButtons) override {
        return vlp::MessageAnswer::Ok;
    }
    std::string ProgramFolder() override { return folder_; }

private:
    std::string folder_;
};

void BM_LoadPartitionsFullFlash(benchmark::State& state) {
    const char* data = std::getenv("VLP_BENCH_DATA");
    if (data == nullptr) {
        state.SkipWithError("VLP_BENCH_DATA is not set");
        return;
    }
    std::string folder = std::string(data) + "/full-flash";
    SilentPlatform platform(folder);
    // The installed platform is a local, so it is cleared again before the function returns.
    vlp::SetPlatform(&platform);
    std::string description = folder + "/update.xml";
    for (auto _ : state) {
        // Each iteration loads the same description into the shared build state; the first failure
        // marks the benchmark and ends the loop.
        if (vlp::LoadPartitions(description) != vlp::kTrue) {
            state.SkipWithError("the full-flash description did not load");
            break;
        }
    }
    vlp::SetPlatform(nullptr);
    // Resetting keeps the loaded entries from staying in the process-wide state after this
    // benchmark.
    vlp::ResetBuildState();
}
BENCHMARK(BM_LoadPartitionsFullFlash)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
