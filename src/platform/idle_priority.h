#pragma once

// Lowers the calling thread to run only when a core would otherwise idle
// (SCHED_IDLE on Linux; elsewhere nothing happens): for work done ahead of
// need, which must not slow what the user is waiting for.
void RunOnlyWhenIdle();
