/*
 * Supplies the defaults a page wiring inherits: no report is taken or handled, and failure text is
 * fetched only for CodeFailed.
 */
#include "shell/window/page_wiring.h"

#include "shell/services.h"

PageWiring::PageWiring(Services& services, QObject* parent) : QObject(parent), s_(services) {}

bool PageWiring::Takes(int) const {
    return false;
}

void PageWiring::HandleReport(const WorkerReport&) {}

QString PageWiring::FailureOf(const WorkerReport& report) {
    return report.code == CodeFailed ? s_.failures.Take(report.detail) : QString();
}
