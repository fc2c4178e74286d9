// The failure report: the bytes that tell the sysop why a run ended.
#pragma once

#include <string>

#include "failure/run_time_error.h"

// CR LF, "<message> in module ZELVIK10 at address SSSS:OOOO", CR LF.
std::string failureReport(const RunTimeError& error);
