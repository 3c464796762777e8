/*
 * Builds the bracketed tags and plain names by which findings refer to a stop, from its number.
 */
#include "check/stops.h"

std::string StatusTag(Exit which) { return "[status " + std::to_string(StatusOf(which)) + "]"; }

std::string FaultTag(Fault fault) { return "[fault " + std::to_string(static_cast<int>(fault)) + "]"; }

std::string StopName(int status) {
  return (status >= FaultDiskFull ? "fault " : "status ") + std::to_string(status);
}
