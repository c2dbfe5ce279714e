// Fuzz target of the HTTP port's first-bytes classifier (libFuzzer style); the unit tests also
// run it over generated inputs.
#include "FirstBytes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dud::demorecorder::classify(reinterpret_cast<const char*>(data), size);
    return 0;
}
