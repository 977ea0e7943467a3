#pragma once

// Each starter runs its worker on a new detached thread and returns at once.
// The guarded ones do nothing while their worker runs, and set the busy flag
// on the calling thread before the thread exists, so a second quick call
// finds it set; they return whether they started a worker.
bool StartUpdateCheck();
bool StartCatalogueDownload();
void StartSubmission();
void StartStartupThread();

// Sends WM_STARTUP 0 (load the cache now) and then 100, each waiting for the
// window.
void StartupThread();
