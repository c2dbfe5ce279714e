// The server's readers of the client's requests (search, record dates, GOP lists, backup, file
// and player package requests) over arbitrary command contents.
#include "RpbRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dud::test::readAsEveryRequest(data, size);
    return 0;
}
