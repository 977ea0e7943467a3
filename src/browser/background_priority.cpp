#include "browser/background_priority.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void LowerToBackgroundPriority() {
#ifdef __linux__
    // On Linux a thread has a nice value of its own, named by its thread ID.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
#endif
}
