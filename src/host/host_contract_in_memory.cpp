// The contract test's files on the in-memory host.
#include "host/host_contract.h"
#include "host/host_files_fake.h"

namespace contract {

// Hands each contract call to host::fake, where reset serves both as the fresh start and as the
// clean-up, so a case begins and ends with the same call.
void freshDirectory() { host::fake::reset(); }

void putFile(const std::string& name, const std::string& bytes) { host::fake::putFile(name, bytes); }

void putDirectory(const std::string& name) { host::fake::putDirectory(name); }

void markReadOnly(const std::string& name) { host::fake::markReadOnly(name); }

std::optional<std::string> fileBytes(const std::string& name) { return host::fake::fileBytes(name); }

void removeDirectory() { host::fake::reset(); }

}  // namespace contract
