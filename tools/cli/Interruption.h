#pragma once

// Ctrl+C, SIGTERM and a closed terminal (SIGHUP) end every command cleanly:
// each device's thread sees the request between two exchanges, abandons what
// is left, reports how far it got and closes its port, which removes its lock
// file. The program then ends with 128 plus the signal's number. A signal
// the program was started with ignored (nohup) stays ignored.
void catchInterruption();
// Waits up to timeoutMs; true as soon as an interruption has been requested.
bool waitForInterruption(int timeoutMs);
// Whether an interruption has been requested, without waiting.
bool interruptionRequested();
// 128 plus the number of the first signal caught; 0 while none has come.
int interruptionStatus();
