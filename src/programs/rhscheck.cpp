// rhscheck: shows how MIVO and MIPA read an equations file, line by line.
#include <cstdio>

#include "check/checker.h"

int main(int argc, char** argv) { return RunChecker(argc, argv, stdout, stderr); }
