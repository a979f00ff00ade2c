#pragma once

#include <string>

namespace gf::test {

// The errors of the programs a test runs wait in files until the test hands
// them on. When the test program aborts first, the files of the programs
// still kept are printed to its standard error, then the abort goes on (the
// sanitizers' stack trace, the default end).

// Called once by the test mains.
void InstallAbortReport();
// The errors file of a program started; printed on an abort until forgotten.
void KeepErrorsOnAbort(const std::string& program, const std::string& errorsPath);
void ForgetErrorsOnAbort(const std::string& errorsPath);

}  // namespace gf::test
