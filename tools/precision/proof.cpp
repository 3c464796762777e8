// The long comparison of the software extended format with the x87: by
// default 10^9 cases of every operation, on several threads.
//   precision_proof [--cases N] [--threads T] [--seed S] [--only NAME]
// Prints per operation the cases compared, the mismatches (the first few in
// full) and the time; exits 1 if any result differs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "precision/cases.h"

using namespace precision_cases;

// Works through the operations one at a time, giving each a fresh pool of threads and fresh
// counters. The threads claim blocks of case numbers from a shared atomic counter, and each case
// is built from the operation, the seed and its number alone, so a reported case number can be
// traced back with the same seed. The main thread joins the pool before it reads the counters,
// then adds them to the totals that decide the exit code.
int main(int argc, char** argv) {
  std::uint64_t cases = 1000000000;
  unsigned threads = std::thread::hardware_concurrency();
  std::uint64_t seed = 0x5EED;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    // Going through atof lets the count be written as 1e6 as well as 1000000.
    if (!std::strcmp(argv[i], "--cases")) cases = static_cast<std::uint64_t>(std::atof(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--threads")) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 0);
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: precision_proof [--cases N] [--threads T] [--seed S] [--only NAME]\n");
      return 2;
    }
  }
  // hardware_concurrency may return 0 when the count is unknown; with no workers nothing would be
  // checked, yet every case would be reported as compared.
  if (threads == 0) threads = 1;
  std::printf("precision proof: %llu cases per operation, %u threads, seed %#llx\n",
              static_cast<unsigned long long>(cases), threads, static_cast<unsigned long long>(seed));
  std::uint64_t total = 0, failed = 0;
  const auto allStart = std::chrono::steady_clock::now();
  for (int k = 0; k < static_cast<int>(Op::kCount); ++k) {
    const Op op = static_cast<Op>(k);
    if (!only.empty() && only != NameOf(op)) continue;
    constexpr std::uint64_t kChunk = 1 << 16;
    std::atomic<std::uint64_t> next{0}, mismatches{0}, skipped{0};
    std::mutex print;
    int shown = 0;
    const auto start = std::chrono::steady_clock::now();
    auto work = [&] {
      std::string detail;
      for (;;) {
        // fetch_add returns the old value, so no two threads get the same block. With 100000 cases
        // the claims start at 0, 65536 and 131072: the second block is cut to end at 100000 and
        // the third ends its thread.
        const std::uint64_t first = next.fetch_add(kChunk);
        if (first >= cases) return;
        const std::uint64_t end = std::min(cases, first + kChunk);
        // Counted locally so that the shared counter is touched once per block, not once per case.
        std::uint64_t undefined = 0;
        for (std::uint64_t i = first; i < end; ++i) {
          bool skip;
          const bool same = Check(op, Make(op, seed, i), detail, &skip);
          undefined += skip ? 1 : 0;
          if (same) continue;
          mismatches.fetch_add(1);
          // The lock guards shown, which is not atomic. Mismatches past the tenth are still
          // counted above, just not printed.
          std::lock_guard<std::mutex> lock(print);
          if (shown++ < 10) std::printf("  case %llu: %s\n", static_cast<unsigned long long>(i), detail.c_str());
        }
        skipped.fetch_add(undefined);
      }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    // The workers hold references to this iteration's locals, so they must finish before the
    // counters are read or go out of scope.
    for (auto& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t compared = cases - skipped.load();
    std::printf("%-13s %12llu compared, %llu mismatches, %.1f s", NameOf(op), static_cast<unsigned long long>(compared),
                static_cast<unsigned long long>(mismatches.load()), seconds);
    if (skipped.load() != 0)
      std::printf(" (%llu more cases drawn outside what the operation defines)", static_cast<unsigned long long>(skipped.load()));
    std::printf("\n");
    // Pushes each finished operation's line out at once, even when the output is buffered into a
    // file or pipe.
    std::fflush(stdout);
    total += compared;
    failed += mismatches;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - allStart).count();
  std::printf("all: %llu compared, %llu mismatches, %.1f s\n", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(failed), seconds);
  return failed == 0 ? 0 : 1;
}
