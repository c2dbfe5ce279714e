#pragma once
// The console's pictures live in its static library: whatever shows one calls this first.

namespace dud::console {
void initConsoleResources();
}
