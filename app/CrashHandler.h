// Writes a crash report when the process dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT): folder + "/Varnel.dmp", made anew on each
// crash, holding the signal, the fault address, a backtrace and the memory
// map. The process then dies of the signal as it would have without us.
#pragma once

#include <string>

// `folder` has no trailing separator; an empty folder puts "Varnel.dmp" in
// the working folder. Call once, early at start-up. False when the handlers
// could not be installed.
bool InstallCrashHandler(const std::string& folder);

// The report path built by InstallCrashHandler (empty before).
std::string CrashReportPath();
