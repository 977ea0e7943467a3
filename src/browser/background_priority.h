#pragma once

// Lowers the calling thread to the lowest priority (nice 19 on Linux; elsewhere
// nothing happens), for work done ahead of need: it then barely slows what the
// user waits for, yet, unlike an idle-only thread, still moves on when every
// core is busy, so that whoever cancels it and waits for it is not kept long.
void LowerToBackgroundPriority();
