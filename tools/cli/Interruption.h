#pragma once

// Ctrl+C, SIGTERM and a closed terminal end a watch cleanly: every device's
// thread sees the request at its next wait, closes its port and reports.
void catchInterruption();
// Waits up to timeoutMs; true as soon as an interruption has been requested.
bool waitForInterruption(int timeoutMs);
