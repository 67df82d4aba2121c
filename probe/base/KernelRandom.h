#pragma once
// Unpredictable bits for sequence numbers and transaction ids.
#include <cstdint>

namespace zarvent::probe {

// From the kernel's getrandom(), which needs no descriptor: std::random_device
// may open /dev/urandom and throw when descriptors have run out, which must
// not take a scan down before it can say what failed.
uint64_t KernelRandom();

}  // namespace zarvent::probe
