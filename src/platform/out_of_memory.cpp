#include "platform/out_of_memory.h"

#include <cstdlib>
#include <new>

#include "platform/fault.h"

namespace {

// Memory held back from the start so that the fault's own report (the
// console flush, the line) can still allocate what it needs.
constexpr std::size_t kReserve = 64 * 1024;
void* g_reserve = nullptr;
const char* g_place = "allocating memory";

void OnAllocationFailure() {
  std::free(g_reserve);
  g_reserve = nullptr;
  // A second failure while the fault is reported must not come back here.
  std::set_new_handler(nullptr);
  FatalFault(FaultNoMemory, g_place);
}

}  // namespace

void InstallOutOfMemoryFault() {
  if (g_reserve == nullptr) g_reserve = std::malloc(kReserve);
  std::set_new_handler(OnAllocationFailure);
}

AllocationPlace::AllocationPlace(const char* place) : saved_(g_place) { g_place = place; }

AllocationPlace::~AllocationPlace() { g_place = saved_; }
