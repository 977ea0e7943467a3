/*
 * Switches the calling thread's scheduling policy; a refusal leaves it unchanged.
 */
#include "platform/idle_priority.h"

#include <pthread.h>
#include <sched.h>

void RunOnlyWhenIdle() {
#ifdef SCHED_IDLE
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
#endif
}
