// Running out of memory is fatal fault 203, like every other fault: one line
// on standard output, the restore actions (the terminal back to its
// settings), exit status 203; never an abort through std::bad_alloc.
#pragma once

// Installs the handler that operator new calls when an allocation fails.
// Called once at start-up.
void InstallOutOfMemoryFault();

// Names the operation whose allocations follow, for the fault's line
// ("Runtime error 203 at allocating the grid."), until the object goes out
// of scope; outside any, the line says "allocating memory".
class AllocationPlace {
 public:
  explicit AllocationPlace(const char* place);
  ~AllocationPlace();
  AllocationPlace(const AllocationPlace&) = delete;
  AllocationPlace& operator=(const AllocationPlace&) = delete;

 private:
  const char* saved_;
};
