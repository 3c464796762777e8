// The long comparison of the elementary functions with MPFR: by default 10^9
// random arguments per function over the test's families, on every core.
//   elementary_proof [--cases N] [--threads T] [--only NAME...]
// Prints per function the count, the mismatches (the first few in full), the
// time and the share of arguments that took the slow path; exits 1 if any
// result differs from MPFR's.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "elementary/arguments.h"
#include "elementary/reference.h"

using namespace elementary_test;

namespace {

// Calls of the slow path, counted by link-time wrappers of its entry points
// (see CMakeLists.txt).
std::atomic<std::uint64_t> slowCalls{0};

}  // namespace

#ifdef PROOF_COUNTS_SLOW_PATH
// With the linker's wrap option, calls to the symbol land in __wrap_ and __real_ leads on to the
// function itself. C linkage keeps these names unmangled, so the linker can match them. Relaxed
// order is enough because the total is read only after the workers have been joined.
#define WRAP_SLOW_PATH(symbol, Type)                      \
  extern "C" long double __real_##symbol(Type);          \
  extern "C" long double __wrap_##symbol(Type x) {       \
    slowCalls.fetch_add(1, std::memory_order_relaxed);   \
    return __real_##symbol(x);                           \
  }
// The symbols are mangled C++ names ending in the parameter's type, d for double and e for long
// double. A changed name or parameter type has to be carried over here.
WRAP_SLOW_PATH(_Z7SlowSind, double)
WRAP_SLOW_PATH(_Z7SlowCosd, double)
WRAP_SLOW_PATH(_Z8SlowAtand, double)
WRAP_SLOW_PATH(_Z7SlowExpd, double)
WRAP_SLOW_PATH(_Z6SlowLnd, double)
WRAP_SLOW_PATH(_Z15SlowExpExtendede, long double)
constexpr bool kCountsSlowPath = true;
#else
constexpr bool kCountsSlowPath = false;
#endif

namespace {

// Distinct from the unit test's streams, which use no salt.
constexpr std::uint64_t kSalt = 0x70726F6F66ULL;
// The chunk's index goes into its seed, so another chunk size also changes which arguments are
// drawn.
constexpr std::uint64_t kChunk = 1000000;
// Limits only the printed messages of one function; further mismatches still count.
constexpr int kShown = 10;

struct Chunk {
  int Family;
  std::uint64_t Index, Count;
};

struct Outcome {
  std::uint64_t Count = 0, Mismatches = 0, SlowCalls = 0;
  double Seconds = 0;
};

// Cuts each family's arguments into chunks that the threads draw from one shared counter. Seeds
// depend on function, family and chunk index, not on the thread, so a run can be repeated with
// another thread count.
Outcome Prove(Fn f, std::uint64_t cases, unsigned threads) {
  const auto families = FamiliesOf(f);
  std::vector<Chunk> chunks;
  for (int i = 0; i < static_cast<int>(families.size()); ++i) {
    // Each share is rounded on its own, so the sum may differ slightly from the number asked for;
    // the outcome therefore reports what was done.
    const auto count = static_cast<std::uint64_t>(std::llround(families[i].Share * static_cast<double>(cases)));
    // A count of 2500000 gives chunks of 1000000, 1000000 and 500000; a count of 0 gives none.
    for (std::uint64_t k = 0; k * kChunk < count; ++k) chunks.push_back({i, k, std::min(kChunk, count - k * kChunk)});
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> mismatches{0}, done{0};
  std::mutex print;
  int shown = 0;
  // The counter runs on across functions, so the difference belongs to this one only while
  // functions are proved one after another.
  const std::uint64_t slowBefore = slowCalls;
  const auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    // The atomic increment hands every chunk to exactly one thread; an index past the end stops
    // the worker.
    for (std::size_t c; (c = next.fetch_add(1)) < chunks.size();) {
      const Chunk& chunk = chunks[c];
      mismatches += CompareFamily(f, families[chunk.Family], SeedFor(f, chunk.Family, chunk.Index, kSalt),
                                  chunk.Count, [&](const std::string& message) {
                                    // Guards the plain counter `shown` as well as the output.
                                    std::lock_guard lock(print);
                                    if (shown++ < kShown)
                                      std::printf("  MISMATCH %s [%s]\n", message.c_str(), families[chunk.Family].Name);
                                  });
      done += chunk.Count;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  Outcome o;
  o.Count = done;
  o.Mismatches = mismatches;
  o.SlowCalls = slowCalls - slowBefore;
  o.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t cases = 1000000000;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Fn> functions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cases" && i + 1 < argc) {
      // Read as a floating-point number so that 1e9 can be given.
      cases = static_cast<std::uint64_t>(std::strtod(argv[++i], nullptr));
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else if (arg == "--only") {
      for (; i + 1 < argc && argv[i + 1][0] != '-'; ++i)
        for (Fn f : kAllFunctions)
          if (std::strcmp(NameOf(f), argv[i + 1]) == 0) functions.push_back(f);
    } else {
      std::fprintf(stderr, "usage: %s [--cases N] [--threads T] [--only Sin Cos Atan Exp Ln ExpExtended]\n", argv[0]);
      return 2;
    }
  }
  // Without a chosen function all of them run.
  if (functions.empty()) functions.assign(std::begin(kAllFunctions), std::end(kAllFunctions));
  std::printf("%-12s %14s %11s %10s %8s %12s\n", "function", "arguments", "mismatches", "seconds", "us/arg",
              "slow path");
  // Shows the heading before the first long run even when the output is buffered.
  std::fflush(stdout);
  std::uint64_t total = 0;
  for (Fn f : functions) {
    const Outcome o = Prove(f, cases, threads);
    total += o.Mismatches;
    char slow[32] = "-";
    if (kCountsSlowPath) std::snprintf(slow, sizeof slow, "%.2e", static_cast<double>(o.SlowCalls) / o.Count);
    // The time per argument is thread time, not elapsed time: 100 seconds on 8 threads for 10^9
    // arguments give 0.800.
    std::printf("%-12s %14llu %11llu %10.1f %8.3f %12s\n", NameOf(f), static_cast<unsigned long long>(o.Count),
                static_cast<unsigned long long>(o.Mismatches), o.Seconds, o.Seconds * threads / o.Count * 1e6, slow);
    std::fflush(stdout);
  }
  std::printf("threads %u; %s\n", threads, total == 0 ? "every result equals MPFR's" : "MISMATCHES FOUND");
  return total == 0 ? 0 : 1;
}
