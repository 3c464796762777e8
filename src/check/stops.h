// How the checker names the programs' stops in its findings, and its own
// exit statuses.
#pragma once

#include <string>

#include "platform/fault.h"
#include "report/status.h"

// "[status 13]": the programs stop with this status.
std::string StatusTag(Exit which);
// "[fault 205]": the programs end with this fatal fault.
std::string FaultTag(Fault fault);
// "status 13" for a stop of the programs' own, "fault 205" for a fatal
// fault (the statuses from 101 on).
std::string StopName(int status);

// The checker's exit statuses.
enum class CheckerExit : int { Clean = 0, Warnings = 1, Errors = 2 };
