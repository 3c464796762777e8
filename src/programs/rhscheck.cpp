// rhscheck: shows how MIVO and MIPA read an equations file, line by line.
#include <cstdio>
#include <new>

#include "check/checker.h"
#include "platform/descriptors.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  try {
    return RunChecker(argc, argv, stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fputs("rhscheck: out of memory\n", stderr);
    return 2;  // an error, as every other the checker reports
  }
}
